// The close button and the reading of a dialog over the shop.
#include <array>
#include <string_view>

#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "common/whole_numbers.h"
#include "market_runner/shop_layout.h"
#include "market_runner/shop_vision.h"

namespace market_runner {

namespace {

constexpr std::array<std::string_view, 3> CLOSE_GLYPHS = {"X", "×", "✕"};
constexpr std::array<std::string_view, 8> INSUFFICIENT = {"钻石不足",   "资源不足", "无法刷新", "已达上限",
                                                          "次数已用完", "刷新次数", "前往储值", "钻石不够"};
constexpr std::array<std::string_view, 5> BUY_CONFIRM = {"购买确认", "是否要花费", "确定消耗", "确认刷新", "不再提示"};
constexpr std::array<std::string_view, 3> BUY_ITEM = {"确定购买", "使用后可获得", "可用于提升"};

constexpr int MIN_CLOSE_BLOB = 12;
constexpr int MIN_CONFIRM_PIXELS = 80;

double share(const cv::Mat& mask) { return mask.empty() ? 0.0 : cv::countNonZero(mask) / double(mask.total()); }

cv::Mat hsv_of(const cv::Mat& bgr) {
  cv::Mat hsv;
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  return hsv;
}

}  // namespace

common::FracPoint _find_dialog_close_xy(const cv::Mat& frame, const common::OcrLines& lines) {
  for (const auto& l : lines) {
    const std::string glyph = common::to_upper(_compact(l.text));
    bool is_glyph = false;
    for (std::string_view g : CLOSE_GLYPHS) is_glyph = is_glyph || glyph == g;
    if (is_glyph && l.x >= 0.8 && l.y >= 0.25 && l.y <= 0.45) return {l.x, l.y};
  }
  const double h = frame.rows, w = frame.cols;
  const Crop crop = _crop_frac(frame, CLOSE_COLOUR_BOX);
  if (crop.patch.empty()) return DIALOG_CLOSE_FALLBACK;
  cv::Mat mask;
  cv::inRange(hsv_of(crop.patch), cv::Scalar(0, 0, 166), cv::Scalar(180, 94, 255), mask);
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
  int best = -1;
  int best_area = 0;
  for (int i = 1; i < n; ++i) {
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    if (area >= MIN_CLOSE_BLOB && (best < 0 || area > best_area)) best = i, best_area = area;
  }
  if (best < 0) return DIALOG_CLOSE_FALLBACK;
  return {(crop.px1 + centroids.at<double>(best, 0)) / w, (crop.py1 + centroids.at<double>(best, 1)) / h};
}

DialogInfo detect_dialog(const cv::Mat& frame, const OcrFn& ocr_fn) {
  DialogInfo d;
  d.close_xy = DIALOG_CLOSE_FALLBACK;
  if (frame.empty()) return d;
  const double h = frame.rows, w = frame.cols;
  const Crop tab = _crop_frac(frame, TAB_PATCH);
  const Crop body = _crop_frac(frame, DIALOG_BODY_BAND);
  const Crop btn = _crop_frac(frame, DIALOG_BUTTON_BAND);
  if (tab.patch.empty() || body.patch.empty() || btn.patch.empty()) return d;

  const double tab_v = cv::mean(hsv_of(tab.patch))[2];
  cv::Mat light, yellow;
  cv::inRange(hsv_of(body.patch), cv::Scalar(0, 0, 195), cv::Scalar(180, 55, 255), light);
  cv::inRange(hsv_of(btn.patch), cv::Scalar(12, 140, 170), cv::Scalar(34, 255, 255), yellow);
  const double light_ratio = share(light);
  const double y_ratio = share(yellow);
  const bool modal = (tab_v < 155.0 && light_ratio >= 0.45) || (y_ratio >= 0.08 && light_ratio >= 0.55);
  if (!modal) return d;

  // The centre of the box around every yellow pixel of the band.
  if (cv::countNonZero(yellow) >= MIN_CONFIRM_PIXELS) {
    const cv::Rect box = cv::boundingRect(yellow);
    const double left = box.x, top = box.y;
    const double right = box.x + box.width - 1, bottom = box.y + box.height - 1;
    d.confirm_xy = common::FracPoint{(btn.px1 + (left + right) / 2) / w, (btn.py1 + (top + bottom) / 2) / h};
  }

  const common::OcrLines lines = _scan_region(frame, DIALOG_TEXT_REGION, ocr_fn, 2.0);
  std::string compact;
  for (const auto& l : lines) compact += _compact(l.text);
  d.close_xy = _find_dialog_close_xy(frame, lines);

  static const common::Regex DIAMOND_PHRASE(R"((\d+)\s*钻石)");
  static const common::Regex BUTTON_PRICE(R"(\b(\d+)\b)");
  if (const auto m = DIAMOND_PHRASE.search(compact)) {
    d.cost = common::parse_int_saturated(m->group(1));
  } else {
    for (const auto& l : lines) {
      if (l.y < 0.54) continue;
      if (const auto p = BUTTON_PRICE.search(_compact(l.text))) {
        d.cost = common::parse_int_saturated(p->group(1));
        break;
      }
    }
  }

  if (common::contains_any(compact, INSUFFICIENT))
    d.kind = "insufficient";
  else if (common::contains_any(compact, BUY_CONFIRM))
    d.kind = "buy_confirm";
  else if (common::contains_any(compact, BUY_ITEM) || (d.confirm_xy && y_ratio >= 0.08))
    d.kind = "buy_item";
  else
    d.kind = "unknown";

  if (d.kind == "buy_item") {
    if (common::contains(compact, "统帅经验")) {
      d.is_commander_exp = true;
    } else if (auto m = _get_matcher(COMMANDER_EXP_ICON); m && m->ok()) {
      const double x1 = common::round_half_even(DIALOG_ICON_BOX.x1 * w);
      const double y1 = common::round_half_even(DIALOG_ICON_BOX.y1 * h);
      const double x2 = common::round_half_even(DIALOG_ICON_BOX.x2 * w);
      const double y2 = common::round_half_even(DIALOG_ICON_BOX.y2 * h);
      d.is_commander_exp = m->match_in_region(frame, x1, y1, x2, y2, 0.65).ok;
    }
  }
  d.present = true;
  d.text = compact;
  return d;
}

}  // namespace market_runner
