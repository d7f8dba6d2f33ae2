// The alliance daily-activity incentive: from the sidebar entry when it is
// ready, else from the incentive button of the alliance page when it carries
// its chest badge.

#include <array>
#include <cmath>
#include <string_view>

#include "autopilot/chores_daily.h"
#include "autopilot/queue_parse.h"
#include "autopilot/recognition.h"
#include "autopilot/sidebar_readiness.h"
#include "common/text.h"
#include "guild_chores/alliance_mixin.h"
#include "priced_rows.h"

namespace guild_chores {
namespace {

using autopilot::_as_rows;
using common::TaskResult;

const FracRegion ALLIANCE_TITLE{0.0, 0.0, 0.6, 0.12};

// The incentive page's title: "活跃激励" as read, near the top.
bool incentive_title(const std::optional<OcrLines>& lines) {
  for (const auto& r : _as_rows(lines))
    if (common::contains(r.text, "活跃激励") && r.y < 0.12) return true;
  return false;
}

bool sidebar_ready(const std::optional<OcrLines>& lines) {
  return autopilot::sidebar_incentive_ready(autopilot::parse_queue(lines));
}

std::string kind_of(const std::optional<OcrLines>& lines) { return autopilot::classify(lines.value_or(OcrLines{})); }

std::string progress_text(const IncentiveChest& c) {
  return std::to_string(c.progress->first) + "/" + std::to_string(c.progress->second);
}

}  // namespace

TaskResult HostingAllianceMixin::claim_alliance_incentive() {
  const TaskResult stopped{false, "联盟激励：已停止"};
  auto home_result = [this](const std::string& done) -> TaskResult {
    const bool home = back_home();
    return {home, home ? done : "联盟激励：没回到主界面"};
  };
  // What a reading proves about the sidebar tap: a reward layer or the page.
  auto proven = [&](const std::optional<OcrLines>& lines) -> std::optional<TaskResult> {
    if (lines && !lines->empty() && _is_reward_layer(lines)) {
      if (!ch->click(autopilot::EXPLORE_REWARD_CLOSE) || !settle(0.6))
        return TaskResult{false, "联盟激励：关闭奖励弹窗已停止"};
      return home_result("联盟激励：已从侧边栏领取每日活跃激励");
    }
    if (incentive_title(lines)) {
      const auto claimed = _claim_incentive_page(*lines);
      const bool home = back_home();
      if (!claimed || !home) return TaskResult{false, "联盟激励：处理活跃激励页后未回到主界面"};
      return TaskResult{
          true, *claimed ? "联盟激励：已从侧边栏领取每日活跃激励" : "联盟激励：已进入活跃激励页检查（当前无待领项）"};
    }
    return std::nullopt;
  };

  if (_click_town_entry({"每日活跃激励", "联盟激励"}, {"可领取", "已完成"}, false, std::vector<std::string>{"daily"})) {
    int sidebar_polls = 0;
    int home_polls = 0;
    for (int poll = 0; poll < 8; ++poll) {
      if (!alive()) return stopped;
      const auto lines = ocr();
      if (auto r = proven(lines)) return *r;
      const std::string scr = kind_of(lines);
      if (autopilot::is_sidebar_screen(scr)) {
        if (!sidebar_ready(lines)) return home_result("联盟激励：侧边栏每日活跃激励已直接领取");
        if (++sidebar_polls >= 3) break;
      } else if (scr == "home") {
        if (++home_polls >= 3) return {true, "联盟激励：已触发侧边栏每日活跃激励"};
      }
      if (!sleep(0.45)) return stopped;
    }
    static_cast<void>(back_home());
  }
  if (!back_home()) return {false, "联盟激励：没回到主界面"};

  auto [alliance, err] = _enter_alliance_page("联盟激励");
  if (!alliance) {
    static_cast<void>(back_home());
    return {false, err};
  }
  if (!_incentive_badge(ch->grab().value_or(common::Frame())))
    return home_result("联盟激励：激励按钮没有宝箱角标，无需领取");
  const bool ok = _open_incentive_chest(*alliance);
  const bool home = back_home();
  if (!ok) return {false, "联盟激励：处理后没回到联盟页"};
  return {home, home ? "联盟激励：已处理" : "联盟激励：没回到主界面"};
}

bool HostingAllianceMixin::_open_incentive_chest(const OcrLines& alliance) {
  const FracPoint button =
      autopilot::find_text_center(alliance, {"激励"}, {0.35, 0.9, 0.7, 0.99}).value_or(BTN_INCENTIVE);
  log("联盟：激励按钮有宝箱角标，进入活跃激励");
  if (!ch->click(button) || !settle(1.2)) return false;
  const auto page = wait_screen_text("活跃激励", {0.0, 0.0, 0.7, 0.1}, 4.0);
  if (!page) {
    log("联盟：未进入活跃激励页");
  } else {
    const IncentiveChest chest = _personal_incentive_chest_target(page);
    if (!chest.point) {
      log("联盟：个人活跃激励宝箱未满足领取条件（" + chest.detail + "），不点击");
    } else {
      log("联盟：个人活跃激励宝箱 " + progress_text(chest) + "，点击领取");
      if (!ch->click(*chest.point) || !settle(1.2)) return false;
    }
  }
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (wait_screen_text("联盟", ALLIANCE_TITLE, 1.0)) return true;
    static_cast<void>(ch->key("esc"));
    if (!sleep(0.7)) return false;
  }
  return wait_screen_text("联盟", ALLIANCE_TITLE, 2.0).has_value();
}

std::optional<bool> HostingAllianceMixin::_claim_incentive_page(OcrLines page) {
  bool acted = false;
  bool chest_clicked = false;
  for (int cycle = 0; cycle < 6; ++cycle) {
    if (!alive()) return std::nullopt;
    const auto rows = _as_rows(page);
    std::optional<FracPoint> one_tap;
    for (const auto& r : rows) {
      if (common::remove_spaces(r.text) == "一键领取" && r.y > 0.1 && r.y < 0.96) {
        one_tap = FracPoint{r.x, r.y};
        break;
      }
    }
    if (one_tap) {
      log("活跃激励：点击「一键领取」");
      if (!ch->click(*one_tap) || !settle(1.0)) return std::nullopt;
    } else {
      const IncentiveChest chest = chest_clicked ? IncentiveChest{} : _personal_incentive_chest_target(page);
      if (chest.point) {
        log("联盟：个人活跃激励宝箱 " + progress_text(chest) + "，点击领取");
        chest_clicked = true;
        if (!ch->click(*chest.point) || !settle(1.2)) return std::nullopt;
      } else {
        std::optional<FracPoint> claim;
        for (const auto& r : rows) {
          const std::string t = common::remove_spaces(r.text);
          if ((t == "领取" || t == "可领取") && r.y > 0.12 && r.y < 0.94 && !detail::priced_neighbour(rows, r.x, r.y)) {
            claim = FracPoint{r.x, r.y};
            break;
          }
        }
        if (!claim) return acted;
        log("活跃激励：点击可领取按钮");
        if (!ch->click(*claim) || !settle(1.0)) return std::nullopt;
      }
    }
    acted = true;
    auto next = ocr();
    if (!next) return std::nullopt;
    if (_is_reward_layer(next)) {
      if (!ch->click(autopilot::EXPLORE_REWARD_CLOSE) || !settle(0.8)) return std::nullopt;
      next = ocr();
      if (!next) return true;
    }
    if (!incentive_title(next)) return true;
    page = std::move(*next);
  }
  return acted;
}

}  // namespace guild_chores
