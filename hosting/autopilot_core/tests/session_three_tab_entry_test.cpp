#include <gtest/gtest.h>

#include "session_rig.h"
#include "testing/synthetic.h"

namespace autopilot::test {
namespace {

const common::OcrLines TABS3 = {{"城镇", 0.109, 0.211}, {"野外", 0.311, 0.211}, {"日常", 0.517, 0.211}};

testkit::Screen tab_screen(const std::string& name, FracRegion lit, common::OcrLines rows) {
  testkit::Screen s;
  s.name = name;
  s.lines = TABS3;
  s.lines.insert(s.lines.end(), rows.begin(), rows.end());
  s.replace_background = true;
  s.paint = [lit](common::Frame& f) {
    f.setTo(cv::Scalar(90, 90, 90));
    testkit::fill(f, {0.0, 0.5, 1.0, 0.6}, testkit::Color(30, 160, 60));  // not flat
    testkit::fill(f, lit, testkit::Color(235, 235, 235));
  };
  return s;
}

TEST(TownEntry, ThreeTabSidebarSearchesTheDailyTabAndReportsHideCompleted) {
  SessionRig rig;
  rig.script.screen("home", home_rows());
  rig.script.screen(tab_screen("side_town", {0.04, 0.196, 0.18, 0.226}, {{"建筑队列", 0.3, 0.3}}));
  rig.script.screen(tab_screen("side_daily", {0.45, 0.196, 0.59, 0.226},
                               {{"竞技场", 0.3, 0.4}, {"0/5可挑战", 0.3, 0.42}, {"完成任务后隐藏", 0.3, 0.7}}));
  rig.script.screen("arena", {{"竞技场", 0.5, 0.05}});
  rig.script.on_tap("home", {0.0, 0.42, 0.05, 0.46}, "side_town");
  rig.script.on_tap("side_town", {0.49, 0.19, 0.55, 0.23}, "side_daily");
  rig.script.on_tap("side_daily", {0.55, 0.40, 0.59, 0.43}, "arena");
  rig.script.start("home");
  std::vector<nlohmann::json> progress;
  rig.s->on_progress = [&](const nlohmann::json& j) { progress.push_back(j); };
  const std::vector<std::string> disallow = {"钻石购买", "钻石", "购买次数", "已用完", "已完成", "未开启", "解锁"};
  EXPECT_TRUE(rig.s->_click_town_entry({"竞技场"}, {"可挑战", "挑战", "免费", "剩余", "次数"}, true,
                                       std::vector<std::string>{"daily"}, disallow));
  EXPECT_EQ(rig.script.current(), "arena");
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_TRUE(progress[0].contains("sidebar_hide_completed"));
  EXPECT_EQ(rig.s->_sidebar_hide_completed, progress[0]["sidebar_hide_completed"].get<bool>());
  EXPECT_EQ(rig.s->town_entry().state, "0/5可挑战");
}

TEST(TownEntry, ArenaWithNoFreeFightEndsAtOnce) {
  SessionRig rig;
  rig.script.screen("home", home_rows());
  rig.script.screen(
      tab_screen("side_daily", {0.45, 0.196, 0.59, 0.226}, {{"竞技场", 0.3, 0.4}, {"剩余次数0/5", 0.3, 0.42}}));
  rig.script.on_tap("home", {0.0, 0.42, 0.05, 0.46}, "side_daily");
  rig.script.start("home");
  EXPECT_FALSE(rig.s->_click_town_entry({"竞技场"}, {"可挑战"}, true, std::vector<std::string>{"daily"}));
  EXPECT_TRUE(rig.s->town_entry().seen);
  EXPECT_FALSE(rig.s->town_entry().scanned);
  EXPECT_EQ(rig.s->town_entry().last_state, "剩余次数0/5");
}

}  // namespace
}  // namespace autopilot::test
