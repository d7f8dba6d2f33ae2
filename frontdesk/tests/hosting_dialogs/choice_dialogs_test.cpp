#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <functional>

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

// The list as laid out: 18 px beside it, 4 above and 6 below; each card 4 px
// in and 3 above and below (6 between two); in a card the title 12 px in with
// the handle 6 px after it, the scan button 10 px from the edge with the
// summary 4 + 6 before it; the empty text 16 px down.
TEST_F(Choice, TheListAndItsCardsStandAsLaidOut) {
  open_windows(2);
  QPointer<WindowChoiceDialog> d = open_window_choice(parts(), page.get(), services());
  ASSERT_TRUE(d);
  pump();
  auto in = [](const QWidget* w, const QWidget* ancestor) {
    return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
  };
  // A widget as its layout places it (the style may draw it in less).
  auto cell = [](QWidget* w, const QWidget* ancestor) {
    std::function<QLayoutItem*(QLayout*)> find = [&](QLayout* l) -> QLayoutItem* {
      for (int i = 0; i < l->count(); ++i) {
        QLayoutItem* item = l->itemAt(i);
        if (item->widget() == w) return item;
        if (item->layout())
          if (QLayoutItem* inner = find(item->layout())) return inner;
      }
      return nullptr;
    };
    const QRect r = find(w->parentWidget()->layout())->geometry();
    return QRect(w->parentWidget()->mapTo(ancestor, r.topLeft()), r.size());
  };
  QWidget* list = d->findChild<QWidget*>("hosting_choose_list");
  ASSERT_NE(list, nullptr);
  QWidget* scroll = list->parentWidget()->parentWidget();  // the viewport's area
  QWidget* bar = d->findChild<QWidget*>("kitFooter");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(in(scroll, d).left(), 18);
  EXPECT_EQ(d->width() - in(scroll, d).right() - 1, 18);
  EXPECT_EQ(in(bar, d).top() - in(scroll, d).bottom() - 1, 6);
  std::vector<QFrame*> cards;
  for (auto* f : list->findChildren<QFrame*>("hosting_choose_row")) cards.push_back(f);
  ASSERT_EQ(cards.size(), 2u);
  std::sort(cards.begin(), cards.end(), [](QFrame* a, QFrame* b) { return a->y() < b->y(); });
  EXPECT_EQ(in(cards[0], list).topLeft(), QPoint(4, 3));
  EXPECT_EQ(list->width() - in(cards[0], list).right() - 1, 4);
  EXPECT_EQ(in(cards[1], list).top() - in(cards[0], list).bottom() - 1, 6);
  fdtest::DialogFixture::shoot(d, "window_choice_cards");
  QCheckBox* tick = d->tick(0);
  QLabel* hint = nullptr;
  for (auto* l : cards[0]->findChildren<QLabel*>())
    if (l->text() == "窗口 1") hint = l;
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(cell(tick, cards[0]).left(), 12);
  EXPECT_EQ(cell(tick, cards[0]).top(), 9);
  EXPECT_EQ(cards[0]->height() - cell(tick, cards[0]).bottom() - 1, 9);
  EXPECT_EQ(in(hint, cards[0]).left() - cell(tick, cards[0]).right() - 1, 6);
  QPushButton* scan = nullptr;
  for (auto* b : cards[0]->findChildren<QPushButton*>())
    if (b->text() == "账号扫描") scan = b;
  ASSERT_NE(scan, nullptr);
  EXPECT_EQ(scan->size(), QSize(88, 26));
  EXPECT_EQ(cards[0]->width() - cell(scan, cards[0]).right() - 1, 10);
  EXPECT_EQ(cell(scan, cards[0]).left() - in(d->summary(0), cards[0]).right() - 1, 10);
  d->close();
  pump();

  desktop.clear();
  QPointer<WindowChoiceDialog> none = open_window_choice(parts(), page.get(), services());
  ASSERT_TRUE(none);
  pump();
  QLabel* empty = none->findChild<QLabel*>("hosting_choose_empty");
  QWidget* empty_list = none->findChild<QWidget*>("hosting_choose_list");
  ASSERT_TRUE(empty && empty_list);
  EXPECT_EQ(in(empty, empty_list).top(), 16);
  EXPECT_EQ(empty->font().pixelSize(), 13) << "the default font";
  EXPECT_FALSE(empty->font().bold());
  none->close();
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
  std::vector<std::pair<std::string, std::string>> boxes;
  auto inform = [&boxes](const QString& title, const QString& text) {
    boxes.emplace_back(title.toStdString(), text.toStdString());
  };
  EXPECT_EQ(open_task_exceptions(parts(), page.get(), "nobody", inform), nullptr);
  EXPECT_TRUE(boxes.empty());
  c->install_entries(cp.roster._expand_roles({6, "V", 0, 0, ""}));  // a plain window, no account id yet
  EXPECT_EQ(open_task_exceptions(parts(), page.get(), "V · 6", inform), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "托管例外");
  EXPECT_EQ(boxes[0].second,
            "该角色还未识别到游戏账号 ID。请先让角色上线并读取档案；未开始托管时可用「刷新状态」，不会领取每日奖励。");
}

// A role list saved while a task runs waits; the table already lists its
// roles, and a role that is hosted nowhere yet opens under its own key.
TEST_F(ExceptionsDialog, ARoleOfAListStillWaitingOpensUnderItsOwnKey) {
  c->host_session_running = true;  // a task runs: the new list waits
  c->kernel().presets->hosting_roles = J(R"({"W":{"roles":[{"name":"Ann","kingdom":"1","selected":true,
      "account":"555"},{"name":"Bob","kingdom":"1","selected":true}]}})");
  c->_queue_role_change({5, "W", 0, 0, ""});
  ASSERT_EQ(st.accounts.size(), 1u);
  c->kernel().presets->hosting_task_exceptions = J(R"({"role:1:Bob":["pet"]})");
  std::vector<std::string> boxes;
  auto inform = [&boxes](const QString&, const QString& text) { boxes.push_back(text.toStdString()); };
  QPointer<TaskExceptionsDialog> d = open_task_exceptions(parts(), page.get(), "W · 5 · Bob", inform);
  ASSERT_TRUE(d);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(d->heading(), "王国1 · Bob");
  EXPECT_TRUE(d->choice("pet")->isChecked());
  d->choice("daily")->setChecked(true);
  d->save();
  EXPECT_EQ(c->kernel().presets->hosting_task_exceptions, J(R"({"role:1:Bob":["daily","pet"]})"));
  // The hosted role beside it keeps its own key.
  QPointer<TaskExceptionsDialog> ann = open_task_exceptions(parts(), page.get(), "W · 5 · Ann", inform);
  ASSERT_TRUE(ann);
  EXPECT_FALSE(ann->choice("pet")->isChecked());
  ann->close();
  pump();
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
