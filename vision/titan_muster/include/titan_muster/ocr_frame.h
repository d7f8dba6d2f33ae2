#pragma once
// The whole-frame OCR entry of the program: one image read into lines whose
// positions are ratios of that image.

#include "common/frame.h"
#include "common/ocr_line.h"

namespace titan_muster {

// Widest picture handed to the OCR engine; wider ones are shrunk first.
inline constexpr int OCR_MAX_WIDTH = 720;

// Lines of `bgr` in the OCR service's order, with every ASCII space removed
// from the text and empty texts dropped. `max_width` <= 0 reads at full size.
// An empty image gives no lines without reading.
common::OcrLines ocr_frame(const common::Frame& bgr, int max_width = OCR_MAX_WIDTH);

}  // namespace titan_muster
