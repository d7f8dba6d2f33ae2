#pragma once
// Cheap signs of an incoming attack that need no OCR: the red glow along the
// screen edges and the watch-tower badge in the right-hand icon column, told
// from the rally flag above it by the white figure inside the icon. The shield
// guard thread, the beast workers and the sessions call these at the same
// time; the caches they fill (templates, glyph masks, miss times) are shared
// and guarded.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"
#include "matcher/template_matcher.h"

namespace autopilot {

// ---- badge column and glyphs ---------------------------------------------------
inline constexpr common::FracRegion SHIELD_COLUMN{0.8, 0.1, 1.0, 0.82};
inline constexpr double GLYPH_SCALES[] = {0.8, 0.9, 1.0, 1.1, 1.2, 1.3};
inline constexpr double SHIELD_GLYPH_SCORE = 0.6;
inline constexpr double SHIELD_GLYPH_MARGIN = 0.12;
inline constexpr double SHIELD_TOWER_SCORE = 0.82;
inline constexpr double SHIELD_TOWER_SCORE_ALERT = 0.65;
// Tower and flag closer than this (frame pixels, any frame size) sit on one icon.
inline constexpr int SHIELD_SAME_ROW_PX = 12;

inline constexpr const char* TOWER_ICON = "incoming_tower.png";
inline constexpr const char* TOWER_GLYPH = "incoming_tower_glyph.png";
inline constexpr const char* RALLY_FLAG = "rally_flag.png";

struct PixelBox {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
  bool operator==(const PixelBox&) const = default;
};

// Best score of a glyph and the centre of its placement in mask pixels;
// (0, 0, 0) when nothing matched.
struct GlyphMatch {
  double score = 0.0;
  int cx = 0;
  int cy = 0;
  bool operator==(const GlyphMatch&) const = default;
};

// The badge column of the frame in pixels (products truncated).
PixelBox _badge_region(const common::Frame& frame);
// 1.0 (CV_32F) where a pixel is white glyph: low saturation and brighter than
// a threshold that follows the picture (86 % of the 99th percentile of the
// low-saturation values, kept between 120 and 215), so a frame darkened by the
// alert still shows the white figure.
cv::Mat _white_mask(const cv::Mat& bgr);
// White mask of the named picture of the shield templates, or none (also for a
// file that failed to read, which is not read again).
std::optional<cv::Mat> _glyph(const std::string& name);
// The glyph at each of GLYPH_SCALES (area resampling) that keeps 5 white
// pixels; empty, and not kept, for a glyph with fewer than 10.
std::vector<cv::Mat> _glyph_scaled(const std::string& name);
// Best normalised correlation of the glyph over the mask; on equal scores the
// earlier (smaller) scale wins.
GlyphMatch _glyph_match(const cv::Mat& mask, const std::string& name);
// The shared matcher of an icon of the shield templates (scales 0.8..1.3, 7 steps).
std::shared_ptr<matcher::TemplateMatcher> _badge_matcher(const std::string& name);
// The shared normalised matcher of a picture in the assets folder.
std::shared_ptr<matcher::NormalizedTemplateMatcher> _norm_matcher(const std::string& asset_name, int ref_width,
                                                                  double scale_min = 0.76, double scale_max = 1.32,
                                                                  int scale_steps = 9);

// ---- red edge glow -------------------------------------------------------------
// Red along both sides over most of their height and along the top or the
// bottom. False for anything that is not an 8-bit picture of three or four
// channels of at least 20 x 20 pixels.
bool screen_red_glow(const common::Frame& frame);
// The edge glow, or else the mining module's red alert; an error of the
// latter leaves the edge glow to decide.
bool red_alert_seen(const common::Frame& frame);

// ---- incoming badge --------------------------------------------------------------
struct TowerHit {
  double x = 0.0;  // centre, ratios of the frame
  double y = 0.0;
  double score = 0.0;
  bool operator==(const TowerHit&) const = default;
};

struct BadgeReading {
  double x = 0.0;
  double y = 0.0;
  long long seconds = 0;  // 0: no countdown read
  bool operator==(const BadgeReading&) const = default;
};

// Whether the glyph stage decides: the tower glyph reaches SHIELD_GLYPH_SCORE
// and the flag glyph is not nearly as good on the same row.
bool _glyph_stage_decides(const GlyphMatch& tower, const GlyphMatch& flag);
// Whether the icon template stage keeps the tower: the flag icon did not match
// on its row at least as well.
bool _template_stage_keeps(const matcher::MatchResult& tower, const matcher::MatchResult& flag);
// The watch-tower icon, or none. None too for a picture too small to have a
// badge column, and when the templates are missing (logged once per file).
std::optional<TowerHit> _find_tower(const common::Frame& frame);
// The icon templates' threshold: lowered while the red alert darkens the picture.
double _tower_score_threshold(const common::Frame& frame);
bool incoming_badge_candidate(const common::Frame& frame);
// The tower and the HH:MM:SS countdown just below it; none unless both show.
std::optional<BadgeReading> incoming_badge(const common::Frame& frame, const common::OcrLines& lines);
// Seconds of the first line that reads as the countdown just below a tower
// centred at (fx, fy); none when no line does.
std::optional<long long> _badge_countdown(const common::OcrLines& lines, double fx, double fy);

// ---- badge-miss captures ---------------------------------------------------------
inline constexpr double BADGE_MISS_INTERVAL = 600.0;
// While the red alert shows but no badge was recognised: the best tower score
// to the log and the frame to logs/shield_miss, at most once per key every 10
// minutes. Never throws.
void log_badge_miss(const common::Frame& frame, const std::string& key,
                    const std::function<void(const std::string&)>& log);

namespace detail {
// Test seams. None: the matcher's assets folder; the real image writer.
void set_shield_assets_dir(std::optional<std::filesystem::path> dir);
std::filesystem::path shield_assets_dir();
using MissWriter = std::function<bool(const std::filesystem::path&, const cv::Mat&)>;
void set_miss_writer(MissWriter writer);
// Forgets the capture times of every key.
void reset_badge_misses();
}  // namespace detail

}  // namespace autopilot
