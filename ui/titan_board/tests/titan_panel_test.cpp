#include "titan_board/titan_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "common/text.h"
#include "testing/check_box.h"
#include "testing/fake_clock.h"
#include "ui_kit/kit.h"
#include "ui_kit/window_numbers.h"
#include "titan_muster/levels.h"
#include "titan_runner/rally_params.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace titan_board {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "titan_board_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

class FakeRoot : public BoardRoot {
 public:
  using Runners = std::vector<std::shared_ptr<titan_runner::TitanRunner>>;
  bool active = false;
  Runners runners;
  std::optional<Json> settings;
  bool save_ok = true;
  int saves = 0;
  std::vector<std::string> logs, warnings, toasts, rally_log;
  std::vector<std::pair<WindowRecord, bool>> listed = {{{11, "MuMu-1"}, true}, {{12, "MuMu-2"}, true}};
  std::map<long long, std::vector<Json>> roles;
  std::vector<Json> requests;
  bool throw_runners = false;

  bool beast_active() const override { return active; }
  Runners titan_runners() const override {
    if (throw_runners) throw std::runtime_error("broken");
    return runners;
  }
  std::optional<double> beast_started_at() const override { return std::nullopt; }
  std::optional<Json> beast_settings() const override { return settings; }
  void set_beast_settings(Json r) override {
    if (r.is_null())
      settings.reset();
    else
      settings = r;
  }
  bool save_settings() override {
    ++saves;
    return save_ok;
  }
  mutable int listings = 0;
  mutable std::size_t tested = 0;
  std::vector<std::pair<WindowRecord, bool>> list_windows(std::size_t t) const override {
    ++listings;
    tested = t;
    return listed;
  }
  std::vector<std::string> infos;
  void info(QWidget*, const std::string& t) override { infos.push_back(t); }
  std::vector<long long> hosted;
  std::string selected;
  std::vector<long long> hosting_hwnds() const override { return hosted; }
  std::string selected_window_title() const override { return selected; }
  std::optional<std::vector<Json>> expand_roles(const WindowRecord& w) const override {
    auto it = roles.find(w.hwnd);
    if (it == roles.end()) return std::nullopt;
    return it->second;
  }
  bool start_ok = true;
  void start_titan_muster(const Json& r, std::function<void(bool)> done) override {
    requests.push_back(r);
    if (done) done(start_ok);
  }
  void stop_titan_muster() override { active = false; }
  common::TaskResult stop_answer{true, ""}, resume_answer{true, ""};
  std::vector<std::string> account_calls;
  common::TaskResult stop_beast_account(long long hwnd, const std::string& key) override {
    account_calls.push_back("stop " + std::to_string(hwnd) + " " + key);
    return stop_answer;
  }
  // Held: the answer waits for the test, as the main window's does for its checks.
  bool hold_resume = false;
  std::function<void(common::TaskResult)> held_resume;
  void resume_beast_account(long long hwnd, const std::string& key,
                            std::function<void(common::TaskResult)> done) override {
    account_calls.push_back("resume " + std::to_string(hwnd) + " " + key);
    if (hold_resume)
      held_resume = std::move(done);
    else
      done(resume_answer);
  }
  std::vector<std::string> toast_kinds;
  std::vector<std::string> beast_logs() const override { return rally_log; }
  void log(const std::string& l) override { logs.push_back(l); }
  std::vector<std::string> errors;
  void record_error(const std::string& doing, std::exception_ptr e) override {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(doing + ": " + x.what());
    }
  }
  std::vector<QWidget*> warn_parents;
  void warn(QWidget* parent, const std::string& t) override {
    warnings.push_back(t);
    warn_parents.push_back(parent);
  }
  void toast(QWidget*, const std::string& t, const std::string& kind) override {
    toasts.push_back(t);
    toast_kinds.push_back(kind);
  }
};

Json role_entry(long long hwnd, const std::string& title, const std::string& name) {
  return {{"hwnd", hwnd}, {"title", title}, {"label", name}, {"role", {{"name", name}, {"kingdom", "1234"}}}};
}

titan_runner::TitanArgs args_for(long long hwnd, const std::string& title, std::vector<Json> accounts) {
  titan_runner::TitanArgs a;
  a.hwnd = hwnd;
  a.title = title;
  a.label = "1";
  a.accounts = std::move(accounts);
  a.log = [](const std::string&) {};
  a.is_running = [] { return true; };
  return a;
}

std::vector<std::string> cell_lines(TitanMusterPanel& p, long long hwnd, const Json& acc, int cell) {
  auto it = p._table_rows.find({hwnd, titan_runner::TitanRunner::key(acc)});
  if (it == p._table_rows.end()) return {};
  return it->second.cells.at(cell)->lines();
}

struct Page {
  FakeRoot root;
  std::unique_ptr<TitanMusterPanel> panel;
  void make() {
    app();
    panel = std::make_unique<TitanMusterPanel>(nullptr, root);
    panel->resize(1180, 720);
  }
};

TEST(TitanPanel, RendersTwoWindowsAndFourAccountsInTheirStates) {
  testkit::ScopedFakeClock clock;
  Page pg;
  const Json a = role_entry(11, "MuMu-1", "主号"), b = role_entry(11, "MuMu-1", "小号");
  const Json c = role_entry(12, "MuMu-2", "冰雪领主"), d = role_entry(12, "MuMu-2", "农场号");
  pg.root.roles = {{11, {a, b}}, {12, {c, d}}};
  pg.root.settings = Json{{"windows", {"MuMu-1", "MuMu-2"}},
                          {"profiles", {{titan_muster::profile_key(b), {{"level", 6}, {"minutes", 5}}}}}};
  pg.make();
  auto& p = *pg.panel;
  ASSERT_EQ(p._selected_windows().size(), 2u);
  // A running worker on window 1 serving 主号 with 小号 stopped by hand, and
  // window 2's worker that ended with 冰雪领主 at its cap.
  auto w1 = std::make_shared<titan_runner::TitanRunner>(args_for(11, "MuMu-1", {a, b}));
  w1->set_active(true);
  w1->state("集结中");
  w1->stats->set("queue", "1/3");
  ASSERT_TRUE(w1->stop_account(titan_runner::TitanRunner::key(b)));
  w1->set_current(titan_runner::TitanRunner::key(a));
  auto args2 = args_for(12, "MuMu-2", {c, d});
  args2.label = "2";
  auto w2 = std::make_shared<titan_runner::TitanRunner>(std::move(args2));
  w2->set_active(true);
  w2->state("所有号队列已满, 10秒后复查");
  pg.root.runners = {w1, w2};
  pg.root.active = true;
  pg.root.rally_log = {"[10:00:00] [自动巨兽·#1] 主号: 集结已出征 (8 级, 本号本轮第 1 次)",
                       "[10:00:01] [自动巨兽·#2] 冰雪领主: 行军队列 3/3，不发起集结",
                       "[10:00:02] [自动巨兽] 窗口#2 农场号: 8级 · 3分钟 · 默认编队"};
  w1->stats->set("account", "主号");
  p.show();
  QTest::qWait(50);
  p._tick();
  p.grab().save(QString::fromStdString(testkit::picture_file("beast_page.png")));
  // One structural check per element.
  EXPECT_EQ(p._status_strip->box("state")->value_text(), "运行中");
  EXPECT_EQ(p._status_strip->box("account")->value_text(), "主号");
  EXPECT_EQ(p.lbl_count->text(), "2 个窗口 · 4 个账号");
  EXPECT_EQ(p.level_var->currentText(), "8级");
  EXPECT_TRUE(p.e_fallback->text().isEmpty());
  EXPECT_EQ(p.e_fallback->placeholderText(), "如 7,6");
  EXPECT_EQ(p.e_interval->text(), "10.0");
  EXPECT_EQ(p.e_step->text(), "0.8");
  EXPECT_EQ(p.e_maxl->text(), "0");
  EXPECT_FALSE(p.btn_start->isEnabled());
  EXPECT_EQ(p.btn_start->text(), "巨兽中");
  EXPECT_TRUE(p.btn_stop->isEnabled());
  EXPECT_FALSE(p.btn_choose->isEnabled());
  EXPECT_EQ(p._win_badges.at(11)->text(), "运行中");
  EXPECT_EQ(p._win_badges.at(12)->text(), "等待");
  EXPECT_EQ(cell_lines(p, 11, a, 2), (std::vector<std::string>{"● 正在执行", "集结中"}));
  EXPECT_EQ(cell_lines(p, 11, b, 2), (std::vector<std::string>{"已停止", "已手动停止"}));
  EXPECT_EQ(cell_lines(p, 11, b, 0).at(1), "单独: 6级 · 5分钟 · 默认编队");
  EXPECT_EQ(p._table_rows.at({11, titan_runner::TitanRunner::key(b)}).stop_btn->text(), "继续");
  EXPECT_TRUE(p._table_rows.at({11, titan_runner::TitanRunner::key(a)}).pulse);
  // The rally's lines go to the main window's log: the page shows none.
  EXPECT_EQ(p.findChild<QPlainTextEdit*>(), nullptr);
  EXPECT_EQ(p.findChild<QWidget*>("beast_log_view"), nullptr);
  p.hide();
  EXPECT_FALSE(p.job_pending()) << "a hidden page does not refresh";
  w1->stop();
  w2->stop();
}

// Each window's bar is numbered by its place in the table, whatever number
// another page gave the window.
TEST(TitanPanel, EachWindowBarIsNumberedByItsPlaceInTheTable) {
  app();
  FakeRoot root;
  root.roles = {{11, {role_entry(11, "MuMu-1", "主号")}}, {12, {role_entry(12, "MuMu-2", "小号")}}};
  root.settings = Json{{"windows", {"MuMu-1", "MuMu-2"}}};
  QWidget host;
  ui_kit::share_window_numbers(host).number(12);
  auto* p = new TitanMusterPanel(&host, root);
  host.resize(1180, 720);
  host.show();
  QTest::qWait(50);
  p->_tick();
  std::vector<QLabel*> labels;
  for (QLabel* l : p->findChildren<QLabel*>("beast_window_label"))
    if (l->isVisibleTo(p)) labels.push_back(l);
  std::sort(labels.begin(), labels.end(),
            [p](QLabel* a, QLabel* b) { return a->mapTo(p, QPoint()).y() < b->mapTo(p, QPoint()).y(); });
  std::vector<std::string> texts;
  for (QLabel* l : labels) texts.push_back(l->text().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"窗口 01", "窗口 02"}));
  // No rally yet: each window without a worker stays ready, muted.
  for (long long hwnd : {11, 12}) {
    EXPECT_EQ(p->_win_badges.at(hwnd)->text(), "就绪");
    EXPECT_EQ(p->_win_badges.at(hwnd)->property("colour").toString(), "TXT_MUTED");
  }
}

// Many other windows before the emulators never push an emulator out; with
// no emulator at all the first twelve windows are offered.
TEST(TitanPanel, TheWindowListCutsToTwelveThenTakesTheEmulators) {
  struct Case {
    const char* what;
    int others_before, emulators, others_after;
    std::vector<long long> available;
  };
  std::vector<long long> first_twelve;
  for (long long h = 1; h <= 12; ++h) first_twelve.push_back(h);
  std::vector<long long> eleven_emus;
  for (long long h = 101; h <= 111; ++h) eleven_emus.push_back(h);
  const Case cases[] = {
      {"emulators after 14 other windows are never listed: the first twelve", 14, 2, 0, first_twelve},
      {"an emulator twelfth in the list", 11, 2, 0, {101}},
      {"no emulator: the first twelve", 14, 0, 0, first_twelve},
      {"fourteen emulators after one window: the eleven among the first twelve", 1, 14, 1, eleven_emus},
  };
  for (const Case& c : cases) {
    Page pg;
    pg.root.listed.clear();
    long long h = 1;
    for (int i = 0; i < c.others_before; ++i, ++h)
      pg.root.listed.push_back({{h, "记事本 " + std::to_string(h)}, false});
    for (int i = 0; i < c.emulators; ++i) pg.root.listed.push_back({{101 + i, "MuMu-" + std::to_string(i + 1)}, true});
    for (int i = 0; i < c.others_after; ++i, ++h) pg.root.listed.push_back({{h, "浏览器 " + std::to_string(h)}, false});
    pg.make();
    std::vector<long long> available;
    for (const auto& w : pg.panel->_available_windows) available.push_back(w.hwnd);
    EXPECT_EQ(available, c.available) << c.what;
    ASSERT_FALSE(pg.panel->_selected_windows().empty()) << c.what;
    EXPECT_EQ(pg.panel->_selected_windows()[0].hwnd, c.available[0]) << c.what;
    EXPECT_EQ(pg.root.tested, 12u) << "only the first twelve are tested for an emulator";
  }
}

// A stored rally time outside the menu's choices is shown and kept as stored
// until the user picks one of them.
TEST(TitanPanel, AStoredRallyTimeOutsideTheChoicesStaysUntilOneIsPicked) {
  Page pg;
  pg.root.settings = Json{{"minutes", 7}};
  pg.make();
  auto& p = *pg.panel;
  EXPECT_EQ(ui_kit::menu_text(p.min_var), "7分钟");
  EXPECT_EQ(p.min_var->count(), 4) << "the menu offers only its four times";
  p.grab().save(QString::fromStdString(testkit::picture_file("beast_stored_minutes.png")));
  p.e_maxl->setText("3");
  p._on_setting_change();
  ASSERT_TRUE(pg.root.settings);
  EXPECT_EQ((*pg.root.settings)["minutes"], 7);
  EXPECT_EQ((*pg.root.settings)["max_launch"], 3);
  const int five = p.min_var->findText("5分钟");
  ASSERT_GE(five, 0);
  p.min_var->setCurrentIndex(five);
  emit p.min_var->activated(five);
  EXPECT_EQ((*pg.root.settings)["minutes"], 5);
  EXPECT_EQ(p.min_var->findText("7分钟"), -1) << "a pick takes the stored time out of the menu";
}

// The first refresh turns saved titles back into windows, else the hosted
// windows, else the main window's selection or the first window; later ones
// only keep what is still open.
TEST(TitanPanel, TheFirstRefreshChoosesBySavedTitlesThenHostingThenTheSelection) {
  struct Case {
    const char* what;
    std::vector<std::pair<long long, std::string>> open;
    std::vector<std::string> saved;
    std::vector<long long> hosted;
    std::string selected;
    std::vector<long long> chosen;
  };
  const Case cases[] = {
      {"two windows of a saved title, in list order", {{1, "A"}, {2, "B"}, {3, "A"}}, {"A"}, {}, "", {1, 3}},
      {"six saved matches: the first four",
       {{1, "A"}, {2, "A"}, {3, "A"}, {4, "A"}, {5, "A"}, {6, "A"}},
       {"A"},
       {},
       "",
       {1, 2, 3, 4}},
      {"no saved match: the hosted windows in list order",
       {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}},
       {"X"},
       {4, 2, 3},
       "",
       {2, 3, 4}},
      {"nothing saved or hosted: the selection", {{1, "A"}, {2, "B"}}, {}, {}, "B", {2}},
      {"a selection naming no window: the first", {{1, "A"}, {2, "B"}}, {}, {}, "Z", {1}},
      {"no window open", {}, {"A"}, {1}, "A", {}},
  };
  for (const Case& c : cases) {
    Page pg;
    pg.root.listed.clear();
    for (const auto& [h, t] : c.open) pg.root.listed.push_back({{h, t}, true});
    pg.root.settings = Json{{"windows", c.saved}};
    pg.root.hosted = c.hosted;
    pg.root.selected = c.selected;
    pg.make();
    EXPECT_EQ(pg.panel->_chosen_hwnds, c.chosen) << c.what;
  }
  // An emulator restarted under a new handle leaves the choice with its stop
  // marks; its saved title does not bring it back.
  Page pg;
  pg.root.listed = {{{1, "A"}, true}, {{2, "B"}, true}};
  pg.root.settings = Json{{"windows", {"A", "B"}}};
  pg.make();
  auto& p = *pg.panel;
  p._disabled_accounts = {{1, "甲"}, {2, "乙"}};
  pg.root.listed = {{{1, "A"}, true}, {{9, "B"}, true}};
  p._refresh_win_list(false);
  EXPECT_EQ(p._chosen_hwnds, std::vector<long long>{1});
  EXPECT_EQ(p._disabled_accounts, (std::set<AccountId>{{1, "甲"}}));
  p._chosen_hwnds.push_back(7);
  EXPECT_EQ(p._selected_windows().size(), 1u) << "a handle without a record is skipped";
  // A window the hosting page cannot expand is one account made from it; an
  // expansion into no account stays empty.
  const WindowRecord a = p._selected_windows().at(0);
  EXPECT_EQ(p._accounts_for(a), (std::vector<Json>{{{"hwnd", 1}, {"title", "A"}, {"label", "A"}}}));
  pg.root.roles[1] = {};
  EXPECT_TRUE(p._accounts_for(a).empty());
}

TEST(TitanPanel, ARowsStopButtonSkipsStopsOrResumesItsAccount) {
  testkit::ScopedFakeClock clock;
  Page pg;
  const Json a = role_entry(11, "MuMu-1", "主号"), b = role_entry(11, "MuMu-1", "小号");
  const std::string ka = titan_runner::TitanRunner::key(a), kb = titan_runner::TitanRunner::key(b);
  pg.root.roles = {{11, {a, b}}};
  pg.make();
  auto& p = *pg.panel;
  p._tick();
  auto press = [&](const Json& acc) { p._table_rows.at({11, titan_runner::TitanRunner::key(acc)}).stop_btn->click(); };
  auto last = [&] {
    return pg.root.toasts.empty() ? std::string() : pg.root.toast_kinds.back() + " " + pg.root.toasts.back();
  };
  // No rally: the press toggles the start's skip set, the row shows it at once.
  press(a);
  EXPECT_EQ(last(), "info 已单独停止「主号」（启动时跳过）");
  EXPECT_EQ(p._disabled_accounts, (std::set<AccountId>{{11, ka}}));
  EXPECT_EQ(cell_lines(p, 11, a, 2), (std::vector<std::string>{"已停止", "启动时不执行"}));
  press(a);
  EXPECT_EQ(last(), "ok 已恢复「主号」参与自动巨兽");
  EXPECT_TRUE(p._disabled_accounts.empty());
  EXPECT_TRUE(pg.root.account_calls.empty());
  // The flag is set but no worker is active: still the skip path.
  auto w = std::make_shared<titan_runner::TitanRunner>(args_for(11, "MuMu-1", {a, b}));
  pg.root.runners = {w};
  pg.root.active = true;
  press(b);
  EXPECT_EQ(last(), "info 已单独停止「小号」（启动时跳过）");
  EXPECT_TRUE(pg.root.account_calls.empty());
  // A rally runs: the press asks the main window and leaves the skip set alone.
  w->set_active(true);
  press(a);
  EXPECT_EQ(pg.root.account_calls, (std::vector<std::string>{"stop 11 " + ka}));
  EXPECT_EQ(last(), "info 已请求停止「主号」，其余账号继续");
  EXPECT_EQ(p._disabled_accounts, (std::set<AccountId>{{11, kb}}));
  // An account stopped by hand is resumed, and leaves the skip set.
  ASSERT_TRUE(w->stop_account(kb));
  press(b);
  EXPECT_EQ(pg.root.account_calls.back(), "resume 11 " + kb);
  EXPECT_EQ(last(), "ok 已恢复「小号」，重新加入自动巨兽");
  EXPECT_TRUE(p._disabled_accounts.empty());
  // Refusals: the main window's text as a warning; an empty one shows nothing.
  pg.root.stop_answer = {false, "未找到对应账号"};
  press(a);
  EXPECT_EQ(last(), "warn 未找到对应账号");
  const std::size_t shown = pg.root.toasts.size();
  pg.root.stop_answer = {false, ""};
  press(a);
  EXPECT_EQ(pg.root.toasts.size(), shown);
  // The flag set and no worker yet counts as running: a stop is asked for.
  pg.root.runners.clear();
  pg.root.stop_answer = {false, "未找到对应运行窗口"};
  press(a);
  EXPECT_EQ(last(), "warn 未找到对应运行窗口");
}

// The resume's answer comes after the press, once the main window's checks
// have run: the page waits for it, then re-renders with the running state of
// that moment; a page closed meanwhile is left alone.
TEST(TitanPanel, AResumeAnsweredLateActsOnTheAnswerAndTheRunningStateThen) {
  testkit::ScopedFakeClock clock;
  Page pg;
  const Json a = role_entry(11, "MuMu-1", "主号"), b = role_entry(11, "MuMu-1", "小号");
  const std::string kb = titan_runner::TitanRunner::key(b);
  pg.root.roles = {{11, {a, b}}};
  pg.make();
  auto& p = *pg.panel;
  auto w = std::make_shared<titan_runner::TitanRunner>(args_for(11, "MuMu-1", {a, b}));
  w->set_active(true);
  pg.root.runners = {w};
  pg.root.active = true;
  p._disabled_accounts = {{11, kb}};
  ASSERT_TRUE(w->stop_account(kb));
  p._tick();
  auto stop_text = [&] { return p._table_rows.at({11, kb}).stop_btn->text().toStdString(); };
  ASSERT_EQ(stop_text(), "继续");
  pg.root.hold_resume = true;
  p._table_rows.at({11, kb}).stop_btn->click();
  ASSERT_TRUE(pg.root.held_resume);
  EXPECT_EQ(pg.root.account_calls, (std::vector<std::string>{"resume 11 " + kb}));
  EXPECT_TRUE(pg.root.toasts.empty()) << "nothing is told before the answer";
  EXPECT_EQ(p._disabled_accounts, (std::set<AccountId>{{11, kb}}));
  // The rally ends before the answer comes: the table is drawn as stopped.
  w->set_active(false);
  pg.root.active = false;
  std::exchange(pg.root.held_resume, {})(common::TaskResult{true, ""});
  ASSERT_EQ(pg.root.toasts.size(), 1u);
  EXPECT_EQ(pg.root.toast_kinds.back() + " " + pg.root.toasts.back(), "ok 已恢复「小号」，重新加入自动巨兽");
  EXPECT_TRUE(p._disabled_accounts.empty());
  EXPECT_NE(stop_text(), "继续") << "drawn with the rally still running";
  // A refusal that comes late is told then, and changes nothing else.
  w->set_active(true);
  pg.root.active = true;
  p._tick();
  ASSERT_EQ(stop_text(), "继续");
  p._table_rows.at({11, kb}).stop_btn->click();
  ASSERT_TRUE(pg.root.held_resume);
  std::exchange(pg.root.held_resume, {})(common::TaskResult{false, "该窗口正在停止，请稍后再试"});
  EXPECT_EQ(pg.root.toast_kinds.back() + " " + pg.root.toasts.back(), "warn 该窗口正在停止，请稍后再试");
  // The page closed before the answer: the answer finds nothing to act on.
  p._table_rows.at({11, kb}).stop_btn->click();
  ASSERT_TRUE(pg.root.held_resume);
  auto late = std::exchange(pg.root.held_resume, {});
  const std::size_t told = pg.root.toasts.size();
  pg.panel.reset();
  late(common::TaskResult{true, ""});
  EXPECT_EQ(pg.root.toasts.size(), told);
  w->stop();
}

// During a rally an account that has ended its rallies (its cap reached, not
// stopped by hand) is left alone: no request, no notice.
TEST(TitanPanel, AFinishedAccountsStopButtonDoesNothingDuringARally) {
  testkit::ScopedFakeClock clock;
  Page pg;
  const Json a = role_entry(11, "MuMu-1", "主号"), b = role_entry(11, "MuMu-1", "小号");
  const std::string ka = titan_runner::TitanRunner::key(a);
  pg.root.roles = {{11, {a, b}}};
  pg.make();
  auto& p = *pg.panel;
  auto w = std::make_shared<titan_runner::TitanRunner>(args_for(11, "MuMu-1", {a, b}));
  w->set_active(true);
  pg.root.runners = {w};
  pg.root.active = true;
  // A stop with an end reason taken back leaves the account ended, not stopped.
  ASSERT_TRUE(w->stop_account(ka, "达到次数"));
  ASSERT_TRUE(w->resume_account(ka));
  ASSERT_EQ(w->record(ka)->done, "达到次数");
  ASSERT_FALSE(w->record(ka)->stopped);
  p._tick();
  EXPECT_EQ(cell_lines(p, 11, a, 2), (std::vector<std::string>{"已发起 0 次", "本轮结束 · 达到次数"}));
  EXPECT_EQ(p._table_rows.at({11, ka}).stop_btn->text().toStdString(), "已结束");
  EXPECT_FALSE(p._table_rows.at({11, ka}).stop_btn->isEnabled());
  const std::size_t logs = pg.root.logs.size();
  p._toggle_account_stop(11, ka, a);
  EXPECT_TRUE(pg.root.account_calls.empty());
  EXPECT_TRUE(pg.root.toasts.empty());
  EXPECT_TRUE(p._disabled_accounts.empty());
  EXPECT_EQ(pg.root.logs.size(), logs);
}

TEST(TitanPanel, TheTickDecidesRunningOnceAndSetsTheButtons) {
  testkit::ScopedFakeClock clock;
  Page pg;
  const Json a = role_entry(11, "MuMu-1", "主号");
  pg.root.roles = {{11, {a}}};
  pg.make();
  auto& p = *pg.panel;
  auto w = std::make_shared<titan_runner::TitanRunner>(args_for(11, "MuMu-1", {a}));
  struct Case {
    const char* what;
    bool flag;
    bool with_worker;
    bool worker_active;
    bool running;
  };
  const std::vector<Case> cases = {
      {"nothing started", false, false, false, false},
      {"flag set, no workers yet", true, false, false, true},
      {"flag set, no worker active", true, true, false, false},
      {"flag cleared, a worker still active", false, true, true, false},
      {"flag set, a worker active", true, true, true, true},
  };
  for (const auto& c : cases) {
    pg.root.active = c.flag;
    pg.root.runners = c.with_worker ? FakeRoot::Runners{w} : FakeRoot::Runners{};
    w->set_active(c.worker_active);
    p._tick();
    EXPECT_EQ(p.btn_start->isEnabled(), !c.running) << c.what;
    EXPECT_EQ(p.btn_start->text().toStdString(), c.running ? "巨兽中" : "开始巨兽") << c.what;
    EXPECT_EQ(p.btn_stop->isEnabled(), c.running) << c.what;
    EXPECT_EQ(p.btn_choose->isEnabled(), !c.running) << c.what;
    EXPECT_EQ(p._status_strip->box("state")->value_text(), c.running ? "运行中" : (c.with_worker ? "已停止" : "未开始"))
        << c.what;
  }
}

// One window of one account whose worker is rallying: its row is the served one.
std::shared_ptr<titan_runner::TitanRunner> serve_one_account(Page& pg, const Json& a) {
  pg.root.roles = {{11, {a}}};
  pg.make();
  auto w = std::make_shared<titan_runner::TitanRunner>(args_for(11, "MuMu-1", {a}));
  w->set_active(true);
  w->state("集结中");
  pg.root.runners = {w};
  pg.root.active = true;
  return w;
}

TEST(TitanPanel, TheServedRowTakesTheActiveLookAndGivesItBack) {
  testkit::ScopedFakeClock clock;
  Page pg;
  const Json a = role_entry(11, "MuMu-1", "主号");
  auto w = serve_one_account(pg, a);
  auto& p = *pg.panel;
  p._tick();
  auto& row = p._table_rows.at({11, titan_runner::TitanRunner::key(a)});
  const QString soft = QString::fromStdString(ui_kit::colour("ACCENT_SOFT"));
  const QString card = QString::fromStdString(ui_kit::colour("GLASS_CARD2"));
  EXPECT_EQ(row.frame->property("bg").toString(), soft);
  EXPECT_EQ(row.actions->property("bg").toString(), soft);
  EXPECT_EQ(row.button->property("corner_bg").toString(), "ACCENT_SOFT");
  EXPECT_EQ(row.stop_btn->property("corner_bg").toString(), "ACCENT_SOFT");
  EXPECT_NE(row.pulse, nullptr);
  // A steady pass sets the cells only: the pulse runs on, and the stop
  // button, whose face did not change, is not touched.
  const QPointer<Pulse> pulse = row.pulse;
  row.stop_btn->setText("x");
  p._tick();
  EXPECT_EQ(row.pulse, pulse);
  EXPECT_EQ(row.stop_btn->text(), "x");
  row.stop_btn->setText("停止");
  w->set_active(false);
  p._tick();
  EXPECT_EQ(row.frame->property("bg").toString(), card);
  EXPECT_EQ(row.stripe->property("bg").toString(), card) << "the stripe keeps the pulse's colour";
  EXPECT_EQ(row.stop_btn->property("corner_bg").toString(), "GLASS_CARD2");
  EXPECT_EQ(row.pulse, nullptr);
}

TEST(TitanPanel, RowPulsesEndWithTheirRows) {
  testkit::ScopedFakeClock clock;
  Page pg;
  const Json a = role_entry(11, "MuMu-1", "主号");
  auto w = serve_one_account(pg, a);
  auto& p = *pg.panel;
  w->stats->set("account", "主号");
  const int before = Pulse::live();
  p._tick();
  EXPECT_EQ(Pulse::live(), before + 1) << (pg.root.logs.empty() ? "" : pg.root.logs[0]);
  pg.root.roles[11].push_back(role_entry(11, "MuMu-1", "新号"));
  p._tick();  // the structure changed: every row is built anew
  EXPECT_EQ(Pulse::live(), before + 1) << "the removed row's pulse was left running";
  pg.root.active = false;
  p._tick();
  EXPECT_EQ(Pulse::live(), before);
  w->stop();
}

// The focus leaving an entry, as a click elsewhere does.
void leave(QWidget* entry) {
  QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
  QApplication::sendEvent(entry, &out);
}

TEST(TitanPanel, AutoSaveStoresItsSignatureBeforeItSaves) {
  Page pg;
  pg.make();
  auto& p = *pg.panel;
  // The first event saves though nothing was edited: no signature yet.
  leave(p.e_step);
  EXPECT_EQ(pg.root.saves, 1);
  leave(p.e_step);
  EXPECT_EQ(pg.root.saves, 1);
  // A file that cannot be written: the record holds in the program all the
  // same, and the same values are not written again.
  pg.root.save_ok = false;
  p.e_interval->setText("30");
  QTest::keyClick(p.e_interval, Qt::Key_Return);
  EXPECT_EQ(pg.root.saves, 2);
  ASSERT_TRUE(pg.root.settings);
  EXPECT_EQ((*pg.root.settings)["interval"], 30.0);
  pg.root.save_ok = true;
  leave(p.e_interval);
  EXPECT_EQ(pg.root.saves, 2) << "the same values were written again";
  // Another text for the same levels is no change.
  p.e_fallback->setText(p.e_fallback->text().replace(",", ", "));
  leave(p.e_fallback);
  EXPECT_EQ(pg.root.saves, 2);
  p.e_interval->setText("31");
  leave(p.e_interval);
  EXPECT_EQ(pg.root.saves, 3);
  EXPECT_EQ((*pg.root.settings)["interval"], 31.0);
  p.e_maxl->setText("abc");
  QTest::keyClick(p.e_maxl, Qt::Key_Return);
  leave(p.e_maxl);
  EXPECT_EQ(pg.root.saves, 3);
  EXPECT_TRUE(pg.root.warnings.empty());
  p.e_maxl->setText("5");
  leave(p.e_maxl);
  EXPECT_EQ(pg.root.saves, 4);
  EXPECT_EQ(pg.root.settings->size(), 9u);
  // The program setting a level is no choice; the user choosing one is.
  p.level_var->setCurrentText("5级");
  EXPECT_EQ(pg.root.saves, 4);
  emit p.level_var->activated(p.level_var->currentIndex());
  EXPECT_EQ(pg.root.saves, 5);
  EXPECT_EQ((*pg.root.settings)["level"], 5);
}

// A failing pass goes to the error log, not the run log, once while the
// refresh runs, good passes before it or between failures or not; the next
// pass is armed all the same. A refresh started again tells its failure again.
TEST(TitanPanel, ARefreshThatThrowsGoesToTheErrorLogOnceAndGoesOn) {
  Page pg;
  pg.make();
  auto& p = *pg.panel;
  p._tick();
  EXPECT_TRUE(pg.root.errors.empty());
  pg.root.throw_runners = true;
  p._tick();
  p._tick();
  ASSERT_EQ(pg.root.errors.size(), 1u) << "a failure after a good pass";
  pg.root.throw_runners = false;
  p._tick();
  pg.root.throw_runners = true;
  p._tick();
  ASSERT_EQ(pg.root.errors.size(), 1u);
  EXPECT_EQ(pg.root.errors[0], "自动巨兽页面刷新: broken");
  EXPECT_TRUE(pg.root.logs.empty());
  EXPECT_TRUE(p.job_pending());
  p.suspend_refresh();
  p._tick();
  EXPECT_EQ(pg.root.errors.size(), 2u);
}

TEST(TitanPanel, TheLayoutShowsTheStoredSettingsAndKeepsItsSizes) {
  Page pg;
  pg.root.listed.clear();
  pg.root.settings = Json{{"fallback", {7, 6}}, {"shield", true}, {"profiles", {{"甲", {{"level", 6}}}, {"乙", 5}}}};
  pg.make();
  auto& p = *pg.panel;
  EXPECT_EQ(p.e_fallback->text(), "7,6");
  EXPECT_EQ(p._profiles, (Json{{"甲", {{"level", 6}}}})) << "an entry that is not a record is dropped";
  EXPECT_TRUE(p._chosen_titles.empty());
  EXPECT_EQ(p.e_maxl->text(), "0");
  EXPECT_TRUE(p.shield_var->isChecked());
  QStringList minutes;
  for (int i = 0; i < p.min_var->count(); ++i) minutes << p.min_var->itemText(i);
  EXPECT_EQ(minutes, (QStringList{"3分钟", "5分钟", "10分钟", "15分钟"}));
  EXPECT_EQ(testkit::check_box_size(p.shield_var), QSize(18, 18));
  EXPECT_TRUE(p.shield_var->styleSheet().contains(COLOR_BEAST));
  QStringList captions;
  for (const auto* cell : p._status_strip->boxes()) captions << cell->findChildren<QLabel*>().first()->text();
  EXPECT_EQ(captions, (QStringList{"巨兽状态", "正在执行的账号", "集结进度", "队列 / 下一轮"}));
  EXPECT_TRUE(p.btn_start->isEnabled());
  EXPECT_FALSE(p.btn_stop->isEnabled());
  EXPECT_EQ(p.btn_choose->size(), QSize(122, 28));
  p.show();
  QTest::qWait(20);
  auto* cfg = p.findChild<QFrame*>("beast_cfg_panel");
  auto* win = p.findChild<QFrame*>("beast_win_panel");
  auto* controls = p.findChild<QFrame*>("beast_controls");
  auto* head = p.findChild<QWidget*>("beast_win_head");
  ASSERT_TRUE(cfg && win && controls && head);
  const int win_width = win->width();
  // The settings column is 316 with the card 5 in from the gap; the window
  // column at least 400 with its card 5 in from the same gap.
  EXPECT_EQ(cfg->width(), 311);
  EXPECT_EQ(p.findChild<QWidget*>("beast_body")->minimumSizeHint().width(), 316 + 400);
  EXPECT_EQ(head->height(), 34);
  EXPECT_EQ(controls->height(), 56);
  EXPECT_EQ(controls->geometry().bottom() + 1, p.height() - 12) << "the bar sits 12 above the bottom";
  EXPECT_EQ(controls->geometry().top() - (win->mapTo(&p, QPoint(0, win->height())).y()), 6);
  EXPECT_EQ(win->geometry().left() - (cfg->geometry().right() + 1), 10);
  EXPECT_EQ(controls->contentsRect().right() - p.btn_stop->geometry().right(), 12);
  EXPECT_EQ(p.btn_stop->geometry().left() - (p.btn_start->geometry().right() + 1), 8);
  EXPECT_EQ(p.btn_start->size(), QSize(120, 34));
  EXPECT_EQ(p.btn_stop->size(), QSize(104, 34));
  p.resize(p.width() + 220, p.height());
  QTest::qWait(20);
  EXPECT_EQ(cfg->width(), 311) << "the settings card keeps its width";
  EXPECT_EQ(win->width(), win_width + 220) << "the window card takes the extra width";
  EXPECT_EQ(controls->height(), 56);
  p.grab().save(QString::fromStdString(testkit::picture_file("beast_page_layout.png")));
}

TEST(TitanPanel, PixelsRoundHalfToEvenAndFontsAreShared) {
  Page pg;
  pg.make();
  auto& p = *pg.panel;
  struct Case {
    double scale, value;
    int px;
  };
  for (const Case& c : {Case{1.25, 102, 128},
                        {1.25, 114, 142},
                        {1.25, 10, 12},
                        {1.25, 56, 70},
                        {1.5, 3, 4},
                        {1.5, 5, 8},
                        {1.0, 7, 7}}) {
    p._ui_scale = c.scale;
    EXPECT_EQ(p._px(c.value), c.px) << c.scale << " x " << c.value;
  }
  p._ui_scale = 1.25;
  // A size the table never asked for, so it is made at this scale.
  const QFont& plain = p._ui_font(20);
  EXPECT_EQ(&plain, &p._ui_font(20, false));
  EXPECT_EQ(plain.pixelSize(), 25);
  EXPECT_FALSE(plain.bold());
  EXPECT_NE(&plain, &p._ui_font(20, true));
  EXPECT_TRUE(p._ui_font(20, true).bold());
  p._ui_scale = 2.0;
  EXPECT_EQ(p._ui_font(20).pixelSize(), 25) << "a made font is never rescaled";
}

// Opening refreshes the list and ticks the chosen windows; a confirm takes the
// ticked rows in row order, at most four, and keeps only their stop marks.
TEST(TitanPanel, TheWindowChoiceTicksTheChosenAndStoresInRowOrder) {
  Page pg;
  pg.root.listed.clear();
  for (long long h = 11; h <= 15; ++h) pg.root.listed.push_back({{h, "MuMu-" + std::to_string(h)}, true});
  pg.root.settings = Json{{"windows", {"MuMu-12"}}};
  pg.make();
  auto& p = *pg.panel;
  p._disabled_accounts = {{11, "甲"}, {12, "乙"}};

  pg.root.active = true;
  const int listings = pg.root.listings;
  p._choose_windows();
  EXPECT_EQ(pg.root.infos, std::vector<std::string>{"请先停止自动巨兽，再更换运行窗口"});
  EXPECT_EQ(p.findChild<QDialog*>("beast_choose_dialog"), nullptr);
  EXPECT_EQ(pg.root.listings, listings) << "a refused opening lists nothing";
  pg.root.active = false;

  p._choose_windows();
  auto* dlg = p.findChild<QDialog*>("beast_choose_dialog");
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(pg.root.listings, listings + 1);
  EXPECT_EQ(dlg->windowTitle(), "选择模拟器窗口");
  QStringList texts;
  for (auto* l : dlg->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("选择巨兽窗口"));
  EXPECT_TRUE(texts.contains("勾选要运行的模拟器窗口，最多 4 个。"));
  EXPECT_TRUE(texts.contains("窗口 13"));
  auto boxes = dlg->findChildren<QCheckBox*>("beast_choose_box");
  ASSERT_EQ(boxes.size(), 5);
  std::vector<bool> ticks;
  for (auto* b : boxes) ticks.push_back(b->isChecked());
  EXPECT_EQ(ticks, (std::vector<bool>{false, true, false, false, false}));
  EXPECT_TRUE(boxes[0]->styleSheet().contains(COLOR_BEAST)) << "a ticked box fills in the beast colour";
  EXPECT_EQ(boxes[0]->font().pixelSize(), 13);
  EXPECT_TRUE(boxes[0]->font().bold());
  QPushButton* confirm = nullptr;
  for (auto* b : dlg->findChildren<QPushButton*>())
    if (b->text() == "确认选择") confirm = b;
  ASSERT_NE(confirm, nullptr);

  for (auto* b : boxes) b->setChecked(true);
  confirm->click();
  EXPECT_EQ(pg.root.warnings, std::vector<std::string>{"最多同时运行 4 个窗口"});
  EXPECT_EQ(p._chosen_hwnds, std::vector<long long>{12});
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(boxes[4]->isChecked()) << "the ticks stay";

  // The third row ticked before the first still gives first, third.
  for (auto* b : boxes) b->setChecked(false);
  boxes[2]->setChecked(true);
  boxes[0]->setChecked(true);
  p.e_maxl->setText("abc");  // an invalid field: nothing is stored, the choice still holds
  const int saves = pg.root.saves;
  QPointer<QDialog> closing(dlg);
  confirm->click();
  EXPECT_EQ(p._chosen_hwnds, (std::vector<long long>{11, 13}));
  EXPECT_EQ(p._chosen_titles, (std::vector<std::string>{"MuMu-11", "MuMu-13"}));
  EXPECT_EQ(p._disabled_accounts, (std::set<AccountId>{{11, "甲"}}));
  EXPECT_EQ(pg.root.saves, saves);
  EXPECT_EQ((*pg.root.settings)["windows"], Json::array({"MuMu-12"}));
  ASSERT_FALSE(pg.root.toasts.empty());
  EXPECT_EQ(pg.root.toasts.back(), "已选择 2 个巨兽窗口");
  EXPECT_EQ(pg.root.toast_kinds.back(), "ok");
  QTest::qWait(10);
  EXPECT_TRUE(!closing || !closing->isVisible()) << "a passing confirm closes the dialog";

  pg.root.listed.clear();
  p._choose_windows();
  QDialog* empty = nullptr;
  for (auto* d : p.findChildren<QDialog*>("beast_choose_dialog"))
    if (d->isVisible()) empty = d;
  ASSERT_NE(empty, nullptr);
  auto* none = empty->findChild<QLabel*>("beast_choose_empty");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->text(), "未找到可用模拟器窗口，请打开模拟器后重试。");
  EXPECT_EQ(none->font().pixelSize(), 13) << "the default font";
  EXPECT_FALSE(none->font().bold());
  empty->grab().save(QString::fromStdString(testkit::picture_file("beast_choose_empty.png")));
}

TEST(TitanPanel, TooManyTicksAreRefusedOverTheDialogThatHasThem) {
  Page pg;
  pg.root.listed.clear();
  for (long long h = 11; h <= 15; ++h) pg.root.listed.push_back({{h, "MuMu-" + std::to_string(h)}, true});
  pg.make();
  auto& p = *pg.panel;
  p._choose_windows();
  p._choose_windows();
  const auto dialogs = p.findChildren<QDialog*>("beast_choose_dialog");
  ASSERT_EQ(dialogs.size(), 2);
  QDialog* later = dialogs.back();
  for (auto* b : later->findChildren<QCheckBox*>("beast_choose_box")) b->setChecked(true);
  for (auto* b : later->findChildren<QPushButton*>())
    if (b->text() == "确认选择") b->click();
  EXPECT_EQ(pg.root.warnings, std::vector<std::string>{"最多同时运行 4 个窗口"});
  EXPECT_EQ(pg.root.warn_parents, std::vector<QWidget*>{later});
  for (auto* d : dialogs) ui_kit::close(d);
}

TEST(TitanPanel, TheChoiceSkipsAWindowThatClosedMeanwhile) {
  Page pg;
  pg.make();
  auto& p = *pg.panel;
  p._choose_windows();
  auto* dlg = p.findChild<QDialog*>("beast_choose_dialog");
  ASSERT_NE(dlg, nullptr);
  dlg->grab().save(QString::fromStdString(testkit::picture_file("beast_choose.png")));
  auto boxes = dlg->findChildren<QCheckBox*>("beast_choose_box");
  ASSERT_EQ(boxes.size(), 2);
  for (auto* b : boxes) b->setChecked(true);
  // MuMu-2 closes while the dialog is open and the page lists again.
  pg.root.listed.pop_back();
  p._refresh_win_list(false);
  QPushButton* confirm = nullptr;
  for (auto* b : dlg->findChildren<QPushButton*>())
    if (b->text() == "确认选择") confirm = b;
  ASSERT_NE(confirm, nullptr);
  confirm->click();
  EXPECT_EQ(p._chosen_hwnds, std::vector<long long>{11});
  EXPECT_EQ(p._chosen_titles, std::vector<std::string>{"MuMu-1"});
  ASSERT_FALSE(pg.root.toasts.empty());
  EXPECT_EQ(pg.root.toasts.back(), "已选择 1 个巨兽窗口");
  EXPECT_EQ(pg.root.toast_kinds.back(), "ok");
}

TEST(TitanPanel, AConfirmWithNoTickChangesNothingAndStaysOpen) {
  Page pg;
  pg.make();
  auto& p = *pg.panel;
  const auto chosen = p._chosen_hwnds;
  p._choose_windows();
  auto* dlg = p.findChild<QDialog*>("beast_choose_dialog");
  ASSERT_NE(dlg, nullptr);
  for (auto* b : dlg->findChildren<QCheckBox*>("beast_choose_box")) b->setChecked(false);
  const int saves = pg.root.saves;
  for (auto* b : dlg->findChildren<QPushButton*>()) {
    EXPECT_NE(b->text(), "刷新") << "the dialog lists once, when it opens";
    if (b->text() == "确认选择") b->click();
  }
  QTest::qWait(10);
  EXPECT_TRUE(dlg->isVisible());
  auto* notice = dlg->findChild<QLabel*>("beast_choose_notice");
  EXPECT_TRUE(!notice || !notice->isVisibleTo(dlg)) << "a confirm with nothing ticked says nothing";
  EXPECT_EQ(p._chosen_hwnds, chosen);
  EXPECT_EQ(pg.root.saves, saves);
  EXPECT_TRUE(pg.root.toasts.empty());
  EXPECT_TRUE(pg.root.warnings.empty());
}

TEST(TitanPanel, AFailedSaveOnConfirmIsTheMainWindowsToTellAndTheChoiceHolds) {
  Page pg;
  pg.root.settings = Json{{"windows", {"MuMu-1"}}, {"level", 6}};
  pg.make();
  auto& p = *pg.panel;
  pg.root.save_ok = false;
  p._choose_windows();
  auto* dlg = p.findChild<QDialog*>("beast_choose_dialog");
  ASSERT_NE(dlg, nullptr);
  for (auto* b : dlg->findChildren<QCheckBox*>("beast_choose_box")) b->setChecked(true);
  for (auto* b : dlg->findChildren<QPushButton*>())
    if (b->text() == "确认选择") b->click();
  ASSERT_FALSE(pg.root.toasts.empty());
  EXPECT_EQ(pg.root.toasts.back(), "已选择 2 个巨兽窗口");
  EXPECT_EQ(pg.root.toast_kinds.back(), "ok");
  EXPECT_EQ((*pg.root.settings)["windows"], Json::array({"MuMu-1", "MuMu-2"})) << "the record holds for this run";
  EXPECT_EQ(p._chosen_hwnds.size(), 2u);
}

// The override dialog the panel opened for `acc`, once the kit's reveal has
// shown it (a busy machine may delay it); none when it never shows.
BeastProfileDialog* open_profile_dialog(TitanMusterPanel& p, const Json& acc) {
  p._edit_profile(acc);
  const std::string key = titan_muster::profile_key(acc);
  BeastProfileDialog* shown = nullptr;
  testkit::wait_until(
      [&] {
        auto it = p._profile_dialogs.find(key);
        if (it != p._profile_dialogs.end() && it->second && it->second->isVisible()) shown = it->second.data();
        return shown != nullptr;
      },
      testkit::WAIT_BOUND, [] { QTest::qWait(5); });
  return shown;
}

// Stored settings are shown as their texts, numbers as Python writes them:
// nothing in the file is checked before it reaches the fields.
TEST(TitanPanel, StoredSettingsShowInTheFieldsAsTheirTexts) {
  struct Case {
    Json stored;
    QString minutes, max_launch, interval, step_wait;
  };
  const std::vector<Case> cases = {
      {{{"minutes", 7.0}, {"max_launch", 3.0}, {"interval", 0.0001}, {"step_wait", 1e15}},
       "7.0分钟",
       "3.0",
       "0.0001",
       "1000000000000000.0"},
      {{{"minutes", nullptr}, {"max_launch", true}, {"interval", 1e16}, {"step_wait", "x"}},
       "None分钟",
       "True",
       "1e+16",
       "x"},
      {{{"minutes", Json::array({"a"})}, {"max_launch", nullptr}, {"interval", 12}, {"step_wait", 1.5e15}},
       "['a']分钟",
       "None",
       "12",
       "1500000000000000.0"},
      // The minutes and the cap are whole numbers: past 64 bits by their digits.
      {{{"minutes", Json::parse("18446744073709551616")},
        {"max_launch", Json::parse("-18446744073709551616")},
        {"interval", 2},
        {"step_wait", 1}},
       "18446744073709551616分钟",
       "-18446744073709551616",
       "2",
       "1"},
  };
  for (const auto& c : cases) {
    Page pg;
    pg.root.settings = c.stored;
    pg.make();
    auto& p = *pg.panel;
    EXPECT_EQ(ui_kit::menu_text(p.min_var), c.minutes) << c.stored.dump();
    EXPECT_EQ(p.e_maxl->text(), c.max_launch) << c.stored.dump();
    EXPECT_EQ(p.e_interval->text(), c.interval) << c.stored.dump();
    EXPECT_EQ(p.e_step->text(), c.step_wait) << c.stored.dump();
    if (&c == &cases.front()) p.grab().save(QString::fromStdString(testkit::picture_file("beast_stored_texts.png")));
  }
  // An account's own settings show the same way in its override dialog.
  Page first;
  first.make();
  const Json acc = first.panel->_accounts_for(first.panel->_selected_windows().at(0)).at(0);
  Page pg;
  pg.root.settings = Json{{"profiles", {{titan_muster::profile_key(acc), {{"minutes", 2.5}, {"max_launch", 0.0001}}}}}};
  pg.make();
  BeastProfileDialog* dlg = open_profile_dialog(*pg.panel, acc);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(ui_kit::menu_text(dlg->minutes), "2.5分钟");
  EXPECT_EQ(dlg->max_launch->text(), "0.0001");
  {
    Page big;
    big.root.settings = Json{
        {"profiles",
         {{titan_muster::profile_key(acc), {{"minutes", Json::parse("18446744073709551616")}, {"max_launch", true}}}}}};
    big.make();
    BeastProfileDialog* d = open_profile_dialog(*big.panel, acc);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ui_kit::menu_text(d->minutes), "18446744073709551616分钟");
    EXPECT_EQ(d->max_launch->text(), "True");
  }
  dlg->grab().save(QString::fromStdString(testkit::picture_file("beast_profile_stored_texts.png")));
}

TEST(TitanPanel, AnOverrideSaveKeepsASharedChangeSavedMeanwhile) {
  Page pg;
  pg.make();
  auto& p = *pg.panel;
  const Json acc = p._accounts_for(p._selected_windows().at(0)).at(0);
  // The panel's own dialog: the kit names its dialogs alike, and another
  // test's may still stand.
  BeastProfileDialog* dlg = open_profile_dialog(p, acc);
  ASSERT_NE(dlg, nullptr);
  dlg->grab().save(QString::fromStdString(testkit::picture_file("beast_profile.png")));
  // The shared interval changes and is saved while the dialog is open.
  p.e_interval->setText("45");
  leave(p.e_interval);
  dlg->level->setCurrentText("5级");
  dlg->save();
  ASSERT_TRUE(pg.root.settings);
  EXPECT_EQ((*pg.root.settings)["interval"], 45.0) << "the override's save undid the shared change";
  EXPECT_EQ((*pg.root.settings)["profiles"][titan_muster::profile_key(acc)]["level"], 5);
  EXPECT_EQ(pg.root.toasts.back(), "已保存「MuMu-1」独立设置");
}

// A settings file that cannot be written: the override holds for this run,
// and the notice does not say it was saved.
TEST(TitanPanel, AnOverrideThatCouldNotBeWrittenIsNotToldAsSaved) {
  Page pg;
  pg.make();
  auto& p = *pg.panel;
  const Json acc = p._accounts_for(p._selected_windows().at(0)).at(0);
  auto open_dialog = [&] { return open_profile_dialog(p, acc); };
  pg.root.save_ok = false;
  BeastProfileDialog* dlg = open_dialog();
  ASSERT_NE(dlg, nullptr);
  dlg->level->setCurrentText("5级");
  dlg->save();
  EXPECT_EQ(pg.root.toasts.back(), "设置保存失败，单独设置只在本次运行有效");
  EXPECT_EQ(pg.root.toast_kinds.back(), "warn");
  EXPECT_EQ(p._profiles[titan_muster::profile_key(acc)]["level"], 5);
  EXPECT_EQ((*pg.root.settings)["profiles"][titan_muster::profile_key(acc)]["level"], 5);
  QTest::qWait(10);
  dlg = open_dialog();
  ASSERT_NE(dlg, nullptr);
  // "Back to the defaults" claims no save: it is told as it is.
  dlg->follow_default();
  EXPECT_EQ(pg.root.toasts.back(), "「" + titan_board::_account_name(acc) + "」已恢复跟随默认");
  EXPECT_EQ(pg.root.toast_kinds.back(), "ok");
  EXPECT_FALSE(p._profiles.contains(titan_muster::profile_key(acc)));
  // Written: the override is told as saved.
  pg.root.save_ok = true;
  QTest::qWait(10);
  dlg = open_dialog();
  ASSERT_NE(dlg, nullptr);
  dlg->level->setCurrentText("6级");
  dlg->save();
  EXPECT_EQ(pg.root.toasts.back(), "已保存「" + titan_board::_account_name(acc) + "」独立设置");
  EXPECT_EQ(pg.root.toast_kinds.back(), "ok");
}

TEST(TitanPanel, StartCollectsSavesAndHandsTheRequestOn) {
  Page pg;
  pg.make();
  auto& p = *pg.panel;
  p.e_interval->setText("700");
  p.btn_start->click();
  ASSERT_EQ(pg.root.warnings.size(), 1u);
  EXPECT_EQ(pg.root.warnings[0], "复查间隔应在 3~600 之间");
  EXPECT_TRUE(pg.root.requests.empty());
  p.e_interval->setText("12");
  // A stop mark before the start goes into the request.
  const Json acc = p._accounts_for(p._selected_windows().at(0)).at(0);
  p._toggle_account_stop(11, titan_runner::TitanRunner::key(acc), acc);
  p.btn_start->click();
  EXPECT_EQ(pg.root.warnings.back(), "所选账号均已单独停止，请先点击「继续」恢复至少一个账号");
  p._toggle_account_stop(11, titan_runner::TitanRunner::key(acc), acc);
  p.btn_start->click();
  ASSERT_EQ(pg.root.requests.size(), 1u);
  EXPECT_EQ(pg.root.requests[0]["interval"], 12.0);
  EXPECT_EQ((*pg.root.settings)["windows"], Json::array({"MuMu-1"}));
  // A settings file that cannot be written is the main window's to tell; the
  // start goes on with the request's values.
  const std::size_t warned = pg.root.warnings.size();
  pg.root.save_ok = false;
  p.e_interval->setText("15");
  p.btn_start->click();
  EXPECT_EQ(pg.root.warnings.size(), warned);
  ASSERT_EQ(pg.root.requests.size(), 2u);
  EXPECT_EQ(pg.root.requests[1]["interval"], 15.0);
  // A refusal ends the check; the button keeps its face throughout.
  pg.root.save_ok = true;
  pg.root.start_ok = false;
  p.btn_start->click();
  EXPECT_EQ(pg.root.requests.size(), 3u);
  EXPECT_TRUE(p.btn_start->isEnabled());
  EXPECT_EQ(p.btn_start->text(), "开始巨兽");
  EXPECT_EQ(p.findChild<QLabel*>("beast_note"), nullptr) << "the bar holds no note of its own";
}

// While a rally runs every request for the overrides is one warning, so the
// warnings count the clicks that asked for them.
TEST(TitanPanel, TheRowsCellsBareBackgroundAndConfigButtonOpenItsOverridesTheStripeDoesNot) {
  Page pg;
  pg.make();
  auto& p = *pg.panel;
  p.show();
  p._tick();
  pg.root.active = true;
  ASSERT_FALSE(p._table_rows.empty());
  auto& row = p._table_rows.begin()->second;
  auto asked = [&] { return std::count(pg.root.infos.begin(), pg.root.infos.end(), "请先停止自动巨兽再修改单号设置"); };
  QTest::mouseClick(row.cells[0], Qt::LeftButton);
  QTest::mouseClick(row.cells[2], Qt::LeftButton);
  QTest::mouseClick(row.frame, Qt::LeftButton, {}, QPoint(1, 1));
  row.button->click();
  EXPECT_EQ(asked(), 4);
  QTest::mouseClick(row.stripe, Qt::LeftButton);
  QTest::mouseClick(row.actions, Qt::LeftButton, {}, QPoint(row.actions->width() - 2, row.actions->height() / 2));
  EXPECT_EQ(asked(), 4) << "the stripe and the buttons' frame bind no click";
}

// Header, bars and rows keep their heights, and the gaps between them add up
// from each one's own: 4 under the header, 4 under a bar, 4 between rows and
// 14 from a window's last row to the next bar.
TEST(TitanPanel, TheTableKeepsItsHeightsAndGaps) {
  Page pg;
  pg.root.roles = {{11, {role_entry(11, "MuMu-1", "主号")}}, {12, {role_entry(12, "MuMu-2", "小号")}}};
  pg.root.settings = Json{{"windows", {"MuMu-1", "MuMu-2"}}};
  pg.make();
  auto& p = *pg.panel;
  p.show();
  p._tick();
  p.account_table->widget()->layout()->activate();
  auto* body = p.account_table->widget();
  auto one = [&](const char* name, int i) {
    const auto all = body->findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly);
    return all.at(i)->geometry();
  };
  const QRect header = one("beast_table_header", 0), bar1 = one("beast_window_bar", 0), row1 = one("beast_row", 0),
              bar2 = one("beast_window_bar", 1), row2 = one("beast_row", 1);
  EXPECT_EQ(header.top(), 0);
  EXPECT_EQ(header.height(), 22);
  EXPECT_EQ(bar1.top() - header.bottom() - 1, 4);
  EXPECT_EQ(bar1.height(), 30);
  EXPECT_EQ(row1.top() - bar1.bottom() - 1, 4);
  EXPECT_EQ(row1.height(), 56);
  EXPECT_EQ(bar2.top() - row1.bottom() - 1, 14);
  EXPECT_EQ(row2.top() - bar2.bottom() - 1, 4);
  EXPECT_EQ(p._table_rows.begin()->second.stripe->width(), 4);
  p.grab().save(QString::fromStdString(testkit::picture_file("beast_table_gaps.png")));

  // No window chosen: the hint alone, 8 in from the left and 12 from the top.
  Page none;
  none.root.listed.clear();
  none.make();
  none.panel->show();
  none.panel->_tick();
  none.panel->account_table->widget()->layout()->activate();
  auto* hint = none.panel->account_table->widget()->findChild<QLabel*>("beast_table_empty");
  ASSERT_NE(hint, nullptr);
  none.panel->grab().save(QString::fromStdString(testkit::picture_file("beast_table_empty.png")));
  EXPECT_EQ(hint->text().toStdString(), "尚未选择巨兽窗口，请点击右上角「选择模拟器窗口」。");
  EXPECT_EQ(hint->contentsRect().translated(hint->pos()).topLeft(), QPoint(8, 12));
  EXPECT_TRUE(none.panel->_table_rows.empty());
  EXPECT_TRUE(none.panel->_win_badges.empty());
  EXPECT_EQ(none.panel->account_table->widget()->findChild<QWidget*>("beast_table_header"), nullptr);
}

}  // namespace
}  // namespace titan_board

namespace titan_board {
namespace {

TEST(TitanPanel, TheOverrideDialogShowsTheAppliedValuesAndEndsOnce) {
  app();
  FakeRoot root;
  const Json base = {{"level", 6}, {"fallback", Json::array()}, {"minutes", 7}, {"shield", false}};
  std::vector<std::optional<Json>> outcomes;
  auto open = [&](const Json& current) {
    return new BeastProfileDialog(
        nullptr, "主号", base, current, [&](std::optional<Json> r) { outcomes.push_back(std::move(r)); }, &root);
  };
  BeastProfileDialog* dlg = open(Json{{"level", 3}});
  EXPECT_EQ(dlg->windowTitle(), "主号 的巨兽设置");
  EXPECT_EQ(dlg->size(), QSize(430, 420));
  EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize()) << "the window cannot be resized";
  EXPECT_EQ(dlg->level->currentText(), "3级") << "the override's level over the shared one";
  ASSERT_EQ(dlg->level->count(), 8);
  EXPECT_EQ(dlg->level->itemText(0), "8级");
  EXPECT_EQ(dlg->level->itemText(7), "1级");
  EXPECT_EQ(dlg->fallback->text(), "");
  EXPECT_EQ(dlg->fallback->placeholderText(), "如 7,6");
  EXPECT_EQ(ui_kit::menu_text(dlg->minutes), "7分钟") << "a stored time outside the choices stays shown";
  EXPECT_EQ(dlg->minutes->count(), 4) << "and is not offered";
  dlg->grab().save(QString::fromStdString(testkit::picture_file("beast_profile_stored_minutes.png")));
  EXPECT_EQ(dlg->max_launch->text(), "0");
  EXPECT_EQ(testkit::check_box_size(dlg->shield), QSize(18, 18)) << "the one-shield box is 18 pixels";
  EXPECT_TRUE(dlg->shield->styleSheet().contains(COLOR_BEAST)) << "and ticks in the beast colour";
  auto* card = dlg->findChild<QFrame*>("beast_dialog_body");
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->styleSheet().contains("border-radius:10px")) << "the rows stand on a card";
  // 跟随默认 on the left, then 取消 just before 保存 on the right.
  auto* bar = dlg->findChild<QPushButton*>("beast_save")->parentWidget()->layout();
  const int follow = bar->indexOf(dlg->findChild<QPushButton*>("beast_follow_default"));
  const int cancel = bar->indexOf(dlg->findChild<QPushButton*>("beast_cancel"));
  const int save = bar->indexOf(dlg->findChild<QPushButton*>("beast_save"));
  EXPECT_TRUE(follow == 0 && follow < cancel && cancel + 1 == save) << follow << " " << cancel << " " << save;

  // Every ending closes the window; the dialog is gone by the next turn of the loop.
  auto closed = [](QPointer<BeastProfileDialog> d) {
    if (d && d->isVisible()) return false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return d.isNull();
  };
  QPointer<BeastProfileDialog> held(dlg);
  ASSERT_TRUE(dlg->isVisible());
  // Return in a field presses none of the buttons: the dialog binds only Escape.
  for (QWidget* field : std::initializer_list<QWidget*>{dlg->max_launch, dlg->fallback, dlg->level, dlg->shield})
    QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(outcomes.empty()) << "Return pressed a button";
  EXPECT_TRUE(held && held->isVisible());
  dlg->max_launch->setText("abc");
  dlg->save();
  ASSERT_EQ(root.warnings.size(), 1u) << "a bad input is a warning box, the dialog stays";
  EXPECT_EQ(root.warnings.back(), "发起次数上限请填数字");
  EXPECT_TRUE(outcomes.empty());
  EXPECT_TRUE(held && held->isVisible()) << "a refused save leaves the dialog open";
  dlg->max_launch->setText("5");
  dlg->save();
  dlg->save();
  ASSERT_EQ(outcomes.size(), 1u) << "the outcome is handed on once";
  EXPECT_EQ(*outcomes[0],
            (Json{{"level", 3}, {"fallback", Json::array()}, {"minutes", 7}, {"shield", false}, {"max_launch", 5}}));
  EXPECT_TRUE(closed(held)) << "保存 closes the dialog";

  dlg = open(Json());
  held = dlg;
  EXPECT_EQ(dlg->level->currentText(), "6级");
  QTest::keyClick(dlg, Qt::Key_Escape);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_FALSE(outcomes[1].has_value()) << "Escape cancels";
  EXPECT_TRUE(closed(held)) << "Escape closes the dialog";
  dlg = open(Json());
  held = dlg;
  dlg->follow_default();
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(*outcomes[2], Json::object());
  EXPECT_TRUE(closed(held)) << "跟随默认 closes the dialog";
  dlg = open(Json());
  held = dlg;
  dlg->findChild<QPushButton*>("beast_cancel")->click();
  ASSERT_EQ(outcomes.size(), 4u);
  EXPECT_FALSE(outcomes[3].has_value());
  EXPECT_TRUE(closed(held)) << "取消 closes the dialog";
  dlg = open(Json());
  held = dlg;
  dlg->close();  // the window's close button
  dlg = nullptr;
  ASSERT_EQ(outcomes.size(), 5u);
  EXPECT_FALSE(outcomes[4].has_value()) << "the close button cancels";
  EXPECT_TRUE(closed(held)) << "the close button closes the dialog";
}

TEST(TitanPanel, TheOverrideDialogShowsAStoredOverrideAsItReads) {
  app();
  FakeRoot root;
  const Json base = {{"level", 6}, {"fallback", Json::array()}, {"minutes", 3}, {"shield", false}};
  struct Case {
    Json current;
    bool shield;
    QString fallback;
  };
  const std::vector<Case> cases = {
      {Json(), false, ""},
      {Json{{"shield", true}}, true, ""},
      {Json{{"shield", 1}}, true, ""},
      {Json{{"shield", 0}}, false, ""},
      {Json{{"shield", ""}}, false, ""},
      {Json{{"fallback", "7 6、7"}}, false, "7,6"},
      // A hand-edited level list the reader refuses shows no fallback levels,
      // as the rally itself would use none.
      {Json{{"fallback", "x"}}, false, ""},
  };
  for (const auto& c : cases) {
    auto* dlg = new BeastProfileDialog(nullptr, "主号", base, c.current, {}, &root);
    EXPECT_EQ(dlg->shield->isChecked(), c.shield) << c.current.dump();
    EXPECT_EQ(dlg->fallback->text(), c.fallback) << c.current.dump();
    dlg->cancel();
  }
}

TEST(TitanPanel, AnAccountHasOneOverrideDialogAndItsOutcomesAreApplied) {
  Page pg;
  pg.make();
  auto& p = *pg.panel;
  const Json acc = p._accounts_for(p._selected_windows().at(0)).at(0);
  const std::string key = titan_muster::profile_key(acc);
  auto open_dialogs = [] {
    int n = 0;
    for (auto* w : QApplication::topLevelWidgets())
      if (dynamic_cast<BeastProfileDialog*>(w) && w->isVisible()) ++n;
    return n;
  };
  const int before = open_dialogs();
  p._edit_profile(acc);
  QPointer<BeastProfileDialog> first = p._profile_dialogs.at(key);
  p._edit_profile(acc);
  EXPECT_EQ(open_dialogs(), before + 1) << "a second request raises the open dialog";
  EXPECT_EQ(p._profile_dialogs.at(key), first);

  const int saves = pg.root.saves;
  first->cancel();
  EXPECT_EQ(open_dialogs(), before) << "the cancelled dialog is gone";
  EXPECT_FALSE(p._profile_dialogs.contains(key));
  EXPECT_EQ(pg.root.saves, saves) << "a cancel saves nothing";
  EXPECT_TRUE(pg.root.toasts.empty());

  p._edit_profile(acc);
  EXPECT_EQ(open_dialogs(), before + 1);
  // Return in the launch cap leaves a stored override alone.
  p._profiles[key] = Json{{"level", 4}};
  QTest::keyClick(p._profile_dialogs.at(key)->max_launch, Qt::Key_Return);
  EXPECT_EQ(pg.root.saves, saves) << "Return pressed a button of the dialog";
  EXPECT_TRUE(p._profiles.contains(key));
  p._profile_dialogs.at(key)->follow_default();
  EXPECT_EQ(open_dialogs(), before);
  EXPECT_EQ(pg.root.saves, saves + 1) << "following the default saves even without an override";
  EXPECT_EQ(pg.root.toasts.back(), "「MuMu-1」已恢复跟随默认");

  pg.root.active = true;
  p._edit_profile(acc);
  EXPECT_FALSE(p._profile_dialogs.contains(key));
  EXPECT_EQ(pg.root.infos.back(), "请先停止自动巨兽再修改单号设置") << "a refusal is an information box";
  pg.root.active = false;
  p.e_interval->setText("2");
  p._edit_profile(acc);
  EXPECT_FALSE(p._profile_dialogs.contains(key));
  EXPECT_EQ(pg.root.warnings.back(), "默认设置有误: 复查间隔应在 3~600 之间");
}

TEST(TitanPanel, TheDailyLevelPromptSavesLevelAndFallbacks) {
  app();
  FakeRoot root;
  root.settings = Json{{"minutes", 5}};
  int done = 0;
  QDialog* dlg = ask_beast_level(nullptr, root, [&] { ++done; });
  ASSERT_NE(dlg, nullptr);
  dlg->grab().save(QString::fromStdString(testkit::picture_file("beast_level_prompt.png")));
  EXPECT_EQ(dlg->windowTitle(), "每日巨兽 · 巨兽等级");
  EXPECT_EQ(dlg->size(), QSize(440, 300));
  auto* level = dlg->findChild<QComboBox*>("beast_level");
  auto* fallback = dlg->findChild<QLineEdit*>("beast_fallback");
  ASSERT_TRUE(level && fallback);
  EXPECT_EQ(level->currentText(), "8级") << "no stored level shows the default";
  EXPECT_EQ(fallback->placeholderText(), "如 7,6");
  QStringList buttons;
  for (auto* b : dlg->findChildren<QPushButton*>()) buttons << b->text();
  EXPECT_TRUE(buttons.contains("用默认 8 级")) << buttons.join("|").toStdString();
  {
    QPushButton *decline = nullptr, *ok = nullptr;
    for (auto* b : dlg->findChildren<QPushButton*>()) (b->text() == "用默认 8 级" ? decline : ok) = b;
    ASSERT_TRUE(decline && ok);
    EXPECT_EQ(ok->geometry().left() - decline->geometry().right() - 1, 8) << "the decline stands 8 left of the confirm";
  }
  auto confirm = [&] {
    for (auto* b : dlg->findChildren<QPushButton*>())
      if (b->text() == "确定，去配置每个号") b->click();
  };
  fallback->setText("7,x");
  confirm();
  EXPECT_EQ(root.warnings.back(), "备选等级「x」不是数字");
  EXPECT_EQ(done, 0);
  QPointer<QDialog> open(dlg);
  QTest::keyClick(fallback, Qt::Key_Escape);
  EXPECT_TRUE(open && open->isVisible()) << "the prompt binds no keys";
  EXPECT_EQ(done, 0);
  // Nor Return: the typed levels stay, nothing is saved or declined.
  const int saves_at_return = root.saves;
  fallback->setText("7,6");
  for (QWidget* field : std::initializer_list<QWidget*>{fallback, level}) QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(open && open->isVisible()) << "Return pressed a button of the prompt";
  EXPECT_EQ(done, 0);
  EXPECT_EQ(root.saves, saves_at_return);
  EXPECT_EQ(fallback->text(), "7,6");
  // A file that cannot be written: the prompt still closes, the record holds.
  root.save_ok = false;
  level->setCurrentText("7级");
  fallback->setText("8,7,6,8");
  const int saves_before = root.saves;
  confirm();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(root.saves, saves_before + 1);
  EXPECT_EQ((*root.settings)["level"], 7);
  EXPECT_EQ((*root.settings)["fallback"], Json::array({8, 6}));
  EXPECT_EQ((*root.settings)["minutes"], 5);
  EXPECT_TRUE(root.warnings.size() == 1u) << "the prompt adds no warning of its own";
  root.save_ok = true;
  // Closing the window declines: the stored level stays, the callback runs.
  root.settings = Json{{"level", 5}, {"fallback", Json::array({4})}};
  QDialog* again = ask_beast_level(nullptr, root, [&] { ++done; });
  EXPECT_EQ(again->findChild<QComboBox*>("beast_level")->currentText(), "5级");
  EXPECT_EQ(again->findChild<QLineEdit*>("beast_fallback")->text(), "4");
  const int saves = root.saves;
  again->close();
  EXPECT_EQ(done, 2);
  EXPECT_EQ(root.saves, saves);
  EXPECT_EQ(*root.settings, (Json{{"level", 5}, {"fallback", Json::array({4})}}));
}

}  // namespace
}  // namespace titan_board
