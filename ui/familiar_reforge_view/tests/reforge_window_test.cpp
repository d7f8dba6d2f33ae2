// The refine window over a fake program: the start checks and their boxes
// (a roll limit that is negative or fractional is refused, never unlimited),
// picks by clicks in both modes, the stored preferences, the window choice,
// the status strip before any run and the state line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include "familiar_reforge/refine_reading.h"
#include "familiar_reforge_view/bar_canvas.h"
#include "familiar_reforge_view/reforge_window.h"
#include "os_bridge/detail/bindings.h"
#include "ui_kit/kit.h"
#include "ui_kit/status_strip.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using familiar_reforge_view::FamiliarReforgeWindow;
using familiar_reforge_view::Json;

QApplication& app() {
  static int argc = 1;
  static char name[] = "reforge_window_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

struct FakeHost : familiar_reforge_view::ReforgeHost {
  Json settings = Json::object();
  bool active = false;
  std::vector<Json> starts;
  std::vector<std::string> boxes, lines;
  std::vector<familiar_reforge_view::WindowEntry> windows{{"MuMu-1", 540, 960, 11, true},
                                                          {"MuMu-2", 540, 960, 12, true}};
  std::optional<std::string> choice;
  int resets = 0;
  Json pet_settings() const override { return settings; }
  void set_pet_settings(Json r) override { settings = std::move(r); }
  int saves = 0;
  bool save_settings() override {
    ++saves;
    return true;
  }
  bool pet_active() const override { return active; }
  std::optional<familiar_reforge_view::PetStats> stats;
  std::optional<std::string> stats_fail;  // what asking for the statistics throws
  std::optional<familiar_reforge_view::PetStats> pet_stats() const override {
    if (stats_fail) throw std::runtime_error(*stats_fail);
    return stats;
  }
  std::vector<familiar_reforge_view::WindowEntry> list_windows() const override { return windows; }
  std::string main_title;
  std::string main_window_title() const override { return main_title; }
  std::optional<std::string> pet_target_title() const override {
    if (choice && !choice->empty()) return choice;
    if (settings.contains("pet_window_title")) return settings["pet_window_title"].get<std::string>();
    return std::nullopt;
  }
  void window_choice_changed(std::optional<std::string> t) override { choice = std::move(t); }
  void pet_reset_bg_cache() override { ++resets; }
  int forgets = 0;
  void forget_bg_failures() override { ++forgets; }
  void log(const std::string& l) override { lines.push_back(l); }
  bool accept = true;
  bool start_familiar_reforge(const Json& p) override {
    starts.push_back(p);
    return accept;
  }
  int stops = 0;
  void stop_familiar_reforge() override { ++stops; }
  std::optional<std::string> ocr_down;
  std::optional<std::string> ocr_unavailable() const override { return ocr_down; }
  int reads = 0;
  std::function<void()> on_read;
  std::optional<familiar_reforge_view::ReadResult> answer;  // none: the capture fails
  void read_pet_async(std::function<void(familiar_reforge_view::ReadResult)> done) override {
    ++reads;
    if (on_read) on_read();
    familiar_reforge_view::ReadResult r;
    r.error = "抓不到模拟器画面";
    if (answer) r = *answer;
    post([done, r] { done(r); });
  }
  struct Guide {
    std::string scene, feature;
    QWidget* parent;
    std::function<void()> on_background;
  };
  std::vector<Guide> guides;
  void guide_permission(const std::string& scene, const std::string& feature, QWidget* parent,
                        std::function<void()> on_background) override {
    guides.push_back({scene, feature, parent, std::move(on_background)});
  }
  std::string hotkey;
  bool hotkey_fails = false;  // the window's build meets an error
  std::string pet_hotkey() const override {
    if (hotkey_fails) throw std::runtime_error("no hotkey record");
    return hotkey;
  }
  void set_pet_hotkey(const std::string&) override {}
  os_bridge::KeyboardModule* keyboard() override { return nullptr; }
  void post(std::function<void()> fn) override { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); }
  // Runs while a box is open: the box closes when it returns.
  std::function<void()> while_open;
  void message(QWidget*, const std::string&, const std::string& text, bool) override {
    boxes.push_back(text);
    if (while_open) while_open();
  }
  std::vector<QWidget*> closed;
  void on_window_closed(QWidget* w) override { closed.push_back(w); }
  // The size the program's fitting sets for a wanted one: as the program
  // does, at most 80 px under the screen, never under 420.
  std::function<QSize(QSize)> fit = [](QSize want) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    return QSize(std::min(want.width(), std::max(420, screen.width() - 80)),
                 std::min(want.height(), std::max(420, screen.height() - 80)));
  };
  std::vector<QSize> fitted;
  QSize fit_dialog_geometry(QWidget* window, QSize want) override {
    fitted.push_back(want);
    const QSize size = fit(want);
    window->resize(size);
    return size;
  }
  bool placing_fails = false;
  std::function<void()> placed;
  void place_window(QWidget*) override {
    if (placing_fails) throw std::runtime_error("no screen");
    if (placed) placed();
  }
};

struct Rig {
  FakeHost host;
  std::unique_ptr<FamiliarReforgeWindow> w;
  explicit Rig(Json settings = Json::object()) {
    app();
    host.settings = std::move(settings);
    w = std::make_unique<FamiliarReforgeWindow>(nullptr, host);
    testkit::wait_until([this] { return w->btn_start() != nullptr; }, testkit::WAIT_BOUND, [] { QTest::qWait(5); });
  }
  void click_bar(int i) { QTest::mouseClick(w->attr_rows()[i].frame, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20)); }
  // The window reads the screen once shortly after it opens: on a loaded
  // machine its answer could come in the middle of a test.
  bool opening_read_done() {
    return testkit::wait_until([this] { return host.reads >= 1 && !w->reading(); }, testkit::WAIT_BOUND,
                               [] { QApplication::processEvents(); });
  }
};

TEST(ReforgeWindow, TheStartChecksRefuseWithTheirBoxAndStartNothing) {
  struct Case {
    std::string mode;
    std::vector<int> bars;
    std::string delay, limit, box;
  };
  const std::vector<Case> cases = {
      {"单洗", {}, "0.6", "0", "单洗 需要勾选 1 条属性，当前勾选了 0 条。"},
      {"双洗", {1}, "0.6", "0", "双洗 需要勾选 2 条属性，当前勾选了 1 条。"},
      {"单洗", {2}, "", "0", "结果等待时间必须是数字"},
      {"单洗", {2}, "-1", "0", "结果等待时间不能为负数"},
      {"单洗", {2}, "0.6", "", "最多洗炼次数必须是整数"},
      {"单洗", {2}, "0.6", "x", "最多洗炼次数必须是整数"},
      {"单洗", {2}, "0.6", "-2", "最多洗炼次数不能为负数"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    Rig r;
    ASSERT_NE(r.w->btn_start(), nullptr);
    QTest::mouseClick(r.w->mode_button(c.mode), Qt::LeftButton);
    for (int b : c.bars) r.click_bar(b);
    r.w->e_delay()->setText(QString::fromStdString(c.delay));
    r.w->e_max()->setText(QString::fromStdString(c.limit));
    QTest::mouseClick(r.w->btn_start(), Qt::LeftButton);
    ASSERT_FALSE(r.host.boxes.empty());
    EXPECT_EQ(r.host.boxes.back(), c.box);
    EXPECT_TRUE(r.host.starts.empty());
  }
}

// A press anywhere on a bar picks its attribute, and again unpicks it: on
// the bar's own frame, its pick mark, its tier badge, its name, its values,
// its goal badge or its progress line.
TEST(ReforgeWindow, APressAnywhereOnABarPicksItsAttribute) {
  Rig r;
  const auto& row = r.w->attr_rows()[2];
  const std::vector<std::pair<const char*, QWidget*>> parts = {
      {"frame", row.frame}, {"pick mark", row.sel}, {"tier badge", row.badge}, {"name", row.name},
      {"value", row.cur},   {"cap", row.cap},       {"goal", row.goal},        {"progress line", row.canvas}};
  for (const auto& [what, w] : parts) {
    ASSERT_NE(w, nullptr) << what;
    EXPECT_TRUE(w->isVisible()) << what;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    EXPECT_EQ(r.w->_picked(), std::vector<int>{2}) << what;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_TRUE(r.w->_picked().empty()) << what;
  }
  // The name of another bar picks that bar.
  QTest::mouseClick(r.w->attr_rows()[4].name, Qt::LeftButton);
  EXPECT_EQ(r.w->_picked(), std::vector<int>{4});
}

// Right after the window opens, before any run: the live record's gain card
// shows its heading above its placeholder, both muted; the best line and
// the history box are empty, and the box takes no typing.
TEST(ReforgeWindow, TheLiveRecordOpensWithItsHeadingAndPlaceholder) {
  Rig r;
  auto* gain = r.w->findChild<QFrame*>("pet_gain_card");
  ASSERT_NE(gain, nullptr);
  std::vector<std::string> texts;
  for (QLabel* l : gain->findChildren<QLabel*>()) {
    if (!l->isVisible()) continue;
    texts.push_back(l->text().toStdString());
    EXPECT_NE(l->styleSheet().toStdString().find("color:" + ui_kit::palette_value("TXT_MUTED", "#6b7280")),
              std::string::npos)
        << l->text().toStdString();
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"累计属性变化", "开始洗炼后显示累计变化"}));
  EXPECT_TRUE(r.w->lbl_best()->text().isEmpty());
  EXPECT_TRUE(r.w->hist_box()->toPlainText().isEmpty());
  EXPECT_TRUE(r.w->hist_box()->isReadOnly());
}

TEST(ReforgeWindow, AValidStartStoresThePreferencesAndHandsThemOverFromTheButton) {
  Rig r;
  QTest::mouseClick(r.w->mode_button("双洗"), Qt::LeftButton);
  r.click_bar(4);
  r.click_bar(1);
  r.click_bar(3);  // the oldest pick (4) gives way
  EXPECT_EQ(r.w->_picked(), (std::vector<int>{1, 3}));
  QTest::mouseClick(r.w->tier_button("orange"), Qt::LeftButton);
  r.w->e_delay()->setText(" 1.5 ");
  r.w->e_max()->setText("12");
  QTest::mouseClick(r.w->btn_start(), Qt::LeftButton);
  ASSERT_EQ(r.host.starts.size(), 1u) << (r.host.boxes.empty() ? "" : r.host.boxes.back());
  const Json& p = r.host.starts[0];
  EXPECT_EQ(p["pet_mode"], "双洗");
  EXPECT_EQ(p["pet_picks"], Json::array({1, 3}));
  EXPECT_EQ(p["pet_target_tier"], "orange");
  EXPECT_EQ(p["pet_delay"], 1.5);
  EXPECT_EQ(p["pet_max_rolls"], 12);
  EXPECT_EQ(p["_from_ui"], true);
  EXPECT_EQ(p["pet_window_title"], "MuMu-1");
  EXPECT_EQ(r.host.settings["pet_picks"], Json::array({1, 3}));
  EXPECT_FALSE(r.host.settings.contains("_from_ui"));
  // The stored preferences come back in a new window.
  Rig again(r.host.settings);
  EXPECT_EQ(again.w->_picked(), (std::vector<int>{1, 3}));
  EXPECT_EQ(again.w->mode(), "双洗");
  EXPECT_EQ(again.w->target_tier(), "orange");
  EXPECT_EQ(again.w->e_delay()->text().toStdString(), "1.5");
  EXPECT_EQ(again.w->mode_hint()->text().toStdString(), "已选：盾兵生命值、矛兵生命值");
}

TEST(ReforgeWindow, StoredNumbersComeBackInTheirTextForm) {
  Rig r(Json{{"pet_delay", 1.0}, {"pet_max_rolls", 0}});
  EXPECT_EQ(r.w->e_delay()->text().toStdString(), "1.0");
  EXPECT_EQ(r.w->e_max()->text().toStdString(), "0");
  Rig s(Json{{"pet_delay", 0.6}, {"pet_max_rolls", 12}});
  EXPECT_EQ(s.w->e_delay()->text().toStdString(), "0.6");
  EXPECT_EQ(s.w->e_max()->text().toStdString(), "12");
  Rig t(Json{{"pet_delay", true}, {"pet_max_rolls", Json::parse("18446744073709551616")}});
  EXPECT_EQ(t.w->e_delay()->text().toStdString(), "True");
  EXPECT_EQ(t.w->e_max()->text().toStdString(), "18446744073709551616");
}

TEST(ReforgeWindow, TheButtonTruncatesTheRollLimitTowardZero) {
  for (const auto& [text, rolls] :
       std::vector<std::pair<std::string, long long>>{{"3.9", 3}, {"-0.5", 0}, {" 7 ", 7}}) {
    SCOPED_TRACE(text);
    Rig r;
    r.click_bar(0);
    r.w->e_max()->setText(QString::fromStdString(text));
    QTest::mouseClick(r.w->btn_start(), Qt::LeftButton);
    EXPECT_TRUE(r.host.boxes.empty()) << r.host.boxes.front();
    ASSERT_EQ(r.host.starts.size(), 1u);
    EXPECT_EQ(r.host.starts[0]["pet_max_rolls"], rolls);
    EXPECT_EQ(r.host.starts[0]["_from_ui"], true);
  }
}

TEST(ReforgeWindow, TheToggleKeyClampsANegativeLimitAndRefusesAFraction) {
  {
    Rig r;
    r.click_bar(0);
    r.w->e_max()->setText("2.5");
    r.w->e_delay()->setText("-1");
    r.w->start_from_hotkey();
    EXPECT_TRUE(r.host.starts.empty());
    EXPECT_TRUE(r.host.boxes.empty()) << "the key shows no box";
    EXPECT_EQ(r.host.lines.back(), "[宠物洗炼] 启停键: 节奏/次数填的不是数字");
  }
  for (const char* limit : {"-3", "", "-99999999999999999999"}) {
    SCOPED_TRACE(limit);
    Rig ok;
    ok.click_bar(0);
    ok.w->e_max()->setText(limit);
    ok.w->e_delay()->setText("-1");
    ok.w->start_from_hotkey();
    ASSERT_EQ(ok.host.starts.size(), 1u);
    EXPECT_EQ(ok.host.starts[0]["pet_max_rolls"], 0);
    EXPECT_EQ(ok.host.starts[0]["pet_delay"], 0.0);
    EXPECT_EQ(ok.host.starts[0]["_from_ui"], false);
  }
}

// The start button and the toggle key read the same typed numbers the same
// way: digits of any script, a sign and blanks around them.
TEST(ReforgeWindow, BothStartsReadTheTypedNumbersAlike) {
  const struct {
    const char *wait, *limit;
    double delay;
    long long rolls;
  } cases[] = {
      {"0.6", "５", 0.6, 5},
      {"+0.6", "5", 0.6, 5},
      {" ０.６ ", "+5", 0.6, 5},
      {"1", " １２ ", 1.0, 12},
      {"+1.5", "+０", 1.5, 0},
      // More digits than a count holds: the largest count, not "no number".
      {"0.6", "99999999999999999999", 0.6, std::numeric_limits<long long>::max()},
      // Underscores between digits are part of the number.
      {"0.6_5", "1_0", 0.65, 10},
      {"1_0", "\u3000１_２\u3000", 10.0, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.wait) + " / " + c.limit);
    for (bool key : {false, true}) {
      Rig r;
      r.click_bar(0);
      r.w->e_delay()->setText(QString::fromUtf8(c.wait));
      r.w->e_max()->setText(QString::fromUtf8(c.limit));
      if (key)
        r.w->start_from_hotkey();
      else
        QTest::mouseClick(r.w->btn_start(), Qt::LeftButton);
      EXPECT_TRUE(r.host.boxes.empty()) << r.host.boxes.front();
      EXPECT_TRUE(r.host.lines.empty()) << r.host.lines.back();
      ASSERT_EQ(r.host.starts.size(), 1u) << (key ? "key" : "button");
      EXPECT_EQ(r.host.starts[0]["pet_delay"], c.delay);
      EXPECT_EQ(r.host.starts[0]["pet_max_rolls"], c.rolls);
    }
  }
  // What is no number stays none on both.
  for (const char* wait : {"++0.6", "+-1", "+", "0.6秒", "0__6", "_6", "6_"}) {
    SCOPED_TRACE(wait);
    Rig button, key;
    for (Rig* r : {&button, &key}) {
      r->click_bar(0);
      r->w->e_delay()->setText(QString::fromUtf8(wait));
    }
    QTest::mouseClick(button.w->btn_start(), Qt::LeftButton);
    key.w->start_from_hotkey();
    EXPECT_EQ(button.host.boxes, std::vector<std::string>{"结果等待时间必须是数字"});
    EXPECT_EQ(key.host.lines, std::vector<std::string>{"[宠物洗炼] 启停键: 节奏/次数填的不是数字"});
    EXPECT_TRUE(button.host.starts.empty() && key.host.starts.empty());
  }
}

// A wait beyond every real number is a number: both starts take it as a wait
// without end (the run's waits then end only on a stop), the largest finite
// wait as it is, and one below every real number is negative: refused by the
// button, 0 from the key. Not-a-number is no negative number: the button
// takes it as it is, the key raises it to 0.
TEST(ReforgeWindow, AWaitBeyondEveryNumberIsAWaitWithoutEndAndTheLargestFiniteWaitIsTaken) {
  {
    Rig button, key;
    for (Rig* r : {&button, &key}) {
      r->click_bar(0);
      r->w->e_delay()->setText(" NaN ");
    }
    QTest::mouseClick(button.w->btn_start(), Qt::LeftButton);
    key.w->start_from_hotkey();
    EXPECT_TRUE(button.host.boxes.empty());
    ASSERT_EQ(button.host.starts.size(), 1u);
    ASSERT_EQ(key.host.starts.size(), 1u);
    EXPECT_TRUE(std::isnan(button.host.starts[0]["pet_delay"].get<double>()));
    EXPECT_EQ(key.host.starts[0]["pet_delay"].get<double>(), 0.0);
  }
  const double endless = std::numeric_limits<double>::infinity();
  for (const auto& [wait, taken] : {std::pair<std::string, double>{"1e999", endless},
                                    {"1" + std::string(400, '0'), endless},
                                    {"inf", endless},
                                    {"+Infinity", endless},
                                    {"1e308", 1e308},
                                    {"1_0.5", 10.5}}) {
    SCOPED_TRACE(wait);
    Rig button, key;
    for (Rig* r : {&button, &key}) {
      r->click_bar(0);
      r->w->e_delay()->setText(QString::fromStdString(wait));
    }
    QTest::mouseClick(button.w->btn_start(), Qt::LeftButton);
    key.w->start_from_hotkey();
    EXPECT_TRUE(button.host.boxes.empty());
    ASSERT_EQ(button.host.starts.size(), 1u);
    ASSERT_EQ(key.host.starts.size(), 1u);
    EXPECT_EQ(button.host.starts[0]["pet_delay"].get<double>(), taken);
    EXPECT_EQ(key.host.starts[0]["pet_delay"].get<double>(), taken);
  }
  Rig below_button, below_key;
  for (Rig* r : {&below_button, &below_key}) {
    r->click_bar(0);
    r->w->e_delay()->setText("-1e999");
  }
  QTest::mouseClick(below_button.w->btn_start(), Qt::LeftButton);
  below_key.w->start_from_hotkey();
  EXPECT_EQ(below_button.host.boxes, std::vector<std::string>{"结果等待时间不能为负数"});
  ASSERT_EQ(below_key.host.starts.size(), 1u);
  EXPECT_EQ(below_key.host.starts[0]["pet_delay"], 0.0);
}

// The window asks the program for 1080 x 760 and keeps at least 900 x 600,
// never more than the size it was given.
TEST(ReforgeWindow, TheLeastSizeIsNineHundredBySixHundredOrTheFittedSize) {
  app();
  const struct {
    QSize fitted, least;
  } cases[] = {{{1080, 760}, {900, 600}},
               {{944, 688}, {900, 600}},
               {{720, 520}, {720, 520}},
               {{950, 580}, {900, 580}},
               {{880, 700}, {880, 600}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fitted.width()) + "x" + std::to_string(c.fitted.height()));
    FakeHost host;
    host.fit = [&c](QSize) { return c.fitted; };
    FamiliarReforgeWindow w(nullptr, host);
    EXPECT_EQ(host.fitted, std::vector<QSize>{QSize(1080, 760)});
    EXPECT_EQ(w.minimumSize(), c.least);
    EXPECT_EQ(w.btn_start(), nullptr) << "nothing is built before the window's first event turn";
  }
}

// The first read starts 200 ms after the build, which has already run the
// first refresh tick: a window opened while a run is active reads with its
// start button already showing the run.
TEST(ReforgeWindow, TheFirstReadComesTwoHundredMillisecondsAfterTheBuildAndItsFirstTick) {
  app();
  FakeHost host;
  host.active = true;
  FamiliarReforgeWindow* win = nullptr;
  QElapsedTimer since;
  std::optional<qint64> read_at;
  std::string start_text;
  host.on_read = [&] {
    if (read_at) return;
    read_at = since.elapsed();
    start_text = win->btn_start()->text().toStdString();
  };
  since.start();
  auto w = std::make_unique<FamiliarReforgeWindow>(nullptr, host);
  win = w.get();
  ASSERT_TRUE(testkit::wait_until([&] { return read_at.has_value(); }, testkit::WAIT_BOUND, [] { QTest::qWait(5); }));
  // The build waits 10 ms, the read 200 ms more; timers never fire early.
  EXPECT_GE(*read_at, 210);
  EXPECT_EQ(start_text, "洗炼中") << "the read came before the first tick";
  EXPECT_EQ(host.reads, 1);
}

TEST(ReforgeWindow, TheWindowChoicePreselectsTheStoredWindowAndAPickIsStored) {
  Rig r(Json{{"pet_window_title", "MuMu-2"}});
  EXPECT_EQ(r.w->selected_pet_window_title(), std::optional<std::string>("MuMu-2"));
  EXPECT_EQ(r.w->pet_win_menu()->currentText().toStdString(), "MuMu-2  (540x960)");
  r.w->_on_pet_win_sel("MuMu-1  (540x960)");
  EXPECT_EQ(r.host.settings["pet_window_title"], "MuMu-1");
  EXPECT_EQ(r.host.resets, 1);
  EXPECT_EQ(r.host.lines.back(), "[宠物洗炼] 已选择窗口: MuMu-1");
  r.host.active = true;
  r.w->_on_pet_win_sel("MuMu-2  (540x960)");
  EXPECT_EQ(r.host.boxes.back(), "请先停止当前洗炼，再切换模拟器窗口");
  EXPECT_EQ(r.host.settings["pet_window_title"], "MuMu-1");
}

std::vector<std::string> menu_entries(const FamiliarReforgeWindow& w) {
  std::vector<std::string> out;
  for (int i = 0; i < w.pet_win_menu()->count(); ++i) out.push_back(w.pet_win_menu()->itemText(i).toStdString());
  return out;
}

TEST(ReforgeWindow, WindowLabelsTellEqualWindowsApartByHandleAndAPlaceholderIsNoEntry) {
  using E = std::vector<std::string>;
  // Two windows of one title and size, the same title at another size.
  Rig twins(Json{{"pet_window_title", "MuMu-1"}});
  twins.host.windows = {
      {"MuMu-1", 540, 960, 11, true}, {"MuMu-1", 540, 960, 12, true}, {"MuMu-1", 720, 1280, 13, true}};
  twins.w->_refresh_pet_windows(false, false);
  EXPECT_EQ(menu_entries(*twins.w), (E{"MuMu-1  (540x960)", "MuMu-1  (540x960) [12]", "MuMu-1  (720x1280)"}));
  EXPECT_EQ(twins.w->pet_win_text(), "MuMu-1  (540x960)") << "a title shows its first label";

  // No emulator window and nothing stored: every window listed, none chosen,
  // and the prompt is no entry one could pick.
  FakeHost plain;
  plain.windows = {{"记事本", 800, 600, 21, false}, {"浏览器", 1280, 720, 22, false}};
  app();
  auto w = std::make_unique<FamiliarReforgeWindow>(nullptr, plain);
  testkit::wait_until([&] { return w->btn_start() != nullptr; }, testkit::WAIT_BOUND, [] { QTest::qWait(5); });
  EXPECT_EQ(menu_entries(*w), (E{"记事本  (800x600)", "浏览器  (1280x720)"}));
  EXPECT_EQ(w->pet_win_text(), "-- 请选择模拟器窗口 --");
  EXPECT_EQ(w->pet_win_menu()->palette().color(QPalette::PlaceholderText).name().toStdString(),
            QColor(QString::fromStdString(ui_kit::palette_value("TXT_PRIMARY", "#e5e7eb"))).name().toStdString())
      << "the prompt reads like an entry";
  EXPECT_FALSE(w->selected_pet_window_title().has_value());

  // A later fill that finds nothing lists its one placeholder and says so.
  plain.windows.clear();
  w->_refresh_pet_windows(false, true);
  EXPECT_EQ(menu_entries(*w), (E{"-- 未检测到模拟器窗口 --"}));
  EXPECT_EQ(w->pet_win_text(), "-- 未检测到模拟器窗口 --");
  ASSERT_FALSE(plain.boxes.empty());
  EXPECT_EQ(plain.boxes.back(), "未检测到可用模拟器窗口，请先打开模拟器");
}

TEST(ReforgeWindow, WhileRefiningARefreshKeepsTheShownWindowWithoutListingIt) {
  Rig r(Json{{"pet_window_title", "MuMu-2"}});
  ASSERT_EQ(r.w->pet_win_text(), "MuMu-2  (540x960)");
  r.host.active = true;
  r.host.windows = {{"MuMu-3", 540, 960, 13, true}};
  r.w->_refresh_pet_windows(false, true);
  EXPECT_EQ(menu_entries(*r.w), (std::vector<std::string>{"MuMu-3  (540x960)"}));
  EXPECT_EQ(r.w->pet_win_text(), "MuMu-2  (540x960)");
  EXPECT_EQ(r.w->selected_pet_window_title(), std::optional<std::string>("MuMu-2"));
  // A refused pick shows the window the run uses, and lists nothing new.
  r.w->_on_pet_win_sel("MuMu-3  (540x960)");
  EXPECT_EQ(r.host.boxes.back(), "请先停止当前洗炼，再切换模拟器窗口");
  EXPECT_EQ(r.w->pet_win_text(), "MuMu-2");
  EXPECT_EQ(r.w->pet_win_menu()->count(), 1);
}

// A window picked from the menu while refining runs: the menu shows the pick
// while the box says why not, and the run's window once the box is closed.
// Not refining, the pick stands at once and no box comes.
TEST(ReforgeWindow, APickRefusedWhileRefiningPutsTheMenuBackOnceItsBoxIsClosed) {
  Rig r(Json{{"pet_window_title", "MuMu-1"}});
  ASSERT_EQ(r.w->pet_win_text(), "MuMu-1  (540x960)");
  r.host.active = true;
  std::string shown_while_open;
  Json stored_while_open;
  r.host.while_open = [&] {
    shown_while_open = r.w->pet_win_text();
    stored_while_open = r.host.settings["pet_window_title"];
  };
  QTest::keyClick(r.w->pet_win_menu(), Qt::Key_Down);
  r.host.while_open = nullptr;
  ASSERT_EQ(r.host.boxes, std::vector<std::string>{"请先停止当前洗炼，再切换模拟器窗口"});
  EXPECT_EQ(shown_while_open, "MuMu-2  (540x960)") << "while the box is open";
  EXPECT_EQ(stored_while_open, "MuMu-1");
  EXPECT_EQ(r.w->pet_win_text(), "MuMu-1  (540x960)");
  EXPECT_EQ(r.w->selected_pet_window_title(), std::optional<std::string>("MuMu-1"));
  EXPECT_EQ(r.host.settings["pet_window_title"], "MuMu-1");

  r.host.active = false;
  QTest::keyClick(r.w->pet_win_menu(), Qt::Key_Down);
  EXPECT_EQ(r.host.boxes.size(), 1u);
  EXPECT_EQ(r.w->pet_win_text(), "MuMu-2  (540x960)");
  EXPECT_EQ(r.host.settings["pet_window_title"], "MuMu-2");
}

TEST(ReforgeWindow, BeforeAnyRunTheStripShowsReadyWithTheModeAndTarget) {
  Rig r;
  QTest::mouseClick(r.w->tier_button("blue"), Qt::LeftButton);
  auto* state = r.w->status_strip()->box("state");
  EXPECT_EQ(state->value_text().toStdString(), "就绪");
  EXPECT_EQ(state->sub_text().toStdString(), "单洗 · 目标【蓝】");
  EXPECT_EQ(r.w->status_strip()->box("best")->value_text().toStdString(), "—");
  EXPECT_EQ(r.w->lbl_state()->text().toStdString(), "就绪");
  EXPECT_FALSE(r.w->btn_stop()->isEnabled());
}

// The four cells of the strip from the run flag, the record and the last
// read's stone count: the run time frozen at the end of a finished run, the
// rate rounded half to even, the stones used never below zero.
TEST(ReforgeWindow, TheStripCellsSumUpTheRunFromItsRecord) {
  Rig r;
  ui_kit::configure(
      {{"TXT_OK", "#4ade80"}, {"TXT_WARN", "#f2c661"}, {"TXT_SECOND", "#9ca3af"}, {"TXT_PRIMARY", "#e5e7eb"}});
  testkit::ScopedFakeClock clock;
  const double now = clock->now();
  using familiar_reforge_view::BestRoll;
  using familiar_reforge_view::PetStats;
  auto run = [&](double started) {
    PetStats st;
    st.started = started;
    return st;
  };
  struct Cell {
    std::string value, sub, colour;
  };
  struct Case {
    std::string name;
    bool running;
    std::optional<PetStats> st;
    std::string key;
    Cell want;
  };
  PetStats goal = run(now - 100);
  goal.ended = now - 40;
  goal.stop_msg = "✓ 已达成目标：橙满";
  goal.goal_reached = true;
  PetStats stopped = goal;
  stopped.stop_msg = "多次点击洗炼无响应，已停止";
  stopped.goal_reached = false;
  PetStats quiet = goal;
  quiet.stop_msg = "";
  quiet.goal_reached = false;
  auto counts = [&](int rolls, int replaced) {
    PetStats st = run(now - 5);
    st.rolls = rolls;
    st.replaced = replaced;
    return st;
  };
  auto stones = [&](std::optional<long long> start, std::optional<long long> left) {
    PetStats st = run(now - 5);
    st.stones_start = start;
    st.stones = left;
    return st;
  };
  auto best = [&](int roll, double total) {
    PetStats st = run(now - 5);
    st.best = BestRoll{roll, total, {total}};
    return st;
  };
  const std::vector<Case> cases = {
      {"nothing run", false, std::nullopt, "state", {"就绪", "单洗 · 目标【橙满】", "TXT_PRIMARY"}},
      {"nothing run", false, std::nullopt, "rolls", {"0 次", "替换 0 次", "TXT_PRIMARY"}},
      {"nothing run", false, std::nullopt, "stones", {"消耗 0", "待读取", "TXT_PRIMARY"}},
      {"nothing run", false, std::nullopt, "best", {"—", "目标【橙满】", "TXT_SECOND"}},
      {"running", true, run(now - 3725), "state", {"运行中", "已运行 01:02:05", "TXT_OK"}},
      {"running, no start yet", true, run(0), "state", {"运行中", "已运行 00:00:00", "TXT_OK"}},
      {"at the goal", false, goal, "state", {"已达标", "✓ 已达成目标：橙满 · 00:01:00", "TXT_OK"}},
      {"stopped", false, stopped, "state", {"已停止", "多次点击洗炼无响应，已停止 · 00:01:00", "TXT_WARN"}},
      {"no message", false, quiet, "state", {"已停止", "用时 00:01:00", "TXT_SECOND"}},
      {"12 of 5", false, counts(12, 5), "rolls", {"12 次", "替换 5 次 · 42%", "TXT_PRIMARY"}},
      {"1 of 8", false, counts(8, 1), "rolls", {"8 次", "替换 1 次 · 12%", "TXT_PRIMARY"}},
      {"3 of 8", false, counts(8, 3), "rolls", {"8 次", "替换 3 次 · 38%", "TXT_PRIMARY"}},
      {"no rolls", false, counts(0, 0), "rolls", {"0 次", "替换 0 次", "TXT_PRIMARY"}},
      {"120 to 95", false, stones(120, 95), "stones", {"消耗 25", "剩余 95 颗", "TXT_PRIMARY"}},
      {"more than at start", false, stones(120, 130), "stones", {"消耗 0", "剩余 130 颗", "TXT_PRIMARY"}},
      {"no start count", false, stones(std::nullopt, 95), "stones", {"消耗 0", "剩余 95 颗", "TXT_PRIMARY"}},
      {"never read", false, stones(120, std::nullopt), "stones", {"消耗 0", "待读取", "TXT_PRIMARY"}},
      {"best gain", false, best(4, 1.25), "best", {"+1.25%", "第 4 次 · 目标【橙满】", "TXT_OK"}},
      {"best zero", false, best(2, 0.0), "best", {"+0.00%", "第 2 次 · 目标【橙满】", "TXT_PRIMARY"}},
      {"best loss", false, best(1, -0.4), "best", {"-0.40%", "第 1 次 · 目标【橙满】", "TXT_PRIMARY"}},
      {"no best", false, counts(3, 0), "best", {"—", "目标【橙满】", "TXT_SECOND"}},
  };
  auto* strip = r.w->status_strip();
  for (const auto& c : cases) {
    r.w->_update_status_strip(c.running, c.st);
    const ui_kit::StatusCell* cell = strip->box(c.key);
    EXPECT_EQ(cell->value_text().toStdString(), c.want.value) << c.name;
    EXPECT_EQ(cell->sub_text().toStdString(), c.want.sub) << c.name;
    EXPECT_EQ(cell->value_color().toStdString(), ui_kit::palette_value(c.want.colour, "")) << c.name;
    EXPECT_EQ(strip->box("state")->highlighted(), c.running) << c.name;
    EXPECT_EQ(strip->activity()->running(), c.running) << c.name;
  }
  // A finished run's time stays where it ended.
  clock->advance(30);
  r.w->_update_status_strip(false, goal);
  EXPECT_EQ(strip->box("state")->sub_text().toStdString(), "✓ 已达成目标：橙满 · 00:01:00");
  // The stones a run saw last stand for the count the record lacks, also
  // before any run: the refresh keeps them while a run reports them.
  PetStats seen = stones(120, 40);
  r.host.stats = seen;
  r.host.active = true;
  r.w->_refresh_stats();
  r.w->_update_status_strip(false, stones(120, std::nullopt));
  EXPECT_EQ(strip->box("stones")->value_text().toStdString(), "消耗 80");
  EXPECT_EQ(strip->box("stones")->sub_text().toStdString(), "剩余 40 颗");
  r.w->_update_status_strip(false, std::nullopt);
  EXPECT_EQ(strip->box("stones")->value_text().toStdString(), "消耗 0");
  EXPECT_EQ(strip->box("stones")->sub_text().toStdString(), "剩余 40 颗");
  r.host.active = false;
  // The running strip as the user sees it, its bar part-way along.
  r.w->resize(980, 720);
  r.w->_update_status_strip(true, best(4, 1.25));
  for (int i = 0; i < 30; ++i) strip->activity()->step();
  QApplication::processEvents();
  EXPECT_TRUE(strip->grab().save(QString::fromStdString(testkit::picture_file("refine_strip_running.png"))));
}

// The close button hides the window: its tick and the strip's bar stop, and
// the run it shows goes on without it. Reopened, it catches up at once,
// ticks again, and reads the screen 120 ms later only while no run is on.
// Closing the program's windows destroys it and tells the host.
TEST(ReforgeWindow, HiddenTheWindowRunsNothingAndReopenedItCatchesUpWithTheRun) {
  Rig r;
  auto pump = [](const std::function<bool()>& done) {
    return testkit::wait_until(done, testkit::WAIT_BOUND, [] {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
  };
  ASSERT_TRUE(pump([&] { return r.host.reads >= 1 && !r.w->reading(); }));
  QTimer* tick = nullptr;
  for (QTimer* t : r.w->findChildren<QTimer*>())
    if (t->interval() == 500) tick = t;
  ASSERT_NE(tick, nullptr);
  familiar_reforge_view::PetStats st;
  st.started = common::now() - 10;
  st.rolls = 3;
  r.host.stats = st;
  r.host.active = true;
  r.w->_refresh_stats();
  ui_kit::StatusStrip* strip = r.w->status_strip();
  ASSERT_TRUE(strip->activity()->running());
  r.w->close();
  EXPECT_TRUE(r.w->hidden_by_user());
  EXPECT_FALSE(r.w->isVisible());
  EXPECT_FALSE(tick->isActive());
  EXPECT_FALSE(strip->activity()->running());
  EXPECT_FALSE(strip->activity_on());
  EXPECT_EQ(strip->activity()->value(), 0.0);
  st.rolls = 9;
  r.host.stats = st;
  r.w->_tick();
  EXPECT_EQ(strip->box("rolls")->value_text().toStdString(), "3 次") << "a hidden window followed the run";
  const int reads = r.host.reads;
  r.w->_reopen();
  EXPECT_TRUE(r.w->isVisible());
  EXPECT_FALSE(r.w->hidden_by_user());
  EXPECT_EQ(strip->box("rolls")->value_text().toStdString(), "9 次");
  EXPECT_EQ(strip->box("state")->value_text().toStdString(), "运行中");
  EXPECT_TRUE(strip->activity()->running());
  EXPECT_TRUE(tick->isActive());
  bool later = false;
  QTimer::singleShot(300, r.w.get(), [&] { later = true; });
  ASSERT_TRUE(pump([&] { return later; }));
  EXPECT_EQ(r.host.reads, reads) << "a read started while a run was on";
  r.host.active = false;
  r.w->close();
  r.w->_reopen();
  EXPECT_EQ(r.host.reads, reads) << "the read comes 120 ms after the reopening, not at once";
  ASSERT_TRUE(pump([&] { return r.host.reads == reads + 1 && !r.w->reading(); }));
  // The program closes while the window is hidden.
  r.w->close();
  FamiliarReforgeWindow* w = r.w.release();
  QPointer<FamiliarReforgeWindow> alive(w);
  w->_on_close();
  EXPECT_FALSE(tick->isActive());
  EXPECT_FALSE(w->hidden_by_user());
  EXPECT_EQ(r.host.closed, std::vector<QWidget*>{w});
  EXPECT_TRUE(pump([&] { return alive.isNull(); }));
}

// The bottom state line: the run while it runs, else its stop message (in
// the goal's colour), else that it stopped.
TEST(ReforgeWindow, TheStateLineFollowsTheRun) {
  Rig r;
  familiar_reforge_view::PetStats st;
  st.rolls = 7;
  st.started = 1000;
  st.stop_msg = "已达到最多洗炼次数";
  const struct {
    bool running;
    std::optional<std::string> stop_msg;
    bool goal;
    std::string text, colour;
  } cases[] = {
      {true, "已达到最多洗炼次数", false, "▶ 洗炼进行中", "TXT_OK"},
      {true, std::nullopt, false, "▶ 洗炼进行中", "TXT_OK"},
      {false, "✓ 已达成目标：紫", true, "✓ 已达成目标：紫", "TXT_OK"},
      {false, "多次点击洗炼无响应，已停止", false, "多次点击洗炼无响应，已停止", "TXT_WARN"},
      {false, "", false, "■ 已停止", "TXT_SECOND"},
      {false, std::nullopt, false, "■ 已停止", "TXT_SECOND"},
  };
  for (const auto& c : cases) {
    st.stop_msg = c.stop_msg;
    st.goal_reached = c.goal;
    r.host.stats = st;
    r.host.active = c.running;
    r.w->_refresh_stats();
    EXPECT_EQ(r.w->lbl_state()->text().toStdString(), c.text) << c.text;
    const std::string want = ui_kit::palette_value(c.colour, c.colour == "TXT_OK"     ? "#4ade80"
                                                             : c.colour == "TXT_WARN" ? "#f2c661"
                                                                                      : "#9ca3af");
    EXPECT_TRUE(r.w->lbl_state()->styleSheet().contains(QString::fromStdString(want)))
        << c.text << ": " << r.w->lbl_state()->styleSheet().toStdString();
  }
  r.w->resize(980, 720);
  r.host.stats = st;
  r.host.active = true;
  r.w->_refresh_stats();
  QApplication::processEvents();
  EXPECT_TRUE(r.w->grab().save(QString::fromStdString(testkit::picture_file("refine_state_line.png"))));
}

// Labels and cards of `window` that a holder cuts off: a column narrower
// than its card, or rows wider than the left column, whose lower edge cuts
// what a low window has no room for.
std::vector<std::string> hidden_parts(QWidget* window) {
  std::vector<std::string> out;
  const QWidget* view = window->findChild<QWidget*>("pet_left_col");
  for (QWidget* w : window->findChildren<QWidget*>()) {
    auto* l = qobject_cast<QLabel*>(w);
    const bool card = qobject_cast<QFrame*>(w) && w->objectName().endsWith("card");
    if (!w->isVisibleTo(window) || (!card && (!l || l->text().isEmpty()))) continue;
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    bool scrolled = false;
    for (QWidget* p = w->parentWidget(); p; p = p == window ? nullptr : p->parentWidget()) {
      scrolled = scrolled || p == view;
      const QRect holder(p == window ? QPoint(0, 0) : p->mapTo(window, QPoint(0, 0)), p->size());
      const bool whole = scrolled ? r.left() >= holder.left() && r.right() <= holder.right() : holder.contains(r);
      if (!whole) {
        out.push_back((l ? "\"" + l->text().toStdString() + "\"" : w->objectName().toStdString()) +
                      " is cut off by its " + p->metaObject()->className() + " " + p->objectName().toStdString());
        break;
      }
    }
  }
  return out;
}

// A run's record at the narrowest the window allows, also after a large
// window laid its gain rows out side by side: every figure and name whole,
// the left column's rows inside it, and the columns as wide as the first
// time (a row that stood side by side does not keep its column wide).
// Its placement throws while the window is hidden: the failure is recorded
// once and the window still comes up, plainly at (40, 40) with the size it
// was given before its widgets were built.
TEST(ReforgeWindow, AFailedRevealIsRecordedAndTheWindowStillShows) {
  app();
  std::vector<std::string> recorded;
  ui_kit::set_error_recorder([&](std::string_view doing, std::exception_ptr) { recorded.emplace_back(doing); });
  FakeHost host;
  host.placing_fails = true;
  FamiliarReforgeWindow w(nullptr, host);
  const QSize given = w.size();
  testkit::wait_until([&] { return w.isVisible(); }, testkit::WAIT_BOUND, [] { QTest::qWait(5); });
  ui_kit::set_error_recorder({});
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.btn_start());
  EXPECT_EQ(w.pos(), QPoint(40, 40));
  EXPECT_EQ(w.size(), given);
  EXPECT_EQ(recorded, std::vector<std::string>{"pet refine window reveal"});
}

// Its build fails: the window still comes up, placed as always, and the
// failure is recorded once it is shown.
TEST(ReforgeWindow, ABuildThatFailsStillShowsTheWindowAndIsRecordedAfter) {
  app();
  std::vector<std::pair<std::string, bool>> recorded;
  FakeHost host;
  host.hotkey_fails = true;
  std::unique_ptr<FamiliarReforgeWindow> w;
  ui_kit::set_error_recorder(
      [&](std::string_view doing, std::exception_ptr) { recorded.emplace_back(doing, w && w->isVisible()); });
  int placed = 0;
  host.placed = [&] { ++placed; };
  w = std::make_unique<FamiliarReforgeWindow>(nullptr, host);
  testkit::wait_until([&] { return !recorded.empty(); }, testkit::WAIT_BOUND, [] { QTest::qWait(5); });
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  ui_kit::set_error_recorder({});
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(placed, 1);
  EXPECT_EQ(recorded, (std::vector<std::pair<std::string, bool>>{{"pet refine window build", true}}));
}

TEST(ReforgeWindow, AtItsNarrowestTheWindowShowsTheRunsRecordWhole) {
  Rig r;
  familiar_reforge_view::PetStats st;
  st.rolls = 12;
  st.replaced = 3;
  st.picks = {0, 3};
  st.gain = {{0, 12.34}, {3, -10.5}};
  st.best = familiar_reforge_view::BestRoll{9, 12.34, {}};
  st.started = 1000;
  st.ended = 1158;
  st.goal_reached = true;
  st.stop_msg = "✓ 已达成目标：紫";
  r.host.stats = st;
  r.w->_refresh_stats();
  r.w->show();
  const QWidget* left = r.w->findChild<QWidget*>("pet_left_col");
  std::optional<int> left_width;
  for (const QSize size : {r.w->minimumSize(), QSize(1080, 760), r.w->minimumSize()}) {
    r.w->resize(size);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const std::string at = std::to_string(r.w->width()) + "x" + std::to_string(r.w->height());
    for (const auto& [i, l] : r.w->gain_labels) EXPECT_FALSE(l->text().isEmpty()) << at;
    const auto hidden = hidden_parts(r.w.get());
    std::string all;
    for (const auto& h : hidden) all += "\n  " + h;
    EXPECT_TRUE(hidden.empty()) << at << ":" << all;
    EXPECT_EQ(left->width(), 556) << at;
    if (size != r.w->minimumSize()) continue;
    if (left_width) {
      EXPECT_EQ(left->width(), *left_width) << "the left column at " << at << " after 1080x760";
    }
    left_width = left->width();
  }
  EXPECT_TRUE(r.w->grab().save(QString::fromStdString(testkit::picture_file("refine_narrow_record.png"))));
}

// A capture refused for want of the screen-recording permission goes to the
// permission guide, on macOS only; the guide's switch to background mode
// ticks the box, stores it and reads again.
TEST(ReforgeWindow, TheTablesHoldSevenTierStylesFiveStopTiersAndTwoModes) {
  namespace fv = familiar_reforge_view;
  namespace fr = familiar_reforge;
  EXPECT_EQ(fv::tier_style(std::nullopt).label, "待读");
  EXPECT_EQ(fv::tier_style(std::nullopt).bg, "#252a36");
  EXPECT_EQ(&fv::tier_style(std::string("gold")), &fv::tier_style(std::nullopt));
  const std::array<std::string_view, 6> labels = {"白", "绿", "蓝", "紫", "橙", "橙满"};
  for (std::size_t i = 0; i < fr::TIER_ORDER.size(); ++i) {
    const auto& s = fv::tier_style(std::string(fr::TIER_ORDER[i]));
    EXPECT_EQ(s.label, labels[i]);
    const bool full = fr::TIER_ORDER[i] == fr::TIER_ORANGE_MAX;
    EXPECT_EQ(s.bar_fill, full ? "#56cdff" : "#4cc3ff");
    EXPECT_EQ(s.bar_border, full ? "#f5c86b" : "#294263");
    EXPECT_EQ(s.badge_fg, full ? "#1f1405" : "#ffffff");
  }
  EXPECT_EQ(fv::tier_style(std::string(fr::TIER_ORANGE_MAX)).border, "#f5c86b");
  EXPECT_TRUE(fv::target_desc(fr::TIER_WHITE).empty());
  EXPECT_EQ(fv::target_desc(fr::TIER_GREEN), "达到【绿】及以上即停");
  EXPECT_EQ(fv::target_desc(fr::TIER_BLUE), "达到【蓝】及以上即停");
  EXPECT_EQ(fv::target_desc(fr::TIER_PURPLE), "达到【紫】及以上即停");
  EXPECT_EQ(fv::target_desc(fr::TIER_ORANGE), "进阶【橙】即停");
  EXPECT_EQ(fv::target_desc(fr::TIER_ORANGE_MAX), "洗到【橙满】即停");
  EXPECT_EQ(fv::PET_MODES[0].first, "单洗");
  EXPECT_EQ(fv::PET_MODES[1].first, "双洗");
  EXPECT_EQ(fv::mode_need("单洗"), 1);
  EXPECT_EQ(fv::mode_need("双洗"), 2);
  EXPECT_EQ(fv::PET_ATTR_NAMES[0], "盾兵穿透力");
  EXPECT_EQ(fv::PET_ATTR_NAMES[5], "射手生命值");
  EXPECT_EQ(fv::PET_DEFAULT_DELAY, 0.6);
  EXPECT_EQ(fv::PET_DEFAULT_MAX, 0);
  EXPECT_EQ(FamiliarReforgeWindow::REFRESH_MS, 500);
}

familiar_reforge::AttrRecord attr(std::optional<double> cur, std::optional<double> cap, const char* tier,
                                  std::optional<double> progress = std::nullopt) {
  familiar_reforge::AttrRecord a;
  a.cur = cur;
  a.cap = cap;
  if (tier) a.tier = tier;
  a.progress = progress;
  return a;
}

TEST(ReforgeWindow, AReadShowsItsRowsStonesAndTimeAndAFailureKeepsThem) {
  Rig r;
  r.host.choice = "MuMu-1";
  familiar_reforge_view::ReadResult ok;
  ok.attrs = {attr(7.5, 10, "blue", 0.25), attr(std::nullopt, 10, "blue"), attr(12.3456, 20, "purple"),
              attr(0.01, 10, "white"), attr(5, 300, "green")};
  ok.low = 12;
  r.w->_read_done(ok);
  const auto& rows = r.w->attr_rows();
  EXPECT_EQ(rows[0].cur->text().toStdString(), "7.50%");
  EXPECT_EQ(rows[0].cap->text().toStdString(), "/ 10.00%");
  EXPECT_EQ(rows[0].progress, 0.25) << "a given progress is used unchanged";
  EXPECT_FALSE(rows[0].unreadable);
  EXPECT_EQ(rows[2].cur->text().toStdString(), "12.35%");
  EXPECT_TRUE(rows[2].progress.has_value()) << "a missing progress is computed";
  for (int i : {1, 3, 4}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].cur->text().toStdString(), "读不出");
    EXPECT_EQ(rows[i].cap->text().toStdString(), "—");
    EXPECT_TRUE(rows[i].unreadable);
    EXPECT_FALSE(rows[i].cur_val.has_value());
  }
  EXPECT_EQ(r.w->lbl_low()->text().toStdString(), "低级洗炼石 12");
  EXPECT_EQ(r.w->lbl_high()->text().toStdString(), "高级洗炼石 读不出");
  EXPECT_EQ(r.w->low_stone_preview(), 12);
  const QString when = r.w->lbl_read()->text();
  EXPECT_TRUE(QRegularExpression("^更新于 \\d\\d:\\d\\d:\\d\\d$").match(when).hasMatch()) << when.toStdString();
  EXPECT_TRUE(r.w->btn_read()->isEnabled());
  EXPECT_EQ(r.w->btn_read()->text().toStdString(), "重新读取");

  for (const std::string error : {"抓不到模拟器画面", ""}) {
    SCOPED_TRACE(error);
    familiar_reforge_view::ReadResult failed;
    failed.error = error;
    r.w->_read_done(failed);
    EXPECT_EQ(r.w->lbl_read()->text().toStdString(), error.empty() ? "读取失败" : error);
    EXPECT_EQ(rows[0].cur->text().toStdString(), "7.50%");
    EXPECT_EQ(r.w->lbl_low()->text().toStdString(), "低级洗炼石 12");
    EXPECT_EQ(r.w->low_stone_preview(), 12);
  }
}

TEST(ReforgeWindow, ANothingReadWarnsAndLogsOnceWhileOneStoneCountIsAnUpdate) {
  const std::string warning = "未识别到宠物洗炼界面，请确认已打开洗炼页并勾选后台模式";
  const std::string line = "[宠物洗炼] 未识别到属性与洗炼石，请确认模拟器已停在宠物洗炼界面并开启后台模式";
  for (const bool stone : {false, true}) {
    SCOPED_TRACE(stone);
    Rig r;
    familiar_reforge_view::ReadResult none;
    none.attrs.assign(6, attr(std::nullopt, std::nullopt, nullptr));
    if (stone) none.high = 3;
    r.w->_read_done(none);
    const std::string shown = r.w->lbl_read()->text().toStdString();
    EXPECT_EQ(std::count(r.host.lines.begin(), r.host.lines.end(), line), stone ? 0 : 1);
    if (stone)
      EXPECT_EQ(shown.rfind("更新于 ", 0), 0u) << shown;
    else
      EXPECT_EQ(shown, warning);
  }
}

TEST(ReforgeWindow, RowsShowPickMarkReachedBadgeAndFullOrangeOutlineAndOneTierButtonIsTicked) {
  namespace fr = familiar_reforge;
  Rig r;
  familiar_reforge_view::ReadResult read;
  read.attrs = {attr(15, 20, "orange"), attr(5, 10, "blue"), attr(20, 20, "orange_max"),
                attr(std::nullopt, 20, "orange")};
  read.low = 1;
  r.w->_read_done(read);
  r.w->_select_target_tier("purple");
  r.click_bar(1);
  const auto& rows = r.w->attr_rows();
  const char* goals[] = {" 已达标 ", "", " 已达标 ", ""};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].goal->text().toStdString(), goals[i]) << "not picked rows show the badge too";
    EXPECT_EQ(rows[i].sel->text().toStdString(), i == 1 ? "✓" : "○");
    EXPECT_EQ(rows[i].canvas->border_width(), i == 2 ? 2 : 1);
  }
  EXPECT_EQ(rows[3].badge->text().toStdString(), "—");
  int ticked = 0;
  for (std::string_view t : fr::SELECTABLE_TARGET_TIERS) {
    const std::string shown = r.w->tier_button(std::string(t))->text().toStdString();
    const std::string label(familiar_reforge_view::tier_style(std::string(t)).label);
    EXPECT_EQ(shown, t == fr::TIER_PURPLE ? "✓ " + label : label);
    ticked += shown.rfind("✓ ", 0) == 0;
  }
  EXPECT_EQ(ticked, 1);
  EXPECT_EQ(r.w->target_desc_lbl()->text().toStdString(), "达到【紫】及以上即停");
  // The widest ticked text fits its button.
  r.w->_select_target_tier("orange_max");
  QPushButton* full = r.w->tier_button("orange_max");
  EXPECT_EQ(full->text().toStdString(), "✓ 橙满");
  EXPECT_LE(full->fontMetrics().horizontalAdvance(full->text()) + 4, full->width());
  r.w->_select_target_tier("purple");
  r.w->resize(1080, 760);
  QTest::qWait(50);
  EXPECT_TRUE(r.w->grab().save(QString::fromStdString(testkit::picture_file("reforge_rows_purple.png"))));
}

TEST(ReforgeWindow, TheStopAsksOnlyWhileARunIsActiveAndTheKeyLeavesTheButtonsToTheRefresh) {
  Rig r;
  r.host.choice = "MuMu-1";
  r.w->_stop();
  EXPECT_EQ(r.host.stops, 0);
  r.host.active = true;
  r.w->_stop();
  EXPECT_EQ(r.host.stops, 1);
  r.host.active = false;
  r.click_bar(2);
  r.w->start_from_hotkey();
  ASSERT_EQ(r.host.starts.size(), 1u);
  EXPECT_EQ(r.host.starts[0]["_from_ui"], false);
  EXPECT_TRUE(r.w->btn_start()->isEnabled());
  EXPECT_FALSE(r.w->btn_stop()->isEnabled());
  // While a run is on, the stop button is the danger one.
  r.host.active = true;
  r.w->_refresh_stats();
  ASSERT_TRUE(r.w->btn_stop()->isEnabled());
  const QImage face = r.w->btn_stop()->grab().toImage();
  EXPECT_EQ(face.pixelColor(face.width() / 2, 4).name().toStdString(),
            QColor(QString::fromStdString(ui_kit::palette_value("DANGER", "#c4392f"))).name().toStdString());
}

TEST(ReforgeWindow, AnEngineThatCouldNotStartIsToldAtOnceAndNoReadStarts) {
  Rig r(Json{{"pet_window_title", "MuMu-1"}});
  ASSERT_TRUE(r.opening_read_done());
  r.host.ocr_down = "RuntimeError: no model";
  const int reads = r.host.reads;
  QTest::mouseClick(r.w->btn_read(), Qt::LeftButton);
  EXPECT_EQ(r.w->lbl_read()->text().toStdString(), "OCR 不可用: RuntimeError: no model");
  EXPECT_TRUE(
      r.w->lbl_read()->styleSheet().contains(QString::fromStdString(ui_kit::palette_value("DANGER", "#c4392f"))));
  EXPECT_EQ(r.host.reads, reads);
  EXPECT_FALSE(r.w->reading());
  EXPECT_TRUE(r.w->btn_read()->isEnabled());
  EXPECT_EQ(r.w->btn_read()->text().toStdString(), "重新读取");
}

TEST(ReforgeWindow, AReadResultIsShownByTheNextTick) {
  Rig r(Json{{"pet_window_title", "MuMu-1"}});
  ASSERT_TRUE(r.opening_read_done());
  r.w->job()->stop();  // the test ticks by hand
  r.w->read_now();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_TRUE(r.w->reading()) << "the result was shown before a tick took it";
  EXPECT_EQ(r.w->lbl_read()->text().toStdString(), "识别中…");
  r.w->_tick();
  EXPECT_FALSE(r.w->reading());
  EXPECT_EQ(r.w->lbl_read()->text().toStdString(), "抓不到模拟器画面");
}

// A tick whose read or refresh throws writes the step's name and the
// error and goes on: the refresh still runs after a failed read, and the
// tick itself throws nothing (so its timer keeps ticking).
TEST(ReforgeWindow, ATickWritesWhatItsReadOrRefreshThrewAndGoesOn) {
  Rig r(Json{{"pet_window_title", "MuMu-1"}});
  ASSERT_TRUE(r.opening_read_done());
  r.w->job()->stop();  // the test ticks by hand
  familiar_reforge_view::ReadResult read;
  read.attrs.assign(6, attr(7.5, 10.0, "blue"));
  read.low = 5;
  r.host.answer = read;
  r.w->read_now();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  ASSERT_TRUE(r.w->reading());
  r.host.stats_fail = "no record";
  r.host.lines.clear();
  EXPECT_NO_THROW(r.w->_tick());
  EXPECT_EQ(r.host.lines, (std::vector<std::string>{"FamiliarReforgeWindow._drain_read: no record",
                                                    "FamiliarReforgeWindow._refresh_stats: no record"}));
  EXPECT_FALSE(r.w->reading()) << "the read was taken";
  EXPECT_EQ(r.w->attr_rows()[0].cur->text().toStdString(), "7.50%");
  r.host.stats_fail.reset();
  r.host.lines.clear();
  r.w->_tick();
  EXPECT_TRUE(r.host.lines.empty());
}

TEST(ReforgeWindow, AReadThatEndsWhileHiddenWaitsForTheFirstTickAfterTheWindowIsShownAgain) {
  Rig r;
  r.host.choice = "MuMu-1";
  ASSERT_TRUE(r.opening_read_done());
  r.w->_on_user_close();
  r.w->read_now();
  QTest::qWait(700);
  EXPECT_TRUE(r.w->reading()) << "a hidden window showed its read";
  EXPECT_EQ(r.w->lbl_read()->text().toStdString(), "识别中…");
  const int reads = r.host.reads;
  r.w->read_now();
  EXPECT_EQ(r.host.reads, reads) << "a second read started while the first one waited";
  r.w->_reopen();
  EXPECT_TRUE(testkit::wait_until([&] { return !r.w->reading(); }, testkit::WAIT_BOUND, [] { QTest::qWait(5); }));
  EXPECT_EQ(r.w->lbl_read()->text().toStdString(), "抓不到模拟器画面");
}

TEST(ReforgeWindow, AScreenRecordingFailureGoesToThePermissionGuideOnMacOnly) {
  using os_bridge::detail::PlatformBranches;
  const struct {
    PlatformBranches branches;
    std::string error;
    bool guided;
  } cases[] = {
      {PlatformBranches::macos, "截图失败：未获得屏幕录制权限", true},
      {PlatformBranches::windows, "截图失败：未获得屏幕录制权限", false},
      {PlatformBranches::macos, "抓不到模拟器画面", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error + (c.guided ? " guided" : ""));
    Rig r;
    r.host.choice = "MuMu-1";
    const PlatformBranches before = os_bridge::detail::set_platform_branches(c.branches);
    familiar_reforge_view::ReadResult failed;
    failed.error = c.error;
    r.w->_read_done(failed);
    os_bridge::detail::set_platform_branches(before);
    EXPECT_EQ(r.w->lbl_read()->text().toStdString(), c.error);
    if (!c.guided) {
      EXPECT_TRUE(r.host.guides.empty());
      continue;
    }
    ASSERT_EQ(r.host.guides.size(), 1u);
    const auto& g = r.host.guides[0];
    EXPECT_EQ(g.scene, "hotkey");
    EXPECT_EQ(g.feature, "宠物洗炼（前台模式）");
    EXPECT_EQ(g.parent, r.w.get());
    ASSERT_TRUE(g.on_background);
    ASSERT_FALSE(r.w->bg_check()->isChecked());
    const int reads = r.host.reads;
    g.on_background();
    EXPECT_TRUE(r.w->bg_check()->isChecked());
    EXPECT_EQ(r.host.settings.value("background", Json()), true);
    EXPECT_EQ(r.host.reads, reads + 1) << "the guide's switch reads again";
    // A closing window takes no switch.
    r.w->_on_close();
    r.host.settings["background"] = false;
    g.on_background();
    EXPECT_EQ(r.host.settings["background"], false);
  }
}

}  // namespace

namespace {

// The window as a picture, where the run asks for pictures (VEXO_UI_SHOTS).
void keep_shot(QWidget* w, const char* name) {
  if (const char* dir = std::getenv("VEXO_UI_SHOTS")) w->grab().save(QString(dir) + "/" + name);
}

// The tiers' arrows are painted, since the fonts Qt falls back to after
// Chinese text may lack "▸"; the key button shows each of its texts whole.
TEST(ReforgeWindow, TheTierArrowsArePaintedAndTheKeyButtonShowsItsTextsWhole) {
  Rig r;
  r.w->show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const auto arrows = r.w->findChildren<QLabel*>("tierArrow");
  EXPECT_EQ(arrows.size(), static_cast<qsizetype>(familiar_reforge::SELECTABLE_TARGET_TIERS.size()));
  for (const QLabel* a : arrows) {
    const QImage picture = a->pixmap().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.pixelColor(picture.width() / 2, picture.height() / 2).alpha(), 128);
  }
  for (const QLabel* l : r.w->findChildren<QLabel*>())
    EXPECT_FALSE(l->text().contains(QChar(0x25B8))) << l->text().toStdString();
  QPushButton* key = r.w->btn_hk();
  for (const char* text : {"点击设置", "请按键"}) {
    key->setText(QString::fromUtf8(text));
    EXPECT_TRUE(ui_kit::button_text_fits(key)) << text << " in " << key->width() << " px";
  }
  key->setText(QString::fromUtf8("点击设置"));
  keep_shot(r.w.get(), "refine_tier_arrows.png");
}

// The window bar's refresh and the key box's clear are the neutral buttons:
// secondary fill, their texts whole; only the refresh has the secondary
// border, the clear none.
TEST(ReforgeWindow, TheRefreshAndClearButtonsWearTheSecondaryLook) {
  Rig r;
  r.w->show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QColor sec(QString::fromStdString(ui_kit::palette_value("BTN_SEC", "#262c3a")));
  const QColor edge(QString::fromStdString(ui_kit::palette_value("BTN_SEC_BORDER", "#3a4254")));
  for (QPushButton* b : {r.w->btn_refresh_win(), r.w->btn_hk_clear()}) {
    SCOPED_TRACE(b->text().toStdString());
    const QImage face = b->grab().toImage();
    EXPECT_EQ(face.pixelColor(face.width() / 2, 4).name().toStdString(), sec.name().toStdString());
    const QColor top = face.pixelColor(face.width() / 2, 0);
    EXPECT_EQ(top.name().toStdString(), (b == r.w->btn_refresh_win() ? edge : sec).name().toStdString());
    EXPECT_TRUE(ui_kit::button_text_fits(b)) << b->width() << " px";
  }
  keep_shot(r.w.get(), "refine_neutral_buttons.png");
}

TEST(ReforgeWindow, TheKeyBoxTakesTheStoredKeyAsItIsAndShowsItUpperCased) {
  const struct {
    const char* stored;
    const char* shown;
    const char* colour;
    const char* fallback;
  } cases[] = {{"", "未设置", "TXT_MUTED", "#6b7280"},
               {"f8", "F8", "ACCENT_TEXT", "#60a5fa"},
               {"F8", "F8", "ACCENT_TEXT", "#60a5fa"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    app();
    FakeHost host;
    host.hotkey = c.stored;
    FamiliarReforgeWindow w(nullptr, host);
    testkit::wait_until([&] { return w.btn_start() != nullptr; }, testkit::WAIT_BOUND, [] { QTest::qWait(5); });
    EXPECT_EQ(w.hk_value(), c.stored);
    EXPECT_EQ(w.lbl_hk()->text().toStdString(), c.shown);
    EXPECT_TRUE(w.lbl_hk()->styleSheet().contains(QString::fromStdString(ui_kit::palette_value(c.colour, c.fallback))));
    EXPECT_EQ(w.btn_hk()->text().toStdString(), "点击设置");
    EXPECT_EQ(w.e_delay()->text().toStdString(), "0.6");
    EXPECT_EQ(w.e_max()->text().toStdString(), "0");
    EXPECT_FALSE(w.bg_check()->isChecked());
  }
}

TEST(ReforgeWindow, ANewWindowClearsTheBarsToTheirBuiltLook) {
  Rig r;
  familiar_reforge_view::ReadResult read;
  read.attrs = {attr(7.5, 10, "blue"), attr(std::nullopt, 10, "blue")};
  read.low = 4;
  r.w->_read_done(read);
  familiar_reforge_view::ReadResult failed;
  failed.error = "抓不到模拟器画面";
  r.w->_read_done(failed);
  const QFont built = r.w->attr_rows()[0].cur->font();
  ASSERT_NE(r.w->attr_rows()[1].cur->font(), built) << "an unreadable row shows its text in the UI font";
  r.w->_reset_bars_neutral();
  for (const auto& row : r.w->attr_rows()) {
    EXPECT_EQ(row.cur->text().toStdString(), "—");
    EXPECT_EQ(row.cur->font(), built);
    EXPECT_EQ(row.cap->text().toStdString(), "—");
    EXPECT_FALSE(row.unreadable);
  }
  EXPECT_EQ(r.w->lbl_low()->text().toStdString(), "低级洗炼石 —");
  EXPECT_EQ(r.w->lbl_read()->text().toStdString(), "");
  EXPECT_TRUE(
      r.w->lbl_read()->styleSheet().contains(QString::fromStdString(ui_kit::palette_value("TXT_MUTED", "#6b7280"))))
      << r.w->lbl_read()->styleSheet().toStdString();
  EXPECT_FALSE(r.w->low_stone_preview().has_value());
}

// One roll of the history: one pick, its change the total.
familiar_reforge_view::RollEntry history_entry(int n, std::optional<double> d, bool replace) {
  familiar_reforge_view::RollEntry e;
  e.roll = n;
  e.deltas = {d};
  e.total = d;
  e.replace = replace;
  return e;
}

TEST(ReforgeWindow, TheHistoryWritesEachLineInItsNamedStyle) {
  Rig r;
  familiar_reforge_view::PetStats st;
  st.started = 1000;
  st.picks = {0};
  st.history = {history_entry(1, 0.5, false), history_entry(2, -0.3, false), history_entry(3, 0.2, true),
                history_entry(4, 0.0, false), history_entry(5, std::nullopt, false)};
  r.host.stats = st;
  r.w->_refresh_stats();
  QTextDocument* doc = r.w->hist_box()->document();
  ASSERT_EQ(doc->blockCount(), 8) << r.w->hist_box()->toPlainText().toStdString();
  auto fg = [&](int i) {
    const QTextBlock b = doc->findBlockByNumber(i);
    return b.begin().fragment().charFormat().foreground().color().name().toStdString();
  };
  const QTextBlock legend = doc->firstBlock();
  EXPECT_EQ(legend.text().toStdString().rfind("#1=盾兵穿透力", 0), 0u);
  EXPECT_EQ(fg(0), QColor(QString::fromStdString(ui_kit::palette_value("TXT_SECOND", "#9ca3af"))).name().toStdString());
  EXPECT_EQ(legend.blockFormat().bottomMargin(), 4);
  const QFont small = r.w->lbl_best()->font(), shown = legend.begin().fragment().charFormat().font();
  EXPECT_EQ(shown.family(), small.family()) << "the legend is in the small font";
  EXPECT_EQ(shown.pointSizeF(), small.pointSizeF());
  EXPECT_EQ(shown.pixelSize(), small.pixelSize());
  EXPECT_EQ(fg(1), "#8e96a8");
  EXPECT_EQ(fg(2), "#8e96a8");
  EXPECT_EQ(doc->findBlockByNumber(2).blockFormat().bottomMargin(), 0);
  const char* rolls[] = {"#7bc497", "#c98484", "#e8d7a8"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fg(3 + i), rolls[i]) << "roll " << i + 1;
  // A roll that neither gained nor lost, or has no total, keeps the box's colour.
  for (int i : {6, 7})
    EXPECT_FALSE(doc->findBlockByNumber(i).begin().fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush))
        << i;
  EXPECT_TRUE(r.w->hist_box()->isReadOnly());
  EXPECT_EQ(r.w->hist_box()->lineWrapMode(), QTextEdit::NoWrap);

  st.history.clear();
  st.started = 2000;
  r.host.stats = st;
  r.w->_refresh_stats();
  ASSERT_EQ(doc->blockCount(), 4);
  EXPECT_EQ(doc->lastBlock().text().toStdString(), "(暂无记录)");
  EXPECT_FALSE(doc->lastBlock().begin().fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

// A click beyond the mode's count drops the oldest pick; a switch to a
// smaller mode keeps the oldest picks.
TEST(ReforgeWindow, ClicksAndModeChangesKeepThePicksInTheOrderTheyWereMade) {
  constexpr int SINGLE = -10, DOUBLE = -20;
  const struct {
    Json stored;
    std::vector<int> steps;
    std::vector<int> picked;
  } cases[] = {
      {Json::object(), {2}, {2}},
      {Json::object(), {2, 2}, {}},
      {Json::object(), {2, 4}, {4}},
      {Json{{"pet_mode", "单洗"}, {"pet_picks", {1, 3}}}, {3}, {3}},
      {Json::object(), {DOUBLE, 3, 1, 5}, {1, 5}},
      {Json::object(), {DOUBLE, 3, 1, 1}, {3}},
      {Json::object(), {DOUBLE, 4, 0}, {0, 4}},
      {Json::object(), {DOUBLE, 3, 1, SINGLE}, {3}},
      {Json::object(), {DOUBLE, 3, 1, SINGLE, DOUBLE}, {3}},
      {Json::object(), {2, DOUBLE, 5}, {2, 5}},
      {Json{{"pet_mode", "双洗"}, {"pet_picks", {4, 1}}}, {2}, {1, 2}},
      {Json{{"pet_mode", "双洗"}, {"pet_picks", {2, 2}}}, {0, 5}, {0, 5}},
      {Json{{"pet_mode", "双洗"}, {"pet_picks", {1, 4, 9}}}, {}, {1, 4}},
      // True and false are rows 1 and 0; past 64 bits no row.
      {Json{{"pet_mode", "双洗"}, {"pet_picks", {true, 4}}}, {}, {1, 4}},
      {Json{{"pet_mode", "双洗"}, {"pet_picks", {5, false}}}, {}, {0, 5}},
      {Json{{"pet_mode", "双洗"}, {"pet_picks", {Json::parse("18446744073709551617"), 2.0, "3", 4}}}, {}, {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.dump() + " " + ::testing::PrintToString(c.steps));
    Rig r(c.stored);
    for (int step : c.steps) {
      if (step == SINGLE || step == DOUBLE)
        QTest::mouseClick(r.w->mode_button(step == SINGLE ? "单洗" : "双洗"), Qt::LeftButton);
      else
        r.click_bar(step);
    }
    EXPECT_EQ(r.w->_picked(), c.picked);
    for (int i = 0; i < 6; ++i) {
      const bool on = std::find(c.picked.begin(), c.picked.end(), i) != c.picked.end();
      EXPECT_EQ(r.w->attr_rows()[i].sel->text().toStdString(), on ? "✓" : "○") << i;
    }
  }
  // An index outside the rows changes and redraws nothing.
  Rig r;
  r.click_bar(1);
  const std::string hint = r.w->mode_hint()->text().toStdString();
  for (int idx : {-1, 6}) r.w->_on_bar_click(idx);
  EXPECT_EQ(r.w->_picked(), std::vector<int>{1});
  EXPECT_EQ(r.w->mode_hint()->text().toStdString(), hint);
}

// A press on any widget inside a bar is one toggle: the widget's own press
// is not handed on to the bar around it, which would toggle again.
TEST(ReforgeWindow, EachClickOnAWidgetInsideABarTogglesItOnce) {
  Rig r;
  const auto& row = r.w->attr_rows()[3];
  const std::pair<const char*, QWidget*> parts[] = {
      {"mark", row.sel}, {"badge", row.badge}, {"name", row.name},    {"reading", row.cur},
      {"cap", row.cap},  {"goal", row.goal},   {"track", row.canvas},
  };
  for (const auto& [what, widget] : parts) {
    SCOPED_TRACE(what);
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    EXPECT_EQ(r.w->_picked(), std::vector<int>{3});
    EXPECT_EQ(row.sel->text().toStdString(), "✓");
    QTest::mouseClick(widget, Qt::LeftButton);
    EXPECT_TRUE(r.w->_picked().empty());
  }
  // In the double mode a second bar joins the first.
  QTest::mouseClick(r.w->mode_button("双洗"), Qt::LeftButton);
  QTest::mouseClick(r.w->attr_rows()[1].name, Qt::LeftButton);
  QTest::mouseClick(row.cur, Qt::LeftButton);
  EXPECT_EQ(r.w->_picked(), (std::vector<int>{1, 3}));
}

TEST(ReforgeWindow, AStopTierIsStoredNormalisedAndOneButtonShowsIt) {
  const struct {
    Json given;
    const char* tier;
    const char* desc;
  } cases[] = {
      {"white", "orange_max", "洗到【橙满】即停"}, {"白", "orange_max", "洗到【橙满】即停"},
      {"", "orange_max", "洗到【橙满】即停"},      {"彩虹", "orange_max", "洗到【橙满】即停"},
      {" Blue ", "blue", "达到【蓝】及以上即停"},  {"满橙", "orange_max", "洗到【橙满】即停"},
      {"橙", "orange", "进阶【橙】即停"},          {"green", "green", "达到【绿】及以上即停"},
      {"紫色", "purple", "达到【紫】及以上即停"},
  };
  Rig r;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.dump());
    r.w->_select_target_tier("green");
    r.w->_select_target_tier(c.given.get<std::string>());
    EXPECT_EQ(r.w->target_tier(), c.tier);
    EXPECT_EQ(r.w->target_desc_lbl()->text().toStdString(), c.desc);
    int chosen = 0;
    for (std::string_view t : familiar_reforge::SELECTABLE_TARGET_TIERS) {
      QPushButton* b = r.w->tier_button(std::string(t));
      const bool marked = b->styleSheet().contains("2px solid #ffffff");
      chosen += marked;
      EXPECT_EQ(marked, t == c.tier) << t;
      // Chosen or not, the button keeps the small font at its normal weight,
      // and the chosen one shows its tick and label whole.
      b->ensurePolished();
      EXPECT_FALSE(b->font().bold()) << t;
      EXPECT_FALSE(b->styleSheet().contains("font-weight")) << t;
      const std::string label(familiar_reforge_view::tier_style(std::string(t)).label);
      EXPECT_EQ(b->text().toStdString(), t == c.tier ? "✓ " + label : label);
      EXPECT_TRUE(ui_kit::button_text_fits(b)) << t;
    }
    EXPECT_EQ(chosen, 1);
  }
  // A stored stop tier comes back normalised too.
  Rig stored(Json{{"pet_target_tier", "蓝色"}});
  EXPECT_EQ(stored.w->target_tier(), "blue");
  Rig number(Json{{"pet_target_tier", 3}});
  EXPECT_EQ(number.w->target_tier(), "orange_max");
}

// The fill starts only once it is 2 px wide, and a full bar stops one pixel
// inside the track's outline.
TEST(ReforgeWindow, TheProgressFillNeedsTwoPixelsAndStaysInsideTheTrack) {
  app();
  familiar_reforge_view::BarCanvas c(nullptr);
  c.resize(40, 6);
  const QColor red("#ff0000");
  auto filled_at = [&](std::optional<double> p, int x) {
    c.set_look("#252a36", "#ff0000", "#294263", p);
    return c.grab().toImage().pixelColor(x, 3) == red;
  };
  EXPECT_FALSE(filled_at(0.05, 2)) << "36 x 0.05 = 1.8 px";
  EXPECT_TRUE(filled_at(0.06, 2)) << "36 x 0.06 = 2.16 px";
  for (std::optional<double> p : {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(-0.5)})
    EXPECT_FALSE(filled_at(p, 2));
  EXPECT_TRUE(filled_at(1.5, 37));
  EXPECT_FALSE(filled_at(1.5, 38));
}

// The background switch is stored and saved at once; only switching it off
// drops the refine tool's screen channel. A start keeps keys it does not set.
TEST(ReforgeWindow, TheBackgroundSwitchIsSavedAtOnceAndOnlyOffDropsTheChannel) {
  Rig r(Json{{"pet_window_title", "MuMu-1"}, {"kept", 7}});
  const int resets = r.host.resets, saves = r.host.saves;
  QTest::mouseClick(r.w->bg_check(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  ASSERT_TRUE(r.w->bg_check()->isChecked());
  EXPECT_EQ(r.host.settings["background"], true);
  EXPECT_EQ(r.host.settings["background_explicit"], true);
  EXPECT_EQ(r.host.resets, resets) << "switching on drops nothing";
  EXPECT_EQ(r.host.forgets, 1);
  EXPECT_EQ(r.host.saves, saves + 1);
  EXPECT_EQ(r.host.lines.back(), "[宠物洗炼] 后台模式已开启");
  QTest::mouseClick(r.w->bg_check(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  EXPECT_EQ(r.host.settings["background"], false);
  EXPECT_EQ(r.host.resets, resets + 1);
  EXPECT_EQ(r.host.forgets, 2);
  EXPECT_EQ(r.host.saves, saves + 2);
  EXPECT_EQ(r.host.lines.back(), "[宠物洗炼] 后台模式已关闭");
  r.click_bar(0);
  QTest::mouseClick(r.w->btn_start(), Qt::LeftButton);
  ASSERT_EQ(r.host.starts.size(), 1u);
  EXPECT_EQ(r.host.settings["kept"], 7);
  EXPECT_EQ(r.host.settings["background_explicit"], true);
  EXPECT_EQ(r.host.settings["background"], false);
}

// The first fill prefers the stored window, then the main window's, then the
// first emulator window; it stores nothing and tells nothing.
TEST(ReforgeWindow, TheFirstFillChoosesByItsOrderOfPreference) {
  using W = familiar_reforge_view::WindowEntry;
  using E = std::vector<std::string>;
  const std::vector<W> emus = {{"MuMu-1", 540, 960, 11, true}, {"MuMu-2", 540, 960, 12, true}};
  const W pad{"记事本", 800, 600, 21, false};
  const struct {
    std::vector<W> windows;
    std::string saved, main;
    E entries;
    std::string shown;
    std::optional<std::string> chosen;
  } cases[] = {
      {emus, "MuMu-2", "", {"MuMu-1  (540x960)", "MuMu-2  (540x960)"}, "MuMu-2  (540x960)", "MuMu-2"},
      {emus, "旧窗口", "MuMu-2", {"MuMu-1  (540x960)", "MuMu-2  (540x960)"}, "MuMu-2  (540x960)", std::nullopt},
      {emus, "旧窗口", "别的", {"MuMu-1  (540x960)", "MuMu-2  (540x960)"}, "MuMu-1  (540x960)", "MuMu-1"},
      {{pad}, "旧窗口", "", {"旧窗口", "记事本  (800x600)"}, "旧窗口", "旧窗口"},
      {emus, "", "主窗口", {"主窗口", "MuMu-1  (540x960)", "MuMu-2  (540x960)"}, "主窗口", std::nullopt},
      {emus, "", "", {"MuMu-1  (540x960)", "MuMu-2  (540x960)"}, "MuMu-1  (540x960)", "MuMu-1"},
      {{}, "", "", {"-- 请选择模拟器窗口 --"}, "-- 请选择模拟器窗口 --", std::nullopt},
      {{emus[0], pad}, "记事本", "", {"MuMu-1  (540x960)", "记事本  (800x600)"}, "记事本  (800x600)", "记事本"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved + " / " + c.main);
    app();
    FakeHost host;
    host.windows = c.windows;
    host.main_title = c.main;
    if (!c.saved.empty()) host.settings = Json{{"pet_window_title", c.saved}};
    FamiliarReforgeWindow w(nullptr, host);
    testkit::wait_until([&] { return w.btn_start() != nullptr; }, testkit::WAIT_BOUND, [] { QTest::qWait(5); });
    EXPECT_EQ(menu_entries(w), c.entries);
    EXPECT_EQ(w.pet_win_text(), c.shown);
    EXPECT_EQ(w.selected_pet_window_title(), c.chosen);
    EXPECT_EQ(host.saves, 0);
    EXPECT_TRUE(host.boxes.empty());
    for (const auto& l : host.lines) EXPECT_EQ(l.find("已选择窗口"), std::string::npos) << l;
  }
}

// Picking the window already chosen stores it again and drops the screen
// channel, but neither logs nor clears the bars nor reads.
TEST(ReforgeWindow, PickingTheChosenWindowAgainOnlyStoresIt) {
  Rig r(Json{{"pet_window_title", "MuMu-2"}});
  ASSERT_TRUE(r.opening_read_done());
  familiar_reforge_view::ReadResult read;
  read.attrs = {attr(7.5, 10, "blue")};
  r.w->_read_done(read);
  const int saves = r.host.saves, resets = r.host.resets, reads = r.host.reads;
  const auto lines = r.host.lines.size();
  r.w->_on_pet_win_sel("MuMu-2  (540x960)");
  EXPECT_EQ(r.host.saves, saves + 1);
  EXPECT_EQ(r.host.resets, resets + 1);
  EXPECT_EQ(r.host.lines.size(), lines);
  EXPECT_EQ(r.host.reads, reads);
  EXPECT_EQ(r.w->attr_rows()[0].cur->text().toStdString(), "7.50%");
  for (const char* placeholder : {"-- 请选择模拟器窗口 --", "-- 未检测到模拟器窗口 --"}) {
    r.w->_on_pet_win_sel(placeholder);
    EXPECT_EQ(r.host.saves, saves + 1) << placeholder;
  }
}

// The rows keep the gaps they were laid out with, no layout spacing on top.
TEST(ReforgeWindow, TheBarAndPaceRowsKeepTheirGivenGaps) {
  Rig r;
  r.w->show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  auto find = [&](const char* text) -> QWidget* {
    for (QLabel* l : r.w->findChildren<QLabel*>())
      if (l->text() == QString::fromUtf8(text)) return l;
    return nullptr;
  };
  auto gap = [](const QWidget* a, const QWidget* b) {
    return b->mapTo(b->window(), QPoint(0, 0)).x() - a->mapTo(a->window(), QPoint(a->width(), 0)).x();
  };
  QWidget* bar_title = find("模拟器窗口");
  QWidget* limit = find("次数上限:");
  QWidget* wait = find("等待(秒):");
  ASSERT_TRUE(bar_title && limit && wait);
  EXPECT_EQ(gap(bar_title, r.w->pet_win_menu()), 10);
  EXPECT_EQ(gap(r.w->pet_win_menu(), r.w->btn_refresh_win()), 8);
  EXPECT_EQ(gap(wait, r.w->e_delay()), 4);
  EXPECT_EQ(gap(r.w->e_delay(), limit), 10);
  EXPECT_EQ(gap(limit, r.w->e_max()), 4);
  EXPECT_EQ(gap(r.w->lbl_hk(), r.w->btn_hk()), 8);
  EXPECT_EQ(gap(r.w->btn_hk(), r.w->btn_hk_clear()), 6);
  EXPECT_EQ(gap(r.w->lbl_low(), r.w->lbl_high()), 16);
  EXPECT_EQ(gap(r.w->btn_stop(), r.w->btn_start()), 8);
}

// The window's own rows: the window bar 6 under the top and 4 over the
// status strip, the columns right under the strip (which keeps its own
// gap), the bottom bar 6 under them and 8 over the window's edge, all 16
// in from the sides.
TEST(ReforgeWindow, TheWindowsRowsStandAtTheirGivenGaps) {
  Rig r;
  r.w->show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QWidget* bar = r.w->findChild<QWidget*>("pet_win_bar");
  const QWidget* strip = r.w->status_strip();
  const QWidget* left = r.w->findChild<QWidget*>("pet_left_col");
  const QWidget* bottom = r.w->findChild<QWidget*>("pet_bottom");
  ASSERT_TRUE(bar && strip && left && bottom);
  EXPECT_EQ(bar->y(), 6);
  EXPECT_EQ(strip->y() - (bar->y() + bar->height()), 4);
  EXPECT_EQ(left->y(), strip->y() + strip->height());
  EXPECT_EQ(bottom->y() - (left->y() + left->height()), 6);
  EXPECT_EQ(r.w->height() - (bottom->y() + bottom->height()), 8);
  for (const QWidget* row : {bar, strip, bottom}) {
    EXPECT_EQ(row->x(), 16);
    EXPECT_EQ(r.w->width() - (row->x() + row->width()), 16);
  }
  EXPECT_EQ(left->x(), 16);
}

// The cards' rows stand at the gaps they are laid out with: the stop-tier
// row 2 above its description, the bars 2 apart inside their area, the
// stone line 6 under the last bar and 5 above the card's edge; inside a bar
// the value row 1 under the top of its block and the canvas 3 under it.
TEST(ReforgeWindow, TheCardsStackTheirRowsAtTheirGivenGaps) {
  Rig r;
  r.w->show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QWidget* top = r.w.get();
  auto y = [top](const QWidget* w) { return w->mapTo(top, QPoint(0, 0)).y(); };
  auto bottom = [&](const QWidget* w) { return y(w) + w->height(); };
  const auto& rows = r.w->attr_rows();
  ASSERT_EQ(rows.size(), 6u);
  const QWidget* tier = r.w->tier_button("green");
  ASSERT_NE(tier, nullptr);
  EXPECT_EQ(y(r.w->target_desc_lbl()) - bottom(tier), 2);
  EXPECT_EQ(r.w->target_desc_lbl()->height(), 18);
  EXPECT_EQ(y(rows[0].frame) - bottom(r.w->target_desc_lbl()), 3 + 1);
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    EXPECT_EQ(rows[i].frame->height(), 42) << i;
    EXPECT_EQ(y(rows[i + 1].frame) - bottom(rows[i].frame), 1 + 1) << i;
  }
  const QWidget* value_row = rows[0].cur->parentWidget();
  EXPECT_EQ(value_row->height(), 20);
  EXPECT_EQ(y(value_row) - y(rows[0].frame), 3 + 1);
  EXPECT_EQ(y(rows[0].canvas) - bottom(value_row), 3);
  EXPECT_EQ(rows[0].canvas->height(), 6);
  EXPECT_EQ(rows[0].cur->height(), 18);
  EXPECT_EQ(rows[0].cap->height(), 18);
  const QWidget* panel = rows[0].frame->parentWidget()->parentWidget();
  EXPECT_EQ(r.w->lbl_low()->height(), 20);
  EXPECT_EQ(r.w->lbl_read()->height(), 20) << "a one-line status keeps the line's height";
  EXPECT_EQ(y(r.w->lbl_low()) - bottom(rows[5].frame), 1 + 2 + 3);
  EXPECT_EQ(bottom(panel) - bottom(r.w->lbl_low()), 5);
  // The pace card: its rows 5 apart, the key box 6 above the card's edge,
  // the card 6 under the panel card.
  const QWidget* key_box = r.w->findChild<QWidget*>("pet_key_box");
  ASSERT_NE(key_box, nullptr);
  const QWidget* pace = key_box->parentWidget();
  EXPECT_EQ(y(pace) - bottom(panel), 6);
  EXPECT_EQ(y(key_box) - bottom(r.w->e_delay()), 5);
  EXPECT_EQ(bottom(pace) - bottom(key_box), 6);
  // The record card: the gain card 8 above the history, which ends 10 above
  // the card's edge.
  const QWidget* gain = r.w->findChild<QWidget*>("pet_gain_card");
  ASSERT_NE(gain, nullptr);
  EXPECT_EQ(y(r.w->hist_box()) - bottom(gain), 8);
  EXPECT_EQ(bottom(gain->parentWidget()) - bottom(r.w->hist_box()), 10);
  // The window bar's row and the bottom bar's ends, from the bars' edges.
  auto x = [top](const QWidget* w) { return w->mapTo(top, QPoint(0, 0)).x(); };
  const QWidget* bar = r.w->pet_win_menu()->parentWidget();
  EXPECT_EQ(y(r.w->pet_win_menu()) - y(bar), 5);
  const QWidget* foot = r.w->btn_start()->parentWidget();
  EXPECT_EQ(x(foot) + foot->width() - (x(r.w->btn_start()) + r.w->btn_start()->width()), 12);
  EXPECT_EQ(x(r.w->btn_start()) - (x(r.w->btn_stop()) + r.w->btn_stop()->width()), 8);
  EXPECT_EQ(x(r.w->lbl_state()) - x(foot), 14);
  EXPECT_TRUE(r.w->grab().save(QString::fromStdString(testkit::picture_file("refine_card_gaps.png"))));
  // A failure longer than the line in the narrowest window: it wraps, and
  // the line grows to show it whole.
  QLabel* status = r.w->lbl_read();
  status->setText(
      QString::fromUtf8("OCR 不可用: RuntimeError: 无法加载文字识别模型文件，请重新安装程序或检查杀毒软件"));
  r.w->resize(r.w->minimumSizeHint().width(), r.w->height());
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QRect needed =
      QFontMetrics(status->font()).boundingRect(QRect(0, 0, status->width(), 10000), Qt::TextWordWrap, status->text());
  EXPECT_LE(needed.height(), status->height()) << status->width() << " wide";
  EXPECT_TRUE(r.w->grab().save(QString::fromStdString(testkit::picture_file("refine_card_narrow.png"))));
}

TEST(ReforgeWindow, ReadAndStartRefuseWithoutAWindowAndWhileBusy) {
  {
    app();
    FakeHost none;
    none.windows.clear();
    FamiliarReforgeWindow w(nullptr, none);
    testkit::wait_until([&] { return w.btn_start() != nullptr; }, testkit::WAIT_BOUND, [] { QTest::qWait(5); });
    QTest::qWait(250);  // the first read's turn
    EXPECT_EQ(none.reads, 0);
    w.read_now();
    EXPECT_EQ(w.lbl_read()->text().toStdString(), "请先在上方选择模拟器窗口");
    EXPECT_TRUE(
        w.lbl_read()->styleSheet().contains(QString::fromStdString(ui_kit::palette_value("TXT_WARN", "#f2c661"))));
    EXPECT_TRUE(w.btn_read()->isEnabled());
    EXPECT_EQ(none.reads, 0);
    QTest::mouseClick(w.attr_rows()[0].frame, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    const int saves = none.saves;
    QTest::mouseClick(w.btn_start(), Qt::LeftButton);
    ASSERT_FALSE(none.boxes.empty());
    EXPECT_EQ(none.boxes.back(), "请先在上方选择模拟器窗口");
    EXPECT_TRUE(none.starts.empty());
    EXPECT_EQ(none.saves, saves) << "a refused start stores nothing";
  }
  Rig r;
  ASSERT_TRUE(r.opening_read_done());
  r.click_bar(0);
  r.host.active = true;
  int saves = r.host.saves;
  QTest::mouseClick(r.w->btn_start(), Qt::LeftButton);
  ASSERT_FALSE(r.host.boxes.empty());
  EXPECT_EQ(r.host.boxes.back(), "洗炼已在进行中");
  EXPECT_TRUE(r.host.starts.empty());
  EXPECT_EQ(r.host.saves, saves);
  // A start the program refuses is stored all the same; the buttons stay.
  r.host.active = false;
  r.host.accept = false;
  r.w->_refresh_stats();
  QTest::mouseClick(r.w->btn_start(), Qt::LeftButton);
  ASSERT_EQ(r.host.starts.size(), 1u);
  EXPECT_EQ(r.host.saves, saves + 1);
  EXPECT_TRUE(r.w->btn_start()->isEnabled());
  EXPECT_FALSE(r.w->btn_stop()->isEnabled());
  // A read in flight: the button waits and a second read is no read.
  const int reads = r.host.reads;
  r.w->read_now();
  ASSERT_TRUE(r.w->reading());
  EXPECT_FALSE(r.w->btn_read()->isEnabled());
  EXPECT_EQ(r.w->btn_read()->text().toStdString(), "读取中…");
  EXPECT_EQ(r.w->lbl_read()->text().toStdString(), "识别中…");
  r.w->read_now();
  EXPECT_EQ(r.host.reads, reads + 1);
}

}  // namespace

namespace {

// The history's rows as the window writes them: the legend (a row past the
// six names gets none), the head and its rule, one row per entry ending in
// "  YES" or "   no", and "(暂无记录)" as the last line of an empty history.
TEST(ReforgeHistory, RowsAndTheirEnds) {
  familiar_reforge_view::PetStats st;
  st.picks = {0, 7};
  st.history = {history_entry(1, 0.5, false), history_entry(2, std::nullopt, true)};
  st.history[0].deltas = {0.5, -0.25};
  st.history[1].deltas = {std::nullopt, 0.1};
  const auto rows = FamiliarReforgeWindow::history_rows(st);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], std::make_pair(std::string("#1=盾兵穿透力\u3000#8=\u3000(YES=已替换)"), std::string("legend")));
  EXPECT_EQ(rows[1].first, "   n       #1       #8    TOTAL   ==>");
  EXPECT_EQ(rows[2].first, std::string(rows[1].first.size(), '-'));
  EXPECT_EQ(rows[3], std::make_pair(std::string("   1    +0.50%   -0.25%   +0.50%   no"), std::string("up")));
  EXPECT_EQ(rows[4], std::make_pair(std::string("   2       n/a   +0.10%      n/a  YES"), std::string("rep")));
  st.history.clear();
  const auto empty = FamiliarReforgeWindow::history_rows(st);
  EXPECT_EQ(empty.back(), std::make_pair(std::string("(暂无记录)"), std::string()));
  // Only the last 200 entries.
  for (int i = 1; i <= 230; ++i) st.history.push_back(history_entry(i, -0.1, false));
  const auto many = FamiliarReforgeWindow::history_rows(st);
  ASSERT_EQ(many.size(), 203u);
  EXPECT_EQ(many[3].first.substr(0, 4), "  31");
}

// A new roll keeps a reader's place in the history; a reader at the bottom
// follows the new rows, and so does every reader when a new run begins. The
// same history again is not redrawn, nor are the bars for a reading already
// taken; the gain rows show their values in their colours.
TEST(ReforgeHistory, ANewRollKeepsTheReadersPlaceAndTheBarsFollowOnlyANewReading) {
  Rig r;
  r.w->resize(980, 720);
  r.w->show();
  ASSERT_TRUE(r.opening_read_done());
  familiar_reforge_view::PetStats st;
  st.started = 1000;
  st.picks = {0, 9};
  st.gain = {{0, 0.35}, {9, -0.2}};
  for (int i = 1; i <= 80; ++i) st.history.push_back(history_entry(i, i % 2 ? 0.1 : -0.1, i % 5 == 0));
  st.attrs = familiar_reforge::Attrs{attr(7.5, 10, "blue", 0.25)};
  st.attrs_version = 1;
  st.attrs_updated_at = "12:00:01";
  r.host.active = true;
  r.host.stats = st;
  r.w->_refresh_stats();
  QApplication::processEvents();
  QScrollBar* bar = r.w->hist_box()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum()) << "a first drawing follows the end";
  EXPECT_EQ(r.w->attr_rows()[0].cur->text(), "7.50%");
  EXPECT_EQ(r.w->lbl_read()->text(), "更新于 12:00:01");
  // Gain rows: a name past the six is "第 n 行"; values and colours.
  ASSERT_EQ(r.w->gain_labels.size(), 2u);
  EXPECT_EQ(r.w->gain_labels.at(0)->text(), "+0.35%");
  EXPECT_TRUE(r.w->gain_labels.at(0)->styleSheet().contains(
      QString::fromStdString(ui_kit::palette_value("TXT_OK", "#4ade80"))));
  EXPECT_TRUE(r.w->gain_labels.at(9)->styleSheet().contains("#c98484"));
  bool tenth = false;
  for (QLabel* l : r.w->findChildren<QLabel*>()) tenth = tenth || l->text() == "第10行";
  EXPECT_TRUE(tenth);

  // The reader scrolls up; a new roll comes: the top stays where it was.
  bar->setValue(bar->maximum() / 3);
  const int place = bar->value();
  auto top_share = [&] { return double(bar->value()) / (bar->maximum() + bar->pageStep()); };
  const double share = top_share();
  st.history.push_back(history_entry(81, 0.2, false));
  // The same reading with other numbers, as a copy would hold it: no redraw of the bars.
  st.attrs = familiar_reforge::Attrs{attr(9.5, 10, "blue", 0.95)};
  st.attrs_updated_at = "12:00:09";
  r.host.stats = st;
  r.w->_refresh_stats();
  QApplication::processEvents();
  EXPECT_NEAR(top_share(), share, 0.005) << "a new roll threw the reader's view";
  EXPECT_LT(bar->value(), bar->maximum());
  EXPECT_EQ(r.w->attr_rows()[0].cur->text(), "7.50%") << "the bars took a reading already taken";
  EXPECT_EQ(r.w->lbl_read()->text(), "更新于 12:00:01");
  EXPECT_EQ(r.w->hist_box()->document()->lastBlock().text().toStdString().rfind("  81", 0), 0u);
  // Nothing new: nothing redrawn, the place kept.
  bar->setValue(place + 1);
  r.w->_refresh_stats();
  EXPECT_EQ(bar->value(), place + 1);
  // A new reading is taken.
  st.attrs_version = 2;
  r.host.stats = st;
  r.w->_refresh_stats();
  EXPECT_EQ(r.w->attr_rows()[0].cur->text(), "9.50%");
  EXPECT_EQ(r.w->lbl_read()->text(), "更新于 12:00:09");
  // A reader at the bottom follows; a new run follows whatever the place.
  bar->setValue(bar->maximum());
  st.history.push_back(history_entry(82, -0.2, false));
  r.host.stats = st;
  r.w->_refresh_stats();
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), bar->maximum());
  bar->setValue(0);
  st.started = 2000;
  st.history.push_back(history_entry(83, -0.2, false));
  r.host.stats = st;
  r.w->_refresh_stats();
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), bar->maximum()) << "a new run follows the end";
  EXPECT_TRUE(r.w->grab().save(QString::fromStdString(testkit::picture_file("refine_history.png"))));
}

}  // namespace

namespace {

// The window opens at the size fitted to the screen, whatever the screen.
// The left column is 556 px wide at every size, as high as the right one,
// and holds its two cards at their own heights from its top: on a small
// screen (the 800 x 600 screen's 720 x 520) the column is lower than the
// cards and cuts the pace card at its lower edge, with no scroll bar and no
// card narrowed or pressed; at the usual 1080 x 760 both cards are whole.
TEST(ReforgeWindow, ItOpensAtItsFittedSizeAndTheLeftColumnCutsWhatItsHeightLeavesOut) {
  app();
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  const QSize own(std::min(1080, std::max(420, screen.width() - 80)),
                  std::min(760, std::max(420, screen.height() - 80)));
  for (const QSize fitted : {QSize(720, 520), QSize(640, 520), QSize(900, 600), QSize(1080, 760), own}) {
    SCOPED_TRACE(std::to_string(fitted.width()) + "x" + std::to_string(fitted.height()));
    FakeHost host;
    host.fit = [fitted](QSize) { return fitted; };
    FamiliarReforgeWindow w(nullptr, host);
    ASSERT_TRUE(
        testkit::wait_until([&] { return w.isVisible(); }, testkit::WAIT_BOUND, [] { QApplication::processEvents(); }));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(w.size(), fitted);
    EXPECT_TRUE(w.findChildren<QScrollArea*>().empty()) << "no scroll area";
    for (const QScrollBar* bar : w.findChildren<QScrollBar*>())
      EXPECT_TRUE(!bar->isVisibleTo(&w) || bar->parentWidget()->parentWidget() == w.hist_box())
          << "a scroll bar outside the history";
    const QWidget* left = w.findChild<QWidget*>("pet_left_col");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->width(), 556);
    const QWidget* right = w.findChild<QWidget*>("pet_right_col");
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->x(), left->x() + 556 + 12) << "the right column takes only what the left one leaves";
    EXPECT_EQ(left->height(), right->height()) << "the left column fills the main area's height";
    QWidget* panel = w.lbl_low()->parentWidget();
    QWidget* key_box = w.findChild<QWidget*>("pet_key_box");
    ASSERT_NE(key_box, nullptr);
    QWidget* pace = key_box->parentWidget();
    ASSERT_EQ(panel->parentWidget(), left);
    ASSERT_EQ(pace->parentWidget(), left);
    for (const QWidget* card : {panel, pace}) {
      EXPECT_EQ(card->width(), 556) << "no card is narrowed";
      EXPECT_EQ(card->height(), card->sizeHint().height()) << "no card is pressed";
    }
    EXPECT_EQ(panel->y(), 0);
    EXPECT_EQ(pace->y(), panel->height() + 6);
    const int key_bottom = key_box->mapTo(left, QPoint(0, key_box->height())).y();
    if (fitted == QSize(720, 520)) {
      EXPECT_GT(key_bottom, left->height()) << "cut on the small screen";
    }
    if (fitted == QSize(1080, 760)) {
      EXPECT_LE(key_bottom, left->height()) << "whole at the usual size";
    }
    EXPECT_TRUE(w.grab().save(QString::fromStdString(testkit::picture_file(
        "refine_opening_" + std::to_string(fitted.width()) + "x" + std::to_string(fitted.height()) + ".png"))));
  }
}

// The best roll stands at the right end of the record's header beside its
// title while both fit there; where the window leaves the record column too
// narrow for both (720 px wide, an 800 x 600 screen), it goes under the
// title, whole, instead of losing its start.
TEST(ReforgeWindow, TheBestRollStandsBesideTheTitleWhereBothFitAndUnderItWhereNot) {
  Rig r;
  familiar_reforge_view::PetStats st;
  st.rolls = 130;
  st.picks = {0};
  st.best = familiar_reforge_view::BestRoll{129, 12.34, {}};
  st.started = 1000;
  r.host.stats = st;
  r.w->_refresh_stats();
  r.w->show();
  QLabel* best = r.w->lbl_best();
  EXPECT_EQ(best->text().toStdString(), "最佳: 第 129 次 +12.34%");
  QLabel* title = nullptr;
  for (QLabel* l : r.w->findChildren<QLabel*>())
    if (l->text() == QString::fromUtf8("实时记录")) title = l;
  ASSERT_NE(title, nullptr);
  const QWidget* card = r.w->hist_box()->parentWidget();
  auto at = [&](const QWidget* w) { return QRect(w->mapTo(card, QPoint(0, 0)), w->size()); };
  for (const QSize size : {QSize(1080, 760), QSize(900, 600), QSize(720, 520)}) {
    r.w->resize(size);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    SCOPED_TRACE(std::to_string(size.width()));
    const QRect t = at(title), b = at(best);
    const int one_line = QFontMetrics(best->font()).height();
    if (size.width() > 720) {
      EXPECT_LT(b.top(), t.bottom()) << "beside the title";
      EXPECT_GT(b.left(), t.right());
      EXPECT_LT(b.height(), 2 * one_line) << "on one line";
      EXPECT_TRUE(best->alignment() & Qt::AlignRight);
      EXPECT_EQ(b.right(), at(r.w->hist_box()).right()) << "at the header's right end";
    } else {
      EXPECT_GE(b.top(), t.bottom()) << "under the title";
      const QRect needed =
          QFontMetrics(best->font()).boundingRect(QRect(0, 0, best->width(), 10000), Qt::TextWordWrap, best->text());
      EXPECT_LE(needed.height(), best->height()) << "whole, on more lines";
      EXPECT_LE(b.right(), card->width());
    }
  }
  keep_shot(r.w.get(), "refine_best_narrow.png");
}

// A read that recognises nothing leaves both stone counts "读不出" and its
// warning longer than the rest of the stone line: the warning wraps and the
// line grows, so it is read from its start ("未识别到"); so does a long read
// error; a status that fits keeps the one 20 px line, at its right end.
TEST(ReforgeWindow, AStatusLongerThanTheStoneLineWrapsWholeAndOneThatFitsKeepsItsLine) {
  for (const QSize fitted : {QSize(1080, 760), QSize(720, 520)}) {
    SCOPED_TRACE(std::to_string(fitted.width()));
    app();
    FakeHost host;
    host.fit = [fitted](QSize) { return fitted; };
    FamiliarReforgeWindow w(nullptr, host);
    ASSERT_TRUE(
        testkit::wait_until([&] { return w.isVisible(); }, testkit::WAIT_BOUND, [] { QApplication::processEvents(); }));
    // The window's own first read has its turn before the reads below: it
    // reads the window it chose (the host cannot capture it), or says that
    // none is chosen.
    ASSERT_TRUE(testkit::wait_until(
        [&] {
          return w.lbl_read()->text() ==
                 QString::fromUtf8(host.reads > 0 ? "抓不到模拟器画面" : "请先在上方选择模拟器窗口");
        },
        testkit::WAIT_BOUND, [] { QTest::qWait(5); }))
        << w.lbl_read()->text().toStdString();
    familiar_reforge_view::ReadResult none;
    none.attrs.assign(6, attr(std::nullopt, std::nullopt, nullptr));
    w._read_done(none);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QLabel* status = w.lbl_read();
    EXPECT_EQ(w.lbl_low()->text().toStdString(), "低级洗炼石 读不出");
    EXPECT_EQ(status->text().toStdString(), "未识别到宠物洗炼界面，请确认已打开洗炼页并勾选后台模式");
    EXPECT_GT(ui_kit::one_line_width(status), status->width()) << "the warning is longer than its line";
    const QRect needed = QFontMetrics(status->font())
                             .boundingRect(QRect(0, 0, status->width(), 10000), Qt::TextWordWrap, status->text());
    EXPECT_LE(needed.height(), status->height()) << "the warning shows whole";
    EXPECT_GT(status->height(), 20);
    w.grab().save(QString::fromStdString(
        testkit::picture_file("refine_read_warning_" + std::to_string(fitted.width()) + ".png")));
    familiar_reforge_view::ReadResult failed;
    failed.error = "RuntimeError: 抓不到模拟器画面，窗口已最小化或被其他程序遮挡，请把模拟器窗口还原后再读取";
    w._read_done(failed);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(status->text().toStdString(), *failed.error);
    EXPECT_GT(ui_kit::one_line_width(status), status->width()) << "the error is longer than its line";
    EXPECT_LE(QFontMetrics(status->font())
                  .boundingRect(QRect(0, 0, status->width(), 10000), Qt::TextWordWrap, status->text())
                  .height(),
              status->height())
        << "the error shows whole";
    familiar_reforge_view::ReadResult some = none;
    some.low = 1234;
    w._read_done(some);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(status->text().toStdString().rfind("更新于 ", 0), 0u);
    EXPECT_EQ(status->height(), 20) << "a status that fits keeps its one line";
    EXPECT_TRUE(status->alignment() & Qt::AlignRight);
    // The stone line's ends are as far from the card's edges.
    const QWidget* card = w.lbl_low()->parentWidget();
    ASSERT_EQ(status->parentWidget(), card);
    EXPECT_EQ(card->width() - (status->x() + status->width()), w.lbl_low()->x());
  }
}

// The hint under the mode choice: what the mode still needs in the warning
// colour, the picked names in the good colour once the count is right.
TEST(ReforgeWindow, TheHintSaysWhatTheModeStillNeedsAndNamesThePicksOnceTheyAreEnough) {
  Rig r;
  const std::string warn = ui_kit::palette_value("TXT_WARN", "#f2c661");
  const std::string ok = ui_kit::palette_value("TXT_OK", "#4ade80");
  QLabel* hint = r.w->mode_hint();
  auto colour_of = [hint] { return hint->styleSheet().toStdString(); };
  EXPECT_EQ(hint->text().toStdString(), "需要勾选 1 条，当前 0 条");
  EXPECT_NE(colour_of().find("color:" + warn), std::string::npos) << colour_of();
  QTest::mouseClick(r.w->mode_button("双洗"), Qt::LeftButton);
  r.click_bar(0);
  EXPECT_EQ(hint->text().toStdString(), "需要勾选 2 条，当前 1 条");
  EXPECT_NE(colour_of().find("color:" + warn), std::string::npos) << colour_of();
  r.click_bar(3);
  EXPECT_EQ(hint->text().toStdString(), "已选：盾兵穿透力、矛兵生命值");
  EXPECT_NE(colour_of().find("color:" + ok), std::string::npos) << colour_of();
  QTest::mouseClick(r.w->mode_button("单洗"), Qt::LeftButton);
  EXPECT_EQ(hint->text().toStdString(), "已选：盾兵穿透力");
  EXPECT_NE(colour_of().find("color:" + ok), std::string::npos) << colour_of();
}

// The toggle key refuses a wrong pick count, a missing window and numbers it
// cannot read with one log line and its reason on the state line, in the
// warning or danger colour: no box, nothing stored, nothing started.
TEST(ReforgeWindow, TheToggleKeyPutsEachRefusalInTheLogAndOnTheStateLine) {
  const struct {
    const char* name;
    bool double_mode, window;
    const char* limit;
    const char* line;
    const char* state;
    const char* colour;
    const char* fallback;
  } cases[] = {
      {"one pick of two", true, true, "0", "[宠物洗炼] 启停键: 双洗 需要勾选 2 条属性，当前 1 条",
       "双洗 需要勾选 2 条属性，当前 1 条", "TXT_WARN", "#f2c661"},
      {"no window", false, false, "0", "[宠物洗炼] 启停键: 请先在洗炼窗口选择模拟器窗口", "请先选择模拟器窗口",
       "TXT_WARN", "#f2c661"},
      {"a fraction", false, true, "2.5", "[宠物洗炼] 启停键: 节奏/次数填的不是数字", "节奏或次数填的不是数字", "DANGER",
       "#c4392f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app();
    FakeHost host;
    if (!c.window) host.windows.clear();
    FamiliarReforgeWindow w(nullptr, host);
    ASSERT_TRUE(
        testkit::wait_until([&] { return w.btn_start() != nullptr; }, testkit::WAIT_BOUND, [] { QTest::qWait(5); }));
    if (c.double_mode) QTest::mouseClick(w.mode_button("双洗"), Qt::LeftButton);
    QTest::mouseClick(w.attr_rows()[0].frame, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    w.e_max()->setText(QString::fromUtf8(c.limit));
    const Json stored = host.settings;
    const int saves = host.saves;
    host.lines.clear();
    w.start_from_hotkey();
    EXPECT_EQ(host.lines, std::vector<std::string>{c.line});
    EXPECT_EQ(w.lbl_state()->text().toStdString(), c.state);
    EXPECT_NE(w.lbl_state()->styleSheet().toStdString().find("color:" + ui_kit::palette_value(c.colour, c.fallback)),
              std::string::npos)
        << w.lbl_state()->styleSheet().toStdString();
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(host.starts.empty());
    EXPECT_EQ(host.settings, stored);
    EXPECT_EQ(host.saves, saves);
  }
}

}  // namespace

// The record column's heading and its empty note keep their one line and
// start: on the 720 px window, narrower than the note, it is cut at the gain
// card's edge; on a wide one it shows whole. The gain card keeps its border
// inside the column either way.
TEST(ReforgeWindow, TheRecordsNotesKeepTheirOneLineAndAreCutWhereTheColumnIsNarrower) {
  for (const QSize fitted : {QSize(1080, 760), QSize(720, 520)}) {
    SCOPED_TRACE(std::to_string(fitted.width()));
    app();
    FakeHost host;
    host.fit = [fitted](QSize) { return fitted; };
    FamiliarReforgeWindow w(nullptr, host);
    ASSERT_TRUE(
        testkit::wait_until([&] { return w.isVisible(); }, testkit::WAIT_BOUND, [] { QApplication::processEvents(); }));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QLabel* note = nullptr;
    QLabel* heading = nullptr;
    for (QLabel* l : w.findChildren<QLabel*>()) {
      if (l->text() == QString::fromUtf8("开始洗炼后显示累计变化")) note = l;
      if (l->text() == QString::fromUtf8("累计属性变化")) heading = l;
    }
    ASSERT_NE(note, nullptr);
    ASSERT_NE(heading, nullptr);
    const QWidget* right = w.findChild<QWidget*>("pet_right_col");
    const QWidget* gain_card = w.findChild<QWidget*>("pet_gain_card");
    ASSERT_NE(gain_card, nullptr);
    const QRect card(gain_card->mapTo(right, QPoint(0, 0)), gain_card->size());
    EXPECT_LE(card.right(), right->width() - 1) << "the gain card inside its column";
    for (QLabel* l : {heading, note}) {
      SCOPED_TRACE(l->text().toStdString());
      EXPECT_FALSE(l->wordWrap());
      EXPECT_LT(l->height(), 2 * QFontMetrics(l->font()).height()) << "one line";
      EXPECT_TRUE(l->alignment() & Qt::AlignLeft || !(l->alignment() & Qt::AlignHorizontal_Mask));
      EXPECT_LE(l->mapTo(gain_card, QPoint(l->width(), 0)).x(), gain_card->width());
    }
    const bool narrow = fitted.width() == 720;
    EXPECT_EQ(ui_kit::one_line_width(note) > note->width(), narrow) << note->width() << " px";
    w.grab().save(QString::fromStdString(
        testkit::picture_file("refine_record_notes_" + std::to_string(fitted.width()) + ".png")));
  }
}

// The best line names the best roll and its figure, and is empty without
// one; the gain rows are built anew only when the picks change.
TEST(ReforgeWindow, TheBestLineAndTheGainRowsFollowTheRecord) {
  Rig r;
  familiar_reforge_view::PetStats st;
  st.rolls = 5;
  st.started = 1000;
  st.picks = {0, 2};
  st.best = familiar_reforge_view::BestRoll{4, 1.25, {}};
  r.host.stats = st;
  r.w->_refresh_stats();
  EXPECT_EQ(r.w->lbl_best()->text().toStdString(), "最佳: 第 4 次 +1.25%");
  ASSERT_EQ(r.w->gain_labels.size(), 2u);
  const QPointer<QLabel> first = r.w->gain_labels.at(0);
  st.best.reset();
  st.gain = {{0, 2.5}};
  r.host.stats = st;
  r.w->_refresh_stats();
  EXPECT_EQ(r.w->lbl_best()->text().toStdString(), "");
  EXPECT_EQ(r.w->gain_labels.at(0), first.data()) << "the same picks keep their rows";
  EXPECT_EQ(first->text().toStdString(), "+2.50%");
  st.picks = {1};
  r.host.stats = st;
  r.w->_refresh_stats();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  ASSERT_EQ(r.w->gain_labels.size(), 1u);
  EXPECT_EQ(r.w->gain_labels.count(1), 1u);
  EXPECT_TRUE(first.isNull()) << "the old rows are gone";
  EXPECT_EQ(r.w->gain_labels.at(1)->text().toStdString(), "+0.00%");
}
