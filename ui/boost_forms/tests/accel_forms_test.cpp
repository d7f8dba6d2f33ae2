#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "boost_forms/accel_picker.h"
#include "boost_forms/accel_targets.h"
#include "boost_forms/fortress_dialog.h"
#include "boost_forms/frost_dialog.h"
#include "boost_forms/image_target_dialog.h"
#include "boost_forms/quick_claim_dialog.h"
#include "boost_forms/teleport_dialog.h"
#include "form_fixture.h"
#include "rime_rush/rime_rush.h"
#include "ui_kit/kit.h"
#include "warp_finder/teleport.h"
#include "testing/temp_dir.h"

namespace {

using boost_forms::Record;
using formtest::app;
using formtest::HookKeyboard;

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The "参数无效" text the last save showed (the fixture answered it); empty when none.
std::string take_warning(QWidget* dialog) {
  std::string text;
  for (const auto& box : formtest::boxes().take()) {
    EXPECT_EQ(box.title, "参数无效");
    EXPECT_EQ(box.parent, dialog);
    text = box.text;
  }
  settle();
  return text;
}

struct Saves {
  std::vector<Record> got;
  bool closed_first = true;
  QPointer<boost_forms::AccelerationWindow> form;
  std::function<void(Record)> sink() {
    return [this](Record r) {
      closed_first = closed_first && (!form || !form->exists());
      got.push_back(std::move(r));
    };
  }
};

std::vector<std::string> keys_of(const Record& r) {
  std::vector<std::string> k;
  for (auto it = r.begin(); it != r.end(); ++it) k.push_back(it.key());
  return k;
}

TEST(FrostDialog, OpensWithTheCheckedSettingsOrTheDefaults) {
  app();
  HookKeyboard kb;
  QWidget parent;
  Saves s;
  auto* d = new boost_forms::RimeRushDialog(&parent, &kb, Record::object(), s.sink());
  EXPECT_EQ(d->windowTitle(), "加速配置 · 燃霜");
  EXPECT_EQ(d->lbl_hotkey->text(), "F9");
  std::vector<QString> waits;
  for (const char* k : {"confirm_wait", "march_wait", "queue_wait", "tier2_wait"})
    waits.push_back(d->wait_entries[k]->text());
  EXPECT_EQ(waits, (std::vector<QString>{"0.03", "0.03", "0.05", "0.11"}));
  EXPECT_EQ(d->count->text(), "12");
  EXPECT_EQ(d->interval->text(), "0.06");
  EXPECT_EQ(d->queue_row_var->currentText(), "第 1 行");
  d->destroy();

  // Refused stored settings open as the defaults; an old record is migrated.
  struct Case {
    Record frost;
    std::vector<QString> waits;
    QString count, row;
  } cases[] = {
      {Record{{"count", 0}, {"march_wait", 1.5}}, {"0.03", "0.03", "0.05", "0.11"}, "12", "第 1 行"},
      {Record{
           {"confirm_wait", 0.13}, {"march_wait", 0.16}, {"queue_wait", 0.27}, {"tier2_wait", 0.14}, {"queue_row", 3}},
       {"0.03", "0.03", "0.05", "0.11"},
       "12",
       "第 3 行"},
      {Record{{"march_wait", 2}, {"count", 5}, {"closed_loop_v", 2}}, {"0.03", "2.0", "0.05", "0.11"}, "5", "第 1 行"},
  };
  for (const Case& c : cases) {
    auto* e = new boost_forms::RimeRushDialog(&parent, &kb, Record{{"hotkey", ""}, {"_frost", c.frost}}, s.sink());
    std::vector<QString> got;
    for (const char* k : {"confirm_wait", "march_wait", "queue_wait", "tier2_wait"})
      got.push_back(e->wait_entries[k]->text());
    EXPECT_EQ(got, c.waits) << c.frost.dump();
    EXPECT_EQ(e->count->text(), c.count);
    EXPECT_EQ(e->queue_row_var->currentText(), c.row);
    EXPECT_EQ(e->lbl_hotkey->text(), "未设置");
    EXPECT_TRUE(formtest::boxes().take().empty());
    e->destroy();
  }
  settle();
}

TEST(FrostDialog, SaveChecksKeyThenCruiseThenTheToolsCheck) {
  app();
  HookKeyboard kb;
  QWidget parent;
  Saves s;
  auto* d = new boost_forms::RimeRushDialog(&parent, &kb, Record{{"hotkey", "f9"}}, s.sink());
  s.form = d;
  settle();
  struct Case {
    std::function<void()> edit;
    const char* message;
  } cases[] = {
      {[&] {
         d->_clear_hotkey();
         d->wait_entries["march_wait"]->setText("6");
       },
       "请设置燃霜启停快捷键"},
      {[&] {
         d->_hotkey_value = "f9";
         d->e_cruise_interval->setText("0");
       },
       "巡航间隔须大于 0 秒"},
      {[&] {
         d->cruise_enabled_var->setChecked(false);
         d->e_cruise_interval->setText("inf");
       },
       "巡航间隔须大于 0 秒"},
      {[&] { d->e_cruise_interval->setText("abc"); }, "出征：等待须在 0～5 秒内"},
      {[&] {
         d->wait_entries["march_wait"]->setText(" 0.2 ");
         d->count->setText("0");
       },
       "二阶加速须设置为 1～60 次"},
      {[&] {
         d->count->setText("12");
         d->interval->setText("0.02");
       },
       "二阶加速间隔须在 0.03～5 秒内"},
  };
  for (const Case& c : cases) {
    c.edit();
    d->_ok();
    EXPECT_EQ(take_warning(d), c.message);
    EXPECT_TRUE(d->exists());
  }
  d->count->setText("12.0");
  d->interval->setText("0.06");
  d->_ok();
  EXPECT_EQ(take_warning(d).rfind("二阶次数 ", 0), 0u);
  d->count->setText("12");
  d->wait_entries["queue_wait"]->setText("x");
  d->_ok();
  EXPECT_EQ(take_warning(d).rfind("队列加速 ", 0), 0u);
  d->wait_entries["queue_wait"]->setText("0.05");
  d->count->setText("12.0");
  EXPECT_EQ(d->count->text(), "12.0");
  d->count->setText("2__0");
  d->_ok();
  EXPECT_EQ(take_warning(d).rfind("二阶次数 ", 0), 0u);
  EXPECT_TRUE(s.got.empty());

  // Digits of any script count by their value, underscores between digits.
  d->count->setText("２_０");
  d->queue_row_var->setCurrentText("第 4 行");
  QTest::mouseClick(d->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  EXPECT_FALSE(d->exists());
  EXPECT_TRUE(s.got.empty());  // after the form is gone, from the parent's loop
  settle();
  ASSERT_EQ(s.got.size(), 1u);
  EXPECT_TRUE(s.closed_first);
  const Record& r = s.got[0];
  EXPECT_EQ(keys_of(r),
            (std::vector<std::string>{"name", "type", "_macro_kind", "hotkey", "enabled", "cruise", "_frost"}));
  EXPECT_EQ(r["hotkey"], "f9");
  EXPECT_EQ(r["_frost"]["closed_loop_v"], 2);
  EXPECT_EQ(r["_frost"]["queue_row"], 4);
  EXPECT_EQ(r["_frost"]["march_wait"], 0.2);
  EXPECT_EQ(r["_frost"]["count"], 20);
  EXPECT_EQ(r["_frost"].size(), 8u);
  EXPECT_EQ(r["cruise"]["enabled"], false);
  EXPECT_EQ(r["cruise"]["interval"], 0.1);
}

// The form has no box of its own for the tier-two taps: a record stored by
// an older build with its switch opens as its other values say and is saved
// with exactly the tool's eight keys; cancel and Escape save nothing.
TEST(FrostDialog, NoTierTwoBoxAndCancelSavesNothing) {
  app();
  HookKeyboard kb;
  QWidget parent;
  Saves s;
  auto* d = new boost_forms::RimeRushDialog(
      &parent, &kb, Record{{"hotkey", "f6"}, {"_frost", Record{{"tier2_enabled", false}, {"count", 5}}}}, s.sink());
  for (QCheckBox* b : d->findChildren<QCheckBox*>())
    EXPECT_FALSE(b->text().contains("二阶")) << b->text().toStdString();
  EXPECT_EQ(d->count->text(), "5");
  d->_ok();
  settle();
  ASSERT_EQ(s.got.size(), 1u);
  Record want = rime_rush::defaults();
  want["count"] = 5;
  EXPECT_EQ(s.got[0]["_frost"], want);

  auto* e = new boost_forms::RimeRushDialog(&parent, &kb, Record{{"hotkey", "f6"}}, s.sink());
  QTest::mouseClick(e->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
  EXPECT_FALSE(e->exists());
  auto* f = new boost_forms::RimeRushDialog(&parent, &kb, Record{{"hotkey", "f6"}}, s.sink());
  settle();
  QTest::keyClick(f->count, Qt::Key_Escape);
  EXPECT_FALSE(f->exists());
  settle();
  EXPECT_EQ(s.got.size(), 1u);
}

TEST(TeleportDialog, KeyFirstThenTheToolsCheckAndOnlyTheSixKeys) {
  app();
  HookKeyboard kb;
  QWidget parent;
  Saves s;
  auto* fresh = new boost_forms::WarpFinderDialog(&parent, &kb, boost_forms::_build_teleport_target(), s.sink());
  EXPECT_EQ(fresh->windowTitle(), "加速配置 · 高迁");
  EXPECT_EQ(fresh->lbl_hotkey->text(), "F10");
  EXPECT_EQ(fresh->confirm_wait->text(), "0.05");
  EXPECT_EQ(fresh->timeout->text(), "3.0");
  EXPECT_EQ(fresh->cruise_enabled_var, nullptr);
  fresh->destroy();

  Record old{{"name", "x"}, {"hotkey", "F3"}, {"extra", 1}, {"_teleport", Record{{"confirm_wait", 9}, {"timeout", 5}}}};
  auto* d = new boost_forms::WarpFinderDialog(&parent, &kb, old, s.sink());
  s.form = d;
  EXPECT_EQ(d->confirm_wait->text(), "0.05");
  EXPECT_EQ(d->timeout->text(), "3.0");
  d->_clear_hotkey();
  d->timeout->setText("20");
  d->_ok();
  EXPECT_EQ(take_warning(d), "请设置高迁快捷键");
  d->_hotkey_value = "f3";
  d->_ok();
  EXPECT_EQ(take_warning(d), "识别超时须在 0.5～15 秒内");
  EXPECT_EQ(d->timeout->text(), "20");
  d->timeout->setText("");
  d->_ok();
  // A text that is no number: the row's name, never the stored key.
  EXPECT_EQ(take_warning(d).rfind("识别超时 ", 0), 0u);
  EXPECT_TRUE(s.got.empty());
  d->timeout->setText(" 5 ");
  d->_ok();
  settle();
  ASSERT_EQ(s.got.size(), 1u);
  EXPECT_TRUE(s.closed_first);
  EXPECT_EQ(keys_of(s.got[0]),
            (std::vector<std::string>{"name", "type", "_macro_kind", "hotkey", "enabled", "_teleport"}));
  EXPECT_EQ(s.got[0]["hotkey"], "f3");
  EXPECT_EQ(s.got[0]["_teleport"]["timeout"], 5.0);
  EXPECT_EQ(s.got[0]["name"], "高迁");

  // Underscores stand only between digits.
  auto* u = new boost_forms::WarpFinderDialog(&parent, &kb, old, s.sink());
  s.form = u;
  u->_hotkey_value = "f3";
  u->timeout->setText("1__0");
  u->_ok();
  EXPECT_EQ(take_warning(u).rfind("识别超时 ", 0), 0u);
  u->timeout->setText("1_0.5");
  u->confirm_wait->setText("0_0");
  u->_ok();
  settle();
  ASSERT_EQ(s.got.size(), 2u);
  EXPECT_EQ(s.got[1]["_teleport"]["timeout"], 10.5);
  EXPECT_EQ(s.got[1]["_teleport"]["confirm_wait"], 0.0);
}

// The tiles' colours are the dialog module's own: a palette entry of the
// same name (the main window's) changes none of them.
TEST(AccelPicker, EachTileWearsItsToolsOwnColour) {
  app();
  ui_kit::configure({{"COLOR_FORTRESS", "#000001"}, {"COLOR_FROST", "#000002"}});
  QWidget parent;
  auto* p = new boost_forms::AccelerationTemplateDialog(&parent, {}, [](std::string) {});
  const auto& cards = p->option_cards();
  ASSERT_EQ(cards.size(), 4u);
  const char* want[] = {"#2f7ee0", "#d48a2c", "#2fa0c8", "#7b61d9"};
  for (std::size_t i = 0; i < cards.size(); ++i) {
    auto* badge = cards[i].card->findChild<QLabel*>("cardBadge");
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->styleSheet().contains(want[i]))
        << cards[i]._template_key << ": " << badge->styleSheet().toStdString();
    EXPECT_FALSE(badge->styleSheet().contains("#00000")) << cards[i]._template_key;
  }
  p->close();
  settle();
}

TEST(AccelPicker, FirstTargetOfEachKindAndItsKeycap) {
  app();
  ui_kit::configure({{"TXT_OK", "#11aa22"}, {"TXT_MUTED", "#778899"}});
  std::vector<Record> targets{
      Record("not a record"),
      Record{{"name", "a"}, {"_macro_kind", ""}, {"hotkey", "f1"}},
      Record{{"_macro_kind", "fortress"}, {"hotkey", " ctrl+f8 "}},
      Record{{"_macro_kind", "fortress"}, {"hotkey", "f6"}},
      Record{{"_macro_kind", "castle"}, {"hotkey", "f7"}, {"enabled", false}},
      Record{{"_macro_kind", "frost"}},
      Record{{"_macro_kind", "quick_claim"}, {"hotkey", "f2"}},
  };
  auto map = boost_forms::AccelerationTemplateDialog::_configured_target_map(targets);
  EXPECT_EQ(map.size(), 4u);
  EXPECT_EQ(map["fortress"]["hotkey"], " ctrl+f8 ");
  QWidget parent;
  std::vector<std::string> chosen;
  auto* p = new boost_forms::AccelerationTemplateDialog(&parent, targets, [&](std::string k) { chosen.push_back(k); });
  const auto& cards = p->option_cards();
  ASSERT_EQ(cards.size(), 4u);
  std::vector<std::string> keys;
  for (const auto& c : cards) keys.push_back(c._template_key);
  EXPECT_EQ(keys, (std::vector<std::string>{"fortress", "castle", "frost", "teleport"}));
  ASSERT_NE(cards[0].keycap, nullptr);
  EXPECT_EQ(cards[0].keycap->text(), "CTRL+F8");
  EXPECT_EQ(cards[0].keycap->width(), 61);
  EXPECT_TRUE(cards[0].keycap->styleSheet().contains("#11aa22"));
  ASSERT_NE(cards[1].keycap, nullptr);
  EXPECT_EQ(cards[1].keycap->width(), 26);
  EXPECT_TRUE(cards[1].keycap->styleSheet().contains("#778899"));
  EXPECT_EQ(cards[2].keycap, nullptr);
  EXPECT_EQ(cards[3].keycap, nullptr);
  EXPECT_EQ(cards[3].title->text(), "高迁");
  // A key of one character keeps the least width.
  auto* one = new boost_forms::AccelerationTemplateDialog(
      &parent, {Record{{"_macro_kind", "teleport"}, {"hotkey", "x"}}}, [](std::string) {});
  ASSERT_NE(one->option_cards()[3].keycap, nullptr);
  EXPECT_EQ(one->option_cards()[3].keycap->text(), "X");
  EXPECT_EQ(one->option_cards()[3].keycap->width(), 26);
  EXPECT_EQ(p->windowTitle(), "加速配置");
  settle();
  EXPECT_EQ(p->windowModality(), Qt::NonModal);
  // Fortress and royal city on the first row, frost and teleport below; equal columns.
  EXPECT_EQ(cards[0].card->y(), cards[1].card->y());
  EXPECT_LT(cards[0].card->y(), cards[2].card->y());
  EXPECT_LT(cards[2].card->x(), cards[3].card->x());
  EXPECT_EQ(cards[0].card->width(), cards[1].card->width());
  EXPECT_TRUE(p->grab().save(QString::fromStdString(testkit::picture_file("forms_picker.png"))));
  // Every badge is a symbol a font here draws, never an empty box.
  for (const auto& c : cards) {
    auto* badge = c.card->findChild<QLabel*>("cardBadge");
    ASSERT_NE(badge, nullptr);
    ASSERT_FALSE(badge->text().isEmpty()) << c._template_key;
    const QFontMetrics fm(badge->font());
    for (char32_t ch : badge->text().toUcs4())
      EXPECT_TRUE(fm.inFontUcs4(ch)) << c._template_key << " U+" << std::hex << static_cast<unsigned>(ch);
  }

  // A click on the badge chooses; a second click is ignored; the callback
  // runs after the picker has closed.
  QTest::mouseClick(cards[1].card->findChild<QLabel*>("cardBadge"), Qt::LeftButton);
  QTest::mouseClick(cards[2].title, Qt::LeftButton);
  EXPECT_FALSE(p->exists());
  EXPECT_TRUE(chosen.empty());
  settle();
  EXPECT_EQ(chosen, (std::vector<std::string>{"castle"}));

  auto* q = new boost_forms::AccelerationTemplateDialog(&parent, {}, [&](std::string k) { chosen.push_back(k); });
  for (const auto& c : q->option_cards()) EXPECT_EQ(c.keycap, nullptr);
  settle();
  QTest::keyClick(q, Qt::Key_Escape);
  EXPECT_FALSE(q->exists());
  auto* r = new boost_forms::AccelerationTemplateDialog(&parent, {}, [&](std::string k) { chosen.push_back(k); });
  QTest::mouseClick(r->cancel_btn, Qt::LeftButton);
  EXPECT_FALSE(r->exists());
  auto* t = new boost_forms::AccelerationTemplateDialog(&parent, {}, [&](std::string k) { chosen.push_back(k); });
  t->option_cards()[3].invoke();
  t->_choose(std::nullopt);
  settle();
  EXPECT_EQ(chosen, (std::vector<std::string>{"castle", "teleport"}));
  // The press chooses, as a card's button-1 binding does; the release finds no picker.
  auto* u = new boost_forms::AccelerationTemplateDialog(&parent, {}, [&](std::string k) { chosen.push_back(k); });
  settle();
  QTest::mousePress(u->option_cards()[0].title, Qt::LeftButton);
  EXPECT_FALSE(u->exists());
  settle();
  EXPECT_EQ(chosen, (std::vector<std::string>{"castle", "teleport", "fortress"}));
}

// A stored key of another kind shows as its text; only no value and an empty
// one are no key. The picker's keycap and the tool's own dialog agree.
TEST(AccelPicker, AStoredKeyOfAnyKindShowsAsItsText) {
  app();
  struct Case {
    std::optional<Record> hotkey;  // none: the key is missing
    QString keycap;                // empty: no keycap
    QString label;
  };
  const Case cases[] = {
      {std::nullopt, "", "F9"},
      {Record(nullptr), "", "未设置"},
      {Record(""), "", "未设置"},
      {Record("  "), "", "未设置"},
      {Record::array(), "", "未设置"},
      {Record::object(), "", "未设置"},
      {Record(" f4 "), "F4", "F4"},
      {Record(false), "FALSE", "FALSE"},
      {Record(0), "0", "0"},
      {Record(true), "TRUE", "TRUE"},
      {Record(1.5), "1.5", "1.5"},
      {Record(1e15), "1000000000000000.0", "1000000000000000.0"},
      {Record::array({"a"}), "['A']", "['A']"},
  };
  HookKeyboard kb;
  QWidget parent;
  Saves s;
  for (const Case& c : cases) {
    Record target{{"_macro_kind", "frost"}};
    if (c.hotkey) target["hotkey"] = *c.hotkey;
    auto* p = new boost_forms::AccelerationTemplateDialog(&parent, {target}, [](std::string) {});
    const auto& card = p->option_cards()[2];
    ASSERT_EQ(card._template_key, "frost");
    EXPECT_EQ(card.keycap ? card.keycap->text() : QString(), c.keycap) << target.dump();
    p->destroy();
    auto* d = new boost_forms::RimeRushDialog(&parent, &kb, target, s.sink());
    EXPECT_EQ(d->lbl_hotkey->text(), c.label) << target.dump();
    d->destroy();
  }
  settle();
}

// Left to right a card is badge, title, keycap, arrow with the gaps of its
// padding; the pointer over any part lights the whole card until it leaves.
TEST(AccelPicker, FooterHintAndCancelButtonInTheirFonts) {
  app();
  QWidget parent;
  parent.resize(900, 700);
  auto* p = new boost_forms::AccelerationTemplateDialog(&parent, {}, [](std::string) {});
  settle();
  ASSERT_NE(p->cancel_btn, nullptr);
  EXPECT_EQ(p->cancel_btn->text(), "取消");
  EXPECT_EQ(p->cancel_btn->size(), QSize(76, 30));
  EXPECT_EQ(p->cancel_btn->font().pixelSize(), 12);
  EXPECT_EQ(p->cancel_btn->font(), boost_forms::form_font(p, 12));
  QLabel* hint = nullptr;
  for (QLabel* l : p->findChildren<QLabel*>())
    if (l->text() == "按 Esc 关闭") hint = l;
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->font().pixelSize(), 11);
  EXPECT_LT(hint->geometry().right(), p->cancel_btn->x());
  p->destroy();
  settle();
}

// The first and last rows of a label's picture that hold its text, drawn
// over black; none for a label that draws nothing.
std::optional<std::pair<int, int>> text_rows(QLabel* l) {
  QImage picture(l->size(), QImage::Format_RGB32);
  picture.fill(Qt::black);
  l->render(&picture);
  std::optional<std::pair<int, int>> rows;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (qGray(picture.pixel(x, y)) > 16) {
        rows = std::pair{rows ? rows->first : y, y};
        break;
      }
  return rows;
}

// The heading and the hint are 22 and 18 high, or as high as their text asks
// where the font runs taller and the window has the room; never so low that
// what the fonts there draw of the text (a fallback's glyphs included) is
// cut: a cut text helps nobody. A font's line (its height, or the label's
// size hint) may be taller than the label where the window is full: the
// glyphs are what must fit.
TEST(AccelPicker, HeadingAndHintKeepTheirHeightsUnlessTheFontNeedsMore) {
  app();
  QWidget parent;
  parent.resize(900, 700);
  auto* p = new boost_forms::AccelerationTemplateDialog(&parent, {}, [](std::string) {});
  settle();
  const struct {
    const char* text;
    int height;
  } rows[] = {{"选择加速模板", 22}, {"点击下方功能进入参数配置", 18}};
  for (const auto& r : rows) {
    QLabel* l = nullptr;
    for (QLabel* c : p->findChildren<QLabel*>())
      if (c->text() == QString::fromUtf8(r.text)) l = c;
    ASSERT_NE(l, nullptr) << r.text;
    const int ink = QFontMetrics(l->font()).tightBoundingRect(l->text()).height();
    EXPECT_GE(l->height(), std::max(r.height, ink)) << r.text;
    EXPECT_LE(l->height(), std::max(r.height, l->sizeHint().height())) << r.text;
    const auto drawn = text_rows(l);
    ASSERT_TRUE(drawn) << r.text;
    // Clear of both edges, and as tall as the glyphs are (their faintest
    // edge rows aside).
    EXPECT_GT(drawn->first, 0) << r.text;
    EXPECT_LT(drawn->second, l->height() - 1) << r.text;
    EXPECT_GE(drawn->second - drawn->first + 1, ink - 2) << r.text;
  }
  p->destroy();
  settle();
}

TEST(AccelPicker, CardSpacingAndThePointerLightingTheCard) {
  app();
  ui_kit::configure(
      {{"CARD", "#101010"}, {"CARD_HOVER", "#202020"}, {"TXT_PRIMARY", "#f0f0f0"}, {"TXT_MUTED", "#707070"}});
  QWidget parent;
  parent.resize(900, 700);
  parent.show();
  auto* p = new boost_forms::AccelerationTemplateDialog(
      &parent, {Record{{"_macro_kind", "fortress"}, {"hotkey", "f8"}}}, [](std::string) {});
  settle();
  const auto& cards = p->option_cards();
  ASSERT_EQ(cards.size(), 4u);
  const auto& f = cards[0];
  ASSERT_NE(f.keycap, nullptr);
  EXPECT_EQ(f.title->geometry().right() + 1 + 4, f.keycap->x());
  EXPECT_EQ(f.keycap->geometry().right() + 1 + 2 + 4, f.arrow->x());
  // Inside the card's 1 px border: 14 after the arrow, 14 before the badge, 12 after it.
  EXPECT_EQ(f.arrow->geometry().right() + 1 + 14 + 1, f.card->width());
  auto* first_badge = f.card->findChild<QLabel*>("cardBadge");
  ASSERT_NE(first_badge, nullptr);
  EXPECT_EQ(first_badge->x(), 1 + 14);
  EXPECT_EQ(first_badge->geometry().right() + 1 + 12, f.title->x());
  const auto& c = cards[1];
  EXPECT_EQ(c.title->geometry().right() + 1 + 4, c.arrow->x());
  // 5 around each card: 20 from the window's sides, 10 between the columns.
  EXPECT_EQ(f.card->mapTo(p, QPoint(0, 0)).x(), 20);
  EXPECT_EQ(c.card->mapTo(p, QPoint(c.card->width(), 0)).x(), p->width() - 20);
  EXPECT_EQ(c.card->x() - f.card->geometry().right() - 1, 10);
  EXPECT_EQ(cards[2].card->y() - f.card->geometry().bottom() - 1, 10);

  auto lit = [](const boost_forms::AccelerationTemplateDialog::Card& k) {
    return k.card->styleSheet().contains("#202020") && k.card->styleSheet().contains("#2f7ee0") &&
           k.arrow->styleSheet().contains("#f0f0f0");
  };
  auto* badge = f.card->findChild<QLabel*>("cardBadge");
  ASSERT_NE(badge, nullptr);
  EXPECT_FALSE(lit(f));
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(badge, &enter);
  EXPECT_TRUE(lit(f));
  EXPECT_FALSE(lit(cards[1]));
  // Leaving the badge for the card's own surface keeps it lit.
  QCursor::setPos(f.card->mapToGlobal(QPoint(f.card->width() / 2, 4)));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(badge, &leave);
  EXPECT_TRUE(lit(f));
  // Off the card: back to the card colours.
  QCursor::setPos(p->mapToGlobal(QPoint(p->width() / 2, p->height() - 3)));
  QApplication::sendEvent(f.card, &leave);
  EXPECT_FALSE(lit(f));
  EXPECT_TRUE(f.card->styleSheet().contains("#101010"));
  EXPECT_TRUE(f.arrow->styleSheet().contains("#707070"));
  p->destroy();
  settle();
}

// The settings card of each form keeps its cells' padding, and the save row
// sits 14 from the sides and 10 from the bottom, "取消" 6 left of "保存".
// A widget's box inside the settings card that holds it.
QRect in_card(const QWidget* w) {
  const QWidget* card = w;
  while (card && card->objectName() != "formCard" && card->objectName() != "marchTable") card = card->parentWidget();
  return card ? QRect(w->mapTo(card, QPoint(0, 0)), w->size()) : QRect();
}

TEST(AccelForms, SettingsCardsAndTheSaveRowKeepTheirPadding) {
  app();
  HookKeyboard kb;
  QWidget parent;
  parent.resize(1000, 900);
  struct Form {
    boost_forms::AccelerationWindow* dialog;
    const char* first_entry;
    int left, gap;  // of the label column, and from the widest label to the entries
  } forms[] = {
      {new boost_forms::RimeRushDialog(&parent, &kb, Record::object(), {}), "queueRow", 7, 14},
      {new boost_forms::WarpFinderDialog(&parent, &kb, Record::object(), {}), "confirmWait", 10, 20},
      {new boost_forms::FortressAccelerationDialog(&parent, &kb, Record::object(), {}), "march_march_wait", 10, 18},
  };
  settle();
  for (const Form& f : forms) {
    const std::string name = f.dialog->objectName().toStdString();
    auto* entry = f.dialog->findChild<QWidget*>(f.first_entry);
    ASSERT_NE(entry, nullptr) << name;
    const QRect e = in_card(entry);
    ASSERT_TRUE(e.isValid()) << name;
    // The label column: every label of the card left of the entries.
    int label_left = 1 << 20, label_right = -1;
    for (QLabel* l : f.dialog->findChildren<QLabel*>()) {
      const QRect r = in_card(l);
      if (!r.isValid() || r.x() >= e.x()) continue;
      label_left = std::min(label_left, r.x());
      label_right = std::max(label_right, r.right());
    }
    EXPECT_EQ(label_left, f.left) << name;
    EXPECT_EQ(e.x() - label_right - 1, f.gap) << name;
    auto* ok = f.dialog->findChild<QPushButton*>("okButton");
    auto* cancel = f.dialog->findChild<QPushButton*>("cancelButton");
    ASSERT_TRUE(ok && cancel) << name;
    EXPECT_EQ(ok->text(), "保存");
    EXPECT_EQ(ok->width(), 86) << name;
    EXPECT_EQ(cancel->width(), 86) << name;
    EXPECT_EQ(ok->x() - cancel->geometry().right() - 1, 6) << name;
    EXPECT_EQ(f.dialog->width() - ok->geometry().right() - 1, 14) << name;
    EXPECT_EQ(f.dialog->height() - ok->geometry().bottom() - 1, 10) << name;
  }
  // Each widget keeps its own padding above and below in its row.
  auto top_of = [&](int form, const char* object) {
    auto* w = forms[form].dialog->findChild<QWidget*>(object);
    return w ? in_card(w).y() : -1;
  };
  auto label_top = [&](int form, const char* text) {
    for (QLabel* l : forms[form].dialog->findChildren<QLabel*>())
      if (l->text() == text) return in_card(l).y();
    return -1;
  };
  EXPECT_EQ(label_top(0, "点击步骤"), 6);
  EXPECT_EQ(label_top(0, "点前等待（秒）"), 6);
  const QRect combo = in_card(forms[0].dialog->findChild<QWidget*>("queueRow"));
  const QWidget* frost_card = forms[0].dialog->findChild<QWidget*>("queueRow");
  while (frost_card && frost_card->objectName() != "formCard") frost_card = frost_card->parentWidget();
  ASSERT_NE(frost_card, nullptr);
  const QRect interval = in_card(forms[0].dialog->findChild<QWidget*>("interval"));
  EXPECT_EQ(combo.y() - interval.bottom() - 1, 3 + 4) << "the interval entry 3 below, the queue row 4 above";
  EXPECT_EQ(frost_card->height() - combo.bottom() - 1, 8) << "the queue row 8 below, the card's last row";
  const QRect teleport_first = in_card(forms[1].dialog->findChild<QWidget*>("confirmWait"));
  const QRect teleport_second = in_card(forms[1].dialog->findChild<QWidget*>("timeout"));
  EXPECT_EQ(teleport_second.y() - teleport_first.bottom() - 1, 5 + 5) << "each entry 5 above and below";
  const QRect march_first = in_card(forms[2].dialog->findChild<QWidget*>("march_march_wait"));
  const QRect march_second = in_card(forms[2].dialog->findChild<QWidget*>("march_queue_wait"));
  EXPECT_EQ(march_first.y(), 4);
  EXPECT_EQ(march_second.y() - march_first.bottom() - 1, 4 + 4) << "each entry 4 above and below";
  EXPECT_GE(top_of(2, "marchQueueRow"), 0);
  for (const Form& f : forms) f.dialog->destroy();
  settle();
}

TEST(AccelForms, FrostAndMarchBodiesScrollTheTeleportBodyDoesNot) {
  app();
  HookKeyboard kb;
  QWidget parent;
  parent.resize(1000, 900);
  struct Form {
    boost_forms::AccelerationWindow* dialog;
    bool scrolls;
  } forms[] = {
      {new boost_forms::RimeRushDialog(&parent, &kb, Record::object(), {}), true},
      {new boost_forms::WarpFinderDialog(&parent, &kb, Record::object(), {}), false},
      {new boost_forms::FortressAccelerationDialog(&parent, &kb, Record::object(), {}), true},
  };
  settle();
  for (const Form& f : forms) {
    auto* body = f.dialog->findChild<QWidget*>("formBody");
    ASSERT_NE(body, nullptr) << f.dialog->objectName().toStdString();
    auto* scroll = f.dialog->findChild<QScrollArea*>();
    EXPECT_EQ(scroll != nullptr && scroll->widget() == body, f.scrolls) << f.dialog->objectName().toStdString();
    // The buttons stay outside the body either way.
    auto* ok = f.dialog->findChild<QPushButton*>("okButton");
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(body->isAncestorOf(ok));
    f.dialog->destroy();
  }
  settle();
}

// Each heading of the key and cruise section stands 4 px above its card (2
// below the heading, 2 above the card), with no other gap in the body.
TEST(AccelForms, EachHeadingSitsFourPixelsAboveItsCard) {
  app();
  HookKeyboard kb;
  QWidget parent;
  parent.resize(1000, 800);
  auto* f = new boost_forms::RimeRushDialog(&parent, &kb, Record::object(), {});
  settle();
  auto* body = f->findChild<QWidget*>("formBody");
  ASSERT_NE(body, nullptr);
  auto top_in_body = [body](const QWidget* w) { return w->mapTo(body, QPoint(0, 0)).y(); };
  for (const char* heading : {"启停快捷键:", "巡航连点:"}) {
    const QLabel* head = nullptr;
    for (const QLabel* l : body->findChildren<QLabel*>())
      if (l->text() == QString::fromUtf8(heading)) head = l;
    ASSERT_NE(head, nullptr) << heading;
    const int below = top_in_body(head) + head->height();
    int card_top = 1 << 20;
    for (const QWidget* c : body->findChildren<QWidget*>("sectionCard"))
      if (top_in_body(c) >= below) card_top = std::min(card_top, top_in_body(c));
    EXPECT_EQ(card_top - below, 2 + 2) << heading;
  }
  f->destroy();
  settle();
}

TEST(AccelForms, RenderedOffscreen) {
  app();
  HookKeyboard kb;
  QWidget parent;
  parent.resize(1000, 800);
  auto* f = new boost_forms::RimeRushDialog(&parent, &kb, Record::object(), {});
  auto* t = new boost_forms::WarpFinderDialog(&parent, &kb, Record::object(), {});
  settle();
  EXPECT_TRUE(f->grab().save(QString::fromStdString(testkit::picture_file("forms_frost.png"))));
  EXPECT_TRUE(t->grab().save(QString::fromStdString(testkit::picture_file("forms_teleport.png"))));
  f->destroy();
  t->destroy();
  settle();
}

}  // namespace

namespace {

TEST(QuickClaimSection, KeyAndCruiseComeFromTheSharedSection) {
  app();
  HookKeyboard kb;
  QWidget parent;
  Record defaults{{"t_after_click", 0.08}, {"cycles", 1}};
  // No stored block: the default cruise block every new target has.
  boost_forms::QuickClaimDialog fresh(&parent, &kb, {}, Record{{"name", "抢"}}, defaults);
  ASSERT_NE(fresh.cruise_enabled_var, nullptr);
  EXPECT_TRUE(fresh.cruise_enabled_var->isChecked());
  EXPECT_EQ(fresh.lbl_hotkey->text(), "未设置");
  EXPECT_EQ(fresh._collect()["cruise"], boost_forms::default_cruise());

  Record cruise{{"enabled", true}, {"interval", 0.2}, {"mode", "键盘按键"}, {"keys", "q,e"}};
  boost_forms::QuickClaimDialog d(&parent, &kb, {}, Record{{"name", "抢"}, {"hotkey", " F8"}, {"cruise", cruise}},
                                  defaults);
  EXPECT_EQ(d.lbl_hotkey->text(), "F8");
  Record p = d._collect();
  EXPECT_EQ(p["hotkey"], "f8");
  EXPECT_EQ(p["cruise"], cruise);
  // Recording through the section; closing ends a recording still waiting.
  QTest::mouseClick(d.btn_record, Qt::LeftButton);
  kb.type("f5");
  EXPECT_EQ(d._collect()["hotkey"], "f5");
  QTest::mouseClick(d.btn_record, Qt::LeftButton);
  ASSERT_EQ(kb.hooks.size(), 1u);
  d.reject();
  EXPECT_TRUE(kb.hooks.empty());
}

}  // namespace
