#include "changed_regions.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace familiar_reforge {

namespace {

// One byte per channel: 255 where it moved by more than `level`.
cv::Mat moved_mask(const cv::Mat& a, const cv::Mat& b, int level) {
  cv::Mat diff, moved;
  cv::absdiff(a, b, diff);
  cv::compare(diff.reshape(1), level, moved, cv::CMP_GT);
  return moved;
}

}  // namespace

std::optional<std::vector<cv::Rect>> changed_regions(const cv::Mat& before, const cv::Mat& now,
                                                     const std::vector<cv::Rect>& lines, const ChangeRules& rules) {
  if (before.empty() || now.empty() || before.size() != now.size() || before.type() != now.type()) return std::nullopt;
  const int tile = std::max(1, rules.tile);
  const int cols = (now.cols + tile - 1) / tile, rows = (now.rows + tile - 1) / tile;
  const int most = static_cast<int>(rules.max_share * rows * cols);
  // Another screen shows in every eighth row already: what changes there
  // changes in the whole, at an eighth of the work.
  constexpr int kStride = 8;
  if (now.rows >= kStride * 2 && tile >= kStride) {
    const int sampled = now.rows / kStride;
    cv::Mat a(sampled, before.cols, before.type(), before.data, before.step[0] * kStride);
    cv::Mat b(sampled, now.cols, now.type(), now.data, now.step[0] * kStride);
    const cv::Mat moved = moved_mask(a, b, rules.level);
    int changed = 0;
    for (int ty = 0; ty < rows; ++ty) {
      // The sampled rows that fall inside this tile's rows.
      cv::Range band(std::min(sampled, (ty * tile + kStride - 1) / kStride),
                     std::min(sampled, ((ty + 1) * tile + kStride - 1) / kStride));
      if (band.empty()) continue;
      for (int tx = 0; tx < cols; ++tx) {
        cv::Range span(tx * tile * now.channels(), std::min(now.cols, (tx + 1) * tile) * now.channels());
        if (cv::countNonZero(moved(band, span)) > 0 && ++changed > most) return std::nullopt;
      }
    }
  }
  const cv::Mat moved = moved_mask(before, now, rules.level).reshape(now.channels());
  cv::Mat cells = cv::Mat::zeros(rows, cols, CV_8U);
  // Another screen stops the count early: it can only grow from here.
  int changed = 0;
  for (int ty = 0; ty < rows; ++ty)
    for (int tx = 0; tx < cols; ++tx) {
      cv::Rect cell = cv::Rect(tx * tile, ty * tile, tile, tile) & cv::Rect(0, 0, now.cols, now.rows);
      if (cv::countNonZero(moved(cell).reshape(1)) == 0) continue;
      cells.at<uchar>(ty, tx) = 1;
      if (++changed > most) return std::nullopt;
    }
  std::vector<cv::Rect> regions;
  if (changed == 0) return regions;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(cells, labels, stats, centroids, 8, CV_32S);
  const cv::Rect frame(0, 0, now.cols, now.rows);
  for (int i = 1; i < n; ++i) {
    cv::Rect r(stats.at<int>(i, cv::CC_STAT_LEFT) * tile, stats.at<int>(i, cv::CC_STAT_TOP) * tile,
               stats.at<int>(i, cv::CC_STAT_WIDTH) * tile, stats.at<int>(i, cv::CC_STAT_HEIGHT) * tile);
    r = cv::Rect(r.x - rules.margin, r.y - rules.margin, r.width + 2 * rules.margin, r.height + 2 * rules.margin);
    regions.push_back(r & frame);
  }
  // A line cut by a region's edge would be read in part: the region takes it
  // whole, and regions that come to overlap become one.
  for (bool grown = true; grown;) {
    grown = false;
    for (cv::Rect& r : regions)
      for (const cv::Rect& line : lines)
        if ((r & line).area() > 0 && (r | line) != r) r |= line, grown = true;
    for (std::size_t i = 0; i < regions.size(); ++i)
      for (std::size_t j = regions.size(); j-- > i + 1;)
        if ((regions[i] & regions[j]).area() > 0) {
          regions[i] |= regions[j];
          regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(j));
          grown = true;
        }
    if (static_cast<int>(regions.size()) > rules.max_regions) return std::nullopt;
  }
  double area = 0.0;
  for (cv::Rect& r : regions) r &= frame, area += r.area();
  if (area > rules.max_share * frame.area()) return std::nullopt;
  return regions;
}

}  // namespace familiar_reforge
