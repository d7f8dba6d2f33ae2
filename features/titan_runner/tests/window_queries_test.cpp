#include "titan_runner/window_queries.h"

#include <gtest/gtest.h>

#include "os_bridge/sim_desktop.h"

namespace titan_runner {
namespace {

TEST(IsEmulatorWindow, MatchesProcessNameHintsByContainment) {
  struct Case {
    const char* exe;
    bool emulator;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Netease\\MuMu\\MuMuPlayer.exe", true},
      {"D:\\leidian\\LDPlayer9\\dnplayer.exe", true},
      {"C:\\x\\qemu-system.exe", true},
      {"C:\\x\\anoxia.exe", true},  // "nox" inside another word still counts
      {"C:\\x\\HD-BLUESTACKS.EXE", true},
      {"C:\\Windows\\explorer.exe", false},
      {"C:\\mumu\\notepad.exe", false},  // only the file name is looked at
  };
  for (const auto& c : cases) {
    os_bridge::ScopedSimDesktop desk;
    desk->add_process(7, c.exe);
    auto h = desk->add_window("w", {0, 0, 800, 600}, std::nullopt, 7);
    EXPECT_EQ(is_emulator_window(h), c.emulator) << c.exe;
  }
}

TEST(IsEmulatorWindow, UnreadableProcessIsNoEmulator) {
  os_bridge::ScopedSimDesktop desk;
  desk->add_process(7, "C:\\MuMu\\MuMuPlayer.exe");
  desk->set_process_openable(7, false);
  auto h = desk->add_window("MuMu", {0, 0, 800, 600}, std::nullopt, 7);
  EXPECT_EQ(window_process_name(h), "");
  EXPECT_FALSE(is_emulator_window(h));
  EXPECT_FALSE(is_emulator_window(0x7777));
}

TEST(WindowQueries, PassTheWindowLayerThrough) {
  os_bridge::ScopedSimDesktop desk;
  desk->set_work_area({0, 0, 1920, 1040});
  EXPECT_EQ(_work_area(), (os_bridge::WorkArea{0, 0, 1920, 1040}));

  auto h = desk->add_window("MuMu", {100, 50, 816, 639}, common::Rect{108, 81, 800, 600});
  EXPECT_EQ(window_rect(h), (common::Rect{100, 50, 816, 639}));
  EXPECT_EQ(client_rect(h), (common::Rect{108, 81, 800, 600}));
  // No child covers half the client area: the game picture is the client area.
  desk->add_child(h, {108, 81, 300, 300});
  EXPECT_EQ(game_rect(h), client_rect(h));
  // A render child that does becomes the game picture, and follows the window.
  desk->add_child(h, {108, 111, 800, 570});
  EXPECT_EQ(game_rect(h), (common::Rect{108, 111, 800, 570}));

  desk->destroy_window(h);
  EXPECT_FALSE(window_rect(h));
  EXPECT_FALSE(client_rect(h));
  EXPECT_FALSE(game_rect(h));
}

}  // namespace
}  // namespace titan_runner
