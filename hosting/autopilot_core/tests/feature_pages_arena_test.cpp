#include <gtest/gtest.h>

#include <limits>

#include "autopilot/feature_pages.h"

namespace autopilot {
namespace {

using common::OcrLines;

TEST(ParsePower, Forms) {
  struct Case {
    const char* text;
    std::optional<double> power;
  } cases[] = {
      {"541.5万", 5415000},
      {"1.2亿", 120000000},
      {"0.5万", 5000},
      {"5,415,627", 5415627},
      {"战力 541.5 万", 5415000},
      {"5，415，627", 5415627},
      {"5.415.627", 5415627},
      {"541.5", std::nullopt},
      {"1234", std::nullopt},
      {"12345", 12345},
      {"", std::nullopt},
      {"战力541.5万排名1,234", 5415000},
      {"５４１万", 5410000},
      {"1 234 567", 1234567},
      // Only the first number with a unit counts.
      {"3亿5000万", 300000000},
      {"3亿 5000 万", 300000000},
      {"3亿排名5000万", 300000000},
      {"5000万3亿", 50000000},
      {"1.5亿200.5万", 150000000},
      // Only an ASCII point is a decimal point.
      {"１２３．５万", 50000},
      {"123。5万", 50000},
      {"战力 1．2 亿", 200000000},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_power(c.text), c.power) << c.text;
}

// Numbers past the largest double are infinite, as the float conversion reads them.
TEST(ParsePower, NumbersPastTheLargestDouble) {
  const std::string e308 = "1" + std::string(308, '0');
  EXPECT_EQ(parse_power(e308), 1e308);
  // The product with the unit is not cut.
  EXPECT_EQ(parse_power(e308 + "万"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_power(e308 + "亿"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_power(e308 + "0"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_power(e308 + "0.5万"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_power("0." + std::string(400, '0') + "1万"), 0.0);
  EXPECT_EQ(parse_power("1" + std::string(300, '0') + "亿"), 1e308);
}

OcrLines opponents(int n) {
  OcrLines lines;
  for (int i = 0; i < n; ++i) lines.push_back({std::to_string(100 + i) + ".5万", 0.5, 0.3 + 0.1 * i});
  return lines;
}

TEST(ArenaPage, KindsInOrder) {
  struct Case {
    OcrLines lines;
    std::optional<std::string> kind;
  } cases[] = {
      {{}, std::nullopt},
      {{{"点击任意位置关闭", 0.5, 0.9}, {"退出", 0.3, 0.5}, {"继续", 0.7, 0.5}}, "result"},
      {{{"点击任意", 0.5, 0.9}, {"位置", 0.6, 0.9}}, "result"},
      {{{"排名", 0.5, 0.3}, {"对战", 0.5, 0.4}, {"胜利", 0.5, 0.2}}, "result"},
      {{{"排名", 0.5, 0.3}, {"对战", 0.5, 0.4}, {"失 败", 0.5, 0.2}}, "result"},
      {{{"排名", 0.5, 0.3}, {"对战", 0.5, 0.4}}, std::nullopt},
      {{{"退 出", 0.3, 0.5}, {"继续", 0.7, 0.5}}, "pause"},
      {{{"退出继续", 0.5, 0.5}}, std::nullopt},
      {{{"一键上阵", 0.25, 0.938}, {"挑战列表", 0.5, 0.1}}, "team"},
      {{{"小队设置", 0.5, 0.1}}, "team"},
      {{{"我的实力：5,415,627", 0.5, 0.2}}, "list"},
      {{{"免费", 0.4, 0.8}, {"刷新", 0.5, 0.8}}, "list"},
      {{{"今日挑战倒计时", 0.5, 0.2}}, "arena"},
      {{{"竞技积分", 0.5, 0.2}}, "arena"},
  };
  for (const Case& c : cases) EXPECT_EQ(arena_page(c.lines), c.kind) << (c.lines.empty() ? "" : c.lines[0].text);
}

TEST(ArenaPage, DailyChestNeedsThreeOpponents) {
  OcrLines three = opponents(3);
  three.push_back({"每日挑战", 0.15, 0.75});
  EXPECT_EQ(arena_page(three), "list");
  OcrLines two = opponents(2);
  two.push_back({"每日挑战", 0.15, 0.75});
  EXPECT_EQ(arena_page(two), std::nullopt);
  two.push_back({"万国竞技场", 0.5, 0.05});
  EXPECT_EQ(arena_page(two), "arena");
}

TEST(ArenaOpponents, RowsThatCount) {
  struct Case {
    OcrLines lines;
    std::vector<ArenaOpponent> opps;
  } cases[] = {
      {{{"541.5万", 0.5, 0.40}}, {{5415000, 0.40, "541.5万"}}},
      {{{"5,415,627", 0.50, 0.4}}, {}},
      {{{"5,415,627", 0.40, 0.4}}, {{5415627, 0.4, "5,415,627"}}},
      {{{"1234", 0.30, 0.4}}, {{1234, 0.4, "1234"}}},
      {{{"123", 0.30, 0.4}}, {}},
      {{{"1234567890", 0.30, 0.4}}, {}},
      {{{"战斗力541.5万", 0.4, 0.4}}, {}},
      {{{"战力 541.5万", 0.4, 0.4}}, {{5415000, 0.4, "战力541.5万"}}},
      {{{"１２３．５万", 0.4, 0.4}}, {}},
      {{{"123。5万", 0.4, 0.4}}, {}},
      {{{"我的实力541.5万", 0.4, 0.4}}, {}},
      {{{"541.5万", 0.4, 0.400}, {"600万", 0.4, 0.430}}, {{5415000, 0.4, "541.5万"}}},
      {{{"541.5万", 0.2, 0.25}, {"600万", 0.58, 0.73}}, {{5415000, 0.25, "541.5万"}, {6000000, 0.73, "600万"}}},
      {{{"541.5万", 0.19, 0.4}, {"600万", 0.5, 0.74}}, {}},
      {{{"600万", 0.4, 0.6}, {"541.5万", 0.4, 0.40}, {"700万", 0.4, 0.5}},
       {{5415000, 0.4, "541.5万"}, {7000000, 0.5, "700万"}, {6000000, 0.6, "600万"}}},
      {{}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_arena_opponents(c.lines), c.opps) << (c.lines.empty() ? "" : c.lines[0].text);
}

TEST(RowValue, LabelBlockThenBlocksToTheRight) {
  const std::string pat = R"(\d{1,3}(?:[,，.]\d{3})+|\d{5,})";
  EXPECT_EQ(_row_value({{"我的实力：5,415,627", 0.3, 0.2}}, "我的实力", pat), "5,415,627");
  EXPECT_EQ(_row_value({{"我的 实力：5,415,627", 0.3, 0.2}}, "我的实力", pat), "5,415,627");
  EXPECT_EQ(_row_value({{"12345我的实力", 0.3, 0.2}}, "我的实力", pat), std::nullopt);
  EXPECT_EQ(_row_value({{"我的实力", 0.3, 0.2}, {"5,415,627", 0.6, 0.2}}, "我的实力", pat), "5,415,627");
  EXPECT_EQ(_row_value({{"我的实力", 0.3, 0.2}, {"5,415,627", 0.3 + 0.6, 0.2}}, "我的实力", pat), "5,415,627");
  EXPECT_EQ(_row_value({{"我的实力", 0.3, 0.2}, {"5,415,627", 0.91, 0.2}}, "我的实力", pat), std::nullopt);
  EXPECT_EQ(_row_value({{"我的实力", 0.3, 0.2}, {"5,415,627", 0.6, 0.221}}, "我的实力", pat), std::nullopt);
  // 0.04 - 0.02 is 0.02 exactly in double: the same row needs strictly less.
  EXPECT_EQ(_row_value({{"我的实力", 0.3, 0.02}, {"5,415,627", 0.6, 0.04}}, "我的实力", pat), std::nullopt);
  EXPECT_EQ(_row_value({{"我的实力", 0.3, 0.2}, {"5,415,627", 0.3, 0.2}}, "我的实力", pat), std::nullopt);
  EXPECT_EQ(_row_value({{"我的实力", 0.3, 0.2}, {"战力", 0.4, 0.2}, {"12345", 0.6, 0.21}}, "我的实力", pat), "12345");
  EXPECT_EQ(_row_value({{"我的实力", 0.3, 0.2}, {"99999", 0.6, 0.2}, {"12345", 0.4, 0.2}}, "我的实力", pat), "12345");
  // A later label row gets its own turn.
  EXPECT_EQ(_row_value({{"我的实力", 0.3, 0.2}, {"我的实力 12345", 0.3, 0.5}}, "我的实力", pat), "12345");
}

TEST(ArenaMyPower, ListRowFirstThenTheOwnRow) {
  EXPECT_EQ(arena_my_power({{"我的实力：5,415,627", 0.3, 0.1}, {"541.5万", 0.4, 0.83}}), 5415627);
  EXPECT_EQ(arena_my_power({{"541.5万", 0.4, 0.83}}), 5415000);
  EXPECT_EQ(arena_my_power({{"我的实力：1.2亿", 0.3, 0.1}}), 120000000);
  // Only an ASCII point is a decimal point.
  EXPECT_EQ(arena_my_power({{"我的实力：１２３．５万", 0.3, 0.1}}), 50000);
  EXPECT_EQ(arena_my_power({{"我的实力", 0.3, 0.1}, {"123。5万", 0.5, 0.1}}), 50000);
  EXPECT_EQ(arena_my_power({{"123。5万", 0.4, 0.83}}), std::nullopt);
  struct Case {
    const char* text;
    double x, y;
    std::optional<double> power;
  } cases[] = {{"541.5万", 0.4, 0.78, 5415000},
               {"541.5万", 0.4, 0.88, 5415000},
               {"541.5万", 0.4, 0.89, std::nullopt},
               {"541.5万", 0.19, 0.83, std::nullopt},
               {"战斗力541.5万", 0.4, 0.83, std::nullopt},
               {"5415627", 0.4, 0.83, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(arena_my_power({{c.text, c.x, c.y}}), c.power) << c.text << c.y;
  EXPECT_EQ(arena_my_power({}), std::nullopt);
}

TEST(ArenaRemaining, CountBehindTheLabel) {
  EXPECT_EQ(arena_remaining({{"今日剩余挑战次数：5", 0.5, 0.2}}), 5);
  EXPECT_EQ(arena_remaining({{"今日剩余挑战次数：0", 0.5, 0.2}}), 0);
  EXPECT_EQ(arena_remaining({{"今日剩余挑战次数：", 0.4, 0.2}, {"3", 0.65, 0.2}}), 3);
  EXPECT_EQ(arena_remaining({{"今日剩余挑战次数：", 0.4, 0.2}, {"3", 0.75, 0.2}}), std::nullopt);
  EXPECT_EQ(arena_remaining({}), std::nullopt);
}

TEST(ArenaChest, BottomLeftFraction) {
  EXPECT_EQ(arena_chest_progress({{"3/5", 0.15, 0.80}}), (std::pair<long long, long long>{3, 5}));
  EXPECT_EQ(arena_chest_progress({{"每日挑战 3 ／ 5", 0.15, 0.80}}), (std::pair<long long, long long>{3, 5}));
  EXPECT_EQ(arena_chest_progress({{"7/5", 0.4, 0.86}}), (std::pair<long long, long long>{7, 5}));
  EXPECT_EQ(arena_chest_progress({{"3/5", 0.45, 0.80}}), std::nullopt);
  EXPECT_EQ(arena_chest_progress({{"3/5", 0.15, 0.70}}), std::nullopt);
  EXPECT_EQ(arena_chest_progress({}), std::nullopt);
  // A count too long for a 64-bit integer is the largest, and the fraction of
  // a later row does not stand in for it: a chest still short of its total is
  // left alone, one past it is tapped.
  constexpr long long most = 9223372036854775807LL;
  EXPECT_EQ(arena_chest_progress({{"99999999999999999999/5", 0.15, 0.80}, {"3/5", 0.15, 0.82}}),
            (std::pair<long long, long long>{most, 5}));
  EXPECT_EQ(arena_chest_progress({{"3/99999999999999999999", 0.15, 0.80}, {"3/5", 0.15, 0.82}}),
            (std::pair<long long, long long>{3, most}));
  EXPECT_EQ(arena_chest_progress({{"9223372036854775807/5", 0.15, 0.80}, {"3/5", 0.15, 0.82}}),
            (std::pair<long long, long long>{most, 5}));
}

}  // namespace
}  // namespace autopilot
