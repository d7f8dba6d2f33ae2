#include <algorithm>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "testdata/game_frames.h"
#include "testing/synthetic.h"

namespace familiar_reforge::testdata {

GameFrame polling_frame(TextKind kind, int index, int tick) {
  GameFrame f = kind_frame(kind, index);
  const int w = f.image.cols, h = f.image.rows;
  const double s = w / 540.0;
  // The bar grows over every line it reaches, so no line shows in part.
  int bottom = static_cast<int>(44 * s);
  for (bool grown = true; grown;) {
    grown = false;
    for (const TruthLine& line : f.lines)
      if (line.box.y < bottom && line.box.br().y + 4 > bottom) bottom = line.box.br().y + 4, grown = true;
  }
  std::erase_if(f.lines, [&](const TruthLine& line) { return line.box.y < bottom; });
  cv::rectangle(f.image, cv::Rect(0, 0, w, bottom), cv::Scalar(38, 30, 28), cv::FILLED);
  const int left = std::max(0, 2 * 3600 + 15 * 60 + 33 - tick);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", left / 3600 % 100, left / 60 % 60, left % 60);
  const int height = static_cast<int>(22 * s);
  const cv::Size size = testkit::text_size(clock, height);
  const int x = static_cast<int>(24 * s), y = (bottom - size.height) / 2;
  testkit::text(f.image, clock, {(x + 0.5) / w, (y + 0.5) / h}, height, {250, 250, 250}, testkit::Anchor::TopLeft);
  f.lines.insert(f.lines.begin(), {clock, cv::Rect(x, y, size.width, size.height)});
  f.name += " tick " + std::to_string(tick);
  return f;
}

}  // namespace familiar_reforge::testdata
