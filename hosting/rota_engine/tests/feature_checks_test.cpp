#include <gtest/gtest.h>

#include "rota_engine/feature_checks.h"

namespace rota_engine {
namespace {

auto flag(bool v) {
  return [v] { return v; };
}

TEST(StandaloneMode, NothingRunning) {
  EXPECT_EQ(standalone_mode(FeatureRoot{}), std::nullopt);
  EXPECT_FALSE(hosting_busy(FeatureRoot{}));
}

struct ModeCase {
  const char* what;
  FeatureRoot root;
  std::optional<std::string> want;
};

FeatureRoot with(auto&& set) {
  FeatureRoot r;
  set(r);
  return r;
}

class StandaloneTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(StandaloneTable, NamesTheFeatureThatHoldsTheWindows) {
  EXPECT_EQ(standalone_mode(GetParam().root), GetParam().want) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandaloneTable,
    ::testing::Values(ModeCase{"beast flag", with([](FeatureRoot& r) { r.beast_active = true; }), "独立巨兽"},
                      ModeCase{"beast worker still active", with([](FeatureRoot& r) {
                                 r.titan_runners_active = {flag(false), flag(true)};
                               }),
                               "独立巨兽"},
                      ModeCase{"beast thread still alive",
                               with([](FeatureRoot& r) { r.beast_threads_alive = {flag(true)}; }), "独立巨兽"},
                      ModeCase{"stopped beast workers", with([](FeatureRoot& r) {
                                 r.titan_runners_active = {flag(false)};
                                 r.beast_threads_alive = {flag(false)};
                               }),
                               std::nullopt},
                      ModeCase{"beast before mining", with([](FeatureRoot& r) {
                                 r.beast_active = true;
                                 r.mining_active = true;
                               }),
                               "独立巨兽"},
                      ModeCase{"mining flag", with([](FeatureRoot& r) { r.mining_active = true; }), "独立采矿"},
                      ModeCase{"mining worker still active", with([](FeatureRoot& r) {
                                 r.mining_worker_active = [] { return std::optional<bool>(true); };
                               }),
                               "独立采矿"},
                      ModeCase{"mining worker without a flag", with([](FeatureRoot& r) {
                                 r.mining_worker_active = [] { return std::optional<bool>(); };
                               }),
                               std::nullopt}));

FeatureRoot window_root(bool enabled, bool session, std::size_t engines, std::size_t closing = 0) {
  FeatureRoot r;
  r.closing_sessions = closing;
  r.hosting_window.emplace();
  r.hosting_window->host_enabled = flag(enabled);
  r.hosting_window->session_running = flag(session);
  r.hosting_window->live_engines = [engines] { return engines; };
  return r;
}

TEST(HostingBusy, WindowStates) {
  EXPECT_FALSE(hosting_busy(window_root(false, false, 0)));
  EXPECT_TRUE(hosting_busy(window_root(false, false, 0, 1)));
  EXPECT_TRUE(hosting_busy(window_root(false, false, 1)));
  EXPECT_TRUE(hosting_busy(window_root(false, true, 0)));
  EXPECT_TRUE(hosting_busy(window_root(true, false, 0)));
  FeatureRoot closing_only;
  closing_only.closing_sessions = 2;
  EXPECT_TRUE(hosting_busy(closing_only));
}

}  // namespace
}  // namespace rota_engine
