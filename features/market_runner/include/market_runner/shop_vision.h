#pragma once
// Pure readers of the in-game shop: region OCR, dialogs, pages, the six
// product slots, the next purchase, the refresh button and its decision, and
// the change tests after a tap. None keeps state but the shared matchers.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"
#include "matcher/template_matcher.h"

namespace market_runner {

// ---- region OCR ------------------------------------------------------------------
// One item a caller's OCR gives, in one of three forms: a text at a point
// (ratios of the whole frame), a text with its box's corner points (patch
// pixels when any mean exceeds 1, else frame ratios), or a bare text (placed
// at the region's centre).
struct ScanItem {
  std::string text;
  std::optional<common::FracPoint> at;
  std::optional<std::vector<cv::Point2d>> box;
};
// A caller's OCR: the region form is used when given, else the patch form.
struct OcrFn {
  std::function<std::vector<ScanItem>(const common::Frame& frame, common::FracRegion region)> region;
  std::function<std::vector<ScanItem>(const cv::Mat& patch)> patch;
  explicit operator bool() const { return static_cast<bool>(region) || static_cast<bool>(patch); }
};

struct Crop {
  cv::Mat patch;  // a view of the frame; empty when there is none
  int px1 = 0;
  int py1 = 0;
};

// "assets/shop/<name>" beside the program (a test may point it elsewhere).
std::filesystem::path _shop_asset_path(const std::string& name);
void set_shop_assets_dir(std::optional<std::filesystem::path> dir);
// The shared matcher of a shop template, kept for the life of the process,
// one built from a missing picture included (its `ok` is false).
std::shared_ptr<matcher::NormalizedTemplateMatcher> _get_matcher(const std::string& name);

Crop _crop_frac(const cv::Mat& frame, common::FracRegion region);
common::OcrLines _scan_region(const cv::Mat& frame, common::FracRegion region, const OcrFn& ocr_fn = {},
                              double scale = 2.0);
std::string _compact(std::string_view text);

// ---- dialogs ---------------------------------------------------------------------
struct DialogInfo {
  bool present = false;
  std::string kind = "none";  // "insufficient", "buy_confirm", "buy_item", "unknown"
  std::optional<long long> cost;
  bool is_commander_exp = false;
  std::optional<common::FracPoint> confirm_xy;
  common::FracPoint close_xy = {0.907, 0.336};
  std::string text;
};

common::FracPoint _find_dialog_close_xy(const cv::Mat& frame, const common::OcrLines& lines);
DialogInfo detect_dialog(const cv::Mat& frame, const OcrFn& ocr_fn = {});

// ---- pages -----------------------------------------------------------------------
bool _has_shop_tab(const common::OcrLines& items);
bool _has_home_peer(const common::OcrLines& items);
std::optional<common::FracPoint> _find_shop_entry_xy(const common::OcrLines& items);

struct PageInfo {
  std::string page = "unknown";  // "dialog", "wandering_merchant", "shop_other", "home"
  std::optional<DialogInfo> dialog;
  std::optional<common::FracPoint> tab_xy;
  std::optional<common::FracPoint> shop_xy;
};
PageInfo detect_page(const cv::Mat& frame, const OcrFn& ocr_fn = {});

// ---- product slots ---------------------------------------------------------------
struct SlotInfo {
  int index = 0;
  bool sold_out = true;
  bool is_diamond = false;
  bool affordable = false;
  bool is_teleport = false;
  bool is_commander_exp = false;
  double white_ratio = 0.0;
  double blue_ratio = 0.0;
  double red_ratio = 0.0;
  double diamond_score = 0.0;
  double tp_score = 0.0;
  double cmd_score = 0.0;
  common::FracPoint click_xy;
  std::string action;  // set by select_next_slot
};

// Throws std::invalid_argument "Invalid slot_index: N" outside 0..5.
SlotInfo inspect_slot(const cv::Mat& frame, int slot_index);
std::vector<SlotInfo> inspect_all_slots(const cv::Mat& frame);
// The first slot to buy under the policy, with its action: "teleport",
// "commander_exp_res", "resource" or "commander_exp_diamond".
std::optional<SlotInfo> select_next_slot(const std::vector<SlotInfo>& slots, bool buy_teleport = true,
                                         bool buy_commander_exp = false, const std::set<int>& skip_indices = {});

// ---- refresh ---------------------------------------------------------------------
struct RefreshInfo {
  std::string kind = "unavailable";  // "free", "diamond", "unavailable"
  std::optional<long long> cost;
  bool affordable = false;
  std::string text;
};
RefreshInfo inspect_refresh_button(const cv::Mat& frame, const OcrFn& ocr_fn = {});

struct RefreshDecision {
  std::string action;  // "refresh_free", "refresh_diamond" or "stop"
  std::string reason;
};
RefreshDecision decide_refresh(const std::optional<RefreshInfo>& refresh_info, const nlohmann::json& max_diamond_tier);

// ---- change tests ----------------------------------------------------------------
double slot_patch_diff(const cv::Mat& before, const cv::Mat& after, int slot_index);
double grid_patch_diff(const cv::Mat& before, const cv::Mat& after);
bool refresh_changed(const cv::Mat& before, const cv::Mat& after);

}  // namespace market_runner
