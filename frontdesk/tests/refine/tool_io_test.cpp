// The refine tool's screen I/O over fake platform calls: which window it
// targets, the cached background channel, taps on both paths (a real-cursor
// tap through the program's robust click, counted as made), the frame
// comparisons at their thresholds and the one repeat of a tap that showed
// nothing.
#include <gtest/gtest.h>

#include <limits>

#include <opencv2/imgproc.hpp>

#include "emu_link/instances.h"
#include "familiar_reforge/refine_screen.h"
#include "os_bridge/sim_desktop.h"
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
  int activations = 0;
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
    p.bring_to_front = [this](const std::string&, const std::function<void()>&) {
      ++activations;
      return front;
    };
    p.robust_click = [this](int x, int y, double, double, const common::LogFn&) {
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

// While beast rallies run the refine tool gets no channel, and the cached
// one waits for it; another window's handle closes the old channel before a
// new one opens, each open said once.
TEST(ToolIo, RalliesKeepTheChannelAsideAndANewHandleReplacesIt) {
  testkit::ScopedFakeClock clock;
  refinetest::RefineGame game(refinetest::FULL(), refinetest::PET(), 5);
  auto ch = std::make_shared<refinetest::GameChannel>(game, false);
  IoRig r;
  r.background = true;
  bool rallies = false;
  ToolSources src = r.sources();
  src.beast_active = [&rallies] { return rallies; };
  ToolIo io("宠物洗炼", std::move(src), r.platform(ch));
  EXPECT_EQ(io._tool_bg_channel("A"), ch);
  rallies = true;
  EXPECT_EQ(io._tool_bg_channel("A"), nullptr);
  rallies = false;
  EXPECT_EQ(io._tool_bg_channel("A"), ch);
  EXPECT_EQ(r.opens, 1);
  EXPECT_EQ(ch->closed.load(), 0);
  EXPECT_EQ(io._tool_bg_channel("B"), ch);
  EXPECT_EQ(r.opens, 2);
  EXPECT_EQ(ch->closed.load(), 1) << "the channel of the old handle is closed first";
  EXPECT_EQ(io.cached_handle(), std::optional<common::Hwnd>(2));
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[宠物洗炼] 后台模式已连接", "[宠物洗炼] 后台模式已连接"}));
}

// A real-cursor tap brings the window forward and clicks whatever that
// gave; the click's own failure is its log line, the tap counts as made.
TEST(ToolIo, ARealCursorTapActivatesThenClicksAndCountsAsMadeWhateverTheClickSays) {
  struct Case {
    bool front, click_ok;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(std::to_string(c.front) + std::to_string(c.click_ok));
    IoRig r;
    r.saved = "A";
    r.front = c.front;
    r.click_ok = c.click_ok;
    ToolIo io("宠物洗炼", r.sources(), r.platform());
    TapResult t = io._tool_click_once(
        {0.5, 0.5}, [] { return nullptr; }, [&] { return io._tool_rect(io._tool_target_title()); },
        [&] { return io._tool_ensure_foreground(io._tool_target_title()); });
    EXPECT_EQ(t, (TapResult{true, false}));
    EXPECT_EQ(r.activations, 1);
    // 100 + 0.5 x 801 = 500.5 goes to the even neighbour.
    EXPECT_EQ(r.clicks, (std::vector<std::pair<int, int>>{{500, 200}}));
  }
  IoRig none;
  ToolIo io("宠物洗炼", none.sources(), none.platform());
  bool activated = false;
  TapResult t = io._tool_click_once(
      {0.5, 0.5}, [] { return nullptr; }, [] { return std::nullopt; },
      [&] {
        activated = true;
        return true;
      });
  EXPECT_EQ(t, (TapResult{false, false}));
  EXPECT_FALSE(activated);
  EXPECT_TRUE(none.clicks.empty());
  EXPECT_EQ(none.lines.back(), "[宠物洗炼] 找不到模拟器窗口");
}

// The program's own click over the simulated desktop: a refused hardware
// click falls back to the input service with its line; when that fails too
// the error line is said and the tap still counts as made.
TEST(ToolIo, ARealCursorTapGoesThroughTheRobustClickWithItsFallbackAndLines) {
  namespace wt = os_bridge::wt;
  struct Case {
    const char* what;
    std::function<bool(int n, const wt::INPUT&)> refuse;
    std::vector<std::string> lines;
    int downs;
  };
  const std::vector<Case> cases = {
      {"taken", [](int, const wt::INPUT&) { return false; }, {}, 1},
      {"hardware refused",
       [](int n, const wt::INPUT&) { return n == 0; },
       {"[点击] 硬件点击被拒绝，回退普通点击 (500, 200)"},
       1},
      {"both refused",
       [](int, const wt::INPUT&) { return true; },
       {"[点击] 硬件点击被拒绝，回退普通点击 (500, 200)", "[执行错误] 点击 (500, 200) 失败: 系统拒绝了鼠标输入"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::ScopedFakeClock clock;
    os_bridge::ScopedSimDesktop desk;
    auto offered = std::make_shared<int>(0);
    desk->set_refuse_record([&c, offered](const wt::INPUT& r) { return c.refuse((*offered)++, r); });
    IoRig r;
    r.saved = "A";
    ToolPlatform p = r.platform();
    p.robust_click = frontdesk::refine::real_platform().robust_click;
    ToolIo io("宠物洗炼", r.sources(), p);
    TapResult t = io._tool_click_once(
        {0.5, 0.5}, [] { return nullptr; }, [&] { return io._tool_rect(io._tool_target_title()); },
        [&] { return io._tool_ensure_foreground(io._tool_target_title()); });
    EXPECT_EQ(t, (TapResult{true, false}));
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(desk->input_counts().downs, c.downs);
    EXPECT_FALSE(desk->left_button_down());
  }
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

// A tapped dialog is answered true, also when it stays up after the third
// confirm tap (no frame of it gone then); a grab that fails counts as gone.
TEST(PetDialogs, ClearingSaysTrueOnceItTappedAndAFailedGrabCountsAsGone) {
  if (auto why = refinetest::ocr_missing()) GTEST_FAIL() << *why;
  testkit::ScopedFakeClock clock;
  struct Case {
    const char* name;
    bool stuck, grab_fails, after_frame;
    int taps;
  };
  for (const Case& c : {Case{"closes", false, false, true, 1}, Case{"stuck", true, false, false, 3},
                        Case{"grab fails", true, true, false, 1}}) {
    SCOPED_TRACE(c.name);
    refinetest::RefineGame game(refinetest::FULL(), refinetest::PET(), 5);
    game.show_dialog();
    game.dead = c.stuck;
    auto ch = std::make_shared<refinetest::GameChannel>(game, false);
    IoRig r;
    r.saved = "A";
    r.background = true;
    PetScreen s(r.sources(), r.active, r.platform(ch));
    const cv::Mat f = game.frame();
    ASSERT_TRUE(PetScreen::_pet_dialog_present(f));
    ch->fail_grabs = c.grab_fails;
    EXPECT_TRUE(s._pet_clear_dialog("替换后", f));
    if (!c.grab_fails) {
      EXPECT_EQ(game.dialog(), c.stuck);
    }
    EXPECT_EQ(s.after_dialog_frame().has_value(), c.after_frame);
    EXPECT_EQ(ch->taps.load(), c.taps);
  }
}

// A channel that only grabs: a frame, nothing, or an error.
class GrabChannel final : public common::InputChannel {
 public:
  enum class Gives { frame, nothing, error };
  explicit GrabChannel(Gives g) : InputChannel(5, {}), gives(g) {}
  std::optional<common::Rect> rect() override { return std::nullopt; }
  std::optional<common::Frame> grab() override {
    ++grabs;
    if (gives == Gives::error) throw std::runtime_error("连接断开");
    if (gives == Gives::nothing) return std::nullopt;
    return cv::Mat(4, 6, CV_8UC3, cv::Scalar(1, 2, 3));
  }
  bool click(common::FracPoint) override { return true; }
  bool key(const std::string&) override { return true; }
  bool swipe(common::FracPoint, common::FracPoint, double, int) override { return true; }
  bool swipe_path(const std::vector<common::FracPoint>&, double) override { return true; }
  void close() override {}
  Gives gives;
  int grabs = 0;
};

// The desktop's fast capture: BGRA pixels, or a failure.
struct FastCapture final : os_bridge::ScreenCaptureObject {
  explicit FastCapture(bool fail, int* closes) : fail(fail), closes(closes) {}
  cv::Mat grab(const common::Rect& r) override {
    if (fail) throw std::runtime_error("快速截图坏了");
    return cv::Mat(r.height, r.width, CV_8UC4, cv::Scalar(10, 20, 30, 255));
  }
  void close() override { ++*closes; }
  bool fail;
  int* closes;
};

// The background channel is the only source when there is one; the desktop
// falls back from the fast capture to the one-shot grab; every failure
// leaves its reason, and the logged ones say it with the tool's label.
TEST(ToolGrab, EachWayOutLeavesItsReasonAndOnlyErrorsAreLogged) {
  struct Case {
    const char* name;
    std::optional<GrabChannel::Gives> channel;
    bool rect, fast_fails, box_fails;
    bool frame;
    std::optional<std::string> error;
    std::vector<std::string> lines;
  };
  using G = GrabChannel::Gives;
  const Case cases[] = {
      {"channel frame", G::frame, true, true, true, true, std::nullopt, {}},
      {"channel nothing", G::nothing, true, false, false, false, "后台截图返回空画面，请确认模拟器运行正常", {}},
      {"channel error",
       G::error,
       true,
       false,
       false,
       false,
       "后台截图失败: 连接断开",
       {"[宠物洗炼] 后台截图失败: 连接断开"}},
      {"no window", std::nullopt, false, false, false, false, "找不到模拟器窗口", {}},
      {"fast", std::nullopt, true, false, true, true, std::nullopt, {}},
      {"fallback", std::nullopt, true, true, false, true, std::nullopt, {}},
      {"both fail", std::nullopt, true, true, true, false, "截图失败: 截图被拒绝", {"[宠物洗炼] 截图失败: 截图被拒绝"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IoRig r;
    ToolPlatform p = r.platform();
    int closes = 0, boxes = 0;
    p.open_capture = [&] { return std::make_unique<FastCapture>(c.fast_fails, &closes); };
    p.grab_box = [&](int l, int t, int rt, int b) {
      ++boxes;
      if (c.box_fails) throw std::runtime_error("截图被拒绝");
      return cv::Mat(b - t, rt - l, CV_8UC3, cv::Scalar(30, 20, 10));
    };
    ToolIo io("宠物洗炼", r.sources(), p);
    std::shared_ptr<GrabChannel> ch = c.channel ? std::make_shared<GrabChannel>(*c.channel) : nullptr;
    std::optional<common::Rect> rect;
    if (c.rect) rect = common::Rect{100, 50, 80, 60};
    // A failure before: every capture starts clean.
    io._tool_grab([] { return nullptr; }, [] { return std::nullopt; });
    r.lines.clear();
    auto f = io._tool_grab([&] { return ch; }, [&] { return rect; });
    EXPECT_EQ(f.has_value(), c.frame);
    EXPECT_EQ(io.last_grab_error(), c.error);
    EXPECT_EQ(r.lines, c.lines);
    if (ch) {
      EXPECT_EQ(boxes + closes, 0) << "no desktop capture behind a channel";
    }
    if (f && !ch) {
      EXPECT_EQ(f->cols, 80);
      EXPECT_EQ(f->rows, 60);
      ASSERT_EQ(f->channels(), 3);
      EXPECT_EQ(f->at<cv::Vec3b>(0, 0), (cv::Vec3b(10, 20, 30))) << "blue, green, red from either service";
    }
  }
}

// The run's thread keeps one capture object; any other thread takes a
// temporary one and closes it at once.
TEST(ToolGrab, TheLoopThreadKeepsOneCaptureObjectOthersUseATemporaryOne) {
  IoRig r;
  ToolPlatform p = r.platform();
  int opens = 0, closes = 0;
  p.open_capture = [&] {
    ++opens;
    return std::make_unique<FastCapture>(false, &closes);
  };
  ToolIo io("宠物洗炼", r.sources(), p);
  auto rect = [] { return std::optional<common::Rect>(common::Rect{0, 0, 8, 8}); };
  io._tool_grab([] { return nullptr; }, rect);
  EXPECT_EQ(std::make_pair(opens, closes), std::make_pair(1, 1)) << "no loop runs: a temporary one";
  io.mark_loop_thread();
  io._tool_grab([] { return nullptr; }, rect);
  io._tool_grab([] { return nullptr; }, rect);
  EXPECT_EQ(std::make_pair(opens, closes), std::make_pair(2, 1));
  std::thread other([&] { io._tool_grab([] { return nullptr; }, rect); });
  other.join();
  EXPECT_EQ(std::make_pair(opens, closes), std::make_pair(3, 2));
  io._tool_grab([] { return nullptr; }, rect);
  EXPECT_EQ(opens, 3) << "the loop's object outlived the other thread's capture";
  io.end_loop_thread();
  EXPECT_EQ(closes, 3);
}

// The real lookups on the desktop: the whole window is the first listed
// match's, none when that has no size; bringing to the front restores a
// minimised window, and a refusal is said once until the reset.
TEST(ToolIo, TheRealWindowLookupsAndBringingToTheFront) {
  testkit::ScopedFakeClock clock;
  os_bridge::ScopedSimDesktop desk;
  auto other = desk->add_window("记事本", {0, 0, 600, 400});
  auto emu = desk->add_window("MuMu模拟器12", {990, 160, 420, 360});
  IoRig r;
  r.saved = "mumu";
  ToolPlatform p = frontdesk::refine::real_platform();
  ToolIo io("宠物洗炼", r.sources(), p);
  EXPECT_EQ(p.window_rect("mumu"), (common::Rect{990, 160, 420, 360}));
  EXPECT_EQ(p.window_rect("雷电"), std::nullopt);
  auto empty = desk->add_window("MuMu 空窗", {0, 0, 0, 300});
  EXPECT_EQ(p.window_rect("mumu"), std::nullopt) << "a later match is no fallback";
  desk->destroy_window(empty);

  desk->set_foreground(emu);
  EXPECT_TRUE(io._tool_ensure_foreground("mumu"));
  desk->set_foreground(other);
  desk->set_iconic(emu, true);
  EXPECT_TRUE(io._tool_ensure_foreground("mumu"));
  EXPECT_FALSE(desk->iconic(emu));
  EXPECT_EQ(desk->foreground(), emu);
  desk->set_foreground(other);
  desk->set_foreground_policy(os_bridge::ForegroundPolicy::refuse);
  EXPECT_FALSE(io._tool_ensure_foreground("mumu"));
  EXPECT_FALSE(io._tool_ensure_foreground("mumu"));
  const std::string refused = "[宠物洗炼] 无法把模拟器置前台（可能被系统限制），请手动点一下模拟器窗口再开始";
  EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), refused), 1);
  EXPECT_FALSE(io._tool_ensure_foreground("  ")) << "no title: no window asked";
  io._tool_reset_bg_cache();
  EXPECT_FALSE(io._tool_ensure_foreground("mumu"));
  EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), refused), 2);
}

// No game picture: the whole window answers, and the fallback is said once
// until the reset.
TEST(ToolIo, WithoutAGamePictureTheWholeWindowIsUsedAndSaidOnce) {
  IoRig r;
  ToolPlatform p = r.platform();
  p.game_rect = [](const std::string&) { return std::optional<common::Rect>(); };
  p.window_rect = [](const std::string&) { return std::optional<common::Rect>(common::Rect{1, 2, 300, 500}); };
  ToolIo io("宠物洗炼", r.sources(), p);
  EXPECT_EQ(io._tool_rect("A"), (common::Rect{1, 2, 300, 500}));
  EXPECT_EQ(io._tool_rect("A"), (common::Rect{1, 2, 300, 500}));
  const std::string said = "[宠物洗炼] 取不到游戏画面区域，退回整窗基准（若识别不准请告知）";
  EXPECT_EQ(r.lines, std::vector<std::string>{said});
  io._tool_reset_bg_cache();
  io._tool_rect("A");
  EXPECT_EQ(r.lines.size(), 2u);
}

// The verified tap: no second tap unless the frame moved less than 0.8, and
// then one, with the long press in the foreground.
TEST(PetClick, AVerifiedTapIsRepeatedOnceOnlyWhenTheFrameMovedUnderTheLimit) {
  struct Case {
    const char* name;
    bool verify, first_ok;
    int change;  // grey levels added to every pixel between the grabs
    bool want;
    std::size_t clicks;
    std::string line;
  };
  const Case cases[] = {
      {"no verify", false, true, 0, true, 1, ""},
      {"first tap failed", true, false, 0, false, 0, ""},
      {"moved 1.0", true, true, 1, true, 1, ""},
      {"still", true, true, 0, true, 2, "[宠物洗炼] 点击似未生效(画面几乎没变 0.00)，补点一次"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScopedFakeClock clock;
    IoRig r;
    r.saved = "A";
    ToolPlatform p = r.platform();
    // The first tap fails only where no window is found.
    if (!c.first_ok) p.game_rect = p.window_rect = [](const std::string&) { return std::optional<common::Rect>(); };
    int grabs = 0;
    std::vector<std::pair<double, double>> presses;
    p.robust_click = [&](int x, int y, double hold, double settle, const common::LogFn&) {
      r.clicks.emplace_back(x, y);
      presses.emplace_back(hold, settle);
      return r.click_ok;
    };
    p.open_capture = [&] {
      struct Shot final : os_bridge::ScreenCaptureObject {
        Shot(int level) : level(level) {}
        cv::Mat grab(const common::Rect& rc) override {
          return cv::Mat(rc.height, rc.width, CV_8UC4, cv::Scalar(level, level, level, 255));
        }
        void close() override {}
        int level;
      };
      return std::make_unique<Shot>(50 + (grabs++ ? c.change : 0));
    };
    PetScreen s(r.sources(), r.active, p);
    EXPECT_EQ(s._pet_click({0.5, 0.5}, c.verify), c.want);
    EXPECT_EQ(r.clicks.size(), c.clicks);
    EXPECT_EQ(grabs, c.verify && c.first_ok ? 2 : 0);
    if (c.clicks == 2) {
      EXPECT_EQ(presses[0], std::make_pair(0.038, 0.02));
      EXPECT_EQ(presses[1], std::make_pair(0.09, 0.06));
    }
    EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), c.line), c.line.empty() ? 0 : 1);
  }
}

// The dialog's name and the taps it gets, with the recognition replaced so
// that no OCR engine is needed: a kind without a name is "确认弹窗", an
// inspection that fails still confirms with the calibrated button, and after
// a replacement a dialog without the reminder text is the replace confirm.
TEST(PetDialogs, TheNameInTheLineAndTheTapsFollowTheInspection) {
  struct Case {
    const char* name;
    std::string tag;
    bool hint, throws, checkbox;
    int kind;
    bool inspected;
    std::string line;
    int taps;
  };
  const Case cases[] = {
      {"no kind", "结果页", true, false, false, familiar_reforge::DLG_NONE, true,
       "[宠物洗炼] 结果页弹出确认弹窗 → 点右侧按钮", 1},
      {"fails", "洗炼前", true, true, false, 0, true, "[宠物洗炼] 洗炼前弹出确认弹窗(文字没读清) → 点右侧按钮", 1},
      {"after replace", "替换后", false, false, false, 0, false,
       "[宠物洗炼] 替换后弹出替换确认(总属性降低) → 点右侧按钮", 1},
      {"reroll box", "替换后", true, false, true, familiar_reforge::DLG_REROLL, true,
       "[宠物洗炼] 替换后弹出洗炼确认(总属性有提升，是否重新洗炼) → 先勾选「今日不再提示」再点右侧确认", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScopedFakeClock clock;
    refinetest::RefineGame game(refinetest::FULL(), refinetest::PET(), 5);
    game.show_dialog();
    auto ch = std::make_shared<refinetest::GameChannel>(game, false);
    IoRig r;
    r.saved = "A";
    r.background = true;
    PetScreen s(r.sources(), r.active, r.platform(ch));
    s._pet_bg_channel();  // connected (and said) before the clearing
    r.lines.clear();
    const auto ok = familiar_reforge::buttons_calibrated().dlg_ok;
    int inspections = 0;
    s.recognition.dialog_has_no_remind_hint = [&](const common::Frame&) { return c.hint; };
    s.recognition.inspect_dialog = [&](const common::Frame&) {
      ++inspections;
      if (c.throws) throw std::runtime_error("读不清");
      familiar_reforge::DialogInfo d;
      d.kind = c.kind;
      if (c.checkbox) d.checkbox = common::FracPoint{0.3, 0.5};
      d.ok = ok;
      return d;
    };
    EXPECT_TRUE(s._pet_clear_dialog(c.tag, game.frame()));
    EXPECT_FALSE(game.dialog());
    EXPECT_EQ(inspections > 0, c.inspected);
    EXPECT_EQ(r.lines, std::vector<std::string>{c.line});
    EXPECT_EQ(ch->taps.load(), c.taps);
    EXPECT_TRUE(s.after_dialog_frame().has_value());
  }
}

// Frames of one grey level each, in order (the last repeats); none for a
// level below 0. Taps are counted and always sent.
class LevelChannel final : public common::InputChannel {
 public:
  explicit LevelChannel(std::vector<int> levels, cv::Size size = {54, 96})
      : InputChannel(6, {}), levels_(std::move(levels)), size_(size) {}
  std::optional<common::Rect> rect() override { return std::nullopt; }
  std::optional<common::Frame> grab() override {
    const int level = levels_[std::min(grabs, levels_.size() - 1)];
    ++grabs;
    if (level < 0) return std::nullopt;
    return cv::Mat(size_, CV_8UC3, cv::Scalar::all(level));
  }
  bool click(common::FracPoint) override {
    ++taps;
    tap_times.push_back(common::monotonic());
    return tap_ok;
  }
  bool key(const std::string&) override { return true; }
  bool swipe(common::FracPoint, common::FracPoint, double, int) override { return true; }
  bool swipe_path(const std::vector<common::FracPoint>&, double) override { return true; }
  void close() override {}
  std::size_t grabs = 0;
  int taps = 0;
  std::vector<double> tap_times;
  bool tap_ok = true;

 private:
  std::vector<int> levels_;
  cv::Size size_;
};

// The stable wait: a change first (unless there is none to wait for), then
// two still frames; the time-out (0.35 s at the least) hands back the last
// frame and says so.
TEST(PetWaits, TheStableWaitNeedsAChangeThenTwoStillFramesOrEndsOnTime) {
  struct Case {
    const char* name;
    std::vector<int> levels;
    std::optional<int> baseline;
    bool require_change;
    std::size_t grabs;       // frames asked for until a stable end; 0: it timed out
    std::optional<int> got;  // level of the frame returned
    std::string line;        // the whole line, or its head and tail for a time-out
    std::string tail;
  };
  const Case cases[] = {
      {"no baseline", {50}, std::nullopt, true, 3, 50, "[宠物洗炼] 画面已稳定，等待 0.070s", ""},
      {"change then still", {52, 52, 52}, 50, true, 3, 52, "[宠物洗炼] 画面已稳定，等待 0.070s", ""},
      {"a small change is none", {51}, 50, true, 0, 51, "[宠物洗炼] 画面等待超时 0.3", "s(diff=0.00)，继续识别"},
      {"no change needed", {50}, 50, false, 2, 50, "[宠物洗炼] 画面已稳定，等待 0.035s", ""},
      {"a moving frame resets the count",
       {51, 51, 52, 52, 52},
       50,
       false,
       5,
       52,
       "[宠物洗炼] 画面已稳定，等待 0.140s",
       ""},
      {"nothing grabbed", {-1}, std::nullopt, true, 0, std::nullopt, "[宠物洗炼] 画面等待超时 0.3", "s，继续识别"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScopedFakeClock clock;
    auto ch = std::make_shared<LevelChannel>(c.levels);
    IoRig r;
    r.saved = "A";
    r.background = true;
    PetScreen s(r.sources(), r.active, r.platform(ch));
    s._pet_bg_channel();
    r.lines.clear();
    std::optional<common::Frame> base;
    if (c.baseline) base = cv::Mat(96, 54, CV_8UC3, cv::Scalar::all(*c.baseline));
    const double t0 = common::monotonic();
    auto got = s._pet_wait_stable(base, 0.1, "画面", c.require_change);
    if (c.grabs) {
      EXPECT_EQ(ch->grabs, c.grabs);
    } else {
      EXPECT_GE(common::monotonic() - t0, 0.35);
      EXPECT_LT(common::monotonic() - t0, 0.4);
    }
    ASSERT_EQ(got.has_value(), c.got.has_value());
    if (got) {
      EXPECT_EQ(got->at<cv::Vec3b>(0, 0)[0], *c.got);
    }
    ASSERT_EQ(r.lines.size(), 1u);
    if (c.tail.empty()) {
      EXPECT_EQ(r.lines[0], c.line);
    } else {
      EXPECT_EQ(r.lines[0].rfind(c.line, 0), 0u) << r.lines[0];
      EXPECT_TRUE(r.lines[0].size() > c.tail.size() &&
                  r.lines[0].compare(r.lines[0].size() - c.tail.size(), c.tail.size(), c.tail) == 0)
          << r.lines[0];
    }
  }
}

// A frame only two pixels wide still has a result box of one pixel: a
// flickering one is never still, and the time-out says by how much.
TEST(PetWaits, ATinyFramesResultBoxIsStillCompared) {
  testkit::ScopedFakeClock clock;
  std::vector<int> levels;
  for (int i = 0; i < 40; ++i) levels.push_back(i % 2 ? 200 : 0);
  auto ch = std::make_shared<LevelChannel>(levels, cv::Size(2, 4));
  IoRig r;
  r.saved = "A";
  r.background = true;
  PetScreen s(r.sources(), r.active, r.platform(ch));
  s._pet_bg_channel();
  r.lines.clear();
  auto got = s._pet_wait_stable(std::nullopt, 0.1, "画面", false);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_NE(r.lines[0].find("(diff=200.00)，继续识别"), std::string::npos) << r.lines[0];
}

// A failed tap ends the wait at once; with no frame before the tap there is
// no change to wait for and never a second tap.
TEST(PetWaits, AFailedTapReturnsAtOnceAndNoBeforeFrameMeansNoSecondTap) {
  testkit::ScopedFakeClock clock;
  {
    auto ch = std::make_shared<LevelChannel>(std::vector<int>{50});
    ch->tap_ok = false;
    IoRig r;
    r.saved = "A";
    r.background = true;
    PetScreen s(r.sources(), r.active, r.platform(ch));
    s._pet_bg_channel();
    r.lines.clear();
    const double t0 = common::monotonic();
    auto w = s._pet_click_and_wait({0.5, 0.5}, std::nullopt);
    EXPECT_FALSE(w.ok);
    EXPECT_FALSE(w.frame);
    EXPECT_EQ(ch->grabs, 0u);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_EQ(common::monotonic(), t0);
  }
  auto ch = std::make_shared<LevelChannel>(std::vector<int>{50});
  IoRig r;
  r.saved = "A";
  r.background = true;
  PetScreen s(r.sources(), r.active, r.platform(ch));
  s._pet_bg_channel();
  r.lines.clear();
  auto w = s._pet_click_and_wait({0.5, 0.5}, std::nullopt, 1.2, "洗炼结果", "result", nullptr, 0.0, 0.1);
  EXPECT_TRUE(w.ok);
  EXPECT_TRUE(w.changed);
  EXPECT_EQ(ch->taps, 1);
  EXPECT_EQ(ch->grabs, 3u) << "the first frame is the reference, two still ones follow";
  EXPECT_EQ(r.lines, std::vector<std::string>{"[宠物洗炼] 洗炼结果已稳定，等待 0.070s"});

  // A least wait of infinity stays infinite: no still picture ends the wait
  // before its time runs out.
  auto slow = std::make_shared<LevelChannel>(std::vector<int>{50});
  IoRig r2;
  r2.saved = "A";
  r2.background = true;
  PetScreen s2(r2.sources(), r2.active, r2.platform(slow));
  s2._pet_bg_channel();
  const double t0 = common::monotonic();
  s2._pet_click_and_wait({0.5, 0.5}, std::nullopt, 1.2, "洗炼结果", "result", nullptr,
                         std::numeric_limits<double>::infinity(), 0.1);
  EXPECT_GT(slow->grabs, 3u);
  EXPECT_GE(common::monotonic() - t0, 1.2);
}

// A row hidden under a banner in the first frame is filled from the next
// frame that shows it, and the reads stop once all six are valid; a stopped
// run (when asked to look) or a banner that stays keeps the first reading.
TEST(PetReads, AHiddenRowIsFilledFromALaterFrameAndTheReadsStopAtSix) {
  // The models ship with the project: without them this test cannot tell.
  if (auto why = refinetest::ocr_missing()) FAIL() << *why;
  struct Case {
    const char* name;
    bool banner_stays, check_active, active;
    double delay;
    int grabs;
    int valid;
    double slept;
  };
  const Case cases[] = {
      {"filled", false, true, true, 0.3, 1, 6, 0.3},
      {"banner stays", true, false, true, 0.0, 4, 5, 0.2},
      {"run stopped", false, true, false, 0.3, 0, 5, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScopedFakeClock clock;
    refinetest::RefineGame game(refinetest::FULL(), refinetest::PET(), 5);
    auto ch = std::make_shared<refinetest::GameChannel>(game, false);
    IoRig r;
    r.saved = "A";
    r.background = true;
    r.active = c.active;
    PetScreen s(r.sources(), r.active, r.platform(ch));
    ch->cover_row = 5;
    std::optional<common::Frame> first = s._pet_grab();
    ASSERT_TRUE(first);
    if (!c.banner_stays) ch->cover_row = -1;
    const int before = ch->grabs.load();
    const double t0 = common::monotonic();
    auto read = s._pet_read_attrs_clean(*first, 4, c.delay, c.check_active);
    EXPECT_EQ(ch->grabs.load() - before, c.grabs);
    ASSERT_EQ(read.attrs.size(), 6u);
    EXPECT_EQ(std::count_if(read.attrs.begin(), read.attrs.end(),
                            [](const familiar_reforge::AttrRecord& a) {
                              return familiar_reforge::detail::_valid_attr_pair(a.cur, a.cap);
                            }),
              c.valid);
    EXPECT_NEAR(common::monotonic() - t0, c.slept, 1e-6);
  }
}

// The environment report: the screen line (with the offset note when the
// desktop is not the primary screen at the origin), the target, and the
// three rectangles the target window has; a failing screen query says
// nothing at all.
TEST(PetEnvironment, TheReportNamesTheScreenTheTargetAndItsRectangles) {
  using R = std::optional<common::Rect>;
  struct Case {
    const char* name;
    common::Rect desktop;
    std::optional<std::string> title;
    R win, client, game;
    bool screen_fails;
    std::vector<std::string> lines;
  };
  const common::Rect one{0, 0, 1920, 1080};
  const Case cases[] = {
      {"one monitor",
       one,
       "MuMu",
       common::Rect{612, 9, 556, 999},
       common::Rect{620, 40, 540, 960},
       common::Rect{620, 40, 540, 960},
       false,
       {"[宠物洗炼] 屏幕: 主1920x1080 虚拟桌面1920x1080@(0,0)", "[宠物洗炼] 目标窗口: MuMu",
        "[宠物洗炼] 模拟器整窗 556x999@(612,9)", "[宠物洗炼] 客户区 540x960@(620,40)",
        "[宠物洗炼] 游戏画面 540x960@(620,40)"}},
      {"a monitor to the left, no window",
       common::Rect{-1280, 0, 3200, 1080},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       false,
       {"[宠物洗炼] 屏幕: 主1920x1080 虚拟桌面3200x1080@(-1280,0)  多屏/偏移布局 → 已按虚拟桌面校正点击",
        "[宠物洗炼] 目标窗口: 未选择", "[宠物洗炼] 取不到游戏画面区域，已退回整窗基准"}},
      {"the desktop starts left of the origin",
       common::Rect{-1920, 0, 1920, 1080},
       "MuMu",
       std::nullopt,
       std::nullopt,
       common::Rect{620, 40, 540, 960},
       false,
       {"[宠物洗炼] 屏幕: 主1920x1080 虚拟桌面1920x1080@(-1920,0)  多屏/偏移布局 → 已按虚拟桌面校正点击",
        "[宠物洗炼] 目标窗口: MuMu", "[宠物洗炼] 游戏画面 540x960@(620,40)"}},
      {"screen query fails", one, "MuMu", std::nullopt, std::nullopt, std::nullopt, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IoRig r;
    if (c.title) r.saved = *c.title;
    ToolPlatform p = r.platform();
    p.virtual_screen = [&c]() -> common::Rect {
      if (c.screen_fails) throw std::runtime_error("读不到虚拟桌面");
      return c.desktop;
    };
    p.primary_screen = [] { return std::make_pair(1920, 1080); };
    std::vector<std::string> asked;
    p.window_rect = [&](const std::string& t) {
      asked.push_back(t);
      return c.win;
    };
    p.client_rect = [&](const std::string&) { return c.client; };
    p.game_rect = [&](const std::string&) { return c.game; };
    PetScreen s(r.sources(), r.active, p);
    s._pet_log_env();
    EXPECT_EQ(r.lines, c.lines);
    if (!c.screen_fails) {
      EXPECT_EQ(asked, std::vector<std::string>{c.title.value_or("")});
    }
  }
}

// The second tap comes at the first compared frame from `retry_after` on:
// 0 means 0.38 s, anything below the floor is raised to 0.2 s.
TEST(PetWaits, TheSecondTapWaitsForTheRetryTimeWithItsDefaultAndFloor) {
  struct Case {
    double retry_after, second_at;
  };
  for (const Case c : {Case{0.0, 0.385}, Case{-1.0, 0.21}, Case{0.1, 0.21}, Case{0.5, 0.525}}) {
    SCOPED_TRACE(c.retry_after);
    testkit::ScopedFakeClock clock;
    auto ch = std::make_shared<LevelChannel>(std::vector<int>{50});
    IoRig r;
    r.saved = "A";
    r.background = true;
    PetScreen s(r.sources(), r.active, r.platform(ch));
    const common::Frame before(96, 54, CV_8UC3, cv::Scalar::all(50));
    auto w = s._pet_click_and_wait({0.5, 0.5}, before, 1.2, "洗炼结果", "result", nullptr, 0.0, c.retry_after);
    EXPECT_TRUE(w.ok);
    EXPECT_FALSE(w.changed);
    ASSERT_EQ(ch->tap_times.size(), 2u) << "one second tap, never a third";
    EXPECT_NEAR(ch->tap_times[1] - ch->tap_times[0], c.second_at, 0.002);
  }
}

// A refine channel on a macOS local-device back-end.
class MacChannel final : public refinetest::GameChannel {
 public:
  using GameChannel::GameChannel;
  emu_link::InstancePtr instance() const override {
    return std::make_shared<emu_link::EmulatorInstance>("", "", "", std::nullopt, 0, "", "mumu_mac");
  }
};

// The macOS back-end's slower profile: the tap wait looks first after
// 0.3 s, then every 0.18 s, taps again only after 2.5 s and gives up after
// 5 s; the stable wait ends at the first still frame and gives up after 4.5 s.
TEST(PetWaits, TheMacProfileWaitsFirstPollsSlowerAndNeedsOneStillFrame) {
  testkit::ScopedFakeClock clock;
  refinetest::RefineGame game(refinetest::FULL(), refinetest::PET(), 5);
  game.dead = true;
  auto ch = std::make_shared<MacChannel>(game, false);
  IoRig r;
  r.saved = "A";
  r.background = true;
  PetScreen s(r.sources(), r.active, r.platform(ch));
  r.background = false;
  EXPECT_FALSE(s._pet_is_mac_backend()) << "no channel with the background switch off";
  r.background = true;
  ASSERT_TRUE(s._pet_is_mac_backend());
  r.lines.clear();
  const double t0 = common::monotonic();
  auto w = s._pet_click_and_wait({0.5, 0.86}, game.frame(), 1.2, "洗炼结果", "result");
  EXPECT_TRUE(w.ok);
  EXPECT_FALSE(w.changed);
  const double waited = common::monotonic() - t0;
  EXPECT_GE(waited, 5.0);
  EXPECT_LT(waited, 5.2);
  // Frames at 0.3 s and every 0.18 s after it while under 5 s.
  EXPECT_EQ(ch->grabs.load(), 27);
  ASSERT_EQ(ch->tap_log.size(), 2u) << "one second tap, never a third";
  EXPECT_NEAR(ch->tap_log[1].second - ch->tap_log[0].second, 2.64, 0.002);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back().rfind("[宠物洗炼] 洗炼结果等待超时 5.1", 0), 0u) << r.lines.back();

  // No change to wait for: the second frame, still, ends the wait.
  r.lines.clear();
  ch->grabs = 0;
  auto still = s._pet_wait_stable(std::nullopt, 1.8, "画面", true);
  EXPECT_TRUE(still.has_value());
  EXPECT_EQ(ch->grabs.load(), 2);
  EXPECT_EQ(r.lines, std::vector<std::string>{"[宠物洗炼] 画面已稳定，等待 0.180s"});

  // A change that never comes: 4.5 s at the least.
  r.lines.clear();
  const double t1 = common::monotonic();
  s._pet_wait_stable(game.frame(), 1.8, "画面", true);
  EXPECT_GE(common::monotonic() - t1, 4.5);
  EXPECT_LT(common::monotonic() - t1, 4.7);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].rfind("[宠物洗炼] 画面等待超时 4.", 0), 0u) << r.lines[0];
}

}  // namespace
