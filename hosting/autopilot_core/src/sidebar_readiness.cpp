#include "autopilot/sidebar_readiness.h"

#include <array>
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "sidebar_text.h"

namespace autopilot {
namespace {

using sidebar_text::Decimal;

constexpr std::array<std::string_view, 4> NOT_FULL_WORDS = {"未满", "没满", "不满", "未达到上限"};
constexpr std::array<std::string_view, 8> FULL_WORDS = {"已满", "收集满",   "储存满",   "储量满",
                                                        "储满", "已达上限", "达到上限", "容量已满"};
constexpr std::array<std::string_view, 2> CLAIMABLE_WORDS = {"可领取", "已完成"};

std::string title_of(const QueueItem& item) { return common::remove_spaces(item.group + item.name); }

template <class Rule>
bool any_entry(const QueueItems& items, bool (*is_entry)(const QueueItem&), Rule rule) {
  for (const auto& item : items) {
    if (is_entry(item) && rule(item)) return true;
  }
  return false;
}

}  // namespace

bool sidebar_full(std::string_view status) {
  static const common::Regex separators(R"((?<=\d)[,，.．。](?=\d{3}(?!\d)))");
  static const common::Regex commas(R"([,，])");
  static const common::Regex ratio(R"((\d+)\s*[/／]\s*(\d+)(?![\d:：]))");
  const std::string text = commas.sub("", separators.sub("", status));
  const std::string flat = common::remove_spaces(text);
  if (common::contains_any(flat, NOT_FULL_WORDS)) return false;
  if (auto m = ratio.search(text)) {
    const Decimal first(m->group(1));
    const Decimal second(m->group(2));
    return !second.is_zero() && first == second;
  }
  return common::contains_any(flat, FULL_WORDS);
}

std::optional<std::pair<long long, long long>> sidebar_donation_count(const QueueItems& items) {
  static const common::Regex digit_commas(R"([,，](?=\s*\d))");
  static const common::Regex ratio(R"((\d+)\s*[/／]\s*(\d+))");
  for (const auto& item : items) {
    if (!common::contains(item.group + item.name, "联盟捐献")) continue;
    const std::string text = item.group + item.name + " " + digit_commas.sub("", item.status);
    auto m = ratio.search(text);
    if (!m) continue;
    const Decimal left(m->group(1));
    const Decimal total(m->group(2));
    if (total.is_zero() || left > total) continue;
    // Compared by their exact values; a count too long to hold is the largest.
    constexpr long long most = std::numeric_limits<long long>::max();
    return std::make_pair(left.value().value_or(most), total.value().value_or(most));
  }
  return std::nullopt;
}

bool sidebar_arena_exhausted(const QueueItems& items) {
  static const common::Regex ratio(R"((?<!\d)(\d+)\s*[/／]\s*(\d+))");
  static constexpr std::array<std::string_view, 5> USED_UP = {"钻石购买", "钻石", "购买次数", "已用完", "已完成"};
  return any_entry(
      items,
      [](const QueueItem& i) {
        return common::contains(common::remove_spaces(i.name), "竞技场") || common::remove_spaces(i.group) == "竞技场";
      },
      [](const QueueItem& i) {
        const std::string st = common::remove_spaces(i.status);
        if (st.empty()) return false;
        if (common::contains_any(st, USED_UP)) return true;
        auto m = ratio.search(st);
        return m && !Decimal(m->group(2)).is_zero() && Decimal(m->group(1)).is_zero();
      });
}

bool sidebar_explore_ready(const QueueItems& items) {
  return any_entry(
      items,
      [](const QueueItem& i) {
        const std::string t = title_of(i);
        if (common::contains(t, "地心探险")) return false;
        return common::contains(t, "探险挂机收益") ||
               (common::remove_spaces(i.group) == "探险" && common::contains(t, "挂机收益"));
      },
      [](const QueueItem& i) {
        return sidebar_full(i.status) || common::contains_any(common::remove_spaces(i.status), CLAIMABLE_WORDS);
      });
}

bool sidebar_incentive_ready(const QueueItems& items) {
  return any_entry(
      items,
      [](const QueueItem& i) {
        const std::string t = title_of(i);
        return common::contains(t, "活跃激励") || common::contains(t, "联盟激励");
      },
      [](const QueueItem& i) { return common::contains_any(common::remove_spaces(i.status), CLAIMABLE_WORDS); });
}

bool sidebar_feast_ready(const QueueItems& items) {
  static const common::Regex clock(R"(\d+[:：]\d+)");
  static constexpr std::array<std::string_view, 4> DONE = {"已领取", "已完成", "下次", "冷却"};
  static constexpr std::array<std::string_view, 4> CLAIM = {"可领取", "免费领取", "领取", "可补给"};
  return any_entry(
      items, [](const QueueItem& i) { return common::contains(title_of(i), "丰盛的招待"); },
      [](const QueueItem& i) {
        const std::string st = common::remove_spaces(i.status);
        if (st.empty() || clock.contains(st) || common::contains_any(st, DONE)) return false;
        return common::contains_any(st, CLAIM);
      });
}

bool sidebar_hide_completed_checked(const common::OcrLines& lines, const common::Frame& frame) {
  std::optional<double> row_y;
  for (const auto& l : lines) {
    if (common::contains(common::remove_spaces(l.text), "完成任务后隐藏") && l.x < 0.6 && l.y >= 0.66 && l.y <= 0.75) {
      row_y = l.y;
      break;
    }
  }
  if (!row_y) return false;
  if (frame.empty() || frame.dims < 2 || frame.rows <= 0 || frame.cols <= 0) return true;
  cv::Mat bgr;
  if (frame.type() == CV_8UC3) {
    bgr = frame;
  } else if (frame.type() == CV_8UC4) {
    cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);
  } else {
    return true;
  }
  const int h = bgr.rows;
  const int w = bgr.cols;
  const int r0 = std::max(0, static_cast<int>(std::floor(h * (*row_y - 0.025))));
  const int r1 = std::min(h, static_cast<int>(std::floor(h * (*row_y + 0.025))));
  const int c0 = std::max(0, static_cast<int>(std::floor(w * 0.525)));
  const int c1 = std::min(w, static_cast<int>(std::floor(w * 0.6)));
  if (r1 <= r0 || c1 <= c0) return true;
  cv::Mat hsv;
  cv::cvtColor(bgr(cv::Range(r0, r1), cv::Range(c0, c1)), hsv, cv::COLOR_BGR2HSV);
  cv::Mat mask;
  cv::inRange(hsv, cv::Scalar(35, 90, 90), cv::Scalar(90, 255, 255), mask);
  const double share = static_cast<double>(cv::countNonZero(mask)) / (mask.rows * mask.cols);
  return share > 0.08;
}

}  // namespace autopilot
