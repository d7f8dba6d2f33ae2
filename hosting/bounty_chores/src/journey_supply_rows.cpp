// What the journey supply popup and the idle-run dialog show.
#include <opencv2/imgproc.hpp>

#include "bounty_chores/bounty_mixin.h"
#include "common/text.h"
#include "common/countdown.h"
#include "common/whole_numbers.h"

namespace bounty_chores {

bool BountyChoresMixin::_journey_supply_claimed(const OcrRows& rows, const std::optional<common::Frame>& frame) {
  for (const auto& r : rows)
    if (common::contains(r.text, "已领取") && 0.39 < r.y && r.y < 0.52) return true;
  for (const auto& r : rows) {
    if (common::contains(common::remove_spaces(r.text), "下次补给") && 0.65 < r.x && r.x < 0.96 && 0.39 < r.y &&
        r.y < 0.5) {
      return true;
    }
  }
  for (const auto& r : rows) {
    if (0.68 < r.x && r.x < 0.94 && 0.42 < r.y && r.y < 0.52 && common::_queue_seconds(r.text)) return true;
  }
  // A grey picture has no colours to judge; any other kind is the conversion's to refuse.
  if (!frame || frame->empty() || frame->channels() == 1) return false;
  for (const auto& r : rows) {
    if (common::contains(common::remove_spaces(r.text), "领取") && 0.68 < r.x && r.x < 0.92 && 0.42 < r.y &&
        r.y < 0.51) {
      return false;
    }
  }
  cv::Mat hsv;
  cv::cvtColor(*frame, hsv, cv::COLOR_BGR2HSV);
  // A dark picture (a fade or a loading layer) tells nothing by its colours.
  if (!(cv::mean(hsv)[2] > 40.0)) return false;
  const int h = hsv.rows;
  const int w = hsv.cols;
  const cv::Mat patch = hsv(cv::Range(static_cast<int>(h * 0.45), static_cast<int>(h * 0.495)),
                            cv::Range(static_cast<int>(w * 0.7), static_cast<int>(w * 0.9)));
  if (patch.total() == 0) return false;
  cv::Mat green;
  cv::inRange(patch, cv::Scalar(35, 80, 80), cv::Scalar(85, 255, 255), green);
  return static_cast<double>(cv::countNonZero(green)) / static_cast<double>(patch.total()) < 0.06;
}

std::vector<std::pair<long long, FracPoint>> BountyChoresMixin::_journey_counts(const OcrRows& rows) {
  static const common::Regex count(R"((\d+)\s*[/／]\s*100(?!\d))");
  std::vector<std::pair<long long, FracPoint>> out;
  for (const auto& r : rows) {
    if (!(0.5 < r.x && r.x < 0.95 && r.y < 0.08)) continue;
    const auto m = count.search(r.text);
    if (!m) continue;
    // A count too long to hold is held at the largest: still above 100.
    if (const auto n = common::parse_int_saturated(m->group(1))) out.push_back({*n, {r.x, r.y}});
  }
  return out;
}

BountyChoresMixin::IdleRunDialog BountyChoresMixin::_journey_idle_dialog(const OcrRows& rows) {
  static const common::Regex number(R"(\d+)");
  IdleRunDialog d;
  for (const auto& r : rows) {
    const std::string text = common::strip(r.text);
    if (common::contains_any(r.text, {"钻石", "购买", "不足"})) d.purchase = true;
    if (!number.fullmatch(text)) continue;
    if (0.6 < r.x && r.x < 0.8 && 0.52 < r.y && r.y < 0.59) {
      d.amounts.push_back(common::parse_int_saturated(text).value_or(-1));
    }
    if (0.4 < r.x && r.x < 0.65 && 0.62 < r.y && r.y < 0.7) d.buttons.push_back({r.x, r.y});
  }
  return d;
}

}  // namespace bounty_chores
