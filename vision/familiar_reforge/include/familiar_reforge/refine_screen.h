#pragma once
// The refine screen's layout, its calibration and the pure primitives that
// turn one frame of it into numbers: crops, colour masks, row positions and
// signs, number texts, one row's change and value, region reads, buttons and
// confirm dialogs. Nothing here captures, taps, sleeps or starts a thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>
#include <opencv2/core.hpp>

#include "common/geometry.h"

namespace familiar_reforge {

using common::FracPoint;
using common::FracRegion;

// ---- layout (ratios of the game picture, before calibration) -------------
inline constexpr int PET_ROWS = 6;
inline constexpr std::pair<double, double> PANEL_Y{0.335, 0.725};
inline constexpr std::pair<double, double> ARROW_X{0.855, 0.96};
inline constexpr std::pair<double, double> DELTA_X{0.715, 0.865};
inline constexpr std::pair<double, double> NAME_X{0.04, 0.31};
inline constexpr double ROW_HALF_H = 0.017;
inline constexpr std::pair<double, double> VALUE_X{0.44, 0.728};
inline constexpr FracRegion STONE_LOW_REGION{0.18, 0.772, 0.35, 0.818};
inline constexpr FracRegion STONE_HIGH_REGION{0.64, 0.772, 0.81, 0.818};
inline constexpr FracPoint BTN_REFINE{0.499, 0.86};
inline constexpr FracPoint BTN_REROLL{0.352, 0.857};
inline constexpr FracPoint BTN_REPLACE{0.702, 0.857};
inline constexpr FracPoint BTN_DLG_CANCEL{0.324, 0.617};
inline constexpr FracPoint BTN_DLG_OK{0.676, 0.617};
inline constexpr FracPoint BTN_DLG_NO_REMIND{0.382, 0.557};
inline constexpr FracRegion DLG_TEXT_REGION{0.08, 0.29, 0.94, 0.54};
inline constexpr FracRegion DLG_SCAN_REGION{0.06, 0.29, 0.94, 0.68};
inline constexpr std::array<double, PET_ROWS> FALLBACK_ROW_YS{0.3597, 0.4216, 0.4824, 0.5443, 0.6076, 0.6695};
inline constexpr FracRegion SCAN_PANEL{0.3, 0.26, 1.0, 0.74};
inline constexpr FracRegion SCAN_STONE{0.0, 0.68, 1.0, 0.88};
inline constexpr FracRegion SCAN_BUTTON{0.0, 0.78, 1.0, 0.93};

// ---- colour (8-bit HSV: hue 0..179, inclusive bounds) --------------------
inline constexpr int S_MIN = 90;
inline constexpr int V_MIN = 90;
inline constexpr std::pair<int, int> GREEN_HUE{40, 90};
inline constexpr std::pair<int, int> RED_HUE_LO{0, 12};
inline constexpr std::pair<int, int> RED_HUE_HI{168, 179};

inline constexpr double MAX_PLAUSIBLE_DELTA = 0.99;
// Characters OCR gives in place of a decimal point.
inline constexpr std::string_view DOT_CHARS = "'`\u00b4,\u00b7\u2022\u2219\u3002\u3001:;";

// ---- recognition-only score thresholds -----------------------------------
// The raw change crop must score higher than the cleaned-up and value reads:
// it has no clean-up to make a stray stroke unlikely. A read below them falls
// through to the full read.
inline constexpr double REC_SCORE_STRICT = 0.8;
inline constexpr double REC_SCORE = 0.78;

// ---- confirm dialogs ------------------------------------------------------
inline constexpr int DLG_NONE = 0;
inline constexpr int DLG_REPLACE = 1;
inline constexpr int DLG_REROLL = 2;
inline constexpr int DLG_UNKNOWN = 3;
// Display names by kind, in the order replace, re-roll, unknown; none for DLG_NONE.
const std::vector<std::pair<int, std::string>>& DLG_NAMES();
// The display name of a kind; empty for DLG_NONE or an unknown kind.
std::string dialog_name(int kind);

// ---- calibration ---------------------------------------------------------
struct Calibration {
  double dx = 0.0;
  double dy = 0.0;
  double sx = 1.0;
  double sy = 1.0;
  bool operator==(const Calibration&) const = default;
};
// The calibration in force.
Calibration CALIB();
// Resets the calibration, then takes over "dx", "dy", "sx", "sy" of `calib`
// (numbers, or texts of numbers; anything else keeps the default). Null or
// an empty object gives the identity. Returns a copy of what is in force.
Calibration apply_calibration(const nlohmann::ordered_json& calib);
Calibration apply_calibration();
// The calibration as the settings file stores it.
nlohmann::ordered_json calibration_json(const Calibration& c);

struct TapPoints {
  FracPoint refine, reroll, replace, dlg_ok, dlg_cancel, dlg_no_remind;
};
std::array<double, PET_ROWS> row_ys_calibrated();
TapPoints buttons_calibrated();

// A region OCR line: text, centre and box in ratios of the whole frame.
struct RegionLine {
  std::string text;
  double fx = 0.0;
  double fy = 0.0;
  FracRegion box;
};

struct AttrPair {
  double cur = 0.0;
  double cap = 0.0;
  bool operator==(const AttrPair&) const = default;
};

struct DialogInfo {
  int kind = DLG_UNKNOWN;
  std::optional<FracPoint> checkbox;
  FracPoint ok;
};

struct ButtonMap {
  std::optional<FracPoint> refine, reroll, replace;
};

namespace detail {
double _cal_x(double x);
double _cal_y(double y);

// The ratio box of an image as a view (halves to even, clamped); empty when
// under 2 x 2 pixels.
cv::Mat _crop(const cv::Mat& img, double x1, double y1, double x2, double y2);
// The pixel rectangle _crop cuts; empty when it refuses.
cv::Rect _crop_rect(cv::Size size, double x1, double y1, double x2, double y2);

struct Masks {
  cv::Mat green;  // 0/255, the patch's size
  cv::Mat red;
};
Masks _hsv_masks(const cv::Mat& bgr, bool adaptive = false);
struct MaskCounts {
  int green = 0;
  int red = 0;
  bool operator==(const MaskCounts&) const = default;
};
// countNonZero of both masks of `_hsv_masks`, counted in one pass.
MaskCounts _hsv_counts(const cv::Mat& bgr, bool adaptive = false);

cv::Mat _binarize_colored_text(const cv::Mat& patch);
cv::Mat _binarize_white_text(const cv::Mat& patch);
std::optional<double> _parse_number(std::string_view text, double limit = MAX_PLAUSIBLE_DELTA);
std::optional<AttrPair> _parse_attr_pair_text(std::string_view txt);
bool _valid_attr_pair(std::optional<double> cur, std::optional<double> cap);
std::optional<double> _num(std::string_view s);
bool _is_reroll(std::string_view t);
bool _is_replace(std::string_view t);
bool _is_refine(std::string_view t);
std::optional<double> _delta_mag(std::string_view text);
// Every DOT_CHARS character replaced by ".".
std::string dots_to_points(std::string_view s);

std::vector<RegionLine> _scan_region(const cv::Mat& win_bgr, FracRegion region);
int _sign_in_box(const cv::Mat& win_bgr, FracRegion frac_box);
// (delta, sign) of one row by recognition-only reads.
std::pair<std::optional<double>, int> _read_row_delta_fast(const cv::Mat& win_bgr, double row_y);
}  // namespace detail

// ---- rows ------------------------------------------------------------------
std::optional<std::vector<double>> detect_row_ys(const cv::Mat& win_bgr, int expect = PET_ROWS);
int row_sign(const cv::Mat& win_bgr, double row_y);
bool has_result_deltas(const cv::Mat& win_bgr, const std::vector<double>* row_ys = nullptr);
std::optional<double> read_row_delta(const cv::Mat& win_bgr, double row_y);
std::optional<AttrPair> read_row_value(const cv::Mat& win_bgr, double row_y, bool fast_only = false);

// ---- buttons and dialogs ---------------------------------------------------
ButtonMap find_buttons(const cv::Mat& win_bgr);
// kind "refine", "reroll" or "replace"; none for another kind, without OCR.
std::optional<FracPoint> find_button(const cv::Mat& win_bgr, std::string_view kind);

bool dialog_present(const cv::Mat& win_bgr);
DialogInfo inspect_dialog(const cv::Mat& win_bgr);
int dialog_kind(const cv::Mat& win_bgr);
bool dialog_has_no_remind_hint(const cv::Mat& win_bgr);

}  // namespace familiar_reforge
