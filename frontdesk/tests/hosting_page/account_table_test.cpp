// The account table and the detail panel offscreen, from fake snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "common/clock.h"
#include "hosting_dialogs/account_scan_dialog.h"
#include "hosting_page/account_table.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "look/palette.h"
#include "look/widget_helpers.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "tests/hosting_page/fake_page_controller.h"
#include "tests/look/manual_scheduler.h"

namespace frontdesk::hosting {
namespace {

using look::P;

constexpr const char* PRESETS = R"([{"id":"default","name":"默认配置"},{"id":"preset_2","name":"夜间"}])";

AccountEntry entry(long long hwnd, std::string title, std::string label, std::string role = "",
                   std::string package = "") {
  AccountEntry a;
  a.hwnd = hwnd;
  a.title = std::move(title);
  a.label = std::move(label);
  a.role = std::move(role);
  if (!package.empty()) {
    a.package = package;
    a.app_slot = package;
  }
  return a;
}

autopilot::QueueItem queue_item(std::string group, std::string name, std::string status,
                                std::optional<double> deadline = std::nullopt) {
  autopilot::QueueItem it;
  it.group = std::move(group);
  it.name = std::move(name);
  it.status = std::move(status);
  it._deadline = deadline;
  return it;
}

struct Table : ::testing::Test {
  std::shared_ptr<testkit::FakeClock> clock = std::make_shared<testkit::FakeClock>();
  std::shared_ptr<common::Clock> previous;
  BuiltController built = HostingController::build();
  std::shared_ptr<HostingController>& c = built.controller;
  const ControllerParts& cp = built.parts;
  std::unique_ptr<HostingWindow> w;
  int saves = 0;

  void SetUp() override {
    fdtest::qt_app();
    previous = common::set_clock(clock);
    c->kernel().presets = fdtest::shared_presets(PRESETS, &saves);
  }
  void TearDown() override {
    w.reset();
    QCoreApplication::processEvents();
    common::set_clock(previous);
  }
  void host(std::vector<AccountEntry> accounts) { c->kernel().state().accounts = std::move(accounts); }
  void open() {
    w = std::make_unique<HostingWindow>(built, nullptr);
    w->show_initial_mode();
    w->resize(1280, 780);
  }
  HostingWindow::AccountTable& t() { return w->account_view(); }
  AccountSnapshot snap_of(const AccountEntry& a) {
    return cp.snapshots.snapshot_of(account_ckey(a)).value_or(AccountSnapshot{});
  }
  void put(const AccountEntry& a, const std::function<void(AccountSnapshot&)>& edit) {
    AccountSnapshot s = snap_of(a);
    edit(s);
    cp.snapshots.store_snapshot(account_ckey(a), s);
  }
  AccountRow& row(const AccountEntry& a) { return t().rows.at(account_ckey(a)); }
  std::vector<std::string> cell_lines(const AccountEntry& a, int cell) { return row(a).cells.at(cell)->lines(); }
  std::vector<std::string> texts_in(QWidget* box, const char* name) {
    std::vector<std::string> out;
    for (QLabel* l : box->findChildren<QLabel*>(name))
      if (!l->isHidden()) out.push_back(l->text().toStdString());
    return out;
  }
};

TEST_F(Table, NothingHostedShowsTheMessageAndAnEmptyPanel) {
  open();
  w->_render_account_table();
  EXPECT_EQ(w->lbl_account_count()->text(), "0 个窗口 · 0 个账号");
  auto* msg = w->account_table()->findChild<QLabel*>("account_table_empty");
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->text(), "尚未选择托管窗口，请点击右上角「选择模拟器窗口」。");
  EXPECT_TRUE(w->account_table()->findChildren<QFrame*>("account_header").isEmpty());
  EXPECT_TRUE(t().rows.empty());
  EXPECT_EQ(w->focused_account(), "");
  EXPECT_EQ(w->lbl_detail_title()->text(), "未选择账号");
  EXPECT_FALSE(w->btn_detail_exceptions()->isVisibleTo(w.get()));
  EXPECT_EQ(texts_in(w->detail_timers_box(), "detail_timer_empty"), std::vector<std::string>{"暂无进行中的倒计时"});
  EXPECT_EQ(texts_in(w->detail_reminders_box(), "detail_reminder"),
            std::vector<std::string>{"点击中间列表中的账号，在这里查看资源、倒计时和待检查提醒"});
  const int builds = t().builds;
  w->_render_account_table();
  EXPECT_EQ(t().builds, builds);
}

// Each bar: its place in this table, the window's title and scan summary,
// the accent strip 7 px short of the bar's top and bottom; each row's
// buttons end 8 px from its right with no gap on their left.
TEST_F(Table, WindowBarsShowTheirPlaceAndScanSummary) {
  host({entry(909, "模拟器-9", ""), entry(303, "模拟器-3", "")});
  open();
  w->_render_account_table();
  QWidget* box = w->account_table()->widget();
  const QList<QLabel*> numbers = box->findChildren<QLabel*>("window_number");
  ASSERT_EQ(numbers.size(), 2);
  EXPECT_EQ(numbers[0]->text(), "窗口 01");
  EXPECT_EQ(numbers[1]->text(), "窗口 02");
  std::vector<std::string> bars;
  for (auto* cell : box->findChildren<InfoCell*>("window_cell")) bars.push_back(cell->lines().front());
  EXPECT_EQ(bars, (std::vector<std::string>{"模拟器-9  ·  未扫描账号", "模拟器-3  ·  未扫描账号"}));
  const QList<QFrame*> accents = box->findChildren<QFrame*>("window_accent");
  ASSERT_EQ(accents.size(), 2);
  for (QFrame* accent : accents) {
    QLayout* strip = accent->parentWidget()->layout()->itemAt(0)->layout();
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->indexOf(accent), 0);
    EXPECT_EQ(strip->contentsMargins(), QMargins(0, w->_px(7), 0, w->_px(7)));
  }
  for (QFrame* actions : box->findChildren<QFrame*>("row_actions")) {
    const QMargins m = actions->layout()->contentsMargins();
    EXPECT_EQ(m.left(), 0);
    EXPECT_EQ(m.right(), w->_px(8));
  }
  w->grab().save(QString::fromStdString(testkit::picture_file("account_table_window_bars.png")));
}

// The detail panel's reminders leave out a daily card whose count is
// complete, as hosting's own beast rallies make it, and keep one still short.
TEST_F(Table, TheRemindersLeaveOutACardWhoseCountIsComplete) {
  const AccountEntry a = entry(505, "模拟器-5", "");
  host({a});
  c->kernel().state().switches = {{"beast", true}, {"donate", true}};
  put(a, [](AccountSnapshot& s) {
    s.profile = {{"name", "北境之王"}};
    s.daily_tasks = {{"巨兽集结（2/2）", 2, 2, "未完成", std::nullopt},
                     {"联盟捐献（3/5）", 3, 5, "未完成", std::nullopt}};
  });
  open();
  w->_render_account_table();
  w->_focus_account(account_ckey(a));
  const auto lines = texts_in(w->detail_reminders_box(), "detail_reminder");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "待自动完成：联盟捐献(3/5)"), lines.end());
  for (const auto& l : lines) EXPECT_EQ(l.find("巨兽"), std::string::npos) << l;
  QApplication::processEvents();
  w->grab().save(QString::fromStdString(testkit::picture_file("reminders_without_a_complete_count.png")));
}

// A window with nothing imported whose account hosting has scanned: the bar
// says what the window's account scan saved, "未扫描账号", whatever hosting
// read of the account.
TEST_F(Table, TheBarOfAWindowWhoseAccountWasScannedKeepsItsSummary) {
  const AccountEntry a = entry(909, "模拟器-9", "");
  const AccountEntry b = entry(303, "模拟器-3", "");
  host({a, b});
  put(b, [](AccountSnapshot& s) {
    s.state = "待机 · 12:00 保底复扫";
    s.next = "12:00 保底复扫";
  });
  open();
  auto bars = [&] {
    w->_render_account_table();
    std::vector<std::string> out;
    for (auto* cell : w->account_table()->widget()->findChildren<InfoCell*>("window_cell"))
      out.push_back(cell->lines().front());
    return out;
  };
  EXPECT_EQ(bars(), (std::vector<std::string>{"模拟器-9  ·  未扫描账号", "模拟器-3  ·  未扫描账号"}));
  struct Reading {
    const char* what;
    std::function<void(AccountSnapshot&)> put;
  };
  const std::vector<Reading> readings = {
      {"profile",
       [](AccountSnapshot& s) {
         s.profile = {{"name", "北境之王"}};
       }},
      {"daily tasks",
       [](AccountSnapshot& s) {
         s.daily_tasks = {{"签到", 1, 1, "已完成", std::nullopt}};
       }},
      {"town", [](AccountSnapshot& s) { s.town = {queue_item("", "科技研究", "空闲")}; }},
      {"wild", [](AccountSnapshot& s) { s.wild = {queue_item("", "部队1", "空闲")}; }},
      {"resources", [](AccountSnapshot& s) {
         s.resources = Json::array({Json{{"name", "木材"}}});
       }}};
  for (const Reading& r : readings) {
    cp.snapshots.store_snapshot(account_ckey(a), AccountSnapshot{});
    put(a, r.put);
    EXPECT_EQ(bars(), (std::vector<std::string>{"模拟器-9  ·  未扫描账号", "模拟器-3  ·  未扫描账号"})) << r.what;
  }
  w->grab().save(QString::fromStdString(testkit::picture_file("window_bar_of_a_scanned_account.png")));
}

TEST_F(Table, AccountsSharingADisplayTitleKeepARowEach) {
  const AccountEntry a = entry(303, "模拟器-3", "同名", "", "com.a");
  const AccountEntry b = entry(303, "模拟器-3", "同名", "", "com.b");
  host({a, b});
  put(a, [](AccountSnapshot& s) { s.profile = {{"name", "北境之王"}}; });
  put(b, [](AccountSnapshot& s) { s.profile = {{"name", "南国之花"}}; });
  open();
  w->_render_account_table();
  ASSERT_EQ(t().rows.size(), 2u);
  EXPECT_EQ(cell_lines(a, 0).front(), "北境之王");
  EXPECT_EQ(cell_lines(b, 0).front(), "南国之花");
  EXPECT_NE(row(a).frame, row(b).frame);
  // Focusing the second one selects it alone and fills the panel from it.
  w->_focus_account(account_ckey(b));
  EXPECT_EQ(bg_of(row(b).stripe), P().ACCENT);
  EXPECT_EQ(bg_of(row(a).stripe), P().GLASS_CARD2);
  EXPECT_EQ(w->lbl_detail_title()->text(), "南国之花");
  // The shown account's task exceptions open from the panel.
  EXPECT_TRUE(w->btn_detail_exceptions()->isVisibleTo(w.get()));
}

// The pause goes by display title: pausing one of two accounts that share
// one pauses both, each row says so and offers 继续, and the detail panel of
// each tells it was paused on its own; another title's row stays as it was.
TEST_F(Table, APauseOfOneOfTwoSameTitledAccountsHoldsBothRows) {
  const AccountEntry a = entry(303, "模拟器-3", "同名", "", "com.a");
  const AccountEntry b = entry(303, "模拟器-3", "同名", "", "com.b");
  const AccountEntry d = entry(303, "模拟器-3", "别名", "", "com.d");
  host({a, b, d});
  open();
  w->_render_account_table();
  row(b).pause_btn->click();
  w->_render_account_table();
  for (const AccountEntry& e : {a, b}) {
    EXPECT_EQ(cell_lines(e, 2), (std::vector<std::string>{"已暂停", "不执行操作"}));
    EXPECT_EQ(row(e).pause_btn->text(), "继续");
  }
  w->grab().save(QString::fromStdString(testkit::picture_file("two_rows_of_one_title_paused.png")));
  EXPECT_EQ(cell_lines(d, 2).front(), "等待首次扫描");
  EXPECT_EQ(row(d).pause_btn->text(), "暂停");
  auto paused_note = [&] {
    for (const auto& l : texts_in(w->detail_reminders_box(), "detail_reminder"))
      if (l.find("单独暂停") != std::string::npos) return true;
    return false;
  };
  w->_focus_account(account_ckey(d));
  EXPECT_FALSE(paused_note());
  w->_focus_account(account_ckey(a));
  EXPECT_TRUE(paused_note());
  // 继续 on either row resumes both.
  row(a).pause_btn->click();
  w->_render_account_table();
  EXPECT_EQ(row(b).pause_btn->text(), "暂停");
  // The global pause holds every row.
  cp.pause.host_paused = true;
  w->_render_account_table();
  EXPECT_EQ(cell_lines(d, 2).front(), "已暂停");
  EXPECT_EQ(row(d).pause_btn->text(), "继续");
}

// A press on a row's background or a cell focuses its account; one on its
// stripe, its actions frame or the window bar focuses nothing.
TEST_F(Table, OnlyTheRowAndItsCellsTakeTheFocusClick) {
  const AccountEntry a = entry(101, "模拟器-1", "甲");
  const AccountEntry b = entry(202, "模拟器-2", "乙");
  host({a, b});
  open();
  w->show();
  w->_render_account_table();
  const std::string before = w->focused_account().value_or("");
  AccountRow& rb = row(b);
  QTest::mouseClick(rb.stripe, Qt::LeftButton, {}, QPoint(1, rb.stripe->height() / 2));
  QTest::mouseClick(rb.actions, Qt::LeftButton, {},
                    QPoint(rb.preset_menu->geometry().right() + 3, rb.actions->height() / 2));
  QWidget* bar = w->findChildren<QWidget*>("window_bar").back();
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 2));
  EXPECT_EQ(w->focused_account().value_or(""), before);
  QTest::mouseClick(rb.cells.at(1), Qt::LeftButton);
  EXPECT_EQ(w->focused_account(), account_ckey(b));
  QTest::mouseClick(row(a).frame, Qt::LeftButton, {}, QPoint(row(a).frame->width() / 2, 1));
  EXPECT_EQ(w->focused_account(), account_ckey(a));
}

TEST_F(Table, OnlyChangedRowsArePaintedAndTheStructureRebuildsThemAll) {
  const AccountEntry a = entry(101, "模拟器-1", "甲", "甲");
  const AccountEntry b = entry(101, "模拟器-1", "乙", "乙");
  const AccountEntry d = entry(202, "模拟器-2", "");
  host({a, b, d});
  open();
  w->_render_account_table();
  EXPECT_EQ(w->lbl_account_count()->text(), "2 个窗口 · 3 个账号");
  EXPECT_EQ(t().rows_built, 3);
  EXPECT_EQ(t().rows_painted, 3);
  w->_render_account_table();
  EXPECT_EQ(t().rows_painted, 3);
  put(b, [](AccountSnapshot& s) { s.daily_progress = {{"current", 120}}; });
  w->_render_account_table();
  EXPECT_EQ(t().rows_built, 3);
  EXPECT_EQ(t().rows_painted, 4);
  EXPECT_EQ(cell_lines(b, 1), (std::vector<std::string>{"120/325", "—"}));
  // A changed revision alone paints no row whose view stayed.
  c->kernel().changed();
  w->_render_account_table();
  EXPECT_EQ(t().rows_painted, 4);
  // A click on a row repaints every row without rebuilding.
  w->_focus_account(account_ckey(a));
  EXPECT_EQ(t().rows_built, 3);
  EXPECT_EQ(t().rows_painted, 7);
  // The details switch flips its flag and repaints the table the same way.
  w->_toggle_account_details();
  EXPECT_TRUE(w->account_details_expanded);
  EXPECT_EQ(t().rows_painted, 10);
  // A new account changes the structure.
  host({a, b, d, entry(404, "模拟器-4", "")});
  w->_render_account_table();
  EXPECT_EQ(t().rows_built, 7);
  EXPECT_EQ(w->lbl_account_count()->text(), "3 个窗口 · 4 个账号");
}

TEST_F(Table, RowCellsFollowTheSnapshot) {
  const AccountEntry a = entry(101, "模拟器-1", "甲", "甲");
  const AccountEntry b = entry(101, "模拟器-1", "乙", "乙");
  host({a, b});
  c->kernel().state().enabled = true;
  put(a, [](AccountSnapshot& s) {
    s.daily_progress = {{"current", "412"}, {"march_queue", {2, 5}}};
    s.state = "待机（等待下一轮）";
    s.next = "21:30 故障重试";
  });
  put(b, [](AccountSnapshot& s) {
    s.daily_tasks = {{"签到", 1, 1, "已完成", std::nullopt},
                     {"竞技场", 0, 5, "未完成", std::nullopt},
                     {"情报", 0, 3, "可领取", std::nullopt}};
    s.next = "待执行";
  });
  open();
  w->_render_account_table();
  EXPECT_EQ(cell_lines(a, 1), (std::vector<std::string>{"325/325", "行军 2/5"}));
  EXPECT_EQ(look::option(row(a).cells[1]->line(0), "text_color").toStdString(), P().TXT_OK);
  EXPECT_EQ(cell_lines(a, 2), (std::vector<std::string>{"待机中", "下次 21:30 故障重试"}));
  EXPECT_EQ(cell_lines(b, 1), (std::vector<std::string>{"2/3", "—"}));
  EXPECT_EQ(cell_lines(b, 2), (std::vector<std::string>{"等待首次扫描", "待执行"}));
  EXPECT_EQ(cell_lines(b, 0).front(), "当前登录的子账号");
  // The second line says what the account's next text says, hosting on or off.
  struct NextCase {
    std::string next, sub;
  };
  const std::vector<NextCase> nexts = {{"—", ""},
                                       {"执行中", ""},
                                       {"", ""},
                                       {"待执行", "待执行"},
                                       {"08:02 情报刷新", "下次 08:02 情报刷新"},
                                       {"21:30 故障重试", "下次 21:30 故障重试"}};
  for (const bool on : {false, true}) {
    c->kernel().state().enabled = on;
    for (const NextCase& k : nexts) {
      put(a, [&](AccountSnapshot& s) { s.next = k.next; });
      w->_render_account_table();
      EXPECT_EQ(cell_lines(a, 2), (std::vector<std::string>{"待机中", k.sub})) << on << " " << k.next;
    }
  }
  EXPECT_EQ(row(a).pause_btn->text(), "暂停");
  EXPECT_EQ(row(a).preset_menu->currentText(), "默认配置");
  // Unicode digits count by their value.
  put(a, [](AccountSnapshot& s) { s.daily_progress = {{"current", "３２０"}}; });
  put(b, [](AccountSnapshot& s) { s.daily_progress = {{"current", "３２５"}}; });
  w->_render_account_table();
  EXPECT_EQ(cell_lines(a, 1), (std::vector<std::string>{"３２０/325", "—"}));
  EXPECT_EQ(cell_lines(b, 1), (std::vector<std::string>{"325/325", "已完成"}));
  // Points of more digits than the integer holds are past the cap: complete,
  // as text or as a number; one digit short of that is read as it stands,
  // and text that is not digits only is no points.
  struct PointsCase {
    Json current;
    std::vector<std::string> cell;
  };
  const std::vector<PointsCase> points = {
      {"99999999999999999999", {"325/325", "已完成"}},
      {Json::parse("18446744073709551615"), {"325/325", "已完成"}},
      {"9223372036854775807", {"325/325", "已完成"}},
      {"00000000000000000000120", {"00000000000000000000120/325", "—"}},
      {"12a", {"—", "未读取"}},
      {"3_25", {"—", "未读取"}},
      {" 325", {"—", "未读取"}},
      {"+325", {"—", "未读取"}},
  };
  for (const PointsCase& k : points) {
    put(a, [&](AccountSnapshot& s) { s.daily_progress = {{"current", k.current}}; });
    w->_render_account_table();
    EXPECT_EQ(cell_lines(a, 1), k.cell) << k.current.dump();
  }
  // Two roles of one window: a switch button and the whole-window menu.
  EXPECT_NE(w->account_table()->findChild<QPushButton*>("btn_switch_role"), nullptr);
  EXPECT_NE(w->account_table()->findChild<QComboBox*>("window_preset_menu"), nullptr);
}

// Before the first start the rows name nothing next: the restore built each
// account's snapshot with hosting off and nothing read, and the first alarm
// would be the rescan an hour from whenever the row is drawn. An alarm at a
// time of its own (the bear hunt) is named; once something of the page's
// account was read (hosting was stopped after a scan), so is the rescan.
TEST_F(Table, BeforeTheFirstStartTheRowsNameNothingNext) {
  testkit::ScopedTimeZone tz("UTC");
  clock->set_now(testkit::local_at(2026, 3, 1, 14, 15));
  const AccountEntry a = entry(301, "模拟器-1", "");
  const AccountEntry b = entry(302, "模拟器-2", "");
  c->install_entries({HostedEntry{a, std::nullopt, ""}, HostedEntry{b, std::nullopt, ""}});
  open();
  w->_render_account_table();
  for (const AccountEntry& e : {a, b}) {
    EXPECT_EQ(snap_of(e).next, "—") << e.title;
    EXPECT_EQ(cell_lines(e, 2), (std::vector<std::string>{"等待首次扫描", ""})) << e.title;
  }
  QApplication::processEvents();
  w->grab().save(QString::fromStdString(testkit::picture_file("rows_before_the_first_start.png")));
  // A bear hunt switched on comes at its own time: the row names it.
  const double hunt = testkit::local_at(2026, 3, 1, 15, 0);
  c->books_root.bear_event = [hunt](double) {
    return BooksRoot::BearEvent{std::nullopt, "2026-03-01", hunt, hunt + 1800};
  };
  w->switch_box("bear")->click();
  w->_render_account_table();
  EXPECT_EQ(cell_lines(a, 2), (std::vector<std::string>{"等待首次扫描", "下次 14:50 打熊准备"}));
  QApplication::processEvents();
  w->grab().save(QString::fromStdString(testkit::picture_file("rows_before_the_first_start_with_the_bear_hunt.png")));
  w->switch_box("bear")->click();
  w->_render_account_table();
  ASSERT_EQ(cell_lines(a, 2), (std::vector<std::string>{"等待首次扫描", ""}));
  c->kernel().active()._last_run["scan"] = clock->now();
  c->kernel().active().host_profile = {{"name", "北境之王"}};
  clock->advance(60);
  w->_render_account_table();
  EXPECT_EQ(cell_lines(a, 2), (std::vector<std::string>{"等待首次扫描", "下次 15:15 保底复扫"}));
}

TEST_F(Table, ARoleOfTheSwitchMenuIsAskedForItsOwnWindow) {
  const AccountEntry a = entry(101, "模拟器-1", "甲", "甲");
  const AccountEntry b = entry(101, "模拟器-1", "乙", "乙");
  const AccountEntry d = entry(202, "模拟器-2", "");
  host({d, a, b});
  // A switch is only asked for while hosting runs.
  {
    std::lock_guard guard(c->kernel().lock());
    c->kernel().state().enabled = true;
  }
  open();
  w->_render_account_table();
  auto* sw = w->account_table()->findChild<QPushButton*>("btn_switch_role");
  ASSERT_NE(sw, nullptr);
  // The items follow the account list; each asks for its own role on window 101.
  const std::vector<AccountEntry> roles = {a, b};
  for (int i : {1, 0}) {
    sw->click();
    QMenu* menu = w->last_menu();
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    const AccountEntry& wanted = roles[i];
    const auto it = actions.begin() + i;
    (*it)->trigger();
    EXPECT_EQ(cp.pause.take_switch(), std::make_optional(std::pair<long long, std::string>(101, account_ckey(wanted))));
    EXPECT_EQ(cp.pause.take_switch(), std::nullopt);
    menu->close();
  }
}

TEST_F(Table, TheSwitchMenuNamesAnAppSlotByItsApp) {
  c->kernel().presets->hosting_apps["模拟器-3"] =
      Json::parse(R"({"apps":[{"package":"com.gof.china","label":"国服","selected":true},
                                                                 {"package":"com.gof.global","label":"国际服","selected":true}]})");
  c->kernel().presets->hosting_roles["模拟器-3@com.gof.china"] =
      Json::parse(R"({"roles":[{"name":"甲","kingdom":"1","selected":true}]})");
  c->install_entries(cp.roster._expand_roles({303, "模拟器-3", 0, 0, ""}));
  {
    std::lock_guard guard(c->kernel().lock());
    c->kernel().state().enabled = true;
  }
  open();
  w->show();
  w->_render_account_table();
  auto* sw = w->account_table()->findChild<QPushButton*>("btn_switch_role");
  ASSERT_NE(sw, nullptr);
  // The menu opens at the pointer, not under the button.
  QCursor::setPos(120, 90);
  sw->click();
  QMenu* menu = w->last_menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->pos(), QCursor::pos());
  EXPECT_NE(menu->pos(), sw->mapToGlobal(QPoint(0, sw->height())));
  std::vector<std::string> names;
  for (QAction* a : menu->actions()) names.push_back(a->text().toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"国服 · 甲", "国际服"}));
  // No frame: the menu's own colour reaches its edge.
  const QImage shot = menu->grab().toImage();
  EXPECT_EQ(shot.pixelColor(0, 0), QColor("#24242b"));
  EXPECT_EQ(shot.pixelColor(shot.width() - 1, shot.height() - 1), QColor("#24242b"));
  shot.save(QString::fromStdString(testkit::picture_file("switch_menu_app_slots.png")));
  menu->close();
}

TEST_F(Table, AWindowWithAQueuedRoleListWaits) {
  // The window's roles come from its saved list, which is saved again while a task runs.
  c->kernel().presets->hosting_roles["模拟器-1"] = Json::parse(R"({"roles":[{"name":"甲","kingdom":"1","selected":true},
                                                                  {"name":"乙","kingdom":"1","selected":true}]})");
  const std::vector<HostedEntry> listed = cp.roster._expand_roles({101, "模拟器-1", 0, 0, ""});
  ASSERT_EQ(listed.size(), 2u);
  const AccountEntry a = listed[0].entry;
  const AccountEntry b = listed[1].entry;
  const AccountEntry d = entry(202, "模拟器-2", "");
  host({a, b, d});
  put(a, [](AccountSnapshot& s) { s.state = "空闲"; });
  WindowRecord pending_window;
  pending_window.hwnd = 101;
  pending_window.title = "模拟器-1";
  c->_pending_roles.push_back({101, pending_window});
  open();
  w->_render_account_table();
  EXPECT_EQ(cell_lines(a, 2), (std::vector<std::string>{"名单已保存", "当前任务结束后生效"}));
  EXPECT_FALSE(row(a).pause_btn->isEnabled());
  EXPECT_FALSE(row(b).pause_btn->isEnabled());
  EXPECT_TRUE(row(d).pause_btn->isEnabled());
  EXPECT_EQ(w->account_table()->findChild<QPushButton*>("btn_switch_role"), nullptr);
  // Once applied, the window's structure changes and its rows are built anew.
  const int built = t().rows_built;
  c->_pending_roles.clear();
  w->_render_account_table();
  EXPECT_EQ(t().rows_built, built + 3);
  EXPECT_TRUE(row(a).pause_btn->isEnabled());
  EXPECT_EQ(cell_lines(a, 2).front(), "空闲");
  EXPECT_NE(w->account_table()->findChild<QPushButton*>("btn_switch_role"), nullptr);
}

// A bar's buttons by its window's entries: one account, only 账号扫描; two of
// which one takes turns, the whole-window preset menu too; two that take
// turns, 切号 as well.
TEST_F(Table, ABarOffersItsButtonsByItsWindowsEntries) {
  host({entry(101, "模拟器-1", ""), entry(202, "模拟器-2", "甲", "1:甲"), entry(202, "模拟器-2", "乙"),
        entry(303, "模拟器-3", "丙", "1:丙"), entry(303, "模拟器-3", "丁", "1:丁")});
  open();
  w->_render_account_table();
  QWidget* box = w->account_table()->widget();
  std::vector<std::vector<std::string>> bars;
  for (QFrame* bar : box->findChildren<QFrame*>("window_bar")) {
    std::vector<std::string> names;
    for (QWidget* child : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!child->objectName().isEmpty() && child->objectName() != "window_accent" &&
          child->objectName() != "window_number" && child->objectName() != "window_cell")
        names.push_back(child->objectName().toStdString());
    std::sort(names.begin(), names.end());
    bars.push_back(names);
  }
  EXPECT_EQ(bars,
            (std::vector<std::vector<std::string>>{{"btn_account_scan"},
                                                   {"btn_account_scan", "window_preset_menu"},
                                                   {"btn_account_scan", "btn_switch_role", "window_preset_menu"}}));
}

TEST_F(Table, ThePulseBelongsToItsStripe) {
  const AccountEntry a = entry(101, "模拟器-1", "甲");
  host({a});
  open();
  w->_render_account_table();
  AccountRowView v = *row(a).painted;
  v.active = true;
  paint_account_row(row(a), v);
  QPointer<Pulse> pulse = row(a).pulse;
  ASSERT_FALSE(pulse.isNull());
  EXPECT_EQ(pulse->parent(), row(a).stripe);
  EXPECT_EQ(bg_of(row(a).frame), P().ACCENT_SOFT);
  // Painting the same flags again keeps the running pulse.
  paint_account_row(row(a), v);
  EXPECT_EQ(row(a).pulse.data(), pulse.data());
  // A rebuild destroys the stripe and the pulse with it.
  host({a, entry(202, "模拟器-2", "")});
  w->_render_account_table();
  EXPECT_TRUE(pulse.isNull());
}

// The row's colours by its two flags: active (selected or not) on ACCENT_SOFT
// with an ACCENT stripe; selected alone on GLASS_CARD2 with an ACCENT stripe;
// neither, the stripe the row's own colour.
TEST_F(Table, ARowsColoursFollowItsActiveAndSelectedFlags) {
  const AccountEntry a = entry(101, "模拟器-1", "甲");
  host({a});
  open();
  w->_render_account_table();
  struct Case {
    bool active, selected;
    std::string row, stripe;
    bool pulse;
  } cases[] = {
      {false, false, P().GLASS_CARD2, P().GLASS_CARD2, false}, {false, true, P().GLASS_CARD2, P().ACCENT, false},
      {true, false, P().ACCENT_SOFT, P().ACCENT, true},        {true, true, P().ACCENT_SOFT, P().ACCENT, true},
      {false, true, P().GLASS_CARD2, P().ACCENT, false},
  };
  for (const auto& k : cases) {
    AccountRowView v = *row(a).painted;
    v.active = k.active;
    v.selected = k.selected;
    paint_account_row(row(a), v);
    const std::string what = std::string(k.active ? "active" : "") + (k.selected ? " selected" : "");
    EXPECT_EQ(bg_of(row(a).frame), k.row) << what;
    EXPECT_EQ(bg_of(row(a).actions), k.row) << what;
    if (!k.pulse) {
      EXPECT_EQ(bg_of(row(a).stripe), k.stripe) << what;
    }
    EXPECT_EQ(!row(a).pulse.isNull(), k.pulse) << what;
  }
}

TEST_F(Table, TheDetailPanelReadsTheSnapshotCopies) {
  const double now = clock->now();
  const AccountEntry a = entry(101, "模拟器-1", "甲");
  host({a});
  put(a, [&](AccountSnapshot& s) {
    s.profile = {{"name", "北境之王"}, {"kingdom", "1234"}, {"furnace", 25}, {"fire_crystal", "3"}};
    s.resources = Json::array({{{"name", "肉"}, {"have", "12.5亿"}}, {{"name", "木材"}, {"have", "—"}}});
    s.town = {queue_item("建筑", "大使馆升级", "", now + 125)};
    s.completed_today = {};
  });
  open();
  w->_render_account_table();
  EXPECT_EQ(w->lbl_detail_title()->text(), "北境之王");
  EXPECT_EQ(w->lbl_detail_preset()->text(), "方案：默认配置");
  EXPECT_EQ(w->lbl_detail_meta()->text(), "王国 1234 · 熔炉 25 · 火晶3 · 体力 ?");
  EXPECT_EQ(w->detail_res_labels().at("生肉")->text(), "12.5亿");
  EXPECT_EQ(w->detail_res_labels().at("木材")->text(), "—");
  ASSERT_EQ(t().timer_rows.size(), 1u);
  EXPECT_EQ(t().timer_rows[0].right->text(), "剩 00:02:05");
  EXPECT_TRUE(w->findChild<QLabel*>("detail_timer_empty") == nullptr ||
              w->findChild<QLabel*>("detail_timer_empty")->isHidden());
  // The clock moves on: only the countdown is rewritten.
  clock->advance(5);
  w->_render_account_table();
  EXPECT_EQ(t().timer_rows[0].right->text(), "剩 00:02:00");
}

// Profile facts and amounts stored as no text show as Python prints them;
// a false one is no fact at all.
TEST_F(Table, TheDetailPanelShowsNonTextFactsAsPythonText) {
  const AccountEntry a = entry(101, "模拟器-1", "甲");
  host({a});
  open();
  struct Case {
    const char* profile;
    const char* have;
    const char* meta;
    const char* meat;
  };
  const Case cases[] = {
      {R"({"kingdom": 1234, "furnace": 25.0, "fire_crystal": 1.0})", "true", "王国 1234 · 熔炉 25.0 · 火晶1.0 · 体力 ?",
       "True"},
      {R"({"kingdom": true, "furnace": true, "fire_crystal": ["a"]})", "1e15",
       "王国 True · 熔炉 True · 火晶['a'] · 体力 ?", "10000000亿"},
      {R"({"kingdom": 0, "furnace": 0.0, "fire_crystal": false})", "\"\"", "体力 ?", "—"},
      {R"({"kingdom": null, "furnace": [], "fire_crystal": {}})", "null", "体力 ?", "—"},
      {R"({"kingdom": [1], "furnace": {"k": null}, "fire_crystal": " 火晶7 "})", "\" 3亿 \"",
       "王国 [1] · 熔炉 {'k': None} · 火晶7 · 体力 ?", "3亿"},
  };
  for (const auto& k : cases) {
    put(a, [&](AccountSnapshot& s) {
      s.profile = Json::parse(k.profile);
      s.resources = Json::array({{{"name", "生肉"}, {"have", Json::parse(k.have)}}});
    });
    w->_render_account_table();
    EXPECT_EQ(w->lbl_detail_meta()->text().toStdString(), k.meta) << k.profile;
    EXPECT_EQ(w->detail_res_labels().at("生肉")->text().toStdString(), k.meat) << k.have;
  }
  w->show();
  QCoreApplication::processEvents();
  std::filesystem::create_directories("shots");
  ASSERT_TRUE(w->grab().toImage().save("shots/account_detail_non_text.png"));
}

// The panel's rows as laid out: each countdown row and reminder 2 px above
// and below (4 between two), a countdown's value 8 px after its label at the
// row's right edge, a reminder's lines broken at 236 px; the window bar's
// cell begins where the window's number ends.
TEST_F(Table, ThePanelsRowsAndTheBarsCellStandAsLaidOut) {
  const double now = clock->now();
  const AccountEntry a = entry(101, "模拟器-1", "甲");
  host({a});
  put(a, [&](AccountSnapshot& s) {
    s.town = {queue_item("建筑", "大使馆升级", "", now + 600), queue_item("科技", "研究 火力", "", now + 900)};
  });
  open();
  w->show();
  w->_render_account_table();
  QCoreApplication::processEvents();
  auto in = [](const QWidget* x, const QWidget* ancestor) {
    return QRect(x->mapTo(ancestor, QPoint(0, 0)), x->size());
  };
  ASSERT_EQ(t().timer_rows.size(), 2u);
  QWidget* timers = w->detail_timers_box();
  const QRect first = in(t().timer_rows[0].frame, timers), second = in(t().timer_rows[1].frame, timers);
  EXPECT_EQ(first.topLeft(), QPoint(0, 2));
  EXPECT_EQ(first.width(), timers->width());
  EXPECT_EQ(second.top() - first.bottom() - 1, 4);
  const QRect left = in(t().timer_rows[0].left, t().timer_rows[0].frame);
  const QRect right = in(t().timer_rows[0].right, t().timer_rows[0].frame);
  EXPECT_EQ(left.left(), 0);
  EXPECT_EQ(right.left() - left.right() - 1, 8);
  EXPECT_EQ(right.right(), first.width() - 1);
  const QList<QLabel*> reminders = w->detail_reminders_box()->findChildren<QLabel*>("detail_reminder");
  ASSERT_FALSE(reminders.isEmpty());
  EXPECT_EQ(in(reminders.front(), w->detail_reminders_box()).top(), 2);
  EXPECT_EQ(reminders.front()->maximumWidth(), w->_px(236));
  EXPECT_TRUE(reminders.front()->wordWrap());

  QWidget* box = w->account_table()->widget();
  QLabel* number = box->findChild<QLabel*>("window_number");
  InfoCell* cell = box->findChild<InfoCell*>("window_cell");
  ASSERT_TRUE(number && cell);
  EXPECT_EQ(cell->x(), number->x() + number->width());
  EXPECT_EQ(number->contentsMargins(), QMargins(w->_px(8), 0, w->_px(8), 0));
  EXPECT_EQ(in(cell->line(0), cell).left(), 0);
}

TEST_F(Table, RemindersTellOnlyThisAccountsLivePauses) {
  const double now = clock->now();
  const AccountEntry a = entry(101, "模拟器-1", "甲");
  const AccountEntry other = entry(202, "模拟器-2", "乙");
  host({a, other});
  auto& tracker = cp.health.failure_tracker();
  const duty_health::TaskKey expired{account_ckey(a), "intel"};
  for (int i = 0; i < 3; ++i) {
    tracker.record({account_ckey(a), "arena"}, false, now, now + 600);
    tracker.record({account_ckey(a), "all"}, false, now, now + 600);
    tracker.record(expired, false, now - 1000, now - 500);
    tracker.record({account_ckey(other), "pet"}, false, now, now + 600);
  }
  open();
  w->_render_account_table();
  // In the order they were paused: "arena" reached its third failure first.
  const std::string labels = TaskHealth::_task_label("arena") + "、" + TaskHealth::_task_label("all");
  const auto shown = texts_in(w->detail_reminders_box(), "detail_reminder");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front(), "请检查：" + labels + "（连续失败已暂停，请手动看一眼）");
  const auto paused = tracker.paused();
  EXPECT_TRUE(std::none_of(paused.begin(), paused.end(), [&](const auto& p) { return p.first == expired; }));
}

// A preset made, renamed or deleted on the panel shows in the rows' preset
// menus and the detail panel at once, before the page's next pass.
TEST_F(Table, APresetChangeIsDrawnInTheRowsAtOnce) {
  const AccountEntry a = entry(101, "模拟器-1", "甲");
  host({a});
  open();
  w->_render_account_table();
  w->_focus_account(account_ckey(a));
  auto names = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < row(a).preset_menu->count(); ++i) out.push_back(row(a).preset_menu->itemText(i).toStdString());
    return out;
  };
  ASSERT_EQ(names(), (std::vector<std::string>{"默认配置", "夜间"}));
  w->_begin_preset_inline_edit("rename");
  w->preset_name_entry()->setText("白天");
  w->_confirm_preset_inline_edit();
  EXPECT_EQ(names(), (std::vector<std::string>{"白天", "夜间"}));
  EXPECT_EQ(row(a).preset_menu->currentText(), "白天");
  EXPECT_EQ(w->lbl_detail_preset()->text(), "方案：白天");
  w->_begin_preset_inline_edit("new");
  w->preset_name_entry()->setText("周末");
  w->_confirm_preset_inline_edit();
  EXPECT_EQ(names(), (std::vector<std::string>{"白天", "夜间", "周末"}));
  // A refused name draws nothing.
  const int renders = t().renders;
  w->_begin_preset_inline_edit("new");
  w->preset_name_entry()->setText("夜间");
  w->_confirm_preset_inline_edit();
  EXPECT_EQ(t().renders, renders);
  w->_cancel_preset_inline_edit();
  w->_delete_active_preset();
  EXPECT_EQ(names(), (std::vector<std::string>{"白天", "夜间"}));
}

// The row's 暂停 only asks the pause; the page's next pass draws it.
TEST_F(Table, ARowsPauseIsDrawnByThePagesNextPass) {
  const AccountEntry a = entry(101, "模拟器-1", "甲");
  host({a});
  open();
  w->_render_account_table();
  const int renders = t().renders;
  row(a).pause_btn->click();
  EXPECT_EQ(t().renders, renders);
  EXPECT_EQ(row(a).pause_btn->text(), "暂停");
  w->_render_if_changed();
  EXPECT_EQ(cell_lines(a, 2), (std::vector<std::string>{"已暂停", "不执行操作"}));
  EXPECT_EQ(row(a).pause_btn->text(), "继续");
}

// A saved account scan draws the table itself, before it closes.
TEST_F(Table, ASavedAccountScanDrawsTheTableAtOnce) {
  open();
  w->set_dialog_services(ScanDialogServices{});  // no job queue: no app list is read
  w->_render_account_table();
  const int renders = t().renders;
  AccountScanDialog* d = w->_open_account_scan_dialog(WindowRecord{505, "模拟器-5", 540, 960, ""});
  ASSERT_NE(d, nullptr);
  d->save();
  EXPECT_EQ(t().renders, renders + 1);
}

TEST_F(Table, TheScanOpenersOpenOneDialogForTheirWindow) {
  open();
  w->set_dialog_services(ScanDialogServices{});  // no job queue: no app list is read
  HostedEntry first, second;
  first.entry = entry(303, "模拟器-3", "甲");
  second.entry = entry(404, "模拟器-4", "乙");
  auto titles = [&] {
    std::vector<std::string> out;
    for (QDialog* d : w->findChildren<QDialog*>()) out.push_back(d->windowTitle().toStdString());
    return out;
  };
  w->_open_roles_for({first, second});
  EXPECT_EQ(titles(), std::vector<std::string>{"账号扫描 · 模拟器-3"});
  w->_open_roles_dialog(second);
  w->_open_apps_dialog(WindowRecord{505, "模拟器-5", 540, 960, ""});
  EXPECT_EQ(titles(), (std::vector<std::string>{"账号扫描 · 模拟器-3", "账号扫描 · 模拟器-4", "账号扫描 · 模拟器-5"}));
}

TEST_F(Table, ScaleFontsAndGrid) {
  open();
  EXPECT_EQ(w->_px(10), 10);
  EXPECT_EQ(w->_px(0), 0);
  w->_ui_scale = 1.5;
  EXPECT_EQ(w->_px(3), 4);
  EXPECT_EQ(w->_px(13), 20);
  EXPECT_EQ(w->_px(4), 6);
  w->_ui_scale = 1.25;
  EXPECT_EQ(w->_px(78), 98);
  EXPECT_EQ(w->_px(112), 140);
  EXPECT_EQ(w->_px(144), 180);
  EXPECT_EQ(w->_ui_font(12).pixelSize(), 15);
  EXPECT_EQ(w->_ui_font(13), w->_ui_font(13));
  EXPECT_TRUE(w->_ui_font(13, true).bold());
  EXPECT_FALSE(w->_ui_font(13).bold());
}

// The header and every row share one grid: the stripe, then the four
// columns with their weights (only the first and third grow) and minimum
// widths, scaled with the window.
TEST_F(Table, TheHeaderAndEachRowShareTheColumnWeightsAndMinimumWidths) {
  const std::vector<int> weights = {0, 4, 0, 4, 0};
  const auto grid_of = [](QWidget* frame) {
    auto* clip = dynamic_cast<ClipFrame*>(frame);
    return clip ? qobject_cast<QGridLayout*>(clip->content()->layout()) : nullptr;
  };
  const auto check = [&](QGridLayout* g, const std::vector<int>& widths) {
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(g->columnStretch(i), weights[i]) << i;
      EXPECT_EQ(g->columnMinimumWidth(i), widths[i]) << i;
    }
    EXPECT_EQ(g->rowStretch(0), 1);
  };
  const AccountEntry a = entry(303, "模拟器-3", "甲");
  host({a});
  open();
  w->_render_account_table();
  const QList<QFrame*> headers = w->account_table()->findChildren<QFrame*>("account_header");
  ASSERT_EQ(headers.size(), 1);
  check(grid_of(headers.front()), {4, 112, 78, 104, 144});
  check(grid_of(row(a).frame), {4, 112, 78, 104, 144});
  w->_ui_scale = 1.25;
  QWidget scaled;
  auto* g = new QGridLayout(&scaled);
  w->_grid_columns(g);
  check(g, {5, 140, 98, 130, 180});
}

TEST_F(Table, Screenshot) {
  const double now = clock->now();
  const AccountEntry a = entry(101, "雷电模拟器-1", "甲", "甲");
  const AccountEntry b = entry(101, "雷电模拟器-1", "乙", "乙");
  const AccountEntry d = entry(202, "雷电模拟器-2", "");
  const AccountEntry e = entry(303, "MuMu-3", "同名", "", "com.a");
  const AccountEntry f = entry(303, "MuMu-3", "同名", "", "com.b");
  host({a, b, d, e, f});
  put(a, [&](AccountSnapshot& s) {
    s.profile = {{"name", "北境之王"}, {"kingdom", "1234"}, {"furnace", 30}, {"fire_crystal", "火晶5"}};
    s.daily_progress = {{"current", 412}, {"march_queue", {2, 5}}, {"stamina", 80}};
    s.state = "待机（等待下一轮）";
    s.next = "21:30 情报刷新";
    s.resources = Json::array({{{"name", "肉"}, {"have", "12.5亿"}},
                               {{"name", "木"}, {"have", "8,300万"}},
                               {{"name", "煤"}, {"have", "560万"}}});
    s.town = {queue_item("建筑", "大使馆升级", "", now + 3725), queue_item("科技", "研究", "空闲")};
    s.daily_tasks = {{"联盟捐献（3/5）", 3, 5, "未完成", std::nullopt}};
    s.completed_today = {{"call", false}};
  });
  put(b, [](AccountSnapshot& s) {
    s.profile = {{"name", "南国之花"}};
    s.daily_progress = {{"current", 120}};
    s.state = "空闲";
    s.next = "待执行";
  });
  put(d, [](AccountSnapshot& s) {
    s.daily_tasks = {{"签到", 1, 1, "已完成", std::nullopt}, {"竞技场", 0, 5, "未完成", std::nullopt}};
  });
  put(e, [](AccountSnapshot& s) { s.profile = {{"name", "同名·一号"}}; });
  put(f, [](AccountSnapshot& s) {
    s.profile = {{"name", "同名·二号"}};
    s.daily_progress = {{"daily_complete", true}};
  });
  open();
  w->show();
  w->_render_account_table();
  w->_focus_account(account_ckey(a));
  AccountRowView v = *row(e).painted;
  v.active = true;
  paint_account_row(row(e), v);
  QCoreApplication::processEvents();
  std::filesystem::create_directories("shots");
  ASSERT_TRUE(w->grab().toImage().save("shots/account_table.png"));
}

}  // namespace
}  // namespace frontdesk::hosting
