// The page controller's housekeeping on its own timer and the view it
// publishes, on a plain controller.
#include <gtest/gtest.h>

#include "hosting/hosting_controller.h"
#include "tests/hosting/session_fixture.h"

namespace fdtest {
namespace {

TEST(Housekeeping, EachPassPublishesANewViewWithItsRevision) {
  HostingRig rig;
  HostingController c;
  c.services = rig.services();
  const auto before = c.page_view();
  EXPECT_EQ(before->revision, 0u);
  c._page_changed();
  c.start_housekeeping();
  const auto first = c.page_view();
  EXPECT_NE(first, before);
  EXPECT_EQ(first->revision, c.page_revision());
  EXPECT_FALSE(first->running);
  EXPECT_FALSE(first->paused);
  EXPECT_EQ(rig.scheduler->pending_delays(), (std::vector<long long>{400}));
  c.start_housekeeping();  // armed: no second loop
  EXPECT_EQ(rig.scheduler->pending(), 1u);

  c.pause.host_paused = true;
  c._page_changed();
  rig.scheduler->advance(400);
  const auto second = c.page_view();
  EXPECT_TRUE(second->paused);
  EXPECT_GT(second->revision, first->revision);
  EXPECT_FALSE(first->paused) << "a published view never changes";
  EXPECT_EQ(rig.scheduler->pending(), 1u);

  // Hidden: the loop ends at its next pass; closing cancels it at once.
  c._hidden = true;
  rig.scheduler->advance(400);
  EXPECT_EQ(rig.scheduler->pending(), 0u);
  EXPECT_FALSE(c._housekeeping_job);
  c._hidden = false;
  c.start_housekeeping();
  EXPECT_EQ(rig.scheduler->pending(), 1u);
  c._stop_for_close();
  EXPECT_EQ(rig.scheduler->pending(), 0u);
}

TEST(Housekeeping, AnAccountsBlockIsReadUnderTheStateLock) {
  HostingRig rig;
  HostingController c;
  c.services = rig.services();
  const AccountEntry a{"A", "窗口A", 100, "", "", ""};
  EXPECT_FALSE(c.account_block(a).blocked) << "never activated";
  c.install_entries({frontdesk::hosting::HostedEntry{a, std::nullopt, ""}});
  auto ctx = c.stored_context(a);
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
