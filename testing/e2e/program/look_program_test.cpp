// What a player sees of the program's controls, reached through its own
// start: a ticked box shows a tick, the three window pickers are one widget
// that lists again and says why a confirm did nothing, 全选 says why it left
// the steel exchange alone, a long row state stops short of the row's menu,
// each window opens centred (a place stored by an older version is neither
// used nor lost), the refine window's columns never lie over each other on a
// small screen, and the automation window's cards count their pads from their
// outer edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>

#include "boost_forms/accel_picker.h"
#include "boost_forms/accel_window.h"
#include "familiar_reforge_view/reforge_window.h"
#include "look/geometry.h"
#include "ore_board/mining_panel.h"
#include "program_rig.h"
#include "refine/refine_control.h"
#include "tests/shell/layout_checks.h"
#include "titan_board/titan_panel.h"
#include "ui_kit/window_picker.h"

namespace programtest {
namespace {

using frontdesk::hosting::MODES;

void show_mode(ProgramRig& r, HostingWindow* h, std::string_view mode) {
  QTest::mouseClick(h->mode_button(mode), Qt::LeftButton);
  r.pump(100);
}

void expect_no_faults(QWidget* w, const std::string& what) {
  std::vector<std::string> found = fdtest::cut_widgets(w);
  for (auto& t : fdtest::touching_widgets(w)) found.push_back(std::move(t));
  std::string all;
  for (const auto& f : found) all += "\n  " + f;
  EXPECT_TRUE(found.empty()) << what << ":" << all;
}

ui_kit::WindowPicker* shown_picker() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = dynamic_cast<ui_kit::WindowPicker*>(w); p && p->isVisible()) return p;
  return nullptr;
}

// The share of the box's inner pixels that are near white: the tick.
double white_share(QCheckBox* box) {
  QStyleOptionButton opt;
  opt.initFrom(box);
  const QRect ind = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
  const QImage shot = box->window()->grab(QRect(box->mapTo(box->window(), QPoint(0, 0)), box->size())).toImage();
  const qreal dpr = shot.devicePixelRatio();
  int white = 0, all = 0;
  for (int y = ind.top() + 3; y <= ind.bottom() - 3; ++y)
    for (int x = ind.left() + 3; x <= ind.right() - 3; ++x) {
      const QColor c = shot.pixelColor(static_cast<int>(x * dpr), static_cast<int>(y * dpr));
      ++all;
      white += c.red() > 220 && c.green() > 220 && c.blue() > 220;
    }
  return all ? static_cast<double>(white) / all : 0.0;
}

TEST(LookProgram, ATickedBoxShowsATickAndAnUntickedOneNone) {
  ProgramRig rig(1);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    QCheckBox* box = h->academy_box();
    ASSERT_NE(box, nullptr);
    box->setChecked(false);
    EXPECT_LT(white_share(box), 0.02);
    box->setChecked(true);
    EXPECT_GT(white_share(box), 0.08) << "a plain filled square";
  });
}

// The hosting, mining and beast pages open the same picker. The hosting
// page's has no 刷新: with no window listed it shows the empty-list text, and
// a confirm with nothing ticked does nothing; opened again it lists a window
// that came up meanwhile.
TEST(LookProgram, EveryPageOpensTheOnePicker) {
  ProgramRig rig(1);
  rig.run([](ProgramRig& r) {
    const auto hwnd = r.world().windows().at(0).hwnd;
    r.world().desktop().set_visible(hwnd, false);
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    QTest::mouseClick(h->btn_refresh_accounts(), Qt::LeftButton);
    r.pump(100);
    ui_kit::WindowPicker* p = shown_picker();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->entries().empty());
    for (QPushButton* b : p->findChildren<QPushButton*>()) EXPECT_NE(b->text(), "刷新");
    auto* none = p->findChild<QLabel*>("hosting_choose_empty");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), ui_kit::PICKER_EMPTY);
    QTest::mouseClick(p->confirm_button(), Qt::LeftButton);
    EXPECT_TRUE(p->isVisible()) << "an empty confirm does nothing";
    ui_kit::close(p);
    r.pump(100);
    r.world().desktop().set_visible(hwnd, true);
    QTest::mouseClick(h->btn_refresh_accounts(), Qt::LeftButton);
    r.pump(100);
    p = shown_picker();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->entries().size(), 1u);
    if (p->tick(0)->isChecked()) QTest::mouseClick(p->tick(0), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QTest::mouseClick(p->confirm_button(), Qt::LeftButton);
    EXPECT_TRUE(p->isVisible());
    expect_no_faults(p, "hosting picker");
    ui_kit::close(p);
    r.pump(100);

    show_mode(r, h, MODES[1]);
    auto* mining = dynamic_cast<ore_board::MiningPanel*>(h->mining_page());
    ASSERT_NE(mining, nullptr);
    QTest::mouseClick(mining->btn_choose, Qt::LeftButton);
    ui_kit::WindowPicker* mp = shown_picker();
    ASSERT_NE(mp, nullptr) << "the mining page's picker is the same widget";
    EXPECT_EQ(mp->entries().size(), 1u);
    expect_no_faults(mp, "mining picker");
    ui_kit::close(mp);
    r.pump(100);

    show_mode(r, h, MODES[2]);
    auto* beast = dynamic_cast<titan_board::TitanMusterPanel*>(h->beast_page());
    ASSERT_NE(beast, nullptr);
    QTest::mouseClick(beast->btn_choose, Qt::LeftButton);
    ui_kit::WindowPicker* bp = shown_picker();
    ASSERT_NE(bp, nullptr) << "the beast page's picker is the same widget";
    EXPECT_EQ(bp->entries().size(), 1u);
    expect_no_faults(bp, "beast picker");
    ui_kit::close(bp);
    r.pump(100);
  });
}

// 全选 ticks the task switches of the list and says so in the hosting log;
// the steel exchange is no task switch and stays as it was.
TEST(LookProgram, SelectAllTicksEveryTaskSwitch) {
  ProgramRig rig(1);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_FALSE(h->academy_box()->isChecked());
    QTest::mouseClick(h->preset_button("全选"), Qt::LeftButton);
    r.pump(100);
    for (const auto& [key, box] : h->switch_vars()) EXPECT_TRUE(box->isChecked()) << key;
    EXPECT_FALSE(h->academy_box()->isChecked());
    EXPECT_TRUE(r.logged("「配置方案」已全选"));
  });
}

// A row's long state ends in "…" inside its cell, with the whole text as its
// tooltip, and never runs into the row's preset menu.
TEST(LookProgram, ALongRowStateStopsShortOfTheRowsMenu) {
  ProgramRig rig(2);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(r.choose_windows({0, 1}));
    h->resize(1060, 700);
    r.pump(200);
    const std::string long_state = "第三步 · 读取城镇/野外队列，等待画面稳定后再次识别队列与行军状态";
    auto& table = h->account_view();
    ASSERT_FALSE(table.rows.empty());
    auto& row = table.rows.begin()->second;
    row.cells.at(2)->set({long_state, "下次 21:30 情报刷新"});
    QCoreApplication::processEvents();
    const std::vector<std::string> touching = fdtest::touching_widgets(h);
    std::string all;
    for (const auto& t : touching) all += "\n  " + t;
    EXPECT_TRUE(touching.empty()) << all;
    QLabel* state = row.cells.at(2)->line(0);
    EXPECT_EQ(state->toolTip().toStdString(), long_state);
    EXPECT_TRUE(state->text().endsWith(QChar(0x2026))) << state->text().toStdString();
    EXPECT_LE(state->fontMetrics().horizontalAdvance(state->text()), state->width());
  });
}

// Where an older version kept each window's place.
nlohmann::ordered_json old_places() {
  return {{"main", {{"x", 1500}, {"y", 900}, {"w", 900}, {"h", 600}}},
          {"hosting", {{"x", 150}, {"y", 90}, {"w", 1100}, {"h", 700}}},
          {"pet_refine", {{"x", 310}, {"y", 170}, {"w", 1000}, {"h", 700}}},
          {"acceleration", {{"x", 1200}, {"y", 640}, {"w", 496}, {"h", 316}}}};
}

// Where the reveal puts a window of `want`: centred across the screen (or its
// shown parent), a third down; a minimum size larger than that grows the
// window from that place.
QRect centred(QWidget* w, QSize want, std::optional<QRect> parent) {
  frontdesk::look::CenterInput in;
  in.want_w = want.width();
  in.want_h = want.height();
  in.screen = frontdesk::look::screen_size_of(w).value_or(QSize(1280, 720));
  in.requested = w->sizeHint();
  in.parent = parent;
  const QRect r = frontdesk::look::center_geometry(in);
  const QSize size = r.size().expandedTo(w->minimumSize());
  return {r.topLeft(), size};
}

// Within the two pixels the picker's frame may add on each side.
bool near_place(const QRect& got, const QRect& want) {
  return std::abs(got.x() - want.x()) <= 2 && std::abs(got.y() - want.y()) <= 2 &&
         std::abs(got.width() - want.width()) <= 4 && std::abs(got.height() - want.height()) <= 4;
}

// The main window opens centred on the screen and the automation window
// centred over it, whatever place a settings file of an older version
// holds; that key stays in the file as it was.
TEST(LookProgram, TheMainAndAutomationWindowsOpenCentredWhateverPlaceTheFileHolds) {
  nlohmann::ordered_json settings = {{"window_places", old_places()}};
  ProgramRig rig(1, settings);
  rig.run([&](ProgramRig& r) {
    MainWindow& m = r.main();
    EXPECT_EQ(QRect(m.pos(), m.size()), centred(&m, m.want_size(), std::nullopt));
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(QRect(h->pos(), h->size()), centred(h, h->size(), m.geometry()));
    h->move(150, 90);
    h->close();
    r.pump(100);
  });
  const QString file = QString::fromStdString((rig.root() / "program" / "settings.json").string());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  auto doc = nlohmann::ordered_json::parse(f.readAll().toStdString());
  f.close();
  ASSERT_TRUE(doc.contains("window_places")) << doc.dump();
  EXPECT_EQ(doc["window_places"], old_places()) << doc.dump();
}

// The refine window as its tile opens it, built and shown.
QWidget* open_refine(ProgramRig& r) {
  auto* tile = r.main().findChild<QWidget*>("tool__open_pet_window");
  if (!tile) return nullptr;
  QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  auto* control = frontdesk::refine::PetRefineControl::of(r.main());
  if (!control) return nullptr;
  QWidget* w = control->pet_window();
  if (!w || !r.pump_until([w] { return w->isVisible(); }, 5000, 20)) return nullptr;
  return w;
}

// The acceleration picker as its tile opens it, shown.
boost_forms::AccelerationTemplateDialog* open_acceleration(ProgramRig& r) {
  auto* tile = r.main().findChild<QWidget*>("tile__open_acceleration_config");
  if (!tile) return nullptr;
  QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  boost_forms::AccelerationTemplateDialog* found = nullptr;
  r.pump_until(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* p = dynamic_cast<boost_forms::AccelerationTemplateDialog*>(w); p && p->isVisible()) found = p;
        return found != nullptr;
      },
      2000, 20);
  return found;
}

nlohmann::ordered_json read_settings(ProgramRig& rig) {
  QFile f(QString::fromStdString((rig.root() / "program" / "settings.json").string()));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return nlohmann::ordered_json::parse(f.readAll().toStdString());
}

// The refine window opens centred and, hidden and opened again, comes back
// where it was hidden; the acceleration picker always opens over the main
// window. A place an older version stored is not used, at the first start or
// the next, and stays in the file.
TEST(LookProgram, TheRefineAndAccelerationWindowsOpenCentredWhateverPlaceTheFileHolds) {
  nlohmann::ordered_json settings = {{"window_places", old_places()}};
  for (int start = 0; start < 2; ++start) {
    ProgramRig rig(1, settings);
    rig.run([&](ProgramRig& r) {
      QWidget* refine = open_refine(r);
      ASSERT_NE(refine, nullptr) << "the tile opened no refine window";
      EXPECT_EQ(QRect(refine->pos(), refine->size()), centred(refine, refine->size(), r.main().geometry()));
      refine->move(310, 170);
      const QRect refine_at(refine->pos(), refine->size());
      refine->close();
      r.pump(100);
      ASSERT_FALSE(refine->isVisible());
      ASSERT_EQ(open_refine(r), refine);
      EXPECT_EQ(QRect(refine->pos(), refine->size()), refine_at);
      refine->close();
      r.pump(100);

      auto* picker = open_acceleration(r);
      ASSERT_NE(picker, nullptr) << "the tile opened no acceleration picker";
      QWidget* parent = picker->master();
      ASSERT_NE(parent, nullptr);
      const QSize screen = frontdesk::look::screen_size_of(picker).value_or(QSize(1280, 720));
      const QRect over = boost_forms::acceleration_geometry(QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size()),
                                                            screen, picker->size());
      EXPECT_TRUE(near_place(QRect(picker->pos(), picker->size()), over)) << picker->x() << "," << picker->y();
      const QPoint first_at = picker->pos();
      picker->move(1200, 640);
      QTest::mouseClick(picker->cancel_btn, Qt::LeftButton);
      r.pump(200);
      auto* again = open_acceleration(r);
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(again->pos(), first_at) << "the picker opened where the last one was moved to";
      EXPECT_TRUE(near_place(QRect(again->pos(), again->size()), over)) << again->x() << "," << again->y();
      QTest::mouseClick(again->cancel_btn, Qt::LeftButton);
      r.pump(200);
    });
    settings = read_settings(rig);
    ASSERT_TRUE(settings.contains("window_places")) << settings.dump();
    EXPECT_EQ(settings["window_places"], old_places()) << settings.dump();
  }
}

// The refine window and the acceleration picker as their tiles open them:
// no text cut, none touching the control beside it. On a screen too narrow
// for both of the refine window's columns the right one is clipped, never
// drawn over the left.
TEST(LookProgram, TheRefineWindowAndTheAccelerationPickerShowTheirWholeTexts) {
  ProgramRig rig(1);
  rig.run([&](ProgramRig& r) {
    QWidget* refine = open_refine(r);
    ASSERT_NE(refine, nullptr);
    r.pump(600);
    refine->resize(720, 520);
    r.pump(100);
    std::string over;
    for (const auto& t : fdtest::touching_widgets(refine)) over += "\n  " + t;
    EXPECT_TRUE(over.empty()) << "宠物洗炼 at 720x520:" << over;
    std::filesystem::create_directories("shots");
    refine->grab().save("shots/program_pet_refine_720x520.png");
    // As a 1920x1080 screen opens it.
    refine->resize(1080, 760);
    r.pump(100);
    refine->grab().save("shots/program_pet_refine.png");
    expect_no_faults(refine, "宠物洗炼");
    refine->close();
    auto* picker = open_acceleration(r);
    ASSERT_NE(picker, nullptr);
    picker->grab().save("shots/program_accel_picker.png");
    expect_no_faults(picker, "加速配置");
    QTest::mouseClick(picker->cancel_btn, Qt::LeftButton);
    r.pump(200);
  });
}

// Where a widget stands in a card, counted from the card's outer edge: its
// left and right, and its top or bottom where the card's pads set them
// (below 0: not pinned).
struct InCard {
  const char* what;
  QWidget* widget;
  QWidget* card;
  int left, right, top, bottom;
};

QLabel* label_in(QWidget* in, const QString& text) {
  for (QLabel* l : in->findChildren<QLabel*>())
    if (l->text() == text) return l;
  return nullptr;
}

void expect_in_card(const InCard& c) {
  SCOPED_TRACE(c.what);
  ASSERT_NE(c.widget, nullptr);
  ASSERT_NE(c.card, nullptr);
  const QRect at(c.widget->mapTo(c.card, QPoint(0, 0)), c.widget->size());
  if (c.left >= 0) {
    EXPECT_EQ(at.x(), c.left) << "from the card's left edge";
  }
  if (c.right >= 0) {
    EXPECT_EQ(c.card->width() - (at.x() + at.width()), c.right) << "from its right edge";
  }
  if (c.top >= 0) {
    EXPECT_EQ(at.y(), c.top) << "from its top edge";
  }
  if (c.bottom >= 0) {
    EXPECT_EQ(c.card->height() - (at.y() + at.height()), c.bottom) << "from its bottom edge";
  }
}

// The automation window's cards pack their contents as the widget set packs
// a frame whose border it draws under its children: each pad counts from the
// card's outer edge, so the column heads stand 12 px in and 10 px down in all
// three columns, the mode switch's segments 3 px inside it, and the columns
// keep their widths. The auto-join dialog's card and info box do the same;
// in those cards and in the detail column's own only the pads stand between
// one thing and the next.
TEST(LookProgram, TheAutomationWindowsCardsCountTheirPadsFromTheirOuterEdges) {
  ProgramRig rig(1);
  rig.run([](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    r.pump(100);
    QWidget* presets = h->findChild<QWidget*>("preset_column");
    QWidget* accounts = h->findChild<QWidget*>("account_column");
    QWidget* detail = h->findChild<QWidget*>("detail_column");
    QWidget* bar = h->findChild<QWidget*>("control_bar");
    QWidget* modes = h->findChild<QWidget*>("mode_switch");
    ASSERT_TRUE(presets && accounts && detail && bar && modes);
    EXPECT_EQ(presets->width(), 300);
    EXPECT_EQ(detail->width(), 288);
    EXPECT_GE(accounts->width(), 430);
    QLabel* preset_title = label_in(presets, "配置方案");
    QLabel* accounts_title = label_in(accounts, "托管窗口");
    QLabel* detail_title = label_in(detail, "账号详情");
    QLabel* hint = label_in(presets, "修改自动保存");
    ASSERT_TRUE(preset_title && accounts_title && detail_title && hint);
    const InCard places[] = {
        {"配置方案's row", preset_title->parentWidget(), presets, 12, 12, 10, -1},
        {"配置方案", preset_title, presets, 12, -1, -1, -1},
        {"删除", h->preset_button("删除"), presets, -1, 12, -1, -1},
        {"the preset menu", h->preset_menu(), presets, 12, 12, -1, -1},
        {"修改自动保存's row", hint->parentWidget(), presets, 12, 12, -1, -1},
        {"修改自动保存", hint, presets, 12, -1, -1, -1},
        {"清空", h->preset_button("清空"), presets, -1, 12, -1, -1},
        {"the switch list", h->findChild<QWidget*>("switch_area"), presets, 6, 5, -1, 8},
        {"托管窗口's row", accounts_title->parentWidget(), accounts, 12, 12, 10, -1},
        {"托管窗口", accounts_title, accounts, 12, -1, -1, -1},
        {"选择模拟器窗口", h->btn_refresh_accounts(), accounts, -1, 12, -1, -1},
        {"the account table", h->account_table(), accounts, 8, 8, -1, 8},
        {"账号详情's row", detail_title->parentWidget(), detail, 12, 12, 10, -1},
        {"账号详情", detail_title, detail, 12, -1, -1, -1},
        {"the account's title", h->lbl_detail_title(), detail, 12, 12, -1, -1},
        {"the account's facts", h->lbl_detail_meta(), detail, 12, -1, -1, -1},
        {"the detail cards", h->findChild<QWidget*>("detail_scroll"), detail, 6, 6, -1, 8},
        {"the shield controls", h->shield_slot(), bar, 14, -1, -1, -1},
        {"停止托管", h->btn_stop(), bar, -1, 12, -1, -1},
        {MODES[0].data(), h->mode_button(MODES[0]), modes, 3, -1, 3, 3},
        {MODES[2].data(), h->mode_button(MODES[2]), modes, -1, 3, 3, 3},
    };
    for (const InCard& c : places) expect_in_card(c);
    // Below the column heads everything keeps its place after the one above.
    EXPECT_EQ(h->preset_menu()->mapTo(presets, QPoint(0, 0)).y(),
              preset_title->parentWidget()->geometry().bottom() + 1 + 4);
    EXPECT_EQ(h->lbl_detail_title()->mapTo(detail, QPoint(0, 0)).y(),
              detail_title->parentWidget()->geometry().bottom() + 1 + 2 + 2);
    EXPECT_EQ(h->account_table()->y(), accounts_title->parentWidget()->geometry().bottom() + 1 + 6);
    // In the detail column's three cards only the pads stand between a
    // card's title and its body: 8 above the title, 4 under it, 8 under the body.
    // The cards stand 4 px in from both sides of the list and 8 px apart.
    int next_top = 0;
    for (const char* title : {"资源", "倒计时", "待检查提醒"}) {
      SCOPED_TRACE(title);
      QLabel* caption = label_in(detail, title);
      ASSERT_NE(caption, nullptr);
      QWidget* card = caption->parentWidget();
      QWidget* body = nullptr;
      for (QWidget* w : card->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != caption) body = w;
      ASSERT_NE(body, nullptr);
      EXPECT_EQ(caption->geometry().topLeft(), QPoint(10, 8));
      EXPECT_EQ(body->x(), 10);
      EXPECT_EQ(body->y(), caption->geometry().bottom() + 1 + 4);
      EXPECT_EQ(card->height(), body->geometry().bottom() + 1 + 8);
      expect_in_card({"the card in the list", card, card->parentWidget(), 4, 4, next_top, -1});
      next_top = card->geometry().bottom() + 1 + 8;
    }
    h->grab().save(QString::fromStdString(testkit::picture_file("automation_window_pads.png")));

    // The name editor opens under the selector, as wide as it.
    QTest::mouseClick(h->preset_button("新建"), Qt::LeftButton);
    r.pump(100);
    ASSERT_TRUE(h->preset_edit_bar()->isVisible());
    expect_in_card({"the name entry", h->preset_name_entry(), presets, 12, -1, -1, -1});
    expect_in_card({"取消", h->preset_button("取消"), presets, -1, 12, -1, -1});
    EXPECT_EQ(h->preset_edit_bar()->mapTo(presets, QPoint(0, 0)).y(),
              h->preset_menu()->mapTo(presets, QPoint(0, 0)).y() + h->preset_menu()->height() + 6);
    h->grab().save(QString::fromStdString(testkit::picture_file("automation_window_pads_editor.png")));
    QTest::keyClick(h->preset_name_entry(), Qt::Key_Escape);
    r.pump(100);

    // The auto-join dialog's card and its info box count theirs the same way,
    // and only the pads stand between the value row and the box.
    QTest::mouseClick(h->switch_name("autojoin"), Qt::LeftButton);
    r.pump(100);
    QDialog* dlg = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "autojoin_dialog" && w->isVisible()) dlg = qobject_cast<QDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    QWidget* menu = dlg->findChild<QWidget*>("autojoin_queues_menu");
    QWidget* info = dlg->findChild<QWidget*>("autojoin_info_box");
    ASSERT_TRUE(menu && info);
    QWidget* card = info->parentWidget();
    QLabel* caption = label_in(dlg, "最大加入队列 (N)");
    ASSERT_NE(caption, nullptr);
    const InCard dialog_places[] = {
        {"the value row", menu->parentWidget(), card, 14, 14, 14, -1},
        {"最大加入队列 (N)", caption, card, 14, -1, -1, -1},
        {"the queue menu", menu, card, -1, 14, -1, -1},
        {"the info box", info, card, 14, 14, -1, -1},
        {"the info line", dlg->findChild<QWidget*>("autojoin_info"), info, 10, 10, 8, 8},
    };
    for (const InCard& c : dialog_places) expect_in_card(c);
    EXPECT_EQ(info->mapTo(card, QPoint(0, 0)).y(), menu->parentWidget()->geometry().bottom() + 1 + 8 + 2)
        << "the row's 8 and the box's 2 apart";
    dlg->grab().save(QString::fromStdString(testkit::picture_file("autojoin_dialog_pads.png")));
    ui_kit::close(dlg);
    r.pump(100);
  });
}

}  // namespace
}  // namespace programtest
