#include <gtest/gtest.h>

#include "autopilot/feature_pages_intel.h"
#include "common/clock.h"
#include "testing/fake_clock.h"
#include "testing/synthetic.h"

namespace autopilot {
namespace {

using common::FracPoint;
using common::OcrLines;

OcrLines popup(OcrLines extra) {
  OcrLines lines = {{"获取更多领主体力", 0.5, 0.1}, {"45/200", 0.5, 0.2}, {"丰盛的招待", 0.3, 0.6}};
  lines.insert(lines.end(), extra.begin(), extra.end());
  return lines;
}

TEST(StaminaPopup, ClosedUnlessBothTitleWordsShow) {
  EXPECT_EQ(parse_stamina_popup({}), StaminaPopup{});
  EXPECT_FALSE(parse_stamina_popup({{"获取更多", 0.5, 0.1}}).open);
  EXPECT_FALSE(parse_stamina_popup({{"领主体力", 0.5, 0.1}, {"45/200", 0.5, 0.2}}).open);
  // Closed records carry nothing else even when a bar shows.
  EXPECT_EQ(parse_stamina_popup({{"领主体力", 0.5, 0.1}, {"45/200", 0.5, 0.2}}), StaminaPopup{});
  const StaminaPopup split = parse_stamina_popup({{"获取", 0.4, 0.1}, {"更多 领主体力", 0.6, 0.1}});
  EXPECT_TRUE(split.open);
  EXPECT_EQ(split.stamina, std::nullopt);
}

TEST(StaminaPopup, StaminaBar) {
  struct Case {
    const char* text;
    std::optional<int> stamina;
  } cases[] = {{"45 / 200", 45}, {"45／200", 45},  {"1045/200", 45},
               {"45/2000", 45},  {"４５/200", 45}, {"45/150", std::nullopt}};
  for (const Case& c : cases)
    EXPECT_EQ(parse_stamina_popup({{"获取更多领主体力", 0.5, 0.1}, {c.text, 0.5, 0.2}}).stamina, c.stamina) << c.text;
  EXPECT_EQ(parse_stamina_popup({{"获取更多领主体力", 0.5, 0.1}, {"30/200", 0.5, 0.2}, {"45/200", 0.5, 0.3}}).stamina,
            30);
}

TEST(StaminaPopup, FeastBand) {
  // Band: x from 0.6 (inclusive), within 0.08 of the title row.
  EXPECT_EQ(parse_stamina_popup(popup({{"领取", 0.6, 0.6}})).treat_claim, (FracPoint{0.6, 0.6}));
  EXPECT_EQ(parse_stamina_popup(popup({{"领取", 0.599, 0.6}})).treat_claim, std::nullopt);
  EXPECT_EQ(parse_stamina_popup(popup({{"领取", 0.8, 0.69}})).treat_claim, std::nullopt);
  const StaminaPopup both = parse_stamina_popup(popup({{"领取 01:00:00", 0.8, 0.6}}));
  EXPECT_EQ(both.treat_claim, (FracPoint{0.8, 0.6}));
  EXPECT_EQ(both.treat_seconds, std::nullopt);
  // The later countdown wins.
  EXPECT_EQ(parse_stamina_popup(popup({{"01:00:00", 0.8, 0.6}, {"02:00 :00", 0.8, 0.62}})).treat_seconds, 7200);
  EXPECT_EQ(parse_stamina_popup(popup({{"1天00:00:05", 0.8, 0.6}})).treat_seconds, 86405);
  // The game also writes its countdowns with full-width colons.
  EXPECT_EQ(parse_stamina_popup(popup({{"01：00：00", 0.8, 0.6}})).treat_seconds, 3600);
  EXPECT_EQ(parse_stamina_popup(popup({{"05：07", 0.8, 0.6}})).treat_seconds, 307);
  // Without a title row nothing of the feast is read.
  const StaminaPopup untitled =
      parse_stamina_popup({{"获取更多领主体力", 0.5, 0.1}, {"领取", 0.8, 0.6}, {"01:00:00", 0.8, 0.62}});
  EXPECT_TRUE(untitled.open);
  EXPECT_EQ(untitled.treat_claim, std::nullopt);
  EXPECT_EQ(untitled.treat_seconds, std::nullopt);
}

class StaminaWait : public ::testing::Test {
 protected:
  testkit::ScopedTimeZone tz_{"Asia/Shanghai"};
  double day_ = common::local_day_start(1'767'268'800.0);
  double at(int h, int m, int s, double frac = 0.0) { return day_ + h * 3600 + m * 60 + s + frac; }
};

TEST_F(StaminaWait, FeastCountdownWins) {
  EXPECT_EQ(stamina_wait_seconds(200, 7200, at(11, 0, 0)), 7200);
  EXPECT_EQ(stamina_wait_seconds(std::nullopt, 7200.9, at(11, 0, 0)), 7200);
  EXPECT_EQ(stamina_wait_seconds(5, 0, at(11, 0, 0)), 3600);
  EXPECT_EQ(stamina_wait_seconds(5, -10, at(11, 0, 0)), 3600);
}

TEST_F(StaminaWait, NextFeastHourByTheClock) {
  struct Case {
    double now;
    long long wait;
  } cases[] = {{at(11, 0, 0), 3600},   {at(12, 0, 0), 25200}, {at(12, 0, 0, 0.5), 25199}, {at(11, 59, 59, 0.5), 0},
               {at(19, 30, 0), 59400}, {at(0, 0, 0), 43200},  {at(18, 59, 59), 1}};
  for (const Case& c : cases)
    EXPECT_EQ(stamina_wait_seconds(std::nullopt, std::nullopt, c.now), c.wait) << c.now - day_;
}

TEST_F(StaminaWait, NoTimeMeansTheClock) {
  testkit::ScopedFakeClock clock(at(18, 0, 0));
  EXPECT_EQ(stamina_wait_seconds(std::nullopt, std::nullopt), 3600);
}

TEST(ParenCount, Forms) {
  struct Case {
    const char* text;
    std::optional<long long> count;
  } cases[] = {{"全部执行(3)", 3},
               {"全部执行（12）", 12},
               {"全部执行(5）", 5},
               {"一键领取 ( 0 7 )", 7},
               {"全部执行(O)", 0},
               {"(1〇)", 10},
               {"(Q)", 0},
               {"全部执行", std::nullopt},
               {"(３)", std::nullopt},
               {"", std::nullopt},
               // The largest count a 64-bit integer holds; one too long to hold is that count.
               {"(9223372036854775807)", 9223372036854775807LL},
               {"(99999999999999999999)", 9223372036854775807LL},
               {"(000000000000000000000000007)", 7}};
  for (const Case& c : cases) EXPECT_EQ(_parse_paren_count(c.text), c.count) << c.text;
}

OcrLines bar(double ex, double ey, OcrLines extra = {}) {
  OcrLines lines = {{"全部执行(3)", ex, ey}};
  lines.insert(lines.end(), extra.begin(), extra.end());
  return lines;
}

TEST(IntelQuickBar, BarArea) {
  EXPECT_FALSE(parse_intel_quick_bar({}));
  EXPECT_FALSE(parse_intel_quick_bar({{"一键领取(2)", 0.7, 0.9}}));
  EXPECT_FALSE(parse_intel_quick_bar(bar(0.3, 0.80)));
  EXPECT_FALSE(parse_intel_quick_bar(bar(0.60, 0.9)));
  EXPECT_TRUE(parse_intel_quick_bar(bar(0.56, 0.9)));
  EXPECT_TRUE(parse_intel_quick_bar(bar(0.3, 0.84)));
  EXPECT_EQ(parse_intel_quick_bar(bar(0.3, 0.95))->exec_pos, (FracPoint{0.3, 0.955}));
  EXPECT_NEAR(parse_intel_quick_bar(bar(0.3, 0.90))->exec_pos.y, 0.912, 1e-12);
}

TEST(IntelQuickBar, CountsAndLitWithoutFrame) {
  auto b = parse_intel_quick_bar({{"全部执行", 0.3, 0.9}, {"一键领取(2)", 0.7, 0.9}});
  ASSERT_TRUE(b);
  EXPECT_EQ(b->exec_count, std::nullopt);
  EXPECT_FALSE(b->exec_lit);
  EXPECT_EQ(b->claim_pos, (FracPoint{0.7, 0.9}));
  EXPECT_EQ(b->claim_count, 2);
  EXPECT_TRUE(b->claim_lit);
  auto zero = parse_intel_quick_bar({{"全部执行(O)", 0.3, 0.9}});
  EXPECT_EQ(zero->exec_count, 0);
  EXPECT_FALSE(zero->exec_lit);
  EXPECT_EQ(zero->claim_pos, std::nullopt);
  EXPECT_EQ(zero->claim_count, std::nullopt);
  EXPECT_FALSE(zero->claim_lit);
  // The first label of each kind in row order.
  auto two = parse_intel_quick_bar(
      {{"全部执行(1)", 0.3, 0.9}, {"全部执行(2)", 0.2, 0.9}, {"一键领取(4)", 0.7, 0.9}, {"一键领取(5)", 0.8, 0.9}});
  EXPECT_EQ(two->exec_count, 1);
  EXPECT_EQ(two->claim_count, 4);
  // A count too long to hold still counts above zero: the control is lit.
  auto many = parse_intel_quick_bar(
      {{"全部执行(99999999999999999999)", 0.3, 0.9}, {"一键领取(88888888888888888888)", 0.7, 0.9}});
  EXPECT_TRUE(many->exec_lit);
  EXPECT_TRUE(many->claim_lit);
}

TEST(IntelQuickBar, StaminaCost) {
  auto cost = [](OcrLines below) { return parse_intel_quick_bar(bar(0.3, 0.9, below))->stamina_cost; };
  EXPECT_EQ(cost({{"4O", 0.3, 0.928}}), 40);
  EXPECT_EQ(cost({{"８", 0.3, 0.928}}), 8);
  EXPECT_EQ(cost({{"12345", 0.3, 0.928}}), std::nullopt);
  EXPECT_EQ(cost({{"40点", 0.3, 0.928}}), std::nullopt);
  EXPECT_EQ(cost({{"40", 0.3, 0.96}}), std::nullopt);
  EXPECT_EQ(cost({{"40", 0.3, 0.905}}), std::nullopt);
  EXPECT_EQ(cost({{"40", 0.47, 0.928}}), std::nullopt);
  // Nearest to 0.028 below the label; equal distances keep the earlier row.
  EXPECT_EQ(cost({{"10", 0.3, 0.95}, {"20", 0.31, 0.928}}), 20);
  EXPECT_EQ(cost({{"10", 0.3, 0.928}, {"20", 0.3, 0.928}}), 10);
}

TEST(IntelQuickBar, LitStatesComeFromTheFrame) {
  // Grey execute-all button although the count says 3; green claim button although its count is 0.
  common::Frame frame = testkit::blank(540, 960, {40, 40, 40});
  testkit::fill(frame, {0.1, 0.88, 0.5, 0.95}, {128, 128, 128});
  testkit::fill(frame, {0.5, 0.88, 0.95, 0.95}, {60, 200, 60});
  auto b = parse_intel_quick_bar({{"全部执行(3)", 0.3, 0.9}, {"一键领取(0)", 0.72, 0.9}}, frame);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->exec_lit);
  EXPECT_TRUE(b->claim_lit);
  testkit::fill(frame, {0.1, 0.88, 0.5, 0.95}, {230, 120, 30});
  EXPECT_TRUE(parse_intel_quick_bar({{"全部执行", 0.3, 0.9}}, frame)->exec_lit);
}

}  // namespace
}  // namespace autopilot
