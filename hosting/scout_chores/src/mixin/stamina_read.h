#pragma once
// The stamina figure at the top left of the home screen, from whole-frame
// lines or, as a fallback, from an enlarged cut of that corner. Stand-ins
// until the beast rally readers offer them.

#include <optional>

#include "common/frame.h"
#include "common/ocr_line.h"

namespace scout_chores::detail {

std::optional<int> read_stamina(const common::OcrLines& lines);
std::optional<int> read_stamina_crop(const common::Frame& bgr);

}  // namespace scout_chores::detail
