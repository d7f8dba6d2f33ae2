#include "side_chores/bank.h"

#include <gtest/gtest.h>

#include <limits>

namespace side_chores {
namespace {

using common::FracPoint;
using common::OcrLines;

OcrLines bank_tab(OcrLines extra) {
  OcrLines rows = {{"超值活动", 0.2, 0.03}, {"银行", 0.1, 0.18}, {"每日5%", 0.25, 0.56}};
  rows.insert(rows.end(), extra.begin(), extra.end());
  return rows;
}

TEST(BankStatus, StatesOfTheFirstBox) {
  const auto done = bank_status(bank_tab({{"取出钻石", 0.25, 0.67}, {"已完成", 0.25, 0.46}}));
  EXPECT_EQ(done.state, "completed");
  EXPECT_EQ(done.button, (FracPoint{0.25, 0.67}));
  EXPECT_FALSE(bank_status(bank_tab({{"取出钻石", 0.25, 0.67}})).state);
  EXPECT_FALSE(bank_status(bank_tab({{"已完成", 0.25, 0.46}})).state);

  struct Case {
    std::string countdown;
    double x;
    std::optional<long long> want;
  };
  for (const Case& c : std::vector<Case>{{"12：30：05", 0.25, 12 * 3600 + 30 * 60 + 5},
                                         {"1:05:09", 0.25, 3600 + 5 * 60 + 9},
                                         {"24:00:00", 0.25, 86400},
                                         // Any digit where the pattern has \d; ASCII 0 to 5 in the tens of
                                         // minutes and seconds.
                                         {"２３:3０:0５", 0.25, 23 * 3600 + 30 * 60 + 5},
                                         {"２３:００:００", 0.25, std::nullopt},
                                         {"24:00:01", 0.25, std::nullopt},
                                         {"00:00:00", 0.25, std::nullopt},
                                         {"12:60:00", 0.25, std::nullopt},
                                         {"12:00:00", 0.1, std::nullopt}}) {
    const auto st = bank_status(bank_tab({{"存储中", 0.25, 0.67}, {c.countdown, c.x, 0.46}}));
    EXPECT_EQ(st.state, "active") << c.countdown;
    EXPECT_EQ(st.seconds, c.want) << c.countdown;
  }
  // The first valid countdown wins over an invalid earlier one.
  EXPECT_EQ(bank_status(bank_tab({{"存储中", 0.25, 0.67}, {"30:00:00", 0.2, 0.46}, {"01:00:00", 0.3, 0.46}})).seconds,
            3600);
  EXPECT_EQ(bank_status(bank_tab({{"解锁", 0.25, 0.67}})).state, "locked");

  const auto ready = bank_status(bank_tab({{"存储", 0.25, 0.67}, {"存储周期：23小时30分", 0.25, 0.45}}));
  EXPECT_EQ(ready.state, "ready");
  EXPECT_EQ(ready.button, (FracPoint{0.25, 0.67}));
  EXPECT_FALSE(bank_status(bank_tab({{"存储", 0.25, 0.67}, {"存储周期7天", 0.25, 0.45}})).state);
  EXPECT_FALSE(bank_status(bank_tab({{"存储", 0.25, 0.67}})).state);
  EXPECT_FALSE(bank_status(bank_tab({{"存储", 0.25, 0.67}, {"存储", 0.3, 0.68}, {"存储周期1天", 0.25, 0.45}})).state);
  // No bank title, no 5 % box.
  EXPECT_FALSE(bank_status({{"超值活动", 0.2, 0.03}, {"解锁", 0.25, 0.67}, {"5%", 0.25, 0.56}}).state);
  EXPECT_FALSE(bank_status({{"超值活动", 0.2, 0.03}, {"银行", 0.1, 0.18}, {"解锁", 0.25, 0.67}}).state);
}

TEST(BankCycle, ShortCyclesOnly) {
  const common::FracRegion r = BANK_TERM_REGION;
  struct Case {
    std::string label;
    std::optional<int> want;
  };
  for (const Case& c : std::vector<Case>{{"存储周期1天", 24},
                                         {"存储周期：1天0小时", 24},
                                         {"存储周期24小时", 24},
                                         {"首个宝箱存储周期23小时", 23},
                                         {"存储周期23小时30分钟", 23},
                                         {"存储周期23小时后", std::nullopt},
                                         {"存储周期0小时", std::nullopt},
                                         {"存储周期25小时", std::nullopt},
                                         {"存储周期7天", std::nullopt},
                                         {"存储周期1天12小时", std::nullopt}}) {
    EXPECT_EQ(bank_short_cycle_hours({{c.label, 0.2, 0.45}}, r), c.want) << c.label;
  }
  // Edges of the region count.
  EXPECT_EQ(bank_short_cycle_hours({{"存储周期1天", 0.08, 0.43}}, r), 24);
}

OcrLines dialog(OcrLines amounts) {
  OcrLines rows = {{"存储周期1天", 0.45, 0.28}, {"5.0%", 0.8, 0.41}, {"最高存储数量", 0.25, 0.52}, {"存储", 0.74, 0.7}};
  rows.insert(rows.end(), amounts.begin(), amounts.end());
  return rows;
}

TEST(BankAmount, BothBandsReadOnce) {
  const auto a = bank_amount(dialog({{"12,345钻石", 0.75, 0.59}, {"50，000", 0.75, 0.52}}));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->current, 12345);
  EXPECT_EQ(a->maximum, 50000);
  EXPECT_EQ(a->store, (FracPoint{0.74, 0.7}));
  EXPECT_FALSE(bank_amount(dialog({{"1", 0.75, 0.59}, {"2", 0.8, 0.6}, {"50000", 0.75, 0.52}})));
  EXPECT_FALSE(bank_amount(dialog({{"12345", 0.9, 0.59}, {"50000", 0.75, 0.52}})));
  OcrLines long_cycle = dialog({{"100", 0.75, 0.59}, {"100", 0.75, 0.52}});
  long_cycle[0].text = "存储周期7天";
  EXPECT_FALSE(bank_amount(long_cycle));
}

TEST(BankAmount, CommasAloneAreNoNumber) {
  EXPECT_FALSE(bank_number(",,，"));
  EXPECT_FALSE(bank_number("钻石"));
  EXPECT_EQ(bank_number("１，２００"), 1200);
  // A line of commas beside the real amount does not make the band unreadable.
  const auto a = bank_amount(dialog({{",，", 0.7, 0.59}, {"300", 0.75, 0.59}, {"300", 0.75, 0.52}}));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->current, 300);
  // Nothing but commas: no amount.
  EXPECT_FALSE(bank_amount(dialog({{",,", 0.75, 0.59}, {"300", 0.75, 0.52}})));
}

// An amount too long to hold is an amount, held at the largest: the band
// still holds one number, and the dialog reads.
TEST(BankAmount, AnAmountTooLongToHoldIsTheLargest) {
  constexpr long long most = std::numeric_limits<long long>::max();
  EXPECT_EQ(bank_number("99,999,999,999,999,999,999钻石"), most);
  const auto a =
      bank_amount(dialog({{"99999999999999999999999", 0.75, 0.59}, {"99999999999999999999999", 0.75, 0.52}}));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->current, most);
  EXPECT_EQ(a->maximum, most);
  EXPECT_FALSE(bank_amount(dialog({{"99999999999999999999999", 0.75, 0.59}, {"5", 0.8, 0.6}, {"50000", 0.75, 0.52}})));
}

}  // namespace
}  // namespace side_chores
