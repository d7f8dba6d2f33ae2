#include <gtest/gtest.h>

#include <string>

#include <opencv2/imgproc.hpp>

#include "humanize/human_channel.h"

#include "decimal_comma.h"
#include "legion_chores/pet_cards.h"
#include "legion_rig.h"
#include "testing/synthetic.h"

namespace legion_chores::test {
namespace {

using autopilot::OcrRows;
using M = LegionChoresMixin;

TEST(PetRemaining, ReadsTheCountOfTheTopLine) {
  struct Case {
    OcrRows rows;
    std::optional<int> want;
  };
  const std::vector<Case> cases = {
      {{{"今日剩余寻宝次数：3", 0.5, 0.05}}, 3},
      {{{"今日剩余寻宝次数 : 4", 0.5, 0.05}}, 4},
      {{{"今日剩余寻宝次数:2/4", 0.5, 0.05}}, 2},
      {{{"今日剩余寻宝次数:0", 0.5, 0.05}}, 0},
      {{{"今日剩余寻宝次数:5", 0.5, 0.05}}, std::nullopt},
      {{{"今日剩余寻宝次数:12", 0.5, 0.05}}, std::nullopt},
      {{{"今日剩余寻宝次数:1２", 0.5, 0.05}}, std::nullopt},
      {{{"今日剩余寻宝次数:２", 0.5, 0.05}}, std::nullopt},
      {{{"今日剩余寻宝次数:3", 0.5, 0.16}}, std::nullopt},
      {{}, std::nullopt},
      {{{"今日剩余寻宝次数", 0.4, 0.08}, {"2", 0.7, 0.09}}, 2},
      {{{"今日剩余寻宝次数", 0.4, 0.08}, {"2", 0.7, 0.1}}, std::nullopt},
      {{{"今日剩余寻宝次数", 0.4, 0.08}, {"2", 0.7, 0.09}, {"剩余", 0.1, 0.08}}, 2},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(M::_pet_remaining(cases[i].rows), cases[i].want) << i;
}

TEST(PetPrompts, WeakHintsAndCostPrompts) {
  EXPECT_FALSE(M::_pet_has_weak_hint({}));
  EXPECT_TRUE(M::_pet_has_weak_hint({{"实力 不足", 0.5, 0.9}}));
  EXPECT_TRUE(M::_pet_has_weak_hint({{"条件不足", 0.1, 0.1}}));
  EXPECT_FALSE(M::_pet_has_weak_hint({{"体力不足", 0.5, 0.5}}));
  struct Case {
    std::string text;
    bool cost;
  };
  const std::vector<Case> cases = {{"钻石不足", true},         {"补充体力", true},          {"实力不足", false},
                                   {"实力不足体力不足", true}, {"等级实力不足不足", false}, {"购买", true},
                                   {"开始寻宝", false}};
  for (const auto& c : cases) EXPECT_EQ(M::_pet_has_cost_prompt({{c.text, 0.5, 0.5}}), c.cost) << c.text;
  EXPECT_FALSE(M::_pet_has_cost_prompt({}));
}

TEST(PetMap, TitleTestsWithAndWithoutBlanks) {
  const OcrRows count = {{"今日剩余寻宝次数:2", 0.5, 0.12}};
  auto with = [&](autopilot::OcrRow title) {
    OcrRows r = count;
    r.push_back(title);
    return r;
  };
  EXPECT_TRUE(M::_pet_map_shown(with({"宠物 寻宝", 0.5, 0.05}), true));
  EXPECT_FALSE(M::_pet_map_shown(with({"宠物 寻宝", 0.5, 0.05}), false));
  EXPECT_TRUE(M::_pet_map_shown(with({"宠物寻宝", 0.5, 0.09}), false));
  EXPECT_FALSE(M::_pet_map_shown(with({"宠物寻宝", 0.5, 0.1}), true));
  EXPECT_FALSE(M::_pet_map_shown({{"宠物寻宝", 0.5, 0.05}}, true));
}

TEST(PointKeys, RoundTheExactValueToTwoDecimals) {
  EXPECT_EQ(point_key({0.5124, 0.43}), (PointKey{0.51, 0.43}));
  // 0.125 is exact in binary: a tie, to even. 0.135 is stored a little
  // above, 0.145 a little below, and round that way; x * 100 rounding errs.
  EXPECT_EQ(point_key({0.125, 0.135}), (PointKey{0.12, 0.14}));
  EXPECT_EQ(point_key({0.145, 0.375}), (PointKey{0.14, 0.38}));
  EXPECT_EQ(point_key({1.005, 0.0}), (PointKey{1.0, 0.0}));
}

TEST(PointKeys, KeysAreTheExactValueRoundedToTwoDecimals) {
  struct Case {
    double in;
    double key;
  };
  // 0.125 and 0.375 are exact in binary: true ties, to even. 0.135, 0.145
  // and 1.005 are stored slightly off the tie and round the way they lie; at
  // 0.015 to 0.505 x * 100 lands on a half away from where the value lies.
  const Case cases[] = {{0.5124, 0.51}, {0.5150001, 0.52}, {0.125, 0.12}, {0.375, 0.38}, {0.135, 0.14},
                        {0.145, 0.14},  {1.005, 1.0},      {0.0, 0.0},    {0.999, 1.0},  {0.004999, 0.0},
                        {0.015, 0.01},  {0.025, 0.03},     {0.295, 0.29}, {0.495, 0.49}, {0.505, 0.51}};
  for (const auto& c : cases) {
    const PointKey k = point_key({c.in, c.in});
    EXPECT_EQ(k, (PointKey{c.key, c.key})) << c.in;
  }
}

TEST(PointKeys, ADecimalCommaLocaleDoesNotChangeTheKey) {
  PointKey k;
  {
    autopilot::test::DecimalCommaLocale comma;
    ASSERT_NE(comma.name(), nullptr) << "no decimal-comma locale (the build makes one)";
    k = point_key({0.5124, 0.135});
  }
  EXPECT_EQ(k, (PointKey{0.51, 0.14}));
}

cv::Scalar hsv_color(int h, int s, int v) {
  cv::Mat px(1, 1, CV_8UC3, cv::Scalar(h, s, v));
  cv::cvtColor(px, px, cv::COLOR_HSV2BGR);
  const auto c = px.at<cv::Vec3b>(0, 0);
  return cv::Scalar(c[0], c[1], c[2]);
}

void block(common::Frame& f, int x, int y, int w, int h, cv::Scalar c) {
  cv::rectangle(f, cv::Rect(x, y, w, h), c, -1);
}

TEST(PetMapTargets, GreenMarkersOfFinishedHunts) {
  EXPECT_TRUE(M::_pet_map_targets(std::nullopt, true).empty());
  EXPECT_TRUE(M::_pet_map_targets(std::nullopt, false).empty());
  common::Frame f = testkit::blank(1000, 1000);
  const cv::Scalar green = hsv_color(60, 200, 200);
  block(f, 300, 500, 30, 20, green);                     // centre (0.315, 0.51)
  block(f, 600, 400, 65, 20, green);                     // exactly 0.065 w wide: no marker
  block(f, 300, 100, 30, 20, green);                     // in the cleared top band
  block(f, 320, 530, 20, 20, green);                     // 0.04 from the first: dropped
  block(f, 700, 300, 30, 20, hsv_color(100, 200, 200));  // blue: not for this search
  block(f, 500, 700, 15, 20, green);                     // 0.015 w wide: too narrow
  const auto got = M::_pet_map_targets(f, true, [](const common::Frame&) {
    return std::vector<FracPoint>{{0.9, 0.5}};
  });
  // Of the two close blobs the one the contour walk met first stays.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(std::abs(got[0].x - 0.315) < 1e-9 || std::abs(got[0].x - 0.33) < 1e-9) << got[0].x;
}

TEST(PetMapTargets, TreasurePointsMergedWithChestsTopFirst) {
  common::Frame f = testkit::blank(1000, 1000);
  block(f, 200, 600, 150, 100, hsv_color(100, 200, 200));  // blue, centre (0.275, 0.65)
  block(f, 600, 300, 150, 100, hsv_color(20, 200, 200));   // warm, centre (0.675, 0.35)
  block(f, 600, 880, 150, 100, hsv_color(175, 200, 200));  // red, in the bottom band
  const auto chests = [](const common::Frame&) {
    return std::vector<FracPoint>{{0.275, 0.715}, {0.3, 0.7}, {0.5, 0.2}, {0.53, 0.23}};
  };
  const auto got = M::_pet_map_targets(f, false, chests);
  // (0.275, 0.715) is 0.065 from the blue point: dropped; (0.3, 0.7) is 0.075
  // away: kept; (0.53, 0.23) is 0.06 from the kept chest before it: dropped.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NEAR(got[0].y, 0.2, 1e-9);
  EXPECT_NEAR(got[1].y, 0.35, 1e-9);
  EXPECT_NEAR(got[2].y, 0.65, 1e-9);
  EXPECT_NEAR(got[3].x, 0.3, 1e-9);
  EXPECT_EQ(M::_pet_map_targets(f, false).size(), 2u);
}

struct DispatchRig {
  LegionRig rig;
  explicit DispatchRig(double blue_share) {
    rig.script.screen("detail", {}, [blue_share](common::Frame& f) {
      testkit::fill(f, {0.36, 0.795, 0.36 + 0.29 * blue_share, 0.84}, testkit::Color(230, 140, 20));
    });
    rig.script.start("detail");
  }
};

TEST(PetDispatchButton, ByTheLabelOrByTheBlueButton) {
  DispatchRig d(0.0);
  auto& l = *d.rig.l;
  EXPECT_EQ(l._pet_dispatch_button({{"藏宝点", 0.5, 0.2}, {"寻宝派遣", 0.51, 0.8}}), (FracPoint{0.505, 0.8}));
  EXPECT_EQ(l._pet_dispatch_button({{"藏宝点", 0.5, 0.2}, {"派遣", 0.55, 0.81}, {"寻宝", 0.45, 0.8}}),
            (FracPoint{0.505, 0.81}));
  EXPECT_EQ(l._pet_dispatch_button({{"藏宝点", 0.5, 0.2}, {"寻宝 派遣", 0.5, 0.8}}), (FracPoint{0.505, 0.8}));
  EXPECT_FALSE(l._pet_dispatch_button({{"藏宝点", 0.5, 0.2}, {"寻宝派遣", 0.5, 0.87}}));
  EXPECT_FALSE(l._pet_dispatch_button({{"藏宝点", 0.5, 0.2}, {"寻宝派遣", 0.75, 0.8}}));
  EXPECT_FALSE(l._pet_dispatch_button({{"藏宝点", 0.5, 0.26}, {"寻宝派遣", 0.5, 0.8}}));
  EXPECT_FALSE(l._pet_dispatch_button({{"藏宝点", 0.5, 0.12}, {"寻宝派遣", 0.5, 0.8}}));
  EXPECT_FALSE(l._pet_dispatch_button({{"藏宝点", 0.5, 0.2}, {"个人宝藏", 0.3, 0.6}}));
  EXPECT_EQ(d.rig.ch().grabs(), 0);
  // Both treasure labels and the button's colour.
  const OcrRows labels = {{"藏宝点", 0.5, 0.2}, {"个人宝藏", 0.3, 0.6}, {"联盟宝藏", 0.7, 0.6}};
  EXPECT_FALSE(l._pet_dispatch_button(labels));
  DispatchRig lit(0.6);
  EXPECT_EQ(lit.rig.l->_pet_dispatch_button(labels), (FracPoint{0.505, 0.819}));
  EXPECT_TRUE(lit.rig.logged("宠物藏宝点：已确认详情和蓝色派遣按钮，按比例坐标点击"));
  DispatchRig dim(0.4);
  EXPECT_FALSE(dim.rig.l->_pet_dispatch_button(labels));
}

// The share passes at exactly 0.45: a picture whose button region holds a
// pixel count divisible by 20 gets exactly 9/20 of it blue, or one pixel less.
TEST(PetDispatchButton, TheBlueShareBoundIsInclusive) {
  const OcrRows labels = {{"藏宝点", 0.5, 0.2}, {"个人宝藏", 0.3, 0.6}, {"联盟宝藏", 0.7, 0.6}};
  for (const int less : {0, 1}) {
    LegionRig rig;
    testkit::ScreenScript narrow(&*rig.clock, 344, 960);
    int total = 0;
    narrow.screen("detail", {}, [&total, less](common::Frame& f) {
      f.setTo(cv::Scalar(0, 0, 0));
      const int y1 = static_cast<int>(f.rows * 0.795), y2 = static_cast<int>(f.rows * 0.84);
      const int x1 = static_cast<int>(f.cols * 0.36), x2 = static_cast<int>(f.cols * 0.65);
      total = (y2 - y1) * (x2 - x1);
      int left = total * 9 / 20 - less;
      for (int y = y1; y < y2 && left > 0; ++y)
        for (int x = x1; x < x2 && left > 0; ++x, --left) f.at<cv::Vec3b>(y, x) = cv::Vec3b(230, 140, 20);
    });
    narrow.start("detail");
    rig.s->ch =
        std::make_shared<humanize::HumanChannel>(narrow.channel(), [&rig](double sec) { return rig.s->_wait(sec); });
    const auto got = rig.l->_pet_dispatch_button(labels);
    ASSERT_EQ(total % 20, 0);
    if (less == 0) {
      EXPECT_EQ(got, (FracPoint{0.505, 0.819}));
      EXPECT_TRUE(rig.logged("宠物藏宝点：已确认详情和蓝色派遣按钮，按比例坐标点击"));
    } else {
      EXPECT_FALSE(got);
      EXPECT_TRUE(rig.logs.empty());
    }
  }
}

// A dispatch page: four cards in the list band; `kinds` per card: 'p' a pet
// (striped), 'r' a pet with a red mark, 'e' an empty slot (flat).
common::Frame card_frame(const std::string& kinds) {
  common::Frame f = testkit::blank(540, 960, testkit::Color(90, 90, 90));
  for (int i = 0; i < 4; ++i) {
    const double x = 0.2 + 0.2 * i;
    if (kinds[i] == 'e') continue;
    for (int k = 0; k < 8; ++k) {
      const double y = 0.46 + k * 0.0175;
      testkit::fill(f, {x - 0.06, y, x + 0.06, y + 0.008}, testkit::Color(220, 220, 220));
    }
    if (kinds[i] == 'r') testkit::fill(f, {x - 0.07, 0.48, x + 0.07, 0.5}, testkit::Color(0, 0, 230));
  }
  return f;
}

TEST(PetCards, EmptyBusyWeakAndRedCards) {
  const OcrRows pets = {{"寻宝中", 0.4, 0.5}};
  const auto got = read_pet_cards(card_frame("pprp"), pets, false);
  ASSERT_EQ(got.cards.size(), 4u);
  EXPECT_TRUE(got.any_busy_seen);
  EXPECT_TRUE(got.cards[1].busy);
  EXPECT_GE(got.cards[2].red_ratio, 0.025);
  EXPECT_EQ(got.picks, (std::vector<FracPoint>{{0.2, 0.515}, {0.2 + 0.2 * 3, 0.515}, {0.2 + 0.2 * 2, 0.515}}));
  EXPECT_EQ(got.cards[0].log, "宠物卡片1：寻宝中标记=False，红色占比=0.000");
  EXPECT_EQ(got.cards[1].log, "宠物卡片2：寻宝中标记=True，红色占比=0.000");

  const auto empty = read_pet_cards(card_frame("ppep"), {{"实力 不足", 0.2, 0.6}}, true);
  EXPECT_TRUE(empty.cards[2].empty_slot);
  EXPECT_TRUE(empty.cards[0].weak);
  EXPECT_EQ(empty.cards[0].log, "宠物卡片1：寻宝中标记=False，实力不足=True，红色占比=0.000");
  EXPECT_EQ(empty.cards[2].log, "宠物卡片3：寻宝中标记=False，实力不足=False，空槽=True，红色占比=0.000");
  EXPECT_EQ(empty.picks, (std::vector<FracPoint>{{0.2 + 0.2 * 1, 0.515}, {0.2 + 0.2 * 3, 0.515}}));
}

// A red share of exactly 0.025 makes the card a fallback, tried after the
// clean one; one red pixel fewer keeps it first. At 567 x 960 the first card's
// label band holds a pixel count divisible by 40.
TEST(PetCards, ARedShareOfExactlyItsBoundMakesTheCardAFallback) {
  const OcrRows busy = {{"寻宝中", 0.2 + 0.2 * 2, 0.5}, {"寻宝中", 0.2 + 0.2 * 3, 0.5}};
  for (const int fewer : {0, 1}) {
    common::Frame f = testkit::blank(567, 960, testkit::Color(90, 90, 90));
    const double x = 0.2;
    const int x1 = static_cast<int>(f.cols * (x - 0.07)), x2 = static_cast<int>(f.cols * (x + 0.07));
    const int y1 = static_cast<int>(f.rows * 0.48), y2 = static_cast<int>(f.rows * 0.56);
    const int total = (x2 - x1) * (y2 - y1);
    ASSERT_EQ(total % 40, 0);
    int left = total / 40 - fewer;
    for (int y = y1; y < y2 && left > 0; ++y)
      for (int c = x1; c < x2 && left > 0; ++c, --left) f.at<cv::Vec3b>(y, c) = cv::Vec3b(0, 0, 230);
    const auto got = read_pet_cards(f, busy, false);
    ASSERT_FALSE(got.cards[0].empty_slot);
    ASSERT_FALSE(got.cards[1].empty_slot);
    if (fewer == 0) {
      EXPECT_EQ(got.cards[0].red_ratio, 0.025);
      EXPECT_EQ(got.picks, (std::vector<FracPoint>{{0.2 + 0.2 * 1, 0.515}, {0.2, 0.515}}));
    } else {
      EXPECT_EQ(got.picks, (std::vector<FracPoint>{{0.2, 0.515}, {0.2 + 0.2 * 1, 0.515}}));
    }
  }
}

TEST(PetCards, AFlatListHasOnlyTheFourthSlotEmpty) {
  const auto got = read_pet_cards(testkit::blank(540, 960, testkit::Color(90, 90, 90)), {}, false);
  EXPECT_FALSE(got.cards[0].empty_slot);
  EXPECT_TRUE(got.cards[3].empty_slot);
  EXPECT_TRUE(got.cards[3].log.empty());
  EXPECT_EQ(got.picks.size(), 3u);
  // Rows 0.09 from a centre in decimal fall either side in double precision.
  EXPECT_TRUE(read_pet_cards(testkit::blank(540, 960), {{"寻宝中", 0.29, 0.5}}, false).cards[0].busy);
  EXPECT_FALSE(read_pet_cards(testkit::blank(540, 960), {{"寻宝中", 0.31, 0.5}}, false).any_busy_seen);
  EXPECT_FALSE(read_pet_cards(testkit::blank(540, 960), {{"寻宝中", 0.2, 0.65}}, false).any_busy_seen);
}

TEST(PetTexts, PositionedList) {
  EXPECT_EQ(positioned_texts({{"开始寻宝", 0.512, 0.786}, {"宠物列表", 0.5, 0.4}}),
            "开始寻宝@(0.51,0.79) | 宠物列表@(0.50,0.40)");
  EXPECT_EQ(joined_texts({}), "");
}

}  // namespace
}  // namespace legion_chores::test
