// March queue waits during intel and the recall of a gathering team, from the
// wild map's march list or through the sidebar's wild queue.

#include <cmath>

#include <fmt/format.h>

#include "autopilot/queue_march.h"
#include "autopilot/queue_parse.h"
#include "common/clock.h"
#include "common/text.h"
#include "scout_chores/intel_mixin.h"
#include "titan_muster/march_queue.h"

namespace scout_chores {

using autopilot::_as_rows;
using autopilot::classify;
using autopilot::find_text_center;
using autopilot::has_queue_tabs;
using autopilot::is_sidebar_screen;

std::map<common::Hwnd, double> HostingIntelMixin::_intel_recall_checks;
std::mutex HostingIntelMixin::_intel_recall_mutex;

namespace {

const char* const STATUS_WORDS[] = {"采集中", "行军中", "返回", "返程", "出征", "战斗中", "驻扎", "集结"};

using common::joined;

bool in_sidebar_list(const common::OcrLine& r) { return 0.02 < r.x && r.x < 0.6 && 0.18 < r.y && r.y < 0.72; }
bool in_wild_list(const common::OcrLine& r) { return r.x < 0.42 && 0.17 < r.y && r.y < 0.6; }

// lo <= dy <= hi for a difference of two ratios: a row read exactly on the
// band's edge belongs to it, whatever the subtraction rounds to.
bool in_band(double dy, double lo, double hi) { return lo - 1e-9 <= dy && dy <= hi + 1e-9; }

// A returning march in the left list of the map.
bool returning_row(const OcrLines& lines, double max_x, double y1, double y2) {
  for (const auto& r : _as_rows(lines))
    if (common::contains_any(r.text, {"返回", "返程"}) && r.x < max_x && y1 < r.y && r.y < y2) return true;
  return false;
}

// The fewest seconds; the earlier candidate on a tie.
std::optional<RecallCandidate> fewest(const std::vector<RecallCandidate>& candidates) {
  std::optional<RecallCandidate> best;
  for (const auto& c : candidates)
    if (!best || c.seconds < best->seconds) best = c;
  return best;
}

std::string deferred_text(const std::string& status) {
  return common::replace_all(status, "每10秒复扫", "稍后复查，先处理其他账号");
}

}  // namespace

// ---- candidates ---------------------------------------------------------------------

std::optional<RecallCandidate> HostingIntelMixin::_intel_gather_recall_candidate(const OcrLines& lines,
                                                                                 std::optional<int> total,
                                                                                 double wait_seconds) {
  const auto rows = _as_rows(lines);
  for (const auto& r : rows)
    if (common::contains(r.text, "空闲中") && in_sidebar_list(r)) return std::nullopt;
  std::vector<common::OcrLine> panel;
  for (const auto& r : rows)
    if (in_sidebar_list(r)) panel.push_back(r);
  for (const auto& r : panel)
    if (common::contains_any(r.text, {"返回", "返程"})) return std::nullopt;
  std::vector<common::OcrLine> occupied, gathering;
  for (const auto& r : panel) {
    if (common::contains(r.text, "行军队列") || !common::contains_any(r.text, STATUS_WORDS)) continue;
    occupied.push_back(r);
    if (common::contains(r.text, "采集中")) gathering.push_back(r);
  }
  const std::size_t slots = total ? static_cast<std::size_t>(std::max(0, *total)) : occupied.size();
  if (!total) total = static_cast<int>(occupied.size());
  if (*total <= 0 || occupied.size() != slots || gathering.size() != slots) return std::nullopt;
  std::vector<RecallCandidate> candidates;
  for (const auto& team : gathering) {
    for (const auto& r : panel) {
      const double dy = r.y - team.y;
      if (!(0.02 < r.x && r.x < 0.58 && in_band(dy, -0.005, 0.04))) continue;
      if (const auto secs = _queue_seconds(r.text)) {
        if (static_cast<double>(*secs) > wait_seconds) candidates.push_back({*secs, {0.57, team.y + 0.01}});
        break;
      }
    }
  }
  return fewest(candidates);
}

std::optional<RecallCandidate> HostingIntelMixin::_wild_list_recall_candidate(const OcrLines& lines,
                                                                              double wait_seconds) {
  const auto q = titan_muster::read_queue(lines);
  if (q.status != "ok" || !q.used || !q.total || *q.total == 0 || *q.used < *q.total) return std::nullopt;
  std::vector<common::OcrLine> rows;
  for (const auto& r : _as_rows(lines))
    if (in_wild_list(r)) rows.push_back(r);
  for (const auto& r : rows)
    if (common::contains_any(r.text, {"返回", "返程"})) return std::nullopt;
  std::vector<RecallCandidate> candidates;
  for (const auto& team : rows) {
    if (!common::contains(team.text, "采集中")) continue;
    for (const auto& r : rows) {
      const double dy = r.y - team.y;
      if (!in_band(dy, -0.005, 0.035)) continue;
      if (const auto secs = _queue_seconds(r.text)) {
        if (static_cast<double>(*secs) > wait_seconds)
          candidates.push_back({*secs, {WILD_LIST_ARROW_X, team.y + 0.012}});
        break;
      }
    }
  }
  return fewest(candidates);
}

// ---- recall gate ------------------------------------------------------------------------

bool HostingIntelMixin::_take_recall_gate() {
  const common::Hwnd hwnd = ch->hwnd();
  const double now = common::now();
  std::lock_guard<std::mutex> lock(_intel_recall_mutex);
  auto& until = _intel_recall_checks[hwnd];
  if (now < until) return false;
  until = now + 60.0;
  return true;
}

void HostingIntelMixin::_note_recall() {
  _intel_recalled_at = common::now();
  _intel_recalled_for_task = true;
  if (options.intel_recall_state.is_object()) options.intel_recall_state["attempted"] = true;
}

// ---- the queue-full wait ------------------------------------------------------------------

bool HostingIntelMixin::_wait_intel_queue_slot() {
  const auto lines = ocr();
  if (_intel_queue_full(lines) && !_dismiss_intel_queue(lines)) return false;
  if (_recall_from_wild_list()) return _open_intel().has_value();
  if (!_wait_intel_march_slot(true)) return false;
  return _open_intel().has_value();
}

bool HostingIntelMixin::_recall_from_wild_list() {
  const OcrLines lines = ocr().value_or(OcrLines{});
  const auto q = titan_muster::read_queue(lines);
  if (q.status != "ok" || !q.used || !q.total) {
    log("情报：野外地图未读到「行军 N/N」，改用侧栏队列检查");
    return false;
  }
  const int used = *q.used, total = *q.total;
  _publish_march_queue(autopilot::MarchCount{used, total});
  if (used < total) {
    log(fmt::format("情报：行军 {}/{}，已有空闲队列，不召回", used, total));
    return true;
  }
  const auto candidate = _wild_list_recall_candidate(lines);
  if (!candidate) {
    log(fmt::format("情报：行军 {}/{} 已满，但列表里没有可召回的采集中队伍", used, total));
    return false;
  }
  if (!_take_recall_gate()) return false;
  log(fmt::format("情报：行军 {}/{} 已满，召回剩余 {} 分钟的采集队 ({:.3f}, {:.3f})", used, total,
                  candidate->seconds / 60, candidate->pos.x, candidate->pos.y));
  if (!ch->click(candidate->pos) || !settle(0.8)) return false;
  const auto confirm = ocr();
  if (!common::contains(joined(confirm), "召回部队")) {
    // One back key for whatever the arrow opened; the sidebar wait that
    // follows starts from the home screen, which clears an exit prompt.
    log("情报：点击召回箭头后未出现「确定要召回部队吗」，按 ESC 返回");
    static_cast<void>(ch->key("esc"));
    static_cast<void>(sleep(0.5));
    return false;
  }
  const auto ok_pos = find_text_center(*confirm, {"确定"}, {0.5, 0.52, 0.95, 0.72});
  if (!ok_pos || !ch->click(*ok_pos) || !settle(0.8)) {
    log("情报：召回确认框未找到「确定」按钮");
    return false;
  }
  for (int poll = 0; poll < 8; ++poll) {
    const OcrLines after = ocr().value_or(OcrLines{});
    const auto now_q = titan_muster::read_queue(after);
    const bool counted = now_q.status == "ok" && now_q.used && now_q.total;
    if (counted) _publish_march_queue(autopilot::MarchCount{*now_q.used, *now_q.total});
    if ((counted && *now_q.used < *now_q.total) || returning_row(after, 0.42, 0.17, 0.6)) {
      log("情报：已确认召回采集队，继续情报");
      _note_recall();
      return true;
    }
    if (!sleep(0.5)) return false;
  }
  log("情报：召回后未读到返回状态或空闲队列");
  return false;
}

bool HostingIntelMixin::_recall_intel_gatherer(const RecallCandidate& candidate, std::optional<int> total,
                                               const std::string& tag, const RecallFinder& finder) {
  const OcrLines fresh = ocr().value_or(OcrLines{});
  const auto current = finder ? finder(fresh) : _intel_gather_recall_candidate(fresh, total);
  if (!current || std::abs(current->pos.y - candidate.pos.y) > 0.015 + 1e-9) return false;
  log(fmt::format("{}：采集队剩余{}秒，点击野外队列右侧箭头打开矿点详情", tag, current->seconds));
  if (!ch->click(current->pos) || !settle(0.7)) return false;
  std::optional<FracPoint> recall;
  std::string text;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const OcrLines detail = ocr().value_or(OcrLines{});
    text = joined(detail);
    recall = find_text_center(detail, {"召回"}, {0.12, 0.76, 0.54, 0.94});
    if (recall && common::contains_any(text, {"采集量", "采集者"})) break;
    if (attempt < 2 && !sleep(0.5)) return false;
  }
  if (!recall || !common::contains_any(text, {"采集量", "采集者"})) {
    log(tag + "：未确认采集矿点详情中的召回按钮，不继续点击");
    return false;
  }
  if (!ch->click(*recall) || !settle(0.6)) return false;
  const OcrLines confirm = ocr().value_or(OcrLines{});
  if (common::contains(joined(confirm), "确定要召回部队")) {
    const auto ok_pos = find_text_center(confirm, {"确定"}, {0.52, 0.56, 0.92, 0.7});
    if (!ok_pos || !ch->click(*ok_pos) || !settle(0.8)) return false;
  } else if (!returning_row(confirm, 0.3, 0.18, 0.72)) {
    log(tag + "：未确认召回结果，不继续点击");
    return false;
  }
  for (int poll = 0; poll < 8; ++poll) {
    const OcrLines lines = ocr().value_or(OcrLines{});
    const auto q = titan_muster::read_queue(lines);
    if ((q.status == "ok" && q.used && q.total && *q.used < *q.total) || returning_row(lines, 0.3, 0.18, 0.72)) {
      log(tag + "：已确认召回，等待队列空位后继续");
      return true;
    }
    if (!sleep(0.5)) return false;
  }
  log(tag + "：召回后未读到返回状态，不连续召回");
  return false;
}

// ---- the queue panel -------------------------------------------------------------------------

bool HostingIntelMixin::_cancel_intel_exit_prompt(const OcrLines& lines) {
  const FracPoint cancel = find_text_center(lines, {"取消"}).value_or(autopilot::BTN_CANCEL_FALLBACK);
  if (!ch->click(cancel) || !sleep(0.5)) return false;
  return classify(ocr().value_or(OcrLines{})) != "exit_confirm";
}

bool HostingIntelMixin::_close_intel_queue_panel() {
  const auto panel_open = [](const OcrLines& l) { return has_queue_tabs(l) || is_sidebar_screen(classify(l)); };
  const OcrLines lines = ocr().value_or(OcrLines{});
  if (classify(lines) == "exit_confirm") return _cancel_intel_exit_prompt(lines);
  if (!panel_open(lines)) return true;
  if (!ch->click(autopilot::SIDEBAR_CLOSE) || !sleep(0.5)) return false;
  const OcrLines after = ocr().value_or(OcrLines{});
  if (classify(after) == "exit_confirm") return _cancel_intel_exit_prompt(after);
  return !panel_open(after);
}

// ---- the march slot wait ---------------------------------------------------------------------

bool HostingIntelMixin::_wait_intel_march_slot(bool allow_recall) {
  if (!sleep(1.0) || !back_home()) return false;
  std::optional<std::string> last_status;
  // No limit of its own: a session that is not cooperative waits for its
  // slot, and a stop ends the wait at the next look.
  for (;;) {
    if (!alive()) return false;
    std::string status;
    bool tail = true;
    if (!_ensure_town_view()) {
      status = SLOT_TOWN_TEXT;
    } else {
      const OcrLines lines = ocr().value_or(OcrLines{});
      const auto q = titan_muster::read_queue(lines);
      std::optional<OcrLines> panel;
      if (has_queue_tabs(lines)) {
        panel = lines;
      } else {
        if (!ch->click(autopilot::BTN_SIDE_TRIANGLE) || !sleep(0.5)) return false;
        panel = wait_screen(autopilot::SIDEBAR_SCREENS, 3);
      }
      if (!panel) {
        status = SLOT_NO_PAGE_TEXT;
      } else {
        auto wild_tab = autopilot::queue_tab_pos(*panel, "wild");
        if (!wild_tab)
          wild_tab = autopilot::is_three_tab_sidebar(*panel) ? autopilot::BTN_TAB_WILD_3 : autopilot::BTN_TAB_WILD;
        const std::string kind = classify(*panel);
        if (has_queue_tabs(*panel) || kind == "town_queue" || kind == "daily_queue") {
          if (!ch->click(*wild_tab) || !sleep(0.5)) return false;
          panel = wait_screen("wild_queue", 3);
        }
        if (!panel) {
          status = SLOT_NO_PAGE_TEXT;
        } else if (classify(*panel) != "wild_queue") {
          status = SLOT_NO_PAGE_TEXT;
          if (!_close_intel_queue_panel()) return false;
        } else {
          const auto wild = autopilot::parse_queue(*panel);
          if (!wild.empty()) on_queues(std::nullopt, wild);
          if (const auto count = autopilot::sidebar_march_count(*panel, wild, options.known_march_capacity))
            _publish_march_queue(*count);
          for (const auto& r : _as_rows(*panel)) {
            if (common::contains(r.text, "空闲中") && in_sidebar_list(r)) {
              log("情报：野外队列存在空闲中，直接继续，不召回采集队");
              return _close_intel_queue_panel();
            }
          }
          const bool counted = q.status == "ok" && q.used && q.total;
          if (counted && *q.used < *q.total && *q.total <= 4) {
            log(fmt::format("情报：当前行军 {}/{}，仍有空闲队列，继续情报", *q.used, *q.total));
            return _close_intel_queue_panel();
          }
          const std::optional<int> slots = counted ? q.total : std::nullopt;
          std::optional<RecallCandidate> candidate;
          if (allow_recall && !_intel_recalled_for_task) candidate = _intel_gather_recall_candidate(*panel, slots);
          if (candidate && _take_recall_gate()) {
            if (!_recall_intel_gatherer(*candidate, slots)) return false;
            _note_recall();
            if (!_close_intel_queue_panel()) return false;
            tail = false;
          } else {
            status = _intel_recalled_for_task ? SLOT_RECALLED_TEXT : SLOT_NO_CANDIDATE_TEXT;
            if (!_close_intel_queue_panel()) return false;
          }
        }
      }
    }
    if (!tail) continue;
    if (options.cooperative) throw autopilot::HostingDeferred(deferred_text(status), 30);
    on_state(autopilot::RunState::running, status);
    if (status != last_status) {
      log(status);
      last_status = status;
    }
    if (!sleep(10)) return false;
  }
}

}  // namespace scout_chores
