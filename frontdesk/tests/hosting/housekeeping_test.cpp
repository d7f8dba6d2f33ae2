// The page coordinator's housekeeping on its own timer and the view it
// publishes, over a plain controller.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "hosting/hosting_controller.h"
#include "hosting/page_coordinator.h"
#include "tests/hosting/session_fixture.h"

namespace fdtest {
namespace {

TEST(Housekeeping, EachPassPublishesANewViewWithItsRevision) {
  HostingRig rig;
  const frontdesk::hosting::BuiltController built_held = HostingController::build();
  const auto& held = built_held.controller;
  const frontdesk::hosting::ControllerParts& held_parts = built_held.parts;
  HostingController& c = *held;
  c.services = rig.services();
  frontdesk::hosting::PageCoordinator page{built_held};
  const auto before = page.page_view();
  EXPECT_EQ(before->revision, 0u);
  c.kernel().changed();
  page.start_housekeeping();
  const auto first = page.page_view();
  EXPECT_NE(first, before);
  EXPECT_EQ(first->revision, c.kernel().revision());
  EXPECT_FALSE(first->running);
  EXPECT_FALSE(first->paused);
  EXPECT_EQ(rig.scheduler->pending_delays(), (std::vector<long long>{400}));
  page.start_housekeeping();  // armed: no second loop
  EXPECT_EQ(rig.scheduler->pending(), 1u);

  held_parts.pause.host_paused = true;
  c.kernel().changed();
  rig.scheduler->advance(400);
  const auto second = page.page_view();
  EXPECT_TRUE(second->paused);
  EXPECT_GT(second->revision, first->revision);
  EXPECT_FALSE(first->paused) << "a published view never changes";
  EXPECT_EQ(rig.scheduler->pending(), 1u);

  // Hidden: the loop ends at its next pass; closing cancels it at once.
  page.hidden = true;
  rig.scheduler->advance(400);
  EXPECT_EQ(rig.scheduler->pending(), 0u);
  EXPECT_FALSE(page.housekeeping_armed());
  page.hidden = false;
  page.start_housekeeping();
  EXPECT_EQ(rig.scheduler->pending(), 1u);
  page.stop_for_close();
  EXPECT_EQ(rig.scheduler->pending(), 0u);
}

// The paint loop is one loop however often it is armed, and a coordinator
// that goes leaves no pass behind on the page's timer.
TEST(Housekeeping, ThePaintLoopIsOneAndEndsWithItsCoordinator) {
  HostingRig rig;
  const frontdesk::hosting::BuiltController built_held = HostingController::build();
  const auto& held = built_held.controller;
  held->services = rig.services();
  int passes = 0;
  {
    frontdesk::hosting::PageCoordinator page{built_held};
    page.arm_paint([&] { ++passes; });
    page.arm_paint([&] { ++passes; });
    EXPECT_EQ(rig.scheduler->pending(), 1u);
    rig.scheduler->advance(400);
    EXPECT_EQ(passes, 1);
    EXPECT_FALSE(page.paint_armed()) << "a pass that does not re-arm ends the loop";
    page.hidden = true;
    page.arm_paint([&] { ++passes; });
    EXPECT_FALSE(page.paint_armed()) << "a hidden page arms nothing";
    page.hidden = false;
    page.start_housekeeping();
    page.arm_paint([&] { ++passes; });
    EXPECT_EQ(rig.scheduler->pending(), 2u);
  }
  EXPECT_EQ(rig.scheduler->pending(), 0u);
  rig.scheduler->advance(1200);
  EXPECT_EQ(passes, 1);
}

// The page's engines are its coordinator's: lent to the controller for the
// coordinator's life, to one coordinator only, and a preflight whose pool
// went before its answer came back starts nothing.
TEST(Housekeeping, ThePagesEnginesAreItsCoordinatorsForItsLifeOnly) {
  HostingRig rig;
  const frontdesk::hosting::BuiltController built_held = HostingController::build();
  const auto& held = built_held.controller;
  HostingController& c = *held;
  c.services = rig.services();
  c.window_exists = [] { return true; };
  const AccountEntry a{"A", "窗口A", 100, "", "", ""};
  c.install_entries({frontdesk::hosting::HostedEntry{a, std::nullopt, ""}});
  EXPECT_EQ(c.page_pool(), nullptr);
  {
    auto page = std::make_unique<frontdesk::hosting::PageCoordinator>(built_held);
    EXPECT_EQ(c.page_pool().get(), &page->pool);
    EXPECT_THROW(frontdesk::hosting::PageCoordinator{built_held}, std::logic_error) << "one page per controller";
    EXPECT_EQ(c.page_pool().get(), &page->pool);
    c._toggle_hosting();
    EXPECT_TRUE(page->pool.preflight_busy());
    page->pool.join_preflight();
    ASSERT_EQ(rig.jobs.size(), 1u) << "the preflight's answer waits for the UI thread";
  }
  EXPECT_EQ(c.page_pool(), nullptr) << "the controller outlives its page without engines";
  rig.run_jobs();
  EXPECT_TRUE(c._live_engines().empty());
  EXPECT_EQ(rig.scheduler->pending(), 0u) << "no kick of an engine of a pool that is gone";
  EXPECT_THROW(c._toggle_hosting(), std::logic_error) << "a page's controller hosts only through its engines";

  frontdesk::hosting::PageCoordinator again{built_held};
  c._toggle_hosting();
  again.pool.join_preflight();
  rig.run_jobs();
  EXPECT_EQ(c._live_engines().size(), 1u) << "a new page hosts through its own engines";
  c._stop();
  for (const auto& e : again.pool._engines) EXPECT_TRUE(e->stop_and_join(5));
}

// The shield guard's thread lists the page's engines while the page may go
// on the UI thread: a pool in use stays whole until its user lets it go.
TEST(Housekeeping, APoolInUseOutlivesAPageThatGoes) {
  const frontdesk::hosting::BuiltController built_held = HostingController::build();
  const auto& held = built_held.controller;
  auto page = std::make_unique<frontdesk::hosting::PageCoordinator>(built_held);
  const std::shared_ptr<frontdesk::hosting::EnginePool> lent = held->page_pool();
  ASSERT_EQ(lent.get(), &page->pool);
  page.reset();
  EXPECT_EQ(held->page_pool(), nullptr) << "the controller has no engines once its page went";
  EXPECT_TRUE(lent->_live_engines_threadsafe().empty()) << "the list in progress ends on a whole pool";
  EXPECT_TRUE(held->_live_engines_threadsafe().empty());
}

TEST(Housekeeping, AnAccountsBlockIsReadUnderTheStateLock) {
  HostingRig rig;
  HostingController c;
  c.services = rig.services();
  const AccountEntry a{"A", "窗口A", 100, "", "", ""};
  EXPECT_FALSE(c.account_block(a).blocked) << "never activated";
  c.install_entries({frontdesk::hosting::HostedEntry{a, std::nullopt, ""}});
  auto ctx = c.kernel().stored_context(a);
  ASSERT_TRUE(ctx);
  EXPECT_FALSE(c.account_block(a).blocked);
  ctx->_account_blocked = true;
  EXPECT_TRUE(c.account_block(a).blocked);
  EXPECT_FALSE(c.account_block(a).recover_planned);
  ctx->_recover_at = 123;
  EXPECT_TRUE(c.account_block(a).recover_planned);
}

}  // namespace
}  // namespace fdtest
