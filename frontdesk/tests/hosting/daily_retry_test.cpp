// A daily record whose save failed while the data folder could not be
// written is saved again by the controller's tick once it can: the day's
// done marks are not left to the next change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../runtime/sandbox.h"
#include "books_fixture.h"
#include "runtime/daily_state.h"

namespace frontdesk::hosting::test {
namespace {

struct DailyRetryTest : BooksTest {
  frontdesk::test::Sandbox box;
  std::filesystem::path data;

  void SetUp() override {
    BooksTest::SetUp();
    data = data_dir();
    std::filesystem::create_directories(data);
  }
  void TearDown() override { read_only(false); }

  // A plain file where the data folder stands: nothing can be created in
  // it, for root too and on every system; the folder waits beside it.
  std::filesystem::path aside() const { return std::filesystem::path(data) += ".aside"; }
  void read_only(bool on) {
    std::error_code ec;
    if (on) {
      std::filesystem::rename(data, aside());
      std::ofstream(data) << "not a folder";
      ASSERT_TRUE(std::filesystem::is_regular_file(data));
    } else if (std::filesystem::exists(aside(), ec)) {
      std::filesystem::remove(data);
      std::filesystem::rename(aside(), data);
    }
  }
  // One pass of the controller's timer.
  void tick() { (void)c._page_pass_before_render(); }
  void later(double s) { clock->set_now(now() + s); }
  Json on_file(const std::string& key) {
    const Json all = read_daily_state();
    return all.contains(key) ? all[key] : Json();
  }
  int daily_errors() const {
    int n = 0;
    for (std::size_t at = 0; (at = box.error_text().find("每日状态", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  void done_today(const AccountEntry& a, const std::string& id) {
    c.identities.set_entry_role(a, std::nullopt, id);
    c.host(a);
    c.ctx().completed["call"] = c.engine()._call_day(std::nullopt);
  }
};

TEST_F(DailyRetryTest, AFailedSaveIsWrittenOnTheFirstTickAfterTheFolderTakesWritesAgain) {
  done_today(acc, "777");
  read_only(true);
  c._persist_daily_state();
  EXPECT_EQ(c.daily.unsaved_count(), 1u);
  const std::size_t lines = c.lines().size();

  // Still read-only: the next tick tries once, then the tries are spaced;
  // the ticks' tries are quiet, every save of a run that fails is told.
  tick();
  later(1);
  tick();
  EXPECT_EQ(daily_errors(), 1) << "the ticks' tries add no entry: " << box.error_text();
  c._persist_daily_state();
  EXPECT_EQ(daily_errors(), 2) << "a run's save that fails is told: " << box.error_text();

  read_only(false);
  later(DailyStateStore::SAVE_RETRY_INTERVAL - 3);
  tick();
  EXPECT_TRUE(on_file("id:777").is_null()) << "tried again before its interval";
  later(3);
  tick();
  const Json rec = on_file("id:777");
  ASSERT_TRUE(rec.is_object());
  EXPECT_EQ(rec["fields"]["_call_completed_day"], Json(c.engine()._call_day(std::nullopt)));
  EXPECT_EQ(rec["saved_at"], now()) << "its age counts from the late save";
  EXPECT_EQ(c.daily.unsaved_count(), 0u);
  tick();
  EXPECT_EQ(c.lines().size(), lines) << "the hosting log says nothing of the save";
}

// A newer save of the same account replaces the one that failed, and the
// other accounts' failed records follow it on the next tick without waiting.
TEST_F(DailyRetryTest, ASaveThatWorksAgainTakesTheOtherFailedRecordsAlong) {
  const AccountEntry other = window(12, "MuMu-2", "白虎");
  c.host(other);
  done_today(acc, "777");
  read_only(true);
  c._persist_daily_state();
  done_today(other, "888");
  c._persist_daily_state();
  EXPECT_EQ(c.daily.unsaved_count(), 2u);
  tick();  // fails too: the next try is spaced

  read_only(false);
  c.host(acc);
  c.ctx().completed["shop"] = c.engine()._call_day(std::nullopt);
  c._persist_daily_state();
  EXPECT_EQ(c.daily.unsaved_count(), 1u);
  EXPECT_FALSE(on_file("id:777")["fields"]["_shop_completed_day"].is_null());
  EXPECT_TRUE(on_file("id:888").is_null());

  tick();
  EXPECT_EQ(c.daily.unsaved_count(), 0u);
  EXPECT_FALSE(on_file("id:888")["fields"]["_call_completed_day"].is_null());
  EXPECT_FALSE(on_file("id:777")["fields"]["_shop_completed_day"].is_null()) << "the late save kept the newer one";
}

// An engine that closes with a record unsaved hands it to the page, whose
// own timer saves it.
TEST_F(DailyRetryTest, ARecordAClosingEngineCouldNotSaveIsSavedByThePage) {
  Books page;
  done_today(acc, "777");
  read_only(true);
  c._persist_daily_state();
  page.daily._take_unsaved(c.daily);
  EXPECT_EQ(c.daily.unsaved_count(), 0u);
  EXPECT_EQ(page.daily.unsaved_count(), 1u);
  read_only(false);
  (void)page._page_pass_before_render();
  EXPECT_FALSE(on_file("id:777")["fields"]["_call_completed_day"].is_null());
}

}  // namespace
}  // namespace frontdesk::hosting::test
