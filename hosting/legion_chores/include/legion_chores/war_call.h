#pragma once
// Test seam of the war-call icon search.

namespace legion_chores::detail {

// Drops both cached matchers, so the next search reads the template again.
void reset_war_call_matchers();

}  // namespace legion_chores::detail
