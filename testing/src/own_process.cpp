#include "testing/own_process.h"

#include <gtest/gtest.h>

#include <memory>

#include "../fake_tools/sim_link.h"
#include "common/paths.h"
#include "common/process.h"
#include "testing/scoped_env.h"

namespace testkit {

bool in_a_process_of_its_own(const std::vector<std::pair<std::string, std::optional<std::string>>>& env, double limit_s,
                             const std::optional<std::filesystem::path>& cwd) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!test) {
    ADD_FAILURE() << "not inside a test";
    return false;
  }
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  if (get_env(OWN_PROCESS_TEST) == name) return true;

  std::vector<std::unique_ptr<ScopedEnv>> set;
  set.push_back(std::make_unique<ScopedEnv>(OWN_PROCESS_TEST, name));
  // A shard of a sharded run would leave the one test out.
  set.push_back(std::make_unique<ScopedEnv>("GTEST_TOTAL_SHARDS", std::nullopt));
  set.push_back(std::make_unique<ScopedEnv>("GTEST_SHARD_INDEX", std::nullopt));
  for (const auto& [variable, value] : env) set.push_back(std::make_unique<ScopedEnv>(variable.c_str(), value));
  common::ProcessOptions options;
  options.timeout = limit_s;
  if (cwd) options.cwd = common::path_utf8(*cwd);
  common::CompletedProcess done;
  try {
    done = common::run_process({common::path_utf8(sim_link::self_path()), "--gtest_filter=" + name}, options);
  } catch (const common::ProcessTimeout&) {
    ADD_FAILURE() << "the run of " << name << " did not end within " << limit_s << " s";
    return false;
  }
  const std::string out = done.stdout_bytes + done.stderr_bytes;
  // A test that skipped is not among those passed.
  const bool passed = done.returncode == 0 && out.find("[  PASSED  ] 1 test.") != std::string::npos;
  EXPECT_TRUE(passed) << "the run of " << name << " (exit " << done.returncode << "):\n" << out;
  return false;
}

}  // namespace testkit
