#pragma once
// Readers of the pages the shield flow walks: the intel list, the attack
// detail (target and troop total), the popup of a tapped map tile and the
// shield items of the town-boost page. Pure: OCR rows in, a record out; a
// field that cannot be read stays empty rather than guessed.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "autopilot/shield_options.h"
#include "common/geometry.h"
#include "common/ocr_line.h"

namespace autopilot {

// ---- intel list ------------------------------------------------------------------
struct ThreatEntry {
  std::optional<std::string> name;
  std::string kind;  // "出征" (a march or a rally) or "侦查"
  std::optional<TileCoord> target;
  std::optional<long long> arrive;  // seconds until arrival
  double y = 0.0;                   // the status row
  bool operator==(const ThreatEntry&) const = default;
};

// One record per status row, top to bottom. Its arrival and target come from
// the rows from 0.07 above the status row to 0.06 below it (a target within
// 0.03), its name from a row at most 0.07 above it.
std::vector<ThreatEntry> parse_threats(const common::OcrLines& lines);

// The intel list page: "军情" without "来自" at the top and one of its tabs or
// "全部忽略" on the page.
bool is_intel_list(const common::OcrLines& lines);

// ---- attack detail ---------------------------------------------------------------
// The troop total after "部队总计" (or "兵力总计", "总兵力"); none when it is
// hidden behind question marks, unreadable or too large.
std::optional<long long> parse_troop_total(const common::OcrLines& lines);

struct DetailTarget {
  TileCoord coord;
  common::FracPoint tap;  // where the coordinate link is tapped
  bool operator==(const DetailTarget&) const = default;
};
std::optional<DetailTarget> parse_detail_target(const common::OcrLines& lines);

// ---- tile popup ------------------------------------------------------------------
struct TownPopupInfo {
  std::optional<TileCoord> coord;
  std::optional<std::string> name;
  std::optional<common::FracPoint> boost;   // "城镇增益": the own town
  std::optional<common::FracPoint> recall;  // the one recall button
  bool is_mine = false;                     // a resource tile ("采集")
  bool opened = false;                      // a tile popup shows at all
  bool operator==(const TownPopupInfo&) const = default;
};
TownPopupInfo parse_town_popup(const common::OcrLines& lines);

// ---- shield items ----------------------------------------------------------------
struct ShieldItemRow {
  std::string label;  // without white space
  std::optional<common::FracPoint> button;
  bool charge = false;               // the free charge-type shield
  std::optional<std::string> hours;  // duration text of a timed shield
  std::optional<long long> left;     // remaining charges
  double y = 0.0;
  bool operator==(const ShieldItemRow&) const = default;
};
// The rows of the expanded shield list, in the order of their label lines. A
// remaining count that no single piece carries has no value and no button.
std::vector<ShieldItemRow> _shield_rows(const common::OcrLines& lines);

// ---- countdowns ------------------------------------------------------------------
// Seconds of the first countdown of the text with blanks removed: "N天H:"
// (days and hours) or "H:MM:SS" with up to three hour digits; none when there
// is none or it does not fit.
std::optional<long long> shield_countdown_seconds(const std::string& text);

// The row texts joined without separator (what the page tests search).
std::string joined_text(const common::OcrLines& lines);

// "(X, Y)", or "None" for no coordinates.
std::string coord_text(const std::optional<TileCoord>& c);
// "X,Y".
std::string coord_pair(const TileCoord& c);

}  // namespace autopilot
