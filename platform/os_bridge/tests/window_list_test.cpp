#include <gtest/gtest.h>

#include <unistd.h>

#include "os_bridge/detail/mac_state.h"
#include "fixtures.h"
#include "os_bridge/mac_mumu.h"
#include "os_bridge/sim_window_server.h"
#include "os_bridge/window_list.h"
#include "testing/fake_clock.h"

using namespace os_bridge;

class WindowList : public ::testing::Test {
 protected:
  testkit::ScopedFakeClock clock;
  ScopedSimMac mac;
  osb_test::FakeMuMu mumu;
  osb_test::FakePs ps;
  void SetUp() override { mac->set_ps_program(ps.path()); }
  std::vector<WinInfo> list() {
    clock->advance(5);  // past the instance list's cache
    return enum_visible_windows();
  }
  static std::vector<std::pair<Hwnd, std::string>> pairs(const std::vector<WinInfo>& v) {
    std::vector<std::pair<Hwnd, std::string>> out;
    for (const auto& w : v) out.emplace_back(w.hwnd(), w.title);
    return out;
  }
};

TEST_F(WindowList, OwnWindowsNeverAndOthersByTitleOrOwner) {
  mac->add_window(SimWindowServer::OWN_PID, "VexoAssistant", "MuMu 1", {0, 0, 800, 600});
  auto a = mac->add_window(20, "Safari", "  Docs ", {1, 2, 300, 400});
  auto b = mac->add_window(21, "Finder", "", {0, 0, 300, 400});
  mac->add_window(22, "  ", " ", {0, 0, 300, 400});
  auto v = list();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].hwnd(), a);
  EXPECT_EQ(v[0].title, "Docs");
  EXPECT_EQ(v[0].left, 1);
  EXPECT_EQ(v[0].height, 400);
  EXPECT_EQ(v[0].pid, 20);
  EXPECT_EQ(v[0].owner, "Safari");
  EXPECT_EQ(v[1].hwnd(), b);
  EXPECT_EQ(v[1].title, "Finder");
}

// The program is the process the window server names as its own, not the
// test's: under Wine the test's pid is as small as the pids the tests make up.
TEST_F(WindowList, OwnWindowsAreThoseOfTheProcessTheWindowServerNamesOurs) {
  auto other = mac->add_window(static_cast<int>(getpid()), "Safari", "Docs", {0, 0, 300, 400});
  mac->add_window(SimWindowServer::OWN_PID, "VexoAssistant", "Vexo", {0, 0, 800, 600});
  EXPECT_EQ(pairs(list()), (std::vector<std::pair<Hwnd, std::string>>{{other, "Docs"}}));
}

TEST_F(WindowList, UntitledInstanceWindowPairedByProcessTakesTheInstanceName) {
  mumu.set_info(R"([{"index": 2, "name": "Alpha", "pid": 500}])");
  auto w = mac->add_window(500, "MuMuEmulator", "", {0, 0, 540, 998});
  auto v = list();
  EXPECT_EQ(pairs(v), (std::vector<std::pair<Hwnd, std::string>>{{w, "Alpha"}}));
  EXPECT_EQ(resolve_mac_mumu_index(w), 2);
}

TEST_F(WindowList, TakesAnInstanceListUpToOneSecondOld) {
  mumu.set_info(R"([{"index": 0, "name": "Alpha", "state": "running"}])");
  EXPECT_EQ(list().size(), 1u);
  EXPECT_EQ(mumu.calls(), 1);
  clock->advance(0.9);
  EXPECT_EQ(enum_visible_windows().size(), 1u);
  EXPECT_EQ(mumu.calls(), 1);
  clock->advance(0.2);
  EXPECT_EQ(enum_visible_windows().size(), 1u);
  EXPECT_EQ(mumu.calls(), 2);
}

TEST_F(WindowList, InstancesWithoutAWindowGetVirtualHandles) {
  auto bundle = mumu.bundle("vm", R"({"framebufferWidth": 1920, "framebufferHeight": 1080})");
  mumu.set_info(R"([{"index": 3, "name": "Hidden", "state": "running", "bundle_path": ")" + bundle +
                R"("}, {"index": 4, "name": "Off"}])");
  auto v = list();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].hwnd(), MAC_MUMU_HWND_BASE + 3);
  EXPECT_EQ(v[0].title, "Hidden");
  EXPECT_EQ(v[0].left, 0);
  EXPECT_EQ(v[0].width, 960);
  EXPECT_EQ(v[0].height, 540);
  EXPECT_EQ(v[0].pid, 0);
  EXPECT_EQ(v[0].owner, "MuMuEmulator");
  EXPECT_EQ(detail::mumu_hwnd_map_size(), 1u);
}

TEST_F(WindowList, SizeThresholdsDifferBetweenPairingAndListing) {
  mumu.set_info(R"([{"index": 0, "name": "Alpha", "pid": 500}])");
  auto edge = mac->add_window(500, "MuMuEmulator", "Alpha", {0, 0, 200, 800});
  mac->add_window(500, "MuMuEmulator", "tiny", {0, 0, 150, 800});
  auto v = list();
  // 200 wide is listed but no pairing candidate; 150 is not listed; the instance stays virtual.
  EXPECT_EQ(pairs(v), (std::vector<std::pair<Hwnd, std::string>>{{edge, "Alpha"}, {MAC_MUMU_HWND_BASE, "Alpha"}}));
}

// An untitled window is a pairing candidate by its owner's words: "安卓设备"
// as written, "nemu" in any case. Paired by its process, it is listed under
// the instance's name; an owner without them is listed under its own name
// and leaves the instance to a virtual handle.
struct OwnerCase {
  const char* owner;
  bool candidate;
};

class OwnerWords : public WindowList, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(OwnerWords, MakeAnUntitledWindowAPairingCandidate) {
  const OwnerCase& c = GetParam();
  mumu.set_info(R"([{"index": 5, "name": "Gamma", "pid": 600}])");
  auto w = mac->add_window(600, c.owner, "", {0, 0, 540, 998});
  const auto v = list();
  if (c.candidate) {
    EXPECT_EQ(pairs(v), (std::vector<std::pair<Hwnd, std::string>>{{w, "Gamma"}}));
    EXPECT_EQ(resolve_mac_mumu_index(w), 5);
  } else {
    EXPECT_EQ(pairs(v), (std::vector<std::pair<Hwnd, std::string>>{{w, c.owner}, {MAC_MUMU_HWND_BASE + 5, "Gamma"}}));
    EXPECT_FALSE(resolve_mac_mumu_index(w));
  }
}

INSTANTIATE_TEST_SUITE_P(Owners, OwnerWords,
                         ::testing::Values(OwnerCase{"某安卓设备", true}, OwnerCase{"NeMuHelper", true},
                                           OwnerCase{"nemu", true}, OwnerCase{"安卓", false},
                                           OwnerCase{"Safari", false}));

TEST_F(WindowList, TheManagerApplicationIsLeftOut) {
  mac->add_process(30, "/Applications/MuMuPlayer.app/Contents/MacOS/MuMuPlayer");
  mac->add_process(31, "/Applications/MuMuPlayer.app/Contents/MacOS/MuMuEmulator.app/Contents/MacOS/MuMuPlayer");
  mac->add_window(30, "Launcher", "mumu manager", {0, 0, 800, 600});
  auto kept = mac->add_window(31, "Launcher", "MuMu x", {0, 0, 800, 600});
  EXPECT_EQ(pairs(list()), (std::vector<std::pair<Hwnd, std::string>>{{kept, "MuMu x"}}));
}

TEST_F(WindowList, APlayerOwnedWindowIsACandidateOnlyByItsExecutable) {
  mumu.set_info(R"([{"index": 1, "name": "Beta", "state": "running"}])");
  mac->add_process(40, "/Apps/MuMuEmulator.app/Contents/MacOS/MuMuEmulator");
  auto w = mac->add_window(40, "MuMuPlayer", "", {0, 0, 540, 998});
  auto v = list();
  EXPECT_EQ(pairs(v), (std::vector<std::pair<Hwnd, std::string>>{{w, "Beta"}}));
  EXPECT_EQ(resolve_mac_mumu_index(w), 1);
}

// The executable is asked only when no window is a candidate by its owner:
// beside one, a player-owned window of an emulator executable stays out of
// the pairing, and the instance left over gets its virtual handle.
TEST_F(WindowList, APlayerOwnedWindowIsNoCandidateBesideAnOwnersOne) {
  mumu.set_info(
      R"([{"index": 0, "name": "Alpha", "state": "running"}, {"index": 1, "name": "Beta", "state": "running"}])");
  mac->add_process(40, "/Apps/MuMuEmulator.app/Contents/MacOS/MuMuEmulator");
  auto player = mac->add_window(40, "MuMuPlayer", "", {0, 0, 540, 998});
  auto emu = mac->add_window(50, "MuMuEmulator", "", {0, 0, 540, 998});
  auto v = list();
  EXPECT_EQ(resolve_mac_mumu_index(emu), 0);
  EXPECT_FALSE(resolve_mac_mumu_index(player));
  EXPECT_EQ(pairs(v), (std::vector<std::pair<Hwnd, std::string>>{
                          {player, "MuMuPlayer"}, {emu, "Alpha"}, {MAC_MUMU_HWND_BASE + 1, "Beta"}}));
}

TEST_F(WindowList, PairingByOrderLeavesTheThirdCandidateAlone) {
  mumu.set_info(
      R"([{"index": 0, "name": "Alpha", "state": "running"}, {"index": 1, "name": "Beta", "state": "running"}])");
  auto w1 = mac->add_window(50, "MuMuEmulator", "", {0, 0, 540, 998});
  auto w2 = mac->add_window(51, "MuMuEmulator", "", {0, 0, 540, 998});
  auto w3 = mac->add_window(52, "MuMuEmulator", "", {0, 0, 540, 998});
  auto v = list();
  EXPECT_EQ(pairs(v), (std::vector<std::pair<Hwnd, std::string>>{{w1, "Alpha"}, {w2, "Beta"}, {w3, "MuMuEmulator"}}));
  EXPECT_EQ(resolve_mac_mumu_index(w1), 0);
  EXPECT_EQ(resolve_mac_mumu_index(w2), 1);
  EXPECT_FALSE(resolve_mac_mumu_index(w3));
}

TEST_F(WindowList, TitlePairingCanRepairAWindowAlreadyPairedByProcess) {
  mumu.set_info(R"([{"index": 0, "name": "Alpha", "pid": 500}, {"index": 1, "name": "Beta", "state": "running"}])");
  auto w = mac->add_window(500, "MuMuEmulator", "MuMu Beta", {0, 0, 540, 998});
  auto v = list();
  EXPECT_EQ(resolve_mac_mumu_index(w), 1);  // the later instance wins
  // Alpha counts as paired, so it gets no virtual handle.
  EXPECT_EQ(pairs(v), (std::vector<std::pair<Hwnd, std::string>>{{w, "MuMu Beta"}}));
}

TEST_F(WindowList, AnInstancePairedByProcessIsLeftOutOfTitlePairing) {
  mumu.set_info(R"([{"index": 0, "name": "Alpha", "pid": 500}, {"index": 1, "name": "Beta", "state": "running"}])");
  auto mine = mac->add_window(500, "MuMuEmulator", "", {0, 0, 540, 998});
  // Another window whose title names the instance already paired by process.
  auto other = mac->add_window(501, "MuMuEmulator", "MuMu Alpha", {0, 0, 540, 998});
  list();
  EXPECT_EQ(resolve_mac_mumu_index(mine), 0);
  // The title pass skips Alpha, so the other window goes to the order pass.
  EXPECT_EQ(resolve_mac_mumu_index(other), 1);
}

TEST_F(WindowList, EarlierRegistrationsKeepAWindowOutOfOrderPairing) {
  mumu.set_info(R"([{"index": 0, "name": "Alpha", "state": "running"}])");
  auto w = mac->add_window(50, "MuMuEmulator", "", {0, 0, 540, 998});
  register_mac_mumu_hwnd(w, 7);
  auto v = list();
  EXPECT_EQ(pairs(v), (std::vector<std::pair<Hwnd, std::string>>{{w, "MuMuEmulator"}, {MAC_MUMU_HWND_BASE, "Alpha"}}));
  EXPECT_EQ(resolve_mac_mumu_index(w), 7);
}

TEST(WindowListOffMac, EmptyWithoutTouchingAnything) {
  ScopedSimMac mac;
  mac->add_window(20, "Safari", "Docs", {0, 0, 300, 400});
  ScopedSimPlatform windows(SimPlatform::windows);
  EXPECT_TRUE(enum_visible_windows().empty());
  EXPECT_EQ(mac->count("CGWindowListCopyWindowInfo"), 0);
  EXPECT_EQ(detail::mumu_hwnd_map_size(), 0u);
}

TEST(WinInfoRecord, DefaultsAndAccessor) {
  WinInfo w(7, "t");
  EXPECT_EQ(w.hwnd(), 7);
  EXPECT_EQ(w._hWnd, 7);
  EXPECT_EQ(w.left + w.top + w.width + w.height + w.pid, 0);
  EXPECT_EQ(w.owner, "");
}
