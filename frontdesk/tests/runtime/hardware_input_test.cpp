#include "runtime/hardware_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "os_bridge/sim_desktop.h"
#include "runtime/input_automation.h"
#include "testing/fake_clock.h"

namespace frontdesk {
namespace {

using os_bridge::ScopedSimDesktop;

struct HardwareInputTest : ::testing::Test {
  testkit::ScopedFakeClock clock;
  ScopedSimDesktop desk;

  std::vector<wt::INPUT> sent() { return desk->sent_inputs(); }
  std::vector<wt::DWORD> mouse_flags() {
    std::vector<wt::DWORD> out;
    for (const auto& r : sent()) out.push_back(r.ii.mi.dwFlags);
    return out;
  }
};

struct NormaliseCase {
  common::Rect desktop;
  double px;
  int nx;
};

class Normalise : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(Normalise, SpansTheVirtualDesktopRoundingHalfToEvenAndClamped) {
  testkit::ScopedFakeClock clock;
  ScopedSimDesktop desk;
  const auto& c = GetParam();
  desk->set_monitors({c.desktop});
  ASSERT_TRUE(click_hardware(c.px, 10));
  EXPECT_EQ(desk->sent_inputs().front().ii.mi.dx, c.nx);
}

INSTANTIATE_TEST_SUITE_P(Cases, Normalise,
                         ::testing::Values(NormaliseCase{{0, 0, 1920, 1080}, 0, 0},
                                           NormaliseCase{{0, 0, 1920, 1080}, 1, 34},
                                           NormaliseCase{{0, 0, 1920, 1080}, 1919, 65535},
                                           NormaliseCase{{0, 0, 1920, 1080}, 1920, 65535},
                                           NormaliseCase{{0, 0, 7, 1080}, 1, 10922},  // 10922.5 goes to even
                                           NormaliseCase{{-1920, 0, 1920, 1080}, -1920, 0},
                                           NormaliseCase{{-1920, 0, 1920, 1080}, -3000, 0}));

TEST_F(HardwareInputTest, AClickMovesPressesAndReleasesInsideTheClipThenPutsTheCursorBack) {
  desk->set_cursor_pos(500, 400);
  ASSERT_TRUE(click_hardware(100.7, 200.2));
  EXPECT_EQ(mouse_flags(), (std::vector<wt::DWORD>{0xC001, 0xC003, 0xC005}));
  for (const auto& r : sent()) EXPECT_EQ(r.type, wt::input_mouse);
  EXPECT_EQ(desk->cursor_clip(), std::nullopt);
  EXPECT_EQ(desk->cursor_pos().x, 500);
  EXPECT_EQ(desk->cursor_pos().y, 400);
  // The clip was released before the cursor was put back.
  auto calls = desk->calls();
  auto release = std::find(calls.begin(), calls.end(), "ClipCursor(null)");
  auto restore = std::find(release, calls.end(), "SetCursorPos");
  EXPECT_NE(restore, calls.end());
  EXPECT_NEAR(clock->slept(), 0.035 + 0.055 + 0.01, 1e-9);
}

TEST_F(HardwareInputTest, TheClipHoldsTheCursorOnTheIntegerPartOfAFractionalPoint) {
  // Without the old position the cursor stays where the clip held it.
  desk->set_monitors({{-1920, 0, 1920, 1080}, {0, 0, 1920, 1080}});
  desk->set_refuse_cursor_read(true);
  ASSERT_TRUE(click_hardware(-3.7, 100.7));
  EXPECT_EQ(desk->cursor_pos().x, -3);
  EXPECT_EQ(desk->cursor_pos().y, 100);
  EXPECT_EQ(desk->count("ClipCursor"), 1);
  EXPECT_EQ(desk->count("ClipCursor(null)"), 1);
}

TEST_F(HardwareInputTest, ARefusedMoveSendsNoButtonAndStillCleansUp) {
  desk->set_cursor_pos(5, 6);
  desk->set_refuse_input(true);
  EXPECT_FALSE(click_hardware(300, 300));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(desk->count("SendInput"), 1);
  EXPECT_EQ(desk->cursor_clip(), std::nullopt);
  EXPECT_EQ(desk->cursor_pos().x, 5);
}

TEST_F(HardwareInputTest, ARefusedButtonDownFailsTheClickButTheButtonUpIsStillSent) {
  desk->set_refuse_record([](const wt::INPUT& r) { return (r.ii.mi.dwFlags & wt::mouseeventf_leftdown) != 0; });
  EXPECT_FALSE(click_hardware(300, 300));
  EXPECT_EQ(mouse_flags(), (std::vector<wt::DWORD>{0xC001, 0xC005}));
  EXPECT_FALSE(desk->left_button_down());
}

TEST_F(HardwareInputTest, WithoutTheOldPositionTheCursorStaysAtTheClickPoint) {
  desk->set_refuse_cursor_read(true);
  ASSERT_TRUE(click_hardware(300, 200));
  EXPECT_EQ(desk->cursor_pos().x, 300);
  EXPECT_EQ(desk->cursor_pos().y, 200);
}

TEST_F(HardwareInputTest, AnUnclippableCursorIsClickedWithoutReleasingAClip) {
  desk->set_refuse_clip(true);
  ASSERT_TRUE(click_hardware(300, 200));
  EXPECT_EQ(desk->count("ClipCursor(null)"), 0);
}

TEST_F(HardwareInputTest, ADesktopOnePixelWideIsNotClickedAtAll) {
  desk->set_monitors({{0, 0, 1, 1080}});
  EXPECT_FALSE(click_hardware(0, 0));
  EXPECT_EQ(desk->count("GetCursorPos"), 0);
  EXPECT_EQ(desk->count("ClipCursor"), 0);
  EXPECT_EQ(desk->count("SendInput"), 0);
  // Nor is a point that is no number; on a desktop such a point is an error.
  EXPECT_FALSE(click_hardware(std::nan(""), 0));
  EXPECT_EQ(desk->count("SendInput"), 0);
  desk->set_monitors({{0, 0, 1920, 1080}});
  EXPECT_THROW(click_hardware(std::nan(""), 0), std::invalid_argument);
  EXPECT_EQ(desk->count("GetCursorPos"), 0);
}

struct KeyCase {
  const char* key;
  int scan;
  wt::DWORD down_flags;
  wt::DWORD up_flags;
};

class KeyRecords : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyRecords, GoOutAsScanCodesWithTheExtendedFlagForArrows) {
  testkit::ScopedFakeClock clock;
  ScopedSimDesktop desk;
  const auto& c = GetParam();
  ASSERT_TRUE(press_key_hardware(c.key, 0.05));
  auto recs = desk->sent_inputs();
  ASSERT_EQ(recs.size(), 2u);
  for (const auto& r : recs) {
    EXPECT_EQ(r.type, wt::input_keyboard);
    EXPECT_EQ(r.ii.ki.wVk, 0);
    EXPECT_EQ(r.ii.ki.wScan, c.scan);
  }
  EXPECT_EQ(recs[0].ii.ki.dwFlags, c.down_flags);
  EXPECT_EQ(recs[1].ii.ki.dwFlags, c.up_flags);
  // Both carry the address of one zero made for the press.
  EXPECT_NE(recs[0].ii.ki.dwExtraInfo, 0u);
  EXPECT_EQ(recs[1].ii.ki.dwExtraInfo, recs[0].ii.ki.dwExtraInfo);
  EXPECT_DOUBLE_EQ(clock->slept(), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyRecords,
                         ::testing::Values(KeyCase{"a", 30, 8, 10}, KeyCase{"A", 30, 8, 10}, KeyCase{"F11", 87, 8, 10},
                                           KeyCase{"Enter", 28, 8, 10}, KeyCase{"up", 0x48, 9, 11},
                                           KeyCase{"down", 0x50, 9, 11}, KeyCase{"LEFT", 0x4B, 9, 11},
                                           KeyCase{"right", 0x4D, 9, 11}));

// The key press does not look at what the system made of its records.
TEST_F(HardwareInputTest, AKeyPressTheSystemRefusedStillReturnsTrue) {
  desk->set_refuse_input(true);
  EXPECT_TRUE(press_key_hardware("q"));
  desk->set_refuse_input(false);
  desk->set_refuse_record([](const wt::INPUT& r) { return (r.ii.ki.dwFlags & wt::keyeventf_keyup) == 0; });
  EXPECT_TRUE(press_key_hardware("q"));
  // The release went out after the refused press.
  ASSERT_FALSE(sent().empty());
  EXPECT_NE(sent().back().ii.ki.dwFlags & wt::keyeventf_keyup, 0u);
}

// The service the program starts with off macOS: a tenth of a second after
// each step, the fail-safe on.
TEST_F(HardwareInputTest, TheAutomationServicePausesATenthAfterEachStepWithTheFailSafeOn) {
  InputAutomation& service = input_automation();
  EXPECT_DOUBLE_EQ(service.PAUSE, 0.1);
  EXPECT_TRUE(service.FAILSAFE);
  EXPECT_TRUE(service.keyDown("home"));
  EXPECT_DOUBLE_EQ(clock->slept(), 0.1);
  EXPECT_TRUE(service.keyUp("home"));
  EXPECT_DOUBLE_EQ(clock->slept(), 0.2);
  ASSERT_EQ(sent().size(), 2u);
}

TEST(ScanCodes, HoldSeventyOneKeysEachOnce) {
  EXPECT_EQ(SCANCODES.size(), 71u);
  for (std::size_t i = 0; i < SCANCODES.size(); ++i)
    for (std::size_t j = i + 1; j < SCANCODES.size(); ++j) EXPECT_NE(SCANCODES[i].first, SCANCODES[j].first);
}

class RecordingAutomation : public InputAutomation {
 public:
  void moveTo(double, double) override {}
  void mouseDown(std::optional<double>, std::optional<double>) override {}
  void mouseUp(std::optional<double>, std::optional<double>) override {}
  bool click(std::optional<double>, std::optional<double>) override { return true; }
  bool keyDown(std::string_view k) override {
    calls.push_back("down " + std::string(k) + " @" + std::to_string(common::now()));
    return accept;
  }
  bool keyUp(std::string_view k) override {
    calls.push_back("up " + std::string(k) + " @" + std::to_string(common::now()));
    return accept;
  }
  std::vector<std::string> calls;
  bool accept = true;
};

TEST_F(HardwareInputTest, AKeyOutsideTheTableGoesToTheAutomationServiceAsWritten) {
  RecordingAutomation service;
  InputAutomation* previous = set_input_automation(&service);
  const double t0 = clock->now();
  EXPECT_TRUE(press_key_hardware("Home", 0.5));
  service.accept = false;
  EXPECT_TRUE(press_key_hardware("numlock", 0.5));
  set_input_automation(previous);
  ASSERT_EQ(service.calls.size(), 4u);
  EXPECT_EQ(service.calls[0], "down Home @" + std::to_string(t0));
  EXPECT_EQ(service.calls[1], "up Home @" + std::to_string(t0 + 0.5));
  EXPECT_TRUE(sent().empty());
}

TEST_F(HardwareInputTest, TheWin32ServicePressesNamedKeysByVirtualKey) {
  Win32Automation service;
  service.PAUSE = 0;
  EXPECT_TRUE(service.keyDown("Home"));
  EXPECT_TRUE(service.keyUp("home"));
  EXPECT_FALSE(service.keyDown("nosuchkey"));
  auto recs = sent();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].ii.ki.wVk, 0x24);
  EXPECT_EQ(recs[0].ii.ki.dwFlags, 0u);
  EXPECT_EQ(recs[1].ii.ki.dwFlags, wt::keyeventf_keyup);
}

}  // namespace
}  // namespace frontdesk
