#pragma once
// Recognition of the alliance auto-join settings dialog ("自动加入") for the
// callers that only need to close it.

#include "common/geometry.h"
#include "common/ocr_line.h"

namespace side_chores {

// Close button, top right, when its mark is not read.
inline constexpr common::FracPoint AUTOJOIN_CLOSE_BTN{0.925, 0.113};

// 确认当前在「自动加入」设置弹窗中。
bool autojoin_dialog_rows(const common::OcrLines& rows);
// 返回「自动加入」弹窗右上角 X 按钮坐标（OCR 优先，固定坐标兜底）。
common::FracPoint autojoin_close_pos(const common::OcrLines& rows);

}  // namespace side_chores
