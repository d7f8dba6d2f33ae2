// Where the queue sidebar's tabs are, in the older two-tab layout and the
// newer three-tab one.

#include <array>

#include "common/text.h"
#include "autopilot/recognition.h"

namespace autopilot {

namespace {

constexpr std::array<std::string_view, 6> TOWN_CHARS = {"城", "诚", "镇", "慎", "填", "址"};
constexpr std::string_view WILD_LABEL = "野外";
constexpr std::string_view DAILY_LABEL = "日常";
constexpr std::string_view THREE_TAB_MARKER = "完成任务后隐藏";

bool in_tab_row(const OcrRow& r) { return r.y >= 0.18 && r.y <= 0.25; }
bool short_label(const OcrRow& r) { return common::cp_len(common::strip(r.text)) <= 4; }

bool town_label(const OcrRow& r) { return common::contains_any(r.text, TOWN_CHARS); }
bool wild_label(const OcrRow& r) { return common::contains(r.text, WILD_LABEL); }
bool daily_label(const OcrRow& r) { return common::contains(r.text, DAILY_LABEL); }

// A tab label: right word, x in its band, in the tab row, short.
template <typename Label>
bool tab(const OcrRow& r, Label label, bool x_ok) {
  return label(r) && x_ok && in_tab_row(r) && short_label(r);
}
bool between(double v, double lo, double hi) { return v >= lo && v <= hi; }

bool marker(const OcrRow& r) {
  return r.x < 0.6 && r.y >= 0.66 && r.y <= 0.75 && common::contains(common::remove_spaces(r.text), THREE_TAB_MARKER);
}

template <typename Test>
bool any_row(const OcrRows& rows, Test test) {
  for (const OcrRow& r : rows)
    if (test(r)) return true;
  return false;
}

template <typename Test>
common::FracPoint first_or(const OcrRows& rows, Test test, common::FracPoint fallback) {
  for (const OcrRow& r : rows)
    if (test(r)) return {r.x, r.y};
  return fallback;
}

}  // namespace

bool is_three_tab_sidebar(const common::OcrLines& lines) {
  OcrRows rows = _as_rows(lines);
  if (any_row(rows, [](const OcrRow& r) { return tab(r, daily_label, between(r.x, 0.38, 0.65)); })) return true;
  if (any_row(rows, [](const OcrRow& r) { return tab(r, wild_label, between(r.x, 0.2, 0.38)); })) return true;
  return any_row(rows, marker);
}

bool has_queue_tabs(const common::OcrLines& lines) {
  OcrRows rows = _as_rows(lines);
  bool town = any_row(rows, [](const OcrRow& r) { return tab(r, town_label, r.x < 0.35); });
  bool wild = any_row(rows, [](const OcrRow& r) { return tab(r, wild_label, r.x < 0.6); });
  bool daily = any_row(rows, [](const OcrRow& r) { return tab(r, daily_label, between(r.x, 0.38, 0.65)); });
  return int(town) + int(wild) + int(daily) >= 2;
}

std::optional<common::FracPoint> queue_tab_pos(const common::OcrLines& lines, std::string_view key,
                                               std::optional<bool> three_tabs) {
  OcrRows rows = _as_rows(lines);
  bool three = three_tabs ? *three_tabs : is_three_tab_sidebar(rows);
  if (!three) {
    if (key == "town") return BTN_TAB_TOWN;
    if (key == "wild") return BTN_TAB_WILD;
    return std::nullopt;
  }
  if (key == "town")
    return first_or(
        rows, [](const OcrRow& r) { return tab(r, town_label, r.x < 0.22); }, BTN_TAB_TOWN_3);
  if (key == "wild")
    return first_or(
        rows, [](const OcrRow& r) { return tab(r, wild_label, between(r.x, 0.21, 0.41)); }, BTN_TAB_WILD_3);
  if (key == "daily")
    return first_or(
        rows, [](const OcrRow& r) { return tab(r, daily_label, between(r.x, 0.41, 0.63)); }, BTN_TAB_DAILY_SIDE);
  return std::nullopt;
}

}  // namespace autopilot
