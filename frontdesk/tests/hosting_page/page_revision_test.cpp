// The automation window as the main window opens it, on the fake clock: its
// loop draws when a controller's revision moved, the clock-bound parts once a
// second, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "common/clock.h"
#include "hosting_page/account_table.h"
#include "hosting/hosting_controller.h"
#include "hosting/page_coordinator.h"
#include "hosting_page/hosting_window.h"
#include "os_bridge/sim_desktop.h"
#include "program/open_hosting.h"
#include "shell/main_window.h"
#include "testing/desk_window.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"
#include "ui_kit/status_strip.h"

namespace frontdesk::hosting {
namespace {

struct Page : testkit::DeskWindow {
  testkit::ScopedFakeClock clock;
  os_bridge::ScopedSimDesktop desk;
  HostingWindow* page = nullptr;

  Page() {
    build([](shell::MainWindowOptions& o) { o.screen_size = testkit::full_hd_screen; });
    desk->add_process(77, "C:\\MuMu\\shell\\MuMuPlayer.exe");
    desk->add_window("MuMu-2", {0, 0, 900, 600}, std::nullopt, 77);
    desk->add_window("MuMu-3", {0, 0, 900, 600}, std::nullopt, 77);
    window->settings.hosting_windows = Json::array({"MuMu-2", "MuMu-3"});
    page = open_hosting_window(*window);
    page->resize(1280, 780);
    // The first passes store the snapshots they built.
    for (int i = 0; i < 3; ++i) tick();
  }
  ~Page() { window.reset(); }
  HostingController& c() { return page->controller(); }
  const ControllerParts& cp() { return page->coordinator().page_parts(); }
  frontdesk::hosting::PageCoordinator& coord() { return page->coordinator(); }
  HostingWindow::AccountTable& t() { return page->account_view(); }
  // One pass of the page's loop; the fake clock stands still.
  void tick() { sched.advance(400); }
  const AccountRow& row(std::size_t i) {
    const auto entries = cp().identities.hosted_entries();
    return t().rows.at(account_ckey(entries.at(i).entry));
  }
  std::vector<std::string> lines(std::size_t i, int cell) { return row(i).cells.at(cell)->lines(); }
  std::vector<std::string> timer_texts() {
    std::vector<std::string> out;
    for (QLabel* l : page->detail_timers_box()->findChildren<QLabel*>())
      if (!l->isHidden() && l->objectName() != "detail_timer_empty") out.push_back(l->text().toStdString());
    return out;
  }
};

struct Counts {
  int renders, clock_renders, built, painted;
  bool operator==(const Counts&) const = default;
};
Counts counts(const HostingWindow::AccountTable& t) {
  return {t.renders, t.clock_renders, t.rows_built, t.rows_painted};
}
std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << "renders " << c.renders << ", clock " << c.clock_renders << ", built " << c.built << ", painted "
            << c.painted;
}

TEST(PageRevision, AnUnchangedRevisionDrawsNothingAndRebuildsNoRow) {
  Page p;
  ASSERT_EQ(p.t().rows.size(), 2u);
  EXPECT_EQ(p.page->lbl_account_count()->text(), "2 个窗口 · 2 个账号");
  const Counts before = counts(p.t());
  for (int i = 0; i < 10; ++i) p.tick();
  EXPECT_EQ(counts(p.t()), before) << "ten passes with nothing changed";
  // Storing the snapshot a controller already has (an engine's merge) is no change.
  const std::string key = account_ckey(p.cp().identities.hosted_entries().front().entry);
  const std::uint64_t revision = p.c().kernel().revision();
  p.cp().snapshots.store_snapshot(key, *p.cp().snapshots.snapshot_of(key));
  EXPECT_EQ(p.c().kernel().revision(), revision);
  // A second passing redraws only the clock-bound parts.
  p.clock->advance(1.0);
  p.tick();
  p.tick();
  EXPECT_EQ(counts(p.t()), (Counts{before.renders, before.clock_renders + 1, before.built, before.painted}));
}

TEST(PageRevision, EachKindOfChangeIsShownAtTheNextPass) {
  Page p;
  const Counts start = counts(p.t());

  // An account's state, as the session reports it: only its row is painted.
  p.cp().intake.on_progress(Json{{"current", 120}, {"march_queue", {1, 3}}});
  EXPECT_NE(p.lines(0, 1).front(), "120/325") << "drawn by the loop, not by the report";
  p.tick();
  EXPECT_EQ(p.lines(0, 1), (std::vector<std::string>{"120/325", "行军 1/3"}));
  EXPECT_EQ(p.t().rows_painted, start.painted + 1);
  EXPECT_EQ(p.t().rows_built, start.built);
  EXPECT_EQ(p.t().renders, start.renders + 1);

  // A detail of the shown account: its resources and its name.
  ProfileRecord prof;
  prof.name = "北境之王";
  prof.kingdom = "1234";
  p.cp().intake.on_profile(prof);
  p.cp().intake.on_resources({{"肉", "12.5亿", std::nullopt, std::nullopt}});
  p.tick();
  EXPECT_EQ(p.page->lbl_detail_title()->text(), "北境之王");
  EXPECT_EQ(p.page->detail_res_labels().at("生肉")->text(), "12.5亿");
  EXPECT_EQ(p.lines(0, 0).front(), "北境之王");
  EXPECT_EQ(p.t().rows_built, start.built);

  // A countdown moves with the clock alone, without a whole pass.
  p.cp().intake.on_progress(Json{{"pet_deadline", common::now() + 125}});
  p.tick();
  ASSERT_EQ(p.timer_texts().size(), 2u);
  EXPECT_EQ(p.timer_texts()[1], "剩 00:02:05");
  const int renders = p.t().renders;
  p.clock->advance(5.0);
  p.tick();
  EXPECT_EQ(p.timer_texts()[1], "剩 00:02:00");
  EXPECT_EQ(p.t().renders, renders);

  // The row's own pause button, clicked: the pause is asked at once, the
  // loop's next pass draws it.
  QPushButton* pause = p.row(1).pause_btn;
  QTest::mouseClick(pause, Qt::LeftButton);
  EXPECT_EQ(p.row(1).pause_btn->text(), "暂停");
  p.tick();
  EXPECT_EQ(p.row(1).pause_btn->text(), "继续");
  EXPECT_EQ(p.lines(1, 2).front(), "已暂停");

  // The list's structure: one window left, its rows built anew.
  WindowRecord kept;
  kept.hwnd = p.cp().identities.hosted_entries().front().entry.hwnd;
  kept.title = "MuMu-2";
  ASSERT_TRUE(p.cp().roster.confirm_windows({kept}).ok);
  const int built = p.t().rows_built;
  p.tick();
  EXPECT_EQ(p.page->lbl_account_count()->text(), "1 个窗口 · 1 个账号");
  EXPECT_EQ(p.t().rows.size(), 1u);
  EXPECT_EQ(p.t().rows_built, built + 1);
}

// The stamina estimate grows with the clock alone (12 an hour): the row and
// the detail panel show the same figure at every second, with no change
// reported in between.
TEST(PageRevision, TheRowAndThePanelShowOneStaminaEstimateAsTheClockMoves) {
  Page p;
  p.cp().intake.on_progress(Json{{"stamina", 129}, {"stamina_at", common::now() - 290}});
  p.tick();
  auto row_stamina = [&] { return p.lines(0, 0).at(1); };
  auto panel = [&] { return p.page->lbl_detail_meta()->text().toStdString(); };
  ASSERT_NE(row_stamina().find("体力 129"), std::string::npos) << row_stamina();
  ASSERT_NE(panel().find("体力 129"), std::string::npos) << panel();
  const Counts before = counts(p.t());
  p.clock->advance(20.0);  // 129 + 310 s of 12 an hour: 130
  p.tick();
  EXPECT_NE(panel().find("体力 130"), std::string::npos) << panel();
  EXPECT_NE(row_stamina().find("体力 130"), std::string::npos) << row_stamina();
  EXPECT_EQ(p.t().renders, before.renders) << "no change was reported: a clock pass";
  EXPECT_EQ(p.t().rows_built, before.built);
  EXPECT_EQ(p.t().rows_painted, before.painted + 1) << "only the row whose estimate moved";
  p.clock->advance(1.0);
  p.tick();
  EXPECT_EQ(p.t().rows_painted, before.painted + 1) << "an estimate that stands paints nothing";
}

// What the page shows is a view the coordinator builds and publishes with
// the revision it read: its own housekeeping publishes it, a published view stays as
// it was, and the page's widgets say what the view says.
TEST(PageRevision, TheCoordinatorPublishesWhatThePageShows) {
  Page p;
  const std::string key = account_ckey(p.cp().identities.hosted_entries().front().entry);
  auto row_of = [&](const PageView& v) {
    const auto it = std::find_if(v.rows.begin(), v.rows.end(), [&](const auto& r) { return r.ckey == key; });
    return it == v.rows.end() ? AccountRowView{} : *it;
  };
  p.cp().intake.on_progress(Json{{"current", 120}, {"march_queue", {1, 3}}});
  const std::uint64_t revision = p.c().kernel().revision();
  p.coord()._housekeeping();  // the coordinator's own pass, without the page's
  const std::shared_ptr<const PageView> v = p.coord().page_view();
  EXPECT_EQ(v->revision, revision);
  ASSERT_EQ(v->rows.size(), 2u);
  EXPECT_EQ(row_of(*v).values[1], (CellText{"120/325", "行军 1/3"}));
  EXPECT_EQ(v->account_count, "2 个窗口 · 2 个账号");
  EXPECT_EQ(v->focus, key) << "the hosted account is focused";
  EXPECT_FALSE(v->detail.head.none);
  EXPECT_EQ(v->detail.exceptions_title, row_of(*v).title);
  ASSERT_EQ(v->strip.cells.size(), 4u);
  EXPECT_EQ(v->strip.cells[0].value, "未开始");

  p.tick();
  EXPECT_EQ(p.lines(0, 1), (std::vector<std::string>{"120/325", "行军 1/3"}));
  EXPECT_EQ(p.page->lbl_account_count()->text(), QString::fromStdString(v->account_count));
  EXPECT_EQ(p.page->status_strip()->box("state")->value_text(), "未开始");

  p.cp().intake.on_progress(Json{{"current", 200}});
  p.coord()._housekeeping();
  EXPECT_EQ(row_of(*v).values[1].first, "120/325") << "a published view is never changed";
  EXPECT_EQ(row_of(*p.coord().page_view()).values[1].first, "200/325");
  EXPECT_GT(p.coord().page_view()->revision, revision);
}

TEST(PageRevision, TheEnginesRevisionsCountWithThePages) {
  Page p;
  auto engine = std::make_shared<HostingController>();
  p.coord().pool._engines.push_back(engine);
  p.tick();
  const int renders = p.t().renders;
  p.tick();
  EXPECT_EQ(p.t().renders, renders);
  engine->kernel().changed();
  p.tick();
  EXPECT_EQ(p.t().renders, renders + 1) << "an engine's change draws the page";
  p.coord().pool._engines.clear();
}

// An engine hosting the page's account, planning it again every tick while
// it waits: nothing is drawn; its state, written as the standby note writes
// it (no revision of its own), shows at the next pass.
TEST(PageRevision, AnEnginesWaitingDrawsNothingAndItsNewStateShowsAtTheNextPass) {
  Page p;
  const AccountEntry hosted = p.cp().identities.hosted_entries().front().entry;
  // The engines as the master switch builds them, left unkicked (no scheduler
  // while they are made), so they only wait.
  HostingServices& services = p.c().services;
  const std::shared_ptr<ui_kit::Scheduler> scheduler = std::move(services.scheduler);
  p.coord().pool._start_concurrent();
  services.scheduler = scheduler;
  ASSERT_EQ(p.coord().pool._engines.size(), 2u);
  std::shared_ptr<HostingController> engine = p.coord().pool._engine_for_key(account_ckey(hosted));
  ASSERT_TRUE(engine);
  p.tick();
  p.tick();
  const Counts before = counts(p.t());
  for (int i = 0; i < 5; ++i) {
    engine->engine()._activate_account(hosted);
    p.tick();
  }
  EXPECT_EQ(counts(p.t()), before) << "an engine waiting with nothing new";

  std::shared_ptr<rota_engine::AccountContext> ctx = engine->kernel().stored_context(hosted);
  ASSERT_TRUE(ctx);
  {
    std::lock_guard guard(engine->kernel().lock());
    ctx->host_msg = "正在读取资源";
  }
  p.tick();
  EXPECT_EQ(p.lines(0, 2).front(), "正在读取资源");
  EXPECT_EQ(p.t().renders, before.renders + 1);
  p.coord().pool._engines.clear();
}

}  // namespace
}  // namespace frontdesk::hosting
