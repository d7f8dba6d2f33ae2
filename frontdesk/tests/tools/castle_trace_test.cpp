#include <gtest/gtest.h>

#include "shell/main_window.h"
#include "tests/look/manual_scheduler.h"
#include "tests/runtime/sandbox.h"
#include "tests/tools/tool_fixture.h"
#include "tools/accel_attach.h"
#include "tools/accel_runs.h"
#include "tools/target_cards.h"

namespace {

// The royal-city trace as the program's start places it: with the other
// diagnostics under the per-user logs, never in the program's folder, which
// an installed copy may not be able to write.
TEST(CastleTrace, TheProgramsStartPutsItUnderThePerUserLogs) {
  frontdesk::test::Sandbox box;
  os_bridge::ScopedSimDesktop desk;
  fdtest::FakeKeyboard keyboard;
  fdtest::qt_app();
  frontdesk::shell::MainWindowOptions o;
  const auto data = frontdesk::data_dir();
  o.folders = {data / "settings.json", data, box.app / "assets", data / "logs"};
  o.screen_size = [] { return std::optional<QSize>(QSize(1920, 1080)); };
  auto link = frontdesk::tools::prepare_hotkey_actions(o, keyboard);
  auto window = std::make_unique<frontdesk::shell::MainWindow>(std::move(o));
  frontdesk::tools::attach_hotkey_targets(*window, link);
  frontdesk::tools::AccelRuns* runs = frontdesk::tools::attach_accel_runs(*window);
  ASSERT_NE(runs, nullptr);
  EXPECT_EQ(runs->trace_folder(), box.logs / "diagnostics");
  EXPECT_TRUE(std::filesystem::is_directory(box.logs / "diagnostics"));
  const auto rel = std::filesystem::relative(runs->trace_folder(), box.app);
  EXPECT_TRUE(rel.empty() || *rel.begin() == "..") << runs->trace_folder();
}

}  // namespace
