#pragma once
// The refine screen read as attributes: the panel scan, the quality tiers,
// fitting rows onto the six slots, all six attributes, the stone counters,
// the picked rows' changes, the keep-or-re-roll rule and the calibration
// preview. Pure functions of a frame, their arguments and the calibration.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>
#include <opencv2/core.hpp>

#include "familiar_reforge/refine_screen.h"

namespace familiar_reforge {

// ---- tiers -----------------------------------------------------------------
inline constexpr std::string_view TIER_WHITE = "white";
inline constexpr std::string_view TIER_GREEN = "green";
inline constexpr std::string_view TIER_BLUE = "blue";
inline constexpr std::string_view TIER_PURPLE = "purple";
inline constexpr std::string_view TIER_ORANGE = "orange";
inline constexpr std::string_view TIER_ORANGE_MAX = "orange_max";
inline constexpr std::array<std::string_view, 6> TIER_ORDER{TIER_WHITE,  TIER_GREEN,  TIER_BLUE,
                                                            TIER_PURPLE, TIER_ORANGE, TIER_ORANGE_MAX};
inline constexpr std::array<std::string_view, 5> SELECTABLE_TARGET_TIERS{TIER_GREEN, TIER_BLUE, TIER_PURPLE,
                                                                         TIER_ORANGE, TIER_ORANGE_MAX};
inline constexpr std::string_view DEFAULT_TARGET_TIER = TIER_ORANGE_MAX;
// Short Chinese label of a tier key; none for an unknown key.
std::optional<std::string> tier_label(std::string_view tier);
std::optional<double> tier_cap_ratio(std::string_view tier);
std::optional<double> tier_floor_ratio(std::string_view tier);
// Default names of the six attributes, top row first.
const std::array<std::string, PET_ROWS>& default_attr_names();

using Tier = std::optional<std::string>;

// The same for a stored setting: anything but a text gives the default.
std::string normalize_target_tier_setting(const nlohmann::ordered_json& val);
std::string normalize_target_tier(std::optional<std::string_view> val);
int tier_rank(const Tier& tier);
std::optional<double> tier_floor_value(std::string_view target_tier, const Tier& bar_tier, std::optional<double> cap);
std::optional<double> calc_tier_progress(std::optional<double> cur, std::optional<double> cap, const Tier& tier);

// One attribute: value and cap in percent, tier, progress inside the tier;
// `row_y` only on records of scan_attrs.
struct AttrRecord {
  std::optional<double> cur;
  std::optional<double> cap;
  Tier tier;
  std::optional<double> progress;
  std::optional<double> row_y;
  bool operator==(const AttrRecord&) const = default;
};
using Attrs = std::vector<AttrRecord>;

bool row_reached_target(const AttrRecord* attr, std::optional<std::string_view> target_tier);
// (reached, summary) of the picked rows; picks index `attrs`.
std::pair<bool, std::string> all_picks_reached(const Attrs& attrs, const std::vector<int>& picks,
                                               std::optional<std::string_view> target_tier,
                                               const std::vector<std::string>& attr_names = {});

// ---- the panel scan ------------------------------------------------------
struct ScannedRow {
  double cur = 0.0;
  double cap = 0.0;
  double row_y = 0.0;
  std::optional<double> delta_mag;
  int delta_sign = 0;
};

std::vector<ScannedRow> scan_rows(const cv::Mat& win_bgr);
Tier classify_row_tier(const cv::Mat& win_bgr, double row_y, std::optional<double> cur = std::nullopt,
                       std::optional<double> cap = std::nullopt);

namespace detail {
struct SlotFit {
  std::array<std::optional<ScannedRow>, PET_ROWS> places;
  std::vector<double> row_ys;
};
SlotFit _slot_scanned_rows(const std::vector<ScannedRow>& scanned, const std::vector<double>& base_ys);
std::pair<Attrs, std::vector<double>> _read_all_attrs_impl(const cv::Mat& win_bgr,
                                                           const std::optional<std::vector<double>>& row_ys, bool fast);
std::optional<double> _others_gain(const std::vector<std::optional<double>>& others);
}  // namespace detail

// Corrects tiers in place by cap groups; returns the same list.
Attrs& reconcile_attrs_tiers(Attrs& attrs);
Attrs reconcile_attrs_with_baseline(const Attrs& attrs, const Attrs& baseline_attrs);
Attrs scan_attrs(const cv::Mat& win_bgr);

// ---- reading -----------------------------------------------------------
Attrs read_all_attrs(const cv::Mat& win_bgr, const std::optional<std::vector<double>>& row_ys = std::nullopt,
                     bool fast = false);
std::pair<Attrs, std::vector<double>> read_all_attrs_and_ys(const cv::Mat& win_bgr);
std::optional<std::vector<double>> scan_row_ys(const cv::Mat& win_bgr);

struct StoneCounts {
  std::optional<long long> low;
  std::optional<long long> high;
  bool operator==(const StoneCounts&) const = default;
};
StoneCounts read_stones(const cv::Mat& win_bgr);
std::optional<long long> read_stone_count(const cv::Mat& win_bgr, std::optional<FracRegion> region = std::nullopt);
// The owned count of one counter text; exposed for the parsers' tests and fuzzing.
namespace detail {
std::optional<long long> _stone_line_owned(std::string_view text);  // band line
std::optional<long long> _stone_box_owned(std::string_view text);   // fixed-box text
}  // namespace detail

struct RowsRead {
  std::vector<std::optional<double>> deltas;
  std::vector<int> signs;
  std::vector<double> row_ys;
  std::vector<std::optional<double>> others;
};
RowsRead read_rows(const cv::Mat& win_bgr, const std::vector<int>& picks,
                   const std::optional<std::vector<double>>& row_ys = std::nullopt);
RowsRead read_selected(const cv::Mat& win_bgr, const std::vector<int>& picks,
                       const std::optional<std::vector<double>>& row_ys = std::nullopt);

struct Decision {
  bool replace = false;
  std::string reason;
};
Decision decide(const std::vector<std::optional<double>>& deltas, const std::vector<int>& signs,
                const std::optional<std::vector<std::optional<double>>>& others = std::nullopt,
                const Attrs* current_attrs = nullptr, const std::vector<int>* picks = nullptr,
                std::optional<std::string_view> target_tier = std::nullopt);

// ---- calibration preview -----------------------------------------------
struct PreviewRow {
  double y = 0.0;
  int green = 0;
  int red = 0;
  int sign = 0;
  std::optional<double> value;
  std::optional<double> cur;
  std::optional<double> cap;
};
struct FastInspect {
  std::vector<PreviewRow> rows;
  StoneCounts stones;
  std::optional<long long> stone;
};
struct Preview {
  std::vector<double> row_ys;
  bool detected = false;
  std::vector<PreviewRow> rows;
  std::optional<long long> stone;
  StoneCounts stones;
  TapPoints buttons;
};
struct SampleBox {
  std::string label;
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  std::string purpose;  // "color", "ocr", "value" or "stone"
};
Preview inspect(const cv::Mat& win_bgr, bool with_ocr = false);
std::optional<FastInspect> read_fast_inspect(const cv::Mat& win_bgr);
std::vector<SampleBox> sample_boxes();

}  // namespace familiar_reforge
