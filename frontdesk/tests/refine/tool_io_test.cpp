// The refine tool's screen I/O over fake platform calls: which window it
// targets, the cached background channel, taps on both paths (a real-cursor
// tap only while the emulator is in front, and its real result), the frame
// comparisons at their thresholds and the one repeat of a tap that showed
// nothing.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "refine/pet_screen.h"
#include "testing/fake_clock.h"
#include "tests/refine/refine_rig.h"

namespace {

using frontdesk::refine::PetScreen;
using frontdesk::refine::TapResult;
using frontdesk::refine::ToolIo;
using frontdesk::refine::ToolPlatform;
using frontdesk::refine::ToolSources;

struct IoRig {
  std::vector<std::string> lines;
  std::optional<std::string> own, saved, main;
  bool background = false;
  bool front = true;
  bool click_ok = true;
  int opens = 0;
  std::vector<std::pair<int, int>> clicks;
  std::atomic<bool> active{true};

  ToolSources sources() {
    ToolSources s;
    s.window_choice = [this] { return own; };
    s.saved_title = [this] { return saved.value_or(""); };
    s.main_choice = [this] { return main.value_or(""); };
    s.background = [this] { return background; };
    s.log = [this](const std::string& l) { lines.push_back(l); };
    return s;
  }
  ToolPlatform platform(std::shared_ptr<common::InputChannel> ch = nullptr) {
    ToolPlatform p;
    p.hwnd_for_title = [](const std::string& t) -> std::optional<common::Hwnd> {
      return t.empty() ? std::nullopt : std::optional<common::Hwnd>(t == "B" ? 2 : 1);
    };
    p.open_channel = [this, ch](common::Hwnd, common::LogFn) -> std::shared_ptr<common::InputChannel> {
      ++opens;
      if (!ch) throw std::runtime_error("连接失败");
      return ch;
    };
    p.game_rect = [](const std::string&) { return std::optional<common::Rect>(common::Rect{100, 0, 801, 400}); };
    p.window_rect = p.game_rect;
    p.in_front = [this](const std::string&) { return front; };
    p.bring_to_front = [this](const std::string&, const std::function<void()>&) { return front; };
    p.click_screen = [this](int x, int y, double, double) {
      clicks.emplace_back(x, y);
      return click_ok;
    };
    p.offset_point = [](common::FracPoint pt, common::FracPoint) { return pt; };
    return p;
  }
};

TEST(ToolIo, TheTargetIsTheOwnChoiceThenTheSavedTitleThenTheMainChoice) {
  IoRig r;
  ToolIo io("宠物洗炼", r.sources(), r.platform());
  EXPECT_EQ(io._tool_target_title(), std::nullopt);
  r.main = " C ";
  EXPECT_EQ(io._tool_target_title(), std::optional<std::string>("C"));
  r.saved = "B";
  EXPECT_EQ(io._tool_target_title(), std::optional<std::string>("B"));
  r.own = "  ";
  EXPECT_EQ(io._tool_target_title(), std::optional<std::string>("B"));
  r.own = "A";
  EXPECT_EQ(io._tool_target_title(), std::optional<std::string>("A"));
}

TEST(ToolIo, OneChannelPerHandleAndAFailedHandleIsNotTriedAgainUntilForgotten) {
  testkit::ScopedFakeClock clock;
  refinetest::RefineGame game(refinetest::FULL(), refinetest::PET(), 5);
  auto ch = std::make_shared<refinetest::GameChannel>(game, false);
  IoRig r;
  r.background = true;
  ToolIo io("宠物洗炼", r.sources(), r.platform(ch));
  EXPECT_EQ(io._tool_bg_channel("A"), ch);
  EXPECT_EQ(io._tool_bg_channel("A"), ch);
  EXPECT_EQ(r.opens, 1);
  r.background = false;
  EXPECT_EQ(io._tool_bg_channel("A"), nullptr);
  r.background = true;
  EXPECT_EQ(io._tool_bg_channel("A"), ch) << "the switch off keeps the cached channel";
  EXPECT_EQ(r.opens, 1);
  // A failing open.
  IoRig f;
  f.background = true;
  ToolIo bad("宠物洗炼", f.sources(), f.platform(nullptr));
  EXPECT_EQ(bad._tool_bg_channel("A"), nullptr);
  EXPECT_EQ(bad._tool_bg_channel("A"), nullptr);
  EXPECT_EQ(f.opens, 1);
  EXPECT_EQ(f.lines, std::vector<std::string>{"[宠物洗炼] 后台模式不可用，改用光标模式：连接失败"});
  bad.forget_failed();
  bad._tool_bg_channel("A");
  EXPECT_EQ(f.opens, 2);
}

TEST(ToolIo, ARealCursorTapIsSentOnlyWithTheEmulatorInFrontAndReportsTheClick) {
  struct Case {
    bool front, click_ok, want_ok;
    std::size_t clicks;
  };
  for (const Case c : {Case{true, true, true, 1}, Case{true, false, false, 1}, Case{false, true, false, 0}}) {
    SCOPED_TRACE(std::to_string(c.front) + std::to_string(c.click_ok));
    IoRig r;
    r.saved = "A";
    r.front = c.front;
    r.click_ok = c.click_ok;
    ToolIo io("宠物洗炼", r.sources(), r.platform());
    TapResult t = io._tool_click_once(
        {0.5, 0.5}, [] { return nullptr; }, [&] { return io._tool_rect(io._tool_target_title()); },
        [&] { return io._tool_ensure_foreground(io._tool_target_title()); });
    EXPECT_EQ(t.ok, c.want_ok);
    EXPECT_FALSE(t.used_ipc);
    ASSERT_EQ(r.clicks.size(), c.clicks);
    // 100 + 0.5 x 801 = 500.5 goes to the even neighbour.
    if (c.clicks) {
      EXPECT_EQ(r.clicks[0], std::make_pair(500, 200));
    }
  }
  IoRig none;
  ToolIo io("宠物洗炼", none.sources(), none.platform());
  TapResult t = io._tool_click_once(
      {0.5, 0.5}, [] { return nullptr; }, [] { return std::nullopt; }, [] { return true; });
  EXPECT_EQ(t, (TapResult{false, false}));
  EXPECT_EQ(none.lines.back(), "[宠物洗炼] 找不到模拟器窗口");
}

TEST(PetFrames, ABoxCountsAsChangedFromItsThresholdOn) {
  cv::Mat a(960, 540, CV_8UC3, cv::Scalar(40, 40, 40));
  // `rows` rows of the box raised by 100: a mean difference of rows x 100 / 432.
  auto shifted = [&](int rows) {
    cv::Mat b = a.clone();
    b(cv::Rect(378, 268, 140, rows)) += cv::Scalar(100, 100, 100);
    return b;
  };
  // Box G1 (0.70..0.96 x 0.28..0.73 of 540 x 960) is 140 x 432 pixels, its
  // threshold 0.75: 4 rows (0.93) change it, 3 rows (0.69) do not.
  EXPECT_TRUE(PetScreen::_pet_frame_changed(a, shifted(4), "any"));
  EXPECT_FALSE(PetScreen::_pet_frame_changed(a, shifted(3), "any"));
  EXPECT_TRUE(PetScreen::_pet_frame_changed(a, shifted(4), "reroll"));
  EXPECT_FALSE(PetScreen::_pet_frame_changed(a, a, "reroll"));
  EXPECT_TRUE(PetScreen::_pet_delta_and_stone_unchanged(a, a));
  // U1 has the lower threshold 0.4: 2 rows (0.46) already count.
  EXPECT_FALSE(PetScreen::_pet_delta_and_stone_unchanged(a, shifted(2)));
  EXPECT_TRUE(PetScreen::_pet_delta_and_stone_unchanged(a, shifted(1)));
  // A change in the button row only: "any" sees it, "reroll" does not.
  cv::Mat btn = a.clone();
  btn(cv::Rect(220, 790, 239, 90)) += cv::Scalar(100, 100, 100);
  EXPECT_TRUE(PetScreen::_pet_frame_changed(a, btn, "any"));
  EXPECT_FALSE(PetScreen::_pet_frame_changed(a, btn, "reroll"));
  // Frames of two sizes are never compared.
  cv::Mat small(480, 270, CV_8UC3, cv::Scalar(200, 200, 200));
  EXPECT_FALSE(PetScreen::_pet_frame_changed(a, small, "any"));
  EXPECT_FALSE(PetScreen::_pet_delta_and_stone_unchanged(a, small));
}

// A tap that shows nothing is repeated once, through the compatible path
// when the fast one carried it; never a third time.
TEST(PetWaits, ATapThatChangesNothingIsRepeatedOnceAndTheWaitEndsOnTime) {
  testkit::ScopedFakeClock clock;
  for (bool ipc : {true, false}) {
    refinetest::RefineGame game(refinetest::FULL(), refinetest::PET(), 5);
    game.dead = true;
    auto ch = std::make_shared<refinetest::GameChannel>(game, ipc);
    IoRig r;
    r.saved = "A";
    r.background = true;
    PetScreen s(r.sources(), r.active, r.platform(ch));
    const double t0 = common::monotonic();
    auto w = s._pet_click_and_wait({0.5, 0.86}, game.frame(), 1.5, "洗炼结果", "result");
    EXPECT_TRUE(w.ok);
    EXPECT_FALSE(w.changed);
    EXPECT_EQ(ch->taps.load(), 2);
    EXPECT_GE(common::monotonic() - t0, 1.5);
    EXPECT_LT(common::monotonic() - t0, 1.7);
    const std::string repeat =
        ipc ? "后台极速点击未生效，已自动切换兼容点击并补点" : "点击似未生效(画面几乎没变 0.00)，补点一次";
    EXPECT_NE(std::find_if(r.lines.begin(), r.lines.end(),
                           [&](const std::string& l) { return l.find(repeat) != std::string::npos; }),
              r.lines.end());
    EXPECT_EQ(ch->ipc_touch_failed(), ipc);
  }
}

// A dialog tapped away answers true with the frame that showed it gone; one
// that stays (or a screen that cannot be grabbed) answers false.
TEST(PetDialogs, ClearingSaysTrueOnlyWhenAFreshFrameShowsTheDialogGone) {
  if (auto why = refinetest::ocr_missing()) GTEST_SKIP() << *why;
  testkit::ScopedFakeClock clock;
  for (bool stuck : {false, true}) {
    SCOPED_TRACE(stuck ? "stuck" : "closes");
    refinetest::RefineGame game(refinetest::FULL(), refinetest::PET(), 5);
    game.show_dialog();
    game.dead = stuck;
    auto ch = std::make_shared<refinetest::GameChannel>(game, false);
    IoRig r;
    r.saved = "A";
    r.background = true;
    PetScreen s(r.sources(), r.active, r.platform(ch));
    const cv::Mat f = game.frame();
    ASSERT_TRUE(PetScreen::_pet_dialog_present(f));
    EXPECT_EQ(s._pet_clear_dialog("替换后", f), !stuck);
    EXPECT_EQ(game.dialog(), stuck);
    EXPECT_EQ(s.after_dialog_frame().has_value(), !stuck);
    EXPECT_EQ(ch->taps.load(), stuck ? 3 : 1);
  }
}

}  // namespace
