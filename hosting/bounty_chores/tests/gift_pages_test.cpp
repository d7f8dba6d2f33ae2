#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "bounty_chores/bounty_mixin.h"

namespace bounty_chores {
namespace {

using M = BountyChoresMixin;
using common::OcrLine;

TEST(GiftPage, NoRowsIsNoPage) {
  for (const char* kind : {"commander", "shop", "events", "hall_free", "calendar"}) {
    EXPECT_FALSE(M::_gift_page({}, kind)) << kind;
  }
}

TEST(GiftPage, TopBandJoinsInRowOrderAboveTheBound) {
  EXPECT_TRUE(M::_gift_page({{"储值", 0.3, 0.03}, {"中心", 0.5, 0.03}}, "shop"));
  // In the opposite order the top band holds no recharge-centre title.
  EXPECT_TRUE(M::_gift_page({{"中心", 0.5, 0.03}, {"储值", 0.3, 0.03}, {"签到", 0.5, 0.3}}, "calendar"));
  EXPECT_FALSE(M::_gift_page({{"储值", 0.3, 0.03}, {"中心", 0.5, 0.03}, {"签到", 0.5, 0.3}}, "calendar"));
  EXPECT_TRUE(M::_gift_page({{"超值活动", 0.5, 0.0899}}, "events"));
  EXPECT_FALSE(M::_gift_page({{"超值活动", 0.5, 0.09}}, "events"));
  EXPECT_TRUE(M::_gift_page({{"英勇的 见证", 0.5, 0.05}}, "hall_free"));
  EXPECT_FALSE(M::_gift_page({{"英勇的见证", 0.5, 0.3}}, "hall_free"));
}

TEST(GiftPage, CommanderNeedsItsTitleAndARawPrivilegeRow) {
  EXPECT_TRUE(M::_gift_page({{"统 帅", 0.5, 0.04}, {"特权", 0.5, 0.8}}, "commander"));
  EXPECT_FALSE(M::_gift_page({{"统帅", 0.5, 0.04}, {"特 权", 0.5, 0.8}}, "commander"));
  EXPECT_FALSE(M::_gift_page({{"统帅", 0.5, 0.04}}, "commander"));
  EXPECT_FALSE(M::_gift_page({{"统帅", 0.5, 0.2}, {"特权", 0.5, 0.8}}, "commander"));
}

TEST(GiftPage, ShopByTitleTabWordsOrPriceWithCue) {
  const std::vector<OcrLine> home_bar = {{"联盟", 0.5, 0.95}, {"野外", 0.9, 0.95}};
  auto with_home = [&](std::vector<OcrLine> rows) {
    rows.insert(rows.end(), home_bar.begin(), home_bar.end());
    return rows;
  };
  // The title beats the home bar and a reward layer.
  EXPECT_TRUE(M::_gift_page(with_home({{"储 值 中 心", 0.5, 0.04}, {"恭喜获得", 0.5, 0.4}}), "shop"));
  EXPECT_FALSE(M::_gift_page(with_home({{"每日特惠", 0.5, 0.2}}), "shop"));
  EXPECT_FALSE(M::_gift_page({{"周卡", 0.5, 0.2}, {"点击 空白", 0.5, 0.9}}, "shop"));
  EXPECT_TRUE(M::_gift_page({{"周卡", 0.5, 0.6}}, "shop"));
  EXPECT_TRUE(M::_gift_page({{"储值返利", 0.5, 0.6}}, "shop"));
  const std::vector<std::tuple<std::string, double, double, bool>> cases = {
      {"￥6", 0.5, 0.3, true},     {"￥6", 0.2, 0.3, false},     {"￥6", 0.5, 0.1, false},
      {"￥6", 0.25, 0.12, true},   {"¥ 30", 0.5, 0.3, true},     {"$0.99", 0.5, 0.3, true},
      {"US$4.99", 0.5, 0.3, true}, {"￥128.00", 0.5, 0.3, true}, {"￥６４８", 0.5, 0.3, true},
      {"6元", 0.5, 0.3, false},    {"648", 0.5, 0.3, false},
  };
  for (const auto& [price, price_y, cue_y, want] : cases) {
    EXPECT_EQ(M::_gift_page({{price, 0.5, price_y}, {"免费", 0.5, cue_y}}, "shop"), want) << price << price_y << cue_y;
  }
}

TEST(GiftPage, CalendarBySignInWordsHigh) {
  EXPECT_TRUE(M::_gift_page({{"签到", 0.5, 0.3}}, "calendar"));
  EXPECT_FALSE(M::_gift_page({{"签到", 0.5, 0.4}}, "calendar"));
  EXPECT_FALSE(M::_gift_page({{"储值中心", 0.5, 0.03}, {"连续登录", 0.5, 0.3}}, "calendar"));
  EXPECT_FALSE(M::_gift_page({{"签 到", 0.5, 0.3}}, "calendar"));
  EXPECT_TRUE(M::_gift_page({{"累计登录7天", 0.5, 0.3}}, "whatever"));
}

using Targets = std::vector<FracPoint>;

TEST(GiftTargets, ClaimWindowsPerKind) {
  const std::vector<std::tuple<std::string, double, double, std::string, bool, bool>> cases = {
      {"领取", 0.80, 0.64, "commander", false, true},   {"免费领取", 0.80, 0.64, "commander", false, false},
      {"领取", 0.80, 0.69, "commander", false, false},  {"可领取", 0.50, 0.50, "calendar", false, true},
      {"领取", 0.90, 0.50, "calendar", false, false},   {"免费", 0.50, 0.50, "shop", false, true},
      {"领取", 0.50, 0.50, "shop", false, false},       {"领取", 0.50, 0.50, "shop", true, true},
      {"领取", 0.50, 0.93, "shop", true, true},         {"免费", 0.50, 0.93, "shop", false, false},
      {" 免费 领取 ", 0.5, 0.5, "events", false, true}, {"立即领取", 0.5, 0.5, "calendar", false, false},
  };
  for (const auto& [text, x, y, page, cards, want] : cases) {
    const auto t = M::_gift_targets({{text, x, y}}, page, cards);
    EXPECT_EQ(t, (want ? Targets{{x, y}} : Targets{})) << text << " " << page << " " << x << "," << y;
  }
}

TEST(GiftTargets, APriceOrPurchaseWordBesideTheWordIsNeverATarget) {
  const std::vector<std::tuple<std::string, double, double, bool>> cases = {
      {"￥6", 0.60, 0.52, false},        {"￥6", 0.70, 0.52, true},           {"¥6", 0.5, 0.549, false},
      {"6.00", 0.6, 0.52, false},        {"6．00", 0.6, 0.52, false},         {"6.0", 0.6, 0.52, true},
      {"立即购买", 0.6, 0.5, false},     {"充值礼包", 0.4, 0.47, false},      {"12:30:05", 0.52, 0.53, false},
      {"12：30：05", 0.52, 0.53, false}, {"12 : 30 : 05", 0.52, 0.53, false}, {"12:30", 0.52, 0.53, true},
      {"12:30:05", 0.52, 0.55, true},    {"12:30:05", 0.58, 0.53, true},
  };
  for (const auto& [text, x, y, free] : cases) {
    const auto t = M::_gift_targets({{"免费", 0.5, 0.5}, {text, x, y}}, "shop");
    EXPECT_EQ(t, (free ? Targets{{0.5, 0.5}} : Targets{})) << text << " at " << x << "," << y;
  }
}

TEST(GiftTargets, ARowOfAnyLengthIsReadToItsEnd) {
  // A misread row of a million digits is judged as a short one: a price mark
  // or a clock at its very end still keeps the word beside it untapped, and
  // digits alone leave the word free.
  for (const std::size_t n : {std::size_t{60}, std::size_t{1'000'000}}) {
    const std::string row(n, '9');
    const std::vector<std::tuple<std::string, bool>> cases = {
        {row + ".99", false},
        {row + "．00", false},
        {row, true},
        {row + " 6.00", false},
        {row + " 12:30:05", false},
        {row + ":1:1", false},
        {"1" + row + " ： 3 ：5", false},
        {"１２．００", false},
        {row + "." + row, false},
        {row + "x" + row, true},
    };
    for (const auto& [text, free] : cases) {
      const auto t = M::_gift_targets({{"免费", 0.5, 0.5}, {text, 0.55, 0.5}}, "shop");
      EXPECT_EQ(t, (free ? Targets{{0.5, 0.5}} : Targets{}))
          << n << " " << text.substr(text.size() > 12 ? text.size() - 12 : 0);
    }
    EXPECT_FALSE(M::_gift_page({{row, 0.5, 0.3}, {"免费", 0.5, 0.3}}, "shop")) << n;
    EXPECT_TRUE(M::_gift_page({{"￥" + row, 0.5, 0.3}, {"免费", 0.5, 0.3}}, "shop")) << n;
  }
  // Many words beside one long row: each row's marks are read once.
  std::vector<OcrLine> rows(150, OcrLine{"免费", 0.5, 0.5});
  rows.push_back({std::string(1'000'000, '9') + " 购买", 0.55, 0.5});
  EXPECT_TRUE(M::_gift_targets(rows, "shop").empty());
}

TEST(GiftTargets, TheFundTabGivesNothingAndOrderIsKept) {
  const std::vector<OcrLine> free = {{"免费", 0.3, 0.5}, {"免费", 0.7, 0.7}};
  auto with = [&](OcrLine extra) {
    auto rows = free;
    rows.push_back(extra);
    return rows;
  };
  EXPECT_EQ(M::_gift_targets(with({"曙光 基金", 0.9, 0.2}), "shop"), Targets{});
  EXPECT_EQ(M::_gift_targets(with({"曙光基金", 0.5, 0.3}), "shop"), (Targets{{0.3, 0.5}, {0.7, 0.7}}));
  EXPECT_EQ(M::_gift_targets(with({"曙光基金", 0.5, 0.2}), "events"), (Targets{{0.3, 0.5}, {0.7, 0.7}}));
  EXPECT_EQ(M::_gift_targets({}, "shop"), Targets{});
}

// Twelve free gifts in a grid with a priced pack beside one of them: every
// free one is a target, the priced neighbour is not.
TEST(GiftTargets, TwelveFreeItemsAndOnePricedNeighbour) {
  std::vector<OcrLine> rows;
  for (int i = 0; i < 12; ++i) rows.push_back({"免费", 0.2 + 0.3 * (i % 3), 0.2 + 0.17 * (i / 3)});
  EXPECT_EQ(M::_gift_targets(rows, "shop").size(), 12u);
  rows.push_back({"领取", 0.35, 0.2});
  rows.push_back({"￥30", 0.35, 0.23});
  const auto t = M::_gift_targets(rows, "shop", true);
  EXPECT_EQ(t.size(), 10u);
  for (const auto& p : t) EXPECT_FALSE(std::abs(p.x - 0.35) < 0.18 && std::abs(p.y - 0.2) < 0.05);
}

}  // namespace
}  // namespace bounty_chores
