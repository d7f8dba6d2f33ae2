#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <map>

#include "dialog_fixture.h"
#include "emu_link/instances.h"
#include "ui_kit/kit.h"
#include "ui_kit/spinner.h"

namespace frontdesk::hosting {
namespace {

using fdtest::role;
Json J(const char* text) { return Json::parse(text); }

struct ScanDialog : ::testing::Test, fdtest::DialogFixture {
  int saved_calls = 0;
  QPointer<AccountScanDialog> open(bool with_callback = false) {
    std::function<void()> cb;
    if (with_callback) cb = [this] { ++saved_calls; };
    auto* d = new AccountScanDialog(parts(), page.get(), {852, "MuMu-1", 960, 540, ""}, cb, services());
    d->show();
    return d;
  }
  std::vector<std::string> packages(const AccountScanDialog& d) {
    std::vector<std::string> out;
    for (const auto& a : d.state().apps) out.push_back(a.package);
    return out;
  }
};

TEST_F(ScanDialog, OpensWithTheSavedChoiceThenMergesTheReadList) {
  c->kernel().presets->hosting_apps =
      J(R"({"MuMu-1":{"apps":[{"package":"com.old","label":"旧服","selected":true}]}})");
  c->kernel().presets->hosting_roles = J(R"({"MuMu-1":{"roles":[{"name":"Ann","kingdom":"1","selected":true},
      {"name":"Bob","kingdom":"1","selected":false}]}})");
  device_apps = std::vector<ScanApp>{{"com.gof.global", "国际服", true}, {"com.tool", "工具", false}};
  auto d = open();
  ASSERT_TRUE(d);
  // The one saved app takes the window-level roles.
  EXPECT_EQ(d->state().app_status.at("com.old").first, "已缓存 2 个账号");
  EXPECT_TRUE(d->role_box("com.old", {"1", "Ann"})->isChecked());
  EXPECT_FALSE(d->role_box("com.old", {"1", "Bob"})->isChecked());
  pump();
  EXPECT_TRUE(d->state().loaded);
  EXPECT_EQ(packages(*d), (std::vector<std::string>{"com.gof.global", "com.tool", "com.old"}));
  EXPECT_EQ(d->state().picked_apps.count("com.gof.global"), 0u);  // saved apps: no default ticks
  EXPECT_EQ(d->status_text(), "共 2 个 App（游戏 1 个），已缓存 2 个账号；可继续勾选 App 并点「扫描子账号」");
  EXPECT_EQ(d->status_color(), "TXT_OK");
  EXPECT_EQ(d->app_box("com.tool"), nullptr);  // a non-game app is hidden
  d->show_all_box()->click();
  EXPECT_NE(d->app_box("com.tool"), nullptr);
}

// The toolbar reads 显示非游戏 App, 刷新 App, a gap, 全选账号, 仅选当前, 清空:
// small buttons 24 high, 8 before 刷新 App and 6 between the right three.
TEST_F(ScanDialog, TheToolbarsButtonsAreSmallAndSpacedAsLaidOut) {
  auto d = open();
  ASSERT_TRUE(d);
  d->resize(660, 620);
  pump();
  std::map<QString, QPushButton*> by_text;
  for (auto* b : d->findChildren<QPushButton*>()) by_text[b->text()] = b;
  for (const char* t : {"刷新 App", "全选账号", "仅选当前", "清空"}) {
    ASSERT_TRUE(by_text.count(t)) << t;
    EXPECT_EQ(by_text[t]->height(), 24) << t;
  }
  const QRect all = by_text["全选账号"]->geometry();
  const QRect current = by_text["仅选当前"]->geometry();
  const QRect clear = by_text["清空"]->geometry();
  EXPECT_EQ(current.left() - all.right() - 1, 6);
  EXPECT_EQ(clear.left() - current.right() - 1, 6);
  EXPECT_EQ(by_text["刷新 App"]->geometry().left() - d->show_all_box()->geometry().right() - 1, 8);
  for (const char* t : {"保存配置", "取消", "扫描子账号"}) EXPECT_GE(by_text[t]->height(), 32) << t;
}

// The list as laid out: 4 px around each card (8 between two), the app's box
// 2 px into its 10 px margin with 8 after it, the status 4 px before its edge
// or 6 + 4 before the badge, the role rows 8 px in from their 14 px box and
// the id 4 px before the row's edge; the hint 12 px in and 18 down, its lines
// and the status line's broken at 560 and 610 px, 18 px from the dialog's edge.
TEST_F(ScanDialog, TheCardsTheHintAndTheStatusLineStandAsLaidOut) {
  c->kernel().presets->hosting_apps = J(R"({"MuMu-1":{"apps":[{"package":"com.a","label":"国际服","selected":true},
      {"package":"com.b","label":"工具","selected":true}]}})");
  c->kernel().presets->hosting_roles =
      J(R"({"MuMu-1@com.a":{"roles":[{"name":"Ann","kingdom":"1","account":"123456","current":true}]}})");
  device_apps = std::vector<ScanApp>{{"com.a", "国际服", true}, {"com.b", "工具", false}};
  auto d = open();
  ASSERT_TRUE(d);
  d->resize(660, 620);
  pump();
  auto in = [](const QWidget* w, const QWidget* ancestor) {
    return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
  };
  // A check box as its layout places it (the style may draw it in less).
  auto cell = [](QWidget* w, const QWidget* ancestor) {
    QLayout* l = w->parentWidget()->layout();
    const QRect r = l->itemAt(l->indexOf(w))->geometry();
    return QRect(w->parentWidget()->mapTo(ancestor, r.topLeft()), r.size());
  };
  std::vector<QFrame*> cards;
  for (auto* f : d->findChildren<QFrame*>("scanCard"))
    if (f->isVisible()) cards.push_back(f);
  ASSERT_EQ(cards.size(), 2u);
  std::sort(cards.begin(), cards.end(), [](QFrame* a, QFrame* b) { return a->y() < b->y(); });
  QWidget* box = cards[0]->parentWidget();
  const QRect first = in(cards[0], box), second = in(cards[1], box);
  EXPECT_EQ(first.topLeft(), QPoint(4, 4));
  EXPECT_EQ(box->width() - first.right() - 1, 4);
  EXPECT_EQ(second.top() - first.bottom() - 1, 8);

  QCheckBox* app = d->app_box("com.a");
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(cell(app, cards[0]).left(), 12);
  QLabel* package = nullptr;
  for (auto* l : cards[0]->findChildren<QLabel*>())
    if (l->text() == "com.a") package = l;
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(in(package, cards[0]).left() - cell(app, cards[0]).right() - 1, 8);
  QLabel* badge = cards[0]->findChild<QLabel*>("scanGameBadge");
  QLabel* status = cards[0]->findChild<QLabel*>("appStatus");
  ASSERT_TRUE(badge && status);
  EXPECT_EQ(cards[0]->width() - in(badge, cards[0]).right() - 1, 10);
  EXPECT_EQ(in(badge, cards[0]).left() - in(status, cards[0]).right() - 1, 10);
  // A card with no badge: its status stands 4 px before the header's edge.
  QLabel* tool_status = cards[1]->findChild<QLabel*>("appStatus");
  ASSERT_NE(tool_status, nullptr);
  EXPECT_EQ(cards[1]->findChild<QLabel*>("scanGameBadge"), nullptr);
  EXPECT_EQ(cards[1]->width() - in(tool_status, cards[1]).right() - 1, 14);

  QFrame* roles = cards[0]->findChild<QFrame*>("scanRoles");
  QCheckBox* ann = d->role_box("com.a", {"1", "Ann"});
  QLabel* id = cards[0]->findChild<QLabel*>("scanRoleId");
  ASSERT_TRUE(roles && ann && id);
  EXPECT_EQ(in(roles, cards[0]).left(), 14);
  EXPECT_EQ(cards[0]->height() - in(roles, cards[0]).bottom() - 1, 8);
  EXPECT_EQ(cell(ann, roles).topLeft(), QPoint(8, 3));
  EXPECT_EQ(roles->width() - in(id, roles).right() - 1, 12);

  fdtest::DialogFixture::shoot(d, "account_scan_cards");
  QLabel* line = d->findChild<QLabel*>("scanStatus");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(in(line, d).left(), 18);
  EXPECT_EQ(line->maximumWidth(), 610);
  EXPECT_TRUE(line->wordWrap());

  // Nothing to list: the hint alone.
  c->kernel().presets->hosting_apps = Json::object();
  c->kernel().presets->hosting_roles = Json::object();
  device_apps = std::vector<ScanApp>{};
  auto e = open();
  e->resize(660, 620);
  pump();
  fdtest::DialogFixture::shoot(e, "account_scan_hint");
  QLabel* hint = e->findChild<QLabel*>("scanHint");
  ASSERT_NE(hint, nullptr);
  QWidget* list = hint->parentWidget()->parentWidget();
  EXPECT_EQ(in(hint, list).topLeft(), QPoint(12, 18));
  EXPECT_EQ(hint->maximumWidth(), 560);
  EXPECT_TRUE(hint->wordWrap());
  // 560 px break a line the list's width would hold whole.
  EXPECT_GT(list->width() - 24, 560);
}

TEST_F(ScanDialog, LoadFailureKeepsTheListAndSaysWhy) {
  device_apps = std::nullopt;
  auto d = open();
  pump();
  EXPECT_EQ(d->status_text(), "读取应用列表失败：未读取到应用列表，请确认模拟器已启动");
  EXPECT_EQ(d->status_color(), "DANGER");
  EXPECT_TRUE(d->reload_button()->isEnabled());
  EXPECT_NE(d->findChild<QLabel*>("scanHint"), nullptr);
}

// The list read fails by the channel: its own words; any other failure: its
// kind and its words. The spinner says what is read meanwhile.
TEST_F(ScanDialog, ALoadFailureNamesTheChannelsReasonOrTheErrorsKind) {
  auto s = services();
  s.list_apps = [](long long) -> std::optional<std::vector<ScanApp>> {
    throw emu_link::BackgroundUnavailable("MuMu 后台保活已开启");
  };
  QPointer<AccountScanDialog> d(new AccountScanDialog(parts(), page.get(), {852, "MuMu-1", 960, 540, ""}, {}, s));
  sched.advance(60);
  EXPECT_EQ(d->spinner()->suffix, " 正在读取模拟器应用列表…");
  pump();
  EXPECT_EQ(d->status_text(), "读取应用列表失败：MuMu 后台保活已开启");
  EXPECT_EQ(d->status_color(), "DANGER");
  s.list_apps = [](long long) -> std::optional<std::vector<ScanApp>> { throw std::runtime_error("管道断开"); };
  QPointer<AccountScanDialog> other(new AccountScanDialog(parts(), page.get(), {853, "MuMu-2", 960, 540, ""}, {}, s));
  pump();
  EXPECT_EQ(other->status_text(), "读取应用列表失败：runtime_error: 管道断开");
  EXPECT_EQ(other->status_color(), "DANGER");
}

// Every app failed: the first failure's words; a session that said nothing
// fails with the scan's own words.
TEST_F(ScanDialog, AScanWhereEveryAppFailedSaysTheFirstFailure) {
  device_apps = std::vector<ScanApp>{{"com.a", "A", true}, {"com.b", "B", true}};
  book.scripts = {{{{autopilot::RunState::error, "没进入角色管理页"}}, {}},
                  {{{autopilot::RunState::error, "未找到角色列表"}}, {}}};
  auto d = open();
  pump();
  d->scan_button()->click();
  pump();
  EXPECT_EQ(d->status_text(), "没进入角色管理页");
  EXPECT_EQ(d->status_color(), "DANGER");
  book.scripts = {{{{autopilot::RunState::error, ""}}, {}}, {{{autopilot::RunState::error, ""}}, {}}};
  d->scan_button()->click();
  pump();
  EXPECT_EQ(d->status_text(), "扫描失败，请确认游戏在主界面");
  EXPECT_EQ(d->status_color(), "DANGER");
  EXPECT_EQ(d->state().app_status.at("com.b").first, "✕ 扫描失败，请确认游戏在主界面");
}

// A window saved without apps keeps its roles under no app until the list
// names the app they belong to.
TEST_F(ScanDialog, RolesOfNoAppMoveToTheOneGameAppOrTheFirstTickedApp) {
  const char* legacy = R"({"MuMu-1":{"roles":[{"name":"Ann","kingdom":"1","selected":true},
      {"name":"Bob","kingdom":"1","selected":false}]}})";
  struct Case {
    const char* what;
    std::vector<ScanApp> apps;
    std::string target;  // "" : the roles stay under no app
    QString status;
    QString color;
  };
  const std::vector<Case> cases = {
      {"one game app, a tool app beside it",
       {{"com.tool", "工具", false}, {"com.a", "国际服", true}},
       "com.a",
       "共 2 个 App（游戏 1 个），已缓存 2 个账号；可继续勾选 App 并点「扫描子账号」",
       "TXT_OK"},
      {"two game apps: both ticked, the first in list order takes them",
       {{"com.b", "官服", true}, {"com.a", "国际服", true}},
       "com.b",
       "共 2 个 App（游戏 2 个），已缓存 2 个账号；可继续勾选 App 并点「扫描子账号」",
       "TXT_OK"},
      {"no game app: they stay, and roles under no app are not counted",
       {{"com.tool", "工具", false}},
       "",
       "共 1 个 App（游戏 0 个）；勾选 App 后点击「扫描子账号」",
       "TXT_MUTED"},
  };
  for (const auto& k : cases) {
    c->kernel().presets->hosting_apps = Json::object();
    c->kernel().presets->hosting_roles = J(legacy);
    device_apps = k.apps;
    auto d = open();
    pump();
    EXPECT_EQ(d->status_text(), k.status) << k.what;
    EXPECT_EQ(d->status_color(), k.color) << k.what;
    const auto& by_pkg = d->state().roles_by_pkg;
    ASSERT_EQ(by_pkg.size(), 1u) << k.what;
    EXPECT_EQ(by_pkg.front().first, k.target) << k.what;
    EXPECT_EQ(by_pkg.front().second.size(), 2u) << k.what;
    for (const auto& a : k.apps)
      EXPECT_EQ(d->state().picked_apps.count(a.package) ? d->state().picked_apps.at(a.package) : false, a.game)
          << k.what << " " << a.package;
    if (!k.target.empty()) {
      EXPECT_EQ(d->state().app_status.at(k.target).first, "已缓存 2 个账号") << k.what;
      EXPECT_TRUE(d->role_box(k.target, {"1", "Ann"})->isChecked()) << k.what;
      EXPECT_FALSE(d->role_box(k.target, {"1", "Bob"})->isChecked()) << k.what;
      EXPECT_EQ(d->state().role_picked.count(""), 0u) << k.what;
    }
    d->close_dlg();
    pump();
  }
}

TEST_F(ScanDialog, RolesOfNoAppShowOnTheCurrentGameCardUntilAnAppIsTickedAndReloaded) {
  c->kernel().presets->hosting_roles =
      J(R"({"MuMu-1":{"roles":[{"name":"Ann","kingdom":"1"},{"name":"Bob","kingdom":"2"}]}})");
  device_apps = std::vector<ScanApp>{{"com.tool", "工具", false}, {"com.tool:u10", "工具", false}};
  auto d = open();
  pump();
  // The card of the game in front: ticked, not to be unticked, with its roles.
  QCheckBox* current = nullptr;
  for (auto* b : d->findChildren<QCheckBox*>())
    if (b->text() == "当前游戏 App") current = b;
  ASSERT_NE(current, nullptr);
  EXPECT_TRUE(current->isChecked());
  EXPECT_FALSE(current->isEnabled());
  std::vector<QString> statuses;
  for (auto* l : d->findChildren<QLabel*>("appStatus")) statuses.push_back(l->text());
  EXPECT_EQ(statuses, std::vector<QString>{"已扫描"});
  QCheckBox* ann = d->role_box("", {"1", "Ann"});
  ASSERT_NE(ann, nullptr);
  EXPECT_TRUE(ann->isEnabled());
  ann->click();
  EXPECT_TRUE(d->state().role_picked.at("").at({"1", "Ann"}));
  EXPECT_EQ(d->state().picked_apps.count(""), 0u);
  fdtest::DialogFixture::shoot(d, "account_scan_current_game");

  // A clone space shows its number; ticking the tool and reloading moves the roles there.
  d->show_all_box()->click();
  bool clone_shown = false;
  for (auto* l : d->findChildren<QLabel*>()) clone_shown = clone_shown || l->text() == "com.tool · 分身空间 10";
  EXPECT_TRUE(clone_shown);
  d->app_box("com.tool:u10")->click();
  d->show_all_box()->click();  // a ticked tool app stays listed
  EXPECT_NE(d->app_box("com.tool:u10"), nullptr);
  EXPECT_EQ(d->app_box("com.tool"), nullptr);
  d->reload_button()->click();
  pump();
  ASSERT_EQ(d->state().roles_by_pkg.size(), 1u);
  EXPECT_EQ(d->state().roles_by_pkg.front().first, "com.tool:u10");
  EXPECT_TRUE(d->role_box("com.tool:u10", {"1", "Ann"})->isChecked());
  EXPECT_EQ(d->status_text(), "共 2 个 App（游戏 0 个），已缓存 2 个账号；可继续勾选 App 并点「扫描子账号」");
  EXPECT_EQ(d->status_color(), "TXT_MUTED");
}

TEST_F(ScanDialog, AReloadKeepsAGameAppTheUserUnticked) {
  device_apps = std::vector<ScanApp>{{"com.a", "A", true}, {"com.b", "B", true}};
  auto d = open();
  pump();
  d->app_box("com.b")->click();
  device_apps = std::vector<ScanApp>{{"com.a", "A", true}, {"com.b", "B", true}, {"com.c", "C", true}};
  d->reload_button()->click();
  pump();
  EXPECT_FALSE(d->state().picked_apps.at("com.b"));
  EXPECT_TRUE(d->state().picked_apps.at("com.c"));
}

// settings.json edited by hand: only a saved record whose app list is empty
// or missing lets the first load tick the game apps.
TEST_F(ScanDialog, AHandEditedAppRecordDecidesTheDefaultTicksByItsList) {
  struct Case {
    const char* what;
    const char* record;  // the window's entry in hosting_apps
    std::map<std::string, bool> picked;
  };
  const std::map<std::string, bool> both = {{"com.a", true}, {"com.b", true}};
  const std::vector<Case> cases = {
      {"apps listed, none with a package", R"({"apps":[{"label":"旧服","selected":true}]})", {}},
      {"apps listed with an empty package", R"({"apps":[{"package":"","selected":true}]})", {}},
      {"apps listed, not records", R"({"apps":["com.a"]})", {}},
      {"an empty app list", R"({"apps":[]})", both},
      {"no app list", R"({"label":"x"})", both},
      {"an app list that is no list", R"({"apps":"com.a"})", both},
      {"a window entry that is no record", R"("com.a")", both},
      {"one package twice, ticked first",
       R"({"apps":[{"package":"com.a","selected":true},
          {"package":"com.a","selected":false}]})",
       {}},
      {"one package twice, ticked last",
       R"({"apps":[{"package":"com.a","selected":false},
          {"package":"com.a","selected":true}]})",
       {{"com.a", true}}},
  };
  for (const auto& k : cases) {
    c->kernel().presets->hosting_apps = Json{{"MuMu-1", J(k.record)}};
    device_apps = std::vector<ScanApp>{{"com.a", "A", true}, {"com.b", "B", true}, {"com.t", "T", false}};
    auto d = open();
    pump();
    std::map<std::string, bool> picked;
    for (const auto& [p, v] : d->state().picked_apps)
      if (v) picked[p] = v;
    EXPECT_EQ(picked, k.picked) << k.what;
    EXPECT_EQ(d->status_text(), "共 3 个 App（游戏 2 个）；勾选 App 后点击「扫描子账号」") << k.what;
    d->close_dlg();
    pump();
  }
}

TEST_F(ScanDialog, ScanMergesRolesTicksTheCurrentOneAndFinishes) {
  device_apps = std::vector<ScanApp>{{"com.a", "国际服", true}, {"com.b", "官服", true}};
  book.scripts = {{{{autopilot::RunState::running, "多号 · 扫描角色…"}}, {role("Ann", "1"), role("Bob", "1", true)}},
                  {{{autopilot::RunState::error, "没进入角色管理页"}}, {}}};
  auto d = open();
  pump();
  EXPECT_TRUE(d->state().picked_apps.at("com.a"));  // no saved apps: game apps ticked
  d->scan_button()->click();
  pump();
  EXPECT_FALSE(d->state().scanning);
  EXPECT_EQ(d->state().app_status.at("com.a").first, "✓ 2 个账号");
  EXPECT_EQ(d->state().app_status.at("com.b").first, "✕ 没进入角色管理页");
  EXPECT_FALSE(d->role_box("com.a", {"1", "Ann"})->isChecked());
  EXPECT_TRUE(d->role_box("com.a", {"1", "Bob"})->isChecked());
  EXPECT_EQ(d->status_text(), "部分扫描完成：1/2 个 App 成功，共 2 个账号");
  EXPECT_EQ(d->scan_button()->text(), "扫描子账号");
  EXPECT_TRUE(d->scan_button()->isEnabled());
  EXPECT_TRUE(d->save_button()->isEnabled());
  EXPECT_EQ(book.made[0]->close, std::vector<std::string>{"com.b"});
  fdtest::DialogFixture::shoot(d, "account_scan_dialog");
}

// Roles of which none is current nor saved ticked: the first one found is
// ticked, so the app keeps an account to host.
TEST_F(ScanDialog, AScanThatTicksNoRoleTicksTheFirstOne) {
  device_apps = std::vector<ScanApp>{{"com.a", "国际服", true}};
  book.scripts = {{{{autopilot::RunState::running, "多号 · 扫描角色…"}}, {role("Ann", "1"), role("Bob", "1")}}};
  auto d = open();
  pump();
  d->scan_button()->click();
  pump();
  EXPECT_FALSE(d->state().scanning);
  EXPECT_TRUE(d->role_box("com.a", {"1", "Ann"})->isChecked());
  EXPECT_FALSE(d->role_box("com.a", {"1", "Bob"})->isChecked());
}

TEST_F(ScanDialog, AWindowWithoutBackgroundChannelEndsTheScanWithItsReason) {
  device_apps = std::vector<ScanApp>{{"com.a", "A", true}};
  auto s = services();
  s.channel_factory = [](long long, auto) -> std::shared_ptr<common::InputChannel> {
    throw emu_link::BackgroundUnavailable("MuMu 后台保活已开启");
  };
  auto* raw = new AccountScanDialog(parts(), page.get(), {852, "MuMu-1", 960, 540, ""}, {}, s);
  QPointer<AccountScanDialog> d(raw);
  pump();
  d->scan_button()->click();
  pump();
  EXPECT_EQ(d->status_text(), "扫描失败：后台模式不可用：MuMu 后台保活已开启");
  EXPECT_EQ(d->status_color(), "DANGER");
  EXPECT_FALSE(d->state().scanning);
  EXPECT_TRUE(d->save_button()->isEnabled());
}

TEST_F(ScanDialog, RefusalsLeaveEverythingAsItWas) {
  device_apps = std::vector<ScanApp>{{"com.a", "A", true}};
  auto d = open();
  d->scan_button()->click();
  EXPECT_EQ(d->status_text(), "正在读取应用列表，请稍候…");
  pump();
  d->app_box("com.a")->click();  // untick the only app
  d->scan_button()->click();
  EXPECT_EQ(d->status_text(), "请先勾选至少 1 个要扫描的游戏 App");
  busy = true;
  d->scan_button()->click();
  EXPECT_EQ(d->status_text(), "请先停止正在运行的自动功能，再扫描子账号");
  EXPECT_TRUE(book.made.empty());
  EXPECT_FALSE(d->state().scanning);
}

TEST_F(ScanDialog, StopMidScanEndsAfterTheCurrentApp) {
  device_apps = std::vector<ScanApp>{{"com.a", "A", true}, {"com.b", "B", true}, {"com.c", "C", true}};
  fdtest::Gate gate;
  book.scripts = {{{}, {role("Ann", "1", true)}}, {{}, {role("Bee", "2", true)}, gate.hold()}};
  QPointer<AccountScanDialog> d = open();
  pump();
  d->scan_button()->click();
  ASSERT_TRUE(gate.wait_reached());
  // While it runs the ticks are drawn disabled and the commands and the save do nothing.
  QCheckBox* box_a = d->app_box("com.a");
  ASSERT_NE(box_a, nullptr);
  EXPECT_FALSE(box_a->isEnabled());
  EXPECT_FALSE(d->reload_button()->isEnabled());
  EXPECT_FALSE(d->save_button()->isEnabled());
  const auto ticks = d->state().role_picked;
  d->select_all_roles();
  d->clear_role_selection();
  d->select_current_roles();
  d->load_apps();
  d->save();
  EXPECT_EQ(d->app_box("com.a"), box_a);  // not redrawn
  EXPECT_EQ(d->state().role_picked, ticks);
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(d->exists());
  d->scan_button()->click();  // the same button is the stop button now
  EXPECT_EQ(d->scan_button()->text(), "正在停止…");
  EXPECT_FALSE(d->scan_button()->isEnabled());
  EXPECT_EQ(d->status_text(), "正在停止扫描…");
  gate.open();
  pump();
  EXPECT_EQ(book.made.size(), 2u);
  EXPECT_FALSE(d->state().scanning);
  EXPECT_EQ(d->status_text(), "已停止扫描（已完成 1 个 App，识别 1 个账号）");
  EXPECT_EQ(d->state().app_status.at("com.c").first, "排队扫描…");
  EXPECT_FALSE(cp.scan.scan_session());
}

TEST_F(ScanDialog, ClosingDuringAScanStopsItAndLaterResultsFindNothing) {
  device_apps = std::vector<ScanApp>{{"com.a", "A", true}, {"com.b", "B", true}};
  fdtest::Gate gate;
  book.scripts = {{{}, {role("Ann", "1")}, gate.hold()}, {{}, {role("Bee", "2")}}};
  QPointer<AccountScanDialog> d = open();
  pump();
  d->scan_button()->click();
  ASSERT_TRUE(gate.wait_reached());
  d->close_dlg();
  EXPECT_TRUE(book.made[0]->cancelled());
  // Closed and hidden at once; kept while its worker runs, never waited for.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(d.isNull());
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(d->working());
  gate.open();
  // Gone once the worker ended; its progress and finish found it closed.
  EXPECT_TRUE(pump_until([&] { return d.isNull(); }));
  EXPECT_EQ(book.made.size(), 1u);
  EXPECT_EQ(jobs.pending(), 0u);
  EXPECT_FALSE(cp.scan.scan_session());
  EXPECT_EQ(saves, 0);
}

// A press that waits for another feature's start checks while the user
// closes the dialog is answered in the user's order: the scan it starts is
// stopped by the close before its first app, and the dialog goes once its
// workers end.
TEST_F(ScanDialog, APressAnsweredAfterTheCloseStartsAScanTheCloseStops) {
  device_apps = std::vector<ScanApp>{{"com.a", "A", true}};
  book.scripts = {{{}, {role("Ann", "1")}}};
  ScanDialogServices svc = services();
  std::function<void()> waiting;
  svc.after_checks = [&waiting](std::function<void()> press) { waiting = std::move(press); };
  fdtest::Gate reading, opening;
  int reads = 0, opened = 0;
  svc.list_apps = [this, &reads, &reading](long long) {
    if (++reads == 2) reading.hold()();
    return device_apps;
  };
  svc.channel_factory = [this, &opened, &opening](long long, std::function<void(const std::string&)>) {
    ++opened;
    opening.hold()();
    return std::shared_ptr<common::InputChannel>(channel);
  };
  QPointer<AccountScanDialog> d = new AccountScanDialog(parts(), page.get(), {852, "MuMu-1", 960, 540, ""}, {}, svc);
  d->show();
  pump();
  d->reload_button()->click();  // a second read keeps the closed dialog alive
  ASSERT_TRUE(reading.wait_reached());
  d->scan_button()->click();
  ASSERT_TRUE(waiting);
  d->close_dlg();
  ASSERT_FALSE(d.isNull());
  waiting();  // the other feature's checks answer
  ASSERT_TRUE(opening.wait_reached());
  opening.open();
  reading.open();
  EXPECT_TRUE(pump_until([&] { return d.isNull(); }));
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(book.made.empty()) << "no app was scanned";
  EXPECT_EQ(channel->closes, 1);
  EXPECT_FALSE(cp.scan.scan_session());
}

// While the scan press waits for another feature's start checks, the presses
// after it wait behind it and are answered in the user's order: the save
// finds the scan running and saves nothing, the tick finds its box disabled;
// with nothing waiting, a press is answered at once.
TEST_F(ScanDialog, PressesAfterAWaitingScanPressAreAnsweredInTurn) {
  device_apps = std::vector<ScanApp>{{"com.a", "A", true}, {"com.b", "B", true}};
  book.scripts = {{{}, {role("Ann", "1")}}, {{}, {role("Bob", "1")}}};
  ScanDialogServices svc = services();
  std::vector<std::function<void()>> waiting;
  svc.after_checks = [&waiting](std::function<void()> press) { waiting.push_back(std::move(press)); };
  QPointer<AccountScanDialog> d = new AccountScanDialog(parts(), page.get(), {852, "MuMu-1", 960, 540, ""}, {}, svc);
  d->show();
  pump();
  ASSERT_TRUE(d->state().picked_apps.at("com.b"));
  d->app_box("com.b")->click();  // nothing waits: at once
  EXPECT_FALSE(d->state().picked_apps.at("com.b"));
  d->app_box("com.b")->click();
  EXPECT_TRUE(waiting.empty());

  d->scan_button()->click();
  d->save_button()->click();
  d->app_box("com.b")->click();
  d->reload_button()->click();
  ASSERT_EQ(waiting.size(), 4u);
  EXPECT_TRUE(d->app_box("com.b")->isChecked()) << "the tick waits its turn";
  EXPECT_FALSE(c->kernel().presets->hosting_apps.contains("MuMu-1")) << "the save waits too";
  for (auto& press : waiting) press();
  EXPECT_TRUE(d->state().scanning);
  EXPECT_TRUE(d->state().picked_apps.at("com.b")) << "its box was disabled by then";
  ASSERT_TRUE(pump_until([&] { return !d->state().scanning; }));
  EXPECT_EQ(book.made.size(), 2u) << "both ticked apps were scanned";
  EXPECT_FALSE(c->kernel().presets->hosting_apps.contains("MuMu-1")) << "the save found the scan running";
  EXPECT_TRUE(d->exists());
  d->close_dlg();
  pump();
}

TEST_F(ScanDialog, EscapeAndTheCloseBoxCloseLikeCancel) {
  auto d = open();
  d->close();
  pump();
  EXPECT_TRUE(d.isNull());
  auto e = open();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(e, &esc);
  pump();
  EXPECT_TRUE(e.isNull());
}

// Opened while hosting runs, the dialog warns and keeps its scan off for its
// whole life, a scan's end included; saving stays open to the user.
TEST_F(ScanDialog, WhileHostingRunsTheDialogWarnsAndScansNothingButSaves) {
  const std::string warning = "⚠ 托管运行中：如需在线扫描请先停止托管；修改已有账号勾选可直接点「保存配置」。";
  auto warned = [&](AccountScanDialog& d) {
    for (QLabel* l : d.findChildren<QLabel*>())
      if (l->text().toStdString() == warning) return true;
    return false;
  };
  {
    auto idle = open();
    EXPECT_FALSE(warned(*idle));
    EXPECT_TRUE(idle->scan_button()->isEnabled());
    idle->close_dlg();
    pump();
  }
  device_apps = std::vector<ScanApp>{{"com.a", "A", true}};
  st.enabled = true;
  auto d = open();
  EXPECT_TRUE(warned(*d));
  EXPECT_FALSE(d->scan_button()->isEnabled());
  EXPECT_TRUE(d->save_button()->isEnabled());
  st.enabled = false;  // taken once, when the dialog opened
  pump();
  EXPECT_FALSE(d->scan_button()->isEnabled());
  EXPECT_TRUE(book.made.empty());
}

TEST_F(ScanDialog, SaveWritesTheChoiceClosesAndCallsBackOnce) {
  device_apps = std::vector<ScanApp>{{"com.a", "国际服", true}};
  book.scripts = {{{}, {role("Ann", "1", true), role("Bob", "1")}}};
  auto d = open(true);
  pump();
  d->scan_button()->click();
  pump();
  d->role_box("com.a", {"1", "Bob"})->click();
  d->save_button()->click();
  pump();
  EXPECT_TRUE(d.isNull());
  EXPECT_EQ(saved_calls, 1);
  EXPECT_EQ(c->kernel().presets->hosting_apps,
            J(R"({"MuMu-1":{"apps":[{"package":"com.a","label":"国际服","selected":true}]}})"));
  const Json& roles = c->kernel().presets->hosting_roles["MuMu-1@com.a"]["roles"];
  EXPECT_EQ(roles[0]["selected"], true);
  EXPECT_EQ(roles[1]["selected"], true);
  EXPECT_EQ(roles[1]["exception_key"], "role:1:Bob");
  EXPECT_EQ(c->kernel().presets->hosting_roles["MuMu-1"], c->kernel().presets->hosting_roles["MuMu-1@com.a"]);
  EXPECT_TRUE(st.accounts.empty());  // opened with a callback: not taken into hosting
}

// A save always ends in the success notice; at the window limit its text
// says the window was not taken.
TEST_F(ScanDialog, ASaveAtTheWindowLimitStillShowsTheSuccessNotice) {
  std::vector<AccountEntry> four;
  for (long long h = 1; h <= 4; ++h) four.push_back(AccountEntry{"", "W", h, "", "", ""});
  st.accounts = four;
  device_apps = std::vector<ScanApp>{{"com.a", "国际服", true}};
  auto d = open();
  pump();
  ASSERT_NE(d->app_box("com.a"), nullptr);
  if (!d->app_box("com.a")->isChecked()) d->app_box("com.a")->click();
  d->save_button()->click();
  pump();
  EXPECT_TRUE(d.isNull());
  QLabel* note = page->window()->findChild<QLabel*>("kitToast");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text().toStdString(),
            "MuMu-1：已绑定游戏 App，闪退会自动重开；已达 4 个窗口上限，「MuMu-1」未加入托管");
  EXPECT_FALSE(note->styleSheet().contains(QString::fromStdString(ui_kit::palette_value("WARN_BG", "#423c2a"))));
  EXPECT_EQ(st.accounts.size(), 4u);
}

TEST_F(ScanDialog, SelectionCommandsWorkOnTheModel) {
  c->kernel().presets->hosting_apps = J(R"({"MuMu-1":{"apps":[{"package":"a","selected":true},
      {"package":"b","selected":false}]}})");
  c->kernel().presets->hosting_roles = J(R"({"MuMu-1@a":{"roles":[{"name":"x","kingdom":"1","current":true},
      {"name":"y","kingdom":"1"}]},"MuMu-1@b":{"roles":[{"name":"z","kingdom":"2"}]}})");
  auto d = open();
  d->select_all_roles();
  EXPECT_TRUE(d->state().role_picked.at("a").at({"1", "y"}));
  EXPECT_FALSE(d->state().role_picked.at("b").at({"2", "z"}));  // an unticked app stays as it was
  d->select_current_roles();
  EXPECT_FALSE(d->state().role_picked.at("a").at({"1", "y"}));
  EXPECT_TRUE(d->state().role_picked.at("a").at({"1", "x"}));
  d->clear_role_selection();
  EXPECT_FALSE(d->state().picked_apps.at("a"));
  d->app_box("a")->click();  // ticking the app ticks its current role again
  EXPECT_TRUE(d->role_box("a", {"1", "x"})->isChecked());
  d->role_box("a", {"1", "x"})->click();  // the last ticked role unticks its app
  EXPECT_FALSE(d->app_box("a")->isChecked());
}

// "仅选当前" where no role is current keeps the first one ticked alone.
TEST_F(ScanDialog, OnlyCurrentWithoutACurrentRoleTicksTheFirst) {
  c->kernel().presets->hosting_apps = J(R"({"MuMu-1":{"apps":[{"package":"a","selected":true}]}})");
  c->kernel().presets->hosting_roles = J(R"({"MuMu-1@a":{"roles":[{"name":"x","kingdom":"1"},
      {"name":"y","kingdom":"1","selected":true}]}})");
  auto d = open();
  ASSERT_TRUE(d->role_box("a", {"1", "y"})->isChecked());
  d->select_current_roles();
  EXPECT_TRUE(d->state().role_picked.at("a").at({"1", "x"}));
  EXPECT_FALSE(d->state().role_picked.at("a").at({"1", "y"}));
}

TEST_F(ScanDialog, ARoleTickCarriesItsAppAndTheLastUntickDropsIt) {
  c->kernel().presets->hosting_apps = J(R"({"MuMu-1":{"apps":[{"package":"a","selected":false},
      {"package":"b","selected":false}]}})");
  c->kernel().presets->hosting_roles = J(R"({"MuMu-1@a":{"roles":[{"name":"x","kingdom":"1","selected":false},
      {"name":"y","kingdom":"1","selected":false}]}})");
  auto d = open();
  const RoleKey x{"1", "x"}, y{"1", "y"};
  auto picked = [&](const std::string& p) {
    return d->state().picked_apps.count(p) ? d->state().picked_apps.at(p) : false;
  };
  d->role_box("a", y)->click();  // a role of an unticked app ticks the app, and no other role
  EXPECT_TRUE(picked("a"));
  EXPECT_TRUE(d->app_box("a")->isChecked());
  EXPECT_FALSE(d->role_box("a", x)->isChecked());
  EXPECT_FALSE(d->state().role_picked.at("a").at(x));
  d->role_box("a", x)->click();
  d->role_box("a", y)->click();  // one of two ticked roles: the app stays ticked
  EXPECT_TRUE(picked("a"));
  d->role_box("a", x)->click();  // the last one: the app goes too
  EXPECT_FALSE(picked("a"));
  EXPECT_FALSE(d->app_box("a")->isChecked());
  d->app_box("a")->click();  // no role ticked, none current: the first role is ticked at once
  EXPECT_TRUE(d->role_box("a", x)->isChecked());
  EXPECT_FALSE(d->role_box("a", y)->isChecked());
  d->app_box("b")->click();  // an app without roles: only its own tick
  EXPECT_TRUE(picked("b"));
  EXPECT_EQ(d->state().role_picked.count("b"), 0u);
  d->app_box("a")->click();  // unticking an app leaves its role ticks
  EXPECT_TRUE(d->state().role_picked.at("a").at(x));
  d->clear_role_selection();
  EXPECT_TRUE(picked("b"));  // an app without roles keeps its tick
  EXPECT_FALSE(picked("a"));
  d->select_all_roles();  // no ticked app has roles: every app with roles is ticked with all of them
  EXPECT_TRUE(picked("a"));
  EXPECT_TRUE(d->role_box("a", x)->isChecked());
  EXPECT_TRUE(d->role_box("a", y)->isChecked());
}

TEST_F(ScanDialog, AScanOnARealWorkerThreadComesBackThroughTheQueue) {
  device_apps = std::vector<ScanApp>{{"com.a", "A", true}};
  book.scripts = {{{{autopilot::RunState::running, "多号 · 扫描角色…"}}, {role("Ann", "1", true)}}};
  auto d = open();
  pump();
  d->scan_button()->click();
  EXPECT_TRUE(d->state().scanning);
  pump();
  EXPECT_FALSE(d->working());  // both threads ended and were joined
  EXPECT_FALSE(d->state().scanning);
  EXPECT_EQ(d->status_text(), "扫描完成：共 1 个 App、1 个账号，请勾选后点击「保存配置」");
}

}  // namespace
}  // namespace frontdesk::hosting
