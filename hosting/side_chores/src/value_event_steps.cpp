#include <optional>
#include <string>

#include "autopilot/session.h"
#include "side_chores/steps.h"
#include "side_chores/toolkit.h"
#include "side_chores/value_event.h"
#include "titan_muster/ocr_frame.h"

#include <opencv2/imgproc.hpp>

namespace side_chores {
namespace {

constexpr double ENTRY_TAP_LIFT = 0.026;
constexpr double TAB_TAP_Y = 0.109;
constexpr int MAX_REVERSE = 4;

struct Drag {
  common::FracPoint from;
  common::FracPoint to;
  double duration;
  int steps;
};
constexpr Drag FORWARD{{0.9, 0.108}, {0.24, 0.108}, 0.55, 18};
constexpr Drag INNER_RETRY{{0.78, 0.108}, {0.2, 0.108}, 0.85, 22};
constexpr Drag REVERSE{{0.22, 0.108}, {0.82, 0.108}, 0.65, 20};

bool drag(Session& s, const Drag& d) { return s._precise_swipe(d.from, d.to, d.duration, d.steps) && s.settle(1.4); }

}  // namespace

void capture_session_error(Session& s, const std::optional<common::OcrLines>& rows) {
  if (s.result._error_snapshot) return;
  s._capture_error_snapshot(rows ? rows : s._last_ocr_lines);
}

std::optional<common::FracPoint> scan_value_event_entry(Session& s) {
  const common::OcrLines rows = s.ocr().value_or(common::OcrLines{});
  if (auto p = find_value_event_entry(rows)) return p;
  if (const auto frame = resize(visual(s), LAYOUT)) {
    for (const EntryStrip& strip : ENTRY_STRIPS) {
      const cv::Mat cut =
          (*frame)(cv::Range(ENTRY_STRIP_TOP, ENTRY_STRIP_BOTTOM), cv::Range(strip.left, strip.left + strip.width));
      cv::Mat big;
      cv::resize(cut, big, cv::Size(), 3.0, 3.0, cv::INTER_LINEAR);
      const auto labels = strip_to_picture(titan_muster::ocr_frame(big), strip);
      if (auto p = find_value_event_entry(labels, strip.left < 300)) return p;
    }
  }
  return find_value_event_entry(rows, true);
}

std::string open_value_event(Session& s, std::string_view name) {
  if (!s.back_home()) return "error";
  auto entry = scan_value_event_entry(s);
  if (!entry && s._ensure_town_view(true)) entry = scan_value_event_entry(s);
  if (!entry) {
    capture_session_error(s);
    s.log("超值活动：主界面未找到「超值活动」入口（目标：" + std::string(name) + "）");
    return "absent";
  }
  if (!tap(s, common::FracPoint{entry->x, entry->y - ENTRY_TAP_LIFT})) return "error";

  const std::string target(name);
  const auto shows_event = [&](const common::OcrLines& r) { return event_title(r, target).has_value(); };
  std::optional<std::vector<std::pair<std::string, long long>>> previous;
  bool retried_inner = false;
  bool reversed = false;
  int reverse_swipes = 0;
  const std::string missing_tab = "超值活动：顶栏未找到「" + target + "」页签";
  for (int pass = 0; pass < MAX_EVENT_SWIPES + 5; ++pass) {
    const auto rows = read_until(s, [](const common::OcrLines& r) { return event_page(r).has_value(); });
    if (!rows) {
      capture_session_error(s);
      return "error";
    }
    if (event_title(*rows, target)) return "ready";
    if (const auto tab = find_event_tab(*rows, target)) {
      if (tap(s, common::FracPoint{tab->x, TAB_TAP_Y}) && read_until(s, shows_event)) return "ready";
      capture_session_error(s);
      return "error";
    }
    const auto strip = event_strip(*rows);
    if (!strip.empty() && previous && strip == *previous) {
      if (!retried_inner && !reversed) {
        retried_inner = true;
        if (!drag(s, INNER_RETRY)) return "error";
        continue;
      }
      if (!reversed) reversed = true;
    }
    previous = strip;
    if (reversed) {
      if (reverse_swipes >= MAX_REVERSE) {
        capture_session_error(s, *rows);
        s.log(missing_tab);
        return "absent";
      }
      ++reverse_swipes;
      if (!drag(s, REVERSE)) return "error";
      continue;
    }
    if (!drag(s, FORWARD)) return "error";
  }
  capture_session_error(s);
  s.log(missing_tab);
  return "absent";
}

}  // namespace side_chores
