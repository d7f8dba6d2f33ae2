#pragma once
// The value-event page ("超值活动"): its entry on the home screen, the page
// title, the title of the event shown and the tabs of its top bar. Readers
// only: each gives a position or none, never a guess between candidates.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/geometry.h"
#include "common/ocr_line.h"
#include "side_chores/toolkit.h"

namespace side_chores {

inline const Words VALUE_EVENT_WORDS = {"超值活动", "超植活动", "超值话动", "超直活动", "超置活动"};
inline constexpr common::FracRegion VALUE_EVENT_BOX{0.68, 0.1, 0.99, 0.38};
inline constexpr common::FracRegion EVENT_TAB_BAR{0.04, 0.065, 0.98, 0.155};
inline constexpr int MAX_EVENT_SWIPES = 16;

// The entry label on the home screen, also cut short or misread; with
// `allow_merged` also inside a line joined with a neighbouring label.
std::optional<common::FracPoint> find_value_event_entry(const common::OcrLines& rows, bool allow_merged = false);
// The page title at the top left.
std::optional<common::FracPoint> event_page(const common::OcrLines& rows);
// The title of the event shown, exactly `name`; none off the page.
std::optional<common::FracPoint> event_title(const common::OcrLines& rows, std::string_view name);
// The tab label `name` in the top bar: exact, or the only label holding it
// with at most three characters more.
std::optional<common::FracPoint> find_event_tab(const common::OcrLines& rows, std::string_view name);
// What the top bar shows: (cleaned text, x in hundredths) of its lines.
std::vector<std::pair<std::string, long long>> event_strip(const common::OcrLines& rows);

// A strip of the right edge that the entry scan reads again enlarged
// (columns of the 403x716 layout).
struct EntryStrip {
  int left;
  int width;
};
inline constexpr std::array<EntryStrip, 2> ENTRY_STRIPS = {{{338, 65}, {274, 129}}};
inline constexpr int ENTRY_STRIP_TOP = 70;
inline constexpr int ENTRY_STRIP_BOTTOM = 275;
// Lines of an enlarged strip read as ratios of the strip, mapped back to
// ratios of the whole picture.
common::OcrLines strip_to_picture(const common::OcrLines& strip_lines, EntryStrip strip);

}  // namespace side_chores
