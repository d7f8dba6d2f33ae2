#include "common/countdown.h"

#include <gtest/gtest.h>

namespace common {
namespace {

struct Case {
  const char* text;
  std::optional<long long> seconds;
};

TEST(QueueSeconds, ReadsTheFirstCountdown) {
  const Case cases[] = {
      {"1天02:03:04", 93784},
      {"12:34", 754},
      {"05:30：15", 19815},
      {"1天 2:03:04", 93784},
      {"剩余 1 天 00:00:30", 86430},
      {"１２：３４", 754},
      {"00:00", 0},
      {"12:345", 754},
      {"12:34:5", 754},
      {"99:99", 6039},
      {"01:00 then 02:00", 60},
      {"\u3000１天\u300001:00:00", 90000},
      {"3:5", std::nullopt},
      {"2天", std::nullopt},
      {"剩余时间", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(_queue_seconds(c.text), c.seconds) << c.text;
}

// Blanks go first, so a number beside the countdown joins its first number.
TEST(QueueSeconds, BlanksAreRemovedBeforeTheSearch) {
  const Case cases[] = {
      {"等级12 03:04", 12184},        {"1234:56", 14096}, {"等级1234:56 剩余 01:02", 14096},
      {"Lv.7 1天 00:00:30", 6134430}, {"12 : 34", 754},   {"剩余：05:06", 306},
  };
  for (const Case& c : cases) EXPECT_EQ(_queue_seconds(c.text), c.seconds) << c.text;
}

// Only a day count whose seconds do not fit in 64 bits is refused.
TEST(QueueSeconds, ADayCountTooLongForTheSecondsIsNoCountdown) {
  EXPECT_EQ(_queue_seconds("0000000000001天00:00"), 86400);
  EXPECT_EQ(_queue_seconds("99999999999999999999天00:00"), std::nullopt);
  EXPECT_EQ(_queue_seconds("99999999999999天00:00"), 99999999999999LL * 86400);
  EXPECT_EQ(_queue_seconds("100000000000000天00:00"), 100000000000000LL * 86400);
  // The last day count that fits with its time, and the first that does not.
  EXPECT_EQ(_queue_seconds("106751991167300天15:30:07"), 106751991167300LL * 86400 + 55807);
  EXPECT_EQ(_queue_seconds("106751991167300天15:30:08"), std::nullopt);
  EXPECT_EQ(_queue_seconds("106751991167301天00:00"), std::nullopt);
}

}  // namespace
}  // namespace common
