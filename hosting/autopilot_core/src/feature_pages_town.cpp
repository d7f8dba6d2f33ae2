#include <opencv2/imgproc.hpp>

#include "common/frame.h"
#include "autopilot/feature_pages_town.h"
#include "autopilot/recognition.h"
#include "common/text.h"

namespace autopilot {
namespace {

const common::Regex LAB_COUNT(R"([xX×]?(\d{1,2}))");
const common::Regex WHITE_SPACE(R"(\s+)");
// A letter right after a colon stands for a lone 0 that OCR misread.
const common::Regex LETTER_AFTER_COLON(R"((?<=[：:])[OoQD〇])");

// Small fields are read from their crop enlarged four times.
common::OcrLines read_enlarged(const common::Frame& frame, common::FracRegion region) {
  const cv::Mat crop = common::crop(frame, region);
  if (crop.empty()) return {};
  cv::Mat big;
  cv::resize(crop, big, cv::Size(), 4.0, 4.0, cv::INTER_CUBIC);
  return ocr_frame(big, false);
}

// All three channels within the bounds, both included.
bool in_hsv_range(const cv::Vec3b& p, const cv::Vec3b& lo, const cv::Vec3b& hi) {
  for (int c = 0; c < 3; ++c)
    if (p[c] < lo[c] || p[c] > hi[c]) return false;
  return true;
}

}  // namespace

std::optional<int> read_lab_remaining(const common::Frame& frame) {
  if (!common::is_frame(frame)) return std::nullopt;
  std::optional<long long> best;
  double best_x = 0.0;
  for (const common::OcrLine& line : read_enlarged(frame, LAB_COUNT_REGION)) {
    auto m = LAB_COUNT.fullmatch(common::strip(line.text));
    if (!m) continue;
    if (!best || line.x > best_x) {
      best = common::parse_int(m->group(1));
      best_x = line.x;
    }
  }
  if (!best) return std::nullopt;
  return static_cast<int>(*best);
}

std::optional<long long> _crop_digits(const common::Frame& frame, common::FracRegion region, std::string_view pattern,
                                      bool letters_as_zero) {
  if (!common::is_frame(frame)) return std::nullopt;
  std::string text;
  for (const common::OcrLine& line : read_enlarged(frame, region)) text += line.text;
  text = WHITE_SPACE.sub("", text);
  if (letters_as_zero) text = LETTER_AFTER_COLON.sub("0", text);
  const std::vector<common::Match> matches = common::Regex(pattern).finditer(text);
  if (matches.empty()) return std::nullopt;
  return common::parse_int(matches.back().group(1));
}

bool _steel_button_grey(const common::Frame& frame) {
  if (!common::is_frame(frame)) return false;
  const cv::Mat crop = common::crop(frame, ACADEMY_STEEL_BUTTON_BOX);
  if (crop.empty()) return false;
  cv::Mat hsv;
  cv::cvtColor(crop, hsv, cv::COLOR_BGR2HSV);
  return cv::mean(hsv)[1] < 70.0;
}

std::optional<int> read_academy_remaining(const common::Frame& frame) {
  if (auto v = _crop_digits(frame, ACADEMY_STEEL_ROW, R"((\d{1,3}))", true)) return static_cast<int>(*v);
  if (_steel_button_grey(frame)) return 0;
  return std::nullopt;
}

std::optional<int> read_academy_quantity(const common::Frame& frame) {
  if (auto v = _crop_digits(frame, ACADEMY_QTY_REGION, R"((\d{1,3}))", false)) return static_cast<int>(*v);
  return std::nullopt;
}

std::optional<int> academy_progress(const common::Frame& frame) {
  if (!common::is_frame(frame)) return std::nullopt;
  if (auto v = _crop_digits(frame, ACADEMY_BADGE_REGION, R"((\d{1,2}))", false); v && *v >= 0 && *v <= 99)
    return static_cast<int>(*v);

  const int h = frame.rows;
  const int w = frame.cols;
  const int y1 = common::frac_to_px(ACADEMY_BAR_ROW.first, h);
  const int y2 = common::frac_to_px(ACADEMY_BAR_ROW.second, h);
  if (y2 <= y1) return std::nullopt;
  cv::Mat hsv;
  cv::cvtColor(frame(cv::Range(y1, y2), cv::Range::all()), hsv, cv::COLOR_BGR2HSV);
  const cv::Vec3b lo(10, 150, 170), hi(35, 255, 255);
  int last = -1;
  for (int col = 0; col < w; ++col) {
    if (!(col > 0.12 * w)) continue;  // the badge end of the bar never counts
    int marked = 0;
    for (int row = 0; row < hsv.rows; ++row) marked += in_hsv_range(hsv.at<cv::Vec3b>(row, col), lo, hi) ? 1 : 0;
    if (static_cast<double>(marked) / hsv.rows > 0.6) last = col;
  }
  if (last < 0) return std::nullopt;
  const double end = static_cast<double>(last) / w;
  int value = 0;
  for (const AcademyTick& t : ACADEMY_TICKS)
    if (t.x <= end + 0.02) value = std::max(value, t.value);
  return value;
}

std::vector<common::FracPoint> academy_claimable_ticks(const common::Frame& frame, std::optional<int> progress) {
  std::vector<common::FracPoint> out;
  if (!progress) progress = academy_progress(frame);
  if (!progress) return out;
  for (const AcademyTick& t : ACADEMY_TICKS)
    if (t.value <= *progress && !_has_green_check(frame, t.x, ACADEMY_TICK_ICON_Y))
      out.push_back({t.x, ACADEMY_TICK_ICON_Y});
  return out;
}

bool _has_green_check(const common::Frame& frame, double x, double y) {
  if (!common::is_frame(frame)) return false;
  const int h = frame.rows;
  const int w = frame.cols;
  const int y1 = std::max(0, common::frac_to_px(y - 0.04, h));
  const int y2 = std::min(h, common::frac_to_px(y + 0.04, h));
  const int x1 = std::max(0, common::frac_to_px(x - 0.06, w));
  const int x2 = std::min(w, common::frac_to_px(x + 0.06, w));
  if (y2 <= y1 || x2 <= x1) return false;
  cv::Mat hsv, mask;
  cv::cvtColor(frame(cv::Range(y1, y2), cv::Range(x1, x2)), hsv, cv::COLOR_BGR2HSV);
  cv::inRange(hsv, cv::Scalar(40, 120, 90), cv::Scalar(85, 255, 255), mask);
  return static_cast<double>(cv::countNonZero(mask)) / static_cast<double>(mask.total()) > 0.08;
}

}  // namespace autopilot
