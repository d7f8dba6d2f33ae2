#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include <QWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "common/trace.h"
#include "os_bridge/sim_desktop.h"
#include "runtime/error_log.h"
#include "testing/desk_window.h"
#include "testing/fake_clock.h"
#include "shell/main_window.h"
#include "shell/update_check.h"
#include "testing/temp_dir.h"
#include "ui_kit/kit.h"
#include "ui_kit/safe_toplevel.h"
#include "look/palette.h"
#include "look/widget_helpers.h"
#include "tests/look/manual_scheduler.h"
#include "testing/wait.h"

namespace {

using frontdesk::shell::announcement_view;
using nlohmann::json;

// The main window and its update check as the program wires them, with a
// download that runs until it is cancelled or its window closes.
struct Wired : testkit::DeskWindow {
  struct Service : updater::ServiceClient {
    std::string server_url() const override { return ""; }
    std::optional<json> fetch_announcement() override { return std::nullopt; }
  };
  std::unique_ptr<frontdesk::shell::UpdateCheck> check;
  std::atomic<bool> downloading{false}, returned{false};
  std::vector<int> exits;
  std::vector<std::string> opened;
  std::function<updater::CheckResult()> answer;  // none: the real check
  std::shared_ptr<frontdesk::shell::UpdateCheck*> slot = std::make_shared<frontdesk::shell::UpdateCheck*>(nullptr);
  // `own_opener`: the browser opens through the program's own opener, not the test's.
  // `startup_check`: the start-up check the program arms stays armed.
  explicit Wired(std::shared_ptr<updater::ServiceClient> client = std::make_shared<Service>(), bool shown = true,
                 bool own_opener = false, bool startup_check = false) {
    frontdesk::shell::MainWindowOptions o = options();
    // Wired as the program wires it: the settings button's action reaches this check.
    frontdesk::shell::install_update_check(o, slot);
    if (!startup_check) o.startup_tasks.clear();
    build(std::move(o));
    if (shown) {
      window->show();
      window->on_main_shown();
    }
    frontdesk::shell::UpdateCheckConfig c;
    c.exit_process = [this](int code) { exits.push_back(code); };
    if (!own_opener) c.open_url = [this](const std::string& url) { opened.push_back(url); };
    c.client = std::move(client);
    c.check = [this](updater::ServiceClient& svc, const std::string& version) {
      return answer ? answer() : updater::check_for_update(svc, version);
    };
    c.app_version = "2.4.1";
    c.packaged = [] { return false; };
    c.calls.download = [this](const updater::UpdateInfo&, const updater::DownloadOptions& opts) {
      downloading = true;
      testkit::wait_until([&] { return opts.cancel_event->load() || opts.close_event->load(); });
      returned = true;
      updater::DownloadResult r;
      r.kind = "cancelled";
      return r;
    };
    check = std::make_unique<frontdesk::shell::UpdateCheck>(*window, std::move(c));
    *slot = check.get();
  }
  static updater::UpdateInfo offer(std::string version = "2.5.0") {
    updater::UpdateInfo info;
    info.version = version;
    info.download_url = "https://example.com/VexoAssistant_v" + version + ".zip";
    info.sha256 = std::string(64, 'a');
    return info;
  }
  long found_lines() {
    long n = 0;
    for (const std::string& l : window->log_lines()) n += l.find("检测到新版本 v") != std::string::npos;
    return n;
  }
  release_prompt::UpdateDialog* start_download() {
    updater::UpdateInfo info;
    info.version = "2.5.0";
    info.download_url = "https://example.com/VexoAssistant_v2.5.0.zip";
    info.sha256 = std::string(64, 'a');
    release_prompt::UpdateDialog* d = check->_show_update_dialog(info);
    if (!d) return nullptr;
    QTest::mouseClick(d->btn_download, Qt::LeftButton);
    return testkit::wait_until([this] { return downloading.load(); }) ? d : nullptr;
  }
  ~Wired() {
    *slot = nullptr;
    // A worker a faulty build left behind must not outlive the test.
    for (int i = 0; i < 2000 && downloading && !returned; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

TEST(UpdateCheck, ItsDownloadingWindowEndsBeforeTheCheckGoes) {
  Wired w;
  QPointer<release_prompt::UpdateDialog> d = w.start_download();
  ASSERT_TRUE(d);
  w.check.reset();
  EXPECT_TRUE(w.returned) << "the download ran on past its host";
  EXPECT_TRUE(d.isNull()) << "the window outlived the check it posts to";
}

// One new-version window at a time, opened only once the main window shows,
// placed one third down and centred over it.
TEST(UpdateCheck, OneNewVersionWindowOnceTheMainWindowShows) {
  Wired w(std::make_shared<Wired::Service>(), false);
  EXPECT_EQ(w.check->_show_update_dialog(Wired::offer()), nullptr);
  w.sched.advance(1000);
  EXPECT_EQ(w.check->update_dialog(), nullptr) << "opened before the main window showed";
  w.window->show();
  w.window->on_main_shown();
  w.sched.advance(199);
  EXPECT_EQ(w.check->update_dialog(), nullptr);
  w.sched.advance(1);
  QPointer<release_prompt::UpdateDialog> d = w.check->update_dialog();
  ASSERT_TRUE(d) << "not opened within 200 ms of the main window showing";
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(w.found_lines(), 1);
  const QRect main = w.window->geometry();
  EXPECT_EQ(d->x(), std::max(0, main.x() + (main.width() - d->width()) / 2));
  EXPECT_EQ(d->y(), std::max(0, main.y() + (main.height() - d->height()) / 3));
  // A second find while it is open raises it and keeps its first record.
  EXPECT_EQ(w.check->_show_update_dialog(Wired::offer("2.6.0")), d.data());
  EXPECT_EQ(d->info().version, "2.5.0");
  EXPECT_EQ(w.found_lines(), 1);
  // Closed, a later find opens a new one.
  QTest::mouseClick(d->btn_later, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(w.check->update_dialog(), nullptr);
  release_prompt::UpdateDialog* again = w.check->_show_update_dialog(Wired::offer("2.6.0"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->info().version, "2.6.0");
  EXPECT_EQ(w.found_lines(), 2);
}

// The window's hand-over ends the program 150 ms later with exit code 0,
// after the main window closed.
// The program's own opener: the shell takes the address, or the window says
// why the system would not (the offscreen platform's desktop gives no reason)
// and logs no opening.
TEST(UpdateCheck, ABrowserThatOpenedNothingIsSaidWithTheSystemsReasonAndNotLogged) {
  struct Case {
    bool desktop;
    std::optional<os_bridge::SimDesktop::ShellRefusal> refusal;
    std::string box;  // empty: none, the opening logged
  };
  const Case cases[] = {
      {false, std::nullopt, "无法打开浏览器：系统未能打开浏览器"},
      {true, os_bridge::SimDesktop::ShellRefusal{2, 2}, "无法打开浏览器：系统找不到指定的文件。（错误代码 2）"},
      {true, os_bridge::SimDesktop::ShellRefusal{31, 1155},
       "无法打开浏览器：没有应用程序与此操作的指定文件有关联。（错误代码 1155）"},
      {true, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    std::optional<os_bridge::ScopedSimDesktop> desk;
    std::optional<os_bridge::ScopedNoWin32> no_shell;
    if (c.desktop) {
      desk.emplace();
      (*desk)->set_shell_refusal(c.refusal);
    } else {
      no_shell.emplace();
    }
    Wired w(std::make_shared<Wired::Service>(), true, true);
    w.check->_show_update_dialog(Wired::offer());
    w.sched.advance(200);
    QPointer<release_prompt::UpdateDialog> d = w.check->update_dialog();
    ASSERT_TRUE(d);
    QString text;
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        text = box->text();
        box->accept();
      }
    });
    QTest::mouseClick(d->btn_browser, Qt::LeftButton);
    EXPECT_EQ(text.toStdString(), c.box);
    long logged = 0;
    for (const std::string& l : w.window->log_lines())
      logged += l.find("已在浏览器打开更新地址: " + Wired::offer().download_url) != l.npos;
    EXPECT_EQ(logged, c.box.empty() ? 1 : 0);
    if (desk) {
      const auto asked = (*desk)->shell_requests();
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].file, Wired::offer().download_url);
    }
    EXPECT_TRUE(w.opened.empty());
    EXPECT_TRUE(d->isVisible());
    d->destroy();
  }
}

// The exit skips the normal close: no settings are saved, no queued job
// runs and no close handler is called.
TEST(UpdateCheck, TheExitForTheUpdateComesOnTheMainWindowsTimer) {
  Wired w;
  const std::filesystem::path settings = w.dir / "settings.json";
  std::filesystem::remove(settings);
  bool ran = false;
  int closed = 0;
  w.window->stop_hooks.shutdown_mac_hooks = [&] { ++closed; };
  w.check->exit_for_update_later();
  w.sched.advance(149);
  EXPECT_TRUE(w.exits.empty());
  EXPECT_TRUE(w.window->isVisible());
  w.window->jobs().post([&] { ran = true; });
  w.sched.advance(1);
  EXPECT_EQ(w.exits, std::vector<int>{0});
  EXPECT_FALSE(w.window->isVisible());
  w.sched.advance(500);
  EXPECT_FALSE(ran) << "a queued job ran during the exit";
  EXPECT_EQ(closed, 0) << "the normal close ran";
  EXPECT_FALSE(std::filesystem::exists(settings)) << "the settings were saved";
}

TEST(UpdateCheck, ClosingTheMainWindowEndsADownloadingWindow) {
  Wired w;
  QPointer<release_prompt::UpdateDialog> d = w.start_download();
  ASSERT_TRUE(d);
  w.window->close();
  // Left open, it would keep the program from quitting.
  EXPECT_TRUE(d.isNull() || !d->exists());
  EXPECT_TRUE(d.isNull() || !d->isVisible());
  w.check.reset();
  EXPECT_TRUE(w.returned);
}

// A service that answers only when the test lets it.
struct HeldService : updater::ServiceClient {
  std::mutex lock;
  std::condition_variable wake;
  bool entered = false, released = false, left = false;
  std::string server_url() const override {
    auto* self = const_cast<HeldService*>(this);
    std::unique_lock<std::mutex> g(self->lock);
    self->entered = true;
    self->wake.notify_all();
    // Bounded, so a test that fails first still ends.
    self->wake.wait_for(g, testkit::WAIT_BOUND, [self] { return self->released; });
    self->left = true;
    return "";
  }
  std::optional<json> fetch_announcement() override { return std::nullopt; }
  void release() {
    std::lock_guard<std::mutex> g(lock);
    released = true;
    wake.notify_all();
  }
};

// Each check's thread belongs to the update check: its end waits for the
// threads, so none reads on after the window it reports to is gone.
TEST(UpdateCheck, ItsEndWaitsForEveryCheckStillRunning) {
  using Start = void (*)(frontdesk::shell::UpdateCheck&);
  const std::pair<const char*, Start> starts[] = {
      {"start-up check", [](frontdesk::shell::UpdateCheck& c) { c._check_update_and_announcement(); }},
      {"settings button", [](frontdesk::shell::UpdateCheck& c) { c._check_update_manual(); }},
  };
  for (const auto& [what, start] : starts) {
    auto service = std::make_shared<HeldService>();
    Wired w(service);
    start(*w.check);
    {
      std::unique_lock<std::mutex> g(service->lock);
      ASSERT_TRUE(service->wake.wait_for(g, testkit::WAIT_BOUND, [&] { return service->entered; })) << what;
    }
    EXPECT_TRUE(w.check->workers_running()) << what;
    // Let go only well after the check began to go: a thread left to run
    // on by itself has not finished by then.
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      service->release();
    });
    w.check.reset();
    {
      std::lock_guard<std::mutex> g(service->lock);
      EXPECT_TRUE(service->left) << what << ": the check ended before its thread";
    }
    later.join();
  }
}

// The announcement window: fitted and placed over the main window, its
// address (an unsigned http one too) a link the browser opens, and 300 ms
// after it showed a window left off every screen is brought back onto one.
TEST(UpdateCheck, TheAnnouncementWindowIsPlacedLinkedAndKeptOnScreen) {
  Wired w;
  w.check->_show_announcement(
      json{{"title", "维护公告"}, {"content", "今晚维护"}, {"download_url", "http://dl.example.com/a.zip"}});
  ui_kit::SafeToplevel* win = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->objectName() == "announcement_window" && t->isVisible()) win = static_cast<ui_kit::SafeToplevel*>(t);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->size(), QSize(520, 600));
  const QRect main = w.window->geometry();
  EXPECT_EQ(win->x(), std::max(0, main.x() + (main.width() - win->width()) / 2));
  auto* link = win->findChild<QLabel*>("ann_link");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), "http://dl.example.com/a.zip");
  // A plain label in the link colour, under the pointer as away from it.
  EXPECT_EQ(dynamic_cast<ui_kit::LinkLabel*>(link), nullptr);
  EXPECT_EQ(link->font(), frontdesk::look::ui_font(11));
  EXPECT_FALSE(link->font().underline());
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  const QString sheet = link->styleSheet();
  EXPECT_TRUE(sheet.contains(QString::fromStdString("color:" + frontdesk::look::P().TXT_LINK))) << sheet.toStdString();
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(link, &enter);
  EXPECT_EQ(link->styleSheet(), sheet);
  EXPECT_FALSE(link->font().underline());
  // The loudspeaker always, at the toolkit's size 22.
  auto* glyph = win->findChild<QLabel*>("ann_glyph");
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->text(), "📢");
  EXPECT_EQ(glyph->font().pixelSize(), 22);
  // The address box's caption is the plain word above the address.
  std::vector<std::string> captions;
  for (QLabel* l : win->findChildren<QLabel*>())
    if (l->text().startsWith("下载地址")) captions.push_back(l->text().toStdString());
  EXPECT_EQ(captions, std::vector<std::string>{"下载地址"});
  // With an address 前往下载 is the accent button and 知道了 the secondary one.
  auto* go = win->findChild<QPushButton*>("ann_download");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->text(), "前往下载");
  EXPECT_EQ(go->property("kind").toString(), "primary");
  EXPECT_EQ(win->findChild<QPushButton*>("ann_ok")->property("kind").toString(), "secondary");
  for (const char* name : {"ann_download", "ann_ok"}) {
    const QFont f = win->findChild<QPushButton*>(name)->font();
    EXPECT_TRUE(f.bold()) << name;
    EXPECT_EQ(f, frontdesk::look::ui_font(13, true)) << name;
    EXPECT_EQ(win->findChild<QPushButton*>(name)->height(), 38) << name;
  }
  win->grab().save(QString::fromStdString(testkit::picture_file("announcement_with_link.png")));
  QTest::mouseClick(link, Qt::LeftButton);
  EXPECT_EQ(w.opened, std::vector<std::string>{"http://dl.example.com/a.zip"});
  EXPECT_TRUE(win->isVisible()) << "opening the address keeps the window";
  win->move(-5000, -5000);
  w.sched.advance(299);
  EXPECT_EQ(win->pos(), QPoint(-5000, -5000));
  w.sched.advance(1);
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().intersects(win->frameGeometry()));
  win->destroy();
}

// The announcement window is transient for the main window only when the
// main window is viewable as it opens (after the main window first showed,
// it may since have gone to the tray or been minimised).
TEST(UpdateCheck, TheAnnouncementWindowIsTransientForTheMainWindowOnlyWhileItIsViewable) {
  for (const char* state : {"shown", "hidden", "minimised"}) {
    SCOPED_TRACE(state);
    Wired w;
    if (std::string(state) == "hidden") w.window->hide();
    if (std::string(state) == "minimised") w.window->showMinimized();
    QApplication::processEvents();
    w.check->_show_announcement(json{{"title", "维护公告"}});
    ui_kit::SafeToplevel* win = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t->objectName() == "announcement_window" && t->isVisible()) win = static_cast<ui_kit::SafeToplevel*>(t);
    ASSERT_NE(win, nullptr);
    ASSERT_NE(win->windowHandle(), nullptr);
    EXPECT_EQ(win->windowHandle()->transientParent(),
              std::string(state) == "shown" ? w.window->windowHandle() : nullptr);
    win->destroy();
  }
}

// An announcement address the browser did not open leaves the window as it
// is and goes to the error log, once a minute however often it is clicked.
TEST(UpdateCheck, AnAnnouncementAddressThatDidNotOpenIsOnRecordOnceAMinute) {
  testkit::ScopedFakeClock clock;
  common::reset_trace_limits();
  testkit::TempDir logs;
  const auto log_file = logs / "error.log";
  frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(log_file));
  common::set_trace_sink([](const std::string& line) { frontdesk::error_log().record(line); });
  struct Restore {
    ~Restore() {
      common::set_trace_sink({});
      frontdesk::install_error_log(nullptr);
      common::reset_trace_limits();
    }
  } restore;
  // The program's own opener, on a desktop that opens nothing.
  os_bridge::ScopedSimDesktop desk;
  desk->set_shell_refusal(os_bridge::SimDesktop::ShellRefusal{31, 1155});
  Wired w(std::make_shared<Wired::Service>(), true, true);
  w.check->_show_announcement(json{{"title", "公告"}, {"download_url", "https://dl.example.com/a.zip"}});
  ui_kit::SafeToplevel* win = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->objectName() == "announcement_window" && t->isVisible()) win = static_cast<ui_kit::SafeToplevel*>(t);
  ASSERT_NE(win, nullptr);
  auto* go = win->findChild<QPushButton*>("ann_download");
  ASSERT_NE(go, nullptr);
  auto records = [&] {
    const std::string text = std::filesystem::exists(log_file) ? testkit::read_file(log_file) : std::string();
    std::size_t n = 0;
    for (std::size_t at = text.find("announcement address not opened"); at != std::string::npos;
         at = text.find("announcement address not opened", at + 1))
      ++n;
    return n;
  };
  QTest::mouseClick(go, Qt::LeftButton);
  QTest::mouseClick(win->findChild<QLabel*>("ann_link"), Qt::LeftButton);
  QTest::mouseClick(go, Qt::LeftButton);
  EXPECT_EQ(records(), 1u);
  clock->advance(59);
  QTest::mouseClick(go, Qt::LeftButton);
  EXPECT_EQ(records(), 1u);
  clock->advance(1);
  QTest::mouseClick(go, Qt::LeftButton);
  EXPECT_EQ(records(), 2u);
  EXPECT_TRUE(win->isVisible());
  for (const std::string& l : w.window->log_lines()) EXPECT_EQ(l.find("announcement"), l.npos) << l;
  win->destroy();
}

ui_kit::SafeToplevel* shown_announcement() {
  ui_kit::SafeToplevel* found = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->objectName() == "announcement_window" && t->isVisible()) found = static_cast<ui_kit::SafeToplevel*>(t);
  return found;
}

long count_lines(const std::vector<std::string>& lines, std::string_view text) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
}

struct AnnouncingService : updater::ServiceClient {
  json ann;
  std::string server_url() const override { return ""; }
  std::optional<json> fetch_announcement() override {
    if (ann.is_null()) throw std::runtime_error("offline");
    return ann;
  }
};

// The start-up check opens the new-version window for a forced update or a
// version other than the ignored one (exact texts), and the announcement
// unless the update came from it; it writes nothing of its own to the log.
TEST(UpdateCheck, TheStartUpCheckChoosesItsWindowsAndSaysNothing) {
  struct Case {
    const char* what;
    std::string ignored;
    std::optional<std::string> version;  // none: the check failed
    bool force;
    std::string source;
    json ann;
    bool update_window, announcement_window;
  };
  const json ann{{"title", "公告"}, {"content", "x"}};
  const Case cases[] = {
      {"the ignored version", "2.5.0", "2.5.0", false, "update", ann, false, true},
      {"the ignored version, forced", "2.5.0", "2.5.0", true, "update", ann, true, true},
      {"nothing ignored", "", "2.5.0", false, "update", ann, true, true},
      {"a leading v differs", "2.5.0", "v2.5.0", false, "update", ann, true, true},
      {"from the announcement", "", "2.5.0", false, "announcement", ann, true, false},
      {"from the announcement, ignored", "2.5.0", "2.5.0", false, "announcement", ann, false, false},
      {"a failed check", "", std::nullopt, false, "update", ann, false, true},
      {"an empty announcement", "", std::nullopt, false, "update", json::object(), false, false},
      {"an announcement that fails", "", std::nullopt, false, "update", json(), false, false},
  };
  for (const Case& c : cases) {
    auto service = std::make_shared<AnnouncingService>();
    service->ann = c.ann;
    Wired w(service);
    w.window->settings.ignored_update_version = c.ignored;
    w.answer = [&c] {
      updater::CheckResult r;
      if (!c.version) {
        r.error = "连接失败";
        return r;
      }
      updater::UpdateInfo info = Wired::offer(*c.version);
      info.force = c.force;
      info.source = c.source;
      r.info = info;
      return r;
    };
    const std::size_t lines_before = w.window->log_lines().size();
    w.check->_check_update_and_announcement();
    ASSERT_TRUE(testkit::wait_until([&] { return !w.check->workers_running(); })) << c.what;
    w.window->jobs().drain();
    EXPECT_EQ(w.check->update_dialog() != nullptr, c.update_window) << c.what;
    EXPECT_EQ(shown_announcement() != nullptr, c.announcement_window) << c.what;
    std::vector<std::string> lines = w.window->log_lines();
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(lines_before));
    EXPECT_EQ(count_lines(lines, "[更新]"), 0) << c.what;
    if (c.update_window && c.announcement_window) {
      // The new-version window's job was queued first.
      const auto found = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.find("检测到新版本 v") != l.npos; });
      const auto shown = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.find("已收到服务端公告") != l.npos; });
      EXPECT_LT(found - lines.begin(), shown - lines.begin()) << c.what;
    }
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t->objectName() == "announcement_window") static_cast<ui_kit::SafeToplevel*>(t)->destroy();
    QApplication::processEvents();
  }
}

// One check at a time; the label and the log say what it found, and a found
// version opens its window even when it is the ignored one.
TEST(UpdateCheck, TheSettingsButtonChecksOnceAtATimeAndSaysWhatItFound) {
  Wired w;
  std::atomic<int> asked{0};
  std::atomic<bool> let_go{false};
  std::optional<updater::UpdateInfo> found;
  w.answer = [&] {
    ++asked;
    testkit::wait_until([&] { return let_go.load(); });
    updater::CheckResult r;
    r.info = found;
    return r;
  };
  w.window->switch_tab(frontdesk::shell::PAGE_SETTINGS);
  QPushButton* button = w.window->btn_check_update();
  QLabel* status = w.window->lbl_update_status();
  ASSERT_NE(button, nullptr);
  ASSERT_NE(status, nullptr);
  button->click();
  ASSERT_TRUE(testkit::wait_until([&] { return asked.load() == 1; }));
  EXPECT_EQ(button->text(), "检查中…");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(status->text(), "正在连接…");
  w.check->_check_update_manual();
  let_go = true;
  ASSERT_TRUE(testkit::wait_until([&] { return !w.check->workers_running(); }));
  w.window->jobs().drain();
  EXPECT_EQ(asked.load(), 1) << "a second press started a second check";
  EXPECT_EQ(button->text(), "检查更新");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(status->text(), "已是最新版本");
  EXPECT_EQ(count_lines(w.window->log_lines(), "[更新] 当前 v2.4.1 已是最新版本"), 1);
  found = Wired::offer("2.5.0");
  w.window->settings.ignored_update_version = "2.5.0";
  button->click();
  ASSERT_TRUE(testkit::wait_until([&] { return asked.load() == 2 && !w.check->workers_running(); }));
  w.window->jobs().drain();
  EXPECT_EQ(status->text(), "发现新版本 v2.5.0");
  ASSERT_NE(w.check->update_dialog(), nullptr);
  EXPECT_EQ(w.check->update_dialog()->info().version, "2.5.0");
  EXPECT_EQ(count_lines(w.window->log_lines(), "[更新] 当前 v2.4.1 已是最新版本"), 1);
}

// Escape, the frame's close request and 知道了 each close it; a second close
// does nothing. Without a link 知道了 is the accent button and stands alone.
TEST(UpdateCheck, TheAnnouncementWindowClosesByEscapeItsButtonOrItsFrame) {
  Wired w;
  for (int way = 0; way < 3; ++way) {
    w.check->_show_announcement(json{{"title", "公告"}, {"content", "x"}});
    QPointer<ui_kit::SafeToplevel> win = shown_announcement();
    ASSERT_TRUE(win) << way;
    EXPECT_EQ(win->findChild<QPushButton*>("ann_download"), nullptr);
    auto* ok = win->findChild<QPushButton*>("ann_ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "知道了");
    EXPECT_EQ(ok->property("kind").toString(), "primary");
    win->activateWindow();
    if (way == 0) QTest::keyClick(win->findChild<QPlainTextEdit*>("ann_text"), Qt::Key_Escape);
    if (way == 1) win->close();
    if (way == 2) QTest::mouseClick(ok, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(!ui_kit::SafeToplevel::alive(win)) << way;
    if (win) win->destroy();
    EXPECT_EQ(shown_announcement(), nullptr) << way;
  }
  EXPECT_EQ(count_lines(w.window->log_lines(), "已收到服务端公告"), 3);
}

// The program's own check for a new version and the announcement asks the
// service 900 ms after the main window shows, never before.
TEST(UpdateCheck, TheStartUpCheckAsks900MsAfterTheMainWindowShows) {
  Wired w(std::make_shared<Wired::Service>(), false, false, true);
  std::atomic<int> asked{0};
  w.answer = [&] {
    ++asked;
    return updater::CheckResult{};
  };
  w.sched.advance(2000);
  w.window->show();
  w.window->on_main_shown();
  w.sched.advance(899);
  EXPECT_EQ(asked.load(), 0) << "asked before 900 ms";
  w.sched.advance(1);
  ASSERT_TRUE(testkit::wait_until([&] { return asked.load() == 1; })) << "no check at 900 ms";
  w.sched.advance(5000);
  EXPECT_EQ(asked.load(), 1);
}

// Before the main window shows nothing is built; it opens within 200 ms of
// showing, with the same record, and each record handed over gets its own window.
TEST(UpdateCheck, AnAnnouncementWaitsForTheMainWindowAndEachRecordOpensAWindow) {
  Wired w(std::make_shared<Wired::Service>(), false);
  w.check->_show_announcement(json{{"title", " 维护 "}, {"version", " 2.5 "}});
  w.sched.advance(1000);
  EXPECT_EQ(shown_announcement(), nullptr);
  w.window->show();
  w.window->on_main_shown();
  w.sched.advance(200);
  ui_kit::SafeToplevel* first = shown_announcement();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->windowTitle(), "维护");
  std::vector<std::string> texts;
  for (QLabel* l : first->findChildren<QLabel*>()) texts.push_back(l->text().toStdString());
  EXPECT_EQ(count_lines(texts, "版本 2.5"), 1);
  EXPECT_EQ(first->findChild<QPlainTextEdit*>("ann_text")->toPlainText(), "（暂无公告内容）");
  EXPECT_TRUE(first->findChild<QPlainTextEdit*>("ann_text")->isReadOnly());
  w.check->_show_announcement(json{{"title", "第二条"}});
  int open = 0;
  for (QWidget* t : QApplication::topLevelWidgets()) open += t->objectName() == "announcement_window" && t->isVisible();
  EXPECT_EQ(open, 2);
  // A title that is not text shows no window and says why.
  w.check->_show_announcement(json{{"title", 7}});
  EXPECT_EQ(count_lines(w.window->log_lines(), "公告显示失败: "), 1);
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->objectName() == "announcement_window") static_cast<ui_kit::SafeToplevel*>(t)->destroy();
}

// Any address that begins with "https://" or "http://" once trimmed is the
// link, signed or not: the window only hands it to the browser.
TEST(AnnouncementView, ALinkFromAnyHttpsOrHttpAddress) {
  struct Case {
    json ann;
    bool link;
  };
  const Case cases[] = {
      {{{"download_url", "https://dl.example.com/a.zip"}, {"signed", true}}, true},
      {{{"download_url", " https://dl.example.com/a.zip "}}, true},
      {{{"download_url", "https://dl.example.com/a.zip"}, {"signed", false}}, true},
      {{{"download_url", "http://dl.example.com/a.zip"}}, true},
      {{{"download_url", "https://[::1/a.zip"}}, true},
      {{{"download_url", "HTTPS://dl.example.com/a.zip"}}, false},
      {{{"download_url", "Http://dl.example.com/a.zip"}}, false},
      {{{"download_url", "ftp://dl.example.com/a.zip"}}, false},
      {{{"download_url", "dl.example.com/a.zip"}}, false},
      {{{"download_url", "   "}}, false},
  };
  for (const Case& c : cases) {
    auto v = announcement_view(c.ann);
    EXPECT_EQ(v.has_link, c.link) << c.ann.dump();
    if (v.has_link) {
      EXPECT_EQ(v.download_url, common::strip(c.ann["download_url"].get<std::string>()));
    }
  }
}

TEST(AnnouncementView, FieldsDefaultsAndRefusals) {
  auto v = announcement_view(json::object());
  EXPECT_EQ(v.title, "公告");
  EXPECT_EQ(v.content, "（暂无公告内容）");
  EXPECT_TRUE(v.version.empty());
  v = announcement_view({{"title", "   "}, {"content", "  "}, {"version", " 2.5 "}});
  EXPECT_EQ(v.title, "");
  EXPECT_EQ(v.content, "（暂无公告内容）");
  EXPECT_EQ(v.version, "2.5");
  // An empty list or map is no value: the default.
  v = announcement_view({{"title", json::array()}, {"content", json::object()}, {"download_url", json::array()}});
  EXPECT_EQ(v.title, "公告");
  EXPECT_EQ(v.content, "（暂无公告内容）");
  EXPECT_FALSE(v.has_link);
  EXPECT_THROW(announcement_view({{"title", 3}}), std::runtime_error);
  EXPECT_THROW(announcement_view({{"title", json::array({"x"})}}), std::runtime_error);
  EXPECT_THROW(announcement_view(json::array()), std::runtime_error);
}

// The server's answer that cannot be read says why: nested past what is
// read, or no JSON object at all.
TEST(AnnouncementRecord, AnAnswerThatCannotBeReadSaysWhy) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"title\": \"公告\"", "公告内容无法解析"},
      {"[1]", "公告内容无法解析"},
      {"{\"title\": " + std::string(200, '[') + std::string(200, ']') + "}", "公告内容嵌套超过 200 层"},
      {std::string(300, '['), "公告内容嵌套超过 200 层"},
  };
  for (const auto& [body, why] : cases) {
    try {
      frontdesk::shell::announcement_record(body);
      ADD_FAILURE() << body.substr(0, 40);
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), why) << body.substr(0, 40);
    }
  }
  EXPECT_EQ(frontdesk::shell::announcement_record("{\"title\": " + std::string(199, '[') + std::string(199, ']') +
                                                  "}")["title"]
                .size(),
            1u);
}

}  // namespace
