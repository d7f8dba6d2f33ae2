#pragma once
// Pure screen recognition: facts about the game screen from one frame or the
// OCR rows read off it. Nothing here captures, taps, logs or keeps state.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"

namespace autopilot {

// ---- OCR rows --------------------------------------------------------------
// A row is (text, x, y) with x and y as ratios of the game picture.
using OcrRow = common::OcrLine;
using OcrRows = common::OcrLines;

// The rows of `lines`, in their order, as a new list; nothing is filtered.
OcrRows _as_rows(const common::OcrLines& lines);
OcrRows _as_rows(const std::optional<common::OcrLines>& lines);
// Lines kept as JSON (saved snapshots, fixtures): an array of [text, x, y]
// triples; null gives no rows. A text other than a string takes its JSON text
// form; x and y may be numbers or decimal texts. Throws std::invalid_argument
// for lines nested deeper than common::JSON_MAX_DEPTH, an element that is not
// a triple or a coordinate that is no number.
OcrRows _as_rows(const nlohmann::json& lines);

// ---- same picture and two-button dialog ------------------------------------
inline constexpr double SAME_SCREEN_TOLERANCE = 6.0;
// True when the mean difference of 96 x 160 thumbnails is below `tolerance`;
// false whenever the frames cannot be compared.
bool same_screen(const common::Frame& a, const common::Frame& b, double tolerance = SAME_SCREEN_TOLERANCE);
// Centre of the orange (cancel) button of an orange/blue two-button dialog,
// or none unless exactly one button blob of each colour sits in line.
std::optional<common::FracPoint> dialog_cancel_button(const common::Frame& bgr);

// ---- queue sidebar tabs ----------------------------------------------------
inline constexpr common::FracPoint BTN_TAB_TOWN{0.168, 0.211};
inline constexpr common::FracPoint BTN_TAB_WILD{0.471, 0.211};
inline constexpr common::FracPoint BTN_TAB_TOWN_3{0.109, 0.211};
inline constexpr common::FracPoint BTN_TAB_WILD_3{0.311, 0.211};
inline constexpr common::FracPoint BTN_TAB_DAILY_SIDE{0.517, 0.211};

// The newer layout with tabs "town", "wild" and "daily".
bool is_three_tab_sidebar(const common::OcrLines& lines);
// At least two of the sidebar's tab labels are in the tab row.
bool has_queue_tabs(const common::OcrLines& lines);
// Where to tap tab `tab` ("town", "wild", "daily"); `three_tabs` forces the
// layout, none reads it from the rows. None when the layout has no such tab.
std::optional<common::FracPoint> queue_tab_pos(const common::OcrLines& lines, std::string_view tab,
                                               std::optional<bool> three_tabs = std::nullopt);

// ---- screen classifier -----------------------------------------------------
// Kinds of the open queue sidebar, one per tab.
inline constexpr std::array<std::string_view, 3> SIDEBAR_SCREENS = {"town_queue", "wild_queue", "daily_queue"};
bool is_sidebar_screen(std::string_view kind);

// Entry names of the sidebar's daily tab.
inline constexpr std::array<std::string_view, 16> DAILY_SIDEBAR_KEYWORDS = {
    "竞技场",       "雪原游历", "游历补给", "宠物寻宝",     "地心探险", "生命结晶收集", "生命之树", "晨曦回礼",
    "探险挂机收益", "联盟捐献", "联盟激励", "每日活跃激励", "灯塔情报", "仓库补给",     "我的奖励", "丰盛的招待"};

// One of: maintenance, disconnected, enter_game, kicked, role_login,
// role_manager, exit_confirm, liked, welcome_back, intel, profile, resource,
// wild_queue, town_queue, daily_queue, idle_reward, daily, chapter, growth,
// recruit, explore, home, unknown.
std::string classify(const common::OcrLines& lines);

// ---- exit-game confirm box -------------------------------------------------
// Notices that hold exit words without asking to exit; cut out first.
inline constexpr std::array<std::string_view, 3> NON_EXIT_PHRASES = {"退出游戏后", "仅在退出游戏", "仅在退出"};
// The text without white space and without the phrases above.
std::string _strip_non_exit_phrases(std::string_view s);
bool is_exit_confirm(const common::OcrLines& lines);

// ---- active sidebar tab ----------------------------------------------------
inline constexpr std::array<std::pair<std::string_view, common::FracRegion>, 3> SIDEBAR_TAB_REGIONS = {{
    {"town", {0.04, 0.196, 0.18, 0.226}},
    {"wild", {0.24, 0.196, 0.38, 0.226}},
    {"daily", {0.45, 0.196, 0.59, 0.226}},
}};
// The highlighted tab ("town", "wild", "daily"), by the brightness of the tab
// areas on a three-tab sidebar, else by the classifier; none when neither says.
// `frame` may be empty.
std::optional<std::string> active_queue_tab(const common::OcrLines& lines, const common::Frame& frame);

// ---- resource overview and entry labels ------------------------------------
struct ResourceRow {
  std::string_view name;
  double y;
};
inline constexpr std::array<ResourceRow, 4> RESOURCE_ROWS = {{{"肉", 0.41}, {"木", 0.5}, {"煤", 0.59}, {"铁", 0.68}}};

// One resource of the overview; texts as read, no number parsed.
struct ResourceRecord {
  std::string name;
  std::optional<std::string> have;
  std::optional<std::string> safe;
  std::optional<std::string> produce;
  bool operator==(const ResourceRecord&) const = default;
};
// {"name", "have", "safe", "produce"} in this order, null for no value.
nlohmann::ordered_json resource_json(const ResourceRecord& r);

// Always four records, in the order of RESOURCE_ROWS.
std::vector<ResourceRecord> parse_resources(const common::OcrLines& lines);
// A sidebar entry label without OCR debris in front.
std::string _clean_label(std::string_view t);

// ---- whole-frame OCR -------------------------------------------------------
// All text of the frame as ratio lines. With `deep`, a read that names no
// screen is followed by reads of the enlarged, then binarised, middle band
// looking for the exit-game confirm box. An empty frame gives no lines.
common::OcrLines ocr_frame(const common::Frame& bgr, bool deep = true);

}  // namespace autopilot
