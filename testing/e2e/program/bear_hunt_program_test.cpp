// The bear hunt as the user starts it: the program's own start, the
// automation window opened from its tile, the simulated emulator window
// ticked in the window choice, the bear switch and the start button clicked.
// The hunt phase's session recalls the gathering march, joins the lowest
// rally with the first formation and sees the rally march in the sidebar,
// all read by the real OCR from the device's screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../bear_world.h"
#include "common/clock.h"
#include "familiar_reforge/ocr.h"
#include "program_rig.h"
#include "ursa_raid/constants.h"

namespace programtest {
namespace {

// The first window's device plays the bear hunt's screens in place of the
// status-scan world.
std::shared_ptr<e2e::BearGame> play_bear(ProgramRig& rig) {
  devsim::SimWindow& w = rig.world().windows()[0];
  const std::filesystem::path dir = rig.root() / "devices" / "emu1";
  w.device.reset();
  w.device = std::make_unique<testkit::SimulatedDevice>(dir, 540, 960);
  testkit::ScreenScript script;
  e2e::describe_bear(script);
  w.device->load(script);
  auto game = std::make_shared<e2e::BearGame>();
  e2e::follow_game(*w.device, game);
  return game;
}

TEST(BearHuntProgram, TheBearPhaseRecallsAGathererJoinsTheLowestRallyAndSeesItInTheSidebar) {
  if (!familiar_reforge::get_ocr()) GTEST_FAIL() << "no OCR engine: " << familiar_reforge::ocr_error().value_or("");
  ProgramRig rig(1);
  // The hunt started this minute and lasts two hours: hosting is in its hunt
  // phase from the first dispatch.
  rig.settings_text(
      nlohmann::json{{"auto_bear", {{"time", common::clock_text(common::now(), "%H:%M")}, {"minutes", 120}}}}.dump());
  auto game = play_bear(rig);
  testkit::SimulatedDevice& device = *rig.world().windows()[0].device;
  const auto count = [&device](const std::string& screen) {
    const auto h = device.history();
    return static_cast<int>(std::count(h.begin(), h.end(), screen));
  };
  const auto trail = [&device] {
    std::string t;
    for (const auto& l : device.history()) t += l + " ";
    return t;
  };
  const int code = rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0}));
    r.pump(400);
    QCheckBox* bear = h->switch_box("bear");
    ASSERT_NE(bear, nullptr);
    if (!bear->isChecked()) QTest::mouseClick(bear, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_TRUE(bear->isChecked());
    // Under Wine the offscreen platform keeps its own 800 x 600 screen (a
    // drive's colon cannot name the desk's screen file there), where the
    // window opens 720 px wide and the bar leaves 开始托管 no room.
    if (h->width() < 1280) {
      h->resize(1280, h->height());
      r.pump(100);
    }
    ASSERT_GT(h->btn_master()->width(), 0);
    ProgramRig::click(h->btn_master());
    const bool ended = r.pump_until(
        [&] { return r.logged("打熊低保完成") || r.logged("打熊结束") || r.logged("打熊低保：已向"); }, 3'600'000, 360);
    EXPECT_TRUE(ended) << r.trail() << trail();

    // The full queue was freed by recalling the gathering march.
    EXPECT_TRUE(r.logged("打熊：队列已满：召回剩余 40 分钟的采集队，空出 1 个队列")) << r.trail();
    EXPECT_EQ(count("recall_confirm"), 1) << trail();
    // The lowest rally was joined; no other card's march page opened.
    EXPECT_EQ(count(e2e::march_name(2)), 1) << trail();
    EXPECT_EQ(count(e2e::march_name(0)) + count(e2e::march_name(1)), 0) << trail();
    EXPECT_TRUE(r.logged("侧栏确认上车成功：冰河，集结剩 140 秒")) << r.trail();
    EXPECT_TRUE(r.logged("打熊低保完成：已上 1 车")) << r.trail();
    EXPECT_EQ(game->stage.load(), 2);
    // The first formation was chosen before the march tap.
    const auto cmds = device.commands();
    const auto at = [](common::FracPoint p) {
      return "input tap " + std::to_string(std::lround(p.x * 540)) + " " + std::to_string(std::lround(p.y * 960));
    };
    const auto slot = std::find(cmds.begin(), cmds.end(), at(ursa_raid::BEAR_SLOT_POS[0].pos));
    const auto march = std::find(cmds.begin(), cmds.end(), at(ursa_raid::BEAR_MARCH_POS));
    ASSERT_NE(slot, cmds.end());
    ASSERT_NE(march, cmds.end());
    EXPECT_LT(slot - cmds.begin(), march - cmds.begin());
    ProgramRig::click(h->btn_stop());
    r.pump_until([&] { return r.engines().empty() && !r.controller().host_session(); }, 20'000, 30);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace programtest
