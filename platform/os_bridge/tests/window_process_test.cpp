#include <gtest/gtest.h>

#include "fixtures.h"
#include "os_bridge/mac_mumu.h"
#include "os_bridge/sim_desktop.h"
#include "os_bridge/sim_window_server.h"
#include "os_bridge/window_process.h"
#include "testing/fake_clock.h"

using common::Rect;
using namespace os_bridge;

class WinProcess : public ::testing::Test {
 protected:
  ScopedSimDesktop desk;
  wt::HWND add(const std::string& title, wt::DWORD pid, const std::string& exe) {
    desk->add_process(pid, exe);
    return desk->add_window(title, {0, 0, 500, 500}, std::nullopt, pid);
  }
};

TEST_F(WinProcess, PathNameAndEmulatorTest) {
  struct Case {
    const char* exe;
    const char* name;
    bool emulator;
  };
  const Case cases[] = {
      {"C:\\Emu\\dnplayer.exe", "dnplayer.exe", true},
      {"C:\\Windows\\notepad.exe", "notepad.exe", false},
      {"C:\\Tools\\xnoxy.exe", "xnoxy.exe", true},
      {"D:\\Program Files\\Netease\\MuMu Player 12\\shell\\MuMuPlayer.exe", "mumuplayer.exe", true},
      {"C:\\模拟器\\LDPlayer9.EXE", "ldplayer9.exe", true},
      // Each of the other hints alone.
      {"C:\\N\\NemuHeadless.exe", "nemuheadless.exe", true},
      {"C:\\BS\\HD-BlueStacks.exe", "hd-bluestacks.exe", true},
      {"C:\\x\\MEmuConsole.exe", "memuconsole.exe", true},
      {"C:\\q\\qemu-system-x86_64.exe", "qemu-system-x86_64.exe", true},
      {"C:\\e\\emulator.exe", "emulator.exe", true},
      {"C:\\p\\PlayCover.exe", "playcover.exe", true},
      {"C:\\v\\VMOSPro.exe", "vmospro.exe", true},
      {"C:\\q\\qemu.exe", "qemu.exe", false},
  };
  wt::DWORD pid = 100;
  for (const auto& c : cases) {
    auto w = add("w", ++pid, c.exe);
    EXPECT_EQ(window_process_path(w), c.exe);
    EXPECT_EQ(window_process_name(w), c.name);
    EXPECT_EQ(is_emulator_window(w), c.emulator) << c.exe;
  }
  EXPECT_EQ(desk->open_process_handles(), 0);
}

TEST_F(WinProcess, NothingIsKnownForMissingWindowsAndUnreadableProcesses) {
  desk->clear_calls();
  for (Hwnd h : {Hwnd{0}, Hwnd{-5}}) {
    EXPECT_FALSE(window_process_path(h));
    EXPECT_EQ(window_process_name(h), "");
    EXPECT_FALSE(is_emulator_window(h));
  }
  EXPECT_TRUE(desk->calls().empty());

  auto gone = add("gone", 7, "C:\\Emu\\dnplayer.exe");
  desk->destroy_window(gone);
  EXPECT_FALSE(window_process_path(gone));

  auto locked = add("locked", 8, "C:\\Emu\\dnplayer.exe");
  desk->set_process_openable(8, false);
  EXPECT_FALSE(window_process_path(locked));

  // A path longer than the 1024-unit buffer cannot be delivered; the handle is still closed.
  auto deep = add("deep", 9, "C:\\" + std::string(1100, 'a') + "\\nox.exe");
  EXPECT_FALSE(window_process_path(deep));
  EXPECT_FALSE(is_emulator_window(deep));
  EXPECT_EQ(desk->open_process_handles(), 0);
  EXPECT_EQ(desk->count("OpenProcess"), desk->count("CloseHandle") + 1);  // the locked one never opened
}

TEST_F(WinProcess, FocusByTitleIsCaseFreeAndPartOfTheRootTitle) {
  EXPECT_TRUE(is_window_focused_by_title(""));
  EXPECT_TRUE(is_window_focused_by_title("   "));
  EXPECT_TRUE(desk->calls().empty());
  EXPECT_FALSE(is_window_focused_by_title("abc"));  // nothing in front

  auto w = desk->add_window("xABCy", {0, 0, 500, 500});
  auto child = desk->add_child(w, {0, 0, 100, 100}, true, "inner");
  desk->set_foreground(w);
  EXPECT_TRUE(is_window_focused_by_title(" abc "));
  EXPECT_FALSE(is_window_focused_by_title("inner"));
  desk->set_foreground(child);
  EXPECT_TRUE(is_window_focused_by_title("abc"));

  auto cn = desk->add_window("MuMu模拟器12 - Ärger", {0, 0, 500, 500});
  desk->set_foreground(cn);
  EXPECT_TRUE(is_window_focused_by_title("mumu模拟器12 - ärger"));
  EXPECT_TRUE(is_window_focused_by_title("ÄRGER"));

  auto untitled = desk->add_window("", {0, 0, 500, 500});
  desk->set_foreground(untitled);
  EXPECT_FALSE(is_window_focused_by_title("a"));
}

class MacProcess : public ::testing::Test {
 protected:
  testkit::ScopedFakeClock clock;
  ScopedSimMac mac;
  osb_test::FakeMuMu mumu;
};

TEST_F(MacProcess, VirtualHandlesAreEmulatorsWithTheBundledPath) {
  const std::string emu = mumu.app() + "/Contents/MacOS/MuMuEmulator.app/Contents/MacOS/MuMuEmulator";
  EXPECT_EQ(window_process_path(MAC_MUMU_HWND_BASE + 3), emu);
  EXPECT_EQ(window_process_name(MAC_MUMU_HWND_BASE + 3), "mumuemulator");
  EXPECT_TRUE(is_emulator_window(MAC_MUMU_HWND_BASE));
  EXPECT_TRUE(is_emulator_window(MAC_MUMU_HWND_BASE + 9999));
  EXPECT_FALSE(is_emulator_window(MAC_MUMU_HWND_BASE + 10000));
}

TEST_F(MacProcess, NamesFromPathsAndOwners) {
  mac->add_process(10, "/Applications/MuMuPlayer.app/Contents/MacOS/MuMuPlayer");
  mac->add_process(11, "/x/MuMuEmulator.app/Contents/MacOS/MuMuPlayer");
  mac->add_process(12, "/Applications/Safari.app/Contents/MacOS/Safari");
  mac->set_libproc_loadable(true);
  auto manager = mac->add_window(10, "MuMuPlayer", "MuMu", {0, 0, 500, 500});
  auto emu_named_player = mac->add_window(11, "MuMuPlayer", "", {0, 0, 500, 500});
  auto safari = mac->add_window(12, "Safari", "s", {0, 0, 500, 500});
  auto owner_only = mac->add_window(13, "MuMuPlayer", "", {0, 0, 500, 500});
  auto safari_owner = mac->add_window(14, "Safari", "", {0, 0, 500, 500});
  mac->set_ps_program("/nonexistent/ps");
  EXPECT_EQ(window_process_name(manager), "mumu_manager_ui");
  EXPECT_TRUE(is_emulator_window(manager));
  EXPECT_EQ(window_process_name(emu_named_player), "mumuplayer");
  EXPECT_EQ(window_process_name(safari), "safari");
  EXPECT_FALSE(is_emulator_window(safari));
  EXPECT_EQ(window_process_name(owner_only), "mumu_manager_ui");
  EXPECT_EQ(window_process_name(safari_owner), "safari");
  EXPECT_EQ(window_process_name(4242), "");
}

TEST_F(MacProcess, FocusTiesTheFrontWindowToItsInstanceByProcess) {
  mumu.set_info(R"([{"index": 0, "name": "Alpha", "pid": 500}, {"index": 1, "name": "Beta", "pid": 501}])");
  auto w = mac->add_window(501, "MuMuEmulator", "", {0, 0, 540, 998});
  mac->set_frontmost_pid(501);
  EXPECT_TRUE(is_window_focused_by_title("beta"));
  EXPECT_FALSE(is_window_focused_by_title("alpha"));
  EXPECT_EQ(resolve_mac_mumu_index(w), 1);
  EXPECT_TRUE(is_emulator_window(w));
}

TEST_F(MacProcess, FocusTakesAnInstanceListUpToTwoSecondsOld) {
  mumu.set_info(R"([{"index": 1, "name": "Beta", "pid": 501}])");
  mac->add_window(501, "MuMuEmulator", "", {0, 0, 540, 998});
  mac->set_frontmost_pid(501);
  EXPECT_TRUE(is_window_focused_by_title("beta"));
  EXPECT_EQ(mumu.calls(), 1);
  clock->advance(1.9);
  EXPECT_TRUE(is_window_focused_by_title("beta"));
  EXPECT_EQ(mumu.calls(), 1);
  clock->advance(0.2);
  EXPECT_TRUE(is_window_focused_by_title("beta"));
  EXPECT_EQ(mumu.calls(), 2);
}

TEST_F(MacProcess, FocusWithSeveralInstancesAndAnUntitledMuMuWindow) {
  mumu.set_info(
      R"([{"index": 0, "name": "Alpha", "state": "running"}, {"index": 1, "name": "Beta", "state": "running"}])");
  mac->set_ps_program("/nonexistent/ps");
  mac->add_window(700, "MuMuEmulator", "", {0, 0, 540, 998});
  mac->set_frontmost_pid(700);
  EXPECT_TRUE(is_window_focused_by_title("Alpha"));
  EXPECT_TRUE(is_window_focused_by_title("beta"));
  EXPECT_FALSE(is_window_focused_by_title("Gamma"));
}

TEST_F(MacProcess, FocusWithOneRunningInstanceRegistersTheWindow) {
  mumu.set_info(R"([{"index": 4, "name": "Solo", "state": "running"}, {"index": 5, "name": "Off"}])");
  mac->set_ps_program("/nonexistent/ps");
  auto w = mac->add_window(700, "MuMuEmulator", "", {0, 0, 540, 998});
  mac->set_frontmost_pid(700);
  EXPECT_TRUE(is_window_focused_by_title("solo"));
  EXPECT_EQ(resolve_mac_mumu_index(w), 4);
}

TEST_F(MacProcess, FocusFixedAnswers) {
  EXPECT_TRUE(is_window_focused_by_title(""));
  EXPECT_FALSE(is_window_focused_by_title("x"));  // nothing in front
  mac->add_window(10, "Safari", "Docs", {0, 0, 500, 500});
  mac->set_frontmost_pid(10);
  EXPECT_TRUE(is_window_focused_by_title("docs"));
  EXPECT_TRUE(is_window_focused_by_title("safari"));
  EXPECT_FALSE(is_window_focused_by_title("Chrome"));
}

TEST(OtherPlatform, ProcessAnswersAreFixed) {
  ScopedSimPlatform other(SimPlatform::other);
  EXPECT_FALSE(window_process_path(5));
  EXPECT_EQ(window_process_name(5), "");
  EXPECT_FALSE(is_emulator_window(5));
  EXPECT_TRUE(is_window_focused_by_title("anything"));
}
