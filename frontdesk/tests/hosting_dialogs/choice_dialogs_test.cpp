#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "common/clock.h"
#include "dialog_fixture.h"
#include "hosting_dialogs/status_strip_view.h"
#include "hosting_dialogs/task_exceptions_dialog.h"
#include "hosting_dialogs/window_choice_dialog.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"

namespace frontdesk::hosting {
namespace {

using fdtest::role;
Json J(const char* text) { return Json::parse(text); }

// What the dialog's labels show now.
QStringList visible_texts(QWidget* w) {
  QStringList out;
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->isVisible()) out << l->text();
  return out;
}

struct Choice : ::testing::Test, fdtest::DialogFixture {
  std::vector<CandidateWindow> desktop;
  void SetUp() override {
    cp.roster.list_windows_fn = [this] { return desktop; };
    cp.roster.is_emulator_window_fn = [](long long) { return true; };
  }
  void open_windows(int n) {
    for (int i = 1; i <= n; ++i) desktop.push_back({"MuMu-" + std::to_string(i), 960, 540, i});
  }
};

TEST_F(Choice, RefusedWhileHostingRuns) {
  st.enabled = true;
  EXPECT_EQ(open_window_choice(parts(), page.get(), services()), nullptr);
  EXPECT_EQ(infos, std::vector<std::string>{"请先停止托管和当前操作，再更换模拟器窗口。"});
}

TEST_F(Choice, SavedTitlesTickTheFirstFourAndConfirmHostsThem) {
  open_windows(6);
  c->kernel().presets->hosting_windows = J(R"(["MuMu-1","MuMu-2","MuMu-3","MuMu-4","MuMu-5","MuMu-6"])");
  QPointer<WindowChoiceDialog> d = open_window_choice(parts(), page.get(), services());
  ASSERT_TRUE(d);
  std::vector<bool> ticks;
  for (std::size_t i = 0; i < 6; ++i) ticks.push_back(d->tick(i)->isChecked());
  EXPECT_EQ(ticks, (std::vector<bool>{true, true, true, true, false, false}));
  EXPECT_EQ(d->summary(0)->text(), "未扫描账号");
  fdtest::DialogFixture::shoot(d, "window_choice_dialog");
  d->tick(4)->setChecked(true);
  d->confirm();
  EXPECT_EQ(warnings, std::vector<std::string>{"最多同时运行 4 个模拟器窗口。"});
  EXPECT_TRUE(st.accounts.empty());
  d->tick(4)->setChecked(false);
  d->tick(3)->setChecked(false);
  d->confirm();
  pump();
  EXPECT_TRUE(d.isNull());
  EXPECT_EQ(st.accounts.size(), 3u);
  EXPECT_EQ(c->kernel().presets->hosting_windows, J(R"(["MuMu-1","MuMu-2","MuMu-3"])"));
}

TEST_F(Choice, AScanOfAnUntickedWindowTicksItWhileRoomIsLeft) {
  open_windows(2);
  device_apps = std::vector<ScanApp>{{"com.a", "A", true}};
  book.scripts = {{{}, {role("Ann", "1", true)}}};
  QPointer<WindowChoiceDialog> d = open_window_choice(parts(), page.get(), services());
  QPointer<AccountScanDialog> scan = d->open_scan(1);
  pump();
  scan->scan_button()->click();
  pump();
  scan->save_button()->click();
  pump();
  EXPECT_TRUE(scan.isNull());
  EXPECT_EQ(d->summary(1)->text(), "1 个 App · 1 个账号");
  EXPECT_TRUE(d->tick(1)->isChecked());
  EXPECT_TRUE(st.accounts.empty());  // the choice dialog's confirm hosts it
}

// The window list is read once, when the dialog opens: no 刷新, and a
// confirm with nothing ticked does nothing and says nothing.
TEST_F(Choice, AConfirmWithNothingTickedDoesNothing) {
  open_windows(2);
  QPointer<WindowChoiceDialog> d = open_window_choice(parts(), page.get(), services());
  ASSERT_TRUE(d);
  for (QPushButton* b : d->findChildren<QPushButton*>()) EXPECT_NE(b->text(), "刷新");
  for (std::size_t i = 0; i < 2; ++i) d->tick(i)->setChecked(false);
  const QStringList shown = visible_texts(d);
  d->confirm();
  pump();
  ASSERT_FALSE(d.isNull());
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(visible_texts(d), shown) << "nothing is said";
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(st.accounts.empty());
  d->close();
  pump();
}

bool toasted(QWidget* page, const std::string& text) {
  for (QLabel* l : page->findChildren<QLabel*>("kitToast"))
    if (l->text().toStdString() == text) return true;
  return false;
}

struct ExceptionsDialog : ::testing::Test, fdtest::DialogFixture {
  void SetUp() override {
    c->kernel().presets->hosting_roles =
        J(R"({"W":{"roles":[{"name":"Ann","kingdom":"1","selected":true,"account":"555"}]}})");
    c->install_entries(cp.roster._expand_roles({5, "W", 0, 0, ""}));
    for (const auto& row : TASKS) st.switches[std::string(row.key)] = true;
    st.switches["intel"] = false;
  }
};

TEST_F(ExceptionsDialog, ShowsTheRoleSkipsAndTheOlderIdNote) {
  c->kernel().presets->hosting_task_exceptions = J(R"({"555":["daily"],"role:1:Ann":["pet"]})");
  QPointer<TaskExceptionsDialog> d = open_task_exceptions(parts(), page.get(), "W · 5 · Ann", {});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->heading(), "王国1 · Ann");
  EXPECT_TRUE(d->note().contains("旧版按账号 ID 保存的例外无法区分角色"));
  EXPECT_TRUE(d->choice("pet")->isChecked());
  EXPECT_FALSE(d->choice("daily")->isChecked());
  EXPECT_EQ(d->choice("intel")->text(), "跳过 自动情报（全局已关闭）");
  fdtest::DialogFixture::shoot(d, "task_exceptions_dialog");
  d->choice("intel")->setChecked(true);
  d->choice("daily")->setChecked(true);
  d->save();
  pump();
  EXPECT_TRUE(d.isNull());
  EXPECT_EQ(c->kernel().presets->hosting_task_exceptions,
            J(R"({"555":["daily"],"role:1:Ann":["daily","pet","intel"]})"));
  EXPECT_TRUE(toasted(page.get(), "托管例外已保存：跳过 3 项"));
}

TEST_F(ExceptionsDialog, ResetThenSaveClearsAndAnUnknownRoleGetsTheBox) {
  c->kernel().presets->hosting_task_exceptions = J(R"({"role:1:Ann":["pet"]})");
  QPointer<TaskExceptionsDialog> d = open_task_exceptions(parts(), page.get(), "W · 5 · Ann", {});
  d->reset();
  d->save();
  EXPECT_EQ(c->kernel().presets->hosting_task_exceptions, Json::object());
  EXPECT_TRUE(toasted(page.get(), "托管例外已清空，跟随统一设置"));
  std::vector<std::string> boxes;
  auto inform = [&boxes](const QString&, const QString& text) { boxes.push_back(text.toStdString()); };
  EXPECT_EQ(open_task_exceptions(parts(), page.get(), "nobody", inform), nullptr);
  EXPECT_TRUE(boxes.empty());
  c->install_entries(cp.roster._expand_roles({6, "V", 0, 0, ""}));  // a plain window, no account id yet
  EXPECT_EQ(open_task_exceptions(parts(), page.get(), "V · 6", inform), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
}

// The dialog had no opener on the page; the row and detail button opens it.
TEST_F(ExceptionsDialog, ThePagesButtonOpensTheDialog) {
  HostingWindow w(built);
  w.show_initial_mode();
  w.set_dialog_services(services());
  QPushButton* b = w.make_task_exceptions_button(&w, [] { return std::string("W · 5 · Ann"); });
  EXPECT_EQ(b->text(), "托管例外");
  b->click();
  auto* d = w.findChild<TaskExceptionsDialog*>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->heading(), "王国1 · Ann");
  d->close();
}

TEST_F(ExceptionsDialog, StatusStripShowsTheView) {
  QWidget host;
  host.resize(900, 120);
  auto* strip = make_hosting_status_strip(&host);
  const double now = common::now();
  StripView view;
  view.busy = true;
  for (const auto& cell : cp.snapshots._status_view(
           {{"5#1:Ann", {"Ann", "王国1 · W · 当前游戏 App", "每日奖励", now - 75, "W · 5 · Ann"}}}, {}))
    view.cells.push_back({cell.value, cell.sub, cell.color});
  render_status_strip(strip, view);
  EXPECT_EQ(strip->box("state")->value_text(), "执行中");
  EXPECT_EQ(strip->box("account")->value_text(), "Ann");
  EXPECT_TRUE(strip->box("account")->highlighted());
  EXPECT_EQ(strip->box("next")->sub_text(), "托管未开始");
  host.show();
  fdtest::DialogFixture::shoot(&host, "status_strip");
}

}  // namespace
}  // namespace frontdesk::hosting
