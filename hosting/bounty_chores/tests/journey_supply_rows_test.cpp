#include <gtest/gtest.h>

#include <limits>

#include "bounty_chores/bounty_mixin.h"
#include "testing/synthetic.h"

namespace bounty_chores {
namespace {

using B = BountyChoresMixin;
using common::OcrLines;

struct RowCase {
  OcrLines rows;
  bool claimed;
};

TEST(JourneySupplyClaimed, TextsDecideBeforeThePicture) {
  const std::vector<RowCase> cases = {
      {{}, false},
      {{{"已领取", 0.1, 0.45}}, true},
      {{{"已领取", 0.5, 0.39}}, false},
      {{{"已领取", 0.5, 0.52}}, false},
      {{{"已 领取", 0.5, 0.45}}, false},
      {{{"下次 补给", 0.8, 0.45}}, true},
      {{{"下次补给", 0.65, 0.45}}, false},
      {{{"下次补给", 0.8, 0.5}}, false},
      {{{"00:00", 0.8, 0.47}}, true},
      {{{"05：12", 0.8, 0.47}}, true},
      {{{"00:00", 0.68, 0.47}}, false},
      {{{"00:00", 0.8, 0.52}}, false},
      {{{"免费领取", 0.8, 0.47}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(B::_journey_supply_claimed(c.rows), c.claimed) << c.rows.size();
}

// A bright picture 100 wide and 110 high: the button patch is rows 49..53
// and columns 70..89, 100 pixels, of which `green` are green.
common::Frame popup(int green, int v = 128) {
  common::Frame f = testkit::blank(100, 110, testkit::Color(v, v, v));
  int n = 0;
  for (int y = 49; y < 54 && n < green; ++y)
    for (int x = 70; x < 90 && n < green; ++x, ++n) f.at<cv::Vec3b>(y, x) = cv::Vec3b(0, 200, 0);
  return f;
}

TEST(JourneySupplyClaimed, AGreyButtonOnABrightPictureIsClaimed) {
  EXPECT_TRUE(B::_journey_supply_claimed({}, popup(0)));
  EXPECT_TRUE(B::_journey_supply_claimed({}, popup(5)));
  EXPECT_FALSE(B::_journey_supply_claimed({}, popup(6)));  // exactly 0.06
  EXPECT_FALSE(B::_journey_supply_claimed({}, popup(100)));
  // The claim word where the button stands wins over a grey patch.
  EXPECT_FALSE(B::_journey_supply_claimed({{"领 取", 0.8, 0.47}}, popup(0)));
  EXPECT_TRUE(B::_journey_supply_claimed({{"已领取", 0.8, 0.47}}, popup(100)));
  // Dark, grey-scale, too small or no picture tells nothing.
  EXPECT_FALSE(B::_journey_supply_claimed({}, popup(0, 40)));
  EXPECT_TRUE(B::_journey_supply_claimed({}, popup(0, 41)));
  cv::Mat grey(110, 100, CV_8UC1, cv::Scalar(128));
  EXPECT_FALSE(B::_journey_supply_claimed({}, grey));
  EXPECT_FALSE(B::_journey_supply_claimed({}, testkit::blank(100, 2, testkit::Color(128, 128, 128))));
  EXPECT_FALSE(B::_journey_supply_claimed({}, common::Frame()));
  // Only a grey picture is set aside: one with four channels is judged by its
  // colours, here a bright grey button.
  const cv::Mat bgra(110, 100, CV_8UC4, cv::Scalar(128, 128, 128, 255));
  EXPECT_TRUE(B::_journey_supply_claimed({}, bgra));
}

TEST(JourneyCounts, NOfHundredInTheTopBand) {
  const OcrLines rows = {{"120 ／ 100", 0.8, 0.05}, {"80/1000", 0.8, 0.05},
                         {"100", 0.8, 0.05},        {"50/100", 0.95, 0.05},
                         {"50/100", 0.8, 0.08},     {"50/100", 0.5, 0.05},
                         {"９９/100", 0.6, 0.02},   {"99999999999999999999999/100", 0.7, 0.03}};
  const auto counts = B::_journey_counts(rows);
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[0].first, 120);
  EXPECT_EQ(counts[1].first, 99);
  // Too long to hold, it is still a count above 100: the largest.
  EXPECT_EQ(counts[2].first, std::numeric_limits<long long>::max());
}

TEST(JourneyIdleDialog, AmountsButtonsAndPurchaseWords) {
  auto d = B::_journey_idle_dialog({{"20", 0.7, 0.55}, {" 20 ", 0.5, 0.66}, {"游历挂机", 0.5, 0.3}});
  EXPECT_EQ(d.amounts, std::vector<long long>{20});
  ASSERT_EQ(d.buttons.size(), 1u);
  EXPECT_FALSE(d.purchase);
  d = B::_journey_idle_dialog({{"99999999999999999999", 0.7, 0.55}});
  EXPECT_EQ(d.amounts, std::vector<long long>{std::numeric_limits<long long>::max()});
  d = B::_journey_idle_dialog({{"20次", 0.7, 0.55}, {"20", 0.8, 0.55}, {"20", 0.4, 0.66}});
  EXPECT_TRUE(d.amounts.empty());
  EXPECT_TRUE(d.buttons.empty());
  for (const char* w : {"钻石", "购买次数", "体力不足"}) EXPECT_TRUE(B::_journey_idle_dialog({{w, 0.1, 0.9}}).purchase);
}

}  // namespace
}  // namespace bounty_chores
