#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "diurnal_board/daily_page.h"

namespace diurnal_board {
namespace {

using common::OcrLines;

// OCR rows come from outside: positions that are not numbers and text that
// is not UTF-8 must not upset either reader.
TEST(DailyInput, PositionsThatAreNotNumbersAreIgnored) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  OcrLines lines = {{"35", nan, 0.25},       {"20", 0.3, 0.25},      {"40", inf, 0.25},          {"领取", 0.836, nan},
                    {"登录游戏", 0.2, 0.40}, {"前往", 0.836, 0.456}, {"建造建筑(1/1)", nan, nan}};
  for (int i = 0; i < 40; ++i) lines.push_back({"7", i % 2 ? nan : 0.3 + 0.01 * i, 0.25});
  lines.push_back({"05:12:33", nan, 0.15});
  const auto progress = parse_daily_progress(lines);
  EXPECT_EQ(progress.current, "—");
  EXPECT_EQ(progress.marks.front(), "20");
  // Only a number that cannot be sorted by its x is left out: the clock is
  // placed by its y alone, and an x past the right edge still sorts last.
  EXPECT_EQ(progress.refresh, "05:12:33");
  EXPECT_EQ(progress.marks.back(), "40");
  const auto items = parse_daily_tasks(lines);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "登录游戏");
}

TEST(DailyInput, ArbitraryBytesDoNotCrash) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_real_distribution<double> pos(0.0, 1.0);
  const std::string pieces[] = {"领取", "前往", "(", "（", "/", ")", "）", "刷新", "1", "２", ":", " ", "一键"};
  for (int round = 0; round < 200; ++round) {
    OcrLines lines;
    for (int n = 0; n < 30; ++n) {
      std::string text;
      for (int k = 0; k < 6; ++k) {
        if (byte(rng) % 3 == 0)
          text += static_cast<char>(byte(rng));
        else
          text += pieces[byte(rng) % std::size(pieces)];
      }
      lines.push_back({text, pos(rng), pos(rng)});
    }
    (void)parse_daily_progress(lines);
    (void)format_daily_tasks(parse_daily_tasks(lines), round % 2 == 0);
  }
}

}  // namespace
}  // namespace diurnal_board
