// Readers of the alliance screens that need no session: the badges, the
// personal incentive chest's progress and the donation detail window.

#include <cmath>
#include <cstdlib>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "autopilot/chores_daily.h"
#include "autopilot/recognition.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "guild_chores/alliance_mixin.h"

namespace guild_chores {
namespace {

using autopilot::_as_rows;
using autopilot::OcrRows;

// A thousands separator between digits, with the blanks around it.
const common::Regex THOUSANDS(R"((?<=\d)\s*[,，.．。]\s*(?=\d{3}(?!\d)))");
const common::Regex COMMAS("[,，]");
const common::Regex RATIO(R"((\d+)\s*[/／]\s*(\d+))");
const common::Regex BADGE_DIGITS(R"(\d{1,3})");
const common::Regex DONATE_COUNT(R"((\d+)\s*/\s*25)");

// Share of the crop's pixels inside the HSV box (bounds included).
double hsv_share(const cv::Mat& hsv, cv::Scalar low, cv::Scalar high) {
  cv::Mat mask;
  cv::inRange(hsv, low, high, mask);
  return static_cast<double>(cv::countNonZero(mask)) / static_cast<double>(hsv.total());
}

// Rows and columns of a box around a ratio point, clamped to the picture;
// ratios become pixels by truncation before the clamp.
cv::Rect box_px(const common::Frame& f, double x1, double y1, double x2, double y2) {
  const int h = f.rows, w = f.cols;
  const int r1 = std::max(0, static_cast<int>(std::trunc(y1 * h)));
  const int r2 = std::min(h, static_cast<int>(std::trunc(y2 * h)));
  const int c1 = std::max(0, static_cast<int>(std::trunc(x1 * w)));
  const int c2 = std::min(w, static_cast<int>(std::trunc(x2 * w)));
  if (r2 <= r1 || c2 <= c1) return {};
  return {c1, r1, c2 - c1, r2 - r1};
}

cv::Mat hsv_of(const common::Frame& f, const cv::Rect& r) {
  cv::Mat hsv;
  cv::cvtColor(f(r), hsv, cv::COLOR_BGR2HSV);
  return hsv;
}

}  // namespace

bool HostingAllianceMixin::_red_badge(const common::Frame& frame, FracPoint center, FracPoint half) {
  if (!common::is_frame(frame)) return false;
  const cv::Rect r = box_px(frame, center.x - half.x, center.y - half.y, center.x + half.x, center.y + half.y);
  if (r.empty()) return false;
  const cv::Mat hsv = hsv_of(frame, r);
  cv::Mat low, high;
  cv::inRange(hsv, cv::Scalar(0, 150, 140), cv::Scalar(8, 255, 255), low);
  cv::inRange(hsv, cv::Scalar(172, 150, 140), cv::Scalar(180, 255, 255), high);
  const double share = static_cast<double>(cv::countNonZero(cv::Mat(low | high))) / static_cast<double>(hsv.total());
  return share > 0.1;
}

std::optional<int> HostingAllianceMixin::_badge_number(const std::optional<OcrLines>& lines, FracRegion region) {
  for (const auto& r : _as_rows(lines)) {
    if (!region.contains({r.x, r.y})) continue;
    const std::string t = common::strip(r.text);
    if (!BADGE_DIGITS.fullmatch(t)) continue;
    if (auto n = common::parse_int(t)) return static_cast<int>(*n);
  }
  return std::nullopt;
}

bool HostingAllianceMixin::_incentive_badge(const common::Frame& frame) {
  if (!common::is_frame(frame)) return false;
  const FracRegion b = autopilot::SessionCore::INCENTIVE_BADGE_BOX;
  const cv::Rect r = box_px(frame, b.x1, b.y1, b.x2, b.y2);
  if (r.empty()) return false;
  const cv::Mat hsv = hsv_of(frame, r);
  // S < 50 and V > 215; 5 <= H <= 25 with S > 100 and V > 90.
  const double white = hsv_share(hsv, cv::Scalar(0, 0, 216), cv::Scalar(180, 49, 255));
  const double orange = hsv_share(hsv, cv::Scalar(5, 101, 91), cv::Scalar(25, 255, 255));
  // A gear icon shows the same white bubble but no orange chest.
  return white > 0.2 && orange > 0.08;
}

std::optional<CountPair> HostingAllianceMixin::_parse_incentive_ratio(std::string_view text) {
  std::string cleaned = THOUSANDS.sub("", text);
  cleaned = COMMAS.sub("", cleaned);
  const auto m = RATIO.search(cleaned);
  if (!m) return std::nullopt;
  // A count too long for the integer is held at the largest: a progress past
  // any target is still complete.
  const auto cur = common::parse_int_saturated(m->group(1));
  const auto req = common::parse_int_saturated(m->group(2));
  if (!cur || !req) return std::nullopt;
  return CountPair{*cur, *req};
}

IncentiveChest HostingAllianceMixin::_personal_incentive_chest_target(const std::optional<OcrLines>& page) {
  std::vector<FracPoint> labels;
  std::vector<CountPair> counts;
  for (const auto& r : _as_rows(page)) {
    if (r.y > 0.5 && r.y < 0.82 && common::contains(common::remove_spaces(r.text), "个人活跃激励宝箱"))
      labels.push_back({r.x, r.y});
    if (r.x < 0.45 && r.y > 0.55 && r.y < 0.85)
      if (auto p = _parse_incentive_ratio(r.text)) counts.push_back(*p);
  }
  IncentiveChest out;
  out.detail = "未识别进度";
  if (counts.size() == 1) {
    out.progress = counts[0];
    out.detail = std::to_string(counts[0].first) + "/" + std::to_string(counts[0].second);
  }
  // An ambiguous page never gives a tap point.
  if (labels.size() == 1 && counts.size() == 1 && counts[0].second > 0 && counts[0].first >= counts[0].second)
    out.point = labels[0];
  return out;
}

std::optional<FracPoint> HostingAllianceMixin::_resource_donate_button(const std::optional<OcrLines>& lines) {
  std::vector<FracPoint> found;
  for (const auto& r : _as_rows(lines)) {
    if (!(r.x > 0.55 && r.x < 0.92) || !(r.y > 0.6 && r.y < 0.92)) continue;
    const std::string t = common::remove_spaces(r.text);
    if (t == "捐献" || t == "资源捐献") found.push_back({r.x, r.y});
  }
  // Several labels in the window are never ranked: the button stays unknown.
  if (found.size() != 1) return std::nullopt;
  return found[0];
}

bool HostingAllianceMixin::_resource_donate_lit(const common::Frame& frame, FracPoint position) {
  if (!common::is_frame(frame)) return false;
  const cv::Rect r = box_px(frame, position.x - 0.12, position.y - 0.012, position.x + 0.12, position.y + 0.03);
  if (r.empty()) return false;
  return hsv_share(hsv_of(frame, r), cv::Scalar(90, 100, 120), cv::Scalar(120, 255, 255)) > 0.35;
}

std::optional<int> HostingAllianceMixin::_donation_remaining(const std::optional<OcrLines>& lines) {
  const OcrRows rows = _as_rows(lines);
  bool detail = false;
  for (const auto& r : rows) detail = detail || common::contains(r.text, "捐献奖励");
  if (!detail) return std::nullopt;
  const auto button = _resource_donate_button(lines);
  if (!button) return std::nullopt;
  for (const auto& r : rows) {
    const double above = button->y - r.y;
    if (!(std::abs(r.x - button->x) < 0.18) || !(above > 0.0 && above < 0.15)) continue;
    const auto m = DONATE_COUNT.search(r.text);
    if (!m) continue;
    const auto n = common::parse_int(m->group(1));
    if (n && *n >= 0 && *n <= 25) return static_cast<int>(*n);
  }
  return std::nullopt;
}

bool HostingAllianceMixin::_is_reward_layer(const std::optional<OcrLines>& lines) {
  return autopilot::_is_intel_reward(lines) || autopilot::_rows_hold_any(lines, autopilot::EXPLORE_REWARD_WORDS);
}

}  // namespace guild_chores
