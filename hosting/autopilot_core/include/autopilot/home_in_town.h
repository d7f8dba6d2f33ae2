#pragma once
// The task page's entry is drawn only in the town: on the world map the
// search sits at its place.

namespace autopilot {

class SessionCore;

// Back home, and in the town when the world map shows.
bool home_in_town(SessionCore& s);

}  // namespace autopilot
