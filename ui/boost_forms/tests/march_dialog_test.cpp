#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "boost_forms/accel_forms.h"
#include "boost_forms/accel_targets.h"
#include "boost_forms/castle_dialog.h"
#include "boost_forms/fortress_dialog.h"
#include "form_fixture.h"
#include "sortie_rush/settings.h"
#include "ui_kit/kit.h"
#include "testing/temp_dir.h"

namespace {

using boost_forms::Record;

// The opener's side: a main window and what its callback received.
struct AppFirst {
  AppFirst() { formtest::app(); }
};

struct Opener : AppFirst {
  Opener() {
    main.resize(1000, 700);
    main.show();
  }
  ~Opener() {
    if (dialog) delete dialog.data();
  }
  template <class D>
  D* open(const Record& target) {
    auto* d = new D(&main, &keyboard, target, [this](Record r) { saved.push_back(std::move(r)); });
    dialog = d;
    QApplication::processEvents();
    return d;
  }
  QPushButton* button(const QString& text) {
    for (auto* b : dialog->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  void set(const std::string& key, const QString& text) {
    QLineEdit* e = static_cast<boost_forms::SortieRushDialog*>(dialog.data())->entry(key);
    ASSERT_NE(e, nullptr) << key;
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
  }
  void click(const QString& text) {
    QPushButton* b = button(text);
    ASSERT_NE(b, nullptr) << text.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  // The warning the dialog showed ("title|text"), answered by the fixture;
  // empty when none.
  std::string take_warning() {
    QApplication::processEvents();
    std::string text;
    for (const auto& box : formtest::boxes().take()) text = box.title + "|" + box.text;
    return text;
  }
  bool open_now() const { return dialog && dialog->isVisible(); }

  QWidget main;
  formtest::HookKeyboard keyboard;
  QPointer<QWidget> dialog;
  std::vector<Record> saved;
};

std::vector<std::string> entry_texts(const boost_forms::SortieRushDialog* d) {
  std::vector<std::string> out;
  for (const auto& [key, e] : d->field_entries) out.push_back(key + "=" + e->text().toStdString());
  return out;
}

TEST(FortressDialog, OpensTheStoredTargetAndSavesARecordTheRunReads) {
  Opener o;
  const Record stored{{"name", "堡垒"},
                      {"_macro_kind", "fortress"},
                      {"hotkey", "f6"},
                      {"enabled", false},
                      {"cruise", {{"enabled", true}, {"interval", 0.2}, {"mode", "鼠标点击"}, {"keys", "n,m"}}},
                      {"_fortress", {{"march_wait", 0.1}, {"count", 20}, {"queue_row", 2}, {"tail_v", 2}}}};
  auto* d = o.open<boost_forms::FortressAccelerationDialog>(stored);
  EXPECT_TRUE(o.open_now());
  EXPECT_EQ(d->windowTitle(), "加速配置 · 堡垒");
  EXPECT_EQ(entry_texts(d), (std::vector<std::string>{"march_wait=0.1", "queue_wait=0.05", "tier2_wait=0.11",
                                                      "count=20", "interval=0.06"}));
  EXPECT_EQ(d->queue_row_var->currentText(), "第 2 行");
  EXPECT_EQ(d->lbl_hotkey->text(), "F6");
  ASSERT_NE(d->e_cruise_interval, nullptr);
  EXPECT_EQ(d->e_cruise_interval->text(), "0.2");
  auto* summary = d->findChild<QLabel*>("marchSummary");
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->text().contains("钻石二次确认"));

  o.set("count", " 3 ");
  o.set("march_wait", "0.25");
  d->queue_row_var->setCurrentIndex(4);
  QTest::mouseClick(d->btn_record, Qt::LeftButton);
  o.keyboard.type("F11");
  o.click("保存");
  EXPECT_FALSE(o.open_now());
  ASSERT_EQ(o.saved.size(), 1u);
  const Record& r = o.saved[0];
  EXPECT_EQ(r["name"], "堡垒");
  EXPECT_EQ(r["_macro_kind"], "fortress");
  EXPECT_EQ(r["hotkey"], "f11");
  EXPECT_EQ(r["enabled"], true);
  EXPECT_EQ(r["cruise"]["interval"], 0.2);
  EXPECT_EQ(r["_fortress"]["count"], 3);
  EXPECT_TRUE(r["_fortress"]["count"].is_number_integer());
  EXPECT_EQ(r["_fortress"]["march_wait"], 0.25);
  EXPECT_EQ(r["_fortress"]["queue_row"], 5);
  EXPECT_EQ(r["_fortress"]["tail_v"], 2);
  // The fortress run checks its settings again: they pass unchanged.
  EXPECT_EQ(sortie_rush::validate_fortress(r["_fortress"]), r["_fortress"]);
  // The record given is never changed.
  EXPECT_EQ(stored["_fortress"]["count"], 20);
}

// Neither march form has a box of its own for the tier-two taps: the count
// row and the summary's warning are the setting. A target stored by an older
// build with a tier-two switch opens as its other values say, and its save
// holds exactly the tool's keys.
TEST(MarchDialogs, NoTierTwoBoxAndAnOlderSwitchIsNotSavedAgain) {
  auto tier_two_boxes = [](QWidget* d) {
    int n = 0;
    for (QCheckBox* b : d->findChildren<QCheckBox*>()) n += b->text().contains("二阶");
    return n;
  };
  Opener o;
  auto* f = o.open<boost_forms::FortressAccelerationDialog>(
      Record{{"hotkey", "f6"}, {"_macro_kind", "fortress"}, {"_fortress", {{"count", 4}, {"tier2_enabled", false}}}});
  EXPECT_EQ(tier_two_boxes(f), 0);
  EXPECT_EQ(f->entry("count")->text(), "4");
  EXPECT_TRUE(f->grab().save(QString::fromStdString(testkit::picture_file("forms2_fortress_stored.png"))));
  o.click("保存");
  ASSERT_EQ(o.saved.size(), 1u);
  Record want = sortie_rush::fortress_defaults();
  want["count"] = 4;
  EXPECT_EQ(o.saved[0]["_fortress"], want);
  auto* c = o.open<boost_forms::CastleAccelerationDialog>(
      Record{{"hotkey", "f7"}, {"_macro_kind", "castle"}, {"_castle", {{"count", 4}, {"tier2_enabled", true}}}});
  EXPECT_EQ(tier_two_boxes(c), 0);
  o.click("保存");
  ASSERT_EQ(o.saved.size(), 2u);
  EXPECT_FALSE(o.saved[1]["_castle"].contains("tier2_enabled"));
}

TEST(FortressDialog, RefusedValuesWarnAndKeepTheDialogAsTyped) {
  struct Case {
    const char* key;
    const char* text;
    const char* warning;
  };
  const Case cases[] = {
      {"march_wait", "6", "参数无效|出征点击前等待须在 0～5 秒内"},
      {"queue_wait", "-1", "参数无效|队列加速前等待须在 0～5 秒内"},
      {"count", "12.5", "参数无效|二阶次数 不是整数"},
      {"count", "0", "参数无效|二阶次数须设置为 1～60 次"},
      {"count", "99999999999999999999", "参数无效|二阶次数须设置为 1～60 次"},
      {"interval", "0.02", "参数无效|连点间隔须在 0.03～5 秒内"},
      {"tier2_wait", "", "参数无效|二阶加速前等待 不是数字"},
  };
  for (const Case& c : cases) {
    Opener o;
    auto* d = o.open<boost_forms::FortressAccelerationDialog>(boost_forms::_build_fortress_target());
    o.set(c.key, c.text);
    o.click("保存");
    EXPECT_EQ(o.take_warning(), c.warning) << c.key;
    EXPECT_TRUE(o.open_now()) << c.key;
    EXPECT_EQ(d->entry(c.key)->text(), c.text) << c.key;
    EXPECT_TRUE(o.saved.empty()) << c.key;
  }
  // No key, and a cruise interval of 0 even with cruise clicking off.
  Opener o;
  auto* d = o.open<boost_forms::FortressAccelerationDialog>(boost_forms::_build_fortress_target());
  EXPECT_FALSE(d->cruise_enabled_var->isChecked());
  EXPECT_EQ(d->e_cruise_interval->text(), "0.08");
  o.set("count", "99");
  o.click("清除");
  o.click("保存");
  EXPECT_EQ(o.take_warning(), "参数无效|请设置堡垒启停快捷键");
  QTest::mouseClick(d->btn_record, Qt::LeftButton);
  o.keyboard.type("f8");
  d->cruise_enabled_var->setChecked(true);
  d->e_cruise_interval->selectAll();
  QTest::keyClicks(d->e_cruise_interval, "0");
  d->cruise_enabled_var->setChecked(false);
  o.click("保存");
  EXPECT_EQ(o.take_warning(), "参数无效|巡航间隔须大于 0 秒");
  EXPECT_TRUE(o.saved.empty());
}

TEST(MarchDialogs, CancelEscapeAndTheFrameNeverSave) {
  for (int way = 0; way < 3; ++way) {
    Opener o;
    auto* d = o.open<boost_forms::CastleAccelerationDialog>(Record::object());
    o.set("count", "5");
    if (way == 0) o.click("取消");
    if (way == 1) QTest::keyClick(d, Qt::Key_Escape);
    if (way == 2) d->close();
    QApplication::processEvents();
    EXPECT_FALSE(o.open_now()) << way;
    EXPECT_TRUE(o.saved.empty()) << way;
  }
}

TEST(CastleDialog, OpensTestOptionsAsStoredAndSavesWhatTheRunReads) {
  struct Case {
    const char* what;
    Record target;
    bool follow, open_panel_only;
  };
  const Case cases[] = {
      {"a new target", boost_forms::_build_castle_target(), false, false},
      {"no stored settings", Record::object(), false, true},
      {"stored without the test option", Record{{"_castle", {{"count", 4}}}}, false, true},
      {"test option stored off", Record{{"_castle", {{"follow_mouse", true}, {"open_panel_only", false}}}}, true,
       false},
      {"follow mouse without the test option", Record{{"_castle", {{"follow_mouse", true}}}}, true, true},
      {"test option stored on", Record{{"_castle", {{"open_panel_only", true}}}}, false, true},
  };
  for (const Case& c : cases) {
    Opener o;
    auto* d = o.open<boost_forms::CastleAccelerationDialog>(c.target);
    EXPECT_EQ(d->follow_mouse_var->isChecked(), c.follow) << c.what;
    EXPECT_EQ(d->open_panel_only_var->isChecked(), c.open_panel_only) << c.what;
    EXPECT_EQ(d->cruise_enabled_var, nullptr);
  }
  Opener o;
  auto* d = o.open<boost_forms::CastleAccelerationDialog>(
      Record{{"_castle", {{"tap_interval", 0.075}, {"stop_only", true}, {"timeout", 90}}}});
  EXPECT_EQ(d->windowTitle(), "加速配置 · 王城");
  EXPECT_EQ(entry_texts(d), (std::vector<std::string>{"tap_interval=0.22", "timeout=90.0", "queue_wait=0.05",
                                                      "tier2_wait=0.11", "count=12", "interval=0.06"}));
  EXPECT_EQ(d->lbl_hotkey->text(), "F7");
  o.set("tap_interval", "0.02");
  o.click("保存");
  EXPECT_EQ(o.take_warning(), "参数无效|出征重试间隔须在 0.03～1.0 秒内");
  o.set("tap_interval", "0.075");
  o.set("timeout", "301");
  o.click("保存");
  EXPECT_EQ(o.take_warning(), "参数无效|倒计时等待超时须在 1～300 秒内");
  o.set("timeout", "120");
  // Stored without the test option: its box opened ticked; cleared, the run taps tier two again.
  EXPECT_TRUE(d->open_panel_only_var->isChecked());
  QTest::mouseClick(d->open_panel_only_var, Qt::LeftButton);
  o.click("保存");
  ASSERT_EQ(o.saved.size(), 1u);
  const Record& r = o.saved[0];
  EXPECT_FALSE(r.contains("cruise"));
  EXPECT_EQ(r["hotkey"], "f7");
  const Record& cfg = r["_castle"];
  EXPECT_EQ(cfg["tap_interval"], 0.075);
  EXPECT_EQ(cfg["tap_v"], 2);
  EXPECT_EQ(cfg["timeout"], 120.0);
  EXPECT_EQ(cfg["open_panel_only"], false);
  EXPECT_EQ(cfg["follow_mouse"], false);
  EXPECT_EQ(cfg["stop_only"], false);
  EXPECT_EQ(sortie_rush::validate_castle(cfg), cfg);
  // Opened again, the form shows what was saved.
  Opener again;
  auto* d2 = again.open<boost_forms::CastleAccelerationDialog>(r);
  EXPECT_EQ(d2->entry("tap_interval")->text(), "0.075");
  EXPECT_FALSE(d2->open_panel_only_var->isChecked());
}

TEST(MarchDialogs, RenderedOffscreen) {
  Opener o;
  ui_kit::configure({{"TXT_WARN", "#f2c661"}, {"TXT_MUTED", "#7f899a"}});
  auto* f = o.open<boost_forms::FortressAccelerationDialog>(boost_forms::_build_fortress_target());
  EXPECT_TRUE(f->grab().save(QString::fromStdString(testkit::picture_file("forms2_fortress.png"))));
  Opener o2;
  auto* c = o2.open<boost_forms::CastleAccelerationDialog>(boost_forms::_build_castle_target());
  EXPECT_TRUE(c->grab().save(QString::fromStdString(testkit::picture_file("forms2_castle.png"))));
}

}  // namespace
