#include <gtest/gtest.h>

#include "side_chores/autojoin_dialog.h"
#include "testing/synthetic.h"

namespace side_chores {
namespace {

using common::FracPoint;
using common::OcrLines;

TEST(AutojoinActive, RestartCountdownRankOrOrangeStop) {
  EXPECT_TRUE(autojoin_is_active({{"重新开启", 0.7, 0.855}}));
  EXPECT_TRUE(autojoin_is_active({{"剩余01：23：45", 0.5, 0.15}}));
  EXPECT_TRUE(autojoin_is_active({{"第3名", 0.5, 0.2}}));
  EXPECT_FALSE(autojoin_is_active({{"1:23:45", 0.5, 0.15}}));
  EXPECT_FALSE(autojoin_is_active({{"01:23:45", 0.5, 0.25}}));
  EXPECT_FALSE(autojoin_is_active({}));
  common::Frame f = testkit::blank(540, 960);
  testkit::fill(f, {0.19, 0.83, 0.32, 0.88}, testkit::Color(20, 120, 250));
  EXPECT_TRUE(autojoin_is_active({}, f));
  EXPECT_FALSE(autojoin_is_active({}, testkit::blank(540, 960)));
  // On 300x500 the stop button's patch is columns 58-93 and rows 417-436: 7
  // orange rows of it are 35 %, which is not more than 35 %; 8 rows are.
  for (const auto& [rows, active] : {std::pair{7, false}, std::pair{8, true}}) {
    common::Frame g = testkit::blank(300, 500);
    g(cv::Rect(58, 417, 36, rows)).setTo(cv::Scalar(20, 120, 250));
    EXPECT_EQ(autojoin_is_active({}, g), active) << rows;
  }
}

TEST(AutojoinClaimed, CountUnderTheIceBeast) {
  const OcrLines ice = {{"冰原巨兽", 0.3, 0.6}};
  const auto with = [&](OcrLines more) {
    OcrLines r = ice;
    r.insert(r.end(), more.begin(), more.end());
    return r;
  };
  EXPECT_EQ(autojoin_ice_beast_claimed(with({{"队员奖励已领取次数：3/5", 0.3, 0.63}})), (std::pair{3, 5}));
  EXPECT_FALSE(autojoin_ice_beast_claimed(with({{"队员奖励已领取次数：3/5", 0.3, 0.65}})));
  // Without a next entry the window ends 0.048 below the entry, that end left out.
  EXPECT_EQ(autojoin_ice_beast_claimed(with({{"3/5", 0.3, 0.647}})), (std::pair{3, 5}));
  EXPECT_FALSE(autojoin_ice_beast_claimed(with({{"3/5", 0.3, 0.649}})));
  EXPECT_EQ(autojoin_ice_beast_claimed(with({{"3/5", 0.3, 0.69}, {"英雄使命", 0.3, 0.7}})), (std::pair{3, 5}));
  EXPECT_FALSE(autojoin_ice_beast_claimed(with({{"3/5", 0.3, 0.69}, {"英雄使命", 0.3, 0.62}})));
  EXPECT_EQ(autojoin_ice_beast_claimed(with({{"３／５", 0.3, 0.63}})), (std::pair{3, 5}));
  EXPECT_EQ(autojoin_ice_beast_claimed(with({{"3/", 0.3, 0.63}, {"5", 0.4, 0.63}})), (std::pair{3, 5}));
  EXPECT_FALSE(autojoin_ice_beast_claimed(with({{"3/5", 0.9, 0.63}})));
  // Not anchored: a longer run of digits gives its last three before the slash.
  EXPECT_EQ(autojoin_ice_beast_claimed(with({{"1000/1000", 0.3, 0.63}})), (std::pair{0, 100}));
  EXPECT_EQ(autojoin_ice_beast_claimed(with({{"50/1000", 0.3, 0.63}})), (std::pair{50, 100}));
  EXPECT_EQ(autojoin_ice_beast_claimed(with({{"50/50", 0.3, 0.63}})), (std::pair{50, 50}));
}

TEST(AutojoinTick, NoFrameCountsAsTicked) {
  const OcrLines rows = {{"冰原巨兽", 0.3, 0.6}};
  EXPECT_TRUE(autojoin_ice_beast_checked(rows));
  EXPECT_TRUE(autojoin_ice_beast_checked(rows, common::Frame()));
  common::Frame f = testkit::blank(540, 960);
  EXPECT_EQ(autojoin_ice_beast_checked(rows, f), false);
  testkit::fill(f, {0.11, 0.592, 0.155, 0.626}, testkit::Color(40, 200, 40));
  EXPECT_EQ(autojoin_ice_beast_checked(rows, f), true);
  EXPECT_EQ(autojoin_tick_point({}), (FracPoint{AUTOJOIN_TICK_X, 0.588}));
}

TEST(AutojoinQueue, DigitsAndLookAlikes) {
  for (auto [text, want] : std::vector<std::pair<std::string, std::optional<int>>>{{"S", 5},
                                                                                   {"l", 1},
                                                                                   {"b", 6},
                                                                                   {" 4 ", 4},
                                                                                   {"0", std::nullopt},
                                                                                   {"O", std::nullopt},
                                                                                   {"7", std::nullopt},
                                                                                   {"12", std::nullopt},
                                                                                   {"4/6", std::nullopt},
                                                                                   {"", std::nullopt}}) {
    EXPECT_EQ(parse_autojoin_digit(text), want) << text;
  }
  EXPECT_EQ(autojoin_queue_limit({{"S", 0.80, 0.46}}), 5);
  EXPECT_EQ(autojoin_queue_limit({{"3", 0.73, 0.51}}), 3);
  EXPECT_FALSE(autojoin_queue_limit({{"3", 0.72, 0.46}}));
  EXPECT_FALSE(autojoin_queue_limit({{"3", 0.8, 0.52}}));
  EXPECT_EQ(autojoin_queue_limit({{"7", 0.8, 0.46}, {"2", 0.85, 0.47}}), 2);
}

TEST(AutojoinRally, ButtonBandsAndRemainingTime) {
  EXPECT_EQ(autojoin_rally_button({{"自动加入中...", 0.5, 0.95}}), (FracPoint{0.5, 0.95}));
  EXPECT_EQ(autojoin_rally_button({{"自动加入", 0.5, 0.95}, {"自动加入队员", 0.5, 0.90}}), (FracPoint{0.5, 0.95}));
  EXPECT_FALSE(autojoin_rally_button({{"自动加入", 0.5, 0.93}, {"自动加入", 0.5, 0.96}}));
  EXPECT_EQ(autojoin_rally_button({{"自动加入", 0.5, 0.90}}), (FracPoint{0.5, 0.90}));
  EXPECT_FALSE(autojoin_rally_button({{"自动加入", 0.28, 0.95}}));

  EXPECT_EQ(autojoin_remaining_text({{"剩余时间 1:02:03", 0.5, 0.15}}), "01:02:03");
  EXPECT_EQ(autojoin_remaining_text({{"5：07：33", 0.5, 0.15}}), "05:07:33");
  // Full-width hour digits are read by value; the minutes' first digit must be 0 to 5 as written.
  EXPECT_EQ(autojoin_remaining_text({{"１:07:33", 0.5, 0.15}}), "01:07:33");
  EXPECT_FALSE(autojoin_remaining_text({{"１:０７:３３", 0.5, 0.15}}));
  EXPECT_FALSE(autojoin_remaining_text({{"1:60:00", 0.5, 0.15}}));
  EXPECT_FALSE(autojoin_remaining_text({{"1:02:03", 0.5, 0.22}}));
  EXPECT_EQ(autojoin_remaining_text({}, OcrLines{{"12:00:05", 0.5, 0.9}}), "12:00:05");
}

}  // namespace
}  // namespace side_chores
