#pragma once
// The whole-frame OCR entry of the program: one image read into lines whose
// positions are ratios of that image.

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"

namespace titan_muster {

// Widest picture handed to the OCR engine; wider ones are shrunk first.
inline constexpr int OCR_MAX_WIDTH = 720;

// Lines of `bgr` in the OCR service's order, with every ASCII space removed
// from the text and empty texts dropped. `max_width` <= 0 reads at full size.
// An empty image gives no lines without reading.
common::OcrLines ocr_frame(const common::Frame& bgr, int max_width = OCR_MAX_WIDTH);

// The pixel box (x1, y1, x2, y2) of a ratio region of a w x h picture: inside
// the picture and at least one pixel wide and high.
struct PixelBox {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const PixelBox&) const = default;
};
PixelBox region_box(int w, int h, common::FracRegion region);
// Lines of one ratio region of `bgr`, positions as ratios of the whole frame.
common::OcrLines ocr_region(const common::Frame& bgr, common::FracRegion region, int max_width = OCR_MAX_WIDTH);

}  // namespace titan_muster
