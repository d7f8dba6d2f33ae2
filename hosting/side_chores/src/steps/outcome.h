#pragma once
// What a step leaves for the hosting controller besides its result: one field
// through the session's progress report.

#include <string>

#include <nlohmann/json.hpp>

#include "autopilot/session.h"

namespace side_chores {

inline void report_outcome(autopilot::SessionCore& s, const std::string& key, const nlohmann::json& value) {
  if (s.on_progress) s.on_progress(nlohmann::json{{key, value}});
}

}  // namespace side_chores
