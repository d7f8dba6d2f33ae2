// Readers of the barracks training page: the page itself, its troop tabs,
// the training state and the train button, and the barracks hand marker.

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <utility>

#include "autopilot/recognition.h"
#include "common/text.h"
#include "legion_chores/legion_mixin.h"
#include "common/countdown.h"

namespace legion_chores {

namespace {

bool inside(const autopilot::OcrRow& r, double x1, double y1, double x2, double y2) {
  return x1 <= r.x && r.x <= x2 && y1 <= r.y && r.y <= y2;
}

const common::Regex& time_pattern() {
  static const common::Regex re(R"(\d{1,2}[:：]\d{2}[:：]\d{2})");
  return re;
}
const common::Regex& quantity_pattern() {
  static const common::Regex re(R"(\d[\d,，]*)");
  return re;
}

// White share of the tab patch around `cx` in the colour band.
double white_share(const cv::Mat& hsv, double cx) {
  const int h = hsv.rows;
  const int w = hsv.cols;
  const int y1 = std::max(0, static_cast<int>(0.93 * h));
  const int y2 = std::min(h, static_cast<int>(0.975 * h));
  const int x1 = std::max(0, static_cast<int>(w * (cx - 0.11)));
  const int x2 = std::min(w, static_cast<int>(w * (cx + 0.11)));
  if (y2 <= y1 || x2 <= x1) return 0.0;
  const cv::Mat patch = hsv(cv::Range(y1, y2), cv::Range(x1, x2));
  int white = 0;
  for (int y = 0; y < patch.rows; ++y) {
    for (int x = 0; x < patch.cols; ++x) {
      const auto& px = patch.at<cv::Vec3b>(y, x);
      if (px[1] < 55 && px[2] > 205) ++white;
    }
  }
  return static_cast<double>(white) / static_cast<double>(patch.total());
}

}  // namespace

std::vector<std::string> LegionChoresMixin::train_troops() const {
  if (options.train_troops) return *options.train_troops;
  return {TRAIN_TROOPS_DEFAULT.begin(), TRAIN_TROOPS_DEFAULT.end()};
}

bool LegionChoresMixin::_is_training_page(const OcrLines& lines) {
  std::string bottom;
  for (const auto& r : autopilot::_as_rows(lines)) {
    if (r.y > 0.9) bottom += r.text;
  }
  return common::contains(bottom, "盾兵营") && common::contains(bottom, "矛兵营") && common::contains(bottom, "射手营");
}

std::map<std::string, FracPoint> LegionChoresMixin::_barracks_tab_positions(const OcrLines& lines) {
  const OcrRows rows = autopilot::_as_rows(lines);
  std::map<std::string, FracPoint> out;
  for (const auto& tab : BARRACKS_TABS) {
    FracPoint p = tab.point;
    for (const auto& r : rows) {
      if (common::contains(r.text, tab.label) && r.y > 0.9) {
        p = {r.x, std::min(r.y - 0.015, 0.965)};
        break;
      }
    }
    out[std::string(tab.troop)] = p;
  }
  return out;
}

std::optional<std::string> LegionChoresMixin::_active_barracks_tab(const OcrLines& lines,
                                                                   const std::optional<common::Frame>& frame) {
  if (frame && !frame->empty() && frame->rows > 0 && frame->cols > 0) {
    cv::Mat hsv;
    cv::cvtColor(*frame, hsv, cv::COLOR_BGR2HSV);
    const auto points = _barracks_tab_positions(lines);
    std::vector<std::pair<double, std::string>> shares;
    for (const auto& tab : BARRACKS_TABS) {
      const std::string troop(tab.troop);
      shares.emplace_back(white_share(hsv, points.at(troop).x), troop);
    }
    std::stable_sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first > b.first;
      return a.second > b.second;
    });
    if (shares.size() >= 2 && shares[0].first > 0.5 && shares[0].first - shares[1].first > 0.25) {
      return shares[0].second;
    }
  }
  std::string header;
  for (const auto& r : autopilot::_as_rows(lines)) {
    if (r.y < 0.08 && 0.2 <= r.x && r.x <= 0.8) header += r.text;
  }
  if (common::contains(header, "盾兵") || common::contains(header, "步兵")) return "盾兵";
  if (common::contains(header, "矛兵")) return "矛兵";
  if (common::contains(header, "射手")) return "射手";
  return std::nullopt;
}

bool LegionChoresMixin::_is_training_in_progress(const OcrLines& lines) {
  const OcrRows rows = autopilot::_as_rows(lines);
  for (const auto& r : rows) {
    if (r.y > 0.6 && common::contains_any(r.text, {"训练中", "训练剩余", "取消训练", "正在训练"})) return true;
  }
  return std::any_of(rows.begin(), rows.end(), [](const auto& r) {
    return inside(r, 0.52, 0.82, 0.94, 0.92) && common::remove_spaces(r.text) == "加速";
  });
}

std::optional<long long> LegionChoresMixin::_training_remaining_seconds(const OcrLines& lines) {
  std::vector<long long> values;
  for (const auto& r : autopilot::_as_rows(lines)) {
    if (!inside(r, 0.52, 0.68, 0.85, 0.78)) continue;
    const auto v = common::_queue_seconds(r.text);
    if (v && *v > 0) values.push_back(*v);
  }
  if (values.size() != 1) return std::nullopt;
  return values.front();
}

std::optional<FracPoint> LegionChoresMixin::_training_button(const OcrLines& lines) {
  if (!_is_training_page(lines)) return std::nullopt;
  if (_is_training_in_progress(lines)) return std::nullopt;
  const OcrRows rows = autopilot::_as_rows(lines);
  if (!std::any_of(rows.begin(), rows.end(),
                   [](const auto& r) { return r.y > 0.8 && common::contains(r.text, "立即完成"); })) {
    return std::nullopt;
  }
  if (std::any_of(rows.begin(), rows.end(), [](const auto& r) {
        return inside(r, 0.52, 0.82, 0.94, 0.92) && common::contains(r.text, "晋升");
      })) {
    return std::nullopt;
  }
  for (const auto& r : rows) {
    if (inside(r, 0.52, 0.82, 0.94, 0.91) && common::remove_spaces(r.text) == "训练") return FracPoint{r.x, r.y};
  }
  const bool time = std::any_of(rows.begin(), rows.end(), [](const auto& r) {
    return inside(r, 0.52, 0.85, 0.94, 0.91) && time_pattern().contains(r.text);
  });
  const bool quantity = std::any_of(rows.begin(), rows.end(), [](const auto& r) {
    return inside(r, 0.65, 0.73, 0.85, 0.80) && quantity_pattern().fullmatch(common::strip(r.text));
  });
  if (time && quantity) return FracPoint{0.75, 0.86};
  return std::nullopt;
}

std::optional<PixelPoint> LegionChoresMixin::_find_barracks_hand(const common::Frame& frame) {
  const int h = frame.rows;
  const int w = frame.cols;
  const cv::Mat band = frame(cv::Range(static_cast<int>(0.22 * h), static_cast<int>(0.7 * h)),
                             cv::Range(static_cast<int>(0.2 * w), static_cast<int>(0.82 * w)));
  cv::Mat hsv;
  cv::Mat mask;
  cv::cvtColor(band, hsv, cv::COLOR_BGR2HSV);
  cv::inRange(hsv, cv::Scalar(5, 90, 120), cv::Scalar(28, 255, 255), mask);
  const cv::Size kernel(static_cast<int>(0.02 * w) | 1, static_cast<int>(0.07 * w) | 1);
  cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, kernel));
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  std::vector<PixelPoint> found;
  for (const auto& c : contours) {
    const cv::Rect b = cv::boundingRect(c);
    if (!(0.05 * w <= b.width && b.width <= 0.1 * w)) continue;
    if (!(0.03 * h <= b.height && b.height <= 0.07 * h)) continue;
    if (!(cv::contourArea(c) > b.width * b.height * 0.6)) continue;
    found.push_back(
        {static_cast<int>(b.x + b.width / 2.0 + 0.2 * w), static_cast<int>(b.y + b.height / 2.0 + 0.22 * h)});
  }
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

}  // namespace legion_chores
