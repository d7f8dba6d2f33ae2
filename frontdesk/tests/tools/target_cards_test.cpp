#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include "boost_forms/image_target_dialog.h"
#include "look/palette.h"
#include "runtime/constants.h"
#include "shell/main_window.h"
#include "shell/permission_guide.h"
#include "tests/look/manual_scheduler.h"
#include "tests/runtime/sandbox.h"
#include "tests/tools/cards_fixture.h"
#include "tests/tools/tool_fixture.h"
#include "titan_runner/sim_screen.h"
#include "tools/target_cards.h"
#include "tools/accel_attach.h"
#include "tools/claim_preset.h"
#include "common/file_text.h"
#include "testing/modal_boxes.h"
#include "testing/temp_dir.h"
#include <algorithm>
#include <cmath>

using frontdesk::shell::MainWindow;
using frontdesk::shell::MainWindowOptions;

namespace {

using frontdesk::look::P;

std::vector<QWidget*> cards(MainWindow& w) {
  std::vector<QWidget*> out;
  for (QWidget* c : w.targets_container()->findChildren<QWidget*>())
    if (c->objectName().startsWith("targetCard_")) out.push_back(c);
  std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->objectName() < b->objectName(); });
  return out;
}

TEST(TargetCards, OneCardPerTargetWithKindKeyNameAndSwitch) {
  fdtest::CardsFixture f;
  auto& t = *f.targets;
  t.targets = {};
  frontdesk::tools::TargetRecord a;
  a["name"] = "领取奖励";
  a["hotkey"] = "f8";
  a["enabled"] = true;
  frontdesk::tools::TargetRecord b;
  b["name"] = "燃霜";
  b["_macro_kind"] = "frost";
  b["enabled"] = false;
  t.targets = {a, b};
  frontdesk::tools::_render_targets(*f.window, t);
  auto cs = cards(*f.window);
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(f.window->target_count_label()->text(), "共 2 项");
  EXPECT_EQ(cs[0]->findChild<QLabel*>("hotkeyLabel")->text(), "F8");
  // The on card's bar has its kind's colour, the off card's the muted one.
  EXPECT_NE(cs[0]->findChild<QFrame*>("accentBar")->styleSheet().toStdString().find(P().ACCENT), std::string::npos);
  EXPECT_NE(cs[1]->findChild<QFrame*>("accentBar")->styleSheet().toStdString().find(P().TXT_MUTED), std::string::npos);
  EXPECT_EQ(frontdesk::tools::card_tooltip(a), "领取奖励\n图片 · 快捷键 F8");
  EXPECT_EQ(cs[1]->findChild<QLabel*>("hotkeyLabel")->text(), "未设");
  EXPECT_EQ(cs[0]->findChild<QPushButton*>("targetSwitch")->text(), "开启");
  EXPECT_EQ(cs[1]->findChild<QPushButton*>("targetSwitch")->text(), "关闭");
  EXPECT_EQ(frontdesk::tools::card_tooltip(b), "燃霜\n燃霜 · 未设快捷键 · 二阶可耗钻石");
  EXPECT_EQ(frontdesk::tools::card_tooltip({{"name", true}}), "True\n图片 · 未设快捷键");
  f.shot("cards");
  // The switch stores the change and the key is bound.
  QTest::mouseClick(cs[1]->findChild<QPushButton*>("targetSwitch"), Qt::LeftButton);
  EXPECT_EQ(cs[1]->findChild<QPushButton*>("targetSwitch")->text(), "开启");
  f.pump_until([&] { return t.targets[1]["enabled"] == true; });
  EXPECT_EQ(t.targets[1]["enabled"], true);
  auto saved = frontdesk::tools::load_target_file(frontdesk::CONFIG_FILE());
  ASSERT_EQ(saved.list.targets.size(), 2u);
  EXPECT_EQ(saved.list.targets[1]["enabled"], true);
  // The switch restyles its own card; the cards are not built again.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(cards(*f.window), cs);
  // A name stored as no text shows as Python prints it.
  t.targets = {{{"name", nullptr}, {"hotkey", "f7"}, {"enabled", true}}, {{"name", 2.5}, {"enabled", true}}};
  frontdesk::tools::_render_targets(*f.window, t);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  cs = cards(*f.window);
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0]->findChild<QLabel*>("targetName")->text(), "None");
  EXPECT_EQ(cs[1]->findChild<QLabel*>("targetName")->text(), "2.5");
  f.shot("cards_non_text_names");
}

// The cards' places: two equal columns whatever the names need, a lone card
// keeping half the width, 4 px around each card inside the box's 10 px, the
// box 5 px from the sides; in a card the bar, the badge, the name, edit,
// delete and the switch at their paddings.
TEST(TargetCards, TheCardsSitInTwoEqualColumnsAtTheirPaddings) {
  fdtest::CardsFixture f;
  auto& t = *f.targets;
  frontdesk::tools::TargetRecord a;
  a["name"] = "一个名字很长很长很长很长的图片目标";
  a["hotkey"] = "f8";
  frontdesk::tools::TargetRecord b;
  b["name"] = "短";
  t.targets = {a, b, b};
  frontdesk::tools::_render_targets(*f.window, t);
  f.window->switch_tab("快捷配置");
  f.shot("cards_columns");
  auto cs = cards(*f.window);
  ASSERT_EQ(cs.size(), 3u);
  auto* box = f.window->targets_container()->findChild<QFrame*>("targetsBox");
  ASSERT_NE(box, nullptr);
  QWidget* container = f.window->targets_container();
  const QRect in_page(box->mapTo(container, QPoint(0, 0)), box->size());
  EXPECT_EQ(in_page.left(), 5);
  EXPECT_EQ(container->width() - in_page.right() - 1, 5);
  for (QWidget* c : cs) EXPECT_EQ(c->height(), 44);
  EXPECT_EQ(cs[0]->x(), 14);
  EXPECT_EQ(cs[0]->width(), cs[1]->width());
  EXPECT_EQ(cs[1]->x() - cs[0]->geometry().right() - 1, 8);
  EXPECT_EQ(box->width() - cs[1]->geometry().right() - 1, 14);
  EXPECT_EQ(cs[2]->x(), cs[0]->x());
  EXPECT_EQ(cs[2]->width(), cs[0]->width());
  EXPECT_EQ(cs[2]->y() - cs[0]->geometry().bottom() - 1, 8);
  // Inside the first card, left to right.
  QWidget* c = cs[0];
  auto* bar = c->findChild<QFrame*>("accentBar");
  auto* badge = c->findChild<QFrame*>("hotkeyBadge");
  auto* name = c->findChild<QLabel*>("targetName");
  auto* edit = c->findChild<QPushButton*>("editTarget");
  auto* del = c->findChild<QPushButton*>("deleteTarget");
  auto* pill = c->findChild<QPushButton*>("targetSwitch");
  EXPECT_EQ(bar->x(), 8);
  EXPECT_EQ(bar->size(), QSize(3, 20));
  EXPECT_EQ(badge->x() - bar->geometry().right() - 1, 8);
  EXPECT_EQ(badge->height(), 24);
  EXPECT_EQ(name->x() - badge->geometry().right() - 1, 8);
  EXPECT_EQ(edit->x() - name->geometry().right() - 1, 5);
  EXPECT_EQ(del->x() - edit->geometry().right() - 1, 2);
  EXPECT_EQ(pill->x() - del->geometry().right() - 1, 5);
  EXPECT_EQ(c->width() - pill->geometry().right() - 1, 8);
  EXPECT_EQ(edit->size(), QSize(26, 26));
  EXPECT_EQ(pill->size(), QSize(48, 26));
  // The hotkey sits 7 px inside its badge; the two icons are drawn at 13 px.
  auto* key = badge->findChild<QLabel*>("hotkeyLabel");
  EXPECT_EQ(key->x(), 7);
  EXPECT_EQ(key->height(), 20);
  for (QPushButton* icon : {edit, del}) {
    icon->ensurePolished();
    EXPECT_EQ(icon->font().pixelSize(), 13);
  }
  // A lone card keeps half the width.
  t.targets = {b};
  frontdesk::tools::_render_targets(*f.window, t);
  QApplication::processEvents();
  auto one = cards(*f.window);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]->width(), cs[0]->width());
}

// The page's shortcut to the advanced settings shows the settings page.
TEST(TargetCards, TheAdvancedShortcutShowsTheSettingsPage) {
  fdtest::CardsFixture f;
  EXPECT_EQ(f.window->current_tab(), std::optional<std::string>("快捷配置"));
  auto it = f.window->options().actions.find("_toggle_advanced");
  ASSERT_NE(it, f.window->options().actions.end());
  it->second();
  EXPECT_EQ(f.window->current_tab(), std::optional<std::string>("设置"));
}

// A pet refine target's edit opens the refine window and changes no record.
TEST(TargetCards, EditingAPetTargetOpensTheRefineWindow) {
  int opened = 0;
  fdtest::CardsFixture f(
      [&](frontdesk::shell::MainWindowOptions& o) { o.actions["_open_pet_window"] = [&] { ++opened; }; });
  auto& t = *f.targets;
  frontdesk::tools::TargetRecord pet;
  pet["name"] = "洗炼";
  pet["_macro_kind"] = "pet";
  t.targets = {pet};
  frontdesk::tools::_render_targets(*f.window, t);
  auto cs = cards(*f.window);
  ASSERT_EQ(cs.size(), 1u);
  QTest::mouseClick(cs[0]->findChild<QPushButton*>("editTarget"), Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(t.targets, std::vector<frontdesk::tools::TargetRecord>{pet});
}

// Two cards of one name: the switch writes both records, and the other card
// keeps its look until the next rebuild.
TEST(TargetCards, TheSwitchWritesEveryRecordOfItsNameAndRestylesOnlyItsCard) {
  fdtest::CardsFixture f;
  auto& t = *f.targets;
  frontdesk::tools::TargetRecord a;
  a["name"] = "同名";
  a["hotkey"] = " f8 ";
  a["enabled"] = true;
  t.targets = {a, a};
  frontdesk::tools::_render_targets(*f.window, t);
  auto cs = cards(*f.window);
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0]->findChild<QLabel*>("hotkeyLabel")->text(), "F8");
  QTest::mouseClick(cs[0]->findChild<QPushButton*>("targetSwitch"), Qt::LeftButton);
  f.pump_until([&] { return t.targets[1]["enabled"] == false; });
  EXPECT_EQ(t.targets[0]["enabled"], false);
  EXPECT_EQ(t.targets[1]["enabled"], false);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(cards(*f.window), cs);
  EXPECT_EQ(cs[0]->findChild<QPushButton*>("targetSwitch")->text(), "关闭");
  EXPECT_EQ(cs[1]->findChild<QPushButton*>("targetSwitch")->text(), "开启");
  f.shot("same_name_switched");
  EXPECT_TRUE(t.hotkey_map().empty());
  // The cards still know their records: the switched card's delete asks
  // about it and removes the first of the two.
  {
    // "No" keeps the list as it is.
    testkit::ModalBoxes no{QMessageBox::No};
    QTest::mouseClick(cs[0]->findChild<QPushButton*>("deleteTarget"), Qt::LeftButton);
    ASSERT_EQ(no.take_text(), "删除目标 \"同名\"?");
    EXPECT_EQ(t.targets.size(), 2u);
  }
  {
    // A name stored as no text is asked about as Python prints it.
    testkit::ModalBoxes no{QMessageBox::No};
    frontdesk::tools::delete_target_from_card(*f.window, t, {{"name", 5}});
    ASSERT_EQ(no.take_text(), "删除目标 \"5\"?");
    EXPECT_EQ(t.targets.size(), 2u);
  }
  testkit::ModalBoxes yes{QMessageBox::Yes};
  QTest::mouseClick(cs[0]->findChild<QPushButton*>("deleteTarget"), Qt::LeftButton);
  const auto asked = yes.take();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "确认删除");
  EXPECT_EQ(asked[0].parent, f.window.get());
  // Answered before the click returned: the question blocks.
  EXPECT_EQ(t.targets.size(), 1u);
}

// A card reads accent bar, key badge, name, edit, delete and switch, whatever
// its kind, and the list holds the box of cards alone, or the empty card.
TEST(TargetCards, ACardHoldsEditDeleteAndSwitchAndTheListNothingBeside) {
  fdtest::CardsFixture f;
  auto& t = *f.targets;
  auto buttons_of = [](QWidget* w) {
    std::vector<std::string> names;
    for (auto* b : w->findChildren<QPushButton*>()) names.push_back(b->objectName().toStdString());
    std::sort(names.begin(), names.end());
    return names;
  };
  auto list_buttons = [&] { return buttons_of(f.window->targets_container()); };
  frontdesk::tools::_render_targets(*f.window, t);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(list_buttons().empty());
  ASSERT_NE(f.window->targets_container()->findChild<QWidget*>("targetsEmpty"), nullptr);
  frontdesk::tools::TargetRecord claim{
      {"name", "抢首占"}, {"type", "image"}, {"_macro_kind", "quick_claim"}, {"hotkey", "f8"}, {"enabled", true}};
  frontdesk::tools::TargetRecord plain{{"name", "图"}, {"type", "image"}, {"enabled", true}};
  t.targets = {claim, plain};
  frontdesk::tools::_render_targets(*f.window, t);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const std::vector<std::string> one_card{"deleteTarget", "editTarget", "targetSwitch"};
  auto cs = cards(*f.window);
  ASSERT_EQ(cs.size(), 2u);
  for (QWidget* c : cs) EXPECT_EQ(buttons_of(c), one_card);
  EXPECT_EQ(list_buttons().size(), 2 * one_card.size());
  f.shot("claim_and_plain_cards");
}

// Switching a card on offers the permission guide when the list keeps a
// start key for the name: that of the last record of the name, whatever the
// clicked card shows. Switching off, or on without a key, offers nothing.
TEST(TargetCards, TheSwitchOffersTheGuideByTheKeyTheNameKeeps) {
  struct Case {
    std::string first_key, last_key;
    bool first_on;
    std::vector<std::string> guided;
  };
  const std::vector<Case> cases{
      {"f8", "", false, {}},                 // the last of the name has no key
      {"", " f9 ", false, {"hotkey/同名"}},  // the clicked card has none, the last has one
      {"f8", "f9", true, {}},                // switched off
      {"f8", "f9", false, {"hotkey/同名"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_key + "|" + c.last_key);
    fdtest::CardsFixture f;
    auto& t = *f.targets;
    frontdesk::tools::TargetRecord a, b;
    a["name"] = b["name"] = "同名";
    a["hotkey"] = c.first_key;
    b["hotkey"] = c.last_key;
    a["enabled"] = c.first_on;
    b["enabled"] = false;
    t.targets = {a, b};
    frontdesk::tools::_render_targets(*f.window, t);
    std::vector<std::string> guided;
    frontdesk::shell::PermissionGuide::of(*f.window).heard = [&](const frontdesk::shell::GuideRequest& r) {
      guided.push_back(r.scene + "/" + r.feature_name);
    };
    auto cs = cards(*f.window);
    ASSERT_EQ(cs.size(), 2u);
    QTest::mouseClick(cs[0]->findChild<QPushButton*>("targetSwitch"), Qt::LeftButton);
    EXPECT_EQ(t.targets[1]["enabled"], !c.first_on);
    EXPECT_EQ(guided, c.guided);
  }
}

// Two records the same but for the switch (a file edited by hand): each card
// finds its own record whole, so deleting or editing the second card acts
// on the second.
TEST(TargetCards, ACardFindsItsRecordWholeSwitchIncluded) {
  fdtest::CardsFixture f;
  auto& t = *f.targets;
  const frontdesk::tools::TargetRecord on{{"name", "甲"},     {"type", "image"}, {"image_path", "b.png"},
                                          {"macro", "click"}, {"cooldown", 3.0}, {"enabled", true}};
  frontdesk::tools::TargetRecord off = on;
  off["enabled"] = false;
  auto delete_card = [&](std::size_t k) {
    testkit::ModalBoxes yes{QMessageBox::Yes};
    QTest::mouseClick(cards(*f.window)[k]->findChild<QPushButton*>("deleteTarget"), Qt::LeftButton);
    // Answered before the click returned: the question blocks.
    ASSERT_EQ(yes.waiting(), 1u);
  };
  t.targets = {on, off};
  frontdesk::tools::_render_targets(*f.window, t);
  delete_card(1);
  EXPECT_EQ(t.targets, std::vector<frontdesk::tools::TargetRecord>{on});

  frontdesk::tools::TargetRecord other = off;
  other["name"] = "乙";
  t.targets = {on, off, other};
  frontdesk::tools::_render_targets(*f.window, t);
  f.window->show();
  QTest::mouseClick(cards(*f.window)[1]->findChild<QPushButton*>("editTarget"), Qt::LeftButton);
  boost_forms::ImageTargetDialog* d = nullptr;
  ASSERT_TRUE(f.pump_until([&] { return (d = f.window->findChild<boost_forms::ImageTargetDialog*>()) != nullptr; }));
  d->macro_edit()->setText("key q");
  QTest::mouseClick(d->ok_button(), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return t.targets[1]["macro"] == "key q"; }));
  EXPECT_EQ(t.targets[0], on);

  // The switch writes both records of the name without a rebuild: the first
  // card's record is the one switched off now, and it is found.
  t.targets = {on, off};
  frontdesk::tools::_render_targets(*f.window, t);
  QTest::mouseClick(cards(*f.window)[0]->findChild<QPushButton*>("targetSwitch"), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return t.targets[0]["enabled"] == false; }));
  delete_card(0);
  EXPECT_EQ(t.targets, std::vector<frontdesk::tools::TargetRecord>{off});
}

// The window's one modal dialog: while it is hidden a second request leaves
// it hidden and opens none; a minimised one comes back; once it closed, the
// next request opens a new one.
TEST(TargetCards, AHiddenOrMinimisedDialogStillCountsAsOpen) {
  fdtest::CardsFixture f;
  f.targets->add_target({{"name", "领取"}, {"type", "image"}, {"image_path", "b.png"}, {"macro", "click"}});
  f.window->show();
  auto edit = [&] { return cards(*f.window)[0]->findChild<QPushButton*>("editTarget"); };
  auto dialogs = [&] { return f.window->findChildren<boost_forms::ImageTargetDialog*>(); };
  QTest::mouseClick(edit(), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return dialogs().size() == 1 && dialogs()[0]->isVisible(); }));
  boost_forms::ImageTargetDialog* dlg = dialogs()[0];
  dlg->hide();
  QTest::mouseClick(edit(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(dialogs().size(), 1u);
  EXPECT_TRUE(dlg->isHidden());
  dlg->show();
  dlg->showMinimized();
  QApplication::processEvents();
  QTest::mouseClick(edit(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(dialogs().size(), 1u);
  EXPECT_FALSE(dlg->isMinimized());
  EXPECT_TRUE(dlg->isVisible());
  dlg->reject();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTest::mouseClick(edit(), Qt::LeftButton);
  ASSERT_TRUE(f.pump_until([&] { return dialogs().size() == 1 && dialogs()[0]->isVisible(); }));
  EXPECT_EQ(f.targets->targets.size(), 1u);
  dialogs()[0]->reject();
}

// Adding appends the dialog's record and says so; an edit puts the dialog's
// record in the old one's place whole, switched on and without the start
// key, trigger or any other key the dialog does not carry; a record
// gone from the list while its dialog was open changes nothing. Nothing on
// the function page adds a plain image target.
TEST(TargetCards, AddAndEditPutTheDialogsRecordInTheList) {
  fdtest::CardsFixture f;
  f.window->show();
  EXPECT_EQ(f.window->targets_container()->findChild<QPushButton*>("addTarget"), nullptr);
  auto open_dialog = [&]() -> boost_forms::ImageTargetDialog* {
    boost_forms::ImageTargetDialog* d = nullptr;
    f.pump_until([&] {
      for (auto* x : f.window->findChildren<boost_forms::ImageTargetDialog*>())
        if (x->isVisible()) d = x;
      return d != nullptr;
    });
    return d;
  };
  auto fill = [](boost_forms::ImageTargetDialog* d, const char* macro) {
    d->name_edit()->setText("领取");
    d->pick_image = [] { return QString("/pics/button.png"); };
    QTest::mouseClick(d->findChild<QPushButton*>("browseImage"), Qt::LeftButton);
    d->macro_edit()->setText(macro);
    QTest::mouseClick(d->ok_button(), Qt::LeftButton);
  };
  frontdesk::tools::open_image_target_dialog(*f.window, *f.targets);
  boost_forms::ImageTargetDialog* d = open_dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "添加监控目标");
  fill(d, "click");
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets.size() == 1; }));
  const frontdesk::tools::TargetRecord added{{"name", "领取"},   {"type", "image"}, {"image_path", "/pics/button.png"},
                                             {"macro", "click"}, {"cooldown", 3.0}, {"enabled", true}};
  EXPECT_EQ(f.targets->targets[0], added) << f.targets->targets[0].dump();
  EXPECT_EQ(f.window->log_lines().back().find("已添加目标: 领取") != std::string::npos, true);

  f.targets->targets[0]["hotkey"] = "f8";
  f.targets->targets[0]["enabled"] = false;
  f.targets->targets[0]["trigger"] = "消失";
  frontdesk::tools::_render_targets(*f.window, *f.targets);
  QTest::mouseClick(cards(*f.window)[0]->findChild<QPushButton*>("editTarget"), Qt::LeftButton);
  d = open_dialog();
  ASSERT_NE(d, nullptr);
  fill(d, "click, key q");
  ASSERT_TRUE(f.pump_until([&] { return f.targets->targets[0]["macro"] == "click, key q"; }));
  frontdesk::tools::TargetRecord edited = added;
  edited["macro"] = "click, key q";
  EXPECT_EQ(f.targets->targets[0], edited) << f.targets->targets[0].dump();
  EXPECT_NE(f.window->log_lines().back().find("已修改目标: 领取"), std::string::npos);

  QTest::mouseClick(cards(*f.window)[0]->findChild<QPushButton*>("editTarget"), Qt::LeftButton);
  d = open_dialog();
  ASSERT_NE(d, nullptr);
  f.targets->targets[0]["macro"] = "key z";  // changed while the dialog is open
  const auto before = f.targets->targets;
  fill(d, "click");
  QApplication::processEvents();
  EXPECT_EQ(f.targets->targets, before);
}

}  // namespace

namespace {

// A cooldown past every finite number ("inf", or 310 digits) is taken by
// the dialog and kept in the list, but JSON has no form for it: the save
// says it failed and the file keeps what it held, rather than a null that
// would read back as no number.
TEST(TargetCards, ACooldownJsonCannotHoldFailsTheSaveAndLeavesTheFile) {
  fdtest::CardsFixture f;
  f.window->show();
  frontdesk::tools::TargetRecord first{{"name", "领取"},   {"type", "image"}, {"image_path", "/pics/a.png"},
                                       {"macro", "click"}, {"cooldown", 3.0}, {"enabled", true}};
  f.targets->add_target(first);
  const std::string before = *common::read_file_text(frontdesk::CONFIG_FILE());
  for (const std::string& typed : {std::string("inf"), "1" + std::string(309, '0'), std::string("nan")}) {
    SCOPED_TRACE(typed.substr(0, 5));
    frontdesk::tools::open_image_target_dialog(*f.window, *f.targets);
    boost_forms::ImageTargetDialog* d = nullptr;
    ASSERT_TRUE(f.pump_until([&] {
      for (auto* x : f.window->findChildren<boost_forms::ImageTargetDialog*>())
        if (x->isVisible()) d = x;
      return d != nullptr;
    }));
    d->name_edit()->setText("新");
    d->pick_image = [] { return QString("/pics/b.png"); };
    QTest::mouseClick(d->findChild<QPushButton*>("browseImage"), Qt::LeftButton);
    d->macro_edit()->setText("click");
    d->cooldown_edit()->setText(QString::fromStdString(typed));
    const std::size_t lines = f.window->log_lines().size();
    QTest::mouseClick(d->ok_button(), Qt::LeftButton);
    ASSERT_TRUE(f.pump_until([&] { return f.targets->targets.size() == 2; }));
    const double stored = f.targets->targets[1]["cooldown"].get<double>();
    EXPECT_FALSE(std::isfinite(stored));
    const std::vector<std::string> all = f.window->log_lines();
    const std::vector<std::string> said(all.begin() + static_cast<std::ptrdiff_t>(lines), all.end());
    const std::string shown = typed == "nan" ? "nan" : "inf";
    EXPECT_NE(std::find_if(said.begin(), said.end(),
                           [&](const std::string& l) {
                             return l.find("保存配置失败: JSON 无法表示非有限的数值: /1/cooldown = " + shown) !=
                                    std::string::npos;
                           }),
              said.end())
        << testing::PrintToString(said);
    EXPECT_EQ(*common::read_file_text(frontdesk::CONFIG_FILE()), before);
    // Deleted again the program's way: the save goes through, the file as it was.
    f.targets->delete_target(1, "新");
    EXPECT_EQ(*common::read_file_text(frontdesk::CONFIG_FILE()), before);
  }
  // A finite cooldown saves again, past the failures.
  f.targets->add_target(first);
  EXPECT_EQ(frontdesk::tools::load_target_file(frontdesk::CONFIG_FILE()).list.targets.size(), 2u);
}

TEST(TargetCards, StoppingAllWorkStopsTheRunningTool) {
  fdtest::CardsFixture f;
  auto button = (f.box.dir / "button.png").string();
  cv::imwrite(button, fdtest::button_picture());
  frontdesk::tools::TargetRecord r{{"name", "领取"},  {"type", "image"}, {"image_path", button}, {"macro", "click"},
                                   {"cooldown", 3.0}, {"enabled", true}, {"hotkey", "f8"}};
  f.targets->add_target(r);
  f.targets->_refresh_wins(false);
  f.keyboard.press("f8");
  ASSERT_TRUE(f.pump_until([&] { return f.window->work.is_monitoring && f.window->work.active_target; }));
  EXPECT_EQ(*f.window->work.active_target, "领取");
  EXPECT_TRUE(f.window->stop_all_running_tasks());
  EXPECT_FALSE(f.targets->active_target());
  EXPECT_FALSE(f.targets->is_monitoring());
  EXPECT_TRUE(f.desk->sent_inputs().empty());
}

}  // namespace

namespace {

// As the program starts: the acceleration tools attached after the cards
// hand the monitor their channel, which a quick-claim watch asks first and,
// when the window has none, watches the screen instead.
TEST(TargetCards, QuickClaimWatchAsksTheAccelerationChannelThenWatchesTheScreen) {
  fdtest::CardsFixture f;
  ASSERT_NE(frontdesk::tools::attach_accel_runs(*f.window), nullptr);
  auto button = (f.box.dir / "button.png").string();
  cv::imwrite(button, fdtest::button_picture());
  frontdesk::tools::TargetRecord r{
      {"name", "抢首占"}, {"type", "image"}, {"image_path", button},        {"macro", "click"},
      {"enabled", true},  {"hotkey", "f8"},  {"_macro_kind", "quick_claim"}};
  f.targets->add_target(r);
  f.targets->_refresh_wins(false);
  f.keyboard.press("f8");
  ASSERT_TRUE(f.pump_until([&] { return f.targets->is_monitoring(); }));
  auto said = [&](const std::string& part) {
    for (const auto& l : f.window->log_lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(f.pump_until([&] { return said("[堡垒] 后台识别不可用，改用前台模式"); }));
  f.screen->set_window_picture(f.emu, fdtest::scene(true));
  ASSERT_TRUE(f.pump_until([&] { return !f.targets->active_target(); }));
  f.targets->join_finished();
  EXPECT_TRUE(said("检测到 \"抢首占\" [图片匹配 "));
  int downs = 0;
  for (const auto& in : f.desk->sent_inputs())
    if (in.type == os_bridge::wt::input_mouse) downs += (in.ii.mi.dwFlags & os_bridge::wt::mouseeventf_leftdown) != 0;
  EXPECT_EQ(downs, 1);
}

}  // namespace

namespace {

// The hotkey page's window row: the window the user chose stays chosen over
// every 刷新 and over the start-up listing; a window that went is replaced
// by the first one.
// Every refresh that finds windows chooses the first of the list, also when
// the one chosen before is still there; one that finds none keeps the menu.
TEST(TargetCards, EveryRefreshChoosesTheFirstWindow) {
  fdtest::CardsFixture f;
  auto ld_window = f.desk->add_window("LDPlayer-2", {800, 100, 420, 360});
  f.targets->set_selected_window_title("LDPlayer-2");
  // The start-up listing, 600 ms after the window shows.
  f.window->show();
  QComboBox* menu = f.window->win_menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(f.pump_until([&] { return menu->count() == 2; }));
  const std::vector<std::string> listed = f.targets->window_labels();
  ASSERT_EQ(listed.size(), 2u);
  const std::string first = listed[0].substr(0, listed[0].find("  ("));
  const std::string second = listed[1].substr(0, listed[1].find("  ("));
  EXPECT_EQ(f.targets->selected_window_title(), first);
  EXPECT_EQ(menu->currentIndex(), 0);
  QPushButton* refresh = nullptr;
  for (QPushButton* b : f.window->findChildren<QPushButton*>())
    if (b->text() == "刷新") refresh = b;
  ASSERT_NE(refresh, nullptr);
  // The user picks the other window in the menu, then refreshes.
  emit menu->textActivated(menu->itemText(1));
  EXPECT_EQ(f.targets->selected_window_title(), second);
  QTest::mouseClick(refresh, Qt::LeftButton);
  EXPECT_EQ(f.targets->selected_window_title(), first);
  EXPECT_EQ(menu->currentIndex(), 0);
  const auto lines = f.window->log_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find("已选择窗口: " + first), std::string::npos);
  EXPECT_NE(lines.back().find("检测到 2 个可用窗口"), std::string::npos);
  f.desk->destroy_window(ld_window);
  QTest::mouseClick(refresh, Qt::LeftButton);
  EXPECT_EQ(menu->count(), 1);
  // No window at all: the button answers with an information box.
  f.desk->destroy_window(f.emu);
  const std::size_t shown = f.window->log_lines().size();
  testkit::ModalBoxes told;
  told.before_answer = [](QMessageBox& box) {
    box.grab().save(QString::fromStdString(testkit::picture_file("hotkeys_no_window_box.png")));
  };
  QTest::mouseClick(refresh, Qt::LeftButton);
  // Answered before the click returned: the box blocks.
  const auto box = told.take();
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].icon, QMessageBox::Information);
  EXPECT_EQ(box[0].title, "提示");
  EXPECT_EQ(box[0].text, "未检测到可用窗口，请先打开模拟器");
  EXPECT_EQ(f.window->log_lines().size(), shown);
}

}  // namespace

namespace {

// What the target list's loader says of a packaged preset it cannot seed goes
// to the run log as it is, not to the log page.
TEST(TargetCards, APresetThatCannotBeSeededIsSaidInTheRunLogAlone) {
  auto run_log = std::make_shared<std::vector<std::string>>();
  fdtest::CardsFixture f([run_log](frontdesk::shell::MainWindowOptions& o) {
    common::write_file_with_folders(o.folders.assets_dir / frontdesk::tools::CLAIM_PRESET_FILE, R"({"version": 2})");
    o.run_log = [run_log](const std::string& line) { run_log->push_back(line); };
  });
  const std::string line = "[抢首占] 无法载入发布预设: 不支持的抢首占预设版本";
  EXPECT_EQ(std::count(run_log->begin(), run_log->end(), line), 1) << testing::PrintToString(*run_log);
  for (const std::string& shown : f.window->log_lines()) EXPECT_EQ(shown.find("无法载入发布预设"), std::string::npos);
  EXPECT_TRUE(f.targets->targets.empty());
}

// The main window as the program builds it, with `files` in its data folder
// (name, text) and a packaged preset of a version it cannot read; each line
// of the run log as it came, the stamp left off.
struct BuiltWindow {
  frontdesk::test::Sandbox box;
  os_bridge::ScopedSimDesktop desk;
  fdtest::FakeKeyboard keyboard;
  std::shared_ptr<std::vector<std::string>> run_log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<frontdesk::tools::HotkeyLink> link;
  std::unique_ptr<MainWindow> window;
  explicit BuiltWindow(const std::vector<std::pair<std::string, std::string>>& files) {
    fdtest::qt_app();
    const auto data = frontdesk::data_dir();
    for (const auto& [name, text] : files) common::write_file_with_folders(data / name, text);
    common::write_file_with_folders(box.app / "assets" / frontdesk::tools::CLAIM_PRESET_FILE, R"({"version": 2})");
    MainWindowOptions o;
    o.folders = {data / "settings.json", data, box.app / "assets", data / "logs"};
    o.screen_size = [] { return std::optional<QSize>(QSize(1920, 1080)); };
    o.run_log = [log = run_log](const std::string& line) {
      const bool stamped = line.size() > 11 && line[0] == '[' && line[9] == ']';
      log->push_back(stamped ? line.substr(11) : line);
    };
    link = frontdesk::tools::prepare_hotkey_actions(o, keyboard);
    window = std::make_unique<MainWindow>(std::move(o));
  }
  // Where the first line that starts with `head` came; the log's size when none did.
  std::size_t at(const std::string& head) const {
    for (std::size_t i = 0; i < run_log->size(); ++i)
      if ((*run_log)[i].rfind(head, 0) == 0) return i;
    return run_log->size();
  }
};

// The hotkey target list is read while the window is built, after its run
// state and before its settings and pages: what its loader says comes before
// what the settings' load says, and both before the ready line.
TEST(TargetCards, TheListsLoaderSpeaksBeforeTheSettingsAndTheReadyLine) {
  BuiltWindow b({{"auto_targets.json", "{ broken"}, {"settings.json", "{ not json"}});
  const std::size_t refused = b.at("[警告] 读取快捷配置失败");
  const std::size_t preset = b.at("[抢首占] 无法载入发布预设");
  const std::size_t settings = b.at("[警告] 设置文件无法读取");
  const std::size_t ready = b.at("程序就绪");
  const std::string heard = testing::PrintToString(*b.run_log);
  ASSERT_LT(ready, b.run_log->size()) << heard;
  EXPECT_LT(refused, settings) << heard;
  EXPECT_LT(preset, settings) << heard;
  EXPECT_LT(settings, ready) << heard;
  EXPECT_EQ(ready + 1, b.run_log->size()) << heard;
}

// The function page draws the list it was built with: the cards stand before
// the component is wired to the window, and wiring it draws nothing again.
TEST(TargetCards, TheFunctionPageDrawsTheListAsItIsBuilt) {
  BuiltWindow b({{std::string("auto_targets.json"), R"([{"name": "领取奖励", "hotkey": "f8", "enabled": true}])"}});
  EXPECT_EQ(b.window->target_count_label()->text(), "共 1 项");
  ASSERT_EQ(cards(*b.window).size(), 1u);
  QWidget* card = cards(*b.window).front();
  frontdesk::tools::attach_hotkey_targets(*b.window, b.link);
  ASSERT_EQ(cards(*b.window).size(), 1u);
  EXPECT_EQ(cards(*b.window).front(), card);
}

// The tools' warning waits for its answer before the tool goes on, over the
// main window.
TEST(TargetCards, TheToolsWarningBlocksUntilAnswered) {
  fdtest::CardsFixture f;
  testkit::ModalBoxes told;
  f.targets->host().warn("提示", "请先停止自动采矿");
  const auto box = told.take();
  ASSERT_EQ(box.size(), 1u) << "answered before the call returned";
  EXPECT_EQ(box[0].icon, QMessageBox::Warning);
  EXPECT_EQ(box[0].parent, f.window.get());
  EXPECT_EQ(box[0].text, "请先停止自动采矿");
}

}  // namespace
