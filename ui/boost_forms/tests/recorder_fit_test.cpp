// Every key recorder of the tool dialogs shows each of its texts whole, in
// the font this machine gives it: a recording's "请按键…(Esc取消)" was cut to
// "按键…(Esc取" in a button sized for the idle text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boost_forms/accel_targets.h"
#include "boost_forms/bear_dialog.h"
#include "boost_forms/castle_dialog.h"
#include "boost_forms/equip_dialog.h"
#include "boost_forms/fortress_dialog.h"
#include "boost_forms/frost_dialog.h"
#include "boost_forms/key_recorder.h"
#include "boost_forms/quick_claim_dialog.h"
#include "boost_forms/teleport_dialog.h"
#include "form_fixture.h"
#include "ui_kit/kit.h"

namespace {

using boost_forms::Record;

bool label_fits(const QLabel* l) { return l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width(); }

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

void keep_shot(QWidget* w, const std::string& name) {
  if (const char* dir = std::getenv("VEXO_UI_SHOTS")) w->grab().save(QString(dir) + "/" + QString::fromStdString(name));
}

// KeyRecorder has no meta-object of its own: found by its name.
std::vector<boost_forms::KeyRecorder*> recorders(QWidget* root) {
  std::vector<boost_forms::KeyRecorder*> out;
  for (QFrame* f : root->findChildren<QFrame*>("keyRecorder"))
    if (auto* r = dynamic_cast<boost_forms::KeyRecorder*>(f)) out.push_back(r);
  return out;
}

void expect_fits(QWidget* root, const std::string& where) {
  for (QPushButton* b : root->findChildren<QPushButton*>("recordHotkey")) {
    EXPECT_TRUE(ui_kit::button_text_fits(b))
        << where << ": \"" << b->text().toStdString() << "\" in " << b->width() << " px";
    // Its own 110 px while it shows "点击设置".
    if (b->text() == "点击设置") {
      EXPECT_EQ(b->width(), 110) << where;
    }
  }
  for (boost_forms::KeyRecorder* r : recorders(root)) {
    EXPECT_TRUE(ui_kit::button_text_fits(r->record_button()))
        << where << ": \"" << r->record_button()->text().toStdString() << "\" in " << r->record_button()->width();
    EXPECT_TRUE(ui_kit::button_text_fits(r->clear_button()))
        << where << ": \"" << r->clear_button()->text().toStdString() << "\" in " << r->clear_button()->width();
    EXPECT_EQ(r->clear_button()->size(), QSize(34, 28)) << where;
    EXPECT_EQ(r->record_button()->size(), QSize(40, 28)) << where;
    EXPECT_TRUE(label_fits(r->label())) << where << ": \"" << r->label()->text().toStdString() << "\" in "
                                        << r->label()->width() << " px";
  }
}

// A recording tool's key button holds its widest text, the recording's, and is
// no wider than Qt sizes a button for that text, beyond the 110 px it has at
// least (a few pixels of slack for the kit's own rounding).
void expect_no_wider_than_its_text(QWidget* root, const std::string& where) {
  for (QPushButton* b : root->findChildren<QPushButton*>("recordHotkey")) {
    if (b->text() != "请按键…(Esc取消)") continue;
    EXPECT_LE(b->width(), std::max(110, b->sizeHint().width() + 4))
        << where << ": \"" << b->text().toStdString() << "\" needs " << b->sizeHint().width() << " px";
  }
}

// Idle, then each recorder recording in turn (Esc ends it).
void expect_every_state_fits(QWidget* root, formtest::HookKeyboard& kb, const std::string& name) {
  root->show();
  settle();
  expect_fits(root, name + " idle");
  QList<QPushButton*> starts = root->findChildren<QPushButton*>("recordHotkey");
  for (boost_forms::KeyRecorder* r : recorders(root)) starts.push_back(r->record_button());
  EXPECT_FALSE(starts.empty()) << name << " has no key recorder";
  for (qsizetype i = 0; i < starts.size(); ++i) {
    QTest::mouseClick(starts[i], Qt::LeftButton);
    settle();
    expect_fits(root, name + " recording with its recorder " + std::to_string(i + 1));
    expect_no_wider_than_its_text(root, name + " recording with its recorder " + std::to_string(i + 1));
    if (i == 0) keep_shot(root, "recorder_" + name + ".png");
    kb.type("esc");
  }
}

TEST(KeyRecorders, EveryRecorderShowsItsTextsWholeInEachState) {
  formtest::app();
  formtest::HookKeyboard kb;
  QWidget main;
  main.resize(1000, 700);
  main.show();
  struct Case {
    std::string name;
    std::function<QWidget*()> open;
  };
  const Record quick_defaults{{"t_after_click", 0.08}, {"cycles", 1}};
  const std::vector<Case> cases{
      {"fortress",
       [&]() -> QWidget* {
         return new boost_forms::FortressAccelerationDialog(&main, &kb, boost_forms::_build_fortress_target());
       }},
      {"castle",
       [&]() -> QWidget* {
         return new boost_forms::CastleAccelerationDialog(&main, &kb,
                                                          Record{{"hotkey", "f7"}, {"_macro_kind", "castle"}});
       }},
      {"frost", [&]() -> QWidget* { return new boost_forms::RimeRushDialog(&main, &kb, Record::object(), {}); }},
      {"teleport", [&]() -> QWidget* { return new boost_forms::WarpFinderDialog(&main, &kb, Record::object(), {}); }},
      {"quick_claim",
       [&]() -> QWidget* {
         return new boost_forms::QuickClaimDialog(&main, &kb, {}, Record{{"name", "抢"}}, quick_defaults);
       }},
      {"equip", [&]() -> QWidget* { return new boost_forms::EquipConfigDialog(&main, &kb); }},
      {"bear",
       [&]() -> QWidget* {
         return new boost_forms::BearConfigDialog(&main, &kb, boost_forms::BearDefaults{{"1", "2", "3"}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<QWidget> d = c.open();
    settle();
    ASSERT_FALSE(d.isNull());
    expect_every_state_fits(d, kb, c.name);
    delete d.data();
    settle();
  }
}

// Under the program's button rule (12 px of padding on each side) the clear
// key "清" at 34 px showed only "青": the recorder's keys take no padding, so
// 34 and 40 px hold their characters whole, in every dialog with a recorder.
TEST(KeyRecorders, TheClearKeyHoldsItsCharacterUnderTheProgramsButtonPadding) {
  formtest::app();
  const QString before = qApp->styleSheet();
  qApp->setStyleSheet("QPushButton { border: 1px solid #333333; border-radius: 8px; padding: 0 12px; }");
  formtest::HookKeyboard kb;
  {
    QWidget host;
    auto* r = new boost_forms::KeyRecorder(&host, &kb, "f8");
    host.resize(400, 60);
    host.show();
    settle();
    EXPECT_TRUE(ui_kit::button_text_fits(r->clear_button())) << r->clear_button()->width() << " px";
    EXPECT_EQ(r->clear_button()->size(), QSize(34, 28));
    EXPECT_EQ(r->record_button()->size(), QSize(40, 28));
    for (const char* text : {"录", "…", "停"}) {
      r->record_button()->setText(text);
      EXPECT_TRUE(ui_kit::button_text_fits(r->record_button())) << text;
    }
    keep_shot(&host, "recorder_clear_padded.png");
  }
  for (auto open : std::vector<std::function<QWidget*()>>{
           [&]() -> QWidget* { return new boost_forms::EquipConfigDialog(nullptr, &kb); },
           [&]() -> QWidget* {
             return new boost_forms::BearConfigDialog(nullptr, &kb, boost_forms::BearDefaults{{"1", "2", "3"}});
           },
           [&]() -> QWidget* {
             return new boost_forms::QuickClaimDialog(nullptr, &kb, {}, Record{{"name", "抢"}},
                                                      Record{{"t_after_click", 0.08}, {"cycles", 1}});
           }}) {
    std::unique_ptr<QWidget> d(open());
    d->show();
    settle();
    ASSERT_FALSE(recorders(d.get()).empty());
    for (boost_forms::KeyRecorder* r : recorders(d.get())) {
      EXPECT_TRUE(ui_kit::button_text_fits(r->clear_button()))
          << d->windowTitle().toStdString() << ": " << r->clear_button()->width() << " px";
      EXPECT_EQ(r->clear_button()->width(), 34) << d->windowTitle().toStdString();
    }
  }
  qApp->setStyleSheet(before);
}

// The label is as wide as asked, 120 by default, and the widths the dialogs
// ask for (the quick-claim rows' 70, the bear and equipment keys' 80) hold
// the recording's text whole; the record key is 40 by 28 and the clear key
// 34 by 28 where no padding takes its room.
TEST(KeyRecorders, TheLabelIsAsWideAsAskedAndHoldsTheRecordingsText) {
  formtest::app();
  formtest::HookKeyboard kb;
  for (int width : {0, 80, 70}) {
    SCOPED_TRACE(width);
    QWidget host;
    auto* r =
        width ? new boost_forms::KeyRecorder(&host, &kb, "", false, width) : new boost_forms::KeyRecorder(&host, &kb);
    host.resize(400, 60);
    host.show();
    settle();
    EXPECT_EQ(r->label()->size(), QSize(width ? width : 120, 28));
    EXPECT_EQ(r->record_button()->size(), QSize(40, 28));
    // Without the program's button padding the clear key's 34 px hold "清".
    EXPECT_EQ(r->clear_button()->size(), QSize(34, 28));
    QTest::mouseClick(r->record_button(), Qt::LeftButton);
    settle();
    ASSERT_EQ(r->label()->text(), "按键中…");
    EXPECT_TRUE(label_fits(r->label())) << r->label()->fontMetrics().horizontalAdvance("按键中…") << " px of text";
    keep_shot(&host, "recorder_label_" + std::to_string(r->label()->width()) + ".png");
    kb.type("esc");
    settle();
  }
}

}  // namespace
