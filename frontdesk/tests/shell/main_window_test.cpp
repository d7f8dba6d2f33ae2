#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPalette>
#include <QElapsedTimer>
#include <QScreen>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <fstream>
#include <sstream>
#include <thread>

#include "familiar_reforge/refine_screen.h"
#include "look/palette.h"
#include "look/geometry.h"
#include "shell/main_window.h"
#include "ui_kit/kit.h"
#include "shell/main_window_start.h"
#include "look/widget_helpers.h"
#include "program/program.h"
#include "runtime/run_log.h"
#include "runtime/startup_service.h"
#include "testing/desk_window.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"
#include "tests/runtime/sandbox.h"
#include "ui_kit/switch.h"

using namespace frontdesk::shell;
using frontdesk::look::option;
using frontdesk::look::restyle_count;
using frontdesk::look::set_pointer_widget_source;

namespace {

using frontdesk::look::P;

struct Fixture : testkit::DeskWindow {
  explicit Fixture(std::function<void(MainWindowOptions&)> tweak = {}) {
    build([&](MainWindowOptions& o) {
      o.screen_size = testkit::full_hd_screen;
      if (tweak) tweak(o);
    });
  }
};

void click(QWidget* w) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
}

const MainWindow::NavEntry& entry(MainWindow& w, std::string_view name) {
  for (const auto& [key, e] : w.tab_btns())
    if (key == name) return e;
  throw std::logic_error("no entry");
}

TEST(MainWindow, BuiltHiddenWithTitleSizeAndTheFunctionPage) {
  Fixture f;
  EXPECT_FALSE(f.w().isVisible());
  EXPECT_EQ(f.w().windowTitle(), "Vexo助手 v2.4.1");
  EXPECT_EQ(f.w().want_size(), QSize(980, 720));
  EXPECT_EQ(f.w().minimumSize(), QSize(800, 500));
  EXPECT_EQ(f.w().current_tab(), "快捷配置");
  EXPECT_EQ(f.w().page_title()->text(), "快捷配置");
  EXPECT_FALSE(f.w().main_shown());
  EXPECT_EQ(f.w().win_menu()->count(), 1);
  EXPECT_EQ(f.w().win_menu()->itemText(0), "-- 请先刷新窗口列表 --");
  EXPECT_EQ(f.w().win_menu()->width(), 250);
  std::vector<std::string> keys;
  for (const auto& [k, e] : f.w().tab_btns()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"快捷配置", "日志", "设置"}));
  EXPECT_EQ(option(entry(f.w(), "快捷配置").item, "fg_color").toStdString(), P().NAV_ACTIVE);
  EXPECT_EQ(option(entry(f.w(), "日志").item, "fg_color"), "transparent");
  EXPECT_EQ(f.w().status_label()->text(), "就绪");
  // With no hotkey targets to draw, the list says so in the targets' own words.
  EXPECT_EQ(f.w().target_count_label()->text(), "共 0 项");
  bool empty_note = false;
  for (QLabel* l : f.w().findChildren<QLabel*>()) empty_note = empty_note || l->text() == "暂无目标，点击上方卡片配置";
  EXPECT_TRUE(empty_note);
  // The poll loop started before the first line was written: it waits for the next pass.
  EXPECT_TRUE(f.w().log_page().log_entries().empty());
  EXPECT_EQ(f.w().log_lines().size(), 1u);
  EXPECT_NE(f.w().log_lines()[0].find("程序就绪"), std::string::npos);
}

// The window gets the program icon and its look as it is built, while still
// hidden: a reveal that falls back to a plain show keeps them.
TEST(MainWindow, TheIconAndTheLookAreGivenAsTheWindowIsBuilt) {
  // The application's theme installs its own hooks when it is first made.
  fdtest::qt_app();
  std::vector<std::string> calls;
  ui_kit::set_hooks([&](QWidget* w) { calls.push_back("glass " + w->windowTitle().toStdString()); },
                    [&](QWidget* w) { calls.push_back("icon " + w->windowTitle().toStdString()); });
  Fixture f;
  ui_kit::set_hooks({}, {});
  EXPECT_FALSE(f.w().isVisible());
  EXPECT_EQ(calls, (std::vector<std::string>{"icon Vexo助手 v2.4.1", "glass Vexo助手 v2.4.1"}));
}

// The native window is made with the window, hidden, and the run log has
// each start line on disk as it is logged, the ready line first, long before
// any reveal.
TEST(MainWindow, TheRunLogHasTheStartOnDiskAsItIsLogged) {
  std::shared_ptr<frontdesk::RunLog> run_log;
  Fixture f([&run_log](MainWindowOptions& o) {
    run_log = std::make_shared<frontdesk::RunLog>(o.folders.log_dir);
    o.run_log = [run_log](const std::string& line) { run_log->append(line); };
  });
  f.w().log("built");
  EXPECT_TRUE(f.w().system_window_made());
  EXPECT_FALSE(f.w().isVisible());
  EXPECT_FALSE(f.w().main_shown());
  ASSERT_TRUE(run_log->open_day());
  std::istringstream text(testkit::read_file(f.dir / "logs" / ("run_" + *run_log->open_day() + ".log")));
  std::vector<std::string> heard;
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The stamp "[HH:mm:ss] " left off.
    heard.push_back(line.substr(11));
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"程序就绪", "built"}));
}

TEST(MainWindow, SwitchingRestylesOnlyTheOldAndTheNewEntry) {
  Fixture f;
  f.w().switch_tab("日志");
  std::map<std::string, int> before;
  for (const auto& [k, e] : f.w().tab_btns()) before[k] = restyle_count(e.item) + restyle_count(e.label);
  f.w().switch_tab("设置");
  std::map<std::string, int> after;
  for (const auto& [k, e] : f.w().tab_btns()) after[k] = restyle_count(e.item) + restyle_count(e.label);
  EXPECT_EQ(after["快捷配置"], before["快捷配置"]);
  EXPECT_GT(after["日志"], before["日志"]);
  EXPECT_GT(after["设置"], before["设置"]);
  EXPECT_EQ(option(entry(f.w(), "设置").bar, "fg_color").toStdString(), P().ACCENT_TEXT);
  EXPECT_EQ(option(entry(f.w(), "日志").bar, "fg_color"), "transparent");
  EXPECT_TRUE(entry(f.w(), "设置").label->font().bold());
  EXPECT_FALSE(entry(f.w(), "日志").label->font().bold());
  // The page on show again: nothing changes at all.
  int again = restyle_count(entry(f.w(), "设置").item);
  f.w().switch_tab("设置");
  EXPECT_EQ(restyle_count(entry(f.w(), "设置").item), again);
  f.w().switch_tab("目标");
  EXPECT_EQ(f.w().current_tab(), "快捷配置");
}

TEST(MainWindow, LogPageIsBuiltOnceEvenWhenItsBuildFails) {
  int builds = 0;
  Fixture f([&](MainWindowOptions& o) {
    o.build_page_logs = [&](QWidget*) {
      if (++builds == 1) throw std::runtime_error("log centre missing");
    };
  });
  EXPECT_THROW(f.w().switch_tab("日志"), std::runtime_error);
  EXPECT_TRUE(f.w().logs_page_built());
  EXPECT_EQ(f.w().current_tab(), "快捷配置");
  EXPECT_TRUE(f.w().updatesEnabled());
  // The next click shows whatever the builder made, without building again.
  f.w().switch_tab("日志");
  EXPECT_EQ(f.w().current_tab(), "日志");
  f.w().switch_tab("设置");
  f.w().switch_tab("日志");
  EXPECT_EQ(builds, 1);
}

TEST(MainWindow, ClickOnAnyPartOfAnEntryOrTileCallsOnce) {
  int opened = 0;
  Fixture f([&](MainWindowOptions& o) { o.actions["_open_bear_config"] = [&] { ++opened; }; });
  click(entry(f.w(), "设置").label);
  EXPECT_EQ(f.w().current_tab(), "设置");
  auto* tile = f.w().findChild<QFrame*>("tile__open_bear_config");
  ASSERT_NE(tile, nullptr);
  for (QLabel* label : tile->findChildren<QLabel*>()) click(label);
  click(tile);
  EXPECT_EQ(opened, static_cast<int>(tile->findChildren<QLabel*>().size()) + 1);
}

// A tile whose command fails: each click is an entry of the error log, and
// the window goes on.
TEST(MainWindow, AFailingTileCommandIsWrittenToTheErrorLogEachTime) {
  frontdesk::test::Sandbox box;
  int opened = 0;
  Fixture f([&](MainWindowOptions& o) {
    o.actions["_open_equip_config"] = [&] {
      ++opened;
      throw std::runtime_error("装备配置无法打开");
    };
  });
  auto* tile = f.w().findChild<QFrame*>("tile__open_equip_config");
  ASSERT_NE(tile, nullptr);
  click(tile);
  click(tile);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(box.error_records(), 2);
  EXPECT_NE(box.error_text().find("装备配置无法打开"), std::string::npos);
}

TEST(MainWindow, TileHoverLightsTheBorderInItsColourAndLeaveRestores) {
  Fixture f;
  set_pointer_widget_source([] { return nullptr; });
  auto* tile = f.w().findChild<QFrame*>("tile__open_equip_config");
  ASSERT_NE(tile, nullptr);
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(tile, &enter);
  EXPECT_EQ(option(tile, "border_color").toStdString(), P().COLOR_EQUIP);
  EXPECT_EQ(option(tile, "fg_color").toStdString(), P().CARD_HOVER);
  // The pointer moved onto the tile's own title: still inside.
  QLabel* title = tile->findChildren<QLabel*>().back();
  set_pointer_widget_source([title] { return title; });
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(tile, &leave);
  EXPECT_EQ(option(tile, "border_color").toStdString(), P().COLOR_EQUIP);
  set_pointer_widget_source([] { return nullptr; });
  QCoreApplication::sendEvent(tile, &leave);
  EXPECT_EQ(option(tile, "border_color").toStdString(), P().CARD_BORDER);
  EXPECT_EQ(option(tile, "fg_color").toStdString(), P().CARD);
  set_pointer_widget_source({});
}

TEST(MainWindow, SidebarHoverLightsAnEntryNotOnShowAndAToolCardInItsColour) {
  Fixture f;
  auto* side = f.w().findChild<QFrame*>("sidebar");
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->minimumWidth(), 212);
  EXPECT_EQ(side->maximumWidth(), 212);
  EXPECT_EQ(f.w().findChild<QLabel*>("versionLabel")->text(), "v2.4.1");
  set_pointer_widget_source([] { return nullptr; });
  auto send = [](QWidget* w, QEvent::Type type) {
    QEvent e(type);
    QCoreApplication::sendEvent(w, &e);
  };
  QFrame* logs = entry(f.w(), "日志").item;
  QFrame* func = entry(f.w(), "快捷配置").item;
  send(entry(f.w(), "日志").label, QEvent::Enter);
  EXPECT_EQ(option(logs, "fg_color").toStdString(), P().NAV_HOVER);
  // From the row onto its own icon: still inside, no leave colour.
  QLabel* icon = entry(f.w(), "日志").icon;
  set_pointer_widget_source([icon] { return icon; });
  send(logs, QEvent::Leave);
  EXPECT_EQ(option(logs, "fg_color").toStdString(), P().NAV_HOVER);
  set_pointer_widget_source([] { return nullptr; });
  send(logs, QEvent::Leave);
  EXPECT_EQ(option(logs, "fg_color"), "transparent");
  // The entry of the page on show keeps its selected row both ways.
  send(func, QEvent::Enter);
  EXPECT_EQ(option(func, "fg_color").toStdString(), P().NAV_ACTIVE);
  send(func, QEvent::Leave);
  EXPECT_EQ(option(func, "fg_color").toStdString(), P().NAV_ACTIVE);

  const std::pair<const char*, std::string> cards[] = {{"tool__open_hosting_window", P().COLOR_HOSTING},
                                                       {"tool__open_pet_window", P().COLOR_PET}};
  for (const auto& [name, color] : cards) {
    SCOPED_TRACE(name);
    auto* card = f.w().findChild<QFrame*>(name);
    ASSERT_NE(card, nullptr);
    QLabel* chevron = card->findChildren<QLabel*>().back();
    send(card, QEvent::Enter);
    EXPECT_EQ(option(card, "border_color").toStdString(), color);
    EXPECT_EQ(option(card, "fg_color").toStdString(), P().CARD_HOVER);
    EXPECT_EQ(option(chevron, "text_color").toStdString(), P().TXT_PRIMARY);
    send(card, QEvent::Leave);
    EXPECT_EQ(option(card, "border_color").toStdString(), P().CARD_BORDER);
    EXPECT_EQ(option(card, "fg_color").toStdString(), P().CARD);
    EXPECT_EQ(option(chevron, "text_color").toStdString(), P().TXT_MUTED);
  }
  set_pointer_widget_source({});
}

TEST(MainWindow, StatusBlinksOnTheSchedulerUntilTheNextStatus) {
  Fixture f;
  f.w().set_status("▶ ▶ 运行中 · 监控 目标A ", "#123456", true);
  EXPECT_EQ(f.w().status_label()->text(), "运行中 · 监控 目标A");
  EXPECT_EQ(option(f.w().status_label(), "text_color").toStdString(), P().TXT_PRIMARY);
  EXPECT_EQ(option(f.w().status_dot(), "text_color"), "#123456");
  EXPECT_EQ(option(f.w().status_bar(), "fg_color").toStdString(), P().ACCENT_SOFT);
  EXPECT_EQ(option(f.w().status_bar(), "border_color").toStdString(), P().ACCENT);
  EXPECT_EQ(f.w().status_dot()->text(), "○");
  f.sched.advance(449);
  EXPECT_EQ(f.w().status_dot()->text(), "○");
  f.sched.advance(1);
  EXPECT_EQ(f.w().status_dot()->text(), "●");
  f.sched.advance(450);
  EXPECT_EQ(f.w().status_dot()->text(), "○");
  // A second running status leaves one blink timer.
  f.w().set_status("运行中", "#123456", true);
  std::size_t timers = f.sched.pending();
  f.w().set_status("运行中", "#123456", true);
  EXPECT_EQ(f.sched.pending(), timers);
  f.w().set_status("就绪", P().TXT_OK);
  EXPECT_FALSE(f.w().blink_pending());
  EXPECT_EQ(f.w().status_dot()->text(), "●");
  EXPECT_EQ(option(f.w().status_label(), "text_color").toStdString(), P().TXT_SECOND);
  EXPECT_EQ(option(f.w().status_bar(), "fg_color").toStdString(), P().GLASS_CARD2);
  f.sched.advance(2000);
  EXPECT_EQ(f.w().status_dot()->text(), "●");
  f.w().total_scans = 12;
  f.w().total_triggers = 3;
  f.w().update_stats();
  EXPECT_EQ(f.w().stats_label()->text(), "扫描 12 · 触发 3");
}

// Counts what reaches the watched widgets: style changes and paints.
struct RedrawCounter : QObject {
  std::map<QObject*, int> styles;
  std::map<QObject*, int> paints;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::StyleChange) ++styles[o];
    if (e->type() == QEvent::Paint) ++paints[o];
    return false;
  }
  int total(const std::map<QObject*, int>& m, const std::vector<QWidget*>& ws) const {
    int n = 0;
    for (QWidget* w : ws) {
      auto it = m.find(w);
      if (it != m.end()) n += it->second;
    }
    return n;
  }
};

// Set when the event posted before a step is delivered: a step that
// processes pending events (a flush) delivers it before it returns.
struct PostedMarker : QObject {
  bool delivered = false;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      delivered = true;
      return true;
    }
    return QObject::event(e);
  }
  void post() {
    delivered = false;
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
  }
};

void settle_events() {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The function page's tiles share the row equally, 5 px in from its sides,
// 10 px apart and 10 px above what follows; inside, the badge stands 16 px
// down, the title 10 px under it and the description 2 px under that.
TEST(MainWindow, TheTilesShareTheirRowWithTheirPaddings) {
  Fixture f;
  f.w().show();
  settle_events();
  std::vector<QFrame*> tiles;
  for (QFrame* t : f.w().findChildren<QFrame*>())
    if (t->objectName().startsWith("tile_")) tiles.push_back(t);
  ASSERT_EQ(tiles.size(), 3u);
  std::sort(tiles.begin(), tiles.end(), [](QFrame* a, QFrame* b) { return a->x() < b->x(); });
  QWidget* row = tiles[0]->parentWidget();
  EXPECT_EQ(tiles[0]->x(), 5);
  EXPECT_EQ(row->width() - (tiles[2]->x() + tiles[2]->width()), 5);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(tiles[i + 1]->x() - (tiles[i]->x() + tiles[i]->width()), 10);
  EXPECT_LE(std::abs(tiles[0]->width() - tiles[2]->width()), 1);
  EXPECT_EQ(row->height(), tiles[0]->height() + 10);
  for (QFrame* t : tiles) {
    SCOPED_TRACE(t->objectName().toStdString());
    QList<QLabel*> labels = t->findChildren<QLabel*>();
    QLabel* title = nullptr;
    QLabel* desc = nullptr;
    for (QLabel* l : labels) {
      if (l->parentWidget() != t) continue;
      (title ? desc : title) = l;
    }
    ASSERT_TRUE(title && desc);
    QWidget* top = labels.front()->parentWidget() == t ? nullptr : labels.front()->parentWidget();
    ASSERT_TRUE(top);
    // Counted from the tile's outer edge, its border included.
    EXPECT_EQ(top->y(), 16);
    EXPECT_EQ(top->x(), 16);
    EXPECT_EQ(t->width() - (top->x() + top->width()), 16);
    EXPECT_EQ(title->x(), 16);
    EXPECT_EQ(desc->x(), 16);
    EXPECT_EQ(top->height(), 38);
    EXPECT_EQ(title->y(), top->y() + top->height() + 10);
    EXPECT_EQ(title->height(), 22);
    EXPECT_EQ(desc->y(), title->y() + title->height() + 2);
    EXPECT_EQ(desc->height(), 20);
    EXPECT_LE(desc->y() + desc->height(), t->contentsRect().bottom() + 1) << "the description stays inside the tile";
  }
  f.w().grab().save(QString::fromStdString(testkit::picture_file("function_page_tiles.png")));
}

// Pads inside a bordered panel, strip or card count from its outer edge, as
// the widget set packs them: the head 28 in and 16 down, the pages 20 in,
// the status strip 16 in from both sides and 12 above the bottom, its dot 16
// and its counters 16 from the strip's ends, a tool card's icon 12 and its
// chevron 10 from the card's ends. At the narrowest window the three tiles
// stay equally wide.
TEST(MainWindow, PadsCountFromTheOuterEdgeOfABorderedFrame) {
  Fixture f;
  f.w().show();
  settle_events();
  auto at = [](QWidget* w, QWidget* in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); };
  QFrame* panel = f.w().findChild<QFrame*>("rightPanel");
  ASSERT_NE(panel, nullptr);
  const QRect title = at(f.w().page_title(), panel);
  EXPECT_EQ(title.x(), 28);
  EXPECT_EQ(title.y(), 16);
  const QRect page = at(f.w().page("快捷配置"), panel);
  EXPECT_EQ(page.x(), 20);
  EXPECT_EQ(panel->width() - (page.x() + page.width()), 10);
  const QRect strip = at(f.w().status_bar(), panel);
  EXPECT_EQ(strip.x(), 16);
  EXPECT_EQ(panel->width() - (strip.x() + strip.width()), 16);
  EXPECT_EQ(panel->height() - (strip.y() + strip.height()), 12);
  EXPECT_EQ(strip.height(), 40);
  EXPECT_EQ(at(f.w().status_dot(), f.w().status_bar()).x(), 16);
  const QRect stats = at(f.w().stats_label(), f.w().status_bar());
  EXPECT_EQ(f.w().status_bar()->width() - (stats.x() + stats.width()), 16);
  const QRect dot = at(f.w().status_dot(), f.w().status_bar());
  EXPECT_EQ(at(f.w().status_label(), f.w().status_bar()).x(), dot.x() + dot.width() + 8);
  for (const char* name : {"tool__open_hosting_window", "tool__open_pet_window"}) {
    SCOPED_TRACE(name);
    auto* card = f.w().findChild<QFrame*>(name);
    ASSERT_NE(card, nullptr);
    QList<QLabel*> labels = card->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels.front()->x(), 12);
    EXPECT_EQ(card->width() - (labels.back()->x() + labels.back()->width()), 10);
  }
  f.w().resize(800, 500);
  settle_events();
  std::vector<QFrame*> tiles;
  for (QFrame* t : f.w().findChildren<QFrame*>())
    if (t->objectName().startsWith("tile_")) tiles.push_back(t);
  ASSERT_EQ(tiles.size(), 3u);
  for (QFrame* t : tiles) EXPECT_LE(std::abs(t->width() - tiles[0]->width()), 1) << t->objectName().toStdString();
}

// The brand word is never cut by its 36 px square: 14 px bold where it fits,
// else the largest size that does, whatever font this machine gives it.
TEST(MainWindow, TheBrandBadgeWordFitsItsSquare) {
  fdtest::qt_app();
  const frontdesk::look::Palette before = frontdesk::look::run_palette();
  struct Restore {
    const frontdesk::look::Palette& p;
    ~Restore() { frontdesk::look::set_run_palette(p); }
  } restore{before};
  // DejaVu Sans is wider than the square at 14 px (see BrandBadge).
  int wide = 0;
  for (const char* family : {"WenQuanYi Micro Hei", "DejaVu Sans"}) {
    SCOPED_TRACE(family);
    QFont bold(family);
    bold.setBold(true);
    bold.setPixelSize(14);
    const bool fits_at_14 = QFontMetrics(bold).horizontalAdvance("Vexo") <= 36;
    frontdesk::look::set_run_palette(frontdesk::look::make_palette(before.glass_on, family, before.ICON_FONT));
    Fixture f;
    auto* badge = f.w().findChild<QLabel*>("brandBadge");
    ASSERT_NE(badge, nullptr);
    QFont font = badge->font();
    EXPECT_LE(QFontMetrics(font).horizontalAdvance("Vexo"), 36);
    if (!fits_at_14) ++wide;
    if (fits_at_14) {
      EXPECT_EQ(font.pixelSize(), 14);
    } else {
      EXPECT_LT(font.pixelSize(), 14);
      font.setPixelSize(font.pixelSize() + 1);
      EXPECT_GT(QFontMetrics(font).horizontalAdvance("Vexo"), 36);
    }
  }
  EXPECT_GE(wide, 1) << "the test needs a font wider than the square";
}

// The window redraws only what changed: the status, counters and sidebar
// set again to what they show cost no style change and no paint, and no
// update processes the toolkit's pending work on the way.

TEST(MainWindow, AnUnchangedStatusOrEntryRedrawsNothingAndNothingFlushes) {
  Fixture f;
  f.w().show();
  settle_events();
  const std::vector<QWidget*> watched = {
      f.w().status_bar(),       f.w().status_label(),          f.w().status_dot(),
      f.w().stats_label(),      entry(f.w(), "快捷配置").item, entry(f.w(), "快捷配置").label,
      entry(f.w(), "日志").item};
  RedrawCounter counter;
  for (QWidget* w : watched) w->installEventFilter(&counter);
  PostedMarker marker;
  marker.post();
  for (int i = 0; i < 5; ++i) {
    f.w().set_status("就绪", P().TXT_OK);
    f.w().update_stats();
    f.w().switch_tab("快捷配置");
    frontdesk::look::configure(entry(f.w(), "日志").item, {{"fg_color", "transparent"}});
  }
  EXPECT_FALSE(marker.delivered);
  settle_events();
  EXPECT_TRUE(marker.delivered);
  EXPECT_EQ(counter.total(counter.styles, watched), 0);
  EXPECT_EQ(counter.total(counter.paints, watched), 0);

  // A real change redraws, still without a flush.
  marker.post();
  f.w().set_status("运行中", P().COLOR_BEAST, true);
  f.w().total_scans = 3;
  f.w().update_stats();
  EXPECT_FALSE(marker.delivered);
  settle_events();
  EXPECT_GT(counter.styles[f.w().status_bar()], 0);
  EXPECT_GT(counter.paints[f.w().status_label()], 0);
  EXPECT_GT(counter.paints[f.w().stats_label()], 0);
  f.w().hide();
}

TEST(MainWindow, SettingsLoadBeforeThePagesAndSaveFromAWorkerWaitsForTheUiThread) {
  testkit::TempDir seed;
  Fixture f([&](MainWindowOptions& o) {
    std::filesystem::create_directories(o.folders.data_dir);
    std::ofstream(o.folders.settings_file) << R"({"conf_var": "0.85", "glass_effect_v2": true, "keep": 1})";
  });
  EXPECT_EQ(f.w().settings.vars[0], "0.85");
  f.w().switch_tab("设置");
  ASSERT_NE(f.w().glass_switch(), nullptr);
  EXPECT_TRUE(f.w().glass_switch()->isChecked());
  EXPECT_FALSE(f.w().glass_switch()->isEnabled());  // no glass on this system
  f.w().settings.vars[0] = "0.6";
  std::thread worker([&] { f.w().save_settings(); });
  worker.join();
  EXPECT_NE(testkit::read_file(f.dir / "settings.json").find("0.85"), std::string::npos);
  f.sched.advance(50);
  std::string text = testkit::read_file(f.dir / "settings.json");
  EXPECT_NE(text.find("\"conf_var\": \"0.6\""), std::string::npos);
  EXPECT_NE(text.find("\"keep\": 1"), std::string::npos);
  EXPECT_NE(text.find("\"glass_effect_v2\": true"), std::string::npos);
}

// The refine readers' correction starts from the identity at every start,
// whatever the file stored; a save writes the correction in force, and no
// later read of the file touches it.
TEST(MainWindow, TheRefineCalibrationIsResetAtStartUpAndSavedAsItStands) {
  namespace fr = familiar_reforge;
  struct Reset {
    ~Reset() { fr::apply_calibration(); }
  } reset;
  const Json identity = {{"dx", 0.0}, {"dy", 0.0}, {"sx", 1.0}, {"sy", 1.0}};
  fr::apply_calibration(Json{{"dx", 0.1}, {"sx", 1.2}});
  Fixture f([&](MainWindowOptions& o) {
    std::filesystem::create_directories(o.folders.data_dir);
    std::ofstream(o.folders.settings_file) << R"({"pet_calib": {"dx": 0.3, "sy": 0.9}})";
  });
  EXPECT_EQ(fr::CALIB(), fr::Calibration{});
  EXPECT_EQ(f.w().settings.pet_calib, identity);

  fr::apply_calibration(Json{{"dy", -0.02}});
  f.w().settings.pet_calib = Json{{"dx", 0.5}};
  ASSERT_TRUE(f.w().save_settings(false).ok);
  EXPECT_EQ(fr::CALIB(), (fr::Calibration{0.0, -0.02, 1.0, 1.0}));
  const Json doc = Json::parse(testkit::read_file(f.dir / "settings.json"));
  EXPECT_EQ(doc["pet_calib"], (Json{{"dx", 0.0}, {"dy", -0.02}, {"sx", 1.0}, {"sy", 1.0}}));

  SettingsFile again(f.dir / "settings.json");
  SettingsValues values = SettingsValues::defaults(again.rules());
  again.load(values);
  EXPECT_EQ(fr::CALIB(), (fr::Calibration{0.0, -0.02, 1.0, 1.0}));
}

// The settings page: the glass row says whether this system supports the
// look, the version row names the version; each flip of the switch saves the
// choice and says that a restart applies it.
TEST(MainWindow, TheSettingsPageNamesTheGlassLookAndTheVersionAndEachFlipSavesAndSays) {
  struct Case {
    bool supported;
    const char* desc;
  };
  const Case cases[] = {{true, "仅 Win11 支持，默认关闭，重启生效"}, {false, "需 Win11 且开启系统透明效果"}};
  for (const Case& c : cases) {
    Fixture f([&](MainWindowOptions& o) { o.glass_supported = [&c] { return c.supported; }; });
    f.w().switch_tab("设置");
    auto label_with = [&](const QString& text) {
      for (QLabel* l : f.w().findChildren<QLabel*>())
        if (l->text() == text) return l;
      return static_cast<QLabel*>(nullptr);
    };
    EXPECT_NE(label_with("毛玻璃效果"), nullptr);
    EXPECT_NE(label_with(c.desc), nullptr) << c.desc;
    EXPECT_NE(label_with("Vexo助手 v2.4.1"), nullptr);
    EXPECT_NE(label_with("仅供学习交流，勿作商业用途"), nullptr);
    ASSERT_NE(f.w().btn_check_update(), nullptr);
    EXPECT_EQ(f.w().btn_check_update()->text(), "检查更新");
    ASSERT_NE(f.w().lbl_update_status(), nullptr);
    EXPECT_TRUE(f.w().lbl_update_status()->text().isEmpty());
    ASSERT_NE(f.w().glass_switch(), nullptr);
    EXPECT_EQ(f.w().glass_switch()->isEnabled(), c.supported);
    EXPECT_FALSE(f.w().glass_switch()->isChecked());
    // The off track in the theme's switch colour, placeholders in the muted text colour.
    if (c.supported) {
      const QImage track = f.w().glass_switch()->grab().toImage();
      EXPECT_EQ(track.pixelColor(track.width() / 2, track.height() / 2).name(),
                QString::fromStdString(frontdesk::look::surface_color("#33333d", false)));
    }
    EXPECT_EQ(QApplication::palette().color(QPalette::PlaceholderText).name(),
              QString::fromStdString(frontdesk::look::run_palette().TXT_MUTED));
    f.w().resize(980, 720);
    EXPECT_TRUE(f.w().grab().save(QString::fromStdString(testkit::picture_file(
        std::string("settings_page_") + (c.supported ? "glass_supported" : "no_glass") + ".png"))));
    const int labels = static_cast<int>(f.w().findChildren<QLabel*>().size());
    f.w().switch_tab("快捷配置");
    f.w().switch_tab("设置");
    EXPECT_EQ(static_cast<int>(f.w().findChildren<QLabel*>().size()), labels) << "built once";
    if (!c.supported) continue;
    for (bool on : {true, false}) {
      f.w().glass_switch()->setChecked(on);
      const std::string text = testkit::read_file(f.dir / "settings.json");
      const std::string stored = on ? "true" : "false";
      EXPECT_NE(text.find("\"glass_effect_v2\": " + stored), std::string::npos) << text;
      EXPECT_NE(text.find("\"glass_effect\": " + stored), std::string::npos) << text;
      const std::string said = std::string("毛玻璃效果已") + (on ? "开启" : "关闭") + ", 重启程序后生效";
      EXPECT_NE(f.w().log_lines().back().find(said), std::string::npos) << f.w().log_lines().back();
    }
  }
}

TEST(MainWindow, BadSettingsFileIsKeptAsideAndTheUserTold) {
  Fixture f([&](MainWindowOptions& o) {
    std::filesystem::create_directories(o.folders.data_dir);
    std::ofstream(o.folders.settings_file) << "{ not json";
  });
  bool told = false;
  for (const auto& line : f.w().log_lines()) told = told || line.find("设置文件无法读取") != std::string::npos;
  EXPECT_TRUE(told);
  bool kept = false;
  for (const auto& e : std::filesystem::directory_iterator(f.dir.path()))
    kept = kept || e.path().filename().string().rfind("settings.json.bad-", 0) == 0;
  EXPECT_TRUE(kept);
}

// A failed save is one warning line in the log with the error's text, each
// time; the status bar stays the tools' and nothing else is shown.
TEST(MainWindow, AFailedSaveIsOneWarningLineEachTime) {
  Fixture f([&](MainWindowOptions& o) { o.folders.settings_file = o.folders.data_dir / "no-dir" / "settings.json"; });
  f.w().set_status("▶ 运行中 · 王城倒计时", P().ACCENT, true);
  EXPECT_FALSE(f.w().save_settings().ok);
  EXPECT_EQ(f.w().status_label()->text(), "运行中 · 王城倒计时");
  const common::TaskResult last = f.w().save_settings();
  EXPECT_FALSE(last.ok);
  int warnings = 0;
  std::string said;
  for (const auto& line : f.w().log_lines()) {
    if (line.find("[警告] 设置保存失败: ") == std::string::npos) continue;
    ++warnings;
    said = line;
  }
  EXPECT_EQ(warnings, 2);
  EXPECT_NE(said.find("设置保存失败: " + last.message), std::string::npos) << said;
  EXPECT_NE(said.find("no-dir"), std::string::npos) << said;
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.w().findChildren<QLabel*>("kitToast").empty());
}

// Each save asked from a worker is a write of its own on the UI thread: two
// asks, two writes (here two refused ones, each with its line).
TEST(MainWindow, TwoSavesFromAWorkerAreTwoWrites) {
  Fixture f([&](MainWindowOptions& o) { o.folders.settings_file = o.folders.data_dir / "no-dir" / "settings.json"; });
  std::thread worker([&] {
    f.w().save_settings();
    f.w().save_settings();
  });
  worker.join();
  auto warnings = [&] {
    int n = 0;
    for (const auto& line : f.w().log_lines()) n += line.find("[警告] 设置保存失败: ") != std::string::npos;
    return n;
  };
  EXPECT_EQ(warnings(), 0);
  f.sched.advance(50);
  EXPECT_EQ(warnings(), 2);
}

// The stop before an exit or an update names its reason in one line, and
// only when something was running.
TEST(MainWindow, TheStopForShutdownSaysItsReasonWhenSomethingRan) {
  Fixture f;
  auto said = [&](const std::string& text) {
    const auto lines = f.w().log_lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(text); });
  };
  f.w().stop_all_tasks_for_shutdown();
  EXPECT_EQ(said("，已自动停止运行中的功能"), 0);
  int stops = 0;
  f.w().stop_hooks.stop_familiar_reforge = [&] {
    ++stops;
    f.w().work.pet_active = false;
  };
  f.w().work.pet_active = true;
  f.w().stop_all_tasks_for_shutdown();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(said("准备退出，已自动停止运行中的功能"), 1);
  f.w().work.pet_active = true;
  f.w().stop_all_tasks_for_shutdown("准备应用更新");
  EXPECT_EQ(said("准备应用更新，已自动停止运行中的功能"), 1);
  f.w().stop_all_tasks_for_shutdown();
  EXPECT_EQ(said("准备退出，已自动停止运行中的功能"), 1);
}

TEST(MainWindow, StartUpTasksRunOnlyAfterTheWindowIsShown) {
  std::vector<int> ran;
  Fixture f([&](MainWindowOptions& o) {
    o.startup_tasks = {{80, [&] { ran.push_back(80); }},
                       {250, [&] { throw std::runtime_error("warm-up failed"); }},
                       {600, [&] { ran.push_back(600); }}};
  });
  f.sched.advance(2000);
  EXPECT_TRUE(ran.empty());
  f.w().on_main_shown();
  EXPECT_TRUE(f.w().main_shown());
  f.sched.advance(100);
  EXPECT_EQ(ran, std::vector<int>{80});
  f.sched.advance(600);
  EXPECT_EQ(ran, (std::vector<int>{80, 600}));
}

// A component made after the window (the hotkey targets) adds its start-up
// tasks: counted from the moment the window is shown, never from the build.
TEST(MainWindow, StartUpTasksAddedAfterTheBuildWaitForTheWindowToShow) {
  std::vector<int> ran;
  Fixture f;
  f.w().after_shown(80, [&] { ran.push_back(80); });
  f.w().after_shown(600, [&] { ran.push_back(600); });
  f.sched.advance(5000);
  EXPECT_TRUE(ran.empty());
  f.w().on_main_shown();
  f.sched.advance(79);
  EXPECT_TRUE(ran.empty());
  f.sched.advance(1);
  EXPECT_EQ(ran, std::vector<int>{80});
  f.sched.advance(520);
  EXPECT_EQ(ran, (std::vector<int>{80, 600}));
  // Once shown, a task added later runs its delay from then.
  f.w().after_shown(80, [&] { ran.push_back(1); });
  f.sched.advance(80);
  EXPECT_EQ(ran, (std::vector<int>{80, 600, 1}));
}

// The components add their start-up tasks in the order they are made; the
// window arms them in the order they fire, tasks of one delay as they came.
TEST(MainWindow, StartUpTasksAreArmedInTheOrderTheyFire) {
  std::vector<std::string> ran;
  Fixture f([&](MainWindowOptions& o) {
    o.startup_tasks = {{900, [&] { ran.push_back("update"); }},
                       {250, [&] { ran.push_back("warm-up"); }},
                       {1200, [&] { ran.push_back("ocr"); }}};
  });
  f.w().after_shown(80, [&] { ran.push_back("hotkeys"); });
  f.w().after_shown(600, [&] { ran.push_back("windows"); });
  f.w().after_shown(600, [&] { ran.push_back("windows again"); });
  const std::size_t before = f.sched.pending();
  f.w().on_main_shown();
  const std::vector<long long> delays = f.sched.pending_delays();
  ASSERT_EQ(delays.size(), before + 6);
  EXPECT_EQ(std::vector<long long>(delays.end() - 6, delays.end()),
            (std::vector<long long>{80, 250, 600, 600, 900, 1200}));
  f.sched.advance(1200);
  EXPECT_EQ(ran, (std::vector<std::string>{"hotkeys", "warm-up", "windows", "windows again", "update", "ocr"}));
}

// The program's start-up service on the window's timers: the warm-up's thread
// starts at 250 ms and the OCR engine's own at 1200 ms, each when its timer
// fires, and neither runs the other's initialiser.
TEST(MainWindow, TheStartUpThreadsStartAt250And1200MsEachOnAThreadOfItsOwn) {
  std::mutex m;
  std::vector<std::string> ran;
  std::vector<std::thread::id> ran_on;
  auto note = [&](const char* what) {
    std::lock_guard g(m);
    ran.push_back(what);
    ran_on.push_back(std::this_thread::get_id());
  };
  auto seen = [&] {
    std::lock_guard g(m);
    return ran;
  };
  auto service = std::make_shared<frontdesk::StartupService>();
  service->add("fast_capture", [&] { note("warm-up"); });
  service->add(
      "familiar_reforge", [&] { note("ocr"); }, frontdesk::StartupService::Start::own_thread);
  Fixture f([&](MainWindowOptions& o) { frontdesk::add_startup_threads(o, service); });
  // Each step waits for every thread started by then.
  auto step = [&](int ms) {
    f.sched.advance(ms);
    service->join();
  };
  step(5000);
  EXPECT_TRUE(seen().empty()) << "started before the window was shown";
  f.w().on_main_shown();
  step(249);
  EXPECT_TRUE(seen().empty());
  step(1);
  EXPECT_EQ(seen(), std::vector<std::string>{"warm-up"});
  step(949);
  EXPECT_EQ(seen(), std::vector<std::string>{"warm-up"});
  step(1);
  ASSERT_EQ(seen(), (std::vector<std::string>{"warm-up", "ocr"}));
  for (const auto& id : ran_on) EXPECT_NE(id, std::this_thread::get_id()) << "ran on the window's thread";
}

struct FakeWindow : ToolWindowControl {
  std::vector<std::string>* calls;
  bool enabled = false;
  explicit FakeWindow(std::vector<std::string>* c) : calls(c) {}
  bool exists() const override { return true; }
  bool host_enabled() const override { return enabled; }
  void stop() override { calls->push_back("hosting stop"); }
  void on_close() override { calls->push_back("close window"); }
};

// A component made later may use an earlier one from its workers until its
// own destructor joins them: it must go first.
TEST(MainWindow, ComponentsGoInTheReverseOfTheOrderTheyWereMade) {
  struct Component : QObject {
    Component(QObject* parent, QPointer<QObject> uses, bool* alive) : QObject(parent), uses_(uses), alive_(alive) {}
    ~Component() override {
      if (alive_) *alive_ = !uses_.isNull();
    }
    QPointer<QObject> uses_;
    bool* alive_;
  };
  bool earlier_alive = false;
  {
    Fixture f;
    auto* earlier = new Component(&f.w(), nullptr, nullptr);
    new Component(&f.w(), earlier, &earlier_alive);
  }
  EXPECT_TRUE(earlier_alive);
}

TEST(MainWindow, ClosingStopsEveryWorkAndDropsLaterJobs) {
  Fixture f;
  std::vector<std::string> calls;
  f.w().work.pet_active = true;
  auto hosting = std::make_shared<FakeWindow>(&calls);
  hosting->enabled = true;
  f.w().work.hosting_window = hosting;
  f.w().stop_hooks.unhook_all = [&] { calls.push_back("unhook"); };
  f.w().stop_hooks.stop_familiar_reforge = [&] {
    calls.push_back("pet stop");
    throw std::runtime_error("pet refine stuck");
  };
  f.w().stop_hooks.shutdown_mac_hooks = [&] { calls.push_back("mac hooks"); };
  f.w().close();
  EXPECT_EQ(calls, (std::vector<std::string>{"unhook", "pet stop", "hosting stop", "mac hooks", "close window"}));
  int late = 0;
  f.w().jobs().post([&] { ++late; });
  f.sched.advance(1000);
  EXPECT_EQ(late, 0);
}

}  // namespace

namespace {

TEST(MainWindowReveal, ShownOnceCompleteCentredThenOnShown) {
  testkit::DeskWindow desk;
  MainWindow& window = desk.build([](MainWindowOptions& o) {
    o.scheduler = nullptr;
    o.screen_size = testkit::full_hd_screen;
  });
  int shown_calls = 0;
  bool visible_at_call = false;
  reveal_main_window(window, [&] {
    ++shown_calls;
    visible_at_call = window.isVisible() && window.main_shown();
  });
  EXPECT_FALSE(window.isVisible());
  QElapsedTimer clock;
  clock.start();
  while (shown_calls == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(shown_calls, 1);
  EXPECT_TRUE(visible_at_call);
  // Shown once, whole: never faded in through the window's opacity.
  EXPECT_EQ(window.windowOpacity(), 1.0);
  // Centred in the screen's device pixels at its scale; the window's minimum
  // size (800 x 500) then widens it from there. The offscreen screen is
  // 800 x 800: at 1.0 980 x 720 is capped at 764 x 720 and placed at (18, 26).
  const double scale = frontdesk::look::screen_scale_of(&window);
  QRect want = frontdesk::look::centred_rect(&window, QSize(980, 720), scale);
  EXPECT_EQ(window.size(), want.size().expandedTo(window.minimumSize()));
  EXPECT_EQ(window.pos(), want.topLeft());
  if (scale == 1.0) {
    EXPECT_EQ(want, QRect(18, 26, 764, 720));
  }
  window.close();
}

// The size rule reads the screen in device pixels and gives the size in the
// window's own pixels, which the display scale enlarges: 1920 x 1080 device
// pixels at 150 % (1280 x 720 logical) still give 980 x 720.
TEST(MainWindowReveal, TheSizeRuleReadsTheScreenInDevicePixels) {
  testkit::DeskWindow desk;
  MainWindow& window = desk.build([](MainWindowOptions& o) { o.scheduler = nullptr; });
  const QSize logical = frontdesk::look::logical_screen_size_of(nullptr).value_or(QSize());
  const double scale = frontdesk::look::screen_scale_of(nullptr);
  const QSize device(static_cast<int>(std::lround(logical.width() * scale)),
                     static_cast<int>(std::lround(logical.height() * scale)));
  EXPECT_EQ(window.want_size(), frontdesk::look::main_window_size(device));
  EXPECT_EQ(frontdesk::look::main_window_size(QSize(1920, 1080)), QSize(980, 720));
}

// The placement throws while the window is still hidden: the window is
// shown all the same, plainly at (40, 40) with its wanted size, and its
// start-up work still runs.
TEST(MainWindowReveal, AFailedRevealStillShowsTheWindowNearTheTopLeft) {
  testkit::DeskWindow desk;
  std::vector<std::string> recorded;
  ui_kit::set_error_recorder([&](std::string_view doing, std::exception_ptr) { recorded.emplace_back(doing); });
  MainWindow& window = desk.build([](MainWindowOptions& o) {
    o.scheduler = nullptr;
    o.screen_size = testkit::full_hd_screen;
  });
  int shown_calls = 0;
  reveal_main_window(
      window, [&] { ++shown_calls; }, [] { throw std::runtime_error("screen query failed"); });
  QElapsedTimer clock;
  clock.start();
  while (shown_calls == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ui_kit::set_error_recorder({});
  EXPECT_EQ(shown_calls, 1);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.main_shown());
  EXPECT_EQ(window.pos(), QPoint(40, 40));
  EXPECT_EQ(window.size(), window.want_size());
  EXPECT_EQ(window.want_size(), QSize(980, 720));
  EXPECT_EQ(recorded, std::vector<std::string>{"main window reveal"});
  window.close();
}

}  // namespace
