#include "autopilot/sidebar_readiness.h"

#include <gtest/gtest.h>

#include <limits>

#include "queue_test_print.h"

#include "testing/synthetic.h"

namespace {

using autopilot::QueueItem;
using autopilot::QueueItems;
using autopilot::test::item;
using common::OcrLines;

TEST(SidebarFullTest, Table) {
  struct Case {
    const char* status;
    bool want;
  };
  const std::vector<Case> cases = {
      {"", false},
      {"未满 10/10", false},
      {"未达到上限", false},
      {"已满 4999/5000", false},
      {"10/10", true},
      {"10 / 10", true},
      {"１０／１０", true},
      {"12/10", false},
      {"0/0", false},
      {"5,000/5,000", true},
      {"5.000/5.000", true},
      {"1,234,567/1234567", true},
      {"1.5/1.5", false},  // 1.5 is no separator: the ratio is 5/1
      {"5/12:30", false},
      {"已满 5/12:30", true},
      {"容量已满", true},
      {"储 满", true},
      {"0010/10", true},
      {"123456789012345678901234567890/123456789012345678901234567890", true},
      {"123456789012345678901234567890/123456789012345678901234567891", false},
  };
  for (const auto& c : cases) EXPECT_EQ(autopilot::sidebar_full(c.status), c.want) << c.status;
}

TEST(SidebarItemTestsTest, NoEntryMeansNo) {
  const QueueItems other = {item("城镇", "兵营", "已完成")};
  for (const QueueItems& items : {QueueItems{}, other}) {
    EXPECT_FALSE(autopilot::sidebar_arena_exhausted(items));
    EXPECT_FALSE(autopilot::sidebar_explore_ready(items));
    EXPECT_FALSE(autopilot::sidebar_incentive_ready(items));
    EXPECT_FALSE(autopilot::sidebar_feast_ready(items));
    EXPECT_EQ(autopilot::sidebar_donation_count(items), std::nullopt);
  }
}

TEST(SidebarItemTestsTest, Arena) {
  for (const char* yes : {"钻石购买次数5/5", "0/5", "已用完", "０／５"}) {
    EXPECT_TRUE(autopilot::sidebar_arena_exhausted({item("其他", "竞技场", yes)})) << yes;
  }
  for (const char* no : {"5/5", "可挑战", "", "10/5"}) {
    EXPECT_FALSE(autopilot::sidebar_arena_exhausted({item("其他", "竞技场", no)})) << no;
  }
  EXPECT_TRUE(autopilot::sidebar_arena_exhausted({item("竞技场", "挑战", "0/5")}));
}

TEST(SidebarItemTestsTest, Explore) {
  EXPECT_FALSE(autopilot::sidebar_explore_ready({item("地心探险", "探险挂机收益", "可领取")}));
  EXPECT_TRUE(autopilot::sidebar_explore_ready({item("探险", "挂机收益", "可领取")}));
  EXPECT_TRUE(autopilot::sidebar_explore_ready({item("其他", "探险挂机收益", "已满")}));
  EXPECT_TRUE(autopilot::sidebar_explore_ready({item("其他", "探险挂机收益", "10/10")}));
  EXPECT_FALSE(autopilot::sidebar_explore_ready({item("其他", "探险挂机收益", "01:00:00")}));
  EXPECT_FALSE(autopilot::sidebar_explore_ready({item("城镇", "挂机收益", "可领取")}));
}

TEST(SidebarItemTestsTest, IncentiveAndFeast) {
  EXPECT_TRUE(autopilot::sidebar_incentive_ready({item("其他", "每日活跃激励", "已完成")}));
  EXPECT_TRUE(autopilot::sidebar_incentive_ready({item("联盟激励", "", "可 领取")}));
  EXPECT_FALSE(autopilot::sidebar_incentive_ready({item("其他", "每日活跃激励", "3/5")}));

  EXPECT_FALSE(autopilot::sidebar_feast_ready({item("其他", "丰盛的招待", "已领取")}));
  EXPECT_FALSE(autopilot::sidebar_feast_ready({item("其他", "丰盛的招待", "可领取 00:30:00")}));
  EXPECT_TRUE(autopilot::sidebar_feast_ready({item("其他", "丰盛的招待", "领取")}));
  EXPECT_FALSE(autopilot::sidebar_feast_ready({item("其他", "丰盛的招待", "")}));
  EXPECT_TRUE(
      autopilot::sidebar_feast_ready({item("其他", "丰盛的招待", "冷却"), item("其他", "丰盛的招待", "可领取")}));
}

TEST(SidebarItemTestsTest, DonationCount) {
  using P = std::pair<long long, long long>;
  EXPECT_EQ(autopilot::sidebar_donation_count({item("其他", "联盟捐献", "可捐献 15/20")}), (P{15, 20}));
  EXPECT_EQ(autopilot::sidebar_donation_count({item("其他", "联盟捐献", "0/20")}), (P{0, 20}));
  EXPECT_EQ(autopilot::sidebar_donation_count({item("其他", "联盟捐献", "１,５/２０")}), (P{15, 20}));
  EXPECT_EQ(autopilot::sidebar_donation_count({item("其他", "联盟捐献", "25/20")}), std::nullopt);
  EXPECT_EQ(autopilot::sidebar_donation_count({item("其他", "联盟捐献", "0/0")}), std::nullopt);
  EXPECT_EQ(autopilot::sidebar_donation_count({item("其他", "联盟捐献", "可捐献"), item("联盟", "联盟捐献", "3/20")}),
            (P{3, 20}));
  // Counts are compared by their exact values; one too long to hold is the largest.
  constexpr long long most = std::numeric_limits<long long>::max();
  EXPECT_EQ(autopilot::sidebar_donation_count({item("其他", "联盟捐献", "99999999999999999999/99999999999999999999")}),
            (P{most, most}));
  EXPECT_EQ(autopilot::sidebar_donation_count({item("其他", "联盟捐献", "15/99999999999999999999")}), (P{15, most}));
  EXPECT_EQ(autopilot::sidebar_donation_count({item("其他", "联盟捐献", "99999999999999999998/99999999999999999999")}),
            (P{most, most}));
  EXPECT_EQ(autopilot::sidebar_donation_count({item("其他", "联盟捐献", "99999999999999999999/99999999999999999998")}),
            std::nullopt);
  EXPECT_EQ(autopilot::sidebar_donation_count({item("其他", "联盟捐献", "99999999999999999999/20")}), std::nullopt);
  EXPECT_EQ(autopilot::sidebar_donation_count({item("其他", "联盟捐献", "9223372036854775807/9223372036854775807")}),
            (P{most, most}));
}

// A daily-tab picture whose hide-completed box is green over `share` of its area.
common::Frame box_frame(double row_y, double share) {
  common::Frame f = testkit::blank(540, 960, cv::Scalar(60, 60, 60));
  const int r0 = static_cast<int>(960 * (row_y - 0.025));
  const int r1 = static_cast<int>(960 * (row_y + 0.025));
  const int c0 = static_cast<int>(540 * 0.525);
  const int c1 = static_cast<int>(540 * 0.6);
  const int total = (r1 - r0) * (c1 - c0);
  int green = static_cast<int>(total * share);
  for (int r = r0; r < r1 && green > 0; ++r) {
    for (int c = c0; c < c1 && green > 0; ++c, --green) f.at<cv::Vec3b>(r, c) = cv::Vec3b(40, 200, 40);
  }
  return f;
}

TEST(HideCompletedTest, RowThenGreenShare) {
  const OcrLines row = {{"完成任务后隐藏", 0.3, 0.7}};
  EXPECT_FALSE(autopilot::sidebar_hide_completed_checked(OcrLines{}, box_frame(0.7, 1.0)));
  EXPECT_FALSE(autopilot::sidebar_hide_completed_checked(OcrLines{{"完成任务后隐藏", 0.6, 0.7}}, box_frame(0.7, 1.0)));
  EXPECT_FALSE(
      autopilot::sidebar_hide_completed_checked(OcrLines{{"完成任务后隐藏", 0.3, 0.76}}, box_frame(0.76, 1.0)));
  EXPECT_FALSE(autopilot::sidebar_hide_completed_checked(std::optional<OcrLines>(), box_frame(0.7, 1.0)));
  EXPECT_TRUE(autopilot::sidebar_hide_completed_checked(row, common::Frame()));
  EXPECT_TRUE(
      autopilot::sidebar_hide_completed_checked(OcrLines{{"完成 任务后 隐藏", 0.3, 0.66}}, box_frame(0.66, 0.5)));
  EXPECT_TRUE(autopilot::sidebar_hide_completed_checked(row, box_frame(0.7, 0.09)));
  EXPECT_FALSE(autopilot::sidebar_hide_completed_checked(row, box_frame(0.7, 0.08)));
  // A picture too small for the box region counts as no picture.
  EXPECT_TRUE(autopilot::sidebar_hide_completed_checked(row, testkit::blank(1, 1)));
}

}  // namespace
