#include <gtest/gtest.h>

#include <limits>

#include <fmt/format.h>

#include "testing/fake_clock.h"
#include "tools/macro_text.h"

namespace tools = frontdesk::tools;

namespace {

// Records what a macro did, in order, as short words.
struct FakeIo {
  std::vector<std::string> did;
  std::vector<std::string> lines;
  std::optional<common::Rect> rect = common::Rect{100, 50, 400, 800};
  std::pair<long long, long long> offset{0, 0};
  bool background = false;
  tools::MacroIo io() {
    tools::MacroIo io;
    io.click_screen = [this](int x, int y) {
      did.push_back(fmt::format("abs {} {}", x, y));
      return true;
    };
    if (background)
      io.click_background = [this](common::FracPoint p) {
        did.push_back(fmt::format("bg {:.3f} {:.3f}", p.x, p.y));
        return true;
      };
    io.click_offset = [this] { return offset; };
    io.robust_click = [this](int x, int y) {
      did.push_back(fmt::format("hw {} {}", x, y));
      return true;
    };
    io.window_rect = [this] { return rect; };
    io.press_key = [this](const std::string& k) {
      did.push_back("key " + k);
      return true;
    };
    io.log = [this](const std::string& l) { lines.push_back(l); };
    return io;
  }
};

// 400 zeros: "1" before them is a number past a double's range.
#define ZEROS_10 "0000000000"
#define ZEROS_100 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10
#define ZEROS ZEROS_100 ZEROS_100 ZEROS_100 ZEROS_100

struct RunCase {
  const char* text;
  std::vector<std::string> did;
  tools::MacroEnd end;
};

TEST(MacroText, TextsBecomeTapsAndKeysOnTheChannel) {
  testkit::ScopedFakeClock clock;
  const RunCase cases[] = {
      {"", {}, tools::MacroEnd::finished},
      {" , ,, ", {}, tools::MacroEnd::finished},
      {"click", {"hw 300 450"}, tools::MacroEnd::finished},
      {"click 5", {"hw 300 450"}, tools::MacroEnd::finished},
      {"click 120 60 9", {"abs 120 60"}, tools::MacroEnd::finished},
      {"KEY Q", {"key q"}, tools::MacroEnd::finished},
      {"click, wait 1.0, key q", {"hw 300 450", "key q"}, tools::MacroEnd::finished},
      {"clickrel 0.5 0.25", {"hw 300 250"}, tools::MacroEnd::finished},
      {"clickrel\u30000.5\u3000 0.5", {"hw 300 450"}, tools::MacroEnd::finished},
      // Each command is read as it comes: what is no command, or lacks its
      // arguments, is skipped; a number that does not read ends the run there.
      {"click, wait -1", {"hw 300 450"}, tools::MacroEnd::failed},
      {"click, wait nan", {"hw 300 450"}, tools::MacroEnd::failed},
      {"click, wait inf", {"hw 300 450"}, tools::MacroEnd::failed},
      {"click, wait x, key q", {"hw 300 450"}, tools::MacroEnd::failed},
      {"click, wait 601, key q", {"hw 300 450", "key q"}, tools::MacroEnd::finished},
      {"click, jump, key q", {"hw 300 450", "key q"}, tools::MacroEnd::finished},
      {"click，wait 1", {}, tools::MacroEnd::finished},
      {"click, click 10.5 3, key q", {"hw 300 450"}, tools::MacroEnd::failed},
      {"click, clickrel 1.2 0.5", {"hw 300 450", "hw 580 450"}, tools::MacroEnd::finished},
      {"click, clickrel -0.1 0.5", {"hw 300 450", "hw 60 450"}, tools::MacroEnd::finished},
      {"click, click 5000 -60", {"hw 300 450", "abs 5000 -60"}, tools::MacroEnd::finished},
      {"click, clickrel 0.5, key", {"hw 300 450"}, tools::MacroEnd::finished},
      {"click, clickrel inf 0.5", {"hw 300 450"}, tools::MacroEnd::failed},
      // Numbers of any length are numbers: a whole number past the screen's
      // integers is said and its click fails; a decimal past a double's range
      // is infinite (a wait that cannot be slept, a point off every screen)
      // or zero.
      {"click 99999999999999999999 5, key q", {}, tools::MacroEnd::failed},
      {"click +07 -0, key q", {"abs 7 0", "key q"}, tools::MacroEnd::finished},
      {"wait 1e400, key q", {}, tools::MacroEnd::failed},
      {"wait 1e-400, key q", {"key q"}, tools::MacroEnd::finished},
      {"clickrel 1e400 0.5, key q", {}, tools::MacroEnd::failed},
      // A point past the screen's integers is clicked at their end, which
      // lands on the desktop's edge as any point off it; one inside them is
      // clicked wherever it lies.
      {"clickrel 10000000 0.5, key q", {"hw 2147483647 450", "key q"}, tools::MacroEnd::finished},
      {"clickrel 0.5 -10000000, key q", {"hw 300 -2147483648", "key q"}, tools::MacroEnd::finished},
      {"clickrel 3000000 0.5, key q", {"hw 1200000100 450", "key q"}, tools::MacroEnd::finished},
      // Past a double's range by its digits alone, with no exponent.
      {"wait 1" ZEROS ", key q", {}, tools::MacroEnd::failed},
      {"wait -1" ZEROS ", key q", {}, tools::MacroEnd::failed},
      {"wait 0." ZEROS "1, key q", {"key q"}, tools::MacroEnd::finished},
      {"clickrel 1" ZEROS " 0.5, key q", {}, tools::MacroEnd::failed},
      {"clickrel 0.5 -1" ZEROS ", key q", {}, tools::MacroEnd::failed},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.text);
    FakeIo f;
    common::StopSignal stop;
    EXPECT_EQ(tools::run_macro(c.text, 300, 450, std::nullopt, f.io(), stop), c.end);
    EXPECT_EQ(f.did, c.did);
  }
}

// A wait that cannot be slept says its line first, then the error line
// with the whole text; the commands after it do not run.
TEST(MacroText, ABadStepEndsTheRunWithTheWholeTextAfterItsOwnLine) {
  testkit::ScopedFakeClock clock;
  FakeIo f;
  common::StopSignal stop;
  EXPECT_EQ(tools::run_macro("click, wait 1, wait -2, key q", 300, 450, std::nullopt, f.io(), stop),
            tools::MacroEnd::failed);
  EXPECT_EQ(f.lines,
            (std::vector<std::string>{"      -> 宏: 点击目标 (300, 450)", "      -> 宏: 等待 1.0 秒...",
                                      "      -> 宏: 等待 -2.0 秒...",
                                      "[执行错误] 宏指令 'click, wait 1, wait -2, key q' 失败: 等待秒数不能为负"}));
  EXPECT_EQ(f.did, std::vector<std::string>{"hw 300 450"});
  EXPECT_EQ(tools::macro_commands(" a ,, b\u3000, "), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(tools::read_command("fly 3").op, tools::MacroOp::skip);
  EXPECT_THROW(tools::read_command("click 1 y"), std::invalid_argument);
}

// A number too long for the screen's integers, or for a double, is read as
// the number it is: its line shows it before the step fails.
TEST(MacroText, LongNumbersAreSaidAsTheyAreBeforeTheirStepFails) {
  testkit::ScopedFakeClock clock;
  common::StopSignal closing;
  FakeIo f;
  tools::run_macro("click 00099999999999999999999 -5", 0, 0, std::nullopt, f.io(), closing);
  EXPECT_EQ(f.lines,
            (std::vector<std::string>{"      -> 宏: 点击绝对坐标 (99999999999999999999, -5)",
                                      "[执行错误] 宏指令 'click 00099999999999999999999 -5' 失败: 坐标超出屏幕范围"}));
  for (const std::string wait : {"wait 1e400", "wait 1" ZEROS}) {
    FakeIo g;
    tools::run_macro(wait, 0, 0, std::nullopt, g.io(), closing);
    EXPECT_EQ(g.lines, (std::vector<std::string>{"      -> 宏: 等待 inf 秒...",
                                                 "[执行错误] 宏指令 '" + wait + "' 失败: 等待秒数不是有限的数"}));
    EXPECT_DOUBLE_EQ(clock->slept(), 0.0);
  }
  FakeIo rel;
  const std::string far = "clickrel 1" ZEROS " 0.5";
  EXPECT_EQ(tools::run_macro(far, 0, 0, std::nullopt, rel.io(), closing), tools::MacroEnd::failed);
  EXPECT_EQ(rel.lines, std::vector<std::string>{"[执行错误] 宏指令 '" + far + "' 失败: 坐标超出屏幕范围"});
  EXPECT_TRUE(rel.did.empty());
  // Past the screen's integers: the line with the point as it is, then the
  // click at their end; the macro goes on.
  FakeIo past;
  EXPECT_EQ(tools::run_macro("clickrel 10000000 0.5, key q", 0, 0, std::nullopt, past.io(), closing),
            tools::MacroEnd::finished);
  EXPECT_EQ(past.lines,
            (std::vector<std::string>{"      -> 宏: 相对点击 比例(10000000.000,0.500) → 屏幕(4000000100,450)",
                                      "      -> 宏: 硬件模拟按键 'q'"}));
  EXPECT_EQ(past.did, (std::vector<std::string>{"hw 2147483647 450", "key q"}));
  // Without a window a relative click past any screen is skipped like any other.
  FakeIo h;
  h.rect.reset();
  EXPECT_EQ(tools::run_macro("clickrel 1e400 0.5, key e", 0, 0, std::nullopt, h.io(), closing),
            tools::MacroEnd::finished);
  EXPECT_EQ(h.did, std::vector<std::string>{"key e"});
}

// The screen's integers end at INT_MIN and INT_MAX: a point on either end
// is clicked there, and so is one past it; the macro goes on.
TEST(MacroText, APointOnEitherEndOfTheScreensIntegersIsClicked) {
  testkit::ScopedFakeClock clock;
  const RunCase cases[] = {
      {"clickrel 2147483647 0, key q", {"hw 2147483647 0", "key q"}, tools::MacroEnd::finished},
      {"clickrel 2147483648 0, key q", {"hw 2147483647 0", "key q"}, tools::MacroEnd::finished},
      {"clickrel -2147483648 0, key q", {"hw -2147483648 0", "key q"}, tools::MacroEnd::finished},
      {"clickrel -2147483649 0, key q", {"hw -2147483648 0", "key q"}, tools::MacroEnd::finished},
      {"clickrel 0 2147483647, key q", {"hw 0 2147483647", "key q"}, tools::MacroEnd::finished},
      {"clickrel 0 2147483648, key q", {"hw 0 2147483647", "key q"}, tools::MacroEnd::finished},
      {"clickrel 0 -2147483648, key q", {"hw 0 -2147483648", "key q"}, tools::MacroEnd::finished},
      {"clickrel 0 -2147483649, key q", {"hw 0 -2147483648", "key q"}, tools::MacroEnd::finished},
      // A whole-number click is refused past the ends and ends the macro.
      {"click 2147483647 -2147483648, key q", {"abs 2147483647 -2147483648", "key q"}, tools::MacroEnd::finished},
      {"click 2147483648 0, key q", {}, tools::MacroEnd::failed},
      {"click 0 -2147483649, key q", {}, tools::MacroEnd::failed},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.text);
    FakeIo f;
    f.rect = common::Rect{0, 0, 1, 1};
    common::StopSignal stop;
    EXPECT_EQ(tools::run_macro(c.text, 0, 0, std::nullopt, f.io(), stop), c.end);
    EXPECT_EQ(f.did, c.did);
  }
}

// The offset is added as the number it is; a point past the screen's
// integers is clicked at their end.
TEST(MacroText, AnOffsetIsAddedWholeAndThePointHeldAtTheScreensIntegers) {
  testkit::ScopedFakeClock clock;
  struct Case {
    std::pair<long long, long long> offset;
    const char* line;
    const char* did;
  };
  constexpr long long most = std::numeric_limits<long long>::max(), least = std::numeric_limits<long long>::min();
  const Case cases[] = {
      {{-300, -450}, "      -> 宏: 点击目标 (0, 0) [含微调-300,-450]", "hw 0 0"},
      {{2147483347, -2147484098LL},
       "      -> 宏: 点击目标 (2147483647, -2147483648) [含微调+2147483347,-2147484098]",
       "hw 2147483647 -2147483648"},
      {{2147483348, -2147484099LL},
       "      -> 宏: 点击目标 (2147483648, -2147483649) [含微调+2147483348,-2147484099]",
       "hw 2147483647 -2147483648"},
      {{most, least},
       "      -> 宏: 点击目标 (9223372036854775807, -9223372036854775358) "
       "[含微调+9223372036854775807,-9223372036854775808]",
       "hw 2147483647 -2147483648"},
      {{least, most},
       "      -> 宏: 点击目标 (-9223372036854775508, 9223372036854775807) "
       "[含微调-9223372036854775808,+9223372036854775807]",
       "hw -2147483648 2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FakeIo f;
    f.offset = c.offset;
    common::StopSignal stop;
    EXPECT_EQ(tools::run_macro("click", 300, 450, std::nullopt, f.io(), stop), tools::MacroEnd::finished);
    EXPECT_EQ(f.lines, std::vector<std::string>{c.line});
    EXPECT_EQ(f.did, std::vector<std::string>{c.did});
  }
}

TEST(MacroText, LogLinesAndRounding) {
  testkit::ScopedFakeClock clock;
  FakeIo f;
  f.offset = {0, 5};
  f.rect = common::Rect{100, 0, 5, 100};
  common::StopSignal stop;
  tools::run_macro("click, clickrel 0.5 0, wait 1, wait 0.25", 10, 20, std::nullopt, f.io(), stop);
  ASSERT_EQ(f.lines.size(), 4u);
  EXPECT_EQ(f.lines[0], "      -> 宏: 点击目标 (10, 25) [含微调+0,+5]");
  EXPECT_EQ(f.lines[1], "      -> 宏: 相对点击 比例(0.500,0.000) → 屏幕(102,0)");
  EXPECT_EQ(f.lines[2], "      -> 宏: 等待 1.0 秒...");
  EXPECT_EQ(f.lines[3], "      -> 宏: 等待 0.25 秒...");
  EXPECT_DOUBLE_EQ(clock->slept(), 1.25);
  f.rect = common::Rect{100, 0, 7, 100};
  f.did.clear();
  tools::run_macro("clickrel 0.5 0", 0, 0, std::nullopt, f.io(), stop);
  EXPECT_EQ(f.did, std::vector<std::string>{"hw 104 0"});
}

TEST(MacroText, BackgroundClickUsesTheHitFraction) {
  FakeIo f;
  f.background = true;
  common::StopSignal stop;
  tools::run_macro("click, key w", 1, 2, common::FracPoint{0.51234, 0.4}, f.io(), stop);
  EXPECT_EQ(f.did, (std::vector<std::string>{"bg 0.512 0.400", "key w"}));
  EXPECT_EQ(f.lines[0], "      -> 宏: 后台点击目标 (0.512, 0.400)");
}

TEST(MacroText, MissingWindowSkipsOnlyTheRelativeClick) {
  FakeIo f;
  f.rect.reset();
  common::StopSignal stop;
  EXPECT_EQ(tools::run_macro("clickrel 0.5 0.5, key e", 0, 0, std::nullopt, f.io(), stop), tools::MacroEnd::finished);
  EXPECT_EQ(f.did, std::vector<std::string>{"key e"});
  EXPECT_EQ(f.lines[0], "      -> 宏: 找不到模拟器窗口，跳过本次相对点击");
}

// The signal a run is given is the program's close: requested while a step
// acts, the run ends before the next; requested during a long wait, it wakes
// the wait at once, and nothing after the wait acts.
TEST(MacroText, TheCloseEndsTheRunAtItsNextStepAndInsideAWait) {
  testkit::ScopedFakeClock clock;
  FakeIo f;
  common::StopSignal closing;
  tools::MacroIo io = f.io();
  auto press = io.press_key;
  io.press_key = [&](const std::string& k) {
    press(k);
    closing.request_stop();  // the program closes while the first key goes in
    return true;
  };
  EXPECT_EQ(tools::run_macro("key a, click, key b", 0, 0, std::nullopt, io, closing), tools::MacroEnd::stopped);
  EXPECT_EQ(f.did, std::vector<std::string>{"key a"});

  FakeIo g;
  common::StopSignal closing2;
  clock->on_advance([&](double) { closing2.request_stop(); });
  EXPECT_EQ(tools::run_macro("wait 500, key z", 0, 0, std::nullopt, g.io(), closing2), tools::MacroEnd::stopped);
  EXPECT_TRUE(g.did.empty());
  EXPECT_LE(clock->slept(), testkit::FakeClock::WAIT_STEP_S);
}

TEST(MacroText, SecondsText) {
  EXPECT_EQ(tools::seconds_text(1.0), "1.0");
  EXPECT_EQ(tools::seconds_text(0.25), "0.25");
  EXPECT_EQ(tools::seconds_text(-1.0), "-1.0");
  EXPECT_EQ(tools::seconds_text(1e-05), "1e-05");
}

}  // namespace
