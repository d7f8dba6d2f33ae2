#include "ui_kit/status_strip.h"

#include <filesystem>
#include <limits>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "kit_app.h"
#include "ui_kit/kit.h"

namespace {

using kittest::app;
using ui_kit::StatusItem;
using ui_kit::StatusStrip;

const std::vector<std::pair<std::string, std::string>> hosting_cells = {
    {"state", "托管状态"}, {"account", "正在执行的子账号"}, {"task", "当前任务"}, {"next", "下一项"}};

TEST(StatusStrip, PlacesItselfAboveWhatTheCallerAddsLater) {
  app();
  QWidget page;
  auto* strip = new StatusStrip(&page, hosting_cells);
  auto* below = new QLabel("content", &page);
  ASSERT_NE(page.layout(), nullptr);
  page.layout()->addWidget(below);
  EXPECT_EQ(page.layout()->indexOf(strip), 0);
  EXPECT_EQ(page.layout()->indexOf(below), 1);

  QWidget other;
  auto* col = new QVBoxLayout(&other);
  col->addWidget(new QLabel("head", &other));
  auto* second = new StatusStrip(&other, hosting_cells);
  EXPECT_EQ(col->indexOf(second), 1);
}

TEST(StatusStrip, CellsKeepTheirOrderAndKeys) {
  app();
  QWidget page;
  StatusStrip strip(&page, hosting_cells);
  ASSERT_EQ(strip.boxes().size(), 4u);
  EXPECT_EQ(strip.boxes()[0]->key(), "state");
  EXPECT_EQ(strip.boxes()[3]->key(), "next");
  EXPECT_EQ(strip.box("task"), strip.boxes()[2]);
  EXPECT_EQ(strip.box("nope"), nullptr);
}

TEST(StatusStrip, UpdateShowsItemsColoursAndHighlights) {
  app();
  ui_kit::configure({{"TXT_OK", "#3fb950"}});
  QWidget page;
  StatusStrip strip(&page, hosting_cells);
  strip.update({{"运行中", "已运行 00:01:05", "TXT_OK"},
                {"甲", "窗口 1", "#6cb6ff"},
                {"日常", "", ""},
                {"马上", "待执行 · 甲", "#aabbcc"}},
               false, {"next"});
  EXPECT_EQ(strip.box("state")->value_text(), "运行中");
  EXPECT_EQ(strip.box("state")->sub_text(), "已运行 00:01:05");
  EXPECT_EQ(strip.box("state")->value_color(), "#3fb950");
  EXPECT_EQ(strip.box("account")->value_color(), "#6cb6ff");
  EXPECT_TRUE(strip.box("next")->highlighted());
  EXPECT_FALSE(strip.box("state")->highlighted());
}

TEST(StatusStrip, ShortOrLongItemListsTouchOnlyCellsThatHaveAnItem) {
  app();
  QWidget page;
  StatusStrip strip(&page, hosting_cells);
  strip.update({{"a", "b", "#111111"}}, false);
  EXPECT_EQ(strip.box("state")->value_text(), "a");
  EXPECT_EQ(strip.box("account")->value_text(), "—");
  std::vector<StatusItem> many(9, StatusItem{"x", "y", "#222222"});
  strip.update(many, false);
  EXPECT_EQ(strip.box("next")->value_text(), "x");
}

TEST(StatusStrip, AnUnchangedRefreshRestylesNothing) {
  app();
  QWidget page;
  StatusStrip strip(&page, hosting_cells);
  std::vector<StatusItem> view = {
      {"运行中", "s", "#3fb950"}, {"甲", "w", "#6cb6ff"}, {"t", "", "#ffffff"}, {"n", "", "#ffffff"}};
  strip.update(view, true, {"state"});
  int before = strip.box("state")->restyles();
  strip.update(view, true, {"state"});
  EXPECT_EQ(strip.box("state")->restyles(), before);
  view[0].color = "#f2c661";
  strip.update(view, true, {"state"});
  EXPECT_EQ(strip.box("state")->restyles(), before + 1);
  strip.update(view, true, {});
  EXPECT_EQ(strip.box("state")->restyles(), before + 2);
}

TEST(StatusStrip, ActiveStartsTheBarAndInactiveStopsAndEmptiesIt) {
  app();
  QWidget page;
  StatusStrip strip(&page, hosting_cells);
  EXPECT_FALSE(strip.activity_on());
  strip.update({}, true);
  EXPECT_TRUE(strip.activity_on());
  EXPECT_TRUE(strip.activity()->running());
  strip.activity()->step();
  EXPECT_GT(strip.activity()->value(), 0.0);
  strip.update({}, false);
  EXPECT_FALSE(strip.activity_on());
  EXPECT_FALSE(strip.activity()->running());
  EXPECT_EQ(strip.activity()->value(), 0.0);
}

TEST(StatusStrip, AHiddenPageThatClearedTheFlagGetsTheBarBackOnTheNextActiveRefresh) {
  app();
  QWidget page;
  StatusStrip strip(&page, hosting_cells);
  strip.update({}, true);
  // What a page does when it hides itself.
  strip.set_activity_on(false);
  strip.activity()->stop();
  strip.activity()->set(0);
  strip.update({}, true);
  EXPECT_TRUE(strip.activity()->running());
}

// Whether `label` shows all its text: on its lines when it wraps, else on
// its one line.
bool shown_whole(const QLabel* label) {
  if (label->wordWrap()) return label->height() + 1 >= label->heightForWidth(label->width());
  return label->width() + 1 >= label->fontMetrics().horizontalAdvance(label->text());
}

QLabel* sub_label(const ui_kit::StatusCell* cell) {
  for (QLabel* l : cell->findChildren<QLabel*>())
    if (l->text() == cell->sub_text()) return l;
  return nullptr;
}

// A sub line longer than a quarter of the strip (a stop message and its
// time): where every text fits on one line side by side, its cell takes the
// width it needs and every line stays one; in a strip narrower than that it
// wraps and shows whole, as do the others.
TEST(StatusStrip, ALongSubLineWidensItsCellOrWrapsWholeWhereTheStripIsNarrow) {
  app();
  QWidget page;
  auto* strip = new StatusStrip(&page, hosting_cells);
  page.layout()->setContentsMargins(0, 0, 0, 0);
  strip->update({{"已达标", "✓ 已达成目标：紫 · 00:02:38", "TXT_OK"},
                 {"4 次", "替换 2 次 · 50%", ""},
                 {"消耗 4", "剩余 36 颗", ""},
                 {"+0.20%", "第 4 次 · 目标【紫】", ""}},
                false);
  int need = 3 * 8;
  for (const auto* cell : strip->boxes()) need += cell->one_line_width();
  QLabel* long_sub = sub_label(strip->box("state"));
  ASSERT_NE(long_sub, nullptr);
  page.show();
  for (const int width : {need + 20, need * 2 / 3}) {
    page.resize(width, 240);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    for (const auto* cell : strip->boxes()) {
      const QLabel* sub = sub_label(cell);
      ASSERT_NE(sub, nullptr);
      EXPECT_TRUE(shown_whole(sub)) << width << " px: \"" << sub->text().toStdString() << "\" is " << sub->width()
                                    << "x" << sub->height();
      if (width > need) {
        EXPECT_EQ(sub->heightForWidth(sub->width()), sub->heightForWidth(4000))
            << width << " px: " << sub->text().toStdString();
      }
    }
    if (width < need) {
      EXPECT_GT(long_sub->heightForWidth(long_sub->width()), long_sub->heightForWidth(4000))
          << "the long line did not wrap at " << width << " px";
    }
  }
}

TEST(ActivityBar, SetClampsToTheBar) {
  app();
  ui_kit::ActivityBar bar;
  bar.set(2.5);
  EXPECT_EQ(bar.value(), 1.0);
  bar.set(-1);
  EXPECT_EQ(bar.value(), 0.0);
  bar.set(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(bar.value(), 0.0);
}

TEST(StatusStripShots, RendersToAPng) {
  app();
  ui_kit::configure(
      {{"TXT_OK", "#3fb950"}, {"TXT_MUTED", "#7f899a"}, {"ACCENT_TEXT", "#6cb6ff"}, {"ACCENT", "#1f6fd1"}});
  QWidget page;
  page.setStyleSheet("background:#181b22;");
  page.resize(900, 120);
  StatusStrip strip(&page, hosting_cells);
  strip.activity()->set_progress_color("#1f6fd1");
  strip.update({{"运行中", "已运行 00:12:40 · 并发 2/3", "TXT_OK"},
                {"甲 等 2 个", "乙", "ACCENT_TEXT"},
                {"日常任务", "窗口 1", "#f5f7fb"},
                {"马上", "待执行 · 甲", "TXT_MUTED"}},
               true, {"account"});
  for (int i = 0; i < 30; ++i) strip.activity()->step();
  page.show();
  std::filesystem::create_directories("shots");
  ASSERT_TRUE(page.grab().toImage().save("shots/kit_status_strip.png"));
}

}  // namespace
