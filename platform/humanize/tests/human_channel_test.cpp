#include "humanize/human_channel.h"

#include <gtest/gtest.h>

#include "testing/scripted_channel.h"

namespace {

using humanize::HumanChannel;
using testkit::InputEvent;
using testkit::ScriptedChannel;

class AppChannel : public ScriptedChannel, public common::AppControl, public common::InstanceHolder {
 public:
  std::optional<std::string> foreground_package() override { return front; }
  bool launch_app(const std::string& id) override {
    launched.push_back(id);
    return true;
  }
  bool stop_app(const std::string& id) override {
    stopped.push_back(id);
    return false;
  }
  std::optional<std::string> instance_kind() const override { return kind; }
  std::optional<std::string> front = "com.gof.global";
  std::optional<std::string> kind = "adb_mac";
  std::vector<std::string> launched, stopped;
};

TEST(Jitter, StaysWithinTwentyPercent) {
  for (int i = 0; i < 500; ++i) {
    double v = humanize::jitter(1.0);
    EXPECT_GE(v, 0.8);
    EXPECT_LE(v, 1.2);
  }
  EXPECT_EQ(humanize::jitter(0.0), 0.0);
  EXPECT_EQ(humanize::jitter(-1.0), 0.0);
}

TEST(HumanChannel, TapPausesThroughSleepAndLandsNearThePoint) {
  auto inner = std::make_shared<ScriptedChannel>(77);
  std::vector<double> pauses;
  HumanChannel ch(inner, [&](double s) {
    pauses.push_back(s);
    return true;
  });
  EXPECT_EQ(ch.hwnd(), 77);
  ASSERT_TRUE(ch.click({0.5, 0.5}));
  ASSERT_EQ(inner->clicks().size(), 1u);
  EXPECT_NEAR(inner->clicks()[0].x, 0.5, 0.0031);
  EXPECT_NEAR(inner->clicks()[0].y, 0.5, 0.0031);
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_GT(pauses[0], 0.0);
  EXPECT_LT(pauses[0], 0.1);
}

TEST(HumanChannel, StoppedPauseSendsNothingAndUrgentIsExact) {
  auto inner = std::make_shared<ScriptedChannel>();
  bool go_on = false;
  HumanChannel ch(inner, [&](double) { return go_on; });
  EXPECT_FALSE(ch.click({0.5, 0.5}));
  EXPECT_TRUE(inner->clicks().empty());
  ch.set_urgent(true);
  EXPECT_TRUE(ch.click({0.25, 0.75}));
  ASSERT_EQ(inner->clicks().size(), 1u);
  EXPECT_EQ(inner->clicks()[0], (common::FracPoint{0.25, 0.75}));
}

TEST(HumanChannel, FailedInputIsReported) {
  auto inner = std::make_shared<ScriptedChannel>();
  inner->set_fail_inputs(true);
  HumanChannel ch(inner, [](double) { return true; });
  EXPECT_FALSE(ch.click({0.5, 0.5}));
  EXPECT_FALSE(ch.key("esc"));
  EXPECT_FALSE(ch.swipe({0.3, 0.65}, {0.3, 0.44}, 1.1, 22));
}

TEST(HumanChannel, SwipeIsACurvedPathBetweenNearbyEnds) {
  auto inner = std::make_shared<ScriptedChannel>();
  HumanChannel ch(inner, [](double) { return true; });
  ASSERT_TRUE(ch.swipe({0.3, 0.65}, {0.3, 0.44}, 1.1, 22));
  auto ev = inner->events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, InputEvent::Kind::SwipePath);
  EXPECT_EQ(ev[0].path.size(), 23u);
  EXPECT_NEAR(ev[0].point.y, 0.65, 0.0031);
  EXPECT_NEAR(ev[0].to.y, 0.44, 0.0031);
  EXPECT_GE(ev[0].duration, 1.1 * 0.8);
  EXPECT_LE(ev[0].duration, 1.1 * 1.2);
  // The inner channel's own swipe stays exact.
  ASSERT_TRUE(ch.inner().swipe({0.3, 0.65}, {0.3, 0.44}, 1.1, 22));
  EXPECT_EQ(inner->events()[1].kind, InputEvent::Kind::Swipe);
  EXPECT_EQ(inner->events()[1].to, (common::FracPoint{0.3, 0.44}));
}

TEST(HumanChannel, AppControlAndInstanceComeFromTheWrappedChannel) {
  auto plain = std::make_shared<ScriptedChannel>();
  HumanChannel p(plain, {});
  EXPECT_FALSE(p.has_foreground_package());
  EXPECT_FALSE(p.has_instance());
  EXPECT_EQ(p.instance_kind(), std::nullopt);
  EXPECT_EQ(p.foreground_package(), std::nullopt);
  EXPECT_FALSE(p.launch_app("x"));

  auto app = std::make_shared<AppChannel>();
  HumanChannel a(app, {});
  EXPECT_TRUE(a.has_foreground_package());
  EXPECT_EQ(a.foreground_package(), "com.gof.global");
  EXPECT_TRUE(a.launch_app("com.gof.china:u10"));
  EXPECT_FALSE(a.stop_app("com.gof.global"));
  EXPECT_EQ(app->launched, std::vector<std::string>{"com.gof.china:u10"});
  EXPECT_EQ(app->stopped, std::vector<std::string>{"com.gof.global"});
  EXPECT_TRUE(a.has_instance());
  EXPECT_EQ(a.instance_kind(), "adb_mac");
}

}  // namespace
