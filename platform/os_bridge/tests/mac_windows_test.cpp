#include <gtest/gtest.h>

#include <unistd.h>

#include "fixtures.h"
#include "os_bridge/mac_mumu.h"
#include "os_bridge/mac_windows.h"
#include "os_bridge/sim_desktop.h"
#include "os_bridge/sim_window_server.h"
#include "testing/fake_clock.h"

using nlohmann::json;
using namespace os_bridge;

namespace {
json entry(int number, json bounds, json extra = json::object()) {
  json e = {{"kCGWindowNumber", number},
            {"kCGWindowOwnerPID", 10},
            {"kCGWindowOwnerName", "App"},
            {"kCGWindowLayer", 0},
            {"kCGWindowBounds", bounds}};
  e.update(extra);
  return e;
}
json box(json x, json y, json w, json h) { return {{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}}; }
}  // namespace

TEST(MacRawWindows, OnlyOrdinaryWindowsWithANumberAndASize) {
  ScopedSimMac mac;
  mac->add_entry(entry(1, box(100.9, -0.5, 500, 400)));
  mac->add_entry(entry(2, box(0, 0, 500, 400), {{"kCGWindowLayer", 25}}));
  mac->add_entry(entry(3, box(0, 0, 0, 400)));
  mac->add_entry(entry(0, box(0, 0, 500, 400)));
  mac->add_entry(entry(4, box(0, 0, "wide", 400)));                                 // unreadable: left out
  mac->add_entry(entry(5, box(0, 0, 500, 400), {{"kCGWindowIsOnscreen", false}}));  // off screen
  json bare = entry(6, box(1, 2, 300, 200));
  bare.erase("kCGWindowOwnerName");
  mac->add_entry(bare);
  mac->add_entry(entry(7, box(0, 0, 500, 400), {{"kCGWindowName", "Docs"}, {"kCGWindowOwnerPID", nullptr}}));

  auto on = _mac_raw_windows(true);
  std::vector<Hwnd> ids;
  for (const auto& r : on) ids.push_back(r.hwnd);
  EXPECT_EQ(ids, (std::vector<Hwnd>{1, 6, 7}));
  EXPECT_EQ(on[0].left, 100);
  EXPECT_EQ(on[0].top, 0);
  EXPECT_TRUE(on[0].on_screen);  // no key: on screen in an on-screen query
  EXPECT_EQ(on[1].owner, "");
  EXPECT_EQ(on[1].title, "");
  EXPECT_EQ(on[2].title, "Docs");
  EXPECT_EQ(on[2].pid, 0);

  auto all = _mac_raw_windows(false);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_FALSE(all[0].on_screen);  // no key: off screen in a query of all windows
  EXPECT_EQ(all[1].hwnd, 5);
}

// The owner and title as text; a value that is not set (zero, empty or no
// value) is the empty text.
TEST(MacRawWindows, OwnerAndTitleAsTheirText) {
  const struct {
    json value;
    const char* text;
  } cases[] = {{nullptr, ""},
               {false, ""},
               {0, ""},
               {0.0, ""},
               {"", ""},
               {json::array(), ""},
               {"Docs", "Docs"},
               {7, "7"},
               {true, "True"},
               {1.5, "1.5"},
               {json::array({"a"}), "['a']"}};
  for (const auto& c : cases) {
    ScopedSimMac mac;
    mac->add_entry(entry(1, box(0, 0, 500, 400), {{"kCGWindowOwnerName", c.value}, {"kCGWindowName", c.value}}));
    auto on = _mac_raw_windows(true);
    ASSERT_EQ(on.size(), 1u) << c.value.dump();
    EXPECT_EQ(on[0].owner, c.text) << c.value.dump();
    EXPECT_EQ(on[0].title, c.text) << c.value.dump();
  }
}

TEST(MacRawWindows, AFailingOrNullWindowServerGivesNothing) {
  ScopedSimMac mac;
  mac->add_window(10, "App", "a", {0, 0, 500, 500});
  mac->set_window_list_null(true);
  EXPECT_TRUE(_mac_raw_windows().empty());
  mac->set_window_list_null(false);
  mac->set_window_list_throws(true);
  EXPECT_TRUE(_mac_raw_windows().empty());
  EXPECT_FALSE(_mac_window_info_by_id(100));
}

TEST(MacWindowInfo, OneWindowAskedByNumber) {
  ScopedSimMac mac;
  mac->add_entry(entry(42, box(0, 0, 0, 0), {{"kCGWindowLayer", 3}}));
  mac->add_entry(entry(43, box(5, 6, 7, 8), {{"kCGWindowIsOnscreen", true}}));
  auto odd = _mac_window_info_by_id(42);
  ASSERT_TRUE(odd);  // no layer or size filter for a single window
  EXPECT_FALSE(odd->on_screen);
  EXPECT_EQ(_mac_window_info_by_id(43)->on_screen, true);
  EXPECT_FALSE(_mac_window_info_by_id(44));
  int before = mac->count("CGWindowListCopyWindowInfo");
  EXPECT_FALSE(_mac_window_info_by_id(0));
  EXPECT_FALSE(_mac_window_info_by_id(-1));
  EXPECT_EQ(mac->count("CGWindowListCopyWindowInfo"), before);
}

// The window server numbers its windows with 32 unsigned bits: a number past
// the int range is a window like any other. A process id or a bound past it
// cannot be held, and such an entry is left out as an unreadable one.
TEST(MacRawWindows, NumbersPastTheIntRange) {
  ScopedSimMac mac;
  const long long high = 3000000000LL;
  json big = entry(1, box(0, 0, 500, 400));
  big["kCGWindowNumber"] = high;
  mac->add_entry(big);
  mac->add_entry(entry(2, box(0, 0, 2147483648LL, 400)));
  mac->add_entry(entry(3, box(0, 0, 500, 400), {{"kCGWindowOwnerPID", 2147483648LL}}));
  mac->add_entry(entry(4, box(-2147483648LL, 0, 2147483647LL, 400)));

  std::vector<Hwnd> ids;
  for (const auto& r : _mac_raw_windows(true)) ids.push_back(r.hwnd);
  EXPECT_EQ(ids, (std::vector<Hwnd>{high, 4}));
  auto one = _mac_window_info_by_id(high);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->hwnd, high);
  EXPECT_EQ(one->width, 500);
  EXPECT_FALSE(_mac_window_info_by_id(2));
  EXPECT_FALSE(_mac_window_info_by_id(3));
  EXPECT_EQ(_mac_window_info_by_id(4)->left, -2147483648LL);
}

TEST(MacWindowInfo, VirtualHandlesAnswerFromTheInstanceList) {
  testkit::ScopedFakeClock clock;
  ScopedSimMac mac;
  osb_test::FakeMuMu mumu;
  auto bundle = mumu.bundle("vm0", R"({"framebufferWidth": 1080, "framebufferHeight": 1920})");
  mumu.set_info(R"([{"index": 0, "name": "Alpha", "pid": 900, "bundle_path": ")" + bundle +
                R"("}, {"index": 1, "name": "Off"}])");
  mac->add_entry(entry(static_cast<int>(MAC_MUMU_HWND_BASE + 1), box(0, 0, 500, 500)));

  auto rec = _mac_window_info_by_id(MAC_MUMU_HWND_BASE);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->hwnd, MAC_MUMU_HWND_BASE);
  EXPECT_EQ(rec->pid, 900);
  EXPECT_EQ(rec->owner, "MuMuEmulator");
  EXPECT_EQ(rec->title, "Alpha");
  EXPECT_EQ(rec->left, 0);
  EXPECT_EQ(rec->width, 540);
  EXPECT_EQ(rec->height, 960);
  EXPECT_FALSE(rec->on_screen);
  EXPECT_TRUE(rec->synthetic);
  // A stopped instance has no record, even when a real window carries the number.
  EXPECT_FALSE(_mac_window_info_by_id(MAC_MUMU_HWND_BASE + 1));
  // Below the range a registered number is still asked of the window server.
  register_mac_mumu_hwnd(MAC_MUMU_HWND_BASE - 1, 0);
  EXPECT_FALSE(_mac_window_info_by_id(MAC_MUMU_HWND_BASE - 1));
  EXPECT_EQ(mumu.calls(), 1);  // one list served both lookups
}

TEST(MacWindowInfo, VirtualHandlesTakeAnInstanceListUpToOneAndAHalfSecondsOld) {
  testkit::ScopedFakeClock clock;
  ScopedSimMac mac;
  osb_test::FakeMuMu mumu;
  mumu.set_info(R"([{"index": 0, "name": "Alpha", "pid": 900}])");
  ASSERT_TRUE(_mac_window_info_by_id(MAC_MUMU_HWND_BASE));
  clock->advance(1.4);
  ASSERT_TRUE(_mac_window_info_by_id(MAC_MUMU_HWND_BASE));
  EXPECT_EQ(mumu.calls(), 1);
  clock->advance(0.2);
  ASSERT_TRUE(_mac_window_info_by_id(MAC_MUMU_HWND_BASE));
  EXPECT_EQ(mumu.calls(), 2);
}

TEST(Frontmost, OwnProcessInFront) {
  {
    ScopedSimDesktop desk;
    EXPECT_FALSE(is_current_app_frontmost());
    auto mine = desk->add_window("me", {0, 0, 100, 100}, std::nullopt, static_cast<wt::DWORD>(getpid()));
    auto other = desk->add_window("other", {0, 0, 100, 100}, std::nullopt, 1);
    desk->set_foreground(other);
    EXPECT_FALSE(is_current_app_frontmost());
    desk->set_foreground(mine);
    EXPECT_TRUE(is_current_app_frontmost());
  }
  {
    ScopedSimMac mac;
    EXPECT_FALSE(is_current_app_frontmost());
    mac->set_frontmost_pid(static_cast<int>(getpid()));
    EXPECT_FALSE(is_current_app_frontmost());
    mac->set_frontmost_pid(SimWindowServer::OWN_PID);
    EXPECT_TRUE(is_current_app_frontmost());
    mac->set_appkit_available(false);
    EXPECT_FALSE(is_current_app_frontmost());
  }
  ScopedSimPlatform other(SimPlatform::other);
  EXPECT_FALSE(is_current_app_frontmost());
  EXPECT_TRUE(_mac_raw_windows().empty());
  EXPECT_FALSE(_mac_window_info_by_id(5));
}
