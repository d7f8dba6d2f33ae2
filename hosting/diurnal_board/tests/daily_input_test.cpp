#include <gtest/gtest.h>

#include <random>

#include "diurnal_board/daily_page.h"

namespace diurnal_board {
namespace {

using common::OcrLines;

// OCR rows come from outside: text that is not UTF-8 must not upset either
// reader.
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
