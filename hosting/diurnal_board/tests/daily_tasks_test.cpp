#include <gtest/gtest.h>

#include <limits>

#include "diurnal_board/daily_page.h"

namespace diurnal_board {
namespace {

using common::OcrLines;

DailyTaskItem card(std::string name, std::optional<long long> cur, std::optional<long long> total, std::string state,
                   std::optional<Point> at) {
  return DailyTaskItem{std::move(name), cur, total, std::move(state), at};
}

struct CardsCase {
  const char* what;
  OcrLines lines;
  DailyTaskItems want;
};

class DailyTasksTable : public ::testing::TestWithParam<CardsCase> {};

TEST_P(DailyTasksTable, ReadsTheCardsOfOneScreen) {
  EXPECT_EQ(parse_daily_tasks(GetParam().lines), GetParam().want) << GetParam().what;
}

const Point BTN{0.836, 0.456};
constexpr long long MOST = std::numeric_limits<long long>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, DailyTasksTable,
    ::testing::Values(CardsCase{"split title joined",
                                {{"领取", 0.836, 0.456}, {"(1/1)", 0.45, 0.40}, {"采集资源", 0.20, 0.40}},
                                {card("采集资源(1/1)", 1, 1, "可领取", BTN)}},
                      CardsCase{"go button",
                                {{"采集资源", 0.20, 0.40}, {"(1/1)", 0.45, 0.40}, {"前往", 0.836, 0.456}},
                                {card("采集资源(1/1)", 1, 1, "未完成", BTN)}},
                      CardsCase{"count in the title line is not finished twice",
                                {{"采集资源(1/1)", 0.20, 0.40}, {"前往", 0.836, 0.456}},
                                {card("采集资源(1/1)", 1, 1, "未完成", BTN)}},
                      CardsCase{"full-width count",
                                {{"击败野怪（3/5）", 0.2, 0.40}, {"前往", 0.836, 0.456}},
                                {card("击败野怪（3/5）", 3, 5, "未完成", BTN)}},
                      CardsCase{"mixed count",
                                {{"击败野怪( 3 / 5 ）", 0.2, 0.40}, {"前往", 0.836, 0.456}},
                                {card("击败野怪( 3 / 5 ）", 3, 5, "未完成", BTN)}},
                      CardsCase{"full-width digits",
                                {{"击败野怪（３/５）", 0.2, 0.40}, {"前往", 0.836, 0.456}},
                                {card("击败野怪（３/５）", 3, 5, "未完成", BTN)}},
                      CardsCase{"no count",
                                {{"登录游戏", 0.2, 0.40}, {"领取", 0.836, 0.456}},
                                {card("登录游戏", std::nullopt, std::nullopt, "可领取", BTN)}},
                      CardsCase{"claim-all is no button", {{"登录游戏", 0.2, 0.40}, {"一键领取", 0.8, 0.456}}, {}},
                      CardsCase{"button at x 0.7 is too far left", {{"登录游戏", 0.2, 0.40}, {"前往", 0.7, 0.456}}, {}},
                      CardsCase{"button at y 0.81",
                                {{"登录游戏", 0.2, 0.76}, {"前往", 0.836, 0.81}},
                                {card("登录游戏", std::nullopt, std::nullopt, "未完成", Point{0.836, 0.81})}},
                      CardsCase{"button at y 0.82", {{"登录游戏", 0.2, 0.77}, {"前往", 0.836, 0.82}}, {}},
                      CardsCase{"title at x 0.05",
                                {{"登录游戏", 0.05, 0.40}, {"前往", 0.836, 0.456}},
                                {card("登录游戏", std::nullopt, std::nullopt, "未完成", BTN)}},
                      CardsCase{"title at x 0.58",
                                {{"登录游戏", 0.58, 0.40}, {"前往", 0.836, 0.456}},
                                {card("登录游戏", std::nullopt, std::nullopt, "未完成", BTN)}},
                      CardsCase{"title at x 0.59", {{"登录游戏", 0.59, 0.40}, {"前往", 0.836, 0.456}}, {}},
                      CardsCase{
                          "skip words", {{"领取奖励", 0.2, 0.40}, {"每日任务", 0.3, 0.41}, {"前往", 0.836, 0.456}}, {}},
                      CardsCase{"title 0.05 above",
                                {{"登录游戏", 0.2, 0.406}, {"前往", 0.836, 0.456}},
                                {card("登录游戏", std::nullopt, std::nullopt, "未完成", BTN)}},
                      CardsCase{"title 0.01 above", {{"登录游戏", 0.2, 0.446}, {"前往", 0.836, 0.456}}, {}},
                      CardsCase{"title 0.10 above", {{"登录游戏", 0.2, 0.356}, {"前往", 0.836, 0.456}}, {}},
                      CardsCase{"lonely button, nearby count title finishes",
                                {{"采集资源(2/2)", 0.2, 0.45}, {"前往", 0.836, 0.456}},
                                {card("采集资源(2/2)", 2, 2, "已完成", std::nullopt)}},
                      CardsCase{"finished card with no button",
                                {{"建造建筑(1/1)", 0.2, 0.60}},
                                {card("建造建筑(1/1)", 1, 1, "已完成", std::nullopt)}},
                      CardsCase{"finished cards follow every card with a button",
                                {{"建造建筑(1/1)", 0.2, 0.36}, {"采集资源", 0.2, 0.60}, {"前往", 0.836, 0.656}},
                                {card("采集资源", std::nullopt, std::nullopt, "未完成", Point{0.836, 0.656}),
                                 card("建造建筑(1/1)", 1, 1, "已完成", std::nullopt)}},
                      CardsCase{"two finished titles close together give the upper one",
                                {{"训练士兵(1/1)", 0.2, 0.55}, {"建造建筑(1/1)", 0.2, 0.50}},
                                {card("建造建筑(1/1)", 1, 1, "已完成", std::nullopt)}},
                      CardsCase{"a count line alone does not finish a card", {{"(1/1)", 0.45, 0.60}}, {}},
                      // A count too long for the number is the largest count.
                      CardsCase{"a count too long for a number",
                                {{"采集资源(99999999999999999999/1)", 0.2, 0.40}, {"前往", 0.836, 0.456}},
                                {card("采集资源(99999999999999999999/1)", MOST, 1, "未完成", BTN)}},
                      CardsCase{"the largest count that fits",
                                {{"采集资源(1/9223372036854775807)", 0.2, 0.40}, {"前往", 0.836, 0.456}},
                                {card("采集资源(1/9223372036854775807)", 1, MOST, "未完成", BTN)}}));

TEST(DailyTasks, OneScreenOfSeveralCards) {
  const OcrLines screen = {
      {"每日任务", 0.5, 0.10},       {"下次刷新", 0.3, 0.15}, {"一键领取", 0.8, 0.80},         {"登录游戏", 0.20, 0.36},
      {"(1/1)", 0.40, 0.36},         {"领取", 0.836, 0.416},  {"击败野怪(3/5)", 0.20, 0.48},   {"前往", 0.836, 0.536},
      {"建造建筑(1/1)", 0.20, 0.66}, {"奖励", 0.6, 0.64},     {"采集资源（0/1）", 0.20, 0.72}, {"前往", 0.836, 0.776},
  };
  const DailyTaskItems want = {
      card("登录游戏(1/1)", 1, 1, "可领取", Point{0.836, 0.416}),
      card("击败野怪(3/5)", 3, 5, "未完成", Point{0.836, 0.536}),
      card("采集资源（0/1）", 0, 1, "未完成", Point{0.836, 0.776}),
      card("建造建筑(1/1)", 1, 1, "已完成", std::nullopt),
  };
  EXPECT_EQ(parse_daily_tasks(screen), want);
  EXPECT_TRUE(parse_daily_tasks(std::optional<OcrLines>{}).empty());
}

TEST(DailyTasks, SummaryText) {
  const DailyTaskItems items = {
      card("击败野怪(3/5)", 3, 5, "未完成", BTN),
      card("登录游戏(1/1)", 1, 1, "可领取", BTN),
      card("建造建筑(1/1)", 1, 1, "已完成", std::nullopt),
      card("采集资源(0/1)", 0, 1, "未完成", BTN),
  };
  EXPECT_EQ(format_daily_tasks(items), "击败野怪(3/5)  [未完成]\n采集资源(0/1)  [未完成]");
  EXPECT_EQ(format_daily_tasks(items, true), "登录游戏(1/1)  [可领取]\n建造建筑(1/1)  [已完成]");
  EXPECT_EQ(format_daily_tasks({}), "（没有读到条目）");
  EXPECT_EQ(format_daily_tasks({items[1]}), "（没有读到条目）");
}

TEST(DailyTasks, CjkBlockBounds) {
  EXPECT_TRUE(detail::_has_cjk("一"));       // U+4E00
  EXPECT_TRUE(detail::_has_cjk("a\u9FFF"));  // last of the block
  EXPECT_FALSE(detail::_has_cjk("(1/1) abc"));
  EXPECT_FALSE(detail::_has_cjk("\u3400"));  // extension A lies outside
}

}  // namespace
}  // namespace diurnal_board
