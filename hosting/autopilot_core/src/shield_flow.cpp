// The answer of one hosting session to an incoming attack: confirm the badge,
// read the intel list, and for each marching attack above the threshold, in
// order of arrival, go to its target tile and shield the own town or recall
// the own march standing there.

#include <algorithm>
#include <cstdlib>
#include <set>

#include <fmt/format.h>

#include "autopilot/attack_pages.h"
#include "autopilot/session.h"
#include "common/text.h"

namespace autopilot {
namespace {

constexpr FracRegion INTEL_TITLE{0.0, 0.0, 0.5, 0.1};
constexpr FracRegion BOOST_TITLE{0.0, 0.0, 0.7, 0.1};
constexpr long long NO_ARRIVAL = 1000000000;
constexpr int REOPEN_FRAMES = 3;

const common::TaskResult STOPPED{false, "自动开罩：已停止"};

std::vector<ThreatEntry> marching(const std::vector<ThreatEntry>& all) {
  std::vector<ThreatEntry> out;
  for (const ThreatEntry& e : all)
    if (e.kind == "出征") out.push_back(e);
  std::stable_sort(out.begin(), out.end(), [](const ThreatEntry& a, const ThreatEntry& b) {
    return a.arrive.value_or(NO_ARRIVAL) < b.arrive.value_or(NO_ARRIVAL);
  });
  return out;
}

bool near(const std::optional<TileCoord>& seen, const TileCoord& want, int tolerance) {
  return seen && std::abs(seen->first - want.first) <= tolerance && std::abs(seen->second - want.second) <= tolerance;
}

// One answer to an attack: the options, the marching threats as last read
// from the intel list, and what the run has done about them so far.
class ShieldFlow {
 public:
  // What a step leaves the threat loop to do; with `answered`, the run ends
  // on `answer`.
  enum class Go { on, next_threat, summary, answered };

  // The detail page of one threat as read.
  struct Detail {
    OcrLines lines;
    std::optional<DetailTarget> target;
    std::optional<long long> troops;
  };

  ShieldFlow(SessionCore& session, const ShieldOptions& options)
      : s(session), opts(options), city(shield_city_on(options)), recall(recall_mine_on(options)) {}

  bool anything_to_do() const { return city || recall; }
  std::optional<common::TaskResult> open_intel_list();
  common::TaskResult answer_threats();

 private:
  bool reopen_list(ThreatEntry& threat);
  Go answer_threat(const ThreatEntry& threat, bool more);
  std::optional<Detail> read_detail(const ThreatEntry& threat);
  Go pass_below_threshold(long long troops, bool more);
  Go open_target_tile(const DetailTarget& target, TownPopupInfo& info);
  Go shield_own_town(const ThreatEntry& threat, const TownPopupInfo& info, const TileCoord& coord,
                     const std::string& town_mismatch);
  Go recall_own_march(const TownPopupInfo& info, const TileCoord& coord);
  common::TaskResult summary();

  bool tap_settle(FracPoint p, double wait) { return s.ch->click(p) && s.settle(wait); }
  std::string recalled_text() const {
    std::vector<std::string> parts;
    for (const TileCoord& c : s.result.recalled_coords) parts.push_back(coord_pair(c));
    return common::join(parts, "、");
  }
  std::string with_recalls(const std::string& msg) const {
    if (s.result.recalled_coords.empty()) return msg;
    return msg + "；同时已召回矿队(" + recalled_text() + ")";
  }
  // Back from a detail to the list; false when the session stopped.
  bool leave_detail() {
    if (!s.ch->key("esc") || !s.sleep(0.4)) return false;
    in_list = s._wait_junqing_list();
    return true;
  }
  // On from a detail to the next threat of the list; to the summary after the last.
  Go next_from_detail(bool more, const common::TaskResult& stopped) {
    if (!more) return Go::summary;
    if (!leave_detail()) return answer_with(stopped);
    return Go::next_threat;
  }
  Go answer_with(common::TaskResult r) {
    answer = std::move(r);
    return Go::answered;
  }

  SessionCore& s;
  const ShieldOptions& opts;
  const bool city;
  const bool recall;
  const long long min_troops = min_troops_of(opts);
  // The marching threats of the first reading: their positions are the
  // loop's, also after the list was opened again.
  std::vector<ThreatEntry> queue;
  std::set<TileCoord> handled;
  std::optional<std::pair<std::string, std::string>> shield_done;  // (word, message)
  std::optional<std::pair<std::string, std::string>> last_reason;  // (word, message)
  bool in_list = true;
  size_t pos = 0;
  common::TaskResult answer;
};

// The badge confirmed and the intel list open with marching threats on it;
// else the run's answer.
std::optional<common::TaskResult> ShieldFlow::open_intel_list() {
  const auto badge = s._confirm_badge();
  if (!badge) {
    s.result.shield_result = "none";
    if (s.result.shield_glow) return common::TaskResult{true, "自动开罩：屏幕红光在闪但没确认到来袭徽标，几秒后再查"};
    return common::TaskResult{true, "自动开罩：右侧没有来袭徽标"};
  }
  const std::string countdown =
      badge->seconds != 0 ? fmt::format("倒计时 {}分{}秒，", badge->seconds / 60, badge->seconds % 60) : "";
  s.log("自动开罩：发现来袭徽标，" + countdown + "查看军情");
  if (!tap_settle({badge->x, badge->y}, 0.7)) return STOPPED;
  const auto opened = s.wait_screen_text("军情", INTEL_TITLE, 3.5);
  if (!opened) {
    s.log("自动开罩：点击后不是军情页，退出：" + summarize(s.ocr().value_or(OcrLines{})));
    s.result.shield_result = "none";
    s.back_home();
    return common::TaskResult{true, "自动开罩：没进入军情页，已退出"};
  }
  const std::vector<ThreatEntry> all_entries = parse_threats(*opened);
  queue = marching(all_entries);
  if (queue.empty()) {
    if (std::any_of(all_entries.begin(), all_entries.end(), [](const ThreatEntry& e) { return e.kind == "侦查"; }))
      s.log("自动开罩：军情里只有侦查，没有出征，不开罩");
    s.result.shield_result = "none";
    s.back_home();
    return common::TaskResult{true, "自动开罩：没有需要处理的出征"};
  }
  return std::nullopt;
}

// Each marching threat of the first reading in order of arrival.
common::TaskResult ShieldFlow::answer_threats() {
  for (pos = 0; pos < queue.size(); ++pos) {
    if (!s.alive()) return STOPPED;
    ThreatEntry threat = queue[pos];
    if (threat.target && handled.count(*threat.target)) continue;
    if (!in_list && !reopen_list(threat)) break;
    const Go go = answer_threat(threat, pos + 1 < queue.size());
    if (go == Go::answered) return answer;
    if (go == Go::summary) break;
  }
  return summary();
}

// Back to the intel list through the badge; the threat becomes its fresh
// entry there (the one of the same name, else the first not yet handled).
// False when the list cannot be reached or holds nothing left to answer.
bool ShieldFlow::reopen_list(ThreatEntry& threat) {
  if (!s.back_home()) return false;
  const auto next_badge = s._confirm_badge(REOPEN_FRAMES);
  if (!next_badge) return false;
  if (!tap_settle({next_badge->x, next_badge->y}, 0.7)) return false;
  const auto reopened = s.wait_screen_text("军情", INTEL_TITLE, 3.0);
  if (!reopened) return false;
  std::vector<ThreatEntry> fresh;
  for (const ThreatEntry& e : marching(parse_threats(*reopened)))
    if (!(e.target && handled.count(*e.target))) fresh.push_back(e);
  const auto same_name = std::find_if(fresh.begin(), fresh.end(),
                                      [&](const ThreatEntry& e) { return !threat.name || e.name == threat.name; });
  if (same_name != fresh.end())
    threat = *same_name;
  else if (!fresh.empty())
    threat = fresh.front();
  else
    return false;
  in_list = true;
  return true;
}

ShieldFlow::Go ShieldFlow::answer_threat(const ThreatEntry& threat, bool more) {
  std::optional<Detail> detail = read_detail(threat);
  if (!detail) return answer_with(STOPPED);
  if (!detail->target) {
    s.log("自动开罩：详情里没读清目标坐标，不开罩：" + summarize(detail->lines));
    return next_from_detail(more, STOPPED);
  }
  const auto& troops = detail->troops;
  const TileCoord coord = detail->target->coord;
  s.log("自动开罩：来袭目标坐标 " + coord_pair(coord) + (troops ? "，部队总计 " + std::to_string(*troops) : ""));
  if (troops && *troops <= min_troops) return pass_below_threshold(*troops, more);
  if (handled.count(coord)) return next_from_detail(more, {false, "自动开罩/防撞：已停止"});

  in_list = false;
  TownPopupInfo info;
  if (const Go go = open_target_tile(*detail->target, info); go != Go::on) return go;
  handled.insert(coord);
  const std::string town_mismatch =
      "自动开罩：城镇信息坐标 " + coord_text(info.coord) + " 与来袭坐标 " + coord_text(coord) + " 不符，不开罩";
  if (info.boost) return shield_own_town(threat, info, coord, town_mismatch);
  if (info.recall) return recall_own_march(info, coord);
  const std::string msg = near(info.coord, coord, SHIELD_COORD_TOLERANCE)
                              ? "自动开罩/防撞：目标 " + coord_text(coord) + " 不是本号城镇或可召回部队"
                              : town_mismatch;
  s.log(msg);
  last_reason = {"mismatch", msg};
  return Go::next_threat;
}

// The threat's detail page, read again while the list's "全部忽略" still
// shows and once more when the target or a wanted troop total is missing;
// none when the session stopped.
std::optional<ShieldFlow::Detail> ShieldFlow::read_detail(const ThreatEntry& threat) {
  if (!tap_settle({0.9, threat.y + 0.01}, 0.5)) return std::nullopt;
  Detail d;
  d.lines = s.ocr().value_or(OcrLines{});
  for (int retry = 0; retry < 2 && common::contains(joined_text(d.lines), "全部忽略"); ++retry) {
    if (!s.sleep(0.25)) return std::nullopt;
    d.lines = s.ocr().value_or(OcrLines{});
  }
  d.target = parse_detail_target(d.lines);
  d.troops = parse_troop_total(d.lines);
  const std::string raw = joined_text(d.lines);
  const bool need_troop_retry = min_troops > 0 && !d.troops && !common::contains_any(raw, {"?", "？"});
  if (!d.target || need_troop_retry) {
    const auto frame = s.ch->grab();
    if (frame && common::is_frame(*frame)) {
      if (!s.sleep(0.25)) return std::nullopt;
      d.lines = s.ocr().value_or(OcrLines{});
      if (auto again = parse_detail_target(d.lines)) d.target = again;
      if (!d.troops) d.troops = parse_troop_total(d.lines);
    }
  }
  return d;
}

ShieldFlow::Go ShieldFlow::pass_below_threshold(long long troops, bool more) {
  const std::string msg = fmt::format("自动开罩：来袭部队总计 {} 未大于响应值 {}，不开罩", troops, min_troops);
  s.log(msg);
  last_reason = {"below_threshold", msg};
  if (more) return next_from_detail(more, STOPPED);
  if (!shield_done && s.result.recalled_coords.empty()) {
    s.result.shield_result = "below_threshold";
    s.back_home();
    return answer_with({true, msg});
  }
  return Go::summary;
}

// The target's coordinate link, then the tile's popup, tapped again while no
// popup shows.
ShieldFlow::Go ShieldFlow::open_target_tile(const DetailTarget& target, TownPopupInfo& info) {
  if (!tap_settle(target.tap, 0.7)) return answer_with({false, "自动开罩：点击坐标失败"});
  if (!tap_settle(SHIELD_TOWN_CENTER, 0.5)) return answer_with(STOPPED);
  OcrLines popup = s.ocr().value_or(OcrLines{});
  info = parse_town_popup(popup);
  for (int retry = 0; retry < 2 && !info.opened && !popup.empty(); ++retry) {
    if (!s.sleep(0.35) || !tap_settle(SHIELD_TOWN_CENTER, 0.45)) return answer_with(STOPPED);
    popup = s.ocr().value_or(OcrLines{});
    info = parse_town_popup(popup);
  }
  return Go::on;
}

ShieldFlow::Go ShieldFlow::shield_own_town(const ThreatEntry& threat, const TownPopupInfo& info, const TileCoord& coord,
                                           const std::string& town_mismatch) {
  if (!near(info.coord, coord, SHIELD_COORD_TOLERANCE)) {
    s.log(town_mismatch);
    last_reason = {"mismatch", town_mismatch};
    return Go::next_threat;
  }
  if (!city) {
    const std::string msg = "自动开罩/防撞：目标 " + coord_text(coord) + " 是本号城镇，未开启攻城自动开罩";
    s.log(msg);
    last_reason = {"mismatch", msg};
    return Go::next_threat;
  }
  const std::string label = info.name && !info.name->empty() ? *info.name : coord_pair(coord);
  s.log("自动开罩：确认为本号城镇（" + label + "），准备开启防护罩");
  if (!tap_settle(*info.boost, 0.7)) return answer_with({false, "自动开罩：点击「城镇增益」失败"});
  const auto page = s.wait_screen_text("城镇增益", BOOST_TITLE, 4.0);
  if (!page) return answer_with({false, "自动开罩：没进入城镇增益页"});
  const common::TaskResult used = s._use_shield(*page, opts, threat.arrive);
  if (!used.ok) return answer_with(used);
  shield_done = std::make_pair(s.result.shield_result.value_or("shielded"), used.message);
  const bool recalls_due =
      recall && std::any_of(queue.begin() + static_cast<std::ptrdiff_t>(pos) + 1, queue.end(),
                            [&](const ThreatEntry& e) { return !e.target || !handled.count(*e.target); });
  if (recalls_due) return Go::next_threat;
  return answer_with({true, with_recalls(used.message)});
}

ShieldFlow::Go ShieldFlow::recall_own_march(const TownPopupInfo& info, const TileCoord& coord) {
  if (!near(info.coord, coord, info.is_mine ? 0 : 2)) {
    const std::string msg =
        "自动开罩/防撞：目标信息坐标 " + coord_text(info.coord) + " 与来袭坐标 " + coord_text(coord) + " 不符，不召回";
    s.log(msg);
    last_reason = {"mismatch", msg};
    return Go::next_threat;
  }
  if (!recall) {
    const std::string msg = "自动开罩/防撞：目标 " + coord_text(coord) + " 是可召回矿队，未开启撞矿自动召回";
    s.log(msg);
    last_reason = {"mismatch", msg};
    return Go::next_threat;
  }
  const common::TaskResult back = s._recall_target(*info.recall, coord);
  if (back.ok) return Go::next_threat;
  if (shield_done) {
    s.result.shield_result = shield_done->first;
    s.back_home();
    return answer_with({true, with_recalls(shield_done->second)});
  }
  s.result.shield_result = "failed";
  s.back_home();
  return answer_with(back);
}

// The run's outcome once the threats are gone through: the shield first,
// then the recalls, and the last reason a threat was left.
common::TaskResult ShieldFlow::summary() {
  s.back_home();
  if (shield_done) {
    s.result.shield_result = shield_done->first;
    return {true, with_recalls(shield_done->second)};
  }
  if (!s.result.recalled_coords.empty()) {
    s.result.shield_result = "recalled";
    return {true, "自动开罩/防撞：已召回目标矿队（" + recalled_text() + "）"};
  }
  if (last_reason) {
    s.result.shield_result = last_reason->first;
    return {true, last_reason->second};
  }
  s.result.shield_result = "none";
  return {true, "自动开罩：没有需要处理的出征"};
}

}  // namespace

common::TaskResult SessionCore::auto_shield(const ShieldOptions& options) {
  auto urgent = _urgent();
  return _auto_shield_urgent(options);
}

common::TaskResult SessionCore::_auto_shield_urgent(const ShieldOptions& opts) {
  result.shield_result = "failed";
  result.shield_glow = false;
  result.recalled_coords.clear();
  ShieldFlow flow(*this, opts);
  if (!flow.anything_to_do()) {
    result.shield_result = "none";
    return {true, "自动开罩/防撞：未勾选开罩或防撞召回"};
  }
  if (auto early = flow.open_intel_list()) return *early;
  return flow.answer_threats();
}

}  // namespace autopilot
