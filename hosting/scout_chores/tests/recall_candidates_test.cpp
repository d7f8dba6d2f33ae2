// The two readers that choose a gathering team to recall.

#include <gtest/gtest.h>

#include "scout_chores/intel_mixin.h"

namespace scout_chores {
namespace {

using L = common::OcrLines;

struct SidebarCase {
  const char* name;
  L lines;
  std::optional<int> total;
  std::optional<RecallCandidate> want;
};

// A gathering row at y with its countdown just below.
L team(const std::string& status, double y, const std::string& timer, double dy = 0.02, double tx = 0.3) {
  L l = {{status, 0.3, y}};
  if (!timer.empty()) l.push_back({timer, tx, y + dy});
  return l;
}
L join(std::initializer_list<L> parts) {
  L out = {{"行军队列 3/3", 0.3, 0.2}};
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(SidebarRecallCandidate, TakesTheShortestGatheringWhenEverySlotGathers) {
  const RecallCandidate second{250, {0.57, 0.41}};
  const SidebarCase cases[] = {
      {"three gathering",
       join({team("采集中", 0.3, "00:06:40"), team("采集中", 0.4, "00:04:10"), team("采集中", 0.5, "00:15:00")}),
       std::nullopt, second},
      {"idle slot", join({team("采集中", 0.3, "00:06:40"), team("采集中", 0.4, "00:04:10"), team("空闲中", 0.5, "")}),
       std::nullopt, std::nullopt},
      {"idle outside the list", join({team("采集中", 0.3, "00:06:40"), L{{"空闲中", 0.65, 0.4}}}), 1,
       RecallCandidate{400, {0.57, 0.31}}},
      // The list's bounds are strict.
      {"idle at x 0.6", join({team("采集中", 0.3, "00:06:40"), L{{"空闲中", 0.6, 0.4}}}), 1,
       RecallCandidate{400, {0.57, 0.31}}},
      {"idle at y 0.18", join({team("采集中", 0.3, "00:06:40"), L{{"空闲中", 0.3, 0.18}}}), 1,
       RecallCandidate{400, {0.57, 0.31}}},
      {"idle at y 0.72", join({team("采集中", 0.3, "00:06:40"), L{{"空闲中", 0.3, 0.72}}}), 1,
       RecallCandidate{400, {0.57, 0.31}}},
      {"returning", join({team("采集中", 0.3, "00:06:40"), team("返程", 0.4, "00:01:00")}), std::nullopt, std::nullopt},
      {"missing row", join({team("采集中", 0.3, "00:06:40"), team("采集中", 0.4, "00:04:10")}), 3, std::nullopt},
      {"one marching",
       join({team("采集中", 0.3, "00:06:40"), team("采集中", 0.4, "00:04:10"), team("行军中", 0.5, "00:02:00")}), 3,
       std::nullopt},
      {"exactly 120", join({team("采集中", 0.3, "00:02:00")}), 1, std::nullopt},
      {"tie: first", join({team("采集中", 0.3, "00:05:00"), team("采集中", 0.4, "00:05:00")}), 2,
       RecallCandidate{300, {0.57, 0.31}}},
      {"timer 0.004 above", join({team("采集中", 0.3, "00:05:00", -0.004)}), 1, RecallCandidate{300, {0.57, 0.31}}},
      {"timer 0.006 above", join({team("采集中", 0.3, "00:05:00", -0.006)}), 1, std::nullopt},
      // The band's edges belong to it.
      {"timer 0.005 above", join({team("采集中", 0.3, "00:05:00", -0.005)}), 1, RecallCandidate{300, {0.57, 0.31}}},
      {"timer 0.04 below", join({team("采集中", 0.3, "00:05:00", 0.04)}), 1, RecallCandidate{300, {0.57, 0.31}}},
      {"timer 0.05 below", join({team("采集中", 0.3, "00:05:00", 0.05)}), 1, std::nullopt},
      {"timer at x 0.58", join({team("采集中", 0.3, "00:05:00", 0.02, 0.58)}), 1, std::nullopt},
      {"total 0", join({team("采集中", 0.3, "00:05:00")}), 0, std::nullopt},
      // Blanks go before the countdown is read: a level beside it joins it.
      {"level beside", join({team("采集中", 0.3, "等级12 03:04")}), 1, RecallCandidate{12184, {0.57, 0.31}}},
  };
  for (const auto& c : cases) {
    const auto got = HostingIntelMixin::_intel_gather_recall_candidate(c.lines, c.total);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(got->seconds, c.want->seconds) << c.name;
      EXPECT_NEAR(got->pos.x, c.want->pos.x, 1e-9) << c.name;
      EXPECT_NEAR(got->pos.y, c.want->pos.y, 1e-9) << c.name;
    }
  }
}

TEST(SidebarRecallCandidate, TheListTitleIsNoTeam) {
  const L lines = {{"行军队列 采集中 1/1", 0.3, 0.2}, {"采集中", 0.3, 0.3}, {"00:05:00", 0.3, 0.32}};
  const auto got = HostingIntelMixin::_intel_gather_recall_candidate(lines, std::nullopt);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->seconds, 300);
}

struct WildCase {
  const char* name;
  L lines;
  std::optional<RecallCandidate> want;
};

L wild(const std::string& count, std::initializer_list<L> parts) {
  L out = {{"行军 " + count, 0.1, 0.15}, {"城镇", 0.9, 0.95}};
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
L wrow(const std::string& status, double y, const std::string& timer, double dy = 0.015) {
  return {{status, 0.15, y}, {timer, 0.15, y + dy}};
}

TEST(WildListRecallCandidate, OnlyAFullCounterOffersAGatheringTeam) {
  const WildCase cases[] = {
      {"not full", wild("2/3", {wrow("采集中", 0.25, "00:10:00")}), std::nullopt},
      {"no counter", L{{"城镇", 0.9, 0.95}, {"采集中", 0.15, 0.25}, {"00:10:00", 0.15, 0.26}}, std::nullopt},
      {"returning", wild("3/3", {wrow("采集中", 0.25, "00:10:00"), wrow("返程", 0.35, "00:00:20")}), std::nullopt},
      {"shortest gathering",
       wild("3/3",
            {wrow("采集中", 0.25, "00:05:00"), wrow("采集中", 0.35, "00:03:20"), wrow("行军中", 0.45, "00:01:00")}),
       RecallCandidate{200, {0.3, 0.362}}},
      {"exactly 120", wild("1/1", {wrow("采集中", 0.25, "00:02:00")}), std::nullopt},
      {"tie", wild("2/2", {wrow("采集中", 0.25, "00:05:00"), wrow("采集中", 0.35, "00:05:00")}),
       RecallCandidate{300, {0.3, 0.262}}},
      {"right of the list", wild("1/1", {L{{"采集中", 0.42, 0.25}, {"00:05:00", 0.15, 0.26}}}), std::nullopt},
      {"timer 0.03 below", wild("1/1", {wrow("采集中", 0.25, "00:05:00", 0.03)}), RecallCandidate{300, {0.3, 0.262}}},
      {"timer 0.04 below", wild("1/1", {wrow("采集中", 0.25, "00:05:00", 0.04)}), std::nullopt},
      // The band's edges belong to it.
      {"timer 0.035 below", wild("1/1", {wrow("采集中", 0.25, "00:05:00", 0.035)}), RecallCandidate{300, {0.3, 0.262}}},
      {"timer 0.005 above", wild("1/1", {wrow("采集中", 0.25, "00:05:00", -0.005)}),
       RecallCandidate{300, {0.3, 0.262}}},
  };
  for (const auto& c : cases) {
    const auto got = HostingIntelMixin::_wild_list_recall_candidate(c.lines);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(got->seconds, c.want->seconds) << c.name;
      EXPECT_NEAR(got->pos.x, c.want->pos.x, 1e-9) << c.name;
      EXPECT_NEAR(got->pos.y, c.want->pos.y, 1e-9) << c.name;
    }
  }
}

}  // namespace
}  // namespace scout_chores
