// March queues counted off the sidebar's wild tab, and the gathering march to recall.
#include <gtest/gtest.h>

#include "ursa_raid/sidebar_slots.h"

namespace ursa_raid {
namespace {

using common::OcrLines;

// One wild-tab row: its label and, just below, its status.
void row(OcrLines& lines, double y, const std::string& name, const std::string& status) {
  lines.push_back({name, 0.3, y});
  if (!status.empty()) lines.push_back({status, 0.3, y + 0.02});
}

TEST(SidebarSlots, CountsByState) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> rows;
    SlotCounts counts;
  };
  const Case cases[] = {
      {{{"行军队列", "3/3"}, {"行军队列", "3／3"}, {"行军队列", "2 / 3"}}, {}},
      {{{"行军队列", "空闲"}}, {1, 0, 0, 0, 0}},
      {{{"部队1", "前往解锁"}, {"部队2", "不可使用 空闲"}, {"未开放队列", "空闲"}}, {}},
      {{{"部队1", "空闲 集结"}}, {1, 0, 0, 0, 0}},
      {{{"部队1", "返回中 00:01:00"}}, {0, 1, 1, 0, 0}},
      {{{"部队1", "集结返回 00:01:00"}}, {0, 1, 1, 1, 0}},
      {{{"部队1", "空闲"},
        {"部队2", "空闲"},
        {"部队3", "空闲"},
        {"部队4", "采集中 00:20:00"},
        {"部队5", "采集中 00:20:00"}},
       {3, 2, 0, 0, 2}},
      {{{"部队1", "集结中 00:03:00"}}, {0, 1, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    OcrLines lines;
    double y = 0.25;
    for (const auto& [n, st] : c.rows) {
      row(lines, y, n, st);
      y += 0.08;
    }
    EXPECT_EQ(sidebar_slots(lines), c.counts) << c.rows.front().first << c.rows.front().second;
  }
  EXPECT_EQ(sidebar_slots({}), SlotCounts{});
}

TEST(RecallCandidate, TheGatheringMarchWithLeastTimeLeft) {
  OcrLines two = {{"采集中", 0.3, 0.30}, {"00:40:00", 0.3, 0.32}, {"采集中", 0.3, 0.45}, {"00:10:00", 0.3, 0.47}};
  EXPECT_EQ(recall_candidate(two), (RecallPick{600, {0.57, 0.46}}));
  // 60 s comes home by itself; 61 s is recalled.
  EXPECT_EQ(recall_candidate({{"采集中", 0.3, 0.3}, {"00:01:00", 0.3, 0.31}}), std::nullopt);
  EXPECT_EQ(recall_candidate({{"采集中", 0.3, 0.3}, {"00:01:01", 0.3, 0.31}}), (RecallPick{61, {0.57, 0.31}}));
  EXPECT_EQ(recall_candidate({{"采集中", 0.3, 0.3}, {"00:01:01", 0.3, 0.31}}, 100), std::nullopt);
  // Two countdowns in the band, or none: not read.
  EXPECT_EQ(recall_candidate({{"采集中", 0.3, 0.3}, {"00:05:00", 0.3, 0.31}, {"00:06:00", 0.4, 0.33}})->seconds,
            UNREAD_SECONDS);
  EXPECT_EQ(recall_candidate({{"采集中", 0.3, 0.3}})->seconds, UNREAD_SECONDS);
  // A read time beats an unread one; equal times keep the first row.
  EXPECT_EQ(recall_candidate({{"采集中", 0.3, 0.3}, {"采集中", 0.3, 0.5}, {"00:09:00", 0.3, 0.51}})->seconds, 540);
  EXPECT_EQ(
      recall_candidate({{"采集中", 0.3, 0.3}, {"00:09:00", 0.3, 0.31}, {"采集中", 0.3, 0.5}, {"00:09:00", 0.3, 0.51}})
          ->point.y,
      0.31);
  // Outside the list area, or a countdown at x 0.58.
  EXPECT_EQ(recall_candidate({{"采集中", 0.6, 0.3}}), std::nullopt);
  EXPECT_EQ(recall_candidate({{"采集中", 0.3, 0.72}}), std::nullopt);
  EXPECT_EQ(recall_candidate({{"采集中", 0.3, 0.3}, {"00:09:00", 0.58, 0.31}})->seconds, UNREAD_SECONDS);
  EXPECT_EQ(recall_candidate({{"行军中", 0.3, 0.3}, {"00:09:00", 0.3, 0.31}}), std::nullopt);
}

}  // namespace
}  // namespace ursa_raid
