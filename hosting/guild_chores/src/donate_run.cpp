// The donation run on the raw channel: the sidebar count decides whether to
// go, then the recommended, the remembered or the first donatable technology
// is opened and its donate button long-pressed until no donation is left.
// A press whose effect is not seen ends the run; there is no fixed point.

#include <algorithm>
#include <tuple>
#include <vector>

#include "autopilot/sidebar_readiness.h"
#include "common/json_values.h"
#include "common/tally.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "donate_rows.h"
#include "guild_chores/alliance_mixin.h"

namespace guild_chores {
namespace {

using common::TaskResult;
using State = TechOpen::State;

const common::Regex LEVEL(R"(\s*(\d+)\s*[/／]\s*(\d+)\s*)");
constexpr double TAB_Y = 0.22;
constexpr int SEARCH_PAGES = 14;
constexpr int MAX_PRESSES = 60;
const TaskResult STOPPED{false, "已停止"};

double round2(double v) { return common::round_places(v, 2); }

using Signature = std::vector<std::tuple<std::string, double, double>>;
Signature signature_of(const autopilot::OcrRows& rows) {
  Signature s;
  for (const auto& r : rows)
    if (r.y > 0.26 && r.y < 0.95) s.emplace_back(r.text, round2(r.x), round2(r.y));
  return s;
}

// A remembered tab that equals 0, 1 or 2 as a number: true and false are
// tabs 1 and 0, and 1.0 is tab 1.
std::optional<int> tab_of(const nlohmann::ordered_json& v) {
  const std::optional<double> n = common::json_number(v);
  for (int tab = 0; tab < 3; ++tab)
    if (n == tab) return tab;
  return std::nullopt;
}

// A tab as the record keeps it: its index, or null for none.
nlohmann::ordered_json tab_value(std::optional<int> tab) {
  return tab ? nlohmann::ordered_json(*tab) : nlohmann::ordered_json();
}

std::string text_of(const nlohmann::ordered_json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

FracPoint tab_point(int tab) { return {autopilot::ALLIANCE_TECH_TABS[static_cast<size_t>(tab)], TAB_Y}; }

}  // namespace

DonateRun HostingAllianceMixin::donate_alliance() {
  // Every tap lands exactly where it is aimed and every drag, the long press
  // included, is a straight line: the channel passes input through unchanged
  // for everything the run calls, and is put back however the run ends.
  struct RawScope {
    humanize::HumanChannel& human;
    bool was;
    explicit RawScope(humanize::HumanChannel& h) : human(h), was(h.urgent()) { human.set_urgent(true); }
    ~RawScope() { human.set_urgent(was); }
    RawScope(const RawScope&) = delete;
    RawScope& operator=(const RawScope&) = delete;
  } scope(*ch);
  return _donate_alliance();
}

bool HostingAllianceMixin::_reset_tech_list(TaskResult& failure) {
  for (int i = 0; i < 3; ++i) {
    if (!alive()) {
      failure = STOPPED;
      return false;
    }
    if (!ch->swipe({0.5, 0.3}, {0.5, 0.86}, 1.1, 22)) {
      failure = {false, "科技列表复位失败"};
      return false;
    }
    static_cast<void>(sleep(0.5));
  }
  static_cast<void>(sleep(0.8));
  return true;
}

DonateRun HostingAllianceMixin::_donate_alliance() {
  const nlohmann::ordered_json saved =
      donate_tech.is_object() ? donate_tech : nlohmann::ordered_json(nlohmann::ordered_json::object());
  auto count = sidebar_donation;
  if (!count) {
    auto [town, wild] = read_queues();
    town.insert(town.end(), wild.begin(), wild.end());
    count = autopilot::sidebar_donation_count(town);
    if (!count) return {false, "侧栏捐献次数未读清，不进入联盟科技查次数"};
  }
  if (count->first == 0) return {true, "侧栏联盟捐献剩余0次，跳过", {.exhausted = true}};
  log("联盟捐献：使用侧栏次数 " + std::to_string(count->first) + "/" + std::to_string(count->second) +
      "，开始资源捐献");

  if (!alive()) return STOPPED;
  if (!back_home()) return {false, "没回到主界面"};
  static_cast<void>(ch->click(BTN_ALLIANCE));
  if (!settle(1)) return STOPPED;
  auto lines = ocr();
  const auto tech = autopilot::find_text_center(lines.value_or(OcrLines{}), {"联盟科技"}, {0.5, 0.55, 0.98, 0.82});
  if (!tech) {
    _keep_first_snapshot(lines);
    return {false, "未识别到联盟科技入口"};
  }
  static_cast<void>(ch->click(*tech));
  static_cast<void>(settle(1));
  lines = ocr();
  if (!detail::tech_title(lines)) {
    _keep_first_snapshot(lines);
    return {false, "未进入联盟科技，停止捐献"};
  }

  std::optional<FracPoint> target;
  const common::Frame frame = _frame_now();
  if (const auto thumb = autopilot::find_alliance_thumb_tech(frame, *lines)) {
    log("联盟科技：检测到绿色大拇指推荐科技" + (thumb->name.empty() ? std::string() : "「" + thumb->name + "」") +
        "，直接点击捐献");
    const TechOpen o = _open_thumb_tech(thumb, *lines, tab_value(autopilot::alliance_tech_active_tab(frame)), nullptr);
    if (o.state == State::failed) return {false, o.message};
    if (o.state == State::opened) target = o.point;
  }
  if (!target && !saved.empty()) {
    const Step st = _donate_remembered(saved, frame, target);
    if (st.found == Found::failed) return st.failure;
  }
  if (!target) {
    const Step st = _donate_search(target);
    if (st.found == Found::failed) return st.failure;
    if (!target) return {false, "未找到可资源捐献的科技"};
  }
  return _donate_presses();
}

HostingAllianceMixin::Step HostingAllianceMixin::_donate_remembered(const nlohmann::ordered_json& saved,
                                                                    const common::Frame& frame,
                                                                    std::optional<FracPoint>& target) {
  const nlohmann::ordered_json stored_tab = saved.value("tab", nlohmann::ordered_json());
  const auto saved_tab = tab_of(stored_tab);
  // Kept as the record holds it: a remembered true stays true.
  auto tab_now = [&](const common::Frame& f) {
    return saved_tab ? stored_tab : tab_value(autopilot::alliance_tech_active_tab(f));
  };
  if (saved_tab && saved_tab != autopilot::alliance_tech_active_tab(frame)) {
    if (!alive()) return {Found::failed, STOPPED};
    static_cast<void>(ch->click(tab_point(*saved_tab)));
    static_cast<void>(sleep(0.6));
  }
  const nlohmann::ordered_json saved_swipes = saved.value("swipes", nlohmann::ordered_json());
  if (const auto swipes = detail::replayed_swipes(saved_swipes)) {
    TaskResult failure;
    if (!_reset_tech_list(failure)) return {Found::failed, failure};
    for (long long i = 0; i < *swipes; ++i) {
      if (!alive()) return {Found::failed, STOPPED};
      if (!ch->swipe({0.5, 0.86}, {0.5, 0.4}, 1.6, 30)) return {Found::failed, {false, "科技列表滑动失败"}};
      static_cast<void>(settle(1.2));
    }
  }
  const auto cur_lines = ocr();
  const common::Frame cur_frame = _frame_now();
  if (detail::tech_title(cur_lines)) {
    if (const auto cur_thumb = autopilot::find_alliance_thumb_tech(cur_frame, *cur_lines)) {
      const TechOpen o = _open_thumb_tech(cur_thumb, *cur_lines, tab_now(cur_frame), saved_swipes);
      if (o.state == State::failed) return {Found::failed, {false, o.message}};
      if (o.state == State::opened) {
        target = o.point;
        return {Found::target, {}};
      }
    }
  }
  const std::string name = text_of(saved, "name");
  const autopilot::SavedTechPos found =
      autopilot::_find_saved_tech_pos(cur_lines.value_or(OcrLines{}), nlohmann::json(saved));
  if (!found.pos) {
    if (found.maxed) log("联盟科技：上次捐献科技「" + name + "」已满级，清除记录并重新查找");
  } else {
    const TechOpen o = _try_open_donate_tech(*found.pos, name.empty() ? "上次捐献科技" : name);
    if (o.state == State::failed) return {Found::failed, {false, o.message}};
    if (o.state == State::opened) {
      target = found.pos;
      const std::string tname =
          name.empty() ? autopilot::_tech_name_near(autopilot::_as_rows(cur_lines), found.pos->x, found.pos->y) : name;
      _remember_tech(tab_now(cur_frame), saved_swipes, tname, *found.pos);
      return {Found::target, {}};
    }
  }
  // Not seen, maxed or not donatable: forgotten before the search.
  donate_tech = nlohmann::ordered_json::object();
  log(name.empty() ? std::string("联盟科技：上次记录位置未确认可捐献，重新搜索科技列表")
                   : "联盟科技：上次记忆科技「" + name + "」当前不可用，重新搜索科技列表");
  return {Found::none, {}};
}

HostingAllianceMixin::Step HostingAllianceMixin::_donate_search(std::optional<FracPoint>& target) {
  for (int tab_idx = 0; tab_idx < 3; ++tab_idx) {
    if (!alive()) return {Found::failed, STOPPED};
    static_cast<void>(ch->click(tab_point(tab_idx)));
    static_cast<void>(sleep(0.6));
    TaskResult failure;
    if (!_reset_tech_list(failure)) return {Found::failed, failure};
    std::optional<Signature> previous;
    for (int page_idx = 0; page_idx < SEARCH_PAGES; ++page_idx) {
      if (!alive()) return {Found::failed, STOPPED};
      static_cast<void>(sleep(0.5));
      const auto cur_lines = ocr();
      const auto rows = autopilot::_as_rows(cur_lines);
      if (!detail::tech_title(rows)) return {Found::failed, {false, "科技页面识别失败"}};
      const common::Frame page_frame = _frame_now();
      if (const auto thumb = autopilot::find_alliance_thumb_tech(page_frame, *cur_lines)) {
        const TechOpen o = _open_thumb_tech(thumb, *cur_lines, tab_idx, page_idx);
        if (o.state == State::failed) return {Found::failed, {false, o.message}};
        if (o.state == State::opened) {
          target = o.point;
          return {Found::target, {}};
        }
      }
      for (const auto& r : rows) {
        if (!(r.y > 0.3 && r.y < 0.91)) continue;
        const auto m = LEVEL.fullmatch(r.text);
        if (!m) continue;
        const auto a = common::parse_int_saturated(m->group(1));
        const auto b = common::parse_int_saturated(m->group(2));
        if (!a || !b || *a >= *b) continue;
        const FracPoint pos{r.x, r.y - 0.045};
        const std::string tname = autopilot::_tech_name_near(rows, pos.x, pos.y);
        const TechOpen o = _try_open_donate_tech(pos, tname.empty() ? m->group(1) + "/" + m->group(2) : tname);
        if (o.state == State::failed) return {Found::failed, {false, o.message}};
        if (o.state == State::skipped) continue;
        target = pos;
        _remember_tech(tab_idx, page_idx, tname, pos);
        return {Found::target, {}};
      }
      Signature signature = signature_of(rows);
      if (previous && signature == *previous) break;
      previous = std::move(signature);
      if (!ch->swipe({0.5, 0.86}, {0.5, 0.4}, 1.6, 30)) return {Found::failed, {false, "科技列表滑动失败"}};
      static_cast<void>(settle(1.2));
    }
  }
  return {Found::none, {}};
}

DonateRun HostingAllianceMixin::_donate_presses() {
  for (int pass = 0; pass < MAX_PRESSES; ++pass) {
    if (!alive()) return STOPPED;
    const auto lines = ocr();
    const auto remaining = _donation_remaining(lines);
    if (!remaining) return {false, "捐献详情或剩余次数识别不清，未继续点击"};
    if (*remaining == 0) {
      static_cast<void>(ch->click(detail::DETAIL_CLOSE));
      static_cast<void>(back_home());
      return {true, "联盟资源捐献完成，剩余次数 0", {.exhausted = true}};
    }
    const auto resource = _resource_donate_button(lines);
    if (!resource) return {false, "未明确定位右侧资源捐献按钮，不使用固定坐标"};
    log("联盟资源捐献：剩余 " + std::to_string(*remaining) + " 次，右侧按钮 (" + common::format_fixed(resource->x, 3) +
        ", " + common::format_fixed(resource->y, 3) + ")");
    if (!ch->swipe(*resource, *resource, 1.2, 12)) return {false, "资源捐献长按失败"};
    static_cast<void>(sleep(0.5));
    const auto after = _donation_remaining(ocr());
    if (!after || *after >= *remaining) return {false, "资源不足、科技锁定或次数未减少，停止捐献"};
  }
  return {false, "捐献达到安全执行上限"};
}

}  // namespace guild_chores
