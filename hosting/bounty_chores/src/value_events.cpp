// The value-event claim pass: the page's tab strip walked left to right, each
// supported event served once, each claim confirmed by a reading after it.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "autopilot/recognition.h"
#include "bounty_chores/bounty_mixin.h"
#include "common/tally.h"
#include "common/text.h"

namespace bounty_chores {
namespace {

using autopilot::OcrRow;

constexpr std::array<double, 3> TAB_XS = {0.19, 0.47, 0.74};
constexpr double TAB_Y = 0.11;
constexpr FracPoint STRIP_FROM{0.72, 0.11};
constexpr FracPoint STRIP_TO{0.46, 0.11};
constexpr FracPoint LIST_TOP_FROM{0.5, 0.55};
constexpr FracPoint LIST_TOP_TO{0.5, 0.88};
constexpr FracPoint LIST_DOWN_FROM{0.5, 0.88};
constexpr FracPoint LIST_DOWN_TO{0.5, 0.6};
constexpr FracPoint HALL_FREE_PAGE{0.37, 0.397};
constexpr std::array<std::pair<std::string_view, double>, 2> CARD_TIERS = {{{"史诗", 0.26}, {"传说", 0.74}}};
constexpr double TIER_Y = 0.175;
constexpr std::size_t UNSUPPORTED_EXCERPT = 12;

using Signature = std::vector<std::tuple<std::string, long long, long long>>;

bool near(FracPoint a, FracPoint b) { return std::abs(a.x - b.x) < 0.04 && std::abs(a.y - b.y) < 0.03; }

bool near_any(FracPoint p, const std::vector<FracPoint>& points) {
  for (const auto& q : points)
    if (near(p, q)) return true;
  return false;
}

std::string excerpt(const OcrRows& rows) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < rows.size() && i < UNSUPPORTED_EXCERPT; ++i)
    parts.push_back(fmt::format("('{}', {}, {})", rows[i].text, rows[i].x, rows[i].y));
  return std::string("[").append(common::join(parts, ", ")).append("]");
}

std::vector<std::string> strip_signature(const OcrRows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    if (0.075 < r.y && r.y < 0.145) out.push_back(r.text);
  return out;
}

// The value to two places, in hundredths.
long long hundredths(double v) { return std::llround(common::round_places(v, 2) * 100.0); }

// Ticking countdowns are left out, so that they do not keep a scan going.
Signature page_signature(const OcrRows& rows) {
  static const common::Regex countdown(R"(\d+[:：]\d+)");
  Signature out;
  for (const auto& r : rows) {
    if (r.y <= 0.3 || countdown.contains(r.text)) continue;
    out.emplace_back(r.text, hundredths(r.x), hundredths(r.y));
  }
  return out;
}

bool hall_free_button(const OcrRow& r) {
  return common::remove_spaces(r.text) == "免费" && 0.58 < r.x && r.x < 0.85 && 0.14 < r.y && r.y < 0.22;
}

bool hall_done(const OcrRow& r) {
  static const common::Regex countdown(R"(\d+[:：]\d+[:：]\d+)");
  return 0.1 < r.y && r.y < 0.23 && (common::contains(r.text, "已领取") || countdown.contains(r.text));
}

bool tier_check(const OcrRows& rows) {
  for (const auto& [word, x] : CARD_TIERS) {
    bool found = false;
    for (const auto& r : rows) found = found || (common::remove_spaces(r.text) == word && 0.14 < r.y && r.y < 0.2);
    if (!found) return false;
  }
  return true;
}

}  // namespace

bool BountyChoresMixin::_event_hall() {
  auto rows = _gift_settle("events");
  if (!rows || _event_title(*rows) != "英雄殿堂") return false;
  if (!ch->click(HALL_FREE_PAGE)) return false;
  const auto hall = _gift_settle("hall_free");
  if (!hall) return false;
  std::vector<FracPoint> candidates;
  for (const auto& r : *hall)
    if (hall_free_button(r)) candidates.push_back({r.x, r.y});
  if (candidates.size() == 1) {
    if (!_event_green(candidates.front())) return false;
    if (!ch->click(candidates.front())) return false;
    const auto after = _gift_settle("hall_free");
    if (!after) return false;
    if (std::any_of(after->begin(), after->end(), hall_free_button)) {
      _gift_unconfirmed = true;
    } else {
      ++_event_claimed;
    }
  } else if (!std::any_of(hall->begin(), hall->end(), hall_done)) {
    // Several free buttons are as unclear as none: only a done mark tells.
    _gift_unconfirmed = true;
  }
  if (!ch->key("esc")) return false;
  return _gift_settle("events").has_value();
}

bool BountyChoresMixin::_event_scan(const std::string& title) {
  const bool login = title == "登录好礼";
  const bool treasure = title == "征程的宝藏";
  auto targets_of = [&](const OcrRows& rows) {
    if (login) return _event_login_targets();
    std::vector<FracPoint> out;
    for (const auto& r : rows) {
      const std::string text = common::remove_spaces(r.text);
      if (treasure) {
        if (text == "可领取" && 0.05 < r.x && r.x < 0.25 && 0.22 < r.y && r.y < 0.35) out.push_back({r.x, r.y});
      } else if (text == "领取" && 0.7 < r.x && r.x < 0.95 && 0.53 < r.y && r.y < 0.95 && _event_green({r.x, r.y})) {
        out.push_back({r.x, r.y});
      }
    }
    return out;
  };
  // After a tap the button is looked for anywhere on the page, its text
  // trimmed at the ends only.
  auto remaining_of = [&](const OcrRows& rows) {
    if (login) return _event_login_targets();
    std::vector<FracPoint> out;
    for (const auto& r : rows) {
      const std::string text = common::strip(r.text);
      if (treasure ? text == "可领取" : (text == "领取" && _event_green({r.x, r.y}))) out.push_back({r.x, r.y});
    }
    return out;
  };

  std::optional<Signature> previous;
  for (int pass = 0; pass < EVENT_SCAN_PASSES; ++pass) {
    auto rows = _gift_settle("events");
    if (!rows || _event_title(*rows) != title) return false;
    Signature signature = page_signature(*rows);
    if (previous && signature == *previous) return true;
    previous = std::move(signature);
    std::vector<FracPoint> attempted;
    int taps = 0;
    for (; taps < EVENT_TAPS_PER_PASS; ++taps) {
      std::vector<FracPoint> targets;
      for (const auto& t : targets_of(*rows))
        if (!near_any(t, attempted)) targets.push_back(t);
      if (targets.empty()) break;
      const FracPoint point = targets.front();
      attempted.push_back(point);
      log(fmt::format("超值活动：{} 领取 ({}, {})", title, point.x, point.y));
      if (!ch->click(point)) return false;
      rows = _gift_settle("events");
      if (!rows || _event_title(*rows) != title) return false;
      if (near_any(point, remaining_of(*rows))) {
        _gift_unconfirmed = true;
        log("超值活动：" + title + " 点击后未确认领取状态变化，不重复点击该点");
      } else {
        ++_event_claimed;
      }
    }
    if (taps == EVENT_TAPS_PER_PASS) return false;
    if (treasure) return true;
    if (!_gift_slow_swipe(LIST_DOWN_FROM, LIST_DOWN_TO)) return false;
  }
  log("超值活动：" + title + " 达到扫描上限，未确认全部完成");
  return false;
}

bool BountyChoresMixin::_claim_value_events() {
  _event_claimed = 0;
  if (!_gift_home()) return false;
  std::vector<FracPoint> entries;
  for (const auto& r : autopilot::_as_rows(ocr())) {
    if (common::contains(common::remove_spaces(r.text), "超值活动") && r.x > 0.8 && 0.09 < r.y && r.y < 0.3) {
      entries.push_back({r.x, r.y});
    }
  }
  if (entries.empty()) {
    log("超值活动：主界面入口未出现或未识别，本轮跳过");
    return true;
  }
  if (entries.size() > 1) return false;
  if (!ch->click(entries.front())) return false;
  auto rows = _gift_settle("events");
  if (!rows) return false;

  auto serve_card = [&](const std::string& title) {
    for (const auto& [word, x] : CARD_TIERS) {
      if (!ch->click({x, TIER_Y})) return false;
      const auto tier_rows = _gift_settle("events");
      if (!tier_rows || _event_title(*tier_rows) != title || !tier_check(*tier_rows)) return false;
      for (int i = 0; i < 3; ++i)
        if (!_gift_slow_swipe(LIST_TOP_FROM, LIST_TOP_TO)) return false;
      log("超值活动：" + title + " · " + std::string(word));
      if (!_event_scan(title)) return false;
    }
    return true;
  };

  std::set<std::string> seen;
  std::set<std::string> seen_tabs;
  std::optional<std::vector<std::string>> last_strip;
  for (int pass = 0; pass < EVENT_PASSES; ++pass) {
    for (double x : TAB_XS) {
      // Labels come from the lines settled when the tab before was opened.
      const std::optional<std::string> tab = _gift_tab_name(*rows, x);
      if (tab && (seen_tabs.count(*tab) || seen.count(*tab))) continue;
      if (!alive()) return false;
      if (!ch->click({x, TAB_Y})) return false;
      rows = _gift_settle("events");
      if (!rows) return false;
      if (tab) seen_tabs.insert(*tab);
      const std::optional<std::string> title = _event_title(*rows);
      if (!title) {
        log("超值活动：未支持活动，保守跳过：" + excerpt(*rows));
        continue;
      }
      if (!seen.insert(*title).second) continue;
      bool served = false;
      if (*title == "英雄殿堂") {
        served = _event_hall();
      } else if (*title == "特惠周卡" || *title == "情报月卡") {
        served = serve_card(*title);
      } else {
        served = _event_scan(*title);
      }
      if (!served) return false;
    }
    rows = _gift_settle("events");
    if (!rows) return false;
    std::vector<std::string> strip = strip_signature(*rows);
    if (strip.empty()) return false;
    if (last_strip && strip == *last_strip) return !_gift_unconfirmed;
    last_strip = std::move(strip);
    if (!_gift_slow_swipe(STRIP_FROM, STRIP_TO)) return false;
    rows = _gift_settle("events");
    if (!rows) return false;
  }
  return false;
}

}  // namespace bounty_chores
