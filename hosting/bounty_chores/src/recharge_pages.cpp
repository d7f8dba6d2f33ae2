// What a recharge-centre page shows: the chest picture above a free label,
// the tab names, the page title and the weekly and monthly cards page.
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "bounty_chores/bounty_mixin.h"
#include "common/text.h"

namespace bounty_chores {
namespace {

constexpr std::array<std::string_view, 5> COUNTDOWN_WORDS = {"倒计时", "剩余", "天", "小时", "分钟"};
constexpr std::array<std::string_view, 2> CARD_TAB_WORDS = {"周卡", "月卡"};
constexpr std::array<std::string_view, 5> CARD_LINE_WORDS = {"火晶周卡", "超值月卡", "宠物周卡", "周卡", "月卡"};

bool has_cjk(std::string_view text) {
  for (char32_t c : common::to_u32(text))
    if (c >= 0x4E00 && c <= 0x9FFF) return true;
  return false;
}

}  // namespace

bool BountyChoresMixin::_has_shop_chest_icon(const common::Frame& frame, std::optional<FracPoint> target) {
  if (frame.empty() || !target) return false;
  const int h = frame.rows;
  const int w = frame.cols;
  if (w < 100 || h < 100) return false;
  const double tx = target->x;
  const double ty = target->y;
  const int x1 = std::max(0, static_cast<int>(w * (tx - 0.055)));
  const int x2 = std::min(w, static_cast<int>(w * (tx + 0.055)));
  const int y1 = std::max(0, static_cast<int>(h * (ty - 0.068)));
  const int y2 = std::min(h, static_cast<int>(h * (ty - 0.008)));
  if (x2 - x1 < 8 || y2 - y1 < 8) return false;
  const cv::Mat patch = frame(cv::Range(y1, y2), cv::Range(x1, x2));
  cv::Mat grey, edges;
  cv::cvtColor(patch, grey, cv::COLOR_BGR2GRAY);
  cv::Canny(grey, edges, 60, 150);
  const double total = static_cast<double>(patch.total());
  // Plain ground or an empty area has next to no edges.
  if (cv::countNonZero(edges) / total < 0.04) return false;
  cv::Mat hsv, warm, bright;
  cv::cvtColor(patch, hsv, cv::COLOR_BGR2HSV);
  cv::inRange(hsv, cv::Scalar(5, 66, 76), cv::Scalar(35, 255, 255), warm);
  if (cv::countNonZero(warm) / total >= 0.05) return true;
  cv::inRange(hsv, cv::Scalar(0, 0, 161), cv::Scalar(180, 255, 255), bright);
  cv::Scalar mean, dev;
  cv::meanStdDev(grey, mean, dev);
  return cv::countNonZero(bright) / total >= 0.14 && dev[0] > 28.0;
}

std::optional<std::string> BountyChoresMixin::_gift_tab_name(const OcrRows& rows, double x) {
  std::optional<std::string> best;
  double best_d = 0.0;
  for (const auto& r : rows) {
    if (!(0.075 < r.y && r.y < 0.145) || !has_cjk(r.text)) continue;
    const double d = std::abs(r.x - x);
    // Of equal distances the earlier line stays.
    if (d < 0.14 && (!best || d < best_d)) {
      best = common::remove_spaces(r.text);
      best_d = d;
    }
  }
  return best;
}

std::optional<std::string> BountyChoresMixin::_gift_shop_title(const OcrRows& rows) {
  for (const auto& r : rows) {
    if (0.14 < r.y && r.y < 0.21 && r.x < 0.6 && has_cjk(r.text) && !common::contains_any(r.text, COUNTDOWN_WORDS))
      return common::remove_spaces(r.text);
  }
  return std::nullopt;
}

bool BountyChoresMixin::_shop_cards_page(const OcrRows& rows, const std::optional<std::string>& tab) {
  if (tab && common::contains_any(*tab, CARD_TAB_WORDS)) return true;
  for (const auto& r : rows)
    if (0.14 < r.y && r.y < 0.95 && common::contains_any(r.text, CARD_LINE_WORDS)) return true;
  return false;
}

}  // namespace bounty_chores
