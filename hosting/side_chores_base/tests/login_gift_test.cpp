#include "side_chores/login_gift.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gift_frames.h"

namespace side_chores {
namespace {

using common::FracPoint;
using common::OcrLines;

TEST(LoginGiftEntry, WholeOrPartLabelInTheRightColumn) {
  EXPECT_EQ(find_login_gift_entry({{"登陆好札", 0.9, 0.3}}), (FracPoint{0.9, 0.3}));
  EXPECT_FALSE(find_login_gift_entry({{"登录好礼", 0.9, 0.3}, {"登录好礼", 0.9, 0.4}}));
  EXPECT_FALSE(find_login_gift_entry({{"登录好礼", 0.68, 0.3}}));
  EXPECT_FALSE(find_login_gift_entry({{"登录好礼", 0.5, 0.3}}));
  EXPECT_EQ(find_login_gift_entry({{"录好礼", 0.9, 0.3}}), (FracPoint{0.9, 0.3}));
  EXPECT_FALSE(find_login_gift_entry({{"累充好礼", 0.9, 0.3}}));
  EXPECT_FALSE(find_login_gift_entry({{"登录储值好礼", 0.9, 0.3}}));
  EXPECT_TRUE(find_login_gift_entry({{"限时登录好礼活动", 0.9, 0.3}}));
  EXPECT_FALSE(find_login_gift_entry({}));
}

TEST(LoginGiftPage, TitleTabAndFreeColumn) {
  const OcrLines page = {{"超值活动", 0.2, 0.03}, {"登录好礼", 0.15, 0.2}, {"免费", 0.2, 0.37}};
  EXPECT_TRUE(login_gift_page(page));
  EXPECT_FALSE(login_gift_page({{"登录好礼", 0.15, 0.2}, {"免费", 0.2, 0.37}}));
  EXPECT_FALSE(login_gift_page({{"超值活动", 0.2, 0.03}, {"登录好礼", 0.15, 0.2}, {"免费领取", 0.2, 0.37}}));
  EXPECT_TRUE(login_gift_page({{"超值活动", 0.2, 0.03}, {"登录好礼", 0.15, 0.2}, {"每日登录领奖", 0.3, 0.3}}));
  EXPECT_TRUE(home_hud_confirmed({{"背包", 0.6, 0.95}}));
  EXPECT_FALSE(home_hud_confirmed({{"设置", 0.6, 0.95}}));
}

TEST(LoginGiftColumn, CropLinesMapBack) {
  const auto lines = login_column_to_picture({{"登录好礼", 0.5, 0.25}}, cv::Size(407, 724));
  EXPECT_NEAR(lines[0].x, 340.0 / 407, 1e-9);
  EXPECT_NEAR(lines[0].y, 166.0 / 724, 1e-9);
}

TEST(LoginGiftEntryTap, AboveTheLabelButNeverAboveTheTopBand) {
  const std::pair<common::FracPoint, common::FracPoint> cases[] = {{{0.9, 0.3}, {0.9, 0.274}},
                                                                   {{0.9, 0.102}, {0.9, 0.08}},
                                                                   {{0.85, 0.09}, {0.85, 0.08}},
                                                                   {{0.9, 0.2}, {0.9, 0.174}}};
  for (const auto& [entry, tapped] : cases) {
    const auto p = login_gift_entry_tap(entry);
    EXPECT_EQ(p.x, tapped.x);
    EXPECT_NEAR(p.y, tapped.y, 1e-12) << entry.y;
  }
}

// One slot is closer than 0.05 across and 0.04 down, both strictly.
TEST(LoginGiftSlot, CloserThanFiveAcrossAndFourDown) {
  struct Case {
    common::FracPoint p, q;
    bool same;
  };
  const Case cases[] = {
      {{0.23, 0.585}, {0.2, 0.55}, true},   {{0.17, 0.515}, {0.2, 0.55}, true}, {{0.3, 0.55}, {0.2, 0.55}, false},
      {{0.2, 0.6}, {0.2, 0.55}, false},     {{0.05, 0.0}, {0.0, 0.0}, false},   {{0.0, 0.04}, {0.0, 0.0}, false},
      {{0.0499, 0.0399}, {0.0, 0.0}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(login_gift_same_slot(c.p, c.q), c.same) << c.p.x << "," << c.p.y;
    EXPECT_EQ(login_gift_same_slot(c.q, c.p), c.same) << c.p.x << "," << c.p.y;
  }
}

TEST(LoginGiftTargets, GoldenIconsOfTheFreeColumnTopToBottom) {
  cv::Mat f = test::gift_page();
  test::draw_gift(f, 80, 500);
  test::draw_gift(f, 80, 380);
  const auto t = login_gift_targets(f);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_LT(t[0].y, t[1].y);
  for (const auto& p : t) {
    EXPECT_GE(p.x, 0.14);
    EXPECT_LE(p.x, 0.25);
  }
  EXPECT_NEAR(t[0].y, 380.0 / 716, 0.01);
  // Any capture size is measured in the same layout.
  cv::Mat big;
  cv::resize(f, big, cv::Size(540, 960));
  EXPECT_EQ(login_gift_targets(big).size(), 2u);
}

TEST(LoginGiftTargets, PaidColumnsAndDullIconsAreNeverTargets) {
  // The same golden icon right of the free column.
  cv::Mat paid = test::gift_page();
  test::draw_gift(paid, 140, 400);
  test::draw_gift(paid, 200, 520);
  EXPECT_TRUE(login_gift_targets(paid).empty());
  cv::Mat no_glow = test::gift_page();
  test::draw_gift(no_glow, 80, 400, false, true);
  EXPECT_TRUE(login_gift_targets(no_glow).empty());
  cv::Mat dull = test::gift_page();
  test::draw_gift(dull, 80, 400, true, false);
  EXPECT_TRUE(login_gift_targets(dull).empty());
  EXPECT_TRUE(login_gift_targets(std::nullopt).empty());
}

// A paid icon drawn just right of the free column, alone or in the row of a
// free one: never a target, and the free one keeps its own place.
// The centre comes from the first and last covered columns of the icon band;
// the gate keeps it inside the free column.
TEST(LoginGiftTargets, APaidIconRightOfTheGateIsNeverATarget) {
  for (const int paid_x : {130, 150, 170}) {
    cv::Mat alone = test::gift_page();
    test::draw_gift(alone, paid_x, 400);
    EXPECT_TRUE(login_gift_targets(alone).empty()) << paid_x;
  }
  for (const int paid_x : {161, 200}) {
    cv::Mat row = test::gift_page();
    test::draw_gift(row, 80, 400);
    test::draw_gift(row, paid_x, 400);
    const auto t = login_gift_targets(row);
    ASSERT_EQ(t.size(), 1u) << paid_x;
    EXPECT_LT(std::abs(t[0].x * 403 - 80), 12) << paid_x;
  }
}

// A claimable icon whose rows of the free column span exactly `rows` rows of
// the working frame: a block across the column, its bright rim's sides, and
// the glow beside it drawn as narrow bars above and below, too narrow to
// count as rows of the icon.
cv::Mat gift_of_height(int rows) {
  cv::Mat f = test::gift_page();
  const int top = 480 - rows / 2;
  const int cx = 78;
  const int cy = top + rows / 2;
  cv::rectangle(f, {40, top}, {115, top + rows - 1}, cv::Scalar(40, 120, 200), -1);
  for (const int x : {cx - 27, cx + 23})
    cv::rectangle(f, {x, std::max(top, cy - 22)}, {x + 4, std::min(top + rows - 1, cy + 22)}, cv::Scalar(120, 220, 250),
                  -1);
  for (const int y : {cy - 33, cy + 28}) cv::rectangle(f, {cx - 6, y}, {cx + 5, y + 5}, cv::Scalar(0, 0, 255), -1);
  return f;
}

// A run of rows is an icon from 39 rows to 82 (both included), measured on
// the working frame whatever the capture's size.
TEST(LoginGiftTargets, AnIconRunsThirtyNineToEightyTwoRows) {
  for (const auto& [rows, found] : {std::pair{38, false}, {39, true}, {60, true}, {82, true}, {83, false}}) {
    const cv::Mat f = gift_of_height(rows);
    EXPECT_EQ(login_gift_targets(f).size(), found ? 1u : 0u) << rows;
    cv::Mat big;
    cv::resize(f, big, cv::Size(806, 1432), 0, 0, cv::INTER_NEAREST);
    EXPECT_EQ(login_gift_targets(big).size(), found ? 1u : 0u) << rows << " at twice the size";
  }
}

}  // namespace
}  // namespace side_chores
