#include <gtest/gtest.h>

#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "boost_forms/accel_targets.h"
#include "boost_forms/accel_window.h"
#include "boost_forms/hotkey_cruise.h"
#include "boost_forms/image_target_dialog.h"
#include "boost_forms/key_recorder.h"
#include "boost_forms/quick_claim_dialog.h"
#include "form_fixture.h"
#include "ui_kit/kit.h"
#include "rime_rush/rime_rush.h"
#include "sortie_rush/settings.h"
#include "warp_finder/teleport.h"
#include "common/paths.h"
#include "testing/own_process.h"
#include "testing/temp_dir.h"

namespace {

using boost_forms::Record;
using formtest::app;
using formtest::HookKeyboard;

// A form as the acceleration dialogs are made: the section first, then the window.
struct Probe : boost_forms::HotkeyCruiseMixin, boost_forms::AccelerationWindow {
  Probe(QWidget* parent, os_bridge::KeyboardModule* kb, std::optional<std::string> hotkey, std::optional<Record> cruise,
        bool with_cruise, bool modal = true)
      : HotkeyCruiseMixin(kb), AccelerationWindow(parent) {
    boost_forms::_show_acceleration_dialog(
        this,
        [&] {
          built_hidden = !isVisible();
          auto [outer, body] = boost_forms::form_scroll_body(this);
          _build_hotkey_cruise_section(body, hotkey, cruise, with_cruise);
          boost_forms::add_save_cancel_footer(this, outer, [] {});
        },
        460, 350, modal);
  }
  bool built_hidden = false;
};

QString color_of(const QLabel* l) { return l->styleSheet(); }

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST(HotkeyCruiseSection, StoredKeyAndCruiseFillTheWidgets) {
  app();
  ui_kit::configure({{"TXT_OK", "#11aa22"}, {"TXT_MUTED", "#778899"}});
  HookKeyboard kb;
  auto* a = new Probe(nullptr, &kb, std::string("  F9 "), std::nullopt, true);
  EXPECT_EQ(a->_hotkey_value, "f9");
  EXPECT_EQ(a->lbl_hotkey->text(), "F9");
  EXPECT_TRUE(color_of(a->lbl_hotkey).contains(QString("#11aa22")));
  EXPECT_TRUE(a->cruise_enabled_var->isChecked());
  EXPECT_EQ(a->e_cruise_interval->text(), "0.1");
  EXPECT_TRUE(a->e_cruise_interval->isEnabled());
  EXPECT_EQ(a->cruise_mode_var2->currentText(), "鼠标点击");
  EXPECT_EQ(a->rec_cruise_keys->get(), "n,m");
  EXPECT_TRUE(a->rec_cruise_keys->isHidden());
  auto [hk, c] = a->_collect_hotkey_cruise();
  EXPECT_EQ(hk, "f9");
  EXPECT_EQ(c, boost_forms::default_cruise());
  // The two key buttons are in the section's text font, at their widths.
  a->show();
  settle();
  for (QPushButton* b : {a->btn_record, a->btn_clear_hotkey}) {
    EXPECT_EQ(b->font().pixelSize(), 12) << b->text().toStdString();
    EXPECT_FALSE(b->font().bold()) << b->text().toStdString();
    EXPECT_TRUE(ui_kit::button_text_fits(b)) << b->text().toStdString();
  }
  EXPECT_EQ(a->btn_record->width(), 110);
  EXPECT_EQ(a->btn_clear_hotkey->width(), 56);
  a->AccelerationWindow::destroy();

  // Only `enabled` stored: the rest from the default block; no key: 未设置.
  auto* b = new Probe(nullptr, &kb, std::nullopt, Record{{"enabled", false}}, true);
  EXPECT_EQ(b->lbl_hotkey->text(), "未设置");
  EXPECT_TRUE(color_of(b->lbl_hotkey).contains(QString("#778899")));
  EXPECT_FALSE(b->e_cruise_interval->isEnabled());
  EXPECT_TRUE(b->rec_cruise_keys->isHidden());
  EXPECT_EQ(b->_collect_hotkey_cruise().second,
            (Record{{"enabled", false}, {"interval", 0.1}, {"mode", "鼠标点击"}, {"keys", "n,m"}}));
  b->AccelerationWindow::destroy();

  // Without the block: no cruise widgets and a fresh switched-off record each time.
  auto* c3 = new Probe(nullptr, &kb, std::string("f10"), Record{{"enabled", true}, {"interval", 5}}, false);
  EXPECT_EQ(c3->cruise_enabled_var, nullptr);
  EXPECT_EQ(c3->rec_cruise_keys, nullptr);
  auto one = c3->_collect_hotkey_cruise();
  auto two = c3->_collect_hotkey_cruise();
  EXPECT_EQ(one.second, boost_forms::off_cruise());
  one.second["enabled"] = true;
  EXPECT_EQ(two.second, boost_forms::off_cruise());
  c3->AccelerationWindow::destroy();
  settle();
  EXPECT_EQ(boost_forms::default_cruise(),
            (Record{{"enabled", true}, {"interval", 0.1}, {"mode", "鼠标点击"}, {"keys", "n,m"}}));
}

TEST(HotkeyCruiseSection, ModeAndSwitchShowTheKeyListOnlyForKeyPresses) {
  app();
  HookKeyboard kb;
  auto* d = new Probe(nullptr, &kb, std::string("f9"), Record{{"keys", "q,e"}}, true);
  settle();
  d->cruise_mode_var2->setCurrentText("键盘按键");
  EXPECT_FALSE(d->rec_cruise_keys->isHidden());
  d->cruise_mode_var2->setCurrentText("鼠标点击");
  EXPECT_TRUE(d->rec_cruise_keys->isHidden());
  d->cruise_mode_var2->setCurrentText("键盘按键");
  QTest::mouseClick(d->cruise_enabled_var, Qt::LeftButton, {}, QPoint(8, d->cruise_enabled_var->height() / 2));
  EXPECT_FALSE(d->cruise_enabled_var->isChecked());
  EXPECT_TRUE(d->rec_cruise_keys->isHidden());
  EXPECT_FALSE(d->e_cruise_interval->isEnabled());
  // The row's label, the mode and the switch stay in every state.
  EXPECT_FALSE(d->cr2->isHidden());
  ASSERT_EQ(d->cr2->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 1u);
  EXPECT_EQ(d->cr2->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).front()->text(), "连点按键:");
  EXPECT_FALSE(d->cr2->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).front()->isHidden());
  EXPECT_FALSE(d->cruise_mode_var2->isHidden());
  EXPECT_FALSE(d->cruise_enabled_var->isHidden());
  // The card's rows: the switch, 2 px, the interval row, 4 px, the key row.
  auto* card = qobject_cast<QVBoxLayout*>(d->cruise_enabled_var->parentWidget()->layout());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->spacing(), 0);
  ASSERT_EQ(card->count(), 5);
  EXPECT_EQ(card->itemAt(0)->widget(), d->cruise_enabled_var);
  ASSERT_NE(card->itemAt(1)->spacerItem(), nullptr);
  EXPECT_EQ(card->itemAt(1)->spacerItem()->sizeHint().height(), 2);
  ASSERT_NE(card->itemAt(3)->spacerItem(), nullptr);
  EXPECT_EQ(card->itemAt(3)->spacerItem()->sizeHint().height(), 4);
  EXPECT_EQ(card->itemAt(4)->widget(), d->cr2);
  // Hidden, the list keeps its keys and is collected.
  auto [hk, c] = d->_collect_hotkey_cruise();
  EXPECT_EQ(c["keys"], "q,e");
  EXPECT_EQ(c["mode"], "键盘按键");
  EXPECT_EQ(c["enabled"], false);
  d->AccelerationWindow::destroy();
}

TEST(HotkeyCruiseSection, IntervalTextAsCollected) {
  app();
  HookKeyboard kb;
  auto* d = new Probe(nullptr, &kb, std::string("f9"), std::nullopt, true);
  struct Case {
    const char* text;
    double want;
  } cases[] = {{"abc", 0.1}, {" 0.25 ", 0.25}, {"-1", -1.0}, {"0", 0.0}, {"", 0.1}};
  for (const Case& c : cases) {
    d->e_cruise_interval->setText(c.text);
    EXPECT_DOUBLE_EQ(d->_collect_hotkey_cruise().second["interval"].get<double>(), c.want) << c.text;
  }
  d->e_cruise_interval->setText("inf");
  EXPECT_TRUE(std::isinf(d->_collect_hotkey_cruise().second["interval"].get<double>()));
  // Read while disabled too.
  d->cruise_enabled_var->setChecked(false);
  d->e_cruise_interval->setText("0.3");
  EXPECT_DOUBLE_EQ(d->_collect_hotkey_cruise().second["interval"].get<double>(), 0.3);
  d->AccelerationWindow::destroy();
}

TEST(HotkeyRecording, FirstKeyPressTakesTheKeyEscKeepsTheOld) {
  app();
  HookKeyboard kb;
  ui_kit::configure({{"TXT_OK", "#11aa22"}, {"TXT_WARN", "#33cc44"}, {"TXT_MUTED", "#778899"}});
  auto* d = new Probe(nullptr, &kb, std::string("f9"), std::nullopt, false);
  auto looks = [&](const char* colour) {
    return d->lbl_hotkey->styleSheet().contains(QString::fromStdString("color:" + ui_kit::palette_value(colour, "")));
  };
  EXPECT_TRUE(looks("TXT_OK")) << d->lbl_hotkey->styleSheet().toStdString();
  EXPECT_EQ(d->btn_record->width(), 110);
  QTest::mouseClick(d->btn_record, Qt::LeftButton);
  EXPECT_EQ(d->btn_record->text(), "请按键…(Esc取消)");
  // Widened while the recording's text shows, back to 110 once it ends.
  EXPECT_EQ(d->btn_record->width(), std::max(110, ui_kit::button_width_for(d->btn_record, {"请按键…(Esc取消)"})));
  EXPECT_EQ(d->lbl_hotkey->text(), "录制中");
  EXPECT_TRUE(looks("TXT_WARN")) << d->lbl_hotkey->styleSheet().toStdString();
  QTest::mouseClick(d->btn_record, Qt::LeftButton);
  EXPECT_EQ(kb.hooks.size(), 1u);
  kb.type("F8", "up");
  EXPECT_TRUE(d->_recording_hotkey);
  kb.type("F8");
  EXPECT_FALSE(d->_recording_hotkey);
  EXPECT_TRUE(kb.hooks.empty());
  EXPECT_EQ(d->btn_record->width(), 110);
  EXPECT_EQ(d->_hotkey_value, "f8");
  EXPECT_EQ(d->lbl_hotkey->text(), "F8");
  EXPECT_EQ(d->btn_record->text(), "点击设置");

  QTest::mouseClick(d->btn_record, Qt::LeftButton);
  kb.type("esc");
  EXPECT_EQ(d->_hotkey_value, "f8");
  EXPECT_EQ(d->lbl_hotkey->text(), "F8");

  // Clearing while recording leaves the hook: the next press still sets the key.
  QTest::mouseClick(d->btn_record, Qt::LeftButton);
  QTest::mouseClick(d->btn_clear_hotkey, Qt::LeftButton);
  EXPECT_EQ(d->lbl_hotkey->text(), "未设置");
  EXPECT_EQ(d->btn_record->text(), "请按键…(Esc取消)");
  kb.type("ctrl");
  EXPECT_EQ(d->_collect_hotkey_cruise().first, "ctrl");

  QTest::mouseClick(d->btn_clear_hotkey, Qt::LeftButton);
  QTest::mouseClick(d->btn_record, Qt::LeftButton);
  kb.type("esc");
  EXPECT_EQ(d->lbl_hotkey->text(), "未设置");
  EXPECT_TRUE(looks("TXT_MUTED")) << d->lbl_hotkey->styleSheet().toStdString();
  EXPECT_EQ(d->_collect_hotkey_cruise().first, "");
  d->AccelerationWindow::destroy();
}

TEST(HotkeyRecording, ClosingRemovesTheHookAndDropsAKeyAlreadyHandedOver) {
  app();
  HookKeyboard kb;
  auto* d = new Probe(nullptr, &kb, std::string("f9"), std::nullopt, false);
  QPointer<Probe> alive(d);
  QTest::mouseClick(d->btn_record, Qt::LeftButton);
  ASSERT_EQ(kb.hooks.size(), 1u);
  kb.send("f4");  // handed over, not yet run
  d->AccelerationWindow::destroy();
  settle();
  if (alive) {
    EXPECT_EQ(alive->_hotkey_value, "f9");
  }
  EXPECT_TRUE(kb.hooks.empty());

  auto* e = new Probe(nullptr, &kb, std::string("f9"), std::nullopt, false);
  QTest::mouseClick(e->btn_record, Qt::LeftButton);
  e->AccelerationWindow::destroy();
  EXPECT_TRUE(kb.hooks.empty());
  settle();
}

TEST(HotkeyRecording, AHookThatCannotBeInstalledSaysSoAndKeepsTheKey) {
  app();
  HookKeyboard kb;
  kb.refuse = true;
  auto* d = new Probe(nullptr, &kb, std::string("f7"), std::nullopt, false);
  formtest::boxes().take();
  QTest::mouseClick(d->btn_record, Qt::LeftButton);
  EXPECT_FALSE(d->_recording_hotkey);
  EXPECT_EQ(d->btn_record->text(), "点击设置");
  EXPECT_EQ(d->lbl_hotkey->text(), "F7");
  const auto shown = formtest::boxes().take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "提示");
  EXPECT_EQ(shown[0].text, "无法录制快捷键: no hook");
  EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
  d->AccelerationWindow::destroy();
  settle();
}

TEST(AccelerationWindow, PlacedOverTheParentInsideTheScreen) {
  struct Case {
    QRect parent;
    QSize screen;
    QSize want;
    double scale;
    QRect expect;
  } cases[] = {
      {{100, 50, 1200, 800}, {1920, 1080}, {496, 316}, 1.0, {452, 211, 496, 316}},
      {{0, 0, 1920, 1040}, {1920, 1080}, {560, 780}, 1.5, {540, 13, 840, 1000}},
      {{0, 0, 1366, 728}, {1366, 768}, {560, 688}, 1.0, {403, 13, 560, 688}},
      {{1700, 100, 400, 300}, {1920, 1080}, {496, 316}, 1.0, {1408, 94, 496, 316}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(boost_forms::acceleration_geometry(c.parent, c.screen, c.want, c.scale), c.expect) << c.expect.x();
}

TEST(AccelerationWindow, BuiltHiddenShownOnceEscapeClosesWithoutResult) {
  app();
  HookKeyboard kb;
  QWidget parent;
  parent.resize(900, 700);
  parent.show();
  // The glass look once more on the shown window, after its first time on
  // the hidden one.
  std::vector<bool> glass_on_shown;
  ui_kit::set_hooks([&](QWidget* w) { glass_on_shown.push_back(w->isVisible()); }, {});
  struct Unhook {
    ~Unhook() { ui_kit::set_hooks({}, {}); }
  } unhook;
  auto* d = new Probe(&parent, &kb, std::string("f9"), std::nullopt, true);
  EXPECT_TRUE(d->built_hidden);
  EXPECT_FALSE(d->isVisible());
  settle();
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(glass_on_shown, (std::vector<bool>{false, true}));
  // Its frame (the window manager's border with it) is what lands at the
  // place, the inside keeps the size.
  const QRect at = boost_forms::acceleration_geometry(QRect(parent.mapToGlobal(QPoint(0, 0)), parent.size()),
                                                      d->screen()->geometry().size(), QSize(460, 350), 1.0);
  EXPECT_EQ(d->pos(), at.topLeft());
  EXPECT_EQ(d->size(), at.size());
  ASSERT_NE(d->geometry().topLeft(), d->pos()) << "the platform draws no frame: the place is not checked";
  ui_kit::set_hooks({}, {});
  EXPECT_EQ(d->windowModality(), Qt::WindowModal);
  QPointer<Probe> p(d);
  QTest::keyClick(d->e_cruise_interval, Qt::Key_Escape);
  EXPECT_FALSE(d->exists());
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(p.isNull());

  auto* picker = new Probe(&parent, &kb, std::string(), std::nullopt, false, false);
  settle();
  EXPECT_EQ(picker->windowModality(), Qt::NonModal);
  // Closed before its show step: never shown.
  auto* early = new Probe(&parent, &kb, std::string(), std::nullopt, false);
  early->AccelerationWindow::destroy();
  settle();
  EXPECT_FALSE(early->isVisible());
  picker->AccelerationWindow::destroy();
  settle();
}

// The show step at a display scale, in a process of its own on a screen of
// 1920 x 1080 device pixels at 150 % (Qt reads its screens once, at its
// start): the size and the place are worked out in device pixels and handed
// to Qt in its units.
TEST(AccelerationWindow, ScaledCappedAndPlacedInTheScreensDevicePixels) {
  testkit::TempDir dir;
  dir.write(
      "screen.json",
      R"({"screens":[{"name":"s","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":144,"logicalBaseDpi":96}]})");
  // Named from the run's working folder: Qt splits the platform's arguments
  // at colons, and a Windows path has one after its drive.
  if (!testkit::in_a_process_of_its_own({{"QT_QPA_PLATFORM", "offscreen:configfile=screen.json"}}, 1500, dir.path()))
    return;
  app();
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->devicePixelRatio(), 1.5) << "the scaled screen was not set up";
  ASSERT_EQ(screen->geometry(), QRect(0, 0, 1280, 720));
  HookKeyboard kb;
  QWidget parent;
  // 1920 x 1040 device pixels near the screen's corner (the platform's frame
  // moves its inside a little).
  parent.setGeometry(0, 0, 1280, 693);
  parent.show();
  settle();
  const boost_forms::DeviceScreen device = boost_forms::device_screen_of(&parent);
  EXPECT_EQ(device.size, QSize(1920, 1080));
  EXPECT_EQ(device.scale, 1.5);
  const QRect parent_px = boost_forms::to_device_pixels(QRect(parent.mapToGlobal(QPoint(0, 0)), parent.size()), device);
  ASSERT_EQ(parent_px.size(), QSize(1920, 1040));
  ASSERT_LE(parent_px.y(), 17) << "the clamps would bind";
  // The place in device pixels, given to Qt to the nearest of its units.
  auto logical = [](int x, int y) {
    return QPoint(static_cast<int>(std::lround(x / 1.5)), static_cast<int>(std::lround(y / 1.5)));
  };
  // 560 x 780 fits 1920 x 1080 as it is; 840 x 1170 device pixels are capped
  // at 1000 high, 540 right of the parent's left and 13 below its top: in
  // Qt's units 560 x 667.
  struct Wide : boost_forms::AccelerationWindow {
    explicit Wide(QWidget* p) : AccelerationWindow(p) {
      boost_forms::_show_acceleration_dialog(
          this, [this] { setFixedWidth(width()); }, 560, 780);
    }
  };
  auto* d = new Wide(&parent);
  EXPECT_EQ(d->size(), QSize(560, 780)) << "fitted before it is shown";
  settle();
  ASSERT_TRUE(d->isVisible());
  EXPECT_EQ(d->pos(), logical(parent_px.x() + 540, parent_px.y() + 13));
  EXPECT_EQ(d->size(), QSize(560, 667));
  EXPECT_EQ(d->width() * 1.5, 840.0);
  EXPECT_NEAR(d->height() * 1.5, 1000.0, 1.0);
  d->destroy();
  settle();
  // The quick-claim wizard is shown the same way.
  auto* wizard = new boost_forms::QuickClaimDialog(&parent, &kb, {}, Record{{"name", "抢"}},
                                                   Record{{"t_after_click", 0.08}, {"cycles", 1}});
  settle();
  ASSERT_TRUE(wizard->isVisible());
  EXPECT_EQ(wizard->pos(), logical(parent_px.x() + 540, parent_px.y() + 13));
  EXPECT_EQ(wizard->size(), QSize(560, 667));
  wizard->grab().save(QString::fromStdString(testkit::picture_file("quick_claim_150.png")));
  wizard->destroy();
  settle();
  // A fixed window keeps its placed size: 496 x 316 is 744 x 474 device
  // pixels, placed (1920 - 744) / 2 = 588 and (1040 - 474) / 3 = 188 of them
  // into the parent.
  struct Fixed : boost_forms::AccelerationWindow {
    explicit Fixed(QWidget* p) : AccelerationWindow(p) {
      boost_forms::_show_acceleration_dialog(
          this, [] {}, 496, 316, false);
      setFixedSize(size());
    }
  };
  auto* f = new Fixed(&parent);
  settle();
  EXPECT_EQ(f->pos(), logical(parent_px.x() + 588, parent_px.y() + 188));
  EXPECT_EQ(f->size(), QSize(496, 316));
  f->grab().save(QString::fromStdString(testkit::picture_file("accel_window_150.png")));
  f->destroy();
  settle();
}

TEST(AccelerationWindow, FinishClosesFirstAndCallsBackOnTheParentsLoop) {
  app();
  HookKeyboard kb;
  QWidget parent;
  auto* d = new Probe(&parent, &kb, std::string("f9"), std::nullopt, false);
  settle();
  QPointer<Probe> p(d);
  int calls = 0;
  bool closed_when_called = false;
  d->_finish(std::function<void(std::string)>([&](std::string v) {
               ++calls;
               EXPECT_EQ(v, "frost");
               closed_when_called = !p || !p->exists();
             }),
             std::string("frost"));
  EXPECT_FALSE(d->exists());
  EXPECT_EQ(calls, 0);
  settle();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(closed_when_called);
  // A second finish on a closed window hands nothing over twice.
  settle();
  EXPECT_EQ(calls, 1);
}

TEST(AccelTargets, DefaultRecordsOfTheFourTools) {
  Record frost = boost_forms::_build_frost_target();
  EXPECT_EQ(frost["name"], "燃霜");
  EXPECT_EQ(frost["hotkey"], "f9");
  EXPECT_EQ(frost["cruise"], boost_forms::default_cruise());
  EXPECT_EQ(frost["_frost"], rime_rush::defaults());
  std::vector<std::string> keys;
  for (auto it = frost.begin(); it != frost.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "type", "_macro_kind", "hotkey", "enabled", "cruise", "_frost"}));

  Record fort = boost_forms::_build_fortress_target();
  EXPECT_EQ(fort["hotkey"], "f8");
  EXPECT_EQ(fort["cruise"], (Record{{"enabled", false}, {"interval", 0.08}, {"mode", "鼠标点击"}, {"keys", "n,m"}}));
  EXPECT_EQ(fort["_fortress"], sortie_rush::fortress_defaults());
  Record given{{"enabled", true}, {"interval", 0.3}, {"mode", "键盘按键"}, {"keys", "q"}};
  EXPECT_EQ(boost_forms::_build_fortress_target(std::nullopt, "f8", given)["cruise"], given);

  Record tp = boost_forms::_build_teleport_target();
  Record castle = boost_forms::_build_castle_target();
  EXPECT_EQ(tp["hotkey"], "f10");
  EXPECT_EQ(castle["hotkey"], "f7");
  EXPECT_FALSE(tp.contains("cruise"));
  EXPECT_FALSE(castle.contains("cruise"));
  EXPECT_EQ(tp["_teleport"], warp_finder::defaults());
  EXPECT_EQ(castle["_castle"], sortie_rush::castle_defaults());
  EXPECT_EQ(boost_forms::_build_castle_target(Record::object()), castle);
  EXPECT_EQ(boost_forms::_build_teleport_target(Record(nullptr)), tp);
  // The tool's check speaks for a bad value.
  EXPECT_THROW(boost_forms::_build_teleport_target(Record{{"timeout", 20}}), std::invalid_argument);
}

TEST(AccelTargets, QueueRowLabelsBothWays) {
  struct Row {
    Record in;
    const char* label;
  } rows[] = {{3, "第 3 行"},
              {"4", "第 4 行"},
              {nullptr, "第 1 行"},
              {0, "第 1 行"},
              {7, "第 1 行"},
              {-2, "第 1 行"},
              {2.7, "第 2 行"},
              {false, "第 1 行"},
              // Either end of the whole numbers is out of range, and no overflow on the way.
              {std::numeric_limits<long long>::min(), "第 1 行"},
              {std::numeric_limits<long long>::max(), "第 1 行"}};
  for (const Row& r : rows) EXPECT_EQ(boost_forms::_queue_row_label(r.in), r.label) << r.in.dump();
  EXPECT_THROW(boost_forms::_queue_row_label("abc"), std::invalid_argument);
  EXPECT_THROW(boost_forms::_queue_row_label("2.5"), std::invalid_argument);
  struct Label {
    std::optional<std::string> in;
    int row;
  } labels[] = {{"第 6 行", 6}, {"  第 2 行 ", 2}, {"", 1}, {std::nullopt, 1}, {"第 7 行", 1}, {"3", 1}};
  for (const Label& l : labels) EXPECT_EQ(boost_forms::_parse_queue_row(l.in), l.row) << l.in.value_or("none");
}

}  // namespace

namespace {

TEST(HotkeyCruiseSection, RenderedOffscreen) {
  app();
  HookKeyboard kb;
  QWidget parent;
  parent.resize(900, 700);
  auto* d = new Probe(&parent, &kb, std::string("f9"), Record{{"mode", "键盘按键"}}, true);
  settle();
  EXPECT_TRUE(d->grab().save(QString::fromStdString(testkit::picture_file("forms_section.png"))));
  d->AccelerationWindow::destroy();
  settle();
}

}  // namespace
