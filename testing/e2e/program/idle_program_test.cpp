// An account that waits between its tasks, through the program on the
// simulated game: what its window's bar says, and the alliance help that
// looks every two minutes while the game stands on the world map.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "familiar_reforge/ocr.h"
#include "program_day.h"
#include "program_rig.h"
#include "sim_day.h"

namespace programtest {
namespace {

class IdleProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!familiar_reforge::get_ocr()) GTEST_FAIL() << "no OCR engine: " << familiar_reforge::ocr_error().value_or("");
  }
};

// The text of each window bar of the account table.
std::vector<std::string> window_bars(HostingWindow* h) {
  std::vector<std::string> out;
  for (QWidget* w : h->findChildren<QWidget*>("window_cell"))
    if (auto* cell = dynamic_cast<frontdesk::hosting::InfoCell*>(w))
      for (const auto& l : cell->lines()) out.push_back(l);
  return out;
}

// No task is switched on: after its scan the account waits, and the player
// has gone to the world map. The help is looked for there every two
// minutes and left, as the game shows it: no tap, no way back to the town,
// no error line and no error snapshot each time. The window's bar keeps its
// scan summary: no account scan was made.
TEST_F(IdleProgram, AnAccountWaitingOnTheWorldMapIsLeftThereQuietlyAndItsBarKeepsItsSummary) {
  ProgramRig rig(1, nlohmann::ordered_json::object(), 1, true);
  rig.settings_text(devsim::day_settings(rig.world(), {"no_task_at_all"}).dump(2));
  auto& w = rig.world().windows()[0];
  const int code = rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    r.pump(400);
    const auto before_start = window_bars(h);
    ASSERT_EQ(before_start.size(), 1u);
    EXPECT_EQ(before_start[0], w.title + "  ·  未扫描账号");
    // Nothing is next before the first start: the state cell has no second text.
    const auto state_lines = [&r] {
      const auto rows = r.table_rows();
      return rows.size() == 1 && rows[0].second.size() == 6
                 ? std::vector<std::string>{rows[0].second[4], rows[0].second[5]}
                 : std::vector<std::string>{};
    };
    EXPECT_EQ(state_lines(), (std::vector<std::string>{"等待首次扫描", ""}));
    ProgramRig::click(h->btn_master());
    ASSERT_TRUE(r.pump_until([&] { return devsim::sessions_running(r.controller()); }, 600'000)) << r.trail();
    EXPECT_EQ(window_bars(h), before_start) << "while its account is scanned";
    ASSERT_TRUE(run_day(
        r, [&] { return r.logged("进入待机"); }, 3600, 600))
        << r.trail();
    r.pump(400);
    EXPECT_EQ(window_bars(h), before_start) << "with its account known";

    // The player opens the world map.
    ASSERT_EQ(w.device->current(), "home");
    w.device->touch("DOWN", {0.9, 0.959});
    w.device->touch("UP", {0.9, 0.959});
    ASSERT_EQ(w.device->current(), "map");
    const std::size_t lines = r.hosting_lines().size();
    const std::size_t snapshots = snapshot_files(r.root());
    const int caps = w.device->screencaps();
    run_day(
        r, [] { return false; }, 12 * 60, 600);
    const auto after = r.hosting_lines();
    EXPECT_EQ(count_from(after, lines, "[错误]"), 0u) << r.trail();
    EXPECT_EQ(count_from(after, lines, "联盟帮助"), 0u) << r.trail();
    EXPECT_EQ(snapshot_files(r.root()), snapshots);
    // It looked (each look captures the screen) and stayed where the player left it.
    EXPECT_GE(w.device->screencaps() - caps, 4) << r.trail();
    EXPECT_EQ(w.device->current(), "map");
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty(); }, 600'000);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace programtest
