#include "runtime/window_candidates.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "os_bridge/sim_desktop.h"
#include "os_bridge/sim_window_server.h"
#include "testing/fake_clock.h"

namespace frontdesk {
namespace {

using os_bridge::ScopedSimDesktop;
using os_bridge::SimDesktop;

std::vector<std::string> titles(const std::vector<CandidateWindow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.title);
  return out;
}

TEST(ListWindows, KeepsLargeTitledForeignWindowsTrimmedInSystemOrder) {
  ScopedSimDesktop desk;
  struct Case {
    const char* title;
    int w;
    int h;
    bool listed;
  } cases[] = {
      {"MuMu模拟器12", 900, 600, true},
      {"  雷电模拟器  ", 900, 600, true},  // listed trimmed
      {"too narrow", 200, 500, false},
      {"too low", 500, 300, false},
      {"just big enough", 201, 301, true},
      {"Settings", 900, 600, false},         // exact system title
      {"Settings of MuMu", 900, 600, true},  // only the whole title counts
      {"守护王城助手", 900, 600, false},     // fragment anywhere
      {"mumunxdevice", 900, 600, true},      // fragments compare case-sensitively
      {"MuMuNxDevice", 900, 600, false},
      {"Vexo助手 v2.4.1", 900, 600, false},
      {"   ", 900, 600, false},  // only white space
  };
  // add_window puts each new window in front: add in reverse to list in order.
  for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) desk->add_window(it->title, {0, 0, it->w, it->h});
  std::vector<std::string> want;
  for (const auto& c : cases)
    if (c.listed) want.push_back(common::strip(c.title));
  EXPECT_EQ(titles(list_windows()), want);
}

TEST(ListWindows, DropsEveryWindowOfTheProgramsOwnProcessAndHiddenOnes) {
  ScopedSimDesktop desk;
  desk->add_window("设置", {0, 0, 900, 600}, std::nullopt, SimDesktop::OWN_PID);
  auto hidden = desk->add_window("Hidden emulator", {0, 0, 900, 600}, std::nullopt, 77);
  desk->set_visible(hidden, false);
  auto other = desk->add_window("LDPlayer", {10, 20, 900, 600}, std::nullopt, 77);
  auto rows = list_windows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (CandidateWindow{"LDPlayer", 900, 600, other}));
}

TEST(FindWindowsByTitle, MatchesIgnoringCaseInSystemOrderWithoutOtherFilters) {
  ScopedSimDesktop desk;
  auto small = desk->add_window("MuMu Player 2", {0, 0, 50, 50});
  auto big = desk->add_window("  mumu player 1 ", {5, 6, 900, 600});
  auto found = _find_windows_by_title("MUMU player");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]._hWnd, big);
  EXPECT_EQ(found[0].title, "  mumu player 1 ");  // kept as read
  EXPECT_EQ(found[0].left, 5);
  EXPECT_EQ(found[0].width, 900);
  EXPECT_EQ(found[1]._hWnd, small);
  EXPECT_TRUE(_find_windows_by_title("").empty());
  EXPECT_EQ(desk->count("EnumWindows"), 1);
}

// The hotkey tools' lookup: the first window in the desktop's order whose
// title holds the text, however small or whoever owns it.
TEST(BeastWindowForTitle, TakesTheFirstMatchInTheDesktopsOrder) {
  ScopedSimDesktop desk;
  auto longer = desk->add_window("MuMu-12", {0, 0, 50, 50});
  auto shorter = desk->add_window("MuMu-1", {0, 0, 900, 600});
  EXPECT_EQ(_beast_hwnd_for_title("MuMu-1"), shorter) << "added last, listed first";
  EXPECT_EQ(_beast_hwnd_for_title("mumu-12"), longer);
  EXPECT_FALSE(_beast_hwnd_for_title(""));
  EXPECT_FALSE(_beast_hwnd_for_title("LDPlayer"));
}

TEST(WindowValidity, IsTheSystemsAnswerAndFalseForNoHandle) {
  ScopedSimDesktop desk;
  auto h = desk->add_window("x", {0, 0, 900, 600});
  EXPECT_TRUE(_is_window_valid(h));
  desk->destroy_window(h);
  EXPECT_FALSE(_is_window_valid(h));
  EXPECT_FALSE(_is_window_valid(0));
}

// With no user32 (macOS) a handle is valid while the window list shows it.
TEST(WindowValidity, WithoutUser32IsWhetherTheWindowListShowsIt) {
  testkit::ScopedFakeClock clock;
  os_bridge::ScopedSimMac mac;
  const auto shown = mac->add_window(20, "Safari", "Docs", {0, 0, 300, 400});
  EXPECT_TRUE(_is_window_valid(shown));
  mac->remove_window(shown);
  clock->advance(5);  // past the instance list's cache
  EXPECT_FALSE(_is_window_valid(shown));
  EXPECT_FALSE(_is_window_valid(0));
}

TEST(WindowList, WithoutADesktopEverythingIsEmptyAndNothingThrows) {
  EXPECT_TRUE(list_windows().empty());
  EXPECT_TRUE(_find_windows_by_title("MuMu").empty());
  EXPECT_FALSE(_is_window_valid(42));
}

TEST(HostingWindowLimit, IsFour) { EXPECT_EQ(_hosting_max_windows(), 4); }

}  // namespace
}  // namespace frontdesk
