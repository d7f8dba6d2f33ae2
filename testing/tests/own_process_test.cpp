#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/paths.h"
#include "testing/own_process.h"
#include "testing/scoped_env.h"

namespace {

constexpr const char* PARENT_HOME = "VEXO_OWN_PROCESS_PARENT_HOME";

bool started_own_run() { return testkit::in_a_process_of_its_own(); }

// The body runs in another process, which has a per-user folder of its own
// and the variables it was given; this run gets the variables back as they
// were.
TEST(OwnProcess, TheBodyRunsInANewProcessWithTheVariablesItWasGiven) {
  const std::string home = common::path_utf8(common::user_base_dir());
  if (!testkit::in_a_process_of_its_own({{PARENT_HOME, home}})) {
    EXPECT_EQ(testkit::get_env(PARENT_HOME), std::nullopt);
    EXPECT_EQ(testkit::get_env(testkit::OWN_PROCESS_TEST), std::nullopt);
    return;
  }
  const auto parent = testkit::get_env(PARENT_HOME);
  ASSERT_TRUE(parent) << "the variable did not reach the run";
  EXPECT_NE(*parent, home) << "the body ran in the process that started it";
}

// A failure of the body fails the test, with the run's own words.
TEST(OwnProcess, AFailureInItsRunFailsTheTest) {
  if (testkit::get_env(testkit::OWN_PROCESS_TEST)) {
    ADD_FAILURE() << "the planted failure";
    return;
  }
  EXPECT_NONFATAL_FAILURE(started_own_run(), "the planted failure");
}

// A body that skips has not checked what it is there for.
TEST(OwnProcess, ASkipInItsRunFailsTheTest) {
  if (testkit::get_env(testkit::OWN_PROCESS_TEST)) GTEST_SKIP() << "the planted skip";
  EXPECT_NONFATAL_FAILURE(started_own_run(), "the planted skip");
}

// A run whose test passed but that ends with a failure's code (a leak the
// sanitizer found at its exit) fails the test.
TEST(OwnProcess, ARunThatEndsWithAFailuresCodeFailsTheTest) {
  if (testkit::get_env(testkit::OWN_PROCESS_TEST)) {
    std::atexit([] { std::_Exit(3); });
    return;
  }
  EXPECT_NONFATAL_FAILURE(started_own_run(), "(exit 3)");
}

}  // namespace
