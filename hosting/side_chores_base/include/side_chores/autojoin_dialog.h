#pragma once
// Recognition of the alliance auto-join settings dialog ("自动加入") and of
// the rally page it is opened from.

#include <optional>
#include <string>
#include <utility>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"

namespace side_chores {

// Close button, top right, when its mark is not read.
inline constexpr common::FracPoint AUTOJOIN_CLOSE_BTN{0.925, 0.113};
inline constexpr common::FracPoint AUTOJOIN_STOP_BTN{0.256, 0.854};
inline constexpr common::FracPoint AUTOJOIN_START_BTN{0.698, 0.855};
inline constexpr common::FracPoint AUTOJOIN_MINUS{0.113, 0.462};
inline constexpr common::FracPoint AUTOJOIN_PLUS{0.664, 0.462};
inline constexpr common::FracPoint AUTOJOIN_RALLY_TAB{0.183, 0.097};
inline constexpr common::FracPoint AUTOJOIN_RALLY_BTN{0.502, 0.957};
inline constexpr double AUTOJOIN_TICK_X = 0.132;

// 确认当前在「自动加入」设置弹窗中。
bool autojoin_dialog_rows(const common::OcrLines& rows);
// 返回「自动加入」弹窗右上角 X 按钮坐标（OCR 优先，固定坐标兜底）。
common::FracPoint autojoin_close_pos(const common::OcrLines& rows);
// 判断自动加入是否处于开启运行中（而非暂未开启）。
bool autojoin_is_active(const common::OcrLines& rows, const std::optional<common::Frame>& frame = std::nullopt);
// 读「冰原巨兽」下方「队员奖励已领取次数：a/b」，返回 (a, b)；读不到为空。
std::optional<std::pair<int, int>> autojoin_ice_beast_claimed(const common::OcrLines& rows);
// 判断「冰原巨兽」复选框是否已勾选。无图像数据时默认视为已勾选。
bool autojoin_ice_beast_checked(const common::OcrLines& rows, const std::optional<common::Frame>& frame = std::nullopt);
// Where the ice beast's checkbox is ticked.
common::FracPoint autojoin_tick_point(const common::OcrLines& rows);

// A queue count 1..6 read from one OCR text, digit look-alikes mended.
std::optional<int> parse_autojoin_digit(const std::string& text);
// The dialog's maximum join-queue count; with a frame, read again from an
// enlarged patch when the lines do not give it.
std::optional<int> autojoin_queue_limit(const common::OcrLines& rows,
                                        const std::optional<common::Frame>& frame = std::nullopt);
// The auto-join button at the bottom of the rally page.
std::optional<common::FracPoint> autojoin_rally_button(const common::OcrLines& rows);
// How long auto-join still runs, "hh:mm:ss": the dialog first, then the rally page.
std::optional<std::string> autojoin_remaining_text(const common::OcrLines& rows,
                                                   const std::optional<common::OcrLines>& rally_rows = std::nullopt);

}  // namespace side_chores
