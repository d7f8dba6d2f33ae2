#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tools/accel_channel.h"
#include "tools/accel_matchers.h"
#include "testing/button_art.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using frontdesk::tools::AccelChannel;
using frontdesk::tools::AccelChannelLinks;

// A channel whose capture can be held open until the test lets it go.
class SlowChannel : public common::InputChannel {
 public:
  explicit SlowChannel(common::Hwnd h) : InputChannel(h, {}) {}
  std::optional<common::Rect> rect() override { return common::Rect{0, 0, 54, 96}; }
  std::optional<common::Frame> grab() override {
    in_grab = true;
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    grabbing_done = true;
    return common::Frame(96, 54, CV_8UC3, cv::Scalar(1, 2, 3));
  }
  bool click(common::FracPoint) override { return true; }
  bool key(const std::string&) override { return true; }
  bool swipe(common::FracPoint, common::FracPoint, double, int) override { return true; }
  bool swipe_path(const std::vector<common::FracPoint>&, double) override { return true; }
  void close() override {
    closed_after_grab = grabbing_done.load() || !in_grab.load();
    closes++;
  }
  std::atomic<bool> hold{false}, in_grab{false}, grabbing_done{false}, closed_after_grab{false};
  std::atomic<int> closes{0};
};

struct Links {
  std::mutex m;
  std::string title = "MuMu模拟器12";
  std::map<std::string, common::Hwnd> windows{{"MuMu模拟器12", 11}, {"雷电模拟器", 22}};
  std::vector<std::string> lines;
  std::atomic<int> opens{0};
  std::map<std::string, int> looked_up;  // by title
  std::string fail;                      // non-empty: opening throws this
  std::map<common::Hwnd, std::shared_ptr<SlowChannel>> opened;
  AccelChannelLinks links() {
    AccelChannelLinks l;
    l.selected_title = [this] {
      std::lock_guard<std::mutex> g(m);
      return title;
    };
    l.hwnd_for_title = [this](const std::string& t) -> std::optional<common::Hwnd> {
      std::lock_guard<std::mutex> g(m);
      ++looked_up[t];
      auto it = windows.find(t);
      if (it == windows.end()) return std::nullopt;
      return it->second;
    };
    l.open = [this](common::Hwnd h, common::LogFn) -> std::shared_ptr<common::InputChannel> {
      opens++;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::lock_guard<std::mutex> g(m);
      if (!fail.empty()) throw std::runtime_error(fail);
      auto ch = std::make_shared<SlowChannel>(h);
      opened[h] = ch;
      return ch;
    };
    l.log = [this](const std::string& s) {
      std::lock_guard<std::mutex> g(m);
      lines.push_back(s);
    };
    return l;
  }
  std::vector<std::string> got() {
    std::lock_guard<std::mutex> g(m);
    return lines;
  }
};

TEST(AccelChannel, OpenedOncePerWindowAndSaidOnce) {
  Links l;
  l.title = "";
  AccelChannel c(l.links());
  EXPECT_EQ(c._accel_bg_channel("[王城]"), nullptr);
  EXPECT_TRUE(l.got().empty());
  EXPECT_TRUE(l.looked_up.empty()) << "no title, no lookup";
  {
    // A title of blanks is a title: its window is looked up like any other.
    Links b;
    b.windows[" "] = 33;
    b.title = " ";
    AccelChannel blank(b.links());
    EXPECT_NE(blank._accel_bg_channel("[王城]", true), nullptr);
    EXPECT_EQ(b.looked_up[" "], 1);
  }
  l.title = "MuMu模拟器12";
  auto a = c._accel_bg_channel("[王城]");
  auto b = c._accel_bg_channel("[高迁]");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(l.opens, 1);
  EXPECT_EQ(l.got(), std::vector<std::string>{"[王城] 后台识别已连接"});
  // A silent opening is said by the next caller that is not silent, with its tag.
  Links s;
  AccelChannel c2(s.links());
  ASSERT_NE(c2._accel_bg_channel("[加速]", true), nullptr);
  EXPECT_TRUE(s.got().empty());
  c2._accel_bg_channel("[堡垒]");
  EXPECT_EQ(s.got(), std::vector<std::string>{"[堡垒] 后台识别已连接"});
  // Choosing a window again says it once more, the channel stays.
  c2.on_window_chosen();
  c2._accel_bg_channel("[堡垒]");
  EXPECT_EQ(s.got().size(), 2u);
  EXPECT_EQ(s.opens, 1);
}

TEST(AccelChannel, FailuresAreSaidOnceAndTriedAgainAfterAWindowChoice) {
  Links l;
  l.fail = "未找到模拟器";
  AccelChannel c(l.links());
  EXPECT_EQ(c._accel_bg_channel("[加速]", true), nullptr);
  EXPECT_TRUE(l.got().empty());
  EXPECT_EQ(c._accel_bg_channel("[王城]"), nullptr);
  EXPECT_EQ(c._accel_bg_channel("[王城]"), nullptr);
  EXPECT_EQ(l.got(), std::vector<std::string>{"[王城] 后台识别不可用，改用前台模式：未找到模拟器"});
  EXPECT_EQ(l.opens, 1);
  l.fail.clear();
  EXPECT_EQ(c._accel_bg_channel("[王城]"), nullptr);
  c.on_window_chosen();
  EXPECT_NE(c._accel_bg_channel("[王城]"), nullptr);
  EXPECT_EQ(l.opens, 2);
}

TEST(AccelChannel, AnotherWindowClosesTheOldChannelAfterTheGrabInProgress) {
  Links l;
  AccelChannel c(l.links());
  auto a = c._accel_bg_channel();
  ASSERT_NE(a, nullptr);
  auto raw = l.opened.at(11);
  raw->hold = true;
  std::thread grabber([a] { EXPECT_TRUE(a->grab_raw().has_value()); });
  EXPECT_TRUE(testkit::wait_until([&] { return raw->in_grab.load(); }));
  {
    std::lock_guard<std::mutex> g(l.m);
    l.title = "雷电模拟器";
  }
  std::thread switcher([&] { EXPECT_NE(c._accel_bg_channel(), nullptr); });
  // The switch has found the new window: next it closes the old channel.
  EXPECT_TRUE(testkit::wait_until([&] {
    std::lock_guard<std::mutex> g(l.m);
    return l.looked_up["雷电模拟器"] > 0;
  }));
  EXPECT_EQ(raw->closes, 0);  // still capturing: close waits
  raw->hold = false;
  grabber.join();
  switcher.join();
  EXPECT_EQ(raw->closes, 1);
  EXPECT_TRUE(raw->closed_after_grab);
  // The old channel is closed (its capture buffer went) and replaced; a run
  // that still holds it goes on with it.
  EXPECT_TRUE(a->closed());
  EXPECT_TRUE(a->grab_raw().has_value());
  EXPECT_TRUE(a->click_fast({0.5, 0.5}, 0.018));
  EXPECT_EQ(raw->closes, 1);
  EXPECT_EQ(c.cached_hwnd(), 22);
}

TEST(AccelChannel, SwitchingBackToAWindowOpensItsChannelAgain) {
  Links l;
  AccelChannel c(l.links());
  auto first = c._accel_bg_channel();
  ASSERT_NE(first, nullptr);
  l.title = "雷电模拟器";
  ASSERT_NE(c._accel_bg_channel(), nullptr);
  EXPECT_EQ(c.cached_hwnd(), 22);
  l.title = "MuMu模拟器12";
  auto again = c._accel_bg_channel();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(l.opens, 3);
  EXPECT_EQ(c.cached_hwnd(), 11);
  EXPECT_NE(again, first) << "the old channel of the window is not kept";
  EXPECT_TRUE(first->closed());
  EXPECT_EQ(l.got().size(), 3u) << "each opening is said";
}

TEST(AccelChannel, ConcurrentFirstCallsShareOneChannel) {
  Links l;
  AccelChannel c(l.links());
  std::vector<std::shared_ptr<frontdesk::tools::AccelLease>> got(8);
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i) ts.emplace_back([&, i] { got[i] = c._accel_bg_channel("[加速]", i % 2 == 0); });
  for (auto& t : ts) t.join();
  EXPECT_EQ(l.opens, 1);
  for (auto& g : got) EXPECT_EQ(g, got[0]);
  // Many users grabbing while the program closes the channel.
  std::atomic<bool> go{true};
  std::vector<std::thread> users;
  for (int i = 0; i < 4; ++i)
    users.emplace_back([&] {
      while (go) got[0]->grab_raw();
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  c.close();
  go = false;
  for (auto& u : users) u.join();
  EXPECT_EQ(l.opened.at(11)->closes, 1);
}

TEST(AccelMatchers, OneSlotPerToolFilledByTheFirstBuild) {
  testkit::TempDir dir;
  auto builtin = testkit::write_button_template(dir / "assets/fortress_march.png", 130, 46, testkit::BUTTON_ORANGE);
  auto own = testkit::write_button_template(dir / "mine.png", 100, 40, testkit::BUTTON_ORANGE, 2);
  frontdesk::tools::AccelMatchers m([&](const std::string& n) { return dir / n; });
  // While the slot is empty a path that is not there gives none, though the
  // built-in picture is there, and nothing is kept.
  EXPECT_EQ(m._get_fortress_matcher((dir / "gone.png").string()), nullptr);
  // The first build fills the slot from the picture it was given; every
  // later call gets that one, whatever it names.
  auto b = m._get_fortress_matcher(own.string());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->image_path, own.string());
  EXPECT_EQ(m._get_fortress_matcher(), b);
  EXPECT_EQ(m._get_fortress_matcher(builtin.string()), b);
  EXPECT_EQ(m._get_fortress_matcher((dir / "gone.png").string()), b);
  // The built-in picture fills an empty slot; a picture named later is not read.
  frontdesk::tools::AccelMatchers warm([&](const std::string& n) { return dir / n; });
  auto a = warm._get_fortress_matcher();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->image_path, builtin.string());
  EXPECT_EQ(warm._get_fortress_matcher(own.string()), a);
  EXPECT_EQ(m._get_frost_matcher(), nullptr);
  // Teleport: none while one of the three is missing, built once it is back.
  testkit::write_button_template(dir / "assets/teleport_move.png", 120, 44, testkit::BUTTON_BLUE);
  testkit::write_button_template(dir / "assets/teleport_advanced.png", 120, 44, testkit::BUTTON_BLUE, 3);
  EXPECT_FALSE(m._get_teleport_matchers());
  EXPECT_EQ(m.missing_teleport_template(), std::optional<std::string>("assets/teleport_territory.png"));
  testkit::write_button_template(dir / "assets/teleport_territory.png", 120, 44, testkit::BUTTON_BLUE, 4);
  auto p = m._get_teleport_matchers();
  ASSERT_TRUE(p);
  EXPECT_EQ(m._get_teleport_matchers()->move, p->move);
}

// Tools asking for an empty slot at once each get a matcher, and the slot
// ends up holding one of theirs (tools/tsan runs it: the slot is filled under
// its lock).
TEST(AccelMatchers, ToolsAskingForAnEmptySlotAtOnceEachGetAMatcherAndTheSlotKeepsOne) {
  testkit::TempDir dir;
  testkit::write_button_template(dir / "assets/fortress_march.png", 130, 46, testkit::BUTTON_ORANGE);
  testkit::write_button_template(dir / "assets/frost_occupation.png", 150, 56, testkit::BUTTON_ORANGE);
  testkit::write_button_template(dir / "assets/teleport_move.png", 120, 44, testkit::BUTTON_BLUE);
  testkit::write_button_template(dir / "assets/teleport_advanced.png", 120, 44, testkit::BUTTON_BLUE, 3);
  testkit::write_button_template(dir / "assets/teleport_territory.png", 120, 44, testkit::BUTTON_BLUE, 4);
  frontdesk::tools::AccelMatchers m([&](const std::string& n) { return dir / n; });
  constexpr int kTools = 4;
  std::atomic<int> ready{0};
  std::vector<std::shared_ptr<void>> fortress(kTools), frost(kTools), move(kTools);
  std::vector<std::thread> tools;
  for (int i = 0; i < kTools; ++i)
    tools.emplace_back([&, i] {
      ++ready;
      while (ready < kTools) std::this_thread::yield();
      fortress[i] = m._get_fortress_matcher();
      frost[i] = m._get_frost_matcher();
      auto pair = m._get_teleport_matchers();
      if (pair) move[i] = pair->move;
    });
  for (auto& t : tools) t.join();
  for (const auto* got : {&fortress, &frost, &move}) {
    for (const auto& one : *got) EXPECT_NE(one, nullptr);
  }
  // Whoever stored last, the slot holds one of the matchers built.
  EXPECT_NE(std::find(fortress.begin(), fortress.end(), m._get_fortress_matcher()), fortress.end());
  EXPECT_NE(std::find(frost.begin(), frost.end(), m._get_frost_matcher()), frost.end());
  EXPECT_NE(std::find(move.begin(), move.end(), m._get_teleport_matchers()->move), move.end());
}

}  // namespace
