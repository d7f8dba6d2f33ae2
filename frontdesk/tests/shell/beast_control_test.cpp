#include "shell/beast_control.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <chrono>
#include <thread>

#include "autopilot/chore_runners.h"
#include "emu_link/instances.h"
#include "hosting/page_coordinator.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "program/open_hosting.h"
#include "runtime/error_log.h"
#include "shell/main_window.h"
#include "testing/desk_window.h"
#include "testing/scripted_channel.h"
#include "testing/temp_dir.h"
#include "tests/look/manual_scheduler.h"
#include "titan_runner/rally_link.h"
#include "titan_runner/rally_params.h"
#include "ui_kit/kit.h"
#include "testing/wait.h"

namespace frontdesk::shell {
namespace {

using Json = nlohmann::json;

struct Main : testkit::DeskWindow {
  std::vector<std::string> warned;
  explicit Main(const std::filesystem::path& settings = {}) {
    build([&](MainWindowOptions& o) {
      o.scheduler = nullptr;  // Qt's own timers
      if (!settings.empty()) o.folders.settings_file = settings;
    });
    auto& c = BeastControl::of(*window);
    c.windows_fn = [] {
      return std::vector<std::pair<titan_board::WindowRecord, bool>>{{{4646, "MuMu-1", 540, 960}, true}};
    };
    c.exists_fn = [](long long h) { return h == 4646; };
    c.ocr_ready_fn = [] { return true; };
    c.probe_fn = [](long long) {};
    c.warn_fn = [this](QWidget*, const std::string& t) { warned.push_back(t); };
    c.toast_fn = [](QWidget*, const std::string&, const std::string&) {};
    install_error_log(std::make_unique<ErrorLog>(dir / "error.log"));
  }
  BeastControl& control() { return BeastControl::of(*window); }
  std::string errors() const {
    return std::filesystem::exists(dir / "error.log") ? testkit::read_file(dir / "error.log") : std::string();
  }
  // Runs the UI job queue until `done` holds.
  bool pump(const std::function<bool()>& done) {
    return testkit::wait_until(done, testkit::WAIT_BOUND, [&] {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      window->jobs().drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  }
  titan_board::TitanMusterPanel* page() {
    auto* w = hosting::open_hosting_window(*window, "自动巨兽");
    return w ? dynamic_cast<titan_board::TitanMusterPanel*>(w->beast_page()) : nullptr;
  }
  ~Main() {
    if (window) window->stop_all_tasks_for_shutdown();
    window.reset();
    install_error_log(nullptr);
  }
};

// A window that never gives a picture: the session's steps keep failing, so a
// worker stays busy until it is stopped.
std::shared_ptr<common::InputChannel> blind(long long hwnd) {
  auto ch = std::make_shared<testkit::ScriptedChannel>(hwnd);
  ch->set_frame_source([] { return std::optional<common::Frame>(); });
  return ch;
}

// The sessions never open until `release`: each worker waits in its own.
void hold_sessions(Main& m, std::atomic<bool>& release) {
  m.control().link_fn = [&release](long long h, std::function<void(const std::string&)>) {
    testkit::wait_until([&release] { return release.load(); });
    return blind(h);
  };
}

TEST(BeastControl, TheAutomationWindowShowsTheBeastPage) {
  Main m;
  auto* page = m.page();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page, m.control().page());
  EXPECT_EQ(&BeastControl::of(*m.window), &m.control());
  EXPECT_EQ(page->_selected_windows().size(), 1u);
  page->e_interval->setText("30");
  QTest::keyClick(page->e_interval, Qt::Key_Return);
  ASSERT_TRUE(m.window->settings.beast_settings);
  EXPECT_EQ((*m.window->settings.beast_settings)["interval"], 30.0);
  EXPECT_EQ((*m.window->settings.beast_settings)["windows"], nlohmann::ordered_json::array({"MuMu-1"}));
  // Hosting's daily beast reads the settings as they are when its session starts.
  {
    autopilot::RallyLink echo;
    echo.params_for = [](const Json& settings, const Json&) { return settings; };
    echo.make_runner = [](autopilot::RallyRunnerArgs) { return std::unique_ptr<autopilot::RallyRunner>(); };
    const autopilot::RallyLink before = autopilot::set_rally_link(echo);
    auto* hosting = hosting::open_hosting_window(*m.window, "自动巨兽");
    ASSERT_NE(hosting, nullptr);
    const Json params = hosting->controller().services.beast_params(Json());
    autopilot::set_rally_link(before);
    EXPECT_EQ(params.value("interval", Json()), 30.0);
  }
  // With the rally link the program installs, an account's own profile
  // among the beast settings is what its daily beast runs with.
  {
    const autopilot::RallyLink before = autopilot::rally_link();
    titan_runner::install_rally_link();
    (*m.window->settings.beast_settings)["profiles"] = {{"MuMu-1", {{"minutes", 9}}}};
    auto* hosting = hosting::open_hosting_window(*m.window, "自动巨兽");
    ASSERT_NE(hosting, nullptr);
    const Json own = hosting->controller().services.beast_params(Json{{"title", "MuMu-1"}});
    const Json other = hosting->controller().services.beast_params(Json{{"title", "MuMu-2"}});
    autopilot::set_rally_link(before);
    EXPECT_EQ(own.value("minutes", Json()), 9);
    EXPECT_NE(other.value("minutes", Json()), 9);
  }
  // The page and its dialogs in the program's look.
  page->window()->resize(1280, 780);
  page->window()->grab().save(QString::fromStdString(testkit::picture_file("beast_program_page.png")));
  page->_choose_windows();
  auto* choose = page->findChild<QDialog*>("beast_choose_dialog");
  ASSERT_NE(choose, nullptr);
  choose->grab().save(QString::fromStdString(testkit::picture_file("beast_program_choose.png")));
  ui_kit::close(choose);
  QDialog* prompt = titan_board::ask_beast_level(m.window.get(), m.control());
  prompt->grab().save(QString::fromStdString(testkit::picture_file("beast_program_prompt.png")));
  ui_kit::close(prompt);
}

// The hosting page's windows are the first choice, a window's accounts are its
// saved roles, and the shield controls are the program's own.
// The sidebar's opening of the automation window while rallies run: a new
// window opens on the beast page; a shown one keeps its page and comes to
// the front; one hidden by its close button comes back, the same window, on
// the beast page; with no rally a hidden one comes back on the page it had.
TEST(BeastControl, TheAutomationWindowOpensOnTheBeastPageWhileRalliesRun) {
  Main m;
  std::atomic<bool> release{false};
  hold_sessions(m, release);
  m.control().start_titan_muster({{"windows", {{{"hwnd", 4646}, {"title", "MuMu-1"}}}}}, {});
  ASSERT_TRUE(m.pump([&] { return m.control().beast_active(); }));
  auto* w = hosting::open_hosting_window(*m.window);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->mode(), "自动巨兽");
  w->_switch_mode("托管模式");
  EXPECT_EQ(hosting::open_hosting_window(*m.window), w);
  EXPECT_EQ(w->mode(), "托管模式") << "a shown window keeps its page";
  EXPECT_TRUE(w->isVisible());
  w->_on_user_close();
  ASSERT_TRUE(w->page_hidden());
  EXPECT_EQ(hosting::open_hosting_window(*m.window), w);
  EXPECT_FALSE(w->page_hidden());
  EXPECT_EQ(w->mode(), "自动巨兽");
  m.control().stop_titan_muster();
  release = true;
  for (const auto& r : m.control().titan_runners()) r->join();
  w->_switch_mode("挖矿模式");
  w->_on_user_close();
  EXPECT_EQ(hosting::open_hosting_window(*m.window), w);
  EXPECT_EQ(w->mode(), "挖矿模式") << "no rally: the page it had";
  EXPECT_EQ(hosting::open_hosting_window(*m.window, "托管模式"), w);
  EXPECT_EQ(w->mode(), "托管模式") << "a page named is the page shown";
}

TEST(BeastControl, TheHostedWindowItsRolesAndTheShieldComeFromTheHostingPage) {
  testkit::TempDir dir;
  dir.write("settings.json", R"({"hosting_roles":{"MuMu-2":{"roles":[
      {"name":"甲","kingdom":"1","selected":true},{"name":"乙","kingdom":"1","selected":true}]}}})");
  Main m(dir / "settings.json");
  m.control().windows_fn = [] {
    return std::vector<std::pair<titan_board::WindowRecord, bool>>{{{4646, "MuMu-1", 540, 960}, true},
                                                                   {{102, "MuMu-2", 540, 960}, true}};
  };
  auto* w = hosting::open_hosting_window(*m.window, "托管模式");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->coordinator().page_parts().roster.confirm_windows({{102, "MuMu-2", 540, 960, ""}}).ok);
  auto* page = m.page();
  ASSERT_NE(page, nullptr);
  const auto chosen = page->_selected_windows();
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].hwnd, 102);
  const auto accounts = page->_accounts_for(chosen[0]);
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0]["role"]["name"], "甲");
  EXPECT_EQ(accounts[1]["role"]["name"], "乙");
  EXPECT_EQ(page->_table_rows.size(), 2u);
  // A window without saved roles is one account: the window itself.
  const auto plain = page->_accounts_for({4646, "MuMu-1", 540, 960});
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0]["hwnd"], 4646);
  EXPECT_FALSE(plain[0].contains("role"));

  auto* shield = page->findChild<QCheckBox*>("aegis_enabled");
  ASSERT_NE(shield, nullptr);
  EXPECT_FALSE(shield->isChecked());
  QTest::mouseClick(shield, Qt::LeftButton);
  EXPECT_TRUE(shield->isChecked());
  {
    std::lock_guard lock(w->controller().kernel().presets->lock);
    EXPECT_EQ(w->controller().kernel().presets->auto_shield.value("enabled", Json()), true);
  }
  page->window()->resize(1280, 780);
  QApplication::processEvents();
  EXPECT_TRUE(page->window()->grab().save(QString::fromStdString(testkit::picture_file("beast_roles_page.png"))));
}

// Turning the hosting page's daily beast on asks the level; a decline keeps
// the switch on and shows the beast page.
TEST(BeastControl, TheDailyBeastSwitchAsksTheLevel) {
  Main m;
  auto* w = hosting::open_hosting_window(*m.window, "托管模式");
  ASSERT_NE(w, nullptr);
  QCheckBox* box = w->switch_box("beast");
  ASSERT_NE(box, nullptr);
  if (box->isChecked()) QTest::mouseClick(box, Qt::LeftButton);
  ASSERT_FALSE(box->isChecked());
  QTest::mouseClick(box, Qt::LeftButton);
  QDialog* prompt = nullptr;
  for (auto* d : QApplication::topLevelWidgets())
    if (d->objectName() == "beast_level_prompt" && d->isVisible()) prompt = dynamic_cast<QDialog*>(d);
  if (!prompt) prompt = w->findChild<QDialog*>("beast_level_prompt");
  ASSERT_NE(prompt, nullptr);
  prompt->grab().save(QString::fromStdString(testkit::picture_file("beast_level_prompt_hosting.png")));
  QPushButton* decline = nullptr;
  for (auto* b : prompt->findChildren<QPushButton*>())
    if (b->text().startsWith("用默认")) decline = b;
  ASSERT_NE(decline, nullptr);
  QTest::mouseClick(decline, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(box->isChecked());
  {
    std::lock_guard guard(w->controller().kernel().lock());
    EXPECT_TRUE(w->controller().host_switch_on("beast"));
  }
  EXPECT_NE(w->beast_page(), nullptr);
  EXPECT_TRUE(w->beast_page() && w->beast_page()->isVisible());
}

// The start's checks run on a thread the control owns: the control waits
// for it before it goes, so no check reports into a gone window.
TEST(BeastControl, TheStartsProbeEndsBeforeTheControlGoes) {
  std::atomic<bool> entered{false}, release{false}, ended{false};
  std::optional<bool> ended_when_gone;
  {
    Main m;
    // The probe holds until the control is about to go: the window deletes
    // what it holds last made first, so a marker made right after the
    // control goes just before it.
    auto* marker = new QObject(m.window.get());
    QObject::connect(marker, &QObject::destroyed, [&] { release = true; });
    QObject::connect(&m.control(), &QObject::destroyed, [&] { ended_when_gone = ended.load(); });
    auto* page = m.page();
    ASSERT_NE(page, nullptr);
    m.control().probe_fn = [&](long long) {
      entered = true;
      testkit::wait_until([&] { return release.load(); });
      ended = true;
    };
    m.control().link_fn = [](long long h, std::function<void(const std::string&)>) { return blind(h); };
    page->btn_start->click();
    ASSERT_TRUE(m.pump([&] { return entered.load(); }));
    EXPECT_FALSE(ended);
    m.window.reset();
    EXPECT_TRUE(ended) << "the control joined its probe";
    EXPECT_EQ(ended_when_gone, std::optional<bool>(true)) << "the control went before its probe ended";
  }
}

// The main window closed while a start's checks run waits for them, as it
// would behind checks made on its own thread: the rallies start, and then
// the close stops them, each with its lines.
TEST(BeastControl, ACloseDuringTheChecksStopsTheRalliesTheyStart) {
  Main m;
  m.page();
  std::atomic<bool> entered{false}, release{false};
  m.control().probe_fn = [&](long long) {
    entered = true;
    testkit::wait_until([&] { return release.load(); });
  };
  m.control().link_fn = [](long long h, std::function<void(const std::string&)>) { return blind(h); };
  std::optional<bool> ok;
  m.control().start_titan_muster({{"windows", {{{"hwnd", 4646}, {"title", "MuMu-1"}}}}}, [&](bool v) { ok = v; });
  ASSERT_TRUE(m.pump([&] { return entered.load(); }));
  release = true;
  // No turn of the window's loop between: the close itself takes the answer.
  m.window->close();
  EXPECT_EQ(ok, std::optional<bool>(true));
  const auto runners = m.control().titan_runners();
  ASSERT_EQ(runners.size(), 1u);
  EXPECT_FALSE(runners[0]->active());
  EXPECT_FALSE(m.control().beast_active());
  std::vector<std::string> logs = m.control().beast_logs();
  for (auto& l : logs) l = l.substr(l.find("] ") + 2);
  ASSERT_GE(logs.size(), 2u);
  EXPECT_EQ(logs.front(), "自动巨兽开始: 1 个窗口 / 1 个号 (后台模式)");
  EXPECT_EQ(logs.back(), "自动巨兽: 已手动停止");
  for (const auto& r : runners) r->join();
}

TEST(BeastControl, TheStartProbesOffTheUiThread) {
  Main m;
  auto* page = m.page();
  ASSERT_NE(page, nullptr);
  std::atomic<bool> release{false}, probed{false};
  // A slow adb: opening the background channel lasts until the test lets it
  // end (bounded, so a start that waits for it on the window's thread still
  // finishes, and fails below).
  m.control().probe_fn = [&](long long) {
    testkit::wait_until([&] { return release.load(); });
    probed = true;
  };
  m.control().link_fn = [](long long h, std::function<void(const std::string&)>) { return blind(h); };
  page->btn_start->click();
  EXPECT_FALSE(probed) << "the click waited for the probe";
  EXPECT_FALSE(m.control().beast_active());
  // The page keeps its faces while the checks run; a second press saves the
  // settings again and waits for the first's answer, which refuses it
  // without a word once the rallies run.
  page->_tick();
  EXPECT_EQ(page->btn_start->text().toStdString(), "开始巨兽");
  EXPECT_TRUE(page->btn_start->isEnabled());
  EXPECT_TRUE(page->btn_choose->isEnabled());
  EXPECT_FALSE(m.window->status_label()->text().contains("正在检查")) << "the status bar tells no check of its own";
  m.window->settings.beast_settings.reset();
  page->btn_start->click();
  EXPECT_TRUE(m.window->settings.beast_settings.has_value()) << "the second press saved the settings";
  EXPECT_TRUE(m.warned.empty()) << m.warned.back();
  // While the probe still runs, the event loop turns: a queued call runs.
  bool turned = false;
  QTimer::singleShot(0, m.window.get(), [&] { turned = true; });
  EXPECT_TRUE(testkit::wait_until([&] { return turned; }, testkit::WAIT_BOUND,
                                  [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }));
  EXPECT_FALSE(probed) << "the loop turned only after the probe";
  release = true;
  ASSERT_TRUE(m.pump([&] { return m.control().beast_active(); }));
  EXPECT_TRUE(probed);
  ASSERT_EQ(m.control().titan_runners().size(), 1u);
  EXPECT_TRUE(m.window->work.beast_active);
  EXPECT_TRUE(m.window->status_label()->text().contains("运行中 · 自动巨兽 · 1窗口"));
  const auto logs = m.control().beast_logs();
  // The account is the hosting page's entry of the window, under its label.
  ASSERT_GE(logs.size(), 2u);
  EXPECT_NE(logs[0].find("自动巨兽开始: 1 个窗口 / 1 个号 (后台模式)"), std::string::npos);
  EXPECT_NE(logs[1].find("[自动巨兽] 窗口#1 MuMu-1 · 4646: 8级 · 3分钟 · 默认编队"), std::string::npos) << logs[1];
  EXPECT_EQ(m.control().page_to_open(), std::optional<std::string>("自动巨兽"))
      << "the automation window opens on the running rally";
  EXPECT_EQ(m.control().page_to_open("挖矿模式"), std::optional<std::string>("挖矿模式"));
  page->_tick();  // the page's next pass shows the run
  page->btn_stop->click();
  EXPECT_FALSE(m.control().beast_active());
  EXPECT_EQ(m.control().page_to_open(), std::nullopt) << "no rally: a shown window keeps its page";
}

// The start's checks still hold when the rallies begin: hosting, mining or
// the pet refine found running once the checks answer (begun by something
// other than a press, which waits for the checks) refuses the start as it
// would have at once. With nothing begun meanwhile the same held checks end
// in a start. The presses themselves are held: StandaloneRuns and the refine
// window's tests.
TEST(BeastControl, WorkFoundRunningWhenTheChecksAnswerRefusesTheStart) {
  // Hosting as the main window sees it while one of its engines runs.
  struct HostingOn final : ToolWindowControl {
    bool exists() const override { return true; }
    std::size_t live_engines() const override { return 1; }
    void on_close() override {}
  };
  const struct {
    bool mining, pet, hosting, probe_breaks;
    const char* box;
  } cases[] = {
      {true, false, false, false, "请先停止自动采矿"},
      {false, true, false, false, "宠物洗炼正在运行，请先停止"},
      {false, false, true, false, "请先停止托管并等待当前操作结束"},
      // The refusal comes before a check that broke meanwhile.
      {true, false, false, true, "请先停止自动采矿"},
      {false, false, false, false, ""},
  };
  for (const auto& c : cases) {
    Main m;
    m.page();
    std::atomic<bool> release{false}, entered{false};
    m.control().probe_fn = [&](long long) {
      entered = true;
      testkit::wait_until([&] { return release.load(); });
      if (c.probe_breaks) throw std::runtime_error("adb 崩溃");
    };
    m.control().link_fn = [](long long h, std::function<void(const std::string&)>) { return blind(h); };
    std::optional<bool> ok;
    m.control().start_titan_muster({{"windows", {{{"hwnd", 4646}, {"title", "MuMu-1"}}}}}, [&](bool v) { ok = v; });
    ASSERT_TRUE(m.pump([&] { return entered.load(); }));
    EXPECT_TRUE(m.warned.empty());
    m.window->work.mining_active = c.mining;
    m.window->work.pet_active = c.pet;
    const auto hosting_window = m.window->work.hosting_window;
    if (c.hosting) m.window->work.hosting_window = std::make_shared<HostingOn>();
    release = true;
    ASSERT_TRUE(m.pump([&] { return ok.has_value(); })) << c.box;
    if (*c.box) {
      EXPECT_FALSE(*ok) << c.box;
      ASSERT_EQ(m.warned.size(), 1u) << c.box;
      EXPECT_EQ(m.warned[0], c.box);
      EXPECT_FALSE(m.control().beast_active()) << c.box;
      EXPECT_TRUE(m.control().titan_runners().empty()) << c.box;
      EXPECT_TRUE(m.control().beast_logs().empty()) << "no start line";
      EXPECT_EQ(m.errors().find("adb 崩溃"), std::string::npos) << m.errors();
    } else {
      EXPECT_TRUE(*ok);
      EXPECT_TRUE(m.warned.empty()) << m.warned.back();
      EXPECT_TRUE(m.control().beast_active());
      m.control().stop_titan_muster();
      for (const auto& r : m.control().titan_runners()) r->join();
    }
    m.window->work.mining_active = false;
    m.window->work.pet_active = false;
    m.window->work.hosting_window = hosting_window;
  }
}

// Two accounts of the window the page shows, as the hosting page gives them.
Json role_of(const std::string& name) {
  return {{"hwnd", 4646}, {"title", "MuMu-1"}, {"label", name}, {"role", {{"name", name}, {"kingdom", "1"}}}};
}

// The page's table of the window's two accounts; its presses and the
// window's answers in one list, in the order they came.
struct TwoAccounts {
  Json a = role_of("主号"), b = role_of("小号");
  std::string ka = titan_runner::TitanRunner::key(a), kb = titan_runner::TitanRunner::key(b);
  titan_board::TitanMusterPanel* page = nullptr;
  std::vector<std::string> events;
  explicit TwoAccounts(Main& m) {
    page = m.page();
    m.control().roles_fn = [this](long long, const std::string&) { return std::vector<Json>{a, b}; };
    m.control().toast_fn = [this](QWidget*, const std::string& text, const std::string& kind) {
      events.push_back(kind + " " + text);
    };
    page->_refresh_win_list(true);
  }
  void press(const std::string& key) { page->_table_rows.at({4646, key}).stop_btn->click(); }
};

// The window choice pressed while a start's checks run is answered once
// they have: after a start that went ahead it is refused as during the
// rally; after a refused start the picker opens. With no checks running it
// opens at once.
TEST(BeastControl, TheWindowChoiceDuringTheChecksIsAnsweredAfterThem) {
  for (const bool refused : {false, true}) {
    Main m;
    TwoAccounts t(m);
    std::atomic<int> probes{0};
    std::atomic<bool> release{false};
    m.control().probe_fn = [&](long long) {
      ++probes;
      testkit::wait_until([&] { return release.load(); });
      if (refused) throw emu_link::BackgroundUnavailable("保活未开");
    };
    m.control().link_fn = [](long long h, std::function<void(const std::string&)>) { return blind(h); };
    m.control().start_titan_muster(t.page->_collect(), {});
    ASSERT_TRUE(m.pump([&] { return probes.load() == 1; })) << refused;
    t.page->btn_choose->click();
    EXPECT_EQ(t.page->findChild<QDialog*>("beast_choose_dialog"), nullptr) << "opened during the checks";
    EXPECT_TRUE(m.warned.empty()) << m.warned.front();
    release = true;
    if (refused) {
      ASSERT_TRUE(m.pump([&] { return t.page->findChild<QDialog*>("beast_choose_dialog") != nullptr; }));
      EXPECT_EQ(m.warned, (std::vector<std::string>{"后台模式不可用：保活未开"}));
      ui_kit::close(t.page->findChild<QDialog*>("beast_choose_dialog"));
    } else {
      ASSERT_TRUE(m.pump([&] { return m.warned.size() == 1; }));
      EXPECT_EQ(m.warned[0], "请先停止自动巨兽，再更换运行窗口");
      EXPECT_EQ(t.page->findChild<QDialog*>("beast_choose_dialog"), nullptr);
      // A pass of the page during the rally disables the button; a pass
      // after the stop enables it, and the press is answered at once.
      t.page->_tick();
      EXPECT_FALSE(t.page->btn_choose->isEnabled());
      m.control().stop_titan_muster();
      ASSERT_TRUE(m.pump([&] { return !m.control().beast_active(); }));
      ASSERT_TRUE(m.pump([&] { return t.page->btn_choose->isEnabled(); }));
      t.page->btn_choose->click();
      auto* choose = t.page->findChild<QDialog*>("beast_choose_dialog");
      ASSERT_NE(choose, nullptr);
      ui_kit::close(choose);
    }
  }
}

// Presses on the rally made while a start's checks run are answered once
// they have, in order: a second start after a first that started is refused
// without a word, one after a refused start makes its own; a stop, and the
// hotkey tools' stop of every run, end what started; an account's stop is
// the running rally's, or, after a refused start, the page's own skip.
TEST(BeastControl, PressesWhileTheChecksRunAreAnsweredAfterThem) {
  enum class Then { start, stop, account_stop, tools_stop };
  const struct {
    const char* what;
    bool first_unavailable;
    Then then;
    std::vector<std::string> events;
    bool running;
    int probes;
    std::vector<std::string> boxes;
  } cases[] = {
      {"a second start after one that started", false, Then::start, {"first ok", "second refused"}, true, 1, {}},
      {"a second start after one that was refused",
       true,
       Then::start,
       {"first refused", "second ok"},
       true,
       2,
       {"后台模式不可用：保活未开"}},
      {"a stop after a start", false, Then::stop, {"first ok"}, false, 1, {}},
      {"the tools' stop after a start", false, Then::tools_stop, {"first ok"}, false, 1, {}},
      {"an account's stop after a start",
       false,
       Then::account_stop,
       {"first ok", "info 已请求停止「小号」，其余账号继续"},
       true,
       1,
       {}},
      {"an account's stop after a refused start",
       true,
       Then::account_stop,
       {"first refused", "info 已单独停止「小号」（启动时跳过）"},
       false,
       1,
       {"后台模式不可用：保活未开"}},
  };
  for (const auto& c : cases) {
    Main m;
    TwoAccounts t(m);
    std::atomic<int> probes{0};
    std::atomic<bool> release{false};
    m.control().probe_fn = [&](long long) {
      const int n = ++probes;
      testkit::wait_until([&] { return release.load(); });
      if (c.first_unavailable && n == 1) throw emu_link::BackgroundUnavailable("保活未开");
    };
    m.control().link_fn = [](long long h, std::function<void(const std::string&)>) { return blind(h); };
    const Json request = t.page->_collect();
    m.control().start_titan_muster(request, [&](bool v) { t.events.push_back(v ? "first ok" : "first refused"); });
    ASSERT_TRUE(m.pump([&] { return probes.load() == 1; })) << c.what;
    switch (c.then) {
      case Then::start:
        m.control().start_titan_muster(request,
                                       [&](bool v) { t.events.push_back(v ? "second ok" : "second refused"); });
        break;
      case Then::stop:
        m.control().stop_titan_muster();
        break;
      case Then::tools_stop:
        m.window->stop_hooks.quiet_stop_titan_muster();
        break;
      case Then::account_stop:
        t.press(t.kb);
        break;
    }
    EXPECT_TRUE(t.events.empty()) << c.what << ": answered before the checks did: " << t.events.front();
    EXPECT_TRUE(t.page->_disabled_accounts.empty()) << c.what;
    EXPECT_FALSE(m.control().beast_active()) << c.what;
    release = true;
    ASSERT_TRUE(m.pump([&] { return t.events.size() == c.events.size() && !m.control().beast_active() == !c.running; }))
        << c.what;
    EXPECT_EQ(t.events, c.events) << c.what;
    EXPECT_EQ(m.warned, c.boxes) << c.what;
    EXPECT_EQ(probes.load(), c.probes) << c.what;
    const auto logs = m.control().beast_logs();
    const auto logged = [&](const char* text) {
      return std::any_of(logs.begin(), logs.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& l) { return l.find("自动巨兽开始") != std::string::npos; }),
              std::count_if(c.events.begin(), c.events.end(),
                            [](const std::string& e) { return e.find(" ok") != std::string::npos; }))
        << c.what;
    EXPECT_EQ(logged("自动巨兽: 已手动停止"), c.then == Then::stop) << c.what;
    const auto runners = m.control().titan_runners();
    if (c.then == Then::tools_stop) {
      ASSERT_EQ(runners.size(), 1u);
      EXPECT_FALSE(runners[0]->active()) << "the rally that started was stopped";
    }
    if (c.then == Then::account_stop) {
      if (c.running) {
        ASSERT_EQ(runners.size(), 1u);
        EXPECT_TRUE(runners[0]->record(t.kb)->stopped);
        EXPECT_FALSE(runners[0]->record(t.ka)->stopped);
        EXPECT_TRUE(t.page->_disabled_accounts.empty());
      } else {
        EXPECT_TRUE(runners.empty());
        EXPECT_EQ(t.page->_disabled_accounts, (std::set<titan_board::AccountId>{{4646, t.kb}}));
      }
      // With no checks running the press is answered at once.
      t.press(t.ka);
      EXPECT_EQ(t.events.back(),
                c.running ? "info 已请求停止「主号」，其余账号继续" : "info 已单独停止「主号」（启动时跳过）")
          << c.what;
    }
    m.control().stop_titan_muster();
    for (const auto& r : m.control().titan_runners()) r->join();
  }
}

// With no checks running the tools' stop of every run ends the rally at once,
// without the rally stop's line.
TEST(BeastControl, TheToolsStopEndsARunningRallyAtOnce) {
  Main m;
  m.page();
  m.control().link_fn = [](long long h, std::function<void(const std::string&)>) { return blind(h); };
  m.control().start_titan_muster({{"windows", {{{"hwnd", 4646}, {"title", "MuMu-1"}}}}}, {});
  ASSERT_TRUE(m.pump([&] { return m.control().beast_active(); }));
  const auto runners = m.control().titan_runners();
  ASSERT_EQ(runners.size(), 1u);
  m.window->stop_hooks.quiet_stop_titan_muster();
  EXPECT_FALSE(m.control().beast_active());
  EXPECT_FALSE(runners[0]->active());
  const auto logs = m.control().beast_logs();
  EXPECT_FALSE(std::any_of(logs.begin(), logs.end(),
                           [](const std::string& l) { return l.find("自动巨兽: 已手动停止") != std::string::npos; }));
  runners[0]->join();
}

// The emulator of the first window is gone when its worker opens its
// channel: that worker ends at once, and the rally goes on with the second.
TEST(BeastControl, AWorkerThatEndsAtOnceLeavesTheRallyToTheOthers) {
  Main m;
  m.page();
  m.control().exists_fn = [](long long) { return true; };
  std::atomic<bool> release{false};
  m.control().link_fn = [&](long long h,
                            std::function<void(const std::string&)>) -> std::shared_ptr<common::InputChannel> {
    if (h == 201) throw emu_link::BackgroundUnavailable("模拟器已关闭");
    testkit::wait_until([&] { return release.load(); });
    return blind(h);
  };
  const Json request = {{"windows", {{{"hwnd", 201}, {"title", "MuMu-201"}}, {{"hwnd", 202}, {"title", "MuMu-202"}}}}};
  // Listed before any thread starts, every worker that will run already
  // counts as running, so the first to end cannot end the rally alone.
  std::vector<bool> listed_active;
  m.control().published_fn = [&](const BeastControl::Runners& batch) {
    for (const auto& r : batch) listed_active.push_back(r->active() && !r->thread_running());
  };
  m.control().start_titan_muster(request, {});
  ASSERT_TRUE(m.pump([&] { return !m.control().titan_runners().empty(); }));
  EXPECT_EQ(listed_active, (std::vector<bool>{true, true}));
  const auto runners = m.control().titan_runners();
  ASSERT_EQ(runners.size(), 2u);
  auto status = [&] { return m.window->status_label()->text().toStdString(); };
  ASSERT_TRUE(m.pump([&] { return !runners[0]->thread_running(); }));
  m.window->jobs().drain();
  EXPECT_TRUE(m.control().beast_active());
  EXPECT_TRUE(runners[1]->active());
  EXPECT_NE(status().find("运行中 · 自动巨兽 · 1窗口"), std::string::npos) << status();
  const auto logs = m.control().beast_logs();
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& l) {
    return l.find("[自动巨兽·#1] 出错: 模拟器已关闭") != std::string::npos;
  }));
  m.control().stop_titan_muster();
  release = true;
  for (const auto& r : runners) r->join();
}

// Four windows, the second with only stopped accounts: that one is kept
// unstarted, the others wait 0, 1.5 and 3 s in their order before they work.
TEST(BeastControl, TheStartStaggersTheWindowsThatHaveOpenAccounts) {
  Main m;
  m.page();
  const std::vector<long long> handles = {201, 202, 203, 204};
  m.control().exists_fn = [](long long) { return true; };
  std::vector<long long> probed;
  std::mutex probed_lock;
  m.control().probe_fn = [&](long long h) {
    std::lock_guard g(probed_lock);
    probed.push_back(h);
  };
  // The sessions never open: the workers wait in them until they are stopped.
  std::atomic<bool> release{false};
  hold_sessions(m, release);
  Json windows = Json::array();
  for (long long h : handles) {
    const std::string title = "MuMu-" + std::to_string(h);
    Json w = {{"hwnd", h}, {"title", title}};
    if (h == 202) w["stopped_keys"] = {title};
    windows.push_back(w);
  }
  windows.push_back({{"hwnd", 205}, {"title", "MuMu-205"}});  // a fifth is left out
  bool ok = false;
  // A waiting interval kept as text is the same number, underscores between digits included.
  m.control().start_titan_muster({{"interval", " 1_5 "}, {"windows", windows}}, [&](bool v) { ok = v; });
  ASSERT_TRUE(m.pump([&] { return m.control().beast_active(); }));
  EXPECT_TRUE(ok);
  EXPECT_EQ(probed, (std::vector<long long>{201, 203, 204})) << "a window without open accounts is not probed";
  const auto runners = m.control().titan_runners();
  ASSERT_EQ(runners.size(), 4u);
  std::vector<std::string> labels;
  std::vector<double> delays;
  for (const auto& r : runners) {
    labels.push_back(r->label);
    delays.push_back(r->initial_delay());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(delays, (std::vector<double>{0.0, 0.0, 1.5, 3.0}));
  for (const auto& r : runners) EXPECT_EQ(r->interval(), 15.0);
  EXPECT_FALSE(runners[1]->active());
  EXPECT_EQ(runners[1]->snapshot().state, "已手动停止");
  for (std::size_t i : {0u, 2u, 3u}) EXPECT_TRUE(runners[i]->active()) << i;
  EXPECT_TRUE(m.window->status_label()->text().contains("运行中 · 自动巨兽 · 3窗口"))
      << m.window->status_label()->text().toStdString();
  const auto logs = m.control().beast_logs();
  auto logged = [&](const std::string& part) {
    return std::any_of(logs.begin(), logs.end(), [&](const auto& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(logged("自动巨兽开始: 3 个窗口 / 3 个号 (后台模式)"));
  EXPECT_TRUE(logged("[自动巨兽] 窗口#2 MuMu-202: 已单独停止（跳过）"));
  EXPECT_TRUE(logged("[自动巨兽] 窗口#4 MuMu-204: 8级"));
  m.control().stop_titan_muster();
  release = true;
  for (const auto& r : runners) r->join();
}

// Titles and names stored as no text are written as Python prints them: an
// absent title is nothing, a null one "None"; a false label gives way to the
// title.
TEST(BeastControl, TitlesAndNamesThatAreNoTextAreWrittenAsPythonText) {
  Main m;
  m.page();
  m.control().exists_fn = [](long long) { return true; };
  std::atomic<bool> release{false};
  hold_sessions(m, release);
  const Json params = titan_runner::params_for(Json::object());
  auto account = [&](long long h, Json fields) {
    fields["hwnd"] = h;
    fields["params"] = params;
    return fields;
  };
  const Json windows = {
      {{"hwnd", 201}, {"title", nullptr}},
      {{"hwnd", 202}},
      {{"hwnd", 203},
       {"title", "W3"},
       {"accounts",
        {account(203, {{"title", "W3"}, {"label", 0}}), account(203, {{"title", "W3"}, {"label", true}}),
         account(203, {{"title", "W3"}, {"label", Json::array()}})}}},
      {{"hwnd", 204},
       {"title", 2.0},
       {"accounts", {account(204, {{"label", 5}}), account(204, {{"title", 7}, {"label", nullptr}})}}},
  };
  bool ok = false;
  m.control().start_titan_muster({{"windows", windows}}, [&](bool v) { ok = v; });
  ASSERT_TRUE(m.pump([&] { return m.control().beast_active(); }));
  EXPECT_TRUE(ok);
  const auto runners = m.control().titan_runners();
  ASSERT_EQ(runners.size(), 4u);
  std::vector<std::string> titles;
  for (const auto& r : runners) titles.push_back(r->title);
  EXPECT_EQ(titles, (std::vector<std::string>{"None", "", "W3", "2.0"}));
  std::vector<std::string> names;
  for (const auto& line : m.control().beast_logs()) {
    const auto head = line.find("[自动巨兽] 窗口#");
    const auto colon = line.find(": ", head);
    if (head != std::string::npos && colon != std::string::npos)
      names.push_back(line.substr(head, colon - head).substr(std::string("[自动巨兽] ").size()));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"窗口#1 None", "窗口#2 ", "窗口#3 W3", "窗口#3 True", "窗口#3 W3",
                                             "窗口#4 5", "窗口#4 7"}));
  m.control().stop_titan_muster();
  release = true;
  for (const auto& r : runners) r->join();
}

TEST(BeastControl, AStartWhileTheLastThreadsEndIsRefusedWithoutAWord) {
  Main m;
  auto* page = m.page();
  std::atomic<bool> release{false};
  // The session takes long to open, so the stopped worker's thread lingers.
  hold_sessions(m, release);
  page->btn_start->click();
  ASSERT_TRUE(m.pump([&] { return m.control().beast_active(); }));
  m.control().stop_titan_muster();
  page->_tick();
  ASSERT_TRUE(page->btn_start->isEnabled());
  const auto before = m.control().titan_runners();
  const std::size_t warned = m.warned.size();
  page->btn_start->click();
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    m.window->jobs().drain();
  }
  EXPECT_FALSE(m.control().beast_active());
  EXPECT_EQ(m.warned.size(), warned) << m.warned.back();
  EXPECT_EQ(m.control().titan_runners(), before) << "a second batch was made";
  EXPECT_EQ(page->btn_start->text(), "开始巨兽");
  release = true;
  ASSERT_TRUE(m.pump([&] { return !m.control().titan_runners().at(0)->thread_running(); }));
}

// A record the page would never hand over breaks the start after its checks:
// the half-made batch is dropped, the error goes to the error log, and the
// user is shown no box of the start's own.
TEST(BeastControl, AFailureBetweenTheStepsRollsBack) {
  Main m;
  m.page();
  std::optional<bool> answered;
  const Json request = {{"interval", 10},
                        {"windows",
                         {{{"hwnd", 4646},
                           {"title", "MuMu-1"},
                           {"accounts", {{{"hwnd", 4646}, {"title", "MuMu-1"}, {"label", "主号"}}}}}}}};
  m.control().start_titan_muster(request, [&](bool ok) { answered = ok; });
  ASSERT_TRUE(m.pump([&] { return answered.has_value(); }));
  EXPECT_FALSE(*answered);
  EXPECT_FALSE(m.control().beast_active());
  EXPECT_FALSE(m.window->work.beast_active);
  EXPECT_TRUE(m.control().titan_runners().empty()) << "a half batch was kept";
  EXPECT_TRUE(m.warned.empty()) << m.warned.back();
  EXPECT_NE(m.errors().find("自动巨兽启动"), std::string::npos) << m.errors();
  const auto logs = m.control().beast_logs();
  EXPECT_TRUE(std::none_of(logs.begin(), logs.end(),
                           [](const std::string& l) { return l.find("启动失败") != std::string::npos; }));
  EXPECT_EQ(m.window->status_label()->text().toStdString(), "就绪");
}

TEST(BeastControl, RefusalsOfTheStart) {
  Main m;
  auto start = [&](const Json& r) {
    m.warned.clear();
    bool ok = true;
    m.control().start_titan_muster(r, [&](bool v) { ok = v; });
    m.pump([&] { return !m.warned.empty(); });
    return std::make_pair(ok, m.warned.empty() ? std::string() : m.warned.back());
  };
  EXPECT_EQ(start(Json::object()).second, "请先勾选要运行的模拟器窗口");
  EXPECT_EQ(start({{"windows", {{{"hwnd", "4646"}}, {{"hwnd", 4646}}}}}).second, "选中了重复窗口，请重新勾选");
  EXPECT_EQ(start({{"windows", {{{"hwnd", 4646}, {"title", "MuMu-1"}, {"stopped_keys", {"MuMu-1"}}}}}}).second,
            "所选账号均已单独停止，请先点击「继续」恢复至少一个账号");
  EXPECT_EQ(start({{"windows", {{{"hwnd", 77}, {"title", "X"}}}}}).second,
            "有勾选的窗口已关闭，请点「刷新窗口列表」重新勾选");
  m.control().probe_fn = [](long long) { throw emu_link::BackgroundUnavailable("保活未开启"); };
  EXPECT_EQ(start({{"windows", {{{"hwnd", 4646}, {"title", "MuMu-1"}}}}}).second, "后台模式不可用：保活未开启");
  // An interval that is no number (the page never sends one) is the
  // program's error: it goes to the error log, with no box and no start.
  {
    std::optional<bool> ok;
    m.warned.clear();
    m.control().start_titan_muster({{"interval", "快"}, {"windows", {{{"hwnd", 4646}, {"title", "MuMu-1"}}}}},
                                   [&](bool v) { ok = v; });
    EXPECT_EQ(ok, std::optional<bool>(false));
    EXPECT_TRUE(m.warned.empty());
    EXPECT_NE(m.errors().find("复查间隔不是数字：\"快\""), std::string::npos) << m.errors();
    ok.reset();
    m.control().start_titan_muster({{"interval", "1__5"}, {"windows", {{{"hwnd", 4646}, {"title", "MuMu-1"}}}}},
                                   [&](bool v) { ok = v; });
    EXPECT_EQ(ok, std::optional<bool>(false));
    EXPECT_NE(m.errors().find("复查间隔不是数字：\"1__5\""), std::string::npos) << m.errors();
  }
  // A probe that fails for another reason than background mode: the error
  // log has it and no box tells it.
  m.control().probe_fn = [](long long) { throw std::runtime_error("adb 崩溃"); };
  {
    std::optional<bool> ok;
    m.warned.clear();
    m.control().start_titan_muster({{"windows", {{{"hwnd", 4646}, {"title", "MuMu-1"}}}}}, [&](bool v) { ok = v; });
    ASSERT_TRUE(m.pump([&] { return ok.has_value(); }));
    EXPECT_FALSE(*ok);
    EXPECT_TRUE(m.warned.empty()) << m.warned.back();
    EXPECT_NE(m.errors().find("adb 崩溃"), std::string::npos) << m.errors();
  }
  m.control().probe_fn = [](long long) {};
  m.window->work.pet_active = true;
  EXPECT_EQ(start({{"windows", {{{"hwnd", 4646}}}}}).second, "宠物洗炼正在运行，请先停止");
  m.window->work.pet_active = false;
  EXPECT_FALSE(m.control().beast_active());
}

// Each worker that ends while others of the rally run says how many windows
// still work; the last one says "就绪" and ends the rally.
TEST(BeastControl, TheLastWorkerToEndEndsTheRally) {
  Main m;
  m.page();
  m.control().exists_fn = [](long long) { return true; };
  m.control().link_fn = [](long long h, std::function<void(const std::string&)>) { return blind(h); };
  const Json request = {{"windows", {{{"hwnd", 201}, {"title", "MuMu-201"}}, {{"hwnd", 202}, {"title", "MuMu-202"}}}}};
  m.control().start_titan_muster(request, {});
  ASSERT_TRUE(m.pump([&] { return m.control().beast_active(); }));
  const auto runners = m.control().titan_runners();
  ASSERT_EQ(runners.size(), 2u);
  auto status = [&] { return m.window->status_label()->text().toStdString(); };
  ASSERT_TRUE(m.control().stop_beast_account(201, "MuMu-201").ok);
  ASSERT_TRUE(m.pump([&] { return !runners[0]->thread_running() && status().find("1窗口") != std::string::npos; }))
      << status();
  EXPECT_NE(status().find("运行中 · 自动巨兽 · 1窗口"), std::string::npos) << status();
  EXPECT_TRUE(m.control().beast_active());
  EXPECT_TRUE(m.window->work.beast_active);
  ASSERT_TRUE(m.control().stop_beast_account(202, "MuMu-202").ok);
  ASSERT_TRUE(m.pump([&] { return !runners[1]->thread_running() && status() == "就绪"; })) << status();
  EXPECT_FALSE(m.control().beast_active());
  EXPECT_FALSE(m.window->work.beast_active);
}

// A stop tells the running workers and leaves the status bar to them: it
// reads "就绪" once the first of them has ended. A stop with nothing running
// does nothing at all.
TEST(BeastControl, AStopLeavesTheStatusToTheRunningWorkers) {
  Main m;
  m.page();
  std::atomic<bool> release{false};
  hold_sessions(m, release);
  m.control().start_titan_muster({{"windows", {{{"hwnd", 4646}, {"title", "MuMu-1"}}}}}, {});
  ASSERT_TRUE(m.pump([&] { return m.control().beast_active(); }));
  const auto runner = m.control().titan_runners().at(0);
  auto status = [&] { return m.window->status_label()->text().toStdString(); };
  m.control().stop_titan_muster();
  EXPECT_FALSE(m.control().beast_active());
  EXPECT_FALSE(runner->active());
  m.window->jobs().drain();
  EXPECT_NE(status().find("运行中 · 自动巨兽 · 1窗口"), std::string::npos) << "changed before a worker ended";
  const auto logs = m.control().beast_logs();
  ASSERT_FALSE(logs.empty());
  EXPECT_NE(logs.back().find("] 自动巨兽: 已手动停止"), std::string::npos) << logs.back();
  release = true;
  ASSERT_TRUE(m.pump([&] { return !runner->thread_running() && status() == "就绪"; })) << status();
  m.window->set_status("别的状态", "#ffffff");
  m.control().stop_titan_muster();
  m.window->jobs().drain();
  EXPECT_EQ(m.control().beast_logs().size(), logs.size()) << "nothing ran: nothing is logged";
  EXPECT_EQ(status(), "别的状态");
}

// A blind window whose channel closes only once `gate` opens: its worker
// lingers, no longer active, at the end of its run. `closing` tells that the
// worker has come to the close.
struct GatedClose final : testkit::ScriptedChannel {
  GatedClose(long long h, std::atomic<bool>& g, std::atomic<bool>& c)
      : testkit::ScriptedChannel(h), gate(g), closing(c) {
    set_frame_source([] { return std::optional<common::Frame>(); });
  }
  void close() override {
    closing = true;
    testkit::wait_until([&] { return gate.load(); });
    testkit::ScriptedChannel::close();
  }
  std::atomic<bool>& gate;
  std::atomic<bool>& closing;
};

// One account stopped and resumed in a running rally: each refusal says why,
// a window still winding down is not restarted, and a window whose worker
// ended comes back on a new thread after its window and channel checks.
TEST(BeastControl, OneAccountStopsAndResumesOrSaysWhyNot) {
  Main m;
  m.page();
  std::atomic<bool> gate{false}, closing{false}, linked{false};
  std::atomic<bool> window_open{true};
  std::atomic<int> probes{0};
  std::optional<std::string> refuse_probe;
  std::mutex refuse_lock;
  m.control().exists_fn = [&](long long h) { return h != 201 || window_open.load(); };
  m.control().probe_fn = [&](long long) {
    ++probes;
    std::lock_guard g(refuse_lock);
    if (refuse_probe) throw emu_link::BackgroundUnavailable(*refuse_probe);
  };
  m.control().link_fn = [&](long long h,
                            std::function<void(const std::string&)>) -> std::shared_ptr<common::InputChannel> {
    if (h != 201) return blind(h);
    auto ch = std::make_shared<GatedClose>(h, gate, closing);
    linked = true;
    return ch;
  };
  const Json request = {{"windows", {{{"hwnd", 201}, {"title", "MuMu-201"}}, {{"hwnd", 202}, {"title", "MuMu-202"}}}}};
  m.control().start_titan_muster(request, {});
  ASSERT_TRUE(m.pump([&] { return m.control().beast_active(); }));
  const auto a = m.control().titan_runners().at(0);
  auto resume = [&](long long h, const std::string& key) {
    std::optional<common::TaskResult> answer;
    m.control().resume_beast_account(h, key, [&](common::TaskResult r) { answer = r; });
    EXPECT_TRUE(m.pump([&] { return answer.has_value(); }));
    return answer.value_or(common::TaskResult{false, "no answer"});
  };
  auto message = [](const common::TaskResult& r) { return std::make_pair(r.ok, r.message); };
  using P = std::pair<bool, std::string>;
  auto status = [&] { return m.window->status_label()->text().toStdString(); };
  probes = 0;
  EXPECT_EQ(message(m.control().stop_beast_account(999, "MuMu-201")), (P{false, "未找到对应运行窗口"}));
  EXPECT_EQ(message(m.control().stop_beast_account(202, "别人")), (P{false, "未找到对应账号"}));
  EXPECT_EQ(message(resume(999, "MuMu-201")), (P{false, "未找到对应运行窗口"}));
  EXPECT_EQ(message(resume(202, "MuMu-202")), (P{false, "该账号无需恢复"})) << "running and not stopped";
  EXPECT_EQ(probes.load(), 0) << "a running window needs no check";
  // Window 1's only account stops once its worker holds the channel: the
  // worker ends and lingers in the channel's close.
  ASSERT_TRUE(testkit::wait_until([&] { return linked.load(); }));
  EXPECT_EQ(message(m.control().stop_beast_account(201, "MuMu-201")), (P{true, ""}));
  EXPECT_EQ(message(m.control().stop_beast_account(201, "MuMu-201")), (P{false, "该账号已停止"}));
  ASSERT_TRUE(testkit::wait_until([&] { return closing.load(); }));
  EXPECT_FALSE(a->active());
  ASSERT_TRUE(a->thread_running());
  EXPECT_EQ(message(resume(201, "MuMu-201")), (P{false, "该窗口正在停止，请稍后再试"}));
  gate = true;
  ASSERT_TRUE(m.pump([&] { return !a->thread_running() && status().find("1窗口") != std::string::npos; })) << status();
  // Ended: the window and its channel are checked first, and a refusal leaves the account stopped.
  window_open = false;
  EXPECT_EQ(message(resume(201, "MuMu-201")), (P{false, "该模拟器窗口已关闭，无法恢复"}));
  EXPECT_EQ(probes.load(), 0) << "no channel for a closed window";
  window_open = true;
  {
    std::lock_guard g(refuse_lock);
    refuse_probe = "保活未开启";
  }
  EXPECT_EQ(message(resume(201, "MuMu-201")), (P{false, "后台模式不可用：保活未开启"}));
  EXPECT_TRUE(a->record("MuMu-201")->stopped);
  EXPECT_FALSE(a->thread_running());
  // Another failure of the probe is the program's error: the page gets no
  // message to show and the error log has it.
  {
    auto keep = m.control().probe_fn;
    m.control().probe_fn = [](long long) { throw std::runtime_error("adb 崩溃"); };
    EXPECT_EQ(message(resume(201, "MuMu-201")), (P{false, ""}));
    EXPECT_NE(m.errors().find("adb 崩溃"), std::string::npos) << m.errors();
    EXPECT_TRUE(a->record("MuMu-201")->stopped);
    m.control().probe_fn = keep;
  }
  {
    std::lock_guard g(refuse_lock);
    refuse_probe.reset();
  }
  EXPECT_EQ(message(resume(201, "MuMu-201")), (P{true, ""}));
  EXPECT_TRUE(a->active());
  EXPECT_EQ(a->initial_delay(), 0.0) << "a restart waits for nobody";
  EXPECT_FALSE(a->record("MuMu-201")->stopped);
  EXPECT_NE(status().find("运行中 · 自动巨兽 · 2窗口"), std::string::npos) << status();
  m.control().stop_titan_muster();
  EXPECT_EQ(message(resume(201, "MuMu-201")), (P{false, "自动巨兽未在运行"}));
  for (const auto& r : m.control().titan_runners()) r->join();
}

// A stop while the rally still counts as running but no worker is active any
// more (each is in its channel's close, before its finish callback) says
// ready at once and logs the stop: no finish callback would say it first.
TEST(BeastControl, AStopWithNoActiveWorkerSaysReadyAtOnce) {
  Main m;
  m.page();
  std::atomic<bool> gate{false}, closing201{false}, closing202{false};
  std::atomic<int> linked{0};
  m.control().exists_fn = [](long long) { return true; };
  m.control().link_fn = [&](long long h,
                            std::function<void(const std::string&)>) -> std::shared_ptr<common::InputChannel> {
    auto ch = std::make_shared<GatedClose>(h, gate, h == 201 ? closing201 : closing202);
    ++linked;
    return ch;
  };
  const Json request = {{"windows", {{{"hwnd", 201}, {"title", "MuMu-201"}}, {{"hwnd", 202}, {"title", "MuMu-202"}}}}};
  m.control().start_titan_muster(request, {});
  ASSERT_TRUE(m.pump([&] { return m.control().beast_active(); }));
  const auto runners = m.control().titan_runners();
  ASSERT_EQ(runners.size(), 2u);
  // Each worker stops its only account once it holds its channel.
  ASSERT_TRUE(testkit::wait_until([&] { return linked.load() == 2; }));
  for (const auto& [h, key] : {std::pair<long long, const char*>{201, "MuMu-201"}, {202, "MuMu-202"}})
    ASSERT_TRUE(testkit::wait_until([&] { return m.control().stop_beast_account(h, key).ok; })) << key;
  ASSERT_TRUE(testkit::wait_until([&] { return closing201.load() && closing202.load(); }));
  for (const auto& r : runners) {
    EXPECT_FALSE(r->active());
    EXPECT_TRUE(r->thread_running());
  }
  m.window->jobs().drain();
  ASSERT_TRUE(m.control().beast_active()) << "a finish callback ran before the close";
  m.window->set_status("别的状态", "#ffffff");
  m.control().stop_titan_muster();
  m.window->jobs().drain();
  EXPECT_EQ(m.window->status_label()->text().toStdString(), "就绪");
  EXPECT_FALSE(m.control().beast_active());
  const auto logs = m.control().beast_logs();
  ASSERT_FALSE(logs.empty());
  EXPECT_NE(logs.back().find("] 自动巨兽: 已手动停止"), std::string::npos) << logs.back();
  gate = true;
  for (const auto& r : runners) r->join();
}

// A resume's window and channel checks run while the window goes on; presses
// on the rally meanwhile are answered after the resume, in order: a second
// press on the account stops it again, a rally stop ends the restarted
// worker. When the checks answer, the rally and the account are checked
// again; with nothing pressed meanwhile the worker starts.
TEST(BeastControl, AResumeChecksTheRallyAgainWhenItsProbeAnswers) {
  enum class Meanwhile { nothing, pressed_again, rally_stopped };
  const struct {
    const char* what;
    Meanwhile meanwhile;
    std::vector<std::string> events;
    bool stopped, running;
  } cases[] = {
      {"nothing", Meanwhile::nothing, {"ok 已恢复「MuMu-201」，重新加入自动巨兽"}, false, true},
      {"the account pressed again",
       Meanwhile::pressed_again,
       {"ok 已恢复「MuMu-201」，重新加入自动巨兽", "info 已请求停止「MuMu-201」，其余账号继续"},
       true,
       true},
      {"the rally stopped", Meanwhile::rally_stopped, {"ok 已恢复「MuMu-201」，重新加入自动巨兽"}, false, false},
  };
  for (const auto& c : cases) {
    Main m;
    auto* page = m.page();
    std::vector<std::string> events;
    m.control().toast_fn = [&](QWidget*, const std::string& text, const std::string& kind) {
      events.push_back(kind + " " + text);
    };
    m.control().windows_fn = [] {
      return std::vector<std::pair<titan_board::WindowRecord, bool>>{{{201, "MuMu-201", 540, 960}, true},
                                                                     {{202, "MuMu-202", 540, 960}, true}};
    };
    m.control().hosted_fn = [] { return std::vector<long long>{201, 202}; };
    page->_refresh_win_list(true);
    std::atomic<int> probes{0};
    std::atomic<bool> release{false};
    m.control().link_fn = [](long long h, std::function<void(const std::string&)>) { return blind(h); };
    m.control().exists_fn = [](long long) { return true; };
    const Json request = {{"windows",
                           {{{"hwnd", 201}, {"title", "MuMu-201"}, {"stopped_keys", {"MuMu-201"}}},
                            {{"hwnd", 202}, {"title", "MuMu-202"}}}}};
    m.control().start_titan_muster(request, {});
    ASSERT_TRUE(m.pump([&] { return m.control().beast_active(); })) << c.what;
    const auto a = m.control().titan_runners().at(0);
    ASSERT_FALSE(a->thread_running()) << c.what;
    page->_tick();
    m.control().probe_fn = [&](long long) {
      ++probes;
      testkit::wait_until([&] { return release.load(); });
    };
    auto press = [&] { page->_table_rows.at({201, "MuMu-201"}).stop_btn->click(); };
    press();
    ASSERT_TRUE(m.pump([&] { return probes.load() == 1; })) << c.what;
    if (c.meanwhile == Meanwhile::pressed_again) press();
    if (c.meanwhile == Meanwhile::rally_stopped) page->btn_stop->click();
    EXPECT_TRUE(events.empty()) << c.what << ": the window waited for the probe, or answered first";
    EXPECT_TRUE(m.control().beast_active()) << c.what;
    EXPECT_TRUE(a->record("MuMu-201")->stopped) << c.what;
    release = true;
    ASSERT_TRUE(m.pump([&] { return events.size() == c.events.size(); })) << c.what;
    EXPECT_EQ(events, c.events) << c.what;
    EXPECT_EQ(probes.load(), 1) << c.what << ": one probe";
    EXPECT_EQ(a->record("MuMu-201")->stopped, c.stopped) << c.what;
    EXPECT_EQ(m.control().beast_active(), c.running) << c.what;
    const auto logs = m.control().beast_logs();
    EXPECT_TRUE(
        std::any_of(logs.begin(), logs.end(),
                    [](const std::string& l) { return l.find("已恢复，重新加入集结轮换") != std::string::npos; }))
        << c.what << ": the worker took the account back";
    if (c.meanwhile == Meanwhile::nothing) {
      EXPECT_TRUE(a->active()) << c.what;
      EXPECT_NE(m.window->status_label()->text().toStdString().find("运行中 · 自动巨兽 · 2窗口"), std::string::npos)
          << c.what;
    }
    if (c.meanwhile == Meanwhile::rally_stopped) {
      a->join();
      EXPECT_EQ(a->stats->get("state"), "已手动停止") << c.what;
    }
    m.control().stop_titan_muster();
    for (const auto& r : m.control().titan_runners()) r->join();
  }
}

TEST(BeastControl, TheRallyLogNamesTheWindowInTheMainLog) {
  Main m;
  auto& c = m.control();
  c._beast_log("自动巨兽: 已手动停止");
  c._beast_log("[自动巨兽·#9]x");
  const auto main_log = m.window->log_lines();
  auto logged = [&](const std::string& part) {
    return std::any_of(main_log.begin(), main_log.end(),
                       [&](const auto& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(logged("] [自动巨兽·#9]x"))
      << "no worker 9: unchanged " << main_log.size() << " " << (main_log.empty() ? "" : main_log.back());
  EXPECT_TRUE(logged("] [自动巨兽] 自动巨兽: 已手动停止"));
  for (int i = 0; i < 501; ++i) c._beast_log("line " + std::to_string(i));
  EXPECT_EQ(c.beast_logs().size(), BeastControl::LOG_LIMIT);
  EXPECT_NE(c.beast_logs().front().find("line 1"), std::string::npos);
  EXPECT_FALSE(BeastControl::_beast_hwnd_for_title(""));
}

// A worker's line names its window's title in the main log; the rally log
// keeps it as written.
TEST(BeastControl, AWorkersLineNamesItsWindowInTheMainLog) {
  Main m;
  m.page();
  std::atomic<bool> release{false};
  hold_sessions(m, release);
  m.control().start_titan_muster({{"windows", {{{"hwnd", 4646}, {"title", "MuMu-1"}}}}}, {});
  ASSERT_TRUE(m.pump([&] { return m.control().beast_active(); }));
  const struct {
    const char* message;
    const char* main_text;
  } cases[] = {
      {"[自动巨兽·#1]  集结 x", "[自动巨兽·#1 MuMu-1] 集结 x"},
      {"[自动巨兽·#1]甲", "[自动巨兽·#1 MuMu-1] 甲"},
      {"[自动巨兽·#1]\u3000乙\n", "[自动巨兽·#1 MuMu-1] 乙"},
      {"[自动巨兽·#1]\n\n丙", "[自动巨兽·#1 MuMu-1] 丙"},  // white space after the tag, line feeds too
      {"[自动巨兽·#1] 丁\n戊", "[自动巨兽·#1] 丁\n戊"},    // a line feed inside: unchanged, as written
      {"[自动巨兽·#2] 己", "[自动巨兽·#2] 己"},            // no such worker
  };
  for (const auto& c : cases) {
    m.control()._beast_log(c.message);
    const auto logs = m.control().beast_logs();
    EXPECT_EQ(logs.back().substr(logs.back().find("] ") + 2), c.message);
    const auto lines = m.window->log_lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.size() > 11 && l.substr(11) == c.main_text; }))
        << c.message << " -> " << (lines.empty() ? std::string() : lines.back());
  }
  m.control().stop_titan_muster();
  release = true;
  for (const auto& r : m.control().titan_runners()) r->join();
}

}  // namespace
}  // namespace frontdesk::shell
