#pragma once
// What a step leaves for the hosting controller besides its result: its
// typed report in the session's result.

#include <utility>

#include "autopilot/session.h"

namespace side_chores {

inline void report_outcome(autopilot::SessionCore& s, autopilot::ChoreReport report) {
  s.result.chore_report = std::move(report);
}

}  // namespace side_chores
