// The refine window as the program builds it: the tile opens it on the real
// main window, clicks pick a row and the stop tier, the start button runs
// the refine over a playing refine screen (real OCR, fake clock), the window
// follows the run, the toggle key starts and stops it, recording a key
// always removes its hook, and the close button only hides the window.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "familiar_reforge_view/reforge_window.h"
#include "look/geometry.h"
#include "refine/refine_control.h"
#include "shell/beast_control.h"
#include "shell/main_window.h"
#include "shell/shutdown.h"
#include "tests/look/manual_scheduler.h"
#include "tests/refine/refine_rig.h"
#include "tests/runtime/sandbox.h"
#include "tests/tools/tool_fixture.h"
#include "titan_runner/sim_screen.h"
#include "tools/target_cards.h"
#include "ui_kit/kit.h"
#include "ui_kit/status_strip.h"
#include "testing/scripted_channel.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using familiar_reforge_view::FamiliarReforgeWindow;
using frontdesk::refine::PetRefineControl;
using frontdesk::shell::MainWindow;
using frontdesk::shell::MainWindowOptions;
using namespace refinetest;

// A keyboard whose hook reports a key before hook() has returned.
class EagerKeyboard : public fdtest::FakeKeyboard {
 public:
  os_bridge::KeyHandle hook(os_bridge::HookCallback cb) override {
    auto h = FakeKeyboard::hook(cb);
    cb(os_bridge::KeyEvent{"down", "f6"});
    return h;
  }
};

// A keyboard whose hook cannot be installed.
class RefusingHookKeyboard : public fdtest::FakeKeyboard {
 public:
  os_bridge::KeyHandle hook(os_bridge::HookCallback) override { throw std::runtime_error("钩子被拒绝"); }
};

template <class K>
struct WindowRig {
  frontdesk::test::Sandbox box;
  os_bridge::ScopedSimDesktop desk;
  testkit::ScopedFakeClock clock;
  RefineGame game{FULL(), PET(), 40};
  std::shared_ptr<GameChannel> channel = std::make_shared<GameChannel>(game, true);
  K keyboard;
  std::unique_ptr<MainWindow> window;
  PetRefineControl* control = nullptr;
  os_bridge::Hwnd emu = 0;
  std::vector<std::string> boxes;

  explicit WindowRig(const std::string& settings = "{}", std::function<bool()> start_ocr = {}) {
    fdtest::qt_app();
    emu = desk->add_window("MuMu-1", {100, 100, 556, 999}, common::Rect{108, 131, 540, 960});
    desk->set_foreground(emu);
    auto data = frontdesk::data_dir();
    std::filesystem::create_directories(data);
    std::ofstream(data / "settings.json") << settings;
    MainWindowOptions o;
    o.folders = {data / "settings.json", data, box.app / "assets", data / "logs"};
    o.screen_size = [] { return std::optional<QSize>(QSize(1920, 1080)); };
    auto hk = frontdesk::tools::prepare_hotkey_actions(o, keyboard);
    auto pet = frontdesk::refine::prepare_pet_refine(o);
    window = std::make_unique<MainWindow>(std::move(o));
    frontdesk::tools::attach_hotkey_targets(*window, hk);
    window->on_main_shown();  // as the reveal does: the keys are bound 80 ms later
    frontdesk::refine::ToolPlatform p = frontdesk::refine::real_platform();
    p.open_channel = [this](common::Hwnd, common::LogFn) -> std::shared_ptr<common::InputChannel> { return channel; };
    p.offset_point = [](common::FracPoint pt, common::FracPoint) { return pt; };
    if (start_ocr) p.start_ocr = std::move(start_ocr);
    control = &frontdesk::refine::attach_pet_refine(*window, pet, std::move(p));
    control->windows_fn = [this] {
      return std::vector<familiar_reforge_view::WindowEntry>{{"MuMu-1", 540, 960, emu, true}};
    };
    control->message_fn = [this](const std::string&, const std::string& text, bool) { boxes.push_back(text); };
    window->resize(980, 720);
    window->show();
  }
  // Closed the user's way: the close steps stop the run and its threads.
  ~WindowRig() { window->close(); }
  // Pumps until `p` holds; `real_s` bounds it only against a fault.
  template <class Pred>
  bool pump_until(Pred p, double real_s = 240) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(real_s);
    while (std::chrono::steady_clock::now() < limit) {
      QApplication::processEvents();
      if (p()) return true;
      QTest::qWait(5);
    }
    return p();
  }
  FamiliarReforgeWindow* open() {
    auto* tile = window->findChild<QWidget*>("tool__open_pet_window");
    if (!tile) return nullptr;
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    FamiliarReforgeWindow* w = control->pet_window();
    if (!w || !pump_until([w] { return w->btn_start() != nullptr && w->isVisible(); })) return nullptr;
    return w;
  }
  bool logged(const std::string& part) {
    for (const auto& l : window->log_lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

std::string cell(FamiliarReforgeWindow& w, const char* key) {
  auto* c = w.status_strip()->box(key);
  return c ? (c->value_text() + " | " + c->sub_text()).toStdString() : std::string();
}

class RefineWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = ocr_missing()) GTEST_FAIL() << *why;
  }
};

TEST_F(RefineWindowTest, TheTileOpensTheWindowAndARunFromItsButtonsReachesTheTargetWithItsRecordShown) {
  WindowRig<fdtest::FakeKeyboard> r;
  r.game.rolls = {roll(-0.04), roll(0.15), roll(-0.03), roll(0.2)};
  FamiliarReforgeWindow* w = r.open();
  ASSERT_NE(w, nullptr) << "the tile opened no refine window";
  EXPECT_EQ(w->windowTitle().toStdString(), "宠物洗炼");
  // The size it opens at on a 1920 x 1080 screen (the offscreen screen is smaller).
  w->resize(1080, 760);
  EXPECT_EQ(r.control->pet_target_title(), std::optional<std::string>("MuMu-1"));
  QTest::mouseClick(w->bg_check(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  ASSERT_TRUE(w->bg_check()->isChecked());
  // The read the window starts by itself may still run; then a read in
  // background mode fills the bars from the screen.
  r.pump_until([] { return false; }, 0.4);
  ASSERT_TRUE(r.pump_until([w] { return !w->reading(); }, 120));
  QTest::mouseClick(w->btn_read(), Qt::LeftButton);
  ASSERT_TRUE(r.pump_until([w] { return !w->reading() && w->attr_rows()[0].cur_val.has_value(); }))
      << w->lbl_read()->text().toStdString();
  EXPECT_NEAR(*w->attr_rows()[0].cur_val, 9.28, 0.005);
  EXPECT_EQ(w->attr_rows()[0].tier, std::optional<std::string>("blue"));
  QTest::mouseClick(w->attr_rows()[0].frame, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
  QTest::mouseClick(w->tier_button("purple"), Qt::LeftButton);
  EXPECT_EQ(w->mode_hint()->text().toStdString(), "已选：盾兵穿透力");
  EXPECT_EQ(w->target_desc_lbl()->text().toStdString(), "达到【紫】及以上即停");
  w->grab().save(QString::fromStdString(testkit::picture_file("pet_window_ready.png")));
  r.channel->pause_at = 3;
  QTest::mouseClick(w->btn_start(), Qt::LeftButton);
  ASSERT_TRUE(r.control->pet_active()) << (r.boxes.empty() ? "" : r.boxes.back());
  EXPECT_TRUE(r.logged("宠物洗炼开始: 单洗 [盾兵穿透力] 目标=紫"));
  // Held after the third roll while the window is looked at: its refresh
  // shows the run.
  ASSERT_TRUE(r.pump_until([&] { return r.channel->paused.load(); }));
  EXPECT_TRUE(r.pump_until([&] { return cell(*w, "state").find("运行中") != std::string::npos; })) << cell(*w, "state");
  EXPECT_FALSE(w->btn_start()->isEnabled());
  EXPECT_TRUE(w->btn_stop()->isEnabled());
  w->grab().save(QString::fromStdString(testkit::picture_file("pet_window_running.png")));
  r.channel->released = true;
  ASSERT_TRUE(r.pump_until([&] { return !r.control->pet_active() && !r.control->run().worker_alive(); }));
  // The run's end reaches the window's thread through its job queue, and
  // the window's next refresh shows it.
  EXPECT_TRUE(r.pump_until([&] {
    return !r.window->work.pet_active && cell(*w, "state").find("已达标") != std::string::npos &&
           w->lbl_state()->text().toStdString() == "✓ 已达成目标：紫" && !w->hist_box()->toPlainText().isEmpty();
  })) << cell(*w, "state");
  w->grab().save(QString::fromStdString(testkit::picture_file("pet_window_done.png")));
  EXPECT_EQ(r.game.tier_of(0), "purple");
  EXPECT_EQ(w->lbl_state()->text().toStdString(), "✓ 已达成目标：紫");
  EXPECT_NE(cell(*w, "rolls").find("4 次 | 替换 2 次 · 50%"), std::string::npos) << cell(*w, "rolls");
  EXPECT_NE(cell(*w, "best").find("+0.20%"), std::string::npos) << cell(*w, "best");
  EXPECT_EQ(w->gain_labels.at(0)->text().toStdString(), "+0.35%");
  const std::string hist = w->hist_box()->toPlainText().toStdString();
  EXPECT_NE(hist.find("#1=盾兵穿透力"), std::string::npos) << hist;
  EXPECT_NE(hist.find("   4    +0.20%   +0.20%  YES"), std::string::npos) << hist;
  EXPECT_TRUE(w->btn_start()->isEnabled());
  EXPECT_FALSE(r.window->work.pet_active);
}

TEST_F(RefineWindowTest, TheToggleKeyOpensTheWindowThenStartsAndStopsTheRun) {
  WindowRig<fdtest::FakeKeyboard> r(
      R"({"pet_hotkey": "f9", "pet_settings": {"pet_mode": "单洗", "pet_picks": [0], "pet_target_tier": "orange_max",
          "background": true, "pet_window_title": "MuMu-1"}})");
  r.game.rolls = std::vector<std::vector<std::optional<double>>>(60, roll(-0.04));
  ASSERT_TRUE(r.pump_until([&] { return r.keyboard.keys.count("f9") > 0; })) << "the refine key was not bound";
  r.keyboard.press("f9");
  ASSERT_TRUE(r.pump_until([&] { return r.control->pet_window() && r.control->pet_window()->btn_start(); }));
  EXPECT_TRUE(r.logged("还没打开洗炼窗口"));
  EXPECT_FALSE(r.control->pet_active());
  r.keyboard.press("f9");
  ASSERT_TRUE(r.pump_until([&] { return r.control->pet_active(); }))
      << r.control->pet_window()->lbl_state()->text().toStdString();
  ASSERT_TRUE(r.pump_until([&] { return r.game.rolls_shown() >= 1; }));
  r.keyboard.press("f9");
  ASSERT_TRUE(r.pump_until([&] { return !r.control->run().worker_alive(); }));
  EXPECT_TRUE(r.logged("宠物洗炼: 已手动停止"));
  // Not in front: the key does nothing.
  r.desk->set_foreground(r.desk->add_window("记事本", {0, 0, 300, 300}));
  r.keyboard.press("f9");
  r.pump_until([] { return false; }, 0.3);
  EXPECT_FALSE(r.control->pet_active());
}

// A window hidden by its close button still counts as open: the key starts
// a run from its settings and the window stays hidden; the same window
// comes back from the tile.
TEST_F(RefineWindowTest, TheToggleKeyStartsARunFromTheHiddenWindowAndLeavesItHidden) {
  WindowRig<fdtest::FakeKeyboard> r(
      R"({"pet_hotkey": "f9", "pet_settings": {"pet_mode": "单洗", "pet_picks": [0], "pet_target_tier": "orange_max",
          "background": true, "pet_window_title": "MuMu-1"}})");
  r.game.rolls = std::vector<std::vector<std::optional<double>>>(60, roll(-0.04));
  ASSERT_TRUE(r.pump_until([&] { return r.keyboard.keys.count("f9") > 0; })) << "the refine key was not bound";
  FamiliarReforgeWindow* w = r.open();
  ASSERT_NE(w, nullptr);
  w->close();
  ASSERT_TRUE(w->hidden_by_user());
  r.keyboard.press("f9");
  ASSERT_TRUE(r.pump_until([&] { return r.control->pet_active(); }));
  EXPECT_FALSE(r.logged("还没打开洗炼窗口"));
  EXPECT_EQ(r.control->pet_window(), w);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(w->hidden_by_user());
  ASSERT_TRUE(r.pump_until([&] { return r.game.rolls_shown() >= 1; }));
  EXPECT_FALSE(w->isVisible());
  r.keyboard.press("f9");
  ASSERT_TRUE(r.pump_until([&] { return !r.control->run().worker_alive(); }));
  EXPECT_TRUE(r.logged("宠物洗炼: 已手动停止"));
  EXPECT_EQ(r.open(), w);
}

TEST_F(RefineWindowTest, RecordingAKeyRemovesItsHookOnEveryWayOut) {
  {
    WindowRig<fdtest::FakeKeyboard> r;
    FamiliarReforgeWindow* w = r.open();
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->btn_hk(), Qt::LeftButton);
    EXPECT_EQ(r.keyboard.hooks.size(), 1u);
    r.keyboard.type("f7");
    r.pump_until([&] { return !w->recording(); });
    EXPECT_TRUE(r.keyboard.hooks.empty());
    EXPECT_EQ(w->lbl_hk()->text().toStdString(), "F7");
    EXPECT_EQ(r.window->settings.pet_hotkey, "f7");
    // A clear during a recording clears the key; the recording goes on and
    // its key is the new one.
    QTest::mouseClick(w->btn_hk(), Qt::LeftButton);
    QTest::mouseClick(w->btn_hk_clear(), Qt::LeftButton);
    EXPECT_EQ(w->lbl_hk()->text().toStdString(), "未设置");
    EXPECT_EQ(r.window->settings.pet_hotkey, "");
    EXPECT_TRUE(w->recording());
    EXPECT_EQ(w->btn_hk()->text().toStdString(), "请按键");
    EXPECT_EQ(r.keyboard.hooks.size(), 1u);
    r.keyboard.type("f5");
    r.pump_until([&] { return !w->recording(); });
    EXPECT_TRUE(r.keyboard.hooks.empty());
    EXPECT_EQ(w->lbl_hk()->text().toStdString(), "F5");
    EXPECT_EQ(r.window->settings.pet_hotkey, "f5");
    // Hiding the window during a recording.
    QTest::mouseClick(w->btn_hk(), Qt::LeftButton);
    w->close();
    EXPECT_TRUE(r.keyboard.hooks.empty());
    EXPECT_TRUE(w->hidden_by_user());
  }
  {
    WindowRig<EagerKeyboard> r;
    FamiliarReforgeWindow* w = r.open();
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->btn_hk(), Qt::LeftButton);
    r.pump_until([&] { return !w->recording(); });
    EXPECT_TRUE(r.keyboard.hooks.empty()) << "a key that came before hook() returned left its hook";
    EXPECT_EQ(w->lbl_hk()->text().toStdString(), "F6");
  }
}

TEST_F(RefineWindowTest, ARecordingShowsItsPromptTakesOnlyAPressAndEscapeKeepsTheKey) {
  WindowRig<fdtest::FakeKeyboard> r(R"({"pet_hotkey": "f9"})");
  FamiliarReforgeWindow* w = r.open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->lbl_hk()->text().toStdString(), "F9");
  QTest::mouseClick(w->btn_hk(), Qt::LeftButton);
  EXPECT_EQ(w->btn_hk()->text().toStdString(), "请按键");
  EXPECT_EQ(w->lbl_hk()->text().toStdString(), "录制中");
  QTest::mouseClick(w->btn_hk(), Qt::LeftButton);
  ASSERT_EQ(r.keyboard.hooks.size(), 1u) << "a second click started a second recording";
  os_bridge::HookCallback heard = r.keyboard.hooks.begin()->second;
  heard(os_bridge::KeyEvent{"up", "f8"});
  r.pump_until([] { return false; }, 0.2);
  EXPECT_TRUE(w->recording()) << "a key release ended the recording";
  EXPECT_EQ(r.keyboard.hooks.size(), 1u);
  r.keyboard.type("esc");
  ASSERT_TRUE(r.pump_until([&] { return !w->recording(); }));
  EXPECT_TRUE(r.keyboard.hooks.empty());
  EXPECT_EQ(w->btn_hk()->text().toStdString(), "点击设置");
  EXPECT_EQ(w->lbl_hk()->text().toStdString(), "F9");
  EXPECT_EQ(r.window->settings.pet_hotkey, "f9");
  // The button is back in its accent look, as it was before the recording.
  const QImage face = w->btn_hk()->grab().toImage();
  EXPECT_EQ(face.pixelColor(face.width() / 2, 4).name().toStdString(),
            QColor(QString::fromStdString(ui_kit::palette_value("ACCENT", "#1f6fd1"))).name().toStdString());
}

// The tile's window takes the program's dialog fitting for 1080 x 760 on the
// screen it opens on, and keeps at least 900 x 600 or that fitted size.
TEST_F(RefineWindowTest, TheWindowOpensAtTheProgramsFittedSizeAndKeepsItsLeastSize) {
  WindowRig<fdtest::FakeKeyboard> r;
  FamiliarReforgeWindow* w = r.open();
  ASSERT_NE(w, nullptr);
  const QSize fitted = frontdesk::look::fit_dialog_size(QSize(1080, 760), frontdesk::look::screen_size_of(w));
  EXPECT_EQ(w->width(), fitted.width());
  EXPECT_EQ(w->minimumSize(), QSize(std::min(900, fitted.width()), std::min(600, fitted.height())));
}

// A key pressed and the window hidden before the posted key reaches the
// window: the key is still stored, written and bound, and the recording ends.
// Hidden while it still listens, the recording ends with the old key.
TEST_F(RefineWindowTest, AKeyTakenJustBeforeTheWindowHidesIsStillStoredAndBound) {
  WindowRig<fdtest::FakeKeyboard> r(R"({"pet_hotkey": "f9"})");
  ASSERT_TRUE(r.pump_until([&] { return r.keyboard.keys.count("f9") > 0; }, 10)) << "the refine key was not bound";
  FamiliarReforgeWindow* w = r.open();
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w->btn_hk(), Qt::LeftButton);
  ASSERT_EQ(r.keyboard.hooks.size(), 1u);
  r.keyboard.type("f7");  // the hook thread's press: the hook goes, the key is posted
  ASSERT_TRUE(r.keyboard.hooks.empty());
  w->close();
  ASSERT_TRUE(w->hidden_by_user());
  ASSERT_TRUE(r.pump_until([&] { return !w->recording(); }, 10));
  EXPECT_EQ(r.window->settings.pet_hotkey, "f7");
  EXPECT_EQ(w->lbl_hk()->text().toStdString(), "F7");
  EXPECT_EQ(w->btn_hk()->text().toStdString(), "点击设置");
  EXPECT_TRUE(r.pump_until([&] { return r.keyboard.keys.count("f7") > 0; }, 10)) << "the new key was not bound";
  {
    std::ifstream in(frontdesk::data_dir() / "settings.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(R"("pet_hotkey": "f7")"), std::string::npos) << text;
  }

  // Hidden while it listens: nothing taken, the key stays.
  EXPECT_EQ(r.open(), w);
  QTest::mouseClick(w->btn_hk(), Qt::LeftButton);
  ASSERT_EQ(r.keyboard.hooks.size(), 1u);
  w->close();
  EXPECT_TRUE(r.keyboard.hooks.empty());
  EXPECT_FALSE(w->recording());
  EXPECT_EQ(w->btn_hk()->text().toStdString(), "点击设置");
  EXPECT_EQ(w->lbl_hk()->text().toStdString(), "F7");
  r.pump_until([] { return false; }, 0.2);
  EXPECT_EQ(r.window->settings.pet_hotkey, "f7");
}

// A window picked while refining runs: the program's box says why not and
// holds the pick until it is closed (the menu shows the pick meanwhile),
// then the menu shows the run's window.
TEST_F(RefineWindowTest, APickWhileRefiningWaitsForItsBoxToPutTheMenuBack) {
  WindowRig<fdtest::FakeKeyboard> r(
      R"({"pet_settings": {"pet_mode": "单洗", "pet_picks": [0], "pet_target_tier": "orange_max",
          "background": true, "pet_window_title": "MuMu-1"}})");
  r.game.rolls = std::vector<std::vector<std::optional<double>>>(60, roll(-0.04));
  r.control->windows_fn = [&r] {
    return std::vector<familiar_reforge_view::WindowEntry>{{"MuMu-1", 540, 960, r.emu, true},
                                                           {"MuMu-2", 540, 960, r.emu + 1, true}};
  };
  r.control->message_fn = nullptr;  // the program's own boxes
  FamiliarReforgeWindow* w = r.open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->pet_win_text(), "MuMu-1  (540x960)");
  // The window's opening read has run (its line says how it went).
  ASSERT_TRUE(r.pump_until([w] { return !w->reading() && !w->lbl_read()->text().isEmpty(); }, 120));
  r.channel->pause_at = 1;
  QTest::mouseClick(w->btn_start(), Qt::LeftButton);
  ASSERT_TRUE(r.control->pet_active());
  // While the box is up: its text and the menu, looked at once it shows and
  // again a little later; then it is closed.
  std::string box_text, shown_first, shown_later;
  QPointer<QMessageBox> box;
  QTimer looker;
  looker.setInterval(5);
  QObject::connect(&looker, &QTimer::timeout, [&] {
    if (!box) {
      for (auto* b : w->findChildren<QMessageBox*>())
        if (b->isVisible()) box = b;
      if (!box) return;
      box_text = box->text().toStdString();
      shown_first = w->pet_win_text();
      w->grab().save(QString::fromStdString(testkit::picture_file("pet_window_pick_refused.png")));
      box->grab().save(QString::fromStdString(testkit::picture_file("pet_window_pick_refused_box.png")));
      looker.setInterval(200);
      return;
    }
    looker.stop();
    shown_later = w->pet_win_text();
    box->button(QMessageBox::Ok)->click();
  });
  looker.start();
  QTest::keyClick(w->pet_win_menu(), Qt::Key_Down);
  looker.stop();
  EXPECT_EQ(box_text, "请先停止当前洗炼，再切换模拟器窗口");
  EXPECT_EQ(shown_first, "MuMu-2  (540x960)");
  EXPECT_EQ(shown_later, "MuMu-2  (540x960)") << "the menu went back while its box was still open";
  EXPECT_EQ(w->pet_win_text(), "MuMu-1  (540x960)") << "the box was closed";
  EXPECT_EQ(r.control->pet_target_title(), std::optional<std::string>("MuMu-1"));
  r.channel->released = true;
  r.control->stop_familiar_reforge();
  ASSERT_TRUE(r.pump_until([&] { return !r.control->run().worker_alive(); }));
}

// A start that mining refuses shows its box before the start returns: the
// press is answered once the box is closed.
TEST_F(RefineWindowTest, AStartRefusedForMiningShowsItsBoxBeforeThePressIsDone) {
  WindowRig<fdtest::FakeKeyboard> r(
      R"({"pet_settings": {"pet_mode": "单洗", "pet_picks": [0], "pet_target_tier": "purple",
          "pet_window_title": "MuMu-1"}})");
  FamiliarReforgeWindow* w = r.open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(r.pump_until([w] { return !w->reading() && !w->lbl_read()->text().isEmpty(); }, 120));
  r.window->work.mining_active = true;
  r.boxes.clear();
  QTest::mouseClick(w->btn_start(), Qt::LeftButton);
  EXPECT_EQ(r.boxes, std::vector<std::string>{"请先停止自动采矿"}) << "the box came after the press was done";
  EXPECT_FALSE(r.control->pet_active());
  r.window->work.mining_active = false;
}

// An engine still being made when the window opens, as the program's start
// makes it on a thread of its own: building the program and opening the
// window never ask for it on the window's thread (that ask would wait for the
// making); the start asks for it there and starts the run once it is up.
// Nothing is timed: the making holds until the window's thread asks. The
// window is built and shown in one pass of its thread, and its own first read
// (which asks there) comes in a later one: the opening ends when it is shown.
TEST_F(RefineWindowTest, ASlowOcrStartLetsTheWindowOpenAndTheStartWaitsForIt) {
  struct Making {
    std::once_flag once;
    std::mutex m;
    std::condition_variable cv;
    bool asked_on_ui = false;
    std::atomic<bool> up{false};
    std::atomic<bool> opened{false};  // the window has been shown
    std::atomic<bool> up_when_opened{false};
    std::atomic<bool> asked_while_opening{false};
    std::atomic<int> on_ui{0};
    void release() {
      std::lock_guard<std::mutex> g(m);
      asked_on_ui = true;
      cv.notify_all();
    }
  };
  auto making = std::make_shared<Making>();
  const auto ui_thread = std::this_thread::get_id();
  auto slow = [making, ui_thread] {
    if (std::this_thread::get_id() == ui_thread) {
      ++making->on_ui;
      if (!making->opened) making->asked_while_opening = true;
      making->release();
    }
    std::call_once(making->once, [&] {
      std::unique_lock<std::mutex> g(making->m);
      making->cv.wait(g, [&] { return making->asked_on_ui; });
      making->up = true;
    });
    return true;
  };
  WindowRig<fdtest::FakeKeyboard> r(
      R"({"pet_settings": {"pet_mode": "单洗", "pet_picks": [0], "pet_target_tier": "orange_max",
          "background": true, "pet_window_title": "MuMu-1"}})",
      slow);
  struct Maker {
    std::shared_ptr<Making> making;
    std::thread thread;
    ~Maker() {
      making->release();
      thread.join();
    }
  } maker{making, std::thread(slow)};
  r.game.rolls = std::vector<std::vector<std::optional<double>>>(60, roll(-0.04));
  struct ShownFlag final : QObject {
    std::shared_ptr<Making> making;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show && o->objectName() == "familiar_reforge_window" && !making->opened) {
        making->up_when_opened = making->up.load();
        making->opened = true;
      }
      return false;
    }
  } shown;
  shown.making = making;
  qApp->installEventFilter(&shown);
  FamiliarReforgeWindow* w = r.open();
  qApp->removeEventFilter(&shown);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(making->opened.load());
  EXPECT_FALSE(making->asked_while_opening.load())
      << "building the program or opening the window waited for the engine";
  EXPECT_FALSE(making->up_when_opened.load());
  QTest::mouseClick(w->btn_start(), Qt::LeftButton);
  EXPECT_TRUE(making->up.load()) << "the run started before the engine was up";
  EXPECT_GE(making->on_ui.load(), 1) << "the engine was never asked for on the window's thread";
  EXPECT_TRUE(r.control->pet_active()) << (r.boxes.empty() ? "" : r.boxes.back());
  ASSERT_TRUE(r.pump_until([&] { return r.game.rolls_shown() >= 1; })) << "the run never went on";
  QTest::mouseClick(w->btn_stop(), Qt::LeftButton);
  ASSERT_TRUE(r.pump_until([&] { return !r.control->run().worker_alive(); }));
  EXPECT_FALSE(r.control->pet_active());
}

// A read asks for the engine on the window's own thread, which makes it when
// nothing has; one that cannot start is told on the read line and no read
// starts.
TEST_F(RefineWindowTest, AnEngineThatCannotStartShowsWhyOnTheReadLine) {
  auto on_ui = std::make_shared<std::atomic<int>>(0);
  const std::thread::id ui = std::this_thread::get_id();
  WindowRig<fdtest::FakeKeyboard> r(R"({"pet_settings": {"pet_window_title": "MuMu-1"}})", [on_ui, ui] {
    if (std::this_thread::get_id() == ui) ++*on_ui;
    return false;
  });
  FamiliarReforgeWindow* w = r.open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(r.pump_until([w] { return w->lbl_read()->text().startsWith(QString::fromUtf8("OCR 不可用: ")); }))
      << w->lbl_read()->text().toStdString();
  EXPECT_TRUE(w->btn_read()->isEnabled());
  EXPECT_EQ(w->btn_read()->text().toStdString(), "重新读取");
  // Once the engine is known to be down, a read is refused at once.
  ASSERT_TRUE(r.pump_until([&] { return r.control->ocr_unavailable().has_value(); }));
  w->lbl_read()->clear();
  const int asked = on_ui->load();
  QTest::mouseClick(w->btn_read(), Qt::LeftButton);
  EXPECT_EQ(on_ui->load(), asked + 1) << "the engine was not asked for on the window's thread";
  EXPECT_TRUE(w->lbl_read()->text().startsWith(QString::fromUtf8("OCR 不可用: ")))
      << w->lbl_read()->text().toStdString();
  EXPECT_FALSE(w->reading()) << "a read started";
  EXPECT_EQ(w->btn_read()->text().toStdString(), "重新读取");
}

TEST_F(RefineWindowTest, TheCloseButtonHidesTheWindowAndTheTileShowsTheSameOneAgain) {
  WindowRig<fdtest::FakeKeyboard> r;
  FamiliarReforgeWindow* w = r.open();
  ASSERT_NE(w, nullptr);
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(w->hidden_by_user());
  EXPECT_EQ(r.open(), w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->hidden_by_user());
}

// A wait typed beyond every number runs, but JSON has no form for it (a file
// holding one would be unreadable as a whole): the save fails and says so,
// and the file keeps what it held, so the program started again opens the
// window at the built wait. The largest finite wait is saved and comes back
// as typed. The rest of the file, a key the program does not know included,
// is kept either way.
TEST_F(RefineWindowTest, AWaitBeyondEveryNumberFailsTheSaveAndTheLargestFiniteWaitComesBack) {
  const std::string prefs =
      R"({"pet_hotkey": "f9", "note_of_the_user": [1, "二"], "pet_settings": {"pet_mode": "单洗", "pet_picks": [0],
          "pet_target_tier": "orange_max", "pet_max_rolls": 7, "background": true, "pet_window_title": "MuMu-1"}})";
  struct Case {
    const char* typed;
    std::optional<Json> stored;  // none: the file keeps no wait
    const char* reopened;
  };
  const Case cases[] = {
      {"1e999", std::nullopt, "0.6"},
      {"1e308", Json(1e308), "1e+308"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string file;
    {
      WindowRig<fdtest::FakeKeyboard> r(prefs);
      r.game.rolls = std::vector<std::vector<std::optional<double>>>(60, roll(-0.04));
      FamiliarReforgeWindow* w = r.open();
      ASSERT_NE(w, nullptr);
      ASSERT_EQ(w->e_delay()->text().toStdString(), "0.6");
      w->e_delay()->clear();
      QTest::keyClicks(w->e_delay(), QString::fromLatin1(c.typed));
      QTest::mouseClick(w->btn_start(), Qt::LeftButton);
      ASSERT_TRUE(r.control->pet_active()) << (r.boxes.empty() ? "" : r.boxes.back());
      ASSERT_TRUE(r.pump_until([&] { return r.game.rolls_shown() >= 1; })) << "the run never went on";
      QTest::mouseClick(w->btn_stop(), Qt::LeftButton);
      ASSERT_TRUE(r.pump_until([&] { return !r.control->run().worker_alive(); }));
      const bool refused = r.logged("[警告] 设置保存失败: JSON 无法表示非有限的数值: /pet_settings/pet_delay = inf");
      EXPECT_EQ(refused, !c.stored.has_value());
      // What the program leaves for its next start, its own closing included.
      r.window->close();
      std::ifstream in(frontdesk::data_dir() / "settings.json");
      file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Json doc;
    ASSERT_NO_THROW(doc = Json::parse(file)) << file;
    ASSERT_TRUE(doc.contains("pet_settings")) << file;
    const Json& pet = doc["pet_settings"];
    if (c.stored) {
      ASSERT_TRUE(pet.contains("pet_delay")) << file;
      EXPECT_EQ(pet["pet_delay"], *c.stored) << file;
    } else {
      EXPECT_FALSE(pet.contains("pet_delay")) << file;
    }
    EXPECT_EQ(pet.value("pet_mode", ""), "单洗");
    EXPECT_EQ(pet.value("pet_picks", Json()), Json::array({0}));
    EXPECT_EQ(pet.value("pet_max_rolls", -1), 7);
    EXPECT_EQ(pet.value("pet_window_title", ""), "MuMu-1");
    EXPECT_EQ(doc.value("pet_hotkey", ""), "f9");
    EXPECT_EQ(doc.value("note_of_the_user", Json()), Json::array({1, "二"})) << file;

    WindowRig<fdtest::FakeKeyboard> again(file);
    FamiliarReforgeWindow* w = again.open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->e_delay()->text().toStdString(), c.reopened);
    EXPECT_EQ(w->e_max()->text().toStdString(), "7");
    EXPECT_EQ(w->mode_hint()->text().toStdString(), "已选：盾兵穿透力");
  }
}

// A mining group that does not run, so the target keys act; it counts the
// stops it is asked for.
struct IdleGroup final : frontdesk::shell::ActiveWork {
  std::atomic<int> stops{0};
  bool active() const override { return false; }
  void stop() override { stops.fetch_add(1); }
};

// The image target "领取" on f8, started from its key with MuMu-1 chosen; its
// button never shows, so its watch runs until it is stopped.
template <class Rig>
frontdesk::tools::HotkeyTargets* start_watch(Rig& r) {
  frontdesk::tools::HotkeyTargets* t = frontdesk::tools::hotkey_targets_of(*r.window);
  if (!t) return nullptr;
  const std::string button = (r.box.dir / "button.png").string();
  cv::imwrite(button, fdtest::button_picture());
  t->add_target({{"name", "领取"},
                 {"type", "image"},
                 {"image_path", button},
                 {"macro", "click"},
                 {"enabled", true},
                 {"hotkey", "f8"}});
  t->_refresh_wins(false);
  r.keyboard.press("f8");
  if (!r.pump_until([t] { return t->is_monitoring(); })) return nullptr;
  return t;
}

// The desktop as the watch sees it, whose grabs can be held until released.
class HeldCapture final : public titan_runner::DesktopCapture {
 public:
  explicit HeldCapture(std::shared_ptr<titan_runner::SimScreen> screen) : screen_(std::move(screen)) {}
  std::unique_ptr<titan_runner::ScreenGrabber> open_fast() override {
    return std::make_unique<Grabber>(*this, screen_->open_fast());
  }
  cv::Mat grab_box(int left, int top, int right, int bottom) override {
    wait();
    return screen_->grab_box(left, top, right, bottom);
  }
  std::atomic<bool> hold{false}, held{false}, released{false};

 private:
  struct Grabber final : titan_runner::ScreenGrabber {
    Grabber(HeldCapture& c, std::unique_ptr<titan_runner::ScreenGrabber> g) : capture(c), inner(std::move(g)) {}
    cv::Mat grab(const common::Rect& region) override {
      capture.wait();
      return inner->grab(region);
    }
    void close() override { inner->close(); }
    HeldCapture& capture;
    std::unique_ptr<titan_runner::ScreenGrabber> inner;
  };
  void wait() {
    if (!hold.load()) return;
    held = true;
    testkit::wait_until([this] { return released.load(); });
  }
  std::shared_ptr<titan_runner::SimScreen> screen_;
};

// Stopping the hotkey tools ends every run: the target key that stops its
// watch also ends the refine run and asks mining to stop, returning while
// the refine run's thread is still held in a grab, and without the refine
// stop's own line.
TEST_F(RefineWindowTest, ATargetKeyThatStopsItsToolAlsoEndsTheRefineRunAndMiningAtOnce) {
  WindowRig<fdtest::FakeKeyboard> r(
      R"({"pet_hotkey": "f9", "pet_settings": {"pet_mode": "单洗", "pet_picks": [0], "pet_target_tier": "orange_max",
          "background": true, "pet_window_title": "MuMu-1"}})");
  r.game.rolls = std::vector<std::vector<std::optional<double>>>(60, roll(-0.04));
  // The watch looks at the desktop, where its button never shows.
  titan_runner::ScopedDesktopCapture capture{std::make_shared<titan_runner::SimScreen>(*r.desk)};
  auto group = std::make_shared<IdleGroup>();
  r.window->work.mining_worker = group;
  ASSERT_TRUE(r.pump_until([&] { return r.keyboard.keys.count("f9") > 0; })) << "the refine key was not bound";
  ASSERT_NE(r.open(), nullptr);
  r.channel->pause_at = 1;
  r.keyboard.press("f9");
  ASSERT_TRUE(r.pump_until([&] { return r.control->pet_active(); }));
  ASSERT_TRUE(r.pump_until([&] { return r.channel->paused.load(); }));
  frontdesk::tools::HotkeyTargets* t = start_watch(r);
  ASSERT_NE(t, nullptr) << "f8 started no watch";
  EXPECT_TRUE(r.control->pet_active()) << "a start with no tool running stops nothing";
  EXPECT_EQ(group->stops.load(), 0);
  QElapsedTimer took;
  took.start();
  r.keyboard.press("f8");
  ASSERT_TRUE(r.pump_until([t] { return !t->active_target(); }));
  EXPECT_LT(took.elapsed(), 5000) << "the stop waited";
  EXPECT_FALSE(r.control->pet_active());
  EXPECT_TRUE(r.control->run().worker_alive()) << "the stop waited for the refine thread";
  EXPECT_EQ(group->stops.load(), 1);
  EXPECT_FALSE(r.window->work.mining_active);
  EXPECT_TRUE(r.logged("已停止: \"领取\""));
  EXPECT_FALSE(r.logged("宠物洗炼: 已手动停止"));
  r.channel->released = true;
  ASSERT_TRUE(r.pump_until([&] { return !r.control->run().worker_alive() && !r.window->work.pet_active; }));
  EXPECT_LT(r.game.rolls_shown(), 4) << "the run went on after the stop";
  t->join_finished();  // before the capture goes
  // The watch's target deleted while mining runs beside it: the watch and
  // mining go on, only the target's key is gone.
  ASSERT_EQ(start_watch(r), t);
  r.window->work.mining_active = true;
  const auto at = std::find_if(t->targets.begin(), t->targets.end(),
                               [](const auto& target) { return target.value("name", "") == "领取"; });
  ASSERT_NE(at, t->targets.end());
  t->delete_target(static_cast<std::size_t>(at - t->targets.begin()), "领取");
  EXPECT_TRUE(t->active_target());
  EXPECT_TRUE(r.window->work.mining_active);
  EXPECT_EQ(group->stops.load(), 1);
  // Then stopped as every stop does (the refine window's own start, the beast
  // page): mining beside it ends too.
  ASSERT_TRUE(r.window->stop_hooks.stop_active_at_once);
  r.window->stop_hooks.stop_active_at_once();
  ASSERT_TRUE(r.pump_until([t] { return !t->active_target(); }));
  EXPECT_FALSE(r.window->work.mining_active) << "mining ran on after the stop";
  EXPECT_EQ(group->stops.load(), 2);
  t->join_finished();
}

// A refine start that stops the running hotkey tool does not wait for the
// tool's thread, here held in a grab of the desktop.
TEST_F(RefineWindowTest, ARefineStartThatStopsTheRunningToolDoesNotWaitForItsThread) {
  WindowRig<fdtest::FakeKeyboard> r(
      R"({"pet_hotkey": "f9", "pet_settings": {"pet_mode": "单洗", "pet_picks": [0], "pet_target_tier": "orange_max",
          "background": true, "pet_window_title": "MuMu-1"}})");
  r.game.rolls = std::vector<std::vector<std::optional<double>>>(60, roll(-0.04));
  auto capture = std::make_shared<HeldCapture>(std::make_shared<titan_runner::SimScreen>(*r.desk));
  titan_runner::ScopedDesktopCapture scoped{capture};
  ASSERT_TRUE(r.pump_until([&] { return r.keyboard.keys.count("f9") > 0; })) << "the refine key was not bound";
  ASSERT_NE(r.open(), nullptr);
  frontdesk::tools::HotkeyTargets* t = start_watch(r);
  ASSERT_NE(t, nullptr) << "f8 started no watch";
  // The window's run flags follow the tool on a timer.
  ASSERT_TRUE(r.pump_until([&] { return r.window->work.active_target.has_value(); }));
  capture->hold = true;
  ASSERT_TRUE(r.pump_until([&] { return capture->held.load(); })) << "the watch took no frame";
  QElapsedTimer took;
  took.start();
  r.keyboard.press("f9");
  ASSERT_TRUE(r.pump_until([&] { return r.control->pet_active(); })) << (r.boxes.empty() ? "" : r.boxes.back());
  EXPECT_LT(took.elapsed(), 5000) << "the start waited for the stopped tool's thread";
  EXPECT_FALSE(t->active_target());
  EXPECT_TRUE(r.logged("已停止: \"领取\""));
  capture->released = true;
  t->join_finished();
  r.keyboard.press("f9");
  ASSERT_TRUE(r.pump_until([&] { return !r.control->run().worker_alive(); }));
}

// A refine start right after a watch began, before the window's copy of the
// tools' flags has caught up: the watch is stopped all the same.
TEST_F(RefineWindowTest, ARefineStartRightAfterAToolBeganStillStopsIt) {
  WindowRig<fdtest::FakeKeyboard> r(
      R"({"pet_hotkey": "f9", "pet_settings": {"pet_mode": "单洗", "pet_picks": [0], "pet_target_tier": "orange_max",
          "background": true, "pet_window_title": "MuMu-1"}})");
  r.game.rolls = std::vector<std::vector<std::optional<double>>>(60, roll(-0.04));
  titan_runner::ScopedDesktopCapture scoped{std::make_shared<titan_runner::SimScreen>(*r.desk)};
  ASSERT_TRUE(r.pump_until([&] { return r.keyboard.keys.count("f9") > 0; }, 10)) << "the refine key was not bound";
  ASSERT_NE(r.open(), nullptr);
  frontdesk::tools::HotkeyTargets* t = start_watch(r);
  ASSERT_NE(t, nullptr) << "f8 started no watch";
  r.keyboard.press("f9");
  ASSERT_TRUE(r.pump_until([&] { return r.control->pet_active(); }, 10)) << (r.boxes.empty() ? "" : r.boxes.back());
  EXPECT_FALSE(t->active_target());
  EXPECT_TRUE(r.logged("已停止: \"领取\""));
  if (t->active_target()) r.keyboard.press("f8");  // a failed check leaves no watch behind
  r.pump_until([t] { return !t->active_target(); }, 10);
  t->join_finished();
  if (r.control->pet_active()) r.keyboard.press("f9");
  ASSERT_TRUE(r.pump_until([&] { return !r.control->run().worker_alive(); }));
}

// The same stop ends the beast rallies: every running worker is asked to
// stop while its session is still opening, with no rally stop line.
TEST_F(RefineWindowTest, ATargetKeyThatStopsItsToolAlsoEndsTheBeastRalliesAtOnce) {
  WindowRig<fdtest::FakeKeyboard> r;
  titan_runner::ScopedDesktopCapture capture{std::make_shared<titan_runner::SimScreen>(*r.desk)};
  auto& beast = frontdesk::shell::BeastControl::of(*r.window);
  const long long emu = static_cast<long long>(r.emu);
  beast.windows_fn = [emu] {
    return std::vector<std::pair<titan_board::WindowRecord, bool>>{{{emu, "MuMu-1", 540, 960}, true}};
  };
  beast.exists_fn = [emu](long long h) { return h == emu; };
  beast.ocr_ready_fn = [] { return true; };
  beast.probe_fn = [](long long) {};
  std::vector<std::string> warned;
  beast.warn_fn = [&warned](QWidget*, const std::string& text) { warned.push_back(text); };
  beast.toast_fn = [](QWidget*, const std::string&, const std::string&) {};
  std::atomic<bool> release{false};
  beast.link_fn = [&release](long long h, std::function<void(const std::string&)>) {
    testkit::wait_until([&release] { return release.load(); });
    auto ch = std::make_shared<testkit::ScriptedChannel>(h);
    ch->set_frame_source([] { return std::optional<common::Frame>(); });
    return std::shared_ptr<common::InputChannel>(ch);
  };
  beast.start_titan_muster({{"windows", {{{"hwnd", emu}, {"title", "MuMu-1"}}}}}, {});
  ASSERT_TRUE(r.pump_until([&] { return beast.beast_active(); })) << (warned.empty() ? "" : warned.back());
  const auto runners = beast.titan_runners();
  ASSERT_EQ(runners.size(), 1u);
  frontdesk::tools::HotkeyTargets* t = start_watch(r);
  ASSERT_NE(t, nullptr) << "f8 started no watch";
  EXPECT_TRUE(beast.beast_active());
  QElapsedTimer took;
  took.start();
  r.keyboard.press("f8");
  ASSERT_TRUE(r.pump_until([t] { return !t->active_target(); }));
  EXPECT_LT(took.elapsed(), 5000) << "the stop waited";
  EXPECT_FALSE(beast.beast_active());
  EXPECT_FALSE(r.window->work.beast_active);
  EXPECT_FALSE(runners[0]->active());
  EXPECT_TRUE(runners[0]->thread_running()) << "the stop waited for the worker";
  EXPECT_FALSE(r.logged("自动巨兽: 已手动停止"));
  release = true;
  ASSERT_TRUE(r.pump_until([&] { return !runners[0]->thread_running(); }));
  EXPECT_EQ(runners[0]->snapshot().state, "已停止") << "a stop without a reason";
  t->join_finished();  // before the capture goes
}

// The refine's start, pressed on its window or by its toggle key while a
// beast start's checks run off the main window's thread, is answered once
// they have: the rallies start first, and then the refine starts beside them.
TEST_F(RefineWindowTest, ARefineStartDuringTheBeastChecksIsAnsweredAfterThem) {
  for (const bool by_key : {false, true}) {
    SCOPED_TRACE(by_key ? "the toggle key" : "the start button");
    WindowRig<fdtest::FakeKeyboard> r(
        R"({"pet_hotkey": "f9", "pet_settings": {"pet_mode": "单洗", "pet_picks": [0],
            "pet_target_tier": "orange_max", "background": true, "pet_window_title": "MuMu-1"}})");
    r.game.rolls = std::vector<std::vector<std::optional<double>>>(60, roll(-0.04));
    ASSERT_TRUE(r.pump_until([&] { return r.keyboard.keys.count("f9") > 0; })) << "the refine key was not bound";
    FamiliarReforgeWindow* w = r.open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(r.pump_until([w] { return !w->reading() && !w->lbl_read()->text().isEmpty(); }, 120));
    auto& beast = frontdesk::shell::BeastControl::of(*r.window);
    const long long emu = static_cast<long long>(r.emu);
    beast.exists_fn = [emu](long long h) { return h == emu; };
    beast.ocr_ready_fn = [] { return true; };
    std::atomic<bool> probing{false}, release{false};
    beast.probe_fn = [&](long long) {
      probing = true;
      testkit::wait_until([&] { return release.load(); });
    };
    std::vector<std::string> warned;
    beast.warn_fn = [&warned](QWidget*, const std::string& text) { warned.push_back(text); };
    beast.link_fn = [](long long h, std::function<void(const std::string&)>) {
      auto ch = std::make_shared<testkit::ScriptedChannel>(h);
      ch->set_frame_source([] { return std::optional<common::Frame>(); });
      return std::shared_ptr<common::InputChannel>(ch);
    };
    std::optional<bool> started;
    beast.start_titan_muster({{"windows", {{{"hwnd", emu}, {"title", "MuMu-1"}}}}}, [&](bool ok) { started = ok; });
    ASSERT_TRUE(r.pump_until([&] { return probing.load(); }));
    r.channel->pause_at = 1;
    if (by_key)
      r.keyboard.press("f9");
    else
      QTest::mouseClick(w->btn_start(), Qt::LeftButton);
    for (int i = 0; i < 20; ++i) {
      QApplication::processEvents();
      r.window->jobs().drain();
    }
    EXPECT_FALSE(r.control->pet_active()) << "the refine started during the checks";
    EXPECT_FALSE(r.logged("宠物洗炼开始")) << "the refine started during the checks";
    release = true;
    // The run may end at once (the rallies hold the window's background
    // channel): its start line is what stays.
    ASSERT_TRUE(r.pump_until([&] { return r.logged("宠物洗炼开始: 单洗 [盾兵穿透力]"); }))
        << (r.boxes.empty() ? "" : r.boxes.back());
    EXPECT_EQ(started, std::optional<bool>(true));
    EXPECT_TRUE(warned.empty()) << warned.front();
    EXPECT_TRUE(beast.beast_active());
    beast.stop_titan_muster();
    r.channel->released = true;
    r.control->stop_familiar_reforge();
    ASSERT_TRUE(r.pump_until([&] { return !r.control->run().worker_alive(); }));
    for (const auto& runner : beast.titan_runners()) runner->join();
  }
}

}  // namespace

// A read asks for the engine again on its own thread; quitting while that
// still runs must wait for it, or it would touch what the program has freed.
TEST_F(RefineWindowTest, AQuitWhileAReadStillStartsTheEngineWaitsForIt) {
  auto started = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  const auto ui_thread = std::this_thread::get_id();
  {
    WindowRig<fdtest::FakeKeyboard> r(R"({"pet_settings": {"pet_window_title": "MuMu-1"}})",
                                      [started, finished, ui_thread] {
                                        if (std::this_thread::get_id() == ui_thread) return true;
                                        started->store(true);
                                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                        finished->store(true);
                                        return true;
                                      });
    ASSERT_NE(r.open(), nullptr);
    ASSERT_TRUE(r.pump_until([&] { return started->load(); }));
  }
  EXPECT_TRUE(finished->load()) << "the main window went while a read's engine start still ran";
}

// A hook that cannot be installed ends the recording at once: one line says
// why, the button is back to "点击设置" in its own look and the key label
// shows the key it had.
TEST_F(RefineWindowTest, AHookThatCannotBeInstalledSaysWhyAndPutsTheKeyBoxBack) {
  WindowRig<RefusingHookKeyboard> r(R"({"pet_hotkey":"f8"})");
  FamiliarReforgeWindow* w = r.open();
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w->btn_hk(), Qt::LeftButton);
  EXPECT_FALSE(w->recording());
  EXPECT_TRUE(r.logged("[宠物洗炼] 无法录制快捷键: 钩子被拒绝"));
  EXPECT_EQ(w->btn_hk()->text().toStdString(), "点击设置");
  EXPECT_EQ(w->btn_hk()->property("kind").toString().toStdString(), "primary");
  EXPECT_EQ(w->lbl_hk()->text().toStdString(), "F8");
  EXPECT_EQ(r.window->settings.pet_hotkey, "f8");
  EXPECT_TRUE(r.boxes.empty());
}
