// The feast stamina cans that show over the warehouse after the 12:00 and
// 19:00 refresh: the camera is moved onto the warehouse along its route, a
// supply chest there is claimed first, then each can.

#include <algorithm>
#include <string>

#include "autopilot/attack_signs.h"
#include "borough_chores/borough_mixin.h"
#include "matcher/template_matcher.h"
#include "side_chores/templates.h"

namespace borough_chores {

namespace {

// Three supply chests at most, whatever the can limit.
constexpr int FEAST_MAX_SUPPLIES = 3;

}  // namespace

FracRegion BoroughChoresMixin::_feast_search_box(FracPoint w) {
  // The icons float above the warehouse more than below it.
  return {std::max(0.0, w.x - 0.22), std::max(0.0, w.y - 0.25), std::min(1.0, w.x + 0.22), std::min(1.0, w.y + 0.12)};
}

std::optional<FracPoint> BoroughChoresMixin::_find_feast_icon(const common::Frame& frame, FeastIcon icon,
                                                              const FracRegion& box) {
  if (frame.empty()) return std::nullopt;
  // The can matcher is the warehouse supply chore's own, shared through the cache.
  const bool can = icon == FeastIcon::Can;
  const auto m = can ? autopilot::_norm_matcher(std::string(SUPPLY_CAN_PICTURE), 450, 0.7, 1.5, 15)
                     : autopilot::_norm_matcher(std::string(SUPPLY_CHEST_PICTURE), 410, 0.76, 1.32, 9);
  if (!m) return std::nullopt;
  const double w = frame.cols;
  const double h = frame.rows;
  const auto r = m->match_in_region(frame, box.x1 * w, box.y1 * h, box.x2 * w, box.y2 * h, can ? 0.88 : 0.85);
  if (!r.ok) return std::nullopt;
  return FracPoint{r.cx / w, r.cy / h};
}

FeastRun BoroughChoresMixin::claim_feast_can() {
  autopilot::FeastTally tally;
  // A picture that is not there finds nothing: the run goes on as with an
  // empty warehouse, and only a result saying so names what it could not see.
  const bool can_known = side_chores::template_image(SUPPLY_CAN_PICTURE).has_value();
  const bool chest_known = side_chores::template_image(SUPPLY_CHEST_PICTURE).has_value();
  if (!back_home()) return {false, "丰盛的招待：没回到主界面", tally};
  autopilot::TownRouter* router = borough_router();
  if (!router) {
    (void)back_home();
    return {false, "丰盛的招待：" + std::string(autopilot::NO_TOWN_ROUTER), tally};
  }
  const auto [point, message] = router->locate("仓库");
  if (!point) {
    (void)back_home();
    return {false, "丰盛的招待：" + message, tally};
  }
  const bool aligned = router->last_aligned;
  tally.aligned = aligned;
  log(message);
  const FracRegion box = _feast_search_box(*point);

  int claimed = 0;
  int supplies = 0;
  int absent = 0;
  for (int pass = 0; pass < FEAST_MAX_CLAIMS + 6; ++pass) {
    if (!alive()) return {false, "丰盛的招待已停止", tally};
    const auto frame = ch->grab();
    if (!frame) {
      if (!sleep(0.6)) return {false, "丰盛的招待已停止", tally};
      continue;
    }
    if (chest_known && supplies < FEAST_MAX_SUPPLIES) {
      if (const auto chest = _find_feast_icon(*frame, FeastIcon::SupplyChest, box)) {
        absent = 0;
        ++supplies;
        log("丰盛的招待：先领取仓库补给");
        if (!ch->click(*chest) || !settle(1.5)) return {false, "丰盛的招待：点击仓库补给失败或已停止", tally};
        if (!_dismiss_supply_popup()) return {false, "丰盛的招待：仓库补给弹窗未确认关闭", tally};
        continue;
      }
    }
    const auto can = can_known ? _find_feast_icon(*frame, FeastIcon::Can, box) : std::nullopt;
    if (!can) {
      if (++absent >= 2) break;
      if (!sleep(0.6)) return {false, "丰盛的招待已停止", tally};
      continue;
    }
    absent = 0;
    if (claimed >= FEAST_MAX_CLAIMS) break;
    log("丰盛的招待：发现体力补给，点开领取");
    if (!ch->click(*can) || !settle(1.5)) return {false, "丰盛的招待：点击罐头失败或已停止", tally};
    ++claimed;
    if (!_dismiss_supply_popup()) return {false, "丰盛的招待：领取弹窗未确认关闭", tally};
  }
  tally.claimed = claimed;
  tally.supplies = supplies;
  (void)back_home();
  const std::string suffix = supplies > 0 ? "（先领了仓库补给 " + std::to_string(supplies) + " 次）" : "";
  if (claimed == 0 && !aligned) return {false, "丰盛的招待：仓库对位未成功且未检测到罐头，稍后重试" + suffix, tally};
  if (claimed > 0) return {true, "丰盛的招待：已领取 " + std::to_string(claimed) + " 次" + suffix, tally};
  // Without the can's picture every look missed: no can seen is no can gone.
  if (!can_known) {
    const std::string files =
        std::string(SUPPLY_CAN_PICTURE) + (chest_known ? "" : "、" + std::string(SUPPLY_CHEST_PICTURE));
    return {false, "丰盛的招待：缺少图片 " + files + "，未确认有无罐头，稍后重试" + suffix, tally};
  }
  return {true, "丰盛的招待：仓库上没有罐头，等下一次刷新(12点/19点)" + suffix, tally};
}

}  // namespace borough_chores
