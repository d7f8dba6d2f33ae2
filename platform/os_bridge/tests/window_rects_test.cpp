#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os_bridge/mac_mumu.h"
#include "os_bridge/sim_desktop.h"
#include "os_bridge/sim_window_server.h"
#include "os_bridge/window_rects.h"
#include "os_bridge/window_state.h"

using common::Rect;
using namespace os_bridge;

class WinRects : public ::testing::Test {
 protected:
  ScopedSimDesktop desk;
  // Client area at (108, 231), 800 x 600: area 480000, half 240000.
  wt::HWND main = desk->add_window("MuMu", {100, 200, 816, 639}, Rect{108, 231, 800, 600});
};

TEST_F(WinRects, HandlesThatNameNoWindowGiveNothingWithoutAskingThePlatform) {
  for (Hwnd h : {Hwnd{0}, Hwnd{-5}}) {
    EXPECT_FALSE(window_rect(h));
    EXPECT_FALSE(client_rect(h));
    EXPECT_FALSE(game_rect(h));
  }
  EXPECT_TRUE(desk->calls().empty());
  EXPECT_FALSE(window_rect(main + 1));
}

TEST_F(WinRects, FrameAndClientArea) {
  EXPECT_EQ(window_rect(main), (Rect{100, 200, 816, 639}));
  // The client origin through ClientToScreen, not the frame's corner.
  EXPECT_EQ(client_rect(main), (Rect{108, 231, 800, 600}));
  auto flat = desk->add_window("flat", {0, 0, 0, 300}, Rect{0, 0, 0, 300});
  EXPECT_EQ(window_rect(flat), (Rect{0, 0, 0, 300}));
  EXPECT_FALSE(client_rect(flat));
  EXPECT_FALSE(game_rect(flat));
}

TEST_F(WinRects, MinimisedWindowHasNoClientArea) {
  desk->set_iconic(main, true);
  EXPECT_FALSE(client_rect(main));
  EXPECT_FALSE(game_rect(main));
}

TEST_F(WinRects, GameRectIsTheClientWithoutAChildOfHalfItsArea) {
  EXPECT_EQ(game_rect(main), client_rect(main));
  desk->add_child(main, {108, 231, 0, 600});
  desk->add_child(main, {108, 231, 400, 599});  // one short of half
  EXPECT_EQ(game_rect(main), client_rect(main));
}

TEST_F(WinRects, GameRectPicksTheLargestVisibleDescendant) {
  struct Case {
    const char* what;
    std::vector<std::pair<Rect, bool>> children;  // rect, visible; each a child of main
    std::optional<Rect> grandchild;               // under the first child
    Rect expected;
  };
  const Rect client{108, 231, 800, 600};
  std::vector<Case> cases = {
      {"exactly half", {{{108, 231, 400, 600}, true}}, std::nullopt, {108, 231, 400, 600}},
      {"hidden larger child ignored",
       {{{108, 231, 800, 600}, false}, {{110, 240, 600, 500}, true}},
       std::nullopt,
       {110, 240, 600, 500}},
      {"first of equal areas",
       {{{108, 231, 600, 500}, true}, {{120, 250, 500, 600}, true}},
       std::nullopt,
       {108, 231, 600, 500}},
      {"grandchild larger than every child",
       {{{108, 231, 300, 300}, true}},
       Rect{100, 220, 700, 580},
       {100, 220, 700, 580}},
      {"child reaching outside the client", {{{50, 100, 900, 700}, true}}, std::nullopt, {50, 100, 900, 700}},
  };
  for (const auto& c : cases) {
    ScopedSimDesktop d;
    auto w = d->add_window("emu", {100, 200, 816, 639}, client);
    wt::HWND first = 0;
    for (const auto& [rect, visible] : c.children) {
      auto child = d->add_child(w, rect, visible);
      if (!first) first = child;
    }
    if (c.grandchild) d->add_child(first, *c.grandchild);
    EXPECT_EQ(game_rect(w), c.expected) << c.what;
  }
}

TEST_F(WinRects, GameRectKeepsWhatTheEnumerationFoundBeforeItFailed) {
  desk->add_child(main, {108, 231, 700, 600});
  desk->add_child(main, {108, 231, 800, 600});
  desk->set_enum_fail_after(1);
  EXPECT_EQ(game_rect(main), (Rect{108, 231, 700, 600}));
}

TEST_F(WinRects, GameRectFollowsAMovedWindow) {
  desk->add_child(main, {108, 231, 800, 600});
  ASSERT_TRUE(move_window(main, 0, 0, 0, 0));
  EXPECT_EQ(game_rect(main), (Rect{8, 31, 800, 600}));
}

TEST(MacRects, TitleBarsComeOffTallWindowsOnly) {
  ScopedSimMac mac;
  auto mumu = mac->add_window(10, "MuMuPlayer", "", {0, 0, 540, 261});
  auto other = mac->add_window(11, "Safari", "x", {5, 10, 540, 261});
  auto low = mac->add_window(11, "Safari", "y", {5, 10, 540, 260});
  auto registered = mac->add_window(12, "Helper", "z", {0, 0, 540, 400});
  register_mac_mumu_hwnd(registered, 0);
  EXPECT_EQ(client_rect(mumu), (Rect{0, 38, 540, 223}));
  EXPECT_EQ(client_rect(other), (Rect{5, 38, 540, 233}));
  EXPECT_EQ(client_rect(low), (Rect{5, 10, 540, 260}));
  EXPECT_EQ(client_rect(registered), (Rect{0, 38, 540, 362}));
  EXPECT_EQ(window_rect(other), (Rect{5, 10, 540, 261}));
  EXPECT_EQ(game_rect(other), client_rect(other));
  EXPECT_FALSE(window_rect(99999));
  mac->add_window(13, "Zero", "z", {0, 0, 0, 0});
}

TEST(OtherPlatform, RectsGiveNothing) {
  ScopedSimPlatform other(SimPlatform::other);
  EXPECT_FALSE(window_rect(5));
  EXPECT_FALSE(client_rect(5));
  EXPECT_FALSE(game_rect(5));
}

TEST(WinRectsThreads, ConcurrentMeasurementsKeepTheirOwnCandidate) {
  ScopedSimDesktop d;
  auto a = d->add_window("a", {0, 0, 816, 639}, Rect{8, 31, 800, 600});
  auto b = d->add_window("b", {900, 0, 816, 639}, Rect{908, 31, 800, 600});
  d->add_child(a, {8, 31, 800, 600});
  d->add_child(b, {950, 40, 700, 500});
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        auto h = t % 2 ? a : b;
        Rect want = t % 2 ? Rect{8, 31, 800, 600} : Rect{950, 40, 700, 500};
        if (game_rect(h) != want) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}
