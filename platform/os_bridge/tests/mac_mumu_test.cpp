#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "fixtures.h"
#include "os_bridge/mac_mumu.h"
#include "os_bridge/sim_window_server.h"
#include "testing/wait.h"

using namespace os_bridge;

TEST(MacMuMuOwner, NamesThatMarkMuMu) {
  for (const char* yes : {"MuMuPlayer", "MuMuEmulator", "xMUMUx", "NeMu", "安卓设备", "某安卓设备1"})
    EXPECT_TRUE(_is_mac_mumu_owner(yes)) << yes;
  for (const char* no : {"", "Safari", "mu mu", "LDPlayer"}) EXPECT_FALSE(_is_mac_mumu_owner(no)) << no;
}

TEST(MacMuMuHandles, VirtualRangeByArithmeticOthersFromTheMap) {
  ScopedSimMac mac;
  EXPECT_EQ(resolve_mac_mumu_index(MAC_MUMU_HWND_BASE), 0);
  EXPECT_EQ(resolve_mac_mumu_index(MAC_MUMU_HWND_BASE + 9999), 9999);
  EXPECT_FALSE(resolve_mac_mumu_index(MAC_MUMU_HWND_BASE + 10000));
  EXPECT_FALSE(resolve_mac_mumu_index(MAC_MUMU_HWND_BASE - 1));
  register_mac_mumu_hwnd(MAC_MUMU_HWND_BASE + 5, 7);
  EXPECT_EQ(resolve_mac_mumu_index(MAC_MUMU_HWND_BASE + 5), 5);
  register_mac_mumu_hwnd(42, 2);
  register_mac_mumu_hwnd(42, 3);
  EXPECT_EQ(resolve_mac_mumu_index(42), 3);
  EXPECT_FALSE(resolve_mac_mumu_index(0));
  register_mac_mumu_hwnd(0, 0);
  EXPECT_EQ(resolve_mac_mumu_index(0), 0);  // index 0 is an instance, not "none"
}

TEST(MacLibProc, OneLoadPerProcessAndAFailedLoadIsNotRetried) {
  ScopedSimMac mac;
  mac->set_libproc_loadable(false);
  EXPECT_EQ(_get_libproc(), nullptr);
  mac->set_libproc_loadable(true);
  EXPECT_EQ(_get_libproc(), nullptr);
  EXPECT_EQ(mac->libproc_loads(), 1);
}

TEST(MacLibProc, ASecondCallerDuringTheFirstLoadGoesWithoutIt) {
  ScopedSimMac mac;
  mac->hold_libproc_load(true);
  LibProc* seen[2] = {nullptr, nullptr};
  std::thread a([&] { seen[0] = _get_libproc(); });
  EXPECT_TRUE(testkit::wait_until([&] { return mac->libproc_loads() == 1; }));
  std::thread b([&] { seen[1] = _get_libproc(); });
  b.join();
  mac->hold_libproc_load(false);
  a.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[1], nullptr) << "the load was under way: no library, so ps";
  EXPECT_EQ(_get_libproc(), seen[0]) << "once loaded, every caller gets it";
  EXPECT_EQ(mac->libproc_loads(), 1);
}

TEST(MacLibProc, NothingOffMac) {
  ScopedSimMac mac;
  {
    ScopedSimPlatform windows(SimPlatform::windows);
    EXPECT_EQ(_get_libproc(), nullptr);
  }
  EXPECT_EQ(_get_libproc(), nullptr);  // the one attempt was spent
  EXPECT_EQ(mac->libproc_loads(), 0);
}

TEST(MacExecutablePath, LibProcFirstThenPs) {
  ScopedSimMac mac;
  osb_test::FakePs ps;
  mac->set_ps_program(ps.path());
  mac->add_process(10, "/Applications/MuMuPlayer.app/Contents/MacOS/MuMuPlayer");
  mac->add_process(11, std::string("/bad/\xff\xfe/x"));
  mac->add_process(12, "/never/read", false);
  ps.set_comm(12, "  /usr/bin/from-ps \n");
  EXPECT_EQ(pid_executable_path(10), "/Applications/MuMuPlayer.app/Contents/MacOS/MuMuPlayer");
  EXPECT_EQ(pid_executable_path(11), "/bad/\xEF\xBF\xBD\xEF\xBF\xBD/x");
  EXPECT_EQ(ps.calls(), 0);
  EXPECT_EQ(pid_executable_path(12), "/usr/bin/from-ps");
  EXPECT_EQ(pid_executable_path(13), "");  // no such process: ps prints nothing
  EXPECT_EQ(ps.calls(), 2);
  EXPECT_EQ(pid_executable_path(0), "");
  EXPECT_EQ(pid_executable_path(-4), "");
  EXPECT_EQ(ps.calls(), 2);
  mac->add_process(14, "/never/read", false);
  ps.set_comm(14, "/bad/\xff/x\n");
  EXPECT_EQ(pid_executable_path(14), "") << "ps output that is not UTF-8 cannot be read";
  mac->set_ps_program("/nonexistent/ps");
  EXPECT_EQ(pid_executable_path(12), "");
}

TEST(MacExecutablePath, APsThatHangsIsStoppedAtTwoSeconds) {
  ScopedSimMac mac;
  osb_test::FakePs ps;
  mac->set_ps_program(ps.path());
  mac->set_libproc_loadable(false);
  ps.set_comm(5, "/x");
  ps.set_sleep(10);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(pid_executable_path(5), "");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2800));
}

TEST(MacExecutablePath, EmptyOffMac) {
  ScopedSimPlatform windows(SimPlatform::windows);
  EXPECT_EQ(pid_executable_path(1), "");
  EXPECT_TRUE(_scan_mumu_emulator_pids().empty());
}

TEST(MacMuMuApp, TheFolderMustHoldTheTool) {
  testkit::TempDir home;
  osb_test::ScopedHome env(home.path());
  EXPECT_FALSE(find_mac_mumu_app());
  std::filesystem::create_directories(home / "Applications/MuMuPlayer.app/Contents/MacOS");
  EXPECT_FALSE(find_mac_mumu_app());
  std::filesystem::create_directories(home / "Applications/MuMuPlayer.app/Contents/MacOS/mumutool");
  EXPECT_FALSE(find_mac_mumu_app());  // a folder is no tool
  std::filesystem::remove(home / "Applications/MuMuPlayer.app/Contents/MacOS/mumutool");
  osb_test::write_text(home / "Applications/MuMuPlayer.app/Contents/MacOS/mumutool", "");
  EXPECT_EQ(find_mac_mumu_app(), home.path().string() + "/Applications/MuMuPlayer.app");
}

TEST(MacMuMuVmConfig, TheTopLevelObjectOrNothing) {
  testkit::TempDir dir;
  EXPECT_TRUE(read_mac_mumu_vm_config("").empty());
  EXPECT_TRUE(read_mac_mumu_vm_config((dir / "missing.mad").string()).empty());
  struct Case {
    std::string text;
    std::size_t members;
  };
  const Case cases[] = {{R"({"vmName": "甲", "adbPort": 16384, "z": 1, "a": 2})", 4},
                        {"[1, 2]", 0},
                        {"42", 0},
                        {"{not json", 0},
                        {"{\"vmName\": \"\xff\"}", 0},
                        {R"({"vmName": "x", "deep": )" + std::string(100000, '[') + std::string(100000, ']') + "}", 0}};
  int i = 0;
  for (const auto& c : cases) {
    auto bundle = dir / ("b" + std::to_string(i++) + ".mad");
    osb_test::write_text(bundle / "setting" / "vm.json", c.text);
    auto cfg = read_mac_mumu_vm_config(bundle.string());
    EXPECT_TRUE(cfg.is_object());
    EXPECT_EQ(cfg.size(), c.members) << c.text;
  }
  auto cfg = read_mac_mumu_vm_config((dir / "b0.mad").string());
  EXPECT_EQ(cfg.begin().key(), "vmName");  // members keep the file's order
  EXPECT_EQ(cfg["vmName"], "甲");
}

TEST(MacEmulatorScan, BundlePathsFromEmulatorCommandLines) {
  ScopedSimMac mac;
  osb_test::FakePs ps;
  mac->set_ps_program(ps.path());
  ps.set_axo(
      "  101 /Applications/MuMuPlayer.app/Contents/MacOS/MuMuEmulator.app/Contents/MacOS/MuMuEmulator --vm "
      "/Users/a/MuMu Data/vm0.mad --x\n"
      "  102 /Apps/MuMuEmulator -c \"/Users/a/My VMs/vm1.mad\" -d\n"
      "  103 /usr/bin/mumuemulator /Users/a/vm2.mad\n"
      "  104\n"
      "  abc /Apps/MuMuEmulator /Users/a/vm3.mad\n"
      "  105 /Apps/MuMuEmulator --no-bundle\n"
      "  106 /Apps/MuMuEmulator /Users/a/vm4.mad\n"
      "  107 /Apps/MuMuEmulator /Users/a/vm4.mad\n");
  auto pids = _scan_mumu_emulator_pids();
  std::map<std::string, int> expected{
      {"/Applications/MuMuPlayer.app/Contents/MacOS/MuMuEmulator.app/Contents/MacOS/MuMuEmulator --vm "
       "/Users/a/MuMu Data/vm0.mad",
       101},
      {"/Users/a/My VMs/vm1.mad", 102},
      {"/Apps/MuMuEmulator /Users/a/vm4.mad", 107},
  };
  // The unquoted line's key runs from the command's first slash to the first ".mad".
  EXPECT_EQ(pids, expected);
}

TEST(MacEmulatorScan, LongAndOddCommandLines) {
  ScopedSimMac mac;
  osb_test::FakePs ps;
  mac->set_ps_program(ps.path());
  const std::string slashes(40000, '/');
  struct Case {
    std::string axo;
    std::map<std::string, int> expected;
  };
  const Case cases[] = {
      {"  7 /Apps/MuMuEmulator " + slashes + "\n", {}},
      {"  7 /Apps/MuMuEmulator " + slashes.substr(0, 4000) + "vm.mad\n",
       {{"/Apps/MuMuEmulator " + slashes.substr(0, 4000) + "vm.mad", 7}}},
      {"  7 /Apps/MuMuEmulator /" + std::string(9000, 'a') + ".mad\n",
       {{"/Apps/MuMuEmulator /" + std::string(9000, 'a') + ".mad", 7}}},
      // Output that is not UTF-8 cannot be read: nothing at all.
      {"  7 /Apps/MuMuEmulator /v/x.mad\n  8 /Apps/MuMuEmulator /v/\xff.mad\n", {}},
      // A path never runs across a quote.
      {"  7 MuMuEmulator \"/a\" b.mad /c/d.mad\n", {{"/c/d.mad", 7}}},
      {"  7 MuMuEmulator '/a' b.mad\n", {}},
      {"\t8\t/Apps/MuMuEmulator\t/v/x.mad\n", {{"/Apps/MuMuEmulator\t/v/x.mad", 8}}},
      {"  9 /Apps/MuMuEmulator /.mad\n", {{"/Apps/MuMuEmulator /.mad", 9}}},
      {"99999999999 /Apps/MuMuEmulator /v/x.mad\n", {}},
  };
  for (const auto& c : cases) {
    ps.set_axo(c.axo);
    EXPECT_EQ(_scan_mumu_emulator_pids(), c.expected) << c.axo.substr(0, 60);
  }
}

TEST(MacEmulatorScan, NoPsNoEntries) {
  ScopedSimMac mac;
  mac->set_ps_program("/nonexistent/ps");
  EXPECT_TRUE(_scan_mumu_emulator_pids().empty());
}
