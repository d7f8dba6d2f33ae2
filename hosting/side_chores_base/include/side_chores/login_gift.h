#pragma once
// The login-gift event ("登录好礼"): its entry on the home screen, its page on
// the value-event page, and the claimable icons of the page's free column.

#include <optional>
#include <vector>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"
#include "side_chores/toolkit.h"

namespace side_chores {

inline const Words LOGIN_GIFT_WORDS = {"登录好礼", "登陆好礼", "登录好札", "登陆好札"};
inline constexpr common::FracRegion LOGIN_GIFT_BOX{0.68, 0.1, 0.995, 0.62};
inline const Words HOME_HUD_ANCHORS = {"常规活动", "超值活动", "野外", "城镇", "探险", "英雄", "联盟", "背包", "商店"};

// The entry label, also with characters lost; none for none or several.
std::optional<common::FracPoint> find_login_gift_entry(const common::OcrLines& rows);
// Some line, anywhere on the screen, holds one word of the home screen's HUD.
bool home_hud_confirmed(const common::OcrLines& rows);
// The login-gift tab of the value-event page with its free column.
bool login_gift_page(const common::OcrLines& rows);
// Lines of the enlarged right column, mapped back to the picture of that size.
common::OcrLines login_column_to_picture(const common::OcrLines& crop_lines, cv::Size picture);
// The pixel box of the right column in a picture of that size.
cv::Rect login_column_px(cv::Size picture);

// 只检测左侧「免费」列中带金色外发光+亮边框的可领图标，绝不触碰右侧史诗/付费区。
// Centres of the claimable (golden) icons of the free column only, top to
// bottom; never a point outside 0.14 <= x <= 0.25.
std::vector<common::FracPoint> login_gift_targets(const std::optional<common::Frame>& frame);

// Where the entry is tapped: 0.026 above its label, never above y 0.08.
common::FracPoint login_gift_entry_tap(common::FracPoint entry);
// Two icon points of one slot: closer than 0.05 in x and than 0.04 in y.
bool login_gift_same_slot(common::FracPoint p, common::FracPoint q);

}  // namespace side_chores
