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
// Threat details opened in one run at most; the list is re-read after every
// tile, and a list that keeps changing must not hold the flow for ever.
constexpr int MAX_THREAT_VISITS = 16;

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

}  // namespace

common::TaskResult SessionCore::auto_shield(const ShieldOptions& options) {
  auto urgent = _urgent();
  return _auto_shield_urgent(options);
}

common::TaskResult SessionCore::_auto_shield_urgent(const ShieldOptions& opts) {
  result.shield_result = "failed";
  result.shield_glow = false;
  result.recalled_coords.clear();
  const bool city = shield_city_on(opts);
  const bool recall = recall_mine_on(opts);
  if (!city && !recall) {
    result.shield_result = "none";
    return {true, "自动开罩/防撞：未勾选开罩或防撞召回"};
  }
  auto tap_settle = [this](FracPoint p, double wait) { return ch->click(p) && settle(wait); };
  auto recalled_text = [this]() {
    std::vector<std::string> parts;
    for (const TileCoord& c : result.recalled_coords) parts.push_back(coord_pair(c));
    return common::join(parts, "、");
  };
  auto with_recalls = [&](const std::string& msg) {
    if (result.recalled_coords.empty()) return msg;
    return msg + "；同时已召回矿队(" + recalled_text() + ")";
  };

  const auto badge = _confirm_badge();
  if (!badge) {
    result.shield_result = "none";
    if (result.shield_glow) return {true, "自动开罩：屏幕红光在闪但没确认到来袭徽标，几秒后再查"};
    return {true, "自动开罩：右侧没有来袭徽标"};
  }
  const std::string countdown =
      badge->seconds != 0 ? fmt::format("倒计时 {}分{}秒，", badge->seconds / 60, badge->seconds % 60) : "";
  log("自动开罩：发现来袭徽标，" + countdown + "查看军情");
  if (!tap_settle({badge->x, badge->y}, 0.7)) return STOPPED;
  const auto opened = wait_screen_text("军情", INTEL_TITLE, 3.5);
  if (!opened) {
    log("自动开罩：点击后不是军情页，退出：" + summarize(ocr().value_or(OcrLines{})));
    result.shield_result = "none";
    back_home();
    return {true, "自动开罩：没进入军情页，已退出"};
  }
  const std::vector<ThreatEntry> all_entries = parse_threats(*opened);
  std::vector<ThreatEntry> queue = marching(all_entries);
  if (queue.empty()) {
    if (std::any_of(all_entries.begin(), all_entries.end(), [](const ThreatEntry& e) { return e.kind == "侦查"; }))
      log("自动开罩：军情里只有侦查，没有出征，不开罩");
    result.shield_result = "none";
    back_home();
    return {true, "自动开罩：没有需要处理的出征"};
  }

  const int min_troops = min_troops_of(opts);
  std::set<TileCoord> handled;
  // Threats left alone without a tile read (threshold, unreadable target):
  // not taken up again from a fresh list.
  std::set<std::pair<std::optional<std::string>, std::optional<TileCoord>>> passed;
  std::optional<std::pair<std::string, std::string>> shield_done;  // (word, message)
  std::optional<std::pair<std::string, std::string>> last_reason;  // (word, message)
  // The town left open (no stock, buying off); the recalls still go on.
  std::optional<std::string> unprotected;
  bool in_list = true;
  size_t pos = 0;
  int visits = 0;
  auto pass_over = [&](const ThreatEntry& t) {
    if (t.name || t.target) passed.insert({t.name, t.target});
  };
  // Back from a detail to the list; false when the session stopped.
  auto leave_detail = [&]() {
    if (!ch->key("esc") || !sleep(0.4)) return false;
    in_list = _wait_junqing_list();
    return true;
  };

  while (pos < queue.size()) {
    if (!alive()) return STOPPED;
    ThreatEntry threat = queue[pos];
    if (threat.target && handled.count(*threat.target)) {
      ++pos;
      continue;
    }
    if (++visits > MAX_THREAT_VISITS) break;
    if (!in_list) {
      if (!back_home()) break;
      const auto next_badge = _confirm_badge(REOPEN_FRAMES);
      if (!next_badge) break;
      if (!tap_settle({next_badge->x, next_badge->y}, 0.7)) break;
      const auto reopened = wait_screen_text("军情", INTEL_TITLE, 3.0);
      if (!reopened) break;
      // Go on from what the list shows now: entries come and go while the
      // flow works, so the old positions mean nothing any more.
      std::vector<ThreatEntry> fresh;
      for (const ThreatEntry& e : marching(parse_threats(*reopened)))
        if (!(e.target && handled.count(*e.target)) && !passed.count({e.name, e.target})) fresh.push_back(e);
      if (fresh.empty()) break;
      queue = std::move(fresh);
      pos = 0;
      threat = queue.front();
      in_list = true;
    }
    const bool more = pos + 1 < queue.size();

    if (!tap_settle({0.9, threat.y + 0.01}, 0.5)) return STOPPED;
    OcrLines detail = ocr().value_or(OcrLines{});
    for (int retry = 0; retry < 2 && common::contains(joined_text(detail), "全部忽略"); ++retry) {
      if (!sleep(0.25)) return STOPPED;
      detail = ocr().value_or(OcrLines{});
    }
    auto target = parse_detail_target(detail);
    auto troops = parse_troop_total(detail);
    const std::string raw = joined_text(detail);
    const bool need_troop_retry = min_troops > 0 && !troops && !common::contains_any(raw, {"?", "？"});
    if (!target || need_troop_retry) {
      const auto frame = ch->grab();
      if (frame && common::is_frame(*frame)) {
        if (!sleep(0.25)) return STOPPED;
        detail = ocr().value_or(OcrLines{});
        if (auto again = parse_detail_target(detail)) target = again;
        if (!troops) troops = parse_troop_total(detail);
      }
    }
    if (!target) {
      log("自动开罩：详情里没读清目标坐标，不开罩：" + summarize(detail));
      pass_over(threat);
      if (!more) break;
      if (!leave_detail()) return STOPPED;
      ++pos;
      continue;
    }
    const TileCoord coord = target->coord;
    log("自动开罩：来袭目标坐标 " + coord_pair(coord) + (troops ? "，部队总计 " + std::to_string(*troops) : ""));

    if (troops && *troops <= min_troops) {
      const std::string msg = fmt::format("自动开罩：来袭部队总计 {} 未大于响应值 {}，不开罩", *troops, min_troops);
      log(msg);
      last_reason = {"below_threshold", msg};
      pass_over(threat);
      if (more) {
        if (!leave_detail()) return STOPPED;
        ++pos;
        continue;
      }
      // A town left open earlier in the run is still the outcome.
      if (!shield_done && !unprotected && result.recalled_coords.empty()) {
        result.shield_result = "below_threshold";
        back_home();
        return {true, msg};
      }
      break;
    }
    if (handled.count(coord)) {
      if (!more) break;
      if (!leave_detail()) return {false, "自动开罩/防撞：已停止"};
      ++pos;
      continue;
    }

    in_list = false;
    if (!tap_settle(target->tap, 0.7)) return {false, "自动开罩：点击坐标失败"};
    if (!tap_settle(SHIELD_TOWN_CENTER, 0.5)) return STOPPED;
    OcrLines popup = ocr().value_or(OcrLines{});
    TownPopupInfo info = parse_town_popup(popup);
    for (int retry = 0; retry < 2 && !info.opened && !popup.empty(); ++retry) {
      if (!sleep(0.35) || !tap_settle(SHIELD_TOWN_CENTER, 0.45)) return STOPPED;
      popup = ocr().value_or(OcrLines{});
      info = parse_town_popup(popup);
    }
    handled.insert(coord);
    ++pos;
    const std::string town_mismatch =
        "自动开罩：城镇信息坐标 " + coord_text(info.coord) + " 与来袭坐标 " + coord_text(coord) + " 不符，不开罩";

    if (info.boost) {
      if (!near(info.coord, coord, SHIELD_COORD_TOLERANCE)) {
        log(town_mismatch);
        last_reason = {"mismatch", town_mismatch};
        continue;
      }
      if (!city) {
        const std::string msg = "自动开罩/防撞：目标 " + coord_text(coord) + " 是本号城镇，未开启攻城自动开罩";
        log(msg);
        last_reason = {"mismatch", msg};
        continue;
      }
      if (shield_done) {
        // One shield per run: a second use could only spend again.
        log("自动开罩：本轮已开启防护罩，不再重复使用");
        continue;
      }
      if (unprotected) continue;
      const std::string label = info.name && !info.name->empty() ? *info.name : coord_pair(coord);
      log("自动开罩：确认为本号城镇（" + label + "），准备开启防护罩");
      if (!tap_settle(*info.boost, 0.7)) return {false, "自动开罩：点击「城镇增益」失败"};
      const auto page = wait_screen_text("城镇增益", BOOST_TITLE, 4.0);
      if (!page) return {false, "自动开罩：没进入城镇增益页"};
      const common::TaskResult used = _use_shield(*page, opts, threat.arrive);
      const bool open_town = !used.ok && result.shield_result == "no_free";
      if (!used.ok && !open_town) return used;
      if (open_town)
        unprotected = used.message;
      else
        shield_done = std::make_pair(result.shield_result.value_or("shielded"), used.message);
      const bool recalls_due =
          recall && std::any_of(queue.begin() + static_cast<std::ptrdiff_t>(pos), queue.end(),
                                [&](const ThreatEntry& e) { return !e.target || !handled.count(*e.target); });
      if (recalls_due) continue;
      return {used.ok, with_recalls(used.message)};
    }
    if (info.recall) {
      if (!near(info.coord, coord, info.is_mine ? 0 : 2)) {
        const std::string msg = "自动开罩/防撞：目标信息坐标 " + coord_text(info.coord) + " 与来袭坐标 " +
                                coord_text(coord) + " 不符，不召回";
        log(msg);
        last_reason = {"mismatch", msg};
        continue;
      }
      if (!recall) {
        const std::string msg = "自动开罩/防撞：目标 " + coord_text(coord) + " 是可召回矿队，未开启撞矿自动召回";
        log(msg);
        last_reason = {"mismatch", msg};
        continue;
      }
      const common::TaskResult back = _recall_target(*info.recall, coord);
      if (back.ok) continue;
      if (shield_done) {
        result.shield_result = shield_done->first;
        back_home();
        return {true, with_recalls(shield_done->second)};
      }
      result.shield_result = "failed";
      back_home();
      if (unprotected) return {false, *unprotected + "；" + back.message};
      return back;
    }
    const std::string msg = near(info.coord, coord, SHIELD_COORD_TOLERANCE)
                                ? "自动开罩/防撞：目标 " + coord_text(coord) + " 不是本号城镇或可召回部队"
                                : town_mismatch;
    log(msg);
    last_reason = {"mismatch", msg};
  }

  back_home();
  if (shield_done) {
    result.shield_result = shield_done->first;
    return {true, with_recalls(shield_done->second)};
  }
  if (unprotected) {
    result.shield_result = "no_free";
    return {false, with_recalls(*unprotected)};
  }
  if (!result.recalled_coords.empty()) {
    result.shield_result = "recalled";
    return {true, "自动开罩/防撞：已召回目标矿队（" + recalled_text() + "）"};
  }
  if (last_reason) {
    result.shield_result = last_reason->first;
    return {true, last_reason->second};
  }
  result.shield_result = "none";
  return {true, "自动开罩：没有需要处理的出征"};
}

}  // namespace autopilot
