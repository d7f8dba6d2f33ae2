#pragma once
// Synthetic game pictures: the few coloured regions and labels a recogniser
// needs, placed by ratio so one description fits every frame size.

#include <string>

#include "common/frame.h"
#include "common/geometry.h"

namespace testkit {

// BGR colour.
using Color = cv::Scalar;

common::Frame blank(int width, int height, Color bgr = Color(0, 0, 0));
// Fills a ratio region.
void fill(common::Frame& f, common::FracRegion r, Color bgr);
// A circle around a ratio point; radius as a ratio of the frame width; -1 thickness fills.
void circle(common::Frame& f, common::FracPoint center, double radius_frac, Color bgr, int thickness = -1);
// A horizontal gradient over a ratio region, from one colour to the other.
void gradient(common::Frame& f, common::FracRegion r, Color from, Color to);
// Adds uniform noise of the given amplitude over the whole frame (fixed seed).
void noise(common::Frame& f, int amplitude, unsigned seed = 7);

enum class Anchor { TopLeft, Center };
// Draws UTF-8 text (Chinese or Latin) with the WenQuanYi font; `height_px` is
// the glyph height in pixels; `pos` is the anchor point as a ratio.
void text(common::Frame& f, const std::string& utf8, common::FracPoint pos, int height_px, Color bgr,
          Anchor anchor = Anchor::Center);
// Size in pixels that text() would cover.
cv::Size text_size(const std::string& utf8, int height_px);
// True when the WenQuanYi font file is present.
bool have_cjk_font();
const char* cjk_font_path();

}  // namespace testkit
