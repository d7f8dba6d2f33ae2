// The refine run's record: its keepers' totals, the best roll, the history's
// bound, the stone counts and the gains of carried-out replacements only.
#include <gtest/gtest.h>

#include "refine/refine_stats.h"
#include "testing/fake_clock.h"

namespace {

using frontdesk::refine::Deltas;
using frontdesk::refine::StatsBook;

TEST(RefineStats, BeforeAnyRunTheKeepersMakeNoRecord) {
  StatsBook book;
  book._pet_stats_roll(1, {0.1}, true, "x", 40);
  book._pet_stats_replaced({0.1}, {0});
  EXPECT_FALSE(book.snapshot().has_value());
}

TEST(RefineStats, AFreshRecordHoldsThePicksTheirZeroGainsAndTheNormalisedTier) {
  testkit::ScopedFakeClock clock;
  StatsBook book;
  book._pet_stats_reset({3, 0}, "nonsense");
  const auto st = book.snapshot();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->picks, (std::vector<int>{3, 0}));
  EXPECT_EQ(st->gain, (std::map<int, double>{{0, 0.0}, {3, 0.0}}));
  EXPECT_EQ(st->target_tier, "orange_max");
  EXPECT_EQ(st->rolls, 0);
  EXPECT_EQ(st->replaced, 0);
  EXPECT_TRUE(st->running);
  EXPECT_DOUBLE_EQ(st->started, clock->now());
  EXPECT_FALSE(st->best || st->last || st->stones || st->stones_start || st->attrs);
  EXPECT_FALSE(st->stop_msg || st->ended || st->attrs_updated_at);
  EXPECT_FALSE(st->goal_reached);
  EXPECT_TRUE(st->history.empty());
}

TEST(RefineStats, TheBestRollIsTheFirstOfTheGreatestTotalAndUnreadRollsAreStillKept) {
  StatsBook book;
  book._pet_stats_reset({0, 2}, "purple");
  const std::vector<std::pair<int, Deltas>> rolls = {
      {1, {std::nullopt, std::nullopt}},  // nothing read: no total, no best
      {2, {-0.3, -0.1}},                  // the first total becomes the best, negative or not
      {3, {0.2, std::nullopt}},           // 0.2 beats -0.4
      {4, {0.1, 0.1}},                    // 0.2 again: the earlier roll stays
      {5, {0.5, -0.2}},                   // 0.3
  };
  const int best_after[] = {0, 2, 3, 3, 5};
  for (std::size_t k = 0; k < rolls.size(); ++k) {
    book._pet_stats_roll(rolls[k].first, rolls[k].second, k == 2, "why " + std::to_string(k), std::nullopt);
    const auto st = book.snapshot();
    ASSERT_TRUE(st);
    if (best_after[k] == 0) {
      EXPECT_FALSE(st->best) << "roll " << rolls[k].first;
    } else {
      ASSERT_TRUE(st->best) << "roll " << rolls[k].first;
      EXPECT_EQ(st->best->roll, best_after[k]) << "roll " << rolls[k].first;
    }
    EXPECT_EQ(st->rolls, rolls[k].first);
    ASSERT_TRUE(st->last);
    EXPECT_EQ(st->last->roll, rolls[k].first);
    EXPECT_EQ(st->last->why, "why " + std::to_string(k));
    EXPECT_EQ(st->history.size(), k + 1);
  }
  const auto st = book.snapshot();
  EXPECT_FALSE(st->history[0].total);
  EXPECT_NEAR(*st->history[2].total, 0.2, 1e-9);
  EXPECT_TRUE(st->history[2].replace);
  EXPECT_NEAR(st->best->total, 0.3, 1e-9);
  // The roll is recorded as decided, not as carried out.
  EXPECT_EQ(st->replaced, 0);
}

TEST(RefineStats, TheHistoryKeepsTheLatestTwoHundredAndTheFirstStoneCountStays) {
  StatsBook book;
  book._pet_stats_reset({0}, "blue");
  for (int i = 1; i <= 200; ++i)
    book._pet_stats_roll(i, {0.01}, false, "", i <= 3 ? std::nullopt : std::optional(500LL - i));
  auto st = book.snapshot();
  EXPECT_EQ(st->history.size(), 200u);
  EXPECT_EQ(st->history.front().roll, 1);
  EXPECT_EQ(st->stones_start, 496);
  book._pet_stats_roll(201, {0.01}, false, "", std::nullopt);
  st = book.snapshot();
  EXPECT_EQ(st->history.size(), 200u);
  EXPECT_EQ(st->history.front().roll, 2);
  EXPECT_EQ(st->history.back().roll, 201);
  // A roll without a count clears the count, never the first one.
  EXPECT_FALSE(st->stones);
  EXPECT_EQ(st->stones_start, 496);
}

TEST(RefineStats, GainsAddOnlyReadChangesOfCarriedOutReplacementsPerRow) {
  StatsBook book;
  book._pet_stats_reset({4, 1}, "orange");
  book._pet_stats_roll(1, {0.2, -0.05}, true, "", 10);
  book._pet_stats_replaced({0.2, -0.05}, {4, 1});
  book._pet_stats_roll(2, {std::nullopt, 0.3}, true, "", 9);
  book._pet_stats_replaced({std::nullopt, 0.3}, {4, 1});
  // A shorter change list pairs by position and ends with it.
  book._pet_stats_replaced({0.1}, {4, 1});
  const auto st = book.snapshot();
  EXPECT_EQ(st->replaced, 3);
  EXPECT_NEAR(st->gain.at(4), 0.3, 1e-9);
  EXPECT_NEAR(st->gain.at(1), 0.25, 1e-9);
  EXPECT_EQ(st->gain.size(), 2u);
}

}  // namespace
