// What the value-event page shows: the event's title, whether a claim button
// is lit, and which login-gift boxes are still to claim.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>

#include "bounty_chores/bounty_mixin.h"
#include "common/text.h"

namespace bounty_chores {
namespace {

// The order is the tie-break when the band holds several titles.
constexpr std::array<std::string_view, 6> EVENT_TITLES = {"英雄殿堂",   "特惠周卡", "情报月卡",
                                                          "征程的宝藏", "英雄集结", "登录好礼"};

const cv::Scalar GREEN_LO{35, 90, 75};
const cv::Scalar GREEN_HI{90, 255, 255};
const cv::Scalar YELLOW_LO{15, 100, 180};
const cv::Scalar YELLOW_HI{38, 255, 255};
const cv::Scalar CHECK_LO{35, 100, 90};
const cv::Scalar CHECK_HI{90, 255, 255};

// Pixel range [a, b) cut at the frame's edge; empty when nothing is left.
cv::Range clip(int a, int b, int size) { return {std::clamp(a, 0, size), std::clamp(b, 0, size)}; }

double share(const cv::Mat& hsv, const cv::Scalar& lo, const cv::Scalar& hi) {
  cv::Mat mask;
  cv::inRange(hsv, lo, hi, mask);
  return static_cast<double>(cv::countNonZero(mask)) / static_cast<double>(hsv.total());
}

}  // namespace

std::optional<std::string> BountyChoresMixin::_event_title(const OcrRows& rows) {
  for (std::string_view title : EVENT_TITLES) {
    for (const auto& r : rows) {
      if (common::contains(common::remove_spaces(r.text), title) && 0.15 < r.y && r.y < 0.27) {
        return std::string(title);
      }
    }
  }
  return std::nullopt;
}

bool BountyChoresMixin::_event_green_in(const common::Frame& frame, FracPoint point) {
  if (frame.empty()) return false;
  const int h = frame.rows;
  const int w = frame.cols;
  const cv::Range rows =
      clip(std::max(0, static_cast<int>((point.y - 0.015) * h)), static_cast<int>((point.y + 0.015) * h), h);
  const cv::Range cols =
      clip(std::max(0, static_cast<int>((point.x - 0.07) * w)), static_cast<int>((point.x + 0.07) * w), w);
  if (rows.start >= rows.end || cols.start >= cols.end) return false;
  cv::Mat hsv;
  cv::cvtColor(frame(rows, cols), hsv, cv::COLOR_BGR2HSV);
  return share(hsv, GREEN_LO, GREEN_HI) > 0.35;
}

bool BountyChoresMixin::_event_green(FracPoint point) {
  const auto frame = ch->grab();
  return frame && _event_green_in(*frame, point);
}

std::vector<FracPoint> BountyChoresMixin::_event_login_targets_in(const common::Frame& frame) {
  if (frame.empty()) return {};
  const int h = frame.rows;
  const int w = frame.cols;
  const cv::Range rows = clip(static_cast<int>(h * 0.4), static_cast<int>(h * 0.95), h);
  const cv::Range cols = clip(static_cast<int>(w * 0.12), static_cast<int>(w * 0.29), w);
  if (rows.start >= rows.end || cols.start >= cols.end) return {};
  cv::Mat hsv;
  cv::cvtColor(frame(rows, cols), hsv, cv::COLOR_BGR2HSV);
  cv::Mat yellow;
  cv::inRange(hsv, YELLOW_LO, YELLOW_HI, yellow);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(yellow, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  std::vector<FracPoint> targets;
  for (const auto& c : contours) {
    const cv::Rect box = cv::boundingRect(c);
    if (!(0.09 * w < box.width && box.width < 0.17 * w && 0.045 * h < box.height && box.height < 0.1 * h)) continue;
    const cv::Mat check = hsv(cv::Range(box.y + box.height / 4, box.y + 3 * box.height / 4),
                              cv::Range(box.x + box.width / 4, box.x + 3 * box.width / 4));
    // A green check mark over the box tells it claimed.
    if (check.total() == 0 || share(check, CHECK_LO, CHECK_HI) >= 0.12) continue;
    targets.push_back({0.12 + (box.x + box.width / 2.0) / w, 0.4 + (box.y + box.height / 2.0) / h});
  }
  std::stable_sort(targets.begin(), targets.end(), [](FracPoint a, FracPoint b) { return a.y < b.y; });
  return targets;
}

std::vector<FracPoint> BountyChoresMixin::_event_login_targets() {
  const auto frame = ch->grab();
  if (!frame) return {};
  return _event_login_targets_in(*frame);
}

}  // namespace bounty_chores
