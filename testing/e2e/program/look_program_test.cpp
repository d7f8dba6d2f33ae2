// What a player sees of the program's controls, reached through its own
// start: a ticked box shows a tick, the three window pickers are one widget
// that lists again and says why a confirm did nothing, 全选 says why it left
// the steel exchange alone, a long row state stops short of the row's menu,
// each window (the refine and acceleration ones too) comes back where the
// user put it, onto the screens there are now, and the refine window's
// columns never lie over each other on a small screen.
#include <gtest/gtest.h>

#include <filesystem>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "boost_forms/accel_picker.h"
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

// Moved and closed, the automation window and the main window come back
// there at the next start; a place now past the screen comes back onto it.
TEST(LookProgram, EachWindowComesBackWhereTheUserPutItOnTheScreensThereAre) {
  ProgramRig rig(1);
  const QRect hosting_at(150, 90, 1100, 700);
  rig.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    h->resize(hosting_at.size());
    h->move(hosting_at.topLeft());
    h->close();
    r.pump(100);
    r.main().resize(900, 600);
    r.main().move(40, 30);
  });
  const QString file = QString::fromStdString((rig.root() / "program" / "settings.json").string());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  auto doc = nlohmann::ordered_json::parse(f.readAll().toStdString());
  f.close();
  ASSERT_TRUE(doc.contains("window_places")) << doc.dump();
  EXPECT_EQ(doc["window_places"]["hosting"], (nlohmann::ordered_json{{"x", 150}, {"y", 90}, {"w", 1100}, {"h", 700}}));
  EXPECT_EQ(doc["window_places"]["main"], (nlohmann::ordered_json{{"x", 40}, {"y", 30}, {"w", 900}, {"h", 600}}));

  ProgramRig again(1);
  // The main window's place as a smaller screen leaves it: past the bottom edge.
  doc["window_places"]["main"] = {{"x", 1500}, {"y", 900}, {"w", 900}, {"h", 600}};
  again.settings_text(doc.dump(2));
  again.run([&](ProgramRig& r) {
    HostingWindow* h = r.open_hosting();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(QRect(h->pos(), h->size()), hosting_at);
    const QRect main(r.main().pos(), r.main().size());
    EXPECT_EQ(main.size(), QSize(900, 600));
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(main)) << main.x() << "," << main.y();
  });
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

nlohmann::ordered_json place_of(const QRect& r) {
  return {{"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()}};
}

// Moved and closed, the refine window opens there again in the same run and
// after a restart, and a place past today's screen comes back onto it whole;
// the acceleration picker opens over the main window each time, wherever it
// was moved.
TEST(LookProgram, TheRefineWindowComesBackWhereTheUserPutItAndThePickerOverTheMainWindow) {
  ProgramRig rig(1);
  QRect refine_at, picker_at;
  rig.run([&](ProgramRig& r) {
    QWidget* refine = open_refine(r);
    ASSERT_NE(refine, nullptr) << "the tile opened no refine window";
    refine->move(310, 170);
    refine_at = QRect(refine->pos(), refine->size());
    refine->close();
    r.pump(100);
    ASSERT_FALSE(refine->isVisible());
    ASSERT_EQ(open_refine(r), refine);
    EXPECT_EQ(QRect(refine->pos(), refine->size()), refine_at);
    refine->close();
    r.pump(100);

    auto* picker = open_acceleration(r);
    ASSERT_NE(picker, nullptr) << "the tile opened no acceleration picker";
    picker_at = QRect(picker->pos(), picker->size());
    picker->move(1200, 640);
    QTest::mouseClick(picker->cancel_btn, Qt::LeftButton);
    r.pump(200);
    auto* again = open_acceleration(r);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(QRect(again->pos(), again->size()), picker_at);
    QTest::mouseClick(again->cancel_btn, Qt::LeftButton);
    r.pump(200);
  });
  auto doc = read_settings(rig);
  ASSERT_TRUE(doc.contains("window_places")) << doc.dump();
  EXPECT_EQ(doc["window_places"]["pet_refine"], place_of(refine_at)) << doc.dump();
  EXPECT_FALSE(doc["window_places"].contains("acceleration")) << doc.dump();

  ProgramRig again(1);
  doc["window_places"]["pet_refine"] = place_of(QRect(QPoint(2600, 1500), refine_at.size()));
  // A picker place an older version stored loads and is not used.
  doc["window_places"]["acceleration"] = place_of(QRect(QPoint(1200, 640), picker_at.size()));
  again.settings_text(doc.dump(2));
  again.run([&](ProgramRig& r) {
    QWidget* refine = open_refine(r);
    ASSERT_NE(refine, nullptr);
    const QRect now(refine->pos(), refine->size());
    EXPECT_EQ(now.size(), refine_at.size());
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(now)) << now.x() << "," << now.y();
    auto* picker = open_acceleration(r);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(QRect(picker->pos(), picker->size()), picker_at);
  });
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

}  // namespace
}  // namespace programtest
