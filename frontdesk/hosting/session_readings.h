#pragma once
// What a finished autopilot session leaves for the controller's outcome.

#include "hosting/session_link.h"

namespace autopilot {
class HostingSession;
}

namespace frontdesk::hosting {

// Copies the chores' results off the session after its run.
void read_chore_readings(const autopilot::HostingSession& session, ChoreReadings& readings);
// The add-on steps report their results through the progress callback; the
// keys the outcome reads are kept as readings too.
void note_progress_reading(const nlohmann::json& values, ChoreReadings& readings);

}  // namespace frontdesk::hosting
