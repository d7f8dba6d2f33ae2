#include "autopilot/run_state.h"

#include <gtest/gtest.h>

namespace {

using autopilot::run_state_name;
using autopilot::run_state_named;
using autopilot::RunState;

// The names are what the logs, the page's trail and the rigs print: they
// must not drift from the texts the states had before they were an enum.
TEST(RunStateTest, EachStateKeepsItsName) {
  EXPECT_EQ(run_state_name(RunState::idle), "idle");
  EXPECT_EQ(run_state_name(RunState::running), "running");
  EXPECT_EQ(run_state_name(RunState::done), "done");
  EXPECT_EQ(run_state_name(RunState::waiting), "waiting");
  EXPECT_EQ(run_state_name(RunState::error), "error");
}

TEST(RunStateTest, ANameReadsBackAsItsState) {
  for (const auto& [state, name] : autopilot::RUN_STATE_NAMES) EXPECT_EQ(run_state_named(name), state) << name;
}

TEST(RunStateTest, ANameNoStateHasReadsAsNone) {
  EXPECT_EQ(run_state_named(""), std::nullopt);
  EXPECT_EQ(run_state_named("Running"), std::nullopt);
  EXPECT_EQ(run_state_named("stopped"), std::nullopt);
}

}  // namespace
