// Tapping the free targets of a gift page, each confirmed by its absence from
// a settled reading after the tap.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "autopilot/recognition.h"
#include "bounty_chores/bounty_mixin.h"

namespace bounty_chores {
namespace {

bool same_target(FracPoint a, FracPoint b) { return std::abs(a.x - b.x) < 0.035 && std::abs(a.y - b.y) < 0.025; }

bool near_any(FracPoint p, const std::vector<FracPoint>& points) {
  return std::any_of(points.begin(), points.end(), [&](FracPoint q) { return same_target(p, q); });
}

std::string dump(const OcrRows& rows) {
  std::string out;
  for (const auto& r : rows) {
    if (!out.empty()) out += " / ";
    out += fmt::format("{}({:.3f},{:.3f})", r.text, r.x, r.y);
  }
  return out;
}

}  // namespace

bool BountyChoresMixin::_gift_claim_visible(std::string_view page, bool cards) {
  std::optional<OcrRows> rows = _gift_settle(page);
  std::vector<FracPoint> skipped;
  auto open_targets = [&](const OcrRows& r) {
    std::vector<FracPoint> out;
    for (const auto& t : _gift_targets(r, page, cards))
      if (!near_any(t, skipped)) out.push_back(t);
    return out;
  };
  for (int round = 0; round < GIFT_CLAIM_ROUNDS; ++round) {
    if (!rows) return false;
    const auto targets = open_targets(*rows);
    if (targets.empty()) return true;
    const FracPoint target = targets.front();
    std::vector<FracPoint> attempts;
    if (page == "shop" && !cards) {
      // The chest picture above a recharge-centre claim text takes the tap.
      attempts = {{target.x, std::max(0.16, target.y - 0.032)}, {target.x, std::max(0.16, target.y - 0.022)}, target};
    } else {
      attempts = {target};
    }
    auto gone = [&](const OcrRows& r) { return !near_any(target, _gift_targets(r, page, cards)); };
    bool claimed = false;
    std::optional<OcrRows> after;
    for (std::size_t idx = 0; idx < attempts.size() && !claimed; ++idx) {
      if (idx > 0 && !sleep(0.5)) return false;
      const FracPoint p = attempts[idx];
      log(fmt::format("每日礼包：{} 免费领取 ({:.3f}, {:.3f})", page, p.x, p.y));
      if (!ch->click(p)) return false;
      after = _gift_settle(page);
      if (!after) return false;
      claimed = gone(*after);
    }
    if (!claimed) {
      if (!sleep(1.5)) return false;
      after = _gift_settle(page);
      if (!after) return false;
      claimed = gone(*after);
    }
    if (claimed) {
      _shop_claimed += 1;
    } else {
      log("每日礼包：领取状态仍未变化，跳过该目标并继续检查；当前识别：" + dump(*after));
      if (page != "shop") return false;
      common::Frame frame;
      if (_last_frame) {
        frame = *_last_frame;
      } else {
        frame = ch->grab().value_or(common::Frame{});
      }
      const auto dots = _shop_tab_badges(frame).dots;
      const bool has_dot = std::any_of(dots.begin(), dots.end(), [](const ShopDot& d) { return d.active; });
      const bool has_chest = !cards && _has_shop_chest_icon(frame, target);
      if (has_dot || has_chest) {
        _gift_unconfirmed = true;
      } else {
        log("储值中心：未检测到红点与宝箱标志，视为已领完并跳过");
      }
      skipped.push_back(target);
    }
    rows = after;
  }
  return false;
}

bool BountyChoresMixin::_gift_home() {
  if (!back_home()) return false;
  return autopilot::classify(home_lines().value_or(common::OcrLines{})) == "home";
}

bool BountyChoresMixin::_gift_slow_swipe(FracPoint start, FracPoint end) {
  if (!ch->swipe(start, end, 1.0, 24)) return false;
  return sleep(0.9);
}

bool BountyChoresMixin::_gift_fast_swipe(FracPoint start, FracPoint end) {
  if (!ch->swipe(start, end, 0.68, 16)) return false;
  return sleep(0.55);
}

}  // namespace bounty_chores
