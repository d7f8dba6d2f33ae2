#include "side_chores/bullseye.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "side_chores/templates.h"
#include "side_chores/toolkit.h"

namespace side_chores {
namespace {

constexpr int PATCH_W = 40;
constexpr int PATCH_H = 37;
constexpr double MARK_SCORE = 0.76;

std::vector<int> check_columns(int day) {
  if (day == 6) return {257, 319};
  if (day == 11) return {143, 203, 262};
  return {SIGN_CARDS[static_cast<std::size_t>(day)].x};
}

std::pair<int, int> edge_columns(int day) {
  if (day == 6) return {208, 368};
  if (day == 11) return {34, 368};
  const int x = SIGN_CARDS[static_cast<std::size_t>(day)].x;
  return {x - 36, x + 36};
}

int glow(const cv::Mat& hsv, int r1, int r2, int c1, int c2) {
  r1 = std::clamp(r1, 0, hsv.rows);
  r2 = std::clamp(r2, 0, hsv.rows);
  c1 = std::clamp(c1, 0, hsv.cols);
  c2 = std::clamp(c2, 0, hsv.cols);
  if (r2 <= r1 || c2 <= c1) return 0;
  cv::Mat mask;
  cv::inRange(hsv(cv::Range(r1, r2), cv::Range(c1, c2)), cv::Scalar(21, 35, 232), cv::Scalar(43, 255, 255), mask);
  return cv::countNonZero(mask);
}

}  // namespace

bool sign_panel(const common::OcrLines& rows) {
  static const common::Regex day_label(R"(第\d+天)");
  std::set<std::string> labels;
  for (const auto& l : rows) {
    if (!(0.08 < l.x && l.x < 0.94 && 0.365 < l.y && l.y < 0.85)) continue;
    if (day_label.fullmatch(clean(l.text))) labels.insert(l.text);
  }
  if (labels.size() < 5) return false;
  return point(rows, {"签到奖励"}, {0.26, 0.135, 0.74, 0.22}).has_value();
}

bool sign_checked(const cv::Mat& hsv, int day) {
  if (day < 0 || day >= static_cast<int>(SIGN_CARDS.size())) return false;
  const auto mark = template_image(SIGN_CHECK_TEMPLATE, cv::IMREAD_GRAYSCALE);
  if (!mark) throw std::runtime_error(std::string("缺少或无法读取图片 ") + SIGN_CHECK_TEMPLATE);
  if (mark->cols > PATCH_W || mark->rows > PATCH_H)
    throw std::runtime_error(std::string("图片 ") + SIGN_CHECK_TEMPLATE + " 大于 40×37 的比对区域");
  const int y = SIGN_CARDS[static_cast<std::size_t>(day)].y;
  for (int cx : check_columns(day)) {
    const cv::Rect patch(cx - 20, y - 20, PATCH_W, PATCH_H);
    if ((patch & cv::Rect(0, 0, hsv.cols, hsv.rows)) != patch) return false;
    cv::Mat mask;
    cv::inRange(hsv(patch), cv::Scalar(36, 90, 140), cv::Scalar(85, 255, 255), mask);
    cv::Mat scores;
    cv::matchTemplate(mask, *mark, scores, cv::TM_CCOEFF_NORMED);
    double best = 0.0;
    cv::minMaxLoc(scores, nullptr, &best);
    if (!(best >= MARK_SCORE)) return false;
  }
  return true;
}

bool sign_highlighted(int left, int right, int top) {
  return (std::max(left, right) >= 75 && top >= 25) || (left >= 110 && right >= 110);
}

SignChoice sign_choice(const std::optional<common::Frame>& frame) {
  const auto scaled = resize(frame, LAYOUT);
  if (!scaled || scaled->channels() != 3) return {};
  cv::Mat hsv;
  cv::cvtColor(*scaled, hsv, cv::COLOR_BGR2HSV);
  for (int day = 0; day < static_cast<int>(SIGN_CARDS.size()); ++day) {
    if (sign_checked(hsv, day)) continue;
    const SignCard c = SIGN_CARDS[static_cast<std::size_t>(day)];
    const auto [left, right] = edge_columns(day);
    const int gl = glow(hsv, c.top + 6, c.top + 66, std::max(0, left - 6), left + 7);
    const int gr = glow(hsv, c.top + 6, c.top + 66, right - 6, std::min(LAYOUT.width, right + 7));
    const int gt = glow(hsv, std::max(0, c.top - 5), c.top + 6, c.x - 25, c.x + 25);
    if (sign_highlighted(gl, gr, gt)) {
      return {day,
              common::FracPoint{static_cast<double>(c.x) / LAYOUT.width, static_cast<double>(c.y) / LAYOUT.height}};
    }
    return {day, std::nullopt};
  }
  return {};
}

}  // namespace side_chores
