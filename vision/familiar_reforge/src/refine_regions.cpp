// Region reads of the refine screen: one OCR pass over a ratio region with
// positions mapped back onto the frame, the button row, and the confirm
// dialogs (present by colour, kind and tap points by text).

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/text.h"
#include "familiar_reforge/ocr.h"
#include "familiar_reforge/refine_screen.h"

namespace familiar_reforge {

namespace {

using detail::_cal_x;
using detail::_cal_y;
using detail::_crop;

double share_in(const cv::Mat& hsv, cv::Scalar lo, cv::Scalar hi) {
  cv::Mat in;
  cv::inRange(hsv, lo, hi, in);
  return static_cast<double>(cv::countNonZero(in)) / static_cast<double>(in.total());
}

cv::Mat to_hsv(const cv::Mat& bgr) {
  cv::Mat hsv;
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  return hsv;
}

cv::Mat calibrated_crop(const cv::Mat& win_bgr, double x1, double y1, double x2, double y2) {
  return _crop(win_bgr, _cal_x(x1), _cal_y(y1), _cal_x(x2), _cal_y(y2));
}

}  // namespace

namespace detail {

std::vector<RegionLine> _scan_region(const cv::Mat& win_bgr, FracRegion region) {
  std::vector<RegionLine> out;
  if (win_bgr.empty()) return out;
  const double ih = win_bgr.rows, iw = win_bgr.cols;
  const double x1 = _cal_x(region.x1), y1 = _cal_y(region.y1), x2 = _cal_x(region.x2), y2 = _cal_y(region.y2);
  const cv::Rect px = _crop_rect(win_bgr.size(), x1, y1, x2, y2);
  if (px.empty()) return out;
  // The origin is truncated, where the crop's start is rounded.
  const double ox = std::trunc(x1 * iw), oy = std::trunc(y1 * ih);
  const cv::Mat patch = win_bgr(px);
  cv::Mat big;
  cv::resize(patch, big, cv::Size(), 2, 2, cv::INTER_CUBIC);
  double scale = 2.0;
  std::vector<PatchLine> lines = ocr_lines(big);
  if (lines.empty()) {
    lines = ocr_lines(_binarize_white_text(patch));
    scale = 3.0;
  }
  for (const PatchLine& l : lines) {
    RegionLine r;
    r.text = l.text;
    r.fx = (ox + l.cx / scale) / iw;
    r.fy = (oy + l.cy / scale) / ih;
    r.box = {(ox + l.x1 / scale) / iw, (oy + l.y1 / scale) / ih, (ox + l.x2 / scale) / iw, (oy + l.y2 / scale) / ih};
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace detail

ButtonMap find_buttons(const cv::Mat& win_bgr) {
  ButtonMap b;
  for (const RegionLine& line : detail::_scan_region(win_bgr, SCAN_BUTTON)) {
    const std::string t = common::replace_all(line.text, " ", "");
    const FracPoint at{line.fx, line.fy};
    if (!b.reroll && detail::_is_reroll(t)) {
      b.reroll = at;
    } else if (!b.replace && detail::_is_replace(t)) {
      b.replace = at;
    } else if (!b.refine && detail::_is_refine(t) && line.fx >= 0.32 && line.fx <= 0.68 && line.fy <= 0.91) {
      b.refine = at;
    }
  }
  return b;
}

std::optional<FracPoint> find_button(const cv::Mat& win_bgr, std::string_view kind) {
  if (kind != "refine" && kind != "reroll" && kind != "replace") return std::nullopt;
  const ButtonMap b = find_buttons(win_bgr);
  if (kind == "refine") return b.refine;
  if (kind == "reroll") return b.reroll;
  return b.replace;
}

bool dialog_present(const cv::Mat& win_bgr) {
  if (win_bgr.empty()) return false;
  const cv::Mat left = calibrated_crop(win_bgr, 0.14, 0.588, 0.46, 0.646);
  const cv::Mat right = calibrated_crop(win_bgr, 0.54, 0.588, 0.86, 0.646);
  if (left.empty() || right.empty()) return false;
  const double orange_ratio = share_in(to_hsv(left), {0, 140, 130}, {22, 255, 255});
  const double blue_ratio = share_in(to_hsv(right), {95, 130, 150}, {118, 255, 255});
  return orange_ratio >= 0.45 && blue_ratio >= 0.4;
}

DialogInfo inspect_dialog(const cv::Mat& win_bgr) {
  DialogInfo info;
  info.ok = buttons_calibrated().dlg_ok;
  const std::vector<RegionLine> lines = detail::_scan_region(win_bgr, DLG_SCAN_REGION);
  std::string txt;
  for (const RegionLine& l : lines) txt += l.text;

  using common::contains;
  if (txt.empty())
    info.kind = DLG_UNKNOWN;
  else if (contains(txt, "替换") && contains(txt, "降低"))
    info.kind = DLG_REPLACE;
  else if (contains(txt, "重新洗炼") || contains(txt, "提升"))
    info.kind = DLG_REROLL;
  else if (contains(txt, "替换"))
    info.kind = DLG_REPLACE;
  else
    info.kind = DLG_UNKNOWN;

  const double sx = CALIB().sx;
  for (const RegionLine& l : lines) {
    const std::string t = common::remove_spaces(l.text);
    if (!info.checkbox && (contains(t, "不再提示") || contains(t, "今日不再"))) {
      const double cx = std::max(0.1, l.box.x1 - 0.045 * sx);
      const double cy = (l.box.y1 + l.box.y2) / 2.0;
      const cv::Mat probe = _crop(win_bgr, cx - 0.025, cy - 0.018, cx + 0.025, cy + 0.018);
      const bool already_checked = !probe.empty() && share_in(to_hsv(probe), {38, 90, 120}, {88, 255, 255}) >= 0.08;
      if (!already_checked) info.checkbox = FracPoint{cx, cy};
    }
    if (l.fy >= _cal_y(0.56) && l.fx >= _cal_x(0.5) && common::contains_any(t, {"重新洗炼", "确定", "确认", "重洗"}))
      info.ok = FracPoint{l.fx, l.fy};
  }
  return info;
}

int dialog_kind(const cv::Mat& win_bgr) { return inspect_dialog(win_bgr).kind; }

bool dialog_has_no_remind_hint(const cv::Mat& win_bgr) {
  const cv::Mat strip = calibrated_crop(win_bgr, 0.32, 0.525, 0.72, 0.585);
  if (strip.empty()) return false;
  cv::Mat big;
  cv::resize(strip, big, cv::Size(), 2, 2, cv::INTER_CUBIC);
  const std::string text = ocr_rec_only(big).text;
  return common::contains(text, "不再") || common::contains(text, "提示");
}

}  // namespace familiar_reforge
