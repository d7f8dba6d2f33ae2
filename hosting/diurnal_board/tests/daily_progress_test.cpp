#include <gtest/gtest.h>

#include "diurnal_board/daily_page.h"

namespace diurnal_board {
namespace {

using common::OcrLines;

struct ProgressCase {
  const char* what;
  OcrLines lines;
  DailyProgress want;
};

class DailyProgressTable : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(DailyProgressTable, ReadsTheTopBarAndTheBar) {
  EXPECT_EQ(parse_daily_progress(GetParam().lines), GetParam().want) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DailyProgressTable,
    ::testing::Values(
        ProgressCase{"nothing read", {}, {"—", "—", {}, ""}},
        ProgressCase{"label and clock joined",
                     {{"下次刷新", 0.30, 0.15}, {"05:12:33", 0.55, 0.15}},
                     {"下次刷新05:12:33", "—", {}, ""}},
        ProgressCase{"clock alone", {{"5:02:09", 0.5, 0.12}}, {"5:02:09", "—", {}, ""}},
        ProgressCase{"clock on the bar's edge is outside the top bar", {{"5:02:09", 0.5, 0.20}}, {"—", "—", {}, ""}},
        ProgressCase{"label with a clock inside is no clock",
                     {{"刷新时间 05:12:33", 0.5, 0.1}},
                     {"刷新时间 05:12:33", "—", {}, ""}},
        ProgressCase{"full-width colon is no clock", {{"05：12：33", 0.5, 0.1}}, {"—", "—", {}, ""}},
        ProgressCase{"current and marks",
                     {{"20", 0.30, 0.25}, {"35", 0.10, 0.25}, {"40", 0.46, 0.26}},
                     {"—", "35", {"20", "40"}, "0.10:35 0.30:20 0.46:40"}},
        ProgressCase{"x 0.2 is a mark", {{"7", 0.2, 0.25}}, {"—", "—", {"7"}, "0.20:7"}},
        ProgressCase{"band bounds",
                     {{"1", 0.3, 0.21}, {"2", 0.4, 0.33}, {"3", 0.5, 0.20}, {"4", 0.6, 0.34}},
                     {"—", "—", {"1", "2"}, "0.30:1 0.40:2"}},
        ProgressCase{"not plain numbers",
                     {{"12345", 0.3, 0.25}, {"1/5", 0.4, 0.25}, {"20点", 0.5, 0.25}, {"-5", 0.6, 0.25}},
                     {"—", "—", {}, ""}},
        ProgressCase{
            "equal x by text", {{"20", 0.5, 0.25}, {"100", 0.5, 0.26}}, {"—", "—", {"100", "20"}, "0.50:100 0.50:20"}},
        ProgressCase{"full-width digits kept as read", {{"３５", 0.1, 0.25}}, {"—", "３５", {}, "0.10:３５"}}));

TEST(DailyProgress, NoLinesAtAll) { EXPECT_EQ(parse_daily_progress(std::optional<OcrLines>{}), DailyProgress{}); }

}  // namespace
}  // namespace diurnal_board
