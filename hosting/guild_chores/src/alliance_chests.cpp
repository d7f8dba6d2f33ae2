// The alliance chests: the loot and ally-gift tabs with their one-tap claim,
// then the big chest at the top of the chest page. Badges decide nothing:
// both tabs are always opened and read.

#include <array>
#include <utility>
#include <vector>

#include "autopilot/recognition.h"
#include "common/text.h"
#include "guild_chores/alliance_mixin.h"

namespace guild_chores {
namespace {

using common::TaskResult;

// The chest page is on top, no reward layer over it.
bool chest_title(const std::optional<OcrLines>& lines) {
  for (const auto& r : autopilot::_as_rows(lines))
    if (common::contains(r.text, "联盟宝箱") && r.y < 0.1) return true;
  return false;
}

}  // namespace

TaskResult HostingAllianceMixin::claim_alliance_chests() {
  if (!back_home()) return {false, "联盟宝箱：没回到主界面"};
  auto [alliance, err] = _enter_alliance_page("联盟宝箱");
  if (!alliance) {
    static_cast<void>(back_home());
    return {false, err};
  }
  const FracPoint entry =
      autopilot::find_text_center(*alliance, {"联盟宝箱"}, {0.4, 0.35, 0.99, 0.7}).value_or(BTN_ALLIANCE_CHEST);
  if (!ch->click(entry) || !settle(1.4)) return {false, "联盟宝箱：已停止"};
  auto page = wait_screen_text("联盟宝箱", {0.0, 0.0, 0.7, 0.1}, 4.0);
  if (!page) {
    static_cast<void>(back_home());
    return {false, "联盟宝箱：没进入宝箱页"};
  }
  OcrLines current = std::move(*page);
  std::vector<std::string> claimed;
  const std::array<std::pair<std::string, FracPoint>, 2> tabs = {{
      {"战利品宝箱", CHEST_TAB_LOOT},
      {"盟友赠礼", CHEST_TAB_GIFT},
  }};
  for (const auto& [label, fixed] : tabs) {
    const FracPoint at = autopilot::find_text_center(current, {label}, {0.0, 0.2, 1.0, 0.36}).value_or(fixed);
    const TabClaim got = _claim_chest_tab(label, at);
    if (got == TabClaim::interrupted) {
      static_cast<void>(back_home());
      return {false, "联盟宝箱：" + label + " 领取中断"};
    }
    if (got == TabClaim::claimed) claimed.push_back(label);
    if (auto next = ocr(); next && !next->empty()) current = std::move(*next);
  }

  auto read = ocr();
  const auto badge =
      _badge_number(read && !read->empty() ? read : std::optional<OcrLines>(current), {0.55, 0.06, 0.78, 0.26});
  log("联盟宝箱：点顶部大宝箱(角标 " + (badge && *badge ? std::to_string(*badge) : std::string("未读到")) + ")");
  if (ch->click(CHEST_BIG) && settle(1.2)) {
    const auto shown = ocr();
    const auto claim =
        autopilot::find_text_center(shown.value_or(OcrLines{}), {"领取", "开启", "打开"}, {0.25, 0.55, 0.98, 0.99});
    if (claim) {
      static_cast<void>(ch->click(*claim));
      static_cast<void>(settle(1.2));
      claimed.push_back("大宝箱");
    }
  }
  if (alive()) {
    static_cast<void>(ch->click(CHEST_BLANK));
    static_cast<void>(settle(0.8));
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (chest_title(ocr())) break;
      static_cast<void>(ch->key("esc"));
      static_cast<void>(sleep(0.6));
    }
  }
  static_cast<void>(back_home());
  if (claimed.empty()) return {true, "联盟宝箱：没有可领取的"};
  return {true, "联盟宝箱：已领取 " + common::join(claimed, "、")};
}

TabClaim HostingAllianceMixin::_claim_chest_tab(const std::string& label, FracPoint tab_pos) {
  if (!ch->click(tab_pos) || !settle(1.0)) return TabClaim::interrupted;
  const auto lines = ocr();
  if (!lines || !alive()) return TabClaim::interrupted;
  const auto button = autopilot::find_text_center(*lines, {"一键领取"}, {0.25, 0.8, 0.98, 0.99});
  if (!button) return TabClaim::nothing;
  log("联盟宝箱：" + label + " 一键领取");
  // The button may stay grey with its text after the claim: one tap a tab.
  if (!ch->click(*button) || !settle(1.3)) return TabClaim::interrupted;
  // A reward layer over the page gets one back key; nothing looks again.
  if (!chest_title(ocr())) {
    static_cast<void>(ch->key("esc"));
    static_cast<void>(sleep(0.7));
  }
  return TabClaim::claimed;
}

}  // namespace guild_chores
