#pragma once
// The session rig of the core's tests with the screens the add-on steps walk
// through: the home screen with its event entries and the value-event page.

#include <string>
#include <vector>

#include "chores_rig.h"
#include "testing/synthetic.h"

namespace side_chores::test {

using autopilot::test::ChoreRig;
using common::FracPoint;
using common::FracRegion;
using common::OcrLines;

inline const FracPoint VALUE_EVENT_LABEL{0.93, 0.2};
// The entry tap lands 0.026 above its label.
inline const FracRegion VALUE_EVENT_TAP = ChoreRig::near({0.93, 0.174});

inline OcrLines with(OcrLines rows, const OcrLines& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// The home screen with the value-event entry (or without it).
inline OcrLines home_with_entry(bool entry = true) {
  OcrLines rows = autopilot::test::home_rows();
  if (entry) rows.push_back({"超值活动", VALUE_EVENT_LABEL.x, VALUE_EVENT_LABEL.y});
  return rows;
}

// The value-event page showing the event `title`, its top bar holding `tabs`.
inline OcrLines event_page_rows(const std::string& title, const std::vector<std::string>& tabs = {}) {
  OcrLines rows = {{"超值活动", 0.2, 0.03}, {title, 0.12, 0.18}};
  double x = 0.15;
  for (const auto& t : tabs) {
    rows.push_back({t, x, 0.11});
    x += 0.2;
  }
  return rows;
}

// Fills a ratio box around a point with a colour.
inline testkit::Painter paint_at(std::vector<std::pair<FracPoint, testkit::Color>> spots, double rx = 0.1,
                                 double ry = 0.015) {
  return [spots, rx, ry](common::Frame& f) {
    for (const auto& [p, c] : spots) testkit::fill(f, {p.x - rx, p.y - ry, p.x + rx, p.y + ry}, c);
  };
}

inline const testkit::Color BLUE(230, 120, 20);    // hue about 105
inline const testkit::Color GREEN(40, 200, 40);    // hue 60
inline const testkit::Color ORANGE(20, 120, 250);  // hue about 10

struct SideRig : ChoreRig {
  SideRig() {
    s->on_progress = [this](const nlohmann::json& p) { progress.push_back(p); };
  }
};

}  // namespace side_chores::test

namespace side_chores::test {

// The swipes the step made, in order.
inline std::vector<testkit::InputEvent> swipes(ChoreRig& rig) {
  std::vector<testkit::InputEvent> out;
  for (const auto& e : rig.ch().events())
    if (e.kind == testkit::InputEvent::Kind::Swipe) out.push_back(e);
  return out;
}

}  // namespace side_chores::test
