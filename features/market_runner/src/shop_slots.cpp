// The six product slots, the next purchase, the refresh button and the
// change tests after a tap.
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "common/whole_numbers.h"
#include "market_runner/shop_config.h"
#include "market_runner/shop_layout.h"
#include "market_runner/shop_vision.h"

namespace market_runner {

namespace {

cv::Mat hsv_of(const cv::Mat& bgr) {
  cv::Mat hsv;
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  return hsv;
}

double share_in(const cv::Mat& hsv, cv::Scalar lo, cv::Scalar hi) {
  if (hsv.empty()) return 0.0;
  cv::Mat mask;
  cv::inRange(hsv, lo, hi, mask);
  return cv::countNonZero(mask) / double(hsv.total());
}

// Saturated red wraps around the hue circle.
double red_share(const cv::Mat& hsv, int min_s, int min_v) {
  return share_in(hsv, cv::Scalar(0, min_s, min_v), cv::Scalar(10, 255, 255)) +
         share_in(hsv, cv::Scalar(165, min_s, min_v), cv::Scalar(180, 255, 255));
}

double px(double v) { return common::round_half_even(v); }

double score_in(const std::string& name, const cv::Mat& frame, double x1, double y1, double x2, double y2) {
  auto m = _get_matcher(name);
  if (!m || !m->ok()) return 0.0;
  return m->match_in_region(frame, x1, y1, x2, y2, 0.0).score;
}

double mean_abs_diff(const cv::Mat& a, const cv::Mat& b) {
  if (a.empty() || b.empty() || a.size() != b.size() || a.type() != b.type()) return 0.0;
  cv::Mat d;
  cv::absdiff(a, b, d);
  const cv::Scalar s = cv::mean(d);
  double sum = 0.0;
  for (int c = 0; c < a.channels(); ++c) sum += s[c];
  return sum / a.channels();
}

bool same_shape(const cv::Mat& a, const cv::Mat& b) {
  return !a.empty() && !b.empty() && a.size() == b.size() && a.type() == b.type();
}

double region_diff(const cv::Mat& before, const cv::Mat& after, common::FracRegion r) {
  if (!same_shape(before, after)) return 0.0;
  return mean_abs_diff(_crop_frac(before, r).patch, _crop_frac(after, r).patch);
}

}  // namespace

SlotInfo inspect_slot(const cv::Mat& frame, int slot_index) {
  if (slot_index < 0 || slot_index >= 6)
    throw std::invalid_argument("Invalid slot_index: " + std::to_string(slot_index));
  SlotInfo s;
  s.index = slot_index;
  s.click_xy = PILL_CLICK_CENTERS[slot_index];
  if (frame.empty()) return s;
  const double h = frame.rows, w = frame.cols;
  const int row = slot_index / 3, col = slot_index % 3;
  const Crop pill = _crop_frac(frame, pill_region(slot_index));
  if (!pill.patch.empty()) {
    const cv::Mat hsv = hsv_of(pill.patch);
    s.white_ratio = share_in(hsv, cv::Scalar(0, 0, 200), cv::Scalar(180, 45, 255));
    s.blue_ratio = share_in(hsv, cv::Scalar(95, 120, 130), cv::Scalar(118, 255, 255));
    const int from = static_cast<int>(0.42 * hsv.cols);
    const cv::Mat number = hsv.colRange(std::min(from, hsv.cols), hsv.cols);
    s.red_ratio = number.empty() ? 0.0 : red_share(number, 110, 130);
  }
  s.sold_out = s.white_ratio < 0.28;
  auto diamond = _get_matcher(DIAMOND_ICON);
  if (diamond && diamond->ok() && !s.sold_out) {
    const double x1 = px(PILL_COLS[col][0] * w), x2 = px(PILL_COLS[col][1] * w);
    const double y1 = px(std::max(0.0, PILL_ROWS[row][0] - 0.004) * h);
    const double y2 = px(std::min(1.0, PILL_ROWS[row][1] + 0.004) * h);
    s.diamond_score = diamond->match_in_region(frame, x1, y1, x2, y2, 0.0).score;
  }
  s.is_diamond = !s.sold_out && (s.blue_ratio >= 0.035 || s.diamond_score >= 0.72);
  s.affordable = !s.sold_out && s.red_ratio < 0.06;
  if (!s.sold_out) {
    const double x1 = px(ICON_COLS[col][0] * w), x2 = px(ICON_COLS[col][1] * w);
    const double y1 = px(ICON_ROWS[row][0] * h), y2 = px(ICON_ROWS[row][1] * h);
    s.tp_score = score_in(TELEPORT_ICON, frame, x1, y1, x2, y2);
    s.cmd_score = score_in(COMMANDER_EXP_ICON, frame, x1, y1, x2, y2);
  }
  s.is_teleport = !s.sold_out && s.tp_score >= 0.65;
  s.is_commander_exp = !s.sold_out && s.cmd_score >= 0.68;
  return s;
}

std::vector<SlotInfo> inspect_all_slots(const cv::Mat& frame) {
  std::vector<SlotInfo> out;
  for (int i = 0; i < 6; ++i) out.push_back(inspect_slot(frame, i));
  return out;
}

std::optional<SlotInfo> select_next_slot(const std::vector<SlotInfo>& slots, bool buy_teleport, bool buy_commander_exp,
                                         const std::set<int>& skip_indices) {
  auto open = [&](const SlotInfo& s) { return !skip_indices.count(s.index) && !s.sold_out && s.affordable; };
  if (buy_teleport) {
    for (const auto& s : slots) {
      if (!open(s) || s.is_diamond) continue;
      SlotInfo pick = s;
      pick.action = s.is_teleport ? "teleport" : s.is_commander_exp ? "commander_exp_res" : "resource";
      return pick;
    }
  }
  if (buy_commander_exp) {
    for (const auto& s : slots) {
      if (!open(s) || !s.is_commander_exp) continue;
      SlotInfo pick = s;
      pick.action = s.is_diamond ? "commander_exp_diamond" : "commander_exp_res";
      return pick;
    }
  }
  return std::nullopt;
}

RefreshInfo inspect_refresh_button(const cv::Mat& frame, const OcrFn& ocr_fn) {
  RefreshInfo r;
  if (frame.empty()) return r;
  const Crop crop = _crop_frac(frame, REFRESH_BTN_REGION);
  if (crop.patch.empty()) return r;
  const cv::Mat hsv = hsv_of(crop.patch);
  const double green = share_in(hsv, cv::Scalar(35, 110, 90), cv::Scalar(85, 255, 255));
  const double yellow = share_in(hsv, cv::Scalar(12, 130, 160), cv::Scalar(34, 255, 255));
  for (const auto& l : _scan_region(frame, REFRESH_BTN_REGION, ocr_fn, 2.0)) r.text += _compact(l.text);
  if (green >= 0.35 || common::contains(r.text, "免费")) {
    r.kind = "free";
    r.cost = 0;
    r.affordable = true;
    return r;
  }
  if (yellow >= 0.3) {
    r.kind = "diamond";
    static const common::Regex DIGITS(R"(\d+)");
    if (const auto m = DIGITS.search(r.text)) r.cost = common::parse_int_saturated(m->group(0));
    const cv::Mat lower = hsv.rowRange(hsv.rows / 2, hsv.rows);
    const double red = lower.empty() ? 0.0 : red_share(lower, 110, 130);
    r.affordable = red < 0.05;
  }
  return r;
}

RefreshDecision decide_refresh(const std::optional<RefreshInfo>& info, const nlohmann::json& max_diamond_tier) {
  const std::string kind = info ? info->kind : "unavailable";
  const int max_tier = normalize_refresh_tier(max_diamond_tier);
  if (kind == "free") return {"refresh_free", "免费刷新"};
  if (kind != "diamond") return {"stop", "已无法继续刷新（可能已达今日上限）"};
  if (max_tier <= 0) return {"stop", "免费刷新已全部完成"};
  if (!info->affordable) return {"stop", "钻石不足，无法继续刷新"};
  if (!info->cost) return {"stop", "未能识别刷新所需钻石数，保守停止"};
  const long long cost = *info->cost;
  if (cost > max_tier)
    return {"stop", "当前刷新需 " + std::to_string(cost) + " 钻，已超过设定上限 " + std::to_string(max_tier) + " 钻"};
  return {"refresh_diamond", "钻石刷新 (" + std::to_string(cost) + " 钻)"};
}

double slot_patch_diff(const cv::Mat& before, const cv::Mat& after, int slot_index) {
  return region_diff(before, after, card_region(slot_index));
}

double grid_patch_diff(const cv::Mat& before, const cv::Mat& after) { return region_diff(before, after, CARD_GRID); }

bool refresh_changed(const cv::Mat& before, const cv::Mat& after) {
  if (!same_shape(before, after)) return false;
  if (grid_patch_diff(before, after) >= 2.5) return true;
  for (int i = 0; i < 6; ++i)
    if (slot_patch_diff(before, after, i) >= 4.0) return true;
  return region_diff(before, after, REFRESH_BTN_REGION) >= 8.0;
}

}  // namespace market_runner
