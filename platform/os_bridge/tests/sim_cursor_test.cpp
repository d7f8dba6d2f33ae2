// The simulated desktop's cursor clip, window enumeration and input refusals.
#include <gtest/gtest.h>

#include <vector>

#include "os_bridge/sim_desktop.h"

namespace os_bridge {
namespace {

wt::BOOL collect(wt::HWND h, wt::LPARAM lparam) {
  reinterpret_cast<std::vector<wt::HWND>*>(lparam)->push_back(h);
  return 1;
}

TEST(SimCursor, AClipHoldsTheCursorUntilReleased) {
  ScopedSimDesktop desk;
  auto* u = _w32()->user32;
  wt::RECT clip{100, 200, 101, 201};
  ASSERT_TRUE(u->ClipCursor(&clip));
  u->SetCursorPos(700, 5);
  EXPECT_EQ(desk->cursor_pos().x, 100);
  EXPECT_EQ(desk->cursor_pos().y, 200);
  ASSERT_TRUE(u->ClipCursor(nullptr));
  u->SetCursorPos(700, 5);
  EXPECT_EQ(desk->cursor_pos().x, 700);
  EXPECT_EQ(desk->cursor_clip(), std::nullopt);
  desk->set_refuse_clip(true);
  EXPECT_FALSE(u->ClipCursor(&clip));
}

TEST(SimCursor, ARefusedCursorReadFails) {
  ScopedSimDesktop desk;
  desk->set_refuse_cursor_read(true);
  wt::POINT p{};
  EXPECT_FALSE(_w32()->user32->GetCursorPos(&p));
}

TEST(SimWindows, EnumWindowsListsTopLevelWindowsFrontFirst) {
  ScopedSimDesktop desk;
  auto back = desk->add_window("back", {0, 0, 10, 10});
  auto front = desk->add_window("front", {0, 0, 10, 10});
  desk->add_child(front, {0, 0, 5, 5});
  std::vector<wt::HWND> seen;
  EXPECT_TRUE(_w32()->user32->EnumWindows(&collect, reinterpret_cast<wt::LPARAM>(&seen)));
  EXPECT_EQ(seen, (std::vector<wt::HWND>{front, back}));
  EXPECT_EQ(_w32()->kernel32->GetCurrentProcessId(), SimDesktop::OWN_PID);
}

TEST(SimInput, ARefusedRecordStopsTheBatchAndIsNotInserted) {
  ScopedSimDesktop desk;
  desk->set_refuse_record([](const wt::INPUT& r) { return r.type == wt::input_keyboard; });
  wt::INPUT recs[2]{};
  recs[0].type = wt::input_mouse;
  recs[1].type = wt::input_keyboard;
  EXPECT_EQ(_w32()->user32->SendInput(2, recs, sizeof(wt::INPUT)), 1u);
  EXPECT_EQ(desk->sent_inputs().size(), 1u);
}

// A night of hosting asks the desktop millions of times: it keeps the last
// calls in order and counts them all.
TEST(SimCalls, TheLastCallsAreKeptAndEveryOneIsCounted) {
  ScopedSimDesktop desk;
  auto w = desk->add_window("game", {0, 0, 10, 10});
  desk->clear_calls();
  const int n = static_cast<int>(SimDesktop::CALLS_KEPT) + 5;
  for (int i = 0; i < n; ++i) {
    static_cast<void>(_w32()->user32->IsWindow(w));
    static_cast<void>(_w32()->kernel32->GetCurrentProcessId());
  }
  const auto calls = desk->calls();
  ASSERT_EQ(calls.size(), SimDesktop::CALLS_KEPT);
  EXPECT_EQ(calls.back(), "GetCurrentProcessId");
  EXPECT_EQ(calls.front(), "IsWindow");
  EXPECT_EQ(desk->count("IsWindow"), n);
  EXPECT_EQ(desk->count("GetCurrentProcessId"), n);
  desk->clear_calls();
  EXPECT_EQ(desk->count("IsWindow"), 0);
  EXPECT_TRUE(desk->calls().empty());
}

TEST(SimDpi, AnswersAsTold) {
  ScopedSimDesktop desk;
  EXPECT_EQ(_w32()->user32->SetProcessDpiAwareness(2), 0);
  desk->set_dpi_awareness_answer(std::nullopt);
  EXPECT_EQ(_w32()->user32->SetProcessDpiAwareness(2), std::nullopt);
  EXPECT_TRUE(_w32()->user32->SetProcessDPIAware());
}

}  // namespace
}  // namespace os_bridge
