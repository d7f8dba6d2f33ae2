#include "autopilot/queue_march.h"

#include <gtest/gtest.h>

#include "queue_test_print.h"

#include "autopilot/queue_parse.h"
#include "common/clock.h"
#include "testing/fake_clock.h"

namespace {

using autopilot::MarchCount;
using autopilot::MarchFullness;
using autopilot::QueueItem;
using autopilot::QueueItems;
using common::OcrLines;

QueueItem q(std::string name, std::string status, std::optional<double> observed = std::nullopt,
            std::optional<double> deadline = std::nullopt) {
  QueueItem i;
  i.group = "行军队列";
  i.name = std::move(name);
  i.status = std::move(status);
  i._observed_at = observed;
  i._deadline = deadline;
  return i;
}

constexpr common::FracRegion WORLD_BOX{0.0, 0.12, 0.42, 0.23};

TEST(MarchHeaderTest, Table) {
  struct Case {
    const char* what;
    OcrLines lines;
    std::optional<MarchCount> want;
  };
  const std::vector<Case> cases = {
      {"title and figure", {{"行军 2/5", 0.1, 0.15}}, MarchCount{2, 5}},
      {"full-width slash, no space", {{"行军2／5", 0.1, 0.15}}, MarchCount{2, 5}},
      {"full-width digits", {{"行军２/５", 0.1, 0.15}}, MarchCount{2, 5}},
      {"figure right of the title", {{"行军", 0.10, 0.15}, {"3/4", 0.20, 0.16}}, MarchCount{3, 4}},
      {"figure left of the title", {{"行军", 0.10, 0.15}, {"3/4", 0.05, 0.15}}, std::nullopt},
      {"figure too low", {{"行军", 0.10, 0.15}, {"3/4", 0.20, 0.17}}, std::nullopt},
      {"rows on the box edges", {{"行军", 0.0, 0.12}, {"1/2", 0.42, 0.12}}, MarchCount{1, 2}},
      {"row just outside", {{"行军 1/2", 0.421, 0.15}}, std::nullopt},
      {"equal figures count once",
       {{"行军 2/5", 0.1, 0.15}, {"行军", 0.1, 0.18}, {"2/5", 0.2, 0.18}},
       MarchCount{2, 5}},
      {"two figures", {{"行军 2/5", 0.1, 0.15}, {"行军 3/5", 0.1, 0.2}}, std::nullopt},
      {"used above total", {{"行军 6/5", 0.1, 0.15}}, std::nullopt},
      {"total above ten", {{"行军 3/12", 0.1, 0.15}}, std::nullopt},
      {"zero of zero", {{"行军 0/0", 0.1, 0.15}}, MarchCount{0, 0}},
      {"three digits is no figure", {{"行军 123/5", 0.1, 0.15}}, std::nullopt},
      {"other title", {{"行军队列 2/5", 0.1, 0.15}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(autopilot::detail::_march_header_count(c.lines, "行军", WORLD_BOX), c.want) << c.what;
  }
}

TEST(WorldMarchCountTest, NeedsTheTownButton) {
  EXPECT_EQ(autopilot::world_march_count(OcrLines{{"行军 1/3", 0.1, 0.18}}), std::nullopt);
  EXPECT_EQ(autopilot::world_march_count(OcrLines{{"城镇", 0.9, 0.95}, {"行军 1/3", 0.1, 0.18}}), (MarchCount{1, 3}));
  EXPECT_EQ(autopilot::world_march_count(std::optional<OcrLines>()), std::nullopt);
}

TEST(SidebarMarchCountTest, Table) {
  const OcrLines title13 = {{"行军队列 1/3", 0.2, 0.25}};
  const OcrLines title14 = {{"行军队列 1/4", 0.2, 0.25}};
  struct Case {
    const char* what;
    OcrLines lines;
    QueueItems items;
    std::optional<int> known;
    std::optional<MarchCount> want;
  };
  const std::vector<Case> cases = {
      {"title capacity, first number unused",
       title13,
       {q("行军队列1", "采集中"), q("行军队列2", "空闲"), q("行军队列3", "返回中")},
       std::nullopt,
       MarchCount{2, 3}},
      {"capacity from the first locked queue",
       {},
       {q("行军队列1", "空闲"), q("行军队列2", "行军中"), q("行军队列3", "前往解锁"), q("行军队列4", "前往解锁")},
       std::nullopt,
       MarchCount{1, 2}},
      {"first queue locked", {}, {q("行军队列1", "前往解锁")}, 1, std::nullopt},
      {"open after locked",
       {},
       {q("行军队列1", "空闲"), q("行军队列2", "前往解锁"), q("行军队列3", "空闲")},
       std::nullopt,
       std::nullopt},
      {"unnumbered open queue after the locked one",
       {},
       {q("行军队列", "空闲"), q("行军队列3", "前往解锁"), q("行军队列", "采集中")},
       std::nullopt,
       std::nullopt},
      {"numbers with a gap", {}, {q("行军队列1", "空闲"), q("行军队列3", "空闲")}, 2, std::nullopt},
      {"open queue with no status", {}, {q("行军队列1", "")}, 1, std::nullopt},
      {"title disagrees with the locked queue",
       title14,
       {q("行军队列1", "空闲"), q("行军队列2", "空闲"), q("行军队列3", "空闲"), q("行军队列4", "前往解锁")},
       std::nullopt,
       std::nullopt},
      {"known capacity equal to open queues",
       {},
       {q("行军队列1", "采集中"), q("行军队列2", "空闲"), q("行军队列3", "驻扎")},
       3,
       MarchCount{2, 3}},
      {"known capacity differs",
       {},
       {q("行军队列1", "空闲"), q("行军队列2", "空闲"), q("行军队列3", "空闲")},
       4,
       std::nullopt},
      {"known capacity zero", {}, {q("行军队列1", "空闲")}, 0, std::nullopt},
      {"no capacity", {}, {q("行军队列1", "空闲")}, std::nullopt, std::nullopt},
      {"no items", title13, {}, 3, std::nullopt},
      {"title entry skipped", {}, {q("行军队列", "2/3"), q("行军队列1", "空闲")}, 1, MarchCount{0, 1}},
      {"title entry without figure is an unknown queue",
       {},
       {q("行军队列", ""), q("行军队列1", "空闲")},
       2,
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(autopilot::sidebar_march_count(c.lines, c.items, c.known), c.want) << c.what;
  }
  QueueItems eleven;
  for (int i = 1; i <= 11; ++i) eleven.push_back(q("行军队列" + std::to_string(i), "空闲"));
  EXPECT_EQ(autopilot::sidebar_march_count({}, eleven, 11), std::nullopt);
}

TEST(SidebarMarchCountTest, ReadsAParsedWildTab) {
  const OcrLines wild = {{"行军队列 1/2", 0.09, 0.25}, {"行军队列1", 0.3, 0.3}, {"采集中 01:20:00", 0.3, 0.32},
                         {"行军队列2", 0.3, 0.4},      {"空闲", 0.3, 0.42},     {"行军队列3", 0.3, 0.5},
                         {"前往解锁", 0.3, 0.52}};
  const auto items = autopilot::parse_queue(wild);
  EXPECT_EQ(autopilot::sidebar_march_count(wild, items), (MarchCount{1, 2}));
  EXPECT_EQ(autopilot::wild_summary(items), "2 项（占用 1 / 空闲 1）");
}

TEST(WildSummaryTest, CountsAllButUnlockEntries) {
  EXPECT_EQ(autopilot::wild_summary({}), "0 项（占用 0 / 空闲 0）");
  EXPECT_EQ(autopilot::wild_summary(
                {q("行军队列1", "空闲"), q("行军队列2", "空闲"), q("行军队列3", "采集中"), q("行军队列4", "前往解锁")}),
            "3 项（占用 1 / 空闲 2）");
  EXPECT_EQ(autopilot::wild_summary({q("行军队列", "2/5"), q("行军队列5", "未开放")}), "2 项（占用 2 / 空闲 0）");
}

TEST(SidebarAllIdleCountTest, Table) {
  EXPECT_EQ(autopilot::sidebar_all_idle_count({}), std::nullopt);
  EXPECT_EQ(autopilot::sidebar_all_idle_count({q("行军队列", "1/3"), q("行军队列1", "空闲"), q("行军队列2", "空闲"),
                                               q("行军队列3", "空闲"), q("行军队列4", "前往解锁"),
                                               q("行军队列5", "不可使用")}),
            3);
  EXPECT_EQ(autopilot::sidebar_all_idle_count({q("行军队列1", "空闲"), q("行军队列2", "采集中")}), std::nullopt);
  EXPECT_EQ(autopilot::sidebar_all_idle_count({q("行军队列1", "空闲"), q("行军队列2", "解锁 空闲")}), 1);
  QueueItems eleven;
  for (int i = 1; i <= 11; ++i) eleven.push_back(q("行军队列" + std::to_string(i), "空闲"));
  EXPECT_EQ(autopilot::sidebar_all_idle_count(eleven), std::nullopt);
}

constexpr double NOW = 10'000.0;

MarchFullness full(std::optional<MarchCount> pair, std::optional<double> at, const QueueItems& wild, double reserve) {
  return autopilot::march_queues_recently_full(pair, at, wild, NOW, 60, 30, reserve);
}

const MarchFullness FREE{false, std::nullopt};

TEST(MarchQueuesRecentlyFullTest, Table) {
  const double fresh = NOW - 10;
  const double old = NOW - 600;
  const QueueItems one_idle = {q("行军队列1", "空闲", fresh), q("行军队列2", "采集中", fresh, NOW + 900)};
  QueueItems returning_one = {q("行军队列1", "返回中", fresh)};
  for (int i = 2; i <= 5; ++i) returning_one.push_back(q("行军队列" + std::to_string(i), "采集中", fresh, NOW + 900));
  QueueItems returning_two = returning_one;
  returning_two[1].status = "返程";
  const QueueItems gathering3 = {q("行军队列1", "采集中", fresh, NOW + 900), q("行军队列2", "采集中", fresh, NOW + 900),
                                 q("行军队列3", "采集中", fresh, NOW + 900)};
  QueueItems gathering3_odd = gathering3;
  gathering3_odd[2].status = "神秘";
  QueueItems gathering3_unobserved = gathering3;
  for (auto& i : gathering3_unobserved) i._observed_at.reset();
  const QueueItems ending_soon = {q("行军队列1", "采集中", fresh, NOW + 30)};

  struct Case {
    const char* what;
    std::optional<MarchCount> pair;
    std::optional<double> at;
    QueueItems wild;
    double reserve;
    MarchFullness want;
  };
  const std::vector<Case> cases = {
      {"nothing", std::nullopt, std::nullopt, {}, 0, FREE},
      {"reserve 6, no readings", std::nullopt, std::nullopt, {}, 6, {true, std::nullopt}},
      {"reserve 7, old pair", MarchCount{2, 5}, NOW - 36000, {}, 7, {true, MarchCount{2, 5}}},
      {"reserve covers capacity", MarchCount{1, 2}, old, {}, 2, {true, MarchCount{1, 2}}},
      {"fresh full pair", MarchCount{5, 5}, fresh, {}, 0, {true, MarchCount{5, 5}}},
      {"fresh pair with room", MarchCount{4, 5}, fresh, {}, 0, FREE},
      {"idle queue wins over a full pair", MarchCount{5, 5}, fresh, one_idle, 0, FREE},
      {"one returning under reserve 1", MarchCount{5, 5}, fresh, returning_one, 1, {true, MarchCount{5, 5}}},
      {"two returning under reserve 1", MarchCount{5, 5}, fresh, returning_two, 1, FREE},
      {"old pair, busy wild list", MarchCount{3, 3}, old, gathering3, 0, {true, MarchCount{3, 3}}},
      {"old pair, one unknown status", MarchCount{3, 3}, old, gathering3_odd, 0, FREE},
      {"wild list not observed", MarchCount{3, 3}, old, gathering3_unobserved, 0, FREE},
      {"ending exactly within soon", MarchCount{1, 1}, old, ending_soon, 0, FREE},
      {"pair exactly max_age old", MarchCount{5, 5}, NOW - 60, {}, 0, {true, MarchCount{5, 5}}},
      {"pair just older than max_age", MarchCount{5, 5}, NOW - 60.001, {}, 0, FREE},
      {"pair from the future", MarchCount{5, 5}, NOW + 1, {}, 0, FREE},
      {"pair read at 0", MarchCount{5, 5}, 0.0, {}, 0, FREE},
      {"invalid pair 0/0", MarchCount{0, 0}, fresh, {}, 0, FREE},
      {"invalid pair 6/5", MarchCount{6, 5}, fresh, {}, 0, FREE},
      {"invalid pair 3/11", MarchCount{3, 11}, fresh, {}, 0, FREE},
      {"invalid pair under reserve 6", MarchCount{6, 5}, fresh, {}, 6, {true, std::nullopt}},
      {"negative reserve", MarchCount{4, 5}, fresh, {}, -2, FREE},
      {"fractional reserve truncates", MarchCount{4, 5}, fresh, {}, 1.9, {true, MarchCount{4, 5}}},
      {"reserve beyond any int", std::nullopt, std::nullopt, {}, 1e20, {true, std::nullopt}},
      {"negative reserve beyond any int", MarchCount{4, 5}, fresh, {}, -1e20, FREE},
  };
  for (const auto& c : cases) EXPECT_EQ(full(c.pair, c.at, c.wild, c.reserve), c.want) << c.what;
}

TEST(MarchQueuesRecentlyFullTest, DefaultsUseTheClock) { EXPECT_EQ(autopilot::march_queues_recently_full(), FREE); }

}  // namespace

namespace {

TEST(MarchQueuesRecentlyFullClockTest, ReadingsAgeOnTheClock) {
  testkit::ScopedFakeClock clock;
  const double read_at = common::now();
  QueueItem gathering;
  gathering.name = "行军队列1";
  gathering.status = "采集中";
  gathering._observed_at = read_at;
  gathering._deadline = read_at + 100;
  const QueueItems wild = {gathering};
  const auto ask = [&] { return autopilot::march_queues_recently_full(MarchCount{1, 1}, read_at, wild); };
  EXPECT_EQ(ask(), (MarchFullness{true, MarchCount{1, 1}}));
  clock->advance(60);
  EXPECT_EQ(ask(), (MarchFullness{true, MarchCount{1, 1}}));  // exactly max_age old is still fresh
  // The march now ends within `soon`: a queue is about to free up.
  clock->advance(15);
  QueueItem seen_again = gathering;
  seen_again._observed_at = common::now();
  EXPECT_EQ(autopilot::march_queues_recently_full(MarchCount{1, 1}, common::now(), {seen_again}), FREE);
  clock->advance(1);
  // Both readings are older than max_age now: they prove nothing.
  EXPECT_EQ(ask(), FREE);
}

}  // namespace
