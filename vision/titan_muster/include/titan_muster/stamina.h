#pragma once
// The stamina figure under the lord's avatar, from a frame's lines or, as a
// fallback, from an enlarged cut of that corner.

#include <optional>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"

namespace titan_muster {

inline constexpr int STAMINA_PER_RALLY = 25;
inline constexpr common::FracRegion STAMINA_REGION{0.0, 0.04, 0.16, 0.2};

std::optional<int> read_stamina(const common::OcrLines& lines);
// Reads the corner again, enlarged, as it is and binarised both ways; stops
// at the first picture that gives a figure.
std::optional<int> read_stamina_crop(const common::Frame& bgr);
// Rallies the stamina still pays for.
std::optional<int> stamina_runs(std::optional<int> stamina);

}  // namespace titan_muster
