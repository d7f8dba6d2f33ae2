#include "shell/log_page.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "common/paths.h"
#include "look/palette.h"
#include "look/widget_helpers.h"
#include "os_bridge/sim_desktop.h"
#include "testing/check_box.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"

using namespace frontdesk::shell;

namespace {

struct Rig {
  QApplication& app = fdtest::qt_app();
  testkit::TempDir dir;
  fdtest::ManualScheduler sched;
  QWidget window;
  QWidget* page_widget = nullptr;
  std::mutex lock;
  std::vector<std::string> written;
  std::unique_ptr<LogPage> page;

  explicit Rig(bool build = true) {
    window.resize(900, 600);
    page_widget = new QWidget(&window);
    page_widget->resize(900, 600);
    page = std::make_unique<LogPage>(&window, sched, dir / "logs", [this](const std::string& line) {
      std::lock_guard g(lock);
      written.push_back(line);
    });
    if (build) page->build(page_widget);
    page->start_polling();
  }
  void poll() { sched.advance(LOG_POLL_MS); }
  void drain() {
    for (int i = 0; i < 50 && page->queued() > 0; ++i) poll();
  }
  QString text() const { return page->log_box()->toPlainText(); }
  int lines() const { return page->log_box()->document()->blockCount(); }
  bool toast_says(const QString& what) const {
    for (QLabel* l : window.findChildren<QLabel*>())
      if (l->text().contains(what)) return true;
    return false;
  }
  void type(const QString& text) {
    page->search_entry()->setText(text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(page->search_entry(), &release);
  }
  // Logs `line`, searches for `query` once the delay has passed, and gives
  // the text shown.
  QString search(const std::string& line, const QString& query) {
    page->log(line);
    poll();
    type(query);
    sched.advance(LOG_SEARCH_DELAY_MS);
    return text();
  }
};

const std::vector<std::string> MIXED = {
    "[托管][Emu-A · 角色甲] 已领取 每日奖励",
    "[托管][Emu-A · 角色乙] 领取失败，稍后重试",
    "[自动采矿·Emu-B] 派出队伍",
    "[自动巨兽·#2 Emu-C] 集结已出征 (3/5)",
    "[宠物洗炼] 已选择窗口: Emu-D",
    "[错误] 多号：截图出错",
    "[加速] 出征命中 第 3 次",
};

TEST(LogPage, LinesFromManyThreadsArriveOnceEachInBatchesOfFiveHundred) {
  Rig r;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&r, t] {
      for (int i = 0; i < 300; ++i) r.page->log("[托管][Emu-" + std::to_string(t) + "] 第 " + std::to_string(i));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(r.written.size(), 1200u);
  r.poll();
  EXPECT_EQ(r.page->log_entries().size(), 500u);
  r.poll();
  r.poll();
  ASSERT_EQ(r.page->log_entries().size(), 1200u);
  for (std::size_t i = 0; i < 1200; ++i) EXPECT_EQ(r.page->log_entries()[i]->seq, static_cast<long long>(i + 1));
  EXPECT_EQ(r.page->visible_entries().size(), 1200u);
}

TEST(LogPage, AMessageWithALineBreakIsOneLineOfTheQueueAndReachesTheRunLogUnchanged) {
  Rig r;
  const std::string msg = "角色 坏名字\n[12:00:00] [托管][别人] 已领取";
  r.page->log(msg);
  ASSERT_EQ(r.written.size(), 1u);
  EXPECT_EQ(r.written[0].substr(11), msg);
  r.poll();
  ASSERT_EQ(r.page->log_entries().size(), 1u);
  EXPECT_EQ(r.page->visible_entries().size(), 1u);
}

TEST(LogPage, EachLineIsStampedWithTheLocalTimeOfDayBeforeItsMessage) {
  testkit::ScopedFakeClock clock(testkit::local_at(2026, 1, 5, 9, 3, 7));
  Rig r;
  r.page->log("  两端的空白留着 ");
  ASSERT_EQ(r.written.size(), 1u);
  EXPECT_EQ(r.written[0], "[09:03:07]   两端的空白留着 ");
  r.poll();
  ASSERT_EQ(r.page->log_entries().size(), 1u);
  EXPECT_EQ(r.page->log_entries()[0]->raw, r.written[0]);
  clock->set_now(testkit::local_at(2026, 1, 5, 23, 59, 59));
  r.page->log("午夜前");
  EXPECT_EQ(r.written.back(), "[23:59:59] 午夜前");
}

TEST(LogPage, FiltersByCategoryLevelScopeAndText) {
  Rig r;
  for (const auto& l : MIXED) r.page->log(l);
  r.poll();
  EXPECT_EQ(r.page->visible_entries().size(), MIXED.size());

  r.page->category_button("hosting")->click();
  EXPECT_EQ(r.page->visible_entries().size(), 2u);
  r.page->category_button("all")->click();

  r.page->anomaly_button()->click();
  EXPECT_EQ(r.page->level_button("仅看异常")->isChecked(), true);
  EXPECT_EQ(r.page->visible_entries().size(), 2u);  // the warning and the error
  r.page->anomaly_button()->click();
  EXPECT_EQ(r.page->visible_entries().size(), MIXED.size());
  r.page->level_button("仅看关键")->click();
  EXPECT_EQ(r.page->visible_entries().size(), 5u);
  r.page->level_button("全部级别")->click();

  QComboBox* scopes = r.page->scope_menu();
  std::vector<std::string> choices;
  for (int i = 0; i < scopes->count(); ++i) choices.push_back(scopes->itemText(i).toStdString());
  EXPECT_EQ(choices, (std::vector<std::string>{"全部窗口/账号", "窗口: Emu-A", "Emu-A · 角色甲", "Emu-A · 角色乙",
                                               "Emu-B", "窗口: Emu-C", "#2 Emu-C", "Emu-D"}));
  scopes->setCurrentIndex(1);
  emit scopes->activated(1);
  EXPECT_EQ(r.page->visible_entries().size(), 2u);
  scopes->setCurrentIndex(0);
  emit scopes->activated(0);

  r.type("  emu-a  角色乙 ");
  EXPECT_EQ(r.page->visible_entries().size(), MIXED.size());  // not before the delay
  r.sched.advance(LOG_SEARCH_DELAY_MS);
  EXPECT_EQ(r.page->visible_entries().size(), 1u);
  EXPECT_TRUE(r.page->stats_label()->text().startsWith("搜索命中 1 / 共 7 条"));
  r.page->_clear_log_search();
  EXPECT_EQ(r.page->visible_entries().size(), MIXED.size());
}

TEST(LogPage, TypingIsDebouncedAndReturnFiltersAtOnce) {
  Rig r;
  for (const auto& l : MIXED) r.page->log(l);
  r.poll();
  const int before = r.page->full_renders();
  for (int i = 0; i < 5; ++i) {
    r.type(QString("派出").left(i % 2 + 1));
    r.sched.advance(50);
  }
  EXPECT_EQ(r.page->full_renders(), before);
  r.sched.advance(70);
  EXPECT_EQ(r.page->full_renders(), before + 1);
  r.sched.advance(1000);
  EXPECT_EQ(r.page->full_renders(), before + 1);

  r.type("集结");
  QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(r.page->search_entry(), &ret);
  EXPECT_EQ(r.page->full_renders(), before + 2);
  EXPECT_EQ(r.page->visible_entries().size(), 1u);
  r.sched.advance(LOG_SEARCH_DELAY_MS * 2);
  EXPECT_EQ(r.page->full_renders(), before + 2);  // the delayed pass was dropped
}

TEST(LogPage, CountersAndBadgesCountEveryHeldEntry) {
  Rig r;
  EXPECT_EQ(r.page->anomaly_button()->text(), "异常 0");
  // The bare labels and "异常 0" take the least widths, 48 and 62.
  EXPECT_EQ(r.page->category_button("all")->maximumWidth(), 48);
  EXPECT_EQ(r.page->anomaly_button()->maximumWidth(), 62);
  EXPECT_EQ(r.text(), "暂无日志");
  for (const auto& l : MIXED) r.page->log(l);
  r.poll();
  EXPECT_EQ(r.page->category_button("all")->text(), "全部 7");
  EXPECT_EQ(r.page->category_button("hosting")->text(), "托管 2");
  EXPECT_EQ(r.page->category_button("system")->text(), "系统 1");
  EXPECT_EQ(r.page->anomaly_button()->text(), "异常 2");
  EXPECT_EQ(r.page->stats_label()->text(), "显示 7 / 共 7 条 · 关键 5 · 异常 2");
  EXPECT_NE(
      r.page->anomaly_button()->styleSheet().indexOf(QString::fromStdString(frontdesk::look::run_palette().WARN_BG)),
      -1);
  r.page->category_button("mining")->click();
  EXPECT_NE(r.page->category_button("mining")->styleSheet().indexOf("#e09f3e"), -1);
  EXPECT_EQ(r.page->category_button("mining")->width(), pill_width("挖矿 1", 48));
}

// Each category pill, chosen, takes its category's colour.
TEST(LogPage, EachCategoryPillTakesItsColour) {
  Rig r;
  const std::pair<const char*, const char*> colours[] = {
      {"all", "#6cb6ff"}, {"hosting", "#3aa07a"},  {"mining", "#e09f3e"}, {"beast", "#2fa0c8"},
      {"pet", "#d0509a"}, {"shortcut", "#2f7ee0"}, {"system", "#94a3b8"},
  };
  for (const auto& [key, colour] : colours) {
    r.page->category_button(key)->click();
    EXPECT_NE(r.page->category_button(key)->styleSheet().indexOf(colour, 0, Qt::CaseInsensitive), -1)
        << key << ": " << r.page->category_button(key)->styleSheet().toStdString();
  }
}

TEST(LogPage, PillWidthsCountCodePoints) {
  EXPECT_EQ(pill_width("", 48), 48);
  EXPECT_EQ(pill_width("全部", 48), 48);
  EXPECT_EQ(pill_width("全部 12", 48), 63);
  EXPECT_EQ(pill_width("abc"), 54);
  EXPECT_EQ(pill_width("\x7f\u0080", 0), 18 + 7 + 12);
  EXPECT_EQ(count_text(999), "999");
  EXPECT_EQ(count_text(1000), "999+");
}

TEST(LogPage, KeepsFiveThousandEntriesRendersTheLastThousandAndAppendsUpToTwelveHundred) {
  Rig r;
  for (int i = 0; i < 5001; ++i) r.page->log("第 " + std::to_string(i + 1) + " 行");
  r.drain();
  ASSERT_EQ(r.page->log_entries().size(), LOG_ENTRIES_KEPT);
  EXPECT_EQ(r.page->log_entries().front()->seq, 2);
  // The tenth batch rebuilt the last 1000; the 5001st line was appended.
  EXPECT_EQ(r.page->visible_entries().size(), LOG_RENDER_LIMIT + 1);
  EXPECT_EQ(r.page->visible_entries().back()->seq, 5001);
  EXPECT_EQ(r.lines(), static_cast<int>(LOG_RENDER_LIMIT + 1));

  const int renders = r.page->full_renders();
  for (int i = 0; i < 199; ++i) r.page->log("追加");
  r.poll();
  EXPECT_EQ(r.page->full_renders(), renders);  // 1001 + 199 = 1200: appended
  EXPECT_EQ(r.page->visible_entries().size(), 1200u);
  EXPECT_EQ(r.lines(), 1200);
  r.page->log("再多一行");
  r.poll();
  EXPECT_EQ(r.page->full_renders(), renders + 1);  // 1201: rebuilt
  EXPECT_EQ(r.page->visible_entries().size(), LOG_RENDER_LIMIT);
}

TEST(LogPage, NewLinesThatMatchNothingOnlyRefreshTheCounters) {
  Rig r;
  for (const auto& l : MIXED) r.page->log(l);
  r.poll();
  r.page->category_button("mining")->click();
  const int renders = r.page->full_renders();
  r.page->log("[托管][Emu-A] 已领取");
  r.poll();
  EXPECT_EQ(r.page->full_renders(), renders);
  EXPECT_EQ(r.page->visible_entries().size(), 1u);
  EXPECT_EQ(r.page->stats_label()->text(), "显示 1 / 共 8 条 · 关键 6 · 异常 2");
}

TEST(LogPage, APollThatThrowsIsLoggedAndTheNextPollStillRuns) {
  Rig r;
  int faults = 1;
  r.page->poll_fault = [&] {
    if (faults-- > 0) throw std::runtime_error("boom");
  };
  r.page->log("第一行");
  r.poll();
  EXPECT_TRUE(r.page->log_entries().empty());
  r.poll();
  EXPECT_EQ(r.page->log_entries().size(), 1u);
  EXPECT_EQ(r.sched.pending(), 1u);
}

TEST(LogPage, AStalledPageKeepsEveryQueuedLine) {
  Rig r;
  for (int i = 0; i < 30000; ++i) r.page->log("x");
  EXPECT_EQ(r.page->queued(), 30000u);
  r.poll();
  EXPECT_EQ(r.page->queued(), 30000u - LOG_POLL_BATCH);
}

// The fragments of the text that carry the search-hit colours.
std::vector<QTextFragment> search_marks(QTextDocument* doc) {
  const QColor hit("#5a4312");
  std::vector<QTextFragment> out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().background().color() == hit) out.push_back(it.fragment());
  return out;
}

TEST(LogPage, SearchHitsAreMarkedCaseInsensitivelyWithoutOverlap) {
  Rig r;
  const QString shown = r.search("FOO foo Foo aaa", "foo aa");
  std::vector<int> marked;
  for (const QTextFragment& f : search_marks(r.page->log_box()->document()))
    for (int i = 0; i < f.length(); ++i) marked.push_back(f.position() + i);
  const int foo = static_cast<int>(shown.indexOf("FOO"));
  const int aaa = static_cast<int>(shown.indexOf("aaa"));
  std::vector<int> want;
  for (int start : {foo, foo + 4, foo + 8})
    for (int i = 0; i < 3; ++i) want.push_back(start + i);
  want.push_back(aaa);
  want.push_back(aaa + 1);
  EXPECT_EQ(marked, want);
}

// A letter whose lower case is longer than itself ("İ" lowers to two code
// points) ahead of a hit: the hit is marked where it stands on the line.
TEST(LogPage, AHitAfterALetterThatLowersLongerIsMarkedWhereItStands) {
  Rig r;
  const QString shown = r.search("İİ 角色 foo", "foo");
  QString marked;
  for (const QTextFragment& f : search_marks(r.page->log_box()->document())) marked += f.text();
  EXPECT_EQ(marked, "foo");
  EXPECT_TRUE(shown.contains("İİ 角色 foo"));
}

// The words are found in the line as lower-cased, not by a looser
// case-insensitive match: the capital sigma at the end of a word lowers to
// the final sigma and the micro sign stays itself, so neither is a hit for
// the small sigma or mu. A letter that lowers longer ahead of a hit, or a
// character beyond the basic plane, does not move the mark.
TEST(LogPage, SearchHitsAreTheWordsOfTheLowerCasedLine) {
  struct Case {
    std::string message;
    QString query;
    QString marked;
  };
  const Case cases[] = {
      {"ΟΔΟΣ σ", "σ", "σ"},
      {"µ μ", "µ", "µ"},
      {"İ ΟΔΟΣ σ", "σ", "σ"},
      {"😀 foo FOO", "foo", "fooFOO"},
      {"Straße STRASSE", "strasse", "STRASSE"},
  };
  for (const Case& c : cases) {
    Rig r;
    const QString shown = r.search(c.message, c.query);
    ASSERT_TRUE(shown.endsWith(QString::fromStdString(c.message))) << c.message;
    QString marked;
    for (const QTextFragment& f : search_marks(r.page->log_box()->document())) marked += f.text();
    EXPECT_EQ(marked, c.marked) << c.message;
  }
}

TEST(LogPage, CopyTakesWhatThePageShows) {
  Rig r;
  QApplication::clipboard()->setText("unchanged");
  r.page->_copy_filtered_logs();
  EXPECT_EQ(QApplication::clipboard()->text(), "unchanged");
  EXPECT_TRUE(r.toast_says("当前没有可复制的日志"));
  for (const auto& l : MIXED) r.page->log(l);
  r.poll();
  r.page->category_button("hosting")->click();
  r.page->copy_button()->click();
  const QString copied = QApplication::clipboard()->text();
  ASSERT_EQ(r.page->visible_entries().size(), 2u);
  // One line break between the two, none after the last.
  EXPECT_EQ(copied.toStdString(),
            r.page->visible_entries()[0]->formatted + "\n" + r.page->visible_entries()[1]->formatted);
  EXPECT_TRUE(copied.contains("[托管] [Emu-A · 角色乙] 领取失败，稍后重试"));
  EXPECT_TRUE(r.toast_says("已复制 2 条日志"));
}

TEST(LogPage, TheLogFolderIsCreatedBeforeItIsOpened) {
  os_bridge::ScopedSimDesktop desk;
  Rig r;
  r.page->dir_button()->click();
  const auto asked = desk->shell_requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].file, common::path_utf8(r.dir / "logs"));
  EXPECT_EQ(asked[0].operation, "") << "the shell's default action";
  EXPECT_TRUE(std::filesystem::is_directory(r.dir / "logs"));
  EXPECT_FALSE(r.toast_says("无法打开日志目录")) << "an open folder says nothing";

  std::filesystem::remove_all(r.dir / "logs");
  std::ofstream(r.dir / "logs") << "a file in the way";
  r.page->_open_log_dir();
  EXPECT_EQ(desk->shell_requests().size(), 1u);
  std::error_code in_the_way;
  std::filesystem::create_directories(r.dir / "logs", in_the_way);
  ASSERT_TRUE(in_the_way);
  EXPECT_TRUE(r.toast_says(QString::fromStdString("无法打开日志目录：" + in_the_way.message())));
}

// A folder the shell would not open: the system's own reason and its code.
TEST(LogPage, TheShellsRefusalToOpenTheLogFolderSaysTheSystemsReason) {
  struct Case {
    std::optional<os_bridge::SimDesktop::ShellRefusal> refusal;  // none: no simulated desktop at all
    std::string toast;
  };
  const Case cases[] = {
      {os_bridge::SimDesktop::ShellRefusal{3, 3}, "无法打开日志目录：系统找不到指定的路径。（错误代码 3）"},
      {os_bridge::SimDesktop::ShellRefusal{5, 5}, "无法打开日志目录：拒绝访问。（错误代码 5）"},
      {os_bridge::SimDesktop::ShellRefusal{31, 0},
       "无法打开日志目录：没有应用程序与此操作的指定文件有关联。（错误代码 1155）"},
      // The desktop Qt knows (offscreen: none) answers only that it could not.
      {std::nullopt, "无法打开日志目录：系统未能打开文件夹"},
  };
  for (const Case& c : cases) {
    std::optional<os_bridge::ScopedSimDesktop> desk;
    std::optional<os_bridge::ScopedNoWin32> no_shell;
    if (c.refusal) {
      desk.emplace();
      (*desk)->set_shell_refusal(c.refusal);
    } else {
      no_shell.emplace();
    }
    Rig r;
    r.page->dir_button()->click();
    EXPECT_TRUE(r.toast_says(QString::fromStdString(c.toast))) << c.toast;
    if (desk) {
      EXPECT_EQ((*desk)->shell_requests().size(), 1u);
    }
  }
}

TEST(LogPage, FollowKeepsTheNewestLineInViewOnlyForAReaderAtTheBottom) {
  Rig r;
  r.page_widget->show();
  for (int i = 0; i < 100; ++i) r.page->log("行 " + std::to_string(i));
  r.poll();
  QScrollBar* bar = r.page->log_box()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());  // followed the full render

  r.page->log("新的一行");
  r.poll();
  EXPECT_EQ(bar->value(), bar->maximum());  // was at the bottom: follows

  bar->setValue(0);  // the reader scrolled up
  r.page->log("又一行");
  r.poll();
  EXPECT_EQ(bar->value(), 0);

  r.page->follow_box()->setChecked(false);
  EXPECT_EQ(bar->value(), 0);  // switching off leaves the view
  bar->setValue(bar->maximum());
  r.page->log("不跟随");
  r.poll();
  EXPECT_LT(bar->value(), bar->maximum());

  r.page->follow_box()->setChecked(true);  // switching on jumps to the end
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(LogPage, FollowScrollsAReaderAboveTheBottomOnlyWhileTwentyOrFewerAreShown) {
  Rig r;
  // A short box, so that a few lines already overflow it.
  r.page_widget->resize(900, 200);
  r.page_widget->show();
  for (int i = 0; i < 10; ++i) r.page->log("行 " + std::to_string(i));
  r.poll();
  QScrollBar* bar = r.page->log_box()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(0);
  r.page->log("第十一行");
  r.poll();
  ASSERT_EQ(r.page->visible_entries().size(), 11u);
  EXPECT_EQ(bar->value(), bar->maximum());  // 11 shown: follows though scrolled up

  for (int i = 0; i < 8; ++i) r.page->log("到十九行");
  r.poll();
  ASSERT_EQ(r.page->visible_entries().size(), 19u);
  bar->setValue(0);
  r.page->log("第二十行");
  r.poll();
  ASSERT_EQ(r.page->visible_entries().size(), 20u);
  EXPECT_EQ(bar->value(), bar->maximum());  // 20 shown: still follows

  bar->setValue(0);
  r.page->log("第二十一行");
  r.poll();
  ASSERT_EQ(r.page->visible_entries().size(), 21u);
  EXPECT_EQ(bar->value(), 0);  // 21 shown: the reader keeps the view
}

TEST(LogPage, AReaderCountsAsAtTheBottomFromNinetyEightAndAHalfPercent) {
  Rig r;
  r.page_widget->show();
  for (int i = 0; i < 400; ++i) r.page->log("行 " + std::to_string(i));
  r.drain();
  QScrollBar* bar = r.page->log_box()->verticalScrollBar();
  // The share of the text above the visible area's bottom edge.
  const auto place = [&](double share) {
    const double whole = bar->maximum() + bar->pageStep();
    bar->setValue(static_cast<int>(std::ceil(share * whole)) - bar->pageStep());
    return (bar->value() + bar->pageStep()) / whole;
  };
  ASSERT_GE(place(0.985), 0.985);
  ASSERT_LT(place(0.985), 0.99);
  r.page->log("在底部附近");
  r.poll();
  EXPECT_EQ(bar->value(), bar->maximum());

  ASSERT_LT(place(0.95), 0.985);
  const int kept = bar->value();
  r.page->log("读者在上面");
  r.poll();
  EXPECT_EQ(bar->value(), kept);
}

TEST(LogPage, WithoutFollowARebuildKeepsTheReadersShareOfTheText) {
  Rig r;
  r.page_widget->show();
  for (int i = 0; i < 400; ++i) r.page->log("行 " + std::to_string(i));
  r.drain();
  r.page->follow_box()->setChecked(false);
  QScrollBar* bar = r.page->log_box()->verticalScrollBar();
  bar->setValue(bar->maximum() / 3);
  const double share = double(bar->value()) / (bar->maximum() + bar->pageStep());
  r.page->_render_filtered_logs(true);
  EXPECT_NEAR(double(bar->value()) / (bar->maximum() + bar->pageStep()), share, 0.001);
}

TEST(LogPage, TheAnomalyButtonTurnsAnyOtherModeIntoAnomaliesAndIsColouredByIt) {
  Rig r;
  const auto& pal = frontdesk::look::run_palette();
  const auto styled = [&](const std::string& fill, const std::string& text, const std::string& border) {
    const QString sheet = r.page->anomaly_button()->styleSheet();
    return sheet.contains(QString::fromStdString("background:" + fill + ";color:" + text)) &&
           sheet.contains(QString::fromStdString("border:1px solid " + border));
  };
  EXPECT_TRUE(styled(pal.BTN_SEC, pal.TXT_MUTED, pal.BTN_SEC_BORDER));
  r.page->log("[托管][Emu-A] 已领取 每日奖励");
  r.poll();
  r.page->level_button("仅看关键")->click();
  r.page->anomaly_button()->click();
  EXPECT_TRUE(r.page->level_button("仅看异常")->isChecked());
  // No anomaly held, but the filter is on.
  EXPECT_EQ(r.page->anomaly_button()->text(), "异常 0");
  EXPECT_TRUE(styled(pal.WARN_BG, pal.TXT_WARN, pal.TXT_WARN));
  EXPECT_EQ(r.text(), "当前筛选条件下暂无匹配日志");
  r.page->anomaly_button()->click();
  EXPECT_TRUE(r.page->level_button("全部级别")->isChecked());
  r.page->log("[托管][Emu-A] 领取失败，稍后重试");
  r.poll();
  EXPECT_EQ(r.page->anomaly_button()->text(), "异常 1");
  EXPECT_TRUE(styled(pal.WARN_BG, pal.TXT_WARN, pal.WARN_BORDER));
}

TEST(LogPage, AScopeNoHeldEntryNamesAnyMoreFallsBackToEveryScope) {
  Rig r;
  r.page->log("[托管][Emu-A] 已领取 每日奖励");
  r.poll();
  QComboBox* scopes = r.page->scope_menu();
  scopes->setCurrentIndex(scopes->findText("Emu-A"));
  emit scopes->activated(scopes->currentIndex());
  ASSERT_EQ(scopes->currentText(), "Emu-A");
  // Emu-A's line falls out of the 5000 held; Emu-B stays.
  for (std::size_t i = 0; i < LOG_ENTRIES_KEPT; ++i) r.page->log("[托管][Emu-B] 派出队伍");
  r.drain();
  EXPECT_EQ(scopes->count(), 2);
  EXPECT_EQ(scopes->currentText(), "全部窗口/账号");
  EXPECT_EQ(r.page->_current_log_filters().scope, "全部窗口/账号");
  r.page->clear_button()->click();
  EXPECT_EQ(scopes->count(), 1);
  EXPECT_EQ(scopes->currentText(), "全部窗口/账号");
}

TEST(LogPage, ClearingKeepsQueuedLinesAndTheSequence) {
  Rig r;
  r.page->log("一");
  r.poll();
  r.page->log("二");
  r.page->clear_button()->click();
  EXPECT_TRUE(r.page->log_entries().empty());
  EXPECT_EQ(r.text(), "暂无日志");
  r.poll();
  ASSERT_EQ(r.page->log_entries().size(), 1u);
  EXPECT_EQ(r.page->log_entries()[0]->seq, 2);
}

TEST(LogPage, BeforeThePageIsBuiltEntriesAreHeldAndShownOnBuild) {
  Rig r(false);
  for (const auto& l : MIXED) r.page->log(l);
  r.poll();
  EXPECT_EQ(r.page->log_entries().size(), MIXED.size());
  EXPECT_EQ(r.page->_current_log_filters(), journal_hub::LogFilters{});
  r.page->build(r.page_widget);
  EXPECT_EQ(r.lines(), static_cast<int>(MIXED.size()));
  EXPECT_EQ(r.page->category_button("all")->text(), "全部 7");
}

TEST(LogPage, EachLineHasTwoPixelsAboveAndBelowAndTheLinesItWrapsIntoNone) {
  Rig r;
  r.window.show();
  std::string wrapping = "[托管][Emu-A] 长消息";
  for (int i = 0; i < 60; ++i) wrapping += " word" + std::to_string(i);
  for (const std::string& l : {std::string("[托管][Emu-A] 第一行"), wrapping, std::string("[托管][Emu-A] 第三行")})
    r.page->log(l);
  r.poll();
  QTextDocument* doc = r.page->log_box()->document();
  const QSizeF size = doc->documentLayout()->documentSize();
  ASSERT_EQ(doc->blockCount(), 3);
  const QTextBlock first = doc->begin();
  const QTextBlock wrapped = first.next();
  const QTextBlock last = wrapped.next();
  ASSERT_GT(wrapped.layout()->lineCount(), 2);
  // The font's line height, which the layout puts on whole pixels.
  const qreal font_line = QFontMetricsF(r.page->log_box()->font()).height();
  const qreal line = first.layout()->lineAt(0).height();
  EXPECT_GE(line, font_line);
  EXPECT_LT(line, font_line + 1);
  const qreal margin = doc->documentMargin();
  const auto top = [](const QTextBlock& b) { return b.layout()->position().y(); };
  const auto bottom = [](const QTextBlock& b) {
    return b.layout()->position().y() + b.layout()->boundingRect().height();
  };
  ASSERT_EQ(first.layout()->lineCount(), 1);
  EXPECT_NEAR(top(first), margin + 2, 0.01);
  EXPECT_NEAR(top(wrapped) - top(first), line + 4, 0.01);  // a one-line entry: its line and 2 + 2
  for (int i = 1; i < wrapped.layout()->lineCount(); ++i)
    EXPECT_NEAR(wrapped.layout()->lineAt(i).y() - wrapped.layout()->lineAt(i - 1).y(), line, 0.01) << i;
  EXPECT_NEAR(top(last) - bottom(wrapped), 4, 0.01);
  EXPECT_NEAR(size.height() - bottom(last), 2 + margin, 0.01);
  // The same after lines are appended to what is shown.
  r.page->log("[托管][Emu-A] 第四行");
  r.poll();
  ASSERT_EQ(doc->blockCount(), 4);
  EXPECT_NEAR(top(last.next()) - top(last), line + 4, 0.01);
  EXPECT_NEAR(doc->documentLayout()->documentSize().height() - bottom(last.next()), 2 + margin, 0.01);
  r.page_widget->setStyleSheet(QString::fromStdString("background:" + frontdesk::look::run_palette().CONTENT_BG + ";"));
  EXPECT_TRUE(r.page_widget->grab().save(QString::fromStdString(testkit::picture_file("log_page_line_spacing.png"))));
}

TEST(LogPage, TheFooterControlsHaveTheirWidths) {
  Rig r;
  r.window.show();
  EXPECT_EQ(r.page->follow_box()->width(), 76);
  EXPECT_EQ(testkit::check_box_size(r.page->follow_box()), QSize(16, 16));
  EXPECT_EQ(r.page->copy_button()->width(), 76);
  EXPECT_EQ(r.page->dir_button()->width(), 76);
  EXPECT_EQ(r.page->clear_button()->width(), 56);
}

// The importance choice is one segmented control 30 px high: its levels
// stand flush, and the row's next control comes 8 px after it.
TEST(LogPage, TheLevelChoiceIsOneSegmentedControlThirtyHigh) {
  Rig r;
  r.window.show();
  int right = -1;
  for (const char* mode : {"全部级别", "仅看关键", "仅看异常"}) {
    QPushButton* b = r.page->level_button(mode);
    ASSERT_NE(b, nullptr) << mode;
    EXPECT_EQ(b->height(), 30) << mode;
    const QPoint at = b->mapTo(r.page_widget, QPoint(0, 0));
    if (right >= 0) {
      EXPECT_EQ(at.x(), right) << mode;
    }
    right = at.x() + b->width();
  }
  EXPECT_EQ(r.page->scope_menu()->mapTo(r.page_widget, QPoint(0, 0)).x(), right + 8);
  // The scope menu and its drop-down list both in the small font.
  EXPECT_EQ(r.page->scope_menu()->font().toString(), frontdesk::look::ui_font(12).toString());
  EXPECT_EQ(r.page->scope_menu()->view()->font().toString(), r.page->scope_menu()->font().toString());
  EXPECT_TRUE(r.page->anomaly_button()->toolTip().isEmpty());
}

TEST(LogPage, ShotOfMixedLines) {
  Rig r;
  for (int round = 0; round < 3; ++round)
    for (const auto& l : MIXED) r.page->log(l);
  r.poll();
  r.page_widget->resize(940, 560);
  r.window.resize(940, 560);
  r.page_widget->setStyleSheet(QString::fromStdString("background:" + frontdesk::look::run_palette().CONTENT_BG + ";"));
  r.type("emu-a");
  r.sched.advance(LOG_SEARCH_DELAY_MS);
  r.page->_clear_log_search();
  r.page->anomaly_button()->click();
  r.page->anomaly_button()->click();
  const auto shots = std::filesystem::path("shots");
  std::filesystem::create_directories(shots);
  EXPECT_TRUE(r.page_widget->grab().save(QString::fromStdString((shots / "log_page.png").string())));
}

}  // namespace
