#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "emu_link/detail/native_transport.h"

namespace {

using emu_link::detail::HeldTouch;
using emu_link::detail::NativeFrame;
using testing::ElementsAreArray;

// Records the finger's calls; lifts answer from a script of 1 (lifted),
// 0 (refused) and -1 (throws), and lift when it runs out.
struct ScriptedTouch : emu_link::detail::NativeTransport {
  bool present() const override { return true; }
  std::optional<NativeFrame> capture(std::optional<int>, std::optional<std::pair<int, int>>) override {
    return std::nullopt;
  }
  void release_buffer() override {}
  bool has_buffer() const override { return false; }
  bool touch_down(cv::Point) override {
    calls.push_back("down");
    return press_ok;
  }
  bool touch_move(cv::Point) override {
    calls.push_back("move");
    if (move_throws) throw std::runtime_error("lost");
    return true;
  }
  bool touch_up() override {
    calls.push_back("up");
    if (ups.empty()) return true;
    const int answer = ups.front();
    ups.pop_front();
    if (answer < 0) throw std::runtime_error("library fault");
    return answer == 1;
  }

  bool press_ok = true;
  bool move_throws = false;
  std::deque<int> ups;
  std::vector<std::string> calls;
};

TEST(HeldTouch, TheFingerIsLiftedOnEveryWayOut) {
  const emu_link::EmulatorInstance inst("root", "", "adb", std::string("lib"), 0, "s:1");
  struct Case {
    const char* way;
    bool press_ok;
    std::deque<int> ups;
    bool lift;         // the holder lifts before leaving
    bool move_throws;  // the holder moves once, and that move throws
    std::vector<std::string> calls;
    bool lifted;  // what lift() answered
    bool threw;   // an error reached the holder's caller
  } cases[] = {
      {"lifted", true, {}, true, false, {"down", "up"}, true, false},
      {"left without lifting", true, {}, false, false, {"down", "up"}, false, false},
      {"lift refused", true, {0}, true, false, {"down", "up", "up"}, false, false},
      {"both lifts refused", true, {0, 0}, true, false, {"down", "up", "up"}, false, false},
      {"second lift throws", true, {0, -1}, true, false, {"down", "up", "up"}, false, false},
      {"lift throws", true, {-1}, true, false, {"down", "up", "up"}, false, true},
      {"error while down", true, {}, false, true, {"down", "move", "up"}, false, true},
      {"press refused", false, {}, true, false, {"down"}, true, false},
  };
  for (const auto& c : cases) {
    ScriptedTouch t;
    t.press_ok = c.press_ok;
    t.move_throws = c.move_throws;
    t.ups = c.ups;
    bool lifted = false, threw = false;
    try {
      HeldTouch finger(t, inst, "test");
      EXPECT_EQ(finger.press({1, 2}), c.press_ok) << c.way;
      if (c.move_throws) finger.move({3, 4});
      if (c.lift) lifted = finger.lift();
      EXPECT_EQ(finger.down(), c.press_ok && !lifted) << c.way;
    } catch (const std::runtime_error&) {
      threw = true;
    }
    EXPECT_EQ(threw, c.threw) << c.way;
    EXPECT_EQ(lifted, c.lifted && c.lift) << c.way;
    EXPECT_THAT(t.calls, ElementsAreArray(c.calls)) << c.way;
  }
}

}  // namespace
