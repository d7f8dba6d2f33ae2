#include "side_chores/toolkit.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/text.h"

namespace side_chores {

std::string clean(std::string_view text) { return common::remove_spaces(text); }

std::optional<common::FracPoint> point(const common::OcrLines& rows, const Words& words, common::FracRegion box,
                                       bool exact) {
  std::optional<common::FracPoint> hit;
  int hits = 0;
  for (const common::OcrLine& l : rows) {
    if (!inside(l, box)) continue;
    const std::string t = clean(l.text);
    const bool match = std::any_of(words.begin(), words.end(),
                                   [&](std::string_view w) { return exact ? t == w : t.find(w) != std::string::npos; });
    if (!match) continue;
    ++hits;
    hit = common::FracPoint{l.x, l.y};
  }
  return hits == 1 ? hit : std::nullopt;
}

std::optional<common::Frame> resize(const std::optional<common::Frame>& frame, cv::Size size) {
  if (!frame || frame->empty()) return std::nullopt;
  common::Frame out;
  cv::resize(*frame, out, size, 0, 0, cv::INTER_AREA);
  return out;
}

double color_at(const std::optional<common::Frame>& frame, common::FracPoint pos, std::pair<double, double> radius,
                std::pair<int, int> hue, int saturation, int value) {
  if (!frame || frame->empty() || frame->channels() != 3) return 0.0;
  const int h = frame->rows;
  const int w = frame->cols;
  auto floor_px = [](double v) { return static_cast<int>(std::floor(v)); };
  const int y1 = std::max(0, floor_px((pos.y - radius.second) * h));
  const int y2 = std::min(h, floor_px((pos.y + radius.second) * h));
  const int x1 = std::max(0, floor_px((pos.x - radius.first) * w));
  const int x2 = std::min(w, floor_px((pos.x + radius.first) * w));
  if (y2 <= y1 || x2 <= x1) return 0.0;
  cv::Mat hsv;
  cv::cvtColor((*frame)(cv::Range(y1, y2), cv::Range(x1, x2)), hsv, cv::COLOR_BGR2HSV);
  cv::Mat mask;
  cv::inRange(hsv, cv::Scalar(hue.first, saturation, value), cv::Scalar(hue.second, 255, 255), mask);
  return static_cast<double>(cv::countNonZero(mask)) / static_cast<double>(mask.total());
}

bool reward_page(const common::OcrLines& rows) {
  for (const common::OcrLine& l : rows) {
    if (!(0.1 < l.x && l.x < 0.9)) continue;
    const std::string t = clean(l.text);
    if (0.08 < l.y && l.y < 0.45 && common::contains_any(t, {"获得奖励", "恭喜获得"})) return true;
    if (0.71 < l.y && l.y < 0.99 && common::contains_any(t, {"点击任意", "点击空白"})) return true;
  }
  return false;
}

}  // namespace side_chores
