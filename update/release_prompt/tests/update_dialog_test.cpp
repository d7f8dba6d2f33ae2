#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <mutex>
#include <thread>

#include "common/paths.h"
#include "release_prompt/update_dialog.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using release_prompt::UpdateDialog;

// A main window stand-in that runs posted jobs when the test pumps.
struct Host : release_prompt::DialogHost {
  QWidget main;
  std::mutex lock;
  std::deque<std::function<void()>> jobs;
  std::vector<std::string> lines;
  std::string ignored;
  int saves = 0, stops = 0, exits = 0;
  bool packaged = false;
  std::vector<std::string> opened;
  UpdateDialog* forgotten = nullptr;

  QWidget* window() override { return &main; }
  void safe_after(std::function<void()> fn) override {
    std::lock_guard<std::mutex> g(lock);
    jobs.push_back(std::move(fn));
  }
  void log(const std::string& m) override {
    std::lock_guard<std::mutex> g(lock);
    lines.push_back(m);
  }
  void set_ignored_update_version(const std::string& v) override { ignored = v; }
  std::string saved_ignored;
  void save_settings() override {
    ++saves;
    saved_ignored = ignored;
  }
  std::string stop_reason;
  void stop_all_tasks_for_shutdown(const std::string& reason) override {
    ++stops;
    stop_reason = reason;
  }
  void exit_for_update_later() override { ++exits; }
  void forget_dialog(UpdateDialog* d) override { forgotten = d; }
  std::filesystem::path app_dir() override { return "/opt/vexo"; }
  std::filesystem::path exe = "/opt/vexo/Vexo助手.exe";
  std::filesystem::path running_exe() override { return exe; }
  bool is_packaged_build() override { return packaged; }
  std::optional<std::string> browser_fails;
  void open_url(const std::string& url) override {
    if (browser_fails) throw std::runtime_error(*browser_fails);
    opened.push_back(url);
  }
  std::string app_version() override { return "2.4.1"; }
  std::vector<QSize> fitted, centred;
  QSize fit_dialog_geometry(QWidget* d, QSize want) override {
    fitted.push_back(want);
    d->resize(want);
    return want;
  }
  void center_window_geometry(QWidget*, QSize size) override { centred.push_back(size); }
  // Runs the jobs posted so far and the window's events.
  void pump() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard<std::mutex> g(lock);
      now.swap(jobs);
    }
    for (auto& f : now) f();
    QApplication::processEvents();
  }
  // Pumps until `done` holds: the download's worker posts when it gets there.
  bool pump_until(const std::function<bool()>& done) {
    return testkit::wait_until(done, testkit::WAIT_BOUND, [this] {
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
};

int argc = 1;
char name[] = "release_prompt_tests";
char* argv[] = {name, nullptr};

QApplication& app() {
  // Never destroyed: the platform's devices must outlive every widget.
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

updater::UpdateInfo info(bool force = false, bool is_signed = true) {
  updater::UpdateInfo i;
  i.version = "2.5.0";
  i.download_url = "https://example.com/VexoAssistant_v2.5.0.zip";
  i.notes = "1. 新增在线更新\n2. 修复托管偶发卡住";
  i.sha256 = std::string(64, 'a');
  i.force = force;
  i.signed_ = is_signed;
  i.title = "冬季更新";
  return i;
}

// A download that at once gives a verified zip.
updater::DownloadResult zip_result(const updater::DownloadOptions&) {
  updater::DownloadResult r;
  r.kind = "zip";
  r.path = "/tmp/x.zip";
  return r;
}

release_prompt::UpdaterCalls fake_calls(std::function<updater::DownloadResult(const updater::DownloadOptions&)> dl,
                                        int* launched) {
  release_prompt::UpdaterCalls c;
  c.download = [dl](const updater::UpdateInfo&, const updater::DownloadOptions& o) { return dl(o); };
  c.stage = [](const std::filesystem::path&, const std::filesystem::path&, const std::string&) {
    return std::string("/tmp/stage/App");
  };
  c.stage_dir_for = [](std::string_view) { return std::filesystem::path("/tmp/stage"); };
  c.launch_apply = [launched](auto&&...) { ++*launched; };
  c.launch_installer = [launched](auto&&...) { ++*launched; };
  return c;
}

TEST(UpdateDialog, LayoutBadgesAndButtons) {
  app();
  Host host;
  auto* d = new UpdateDialog(host, info(false, true));
  EXPECT_EQ(d->windowTitle(), "检查更新");
  EXPECT_EQ(d->title_label->text(), "冬季更新（v2.5.0）");
  ASSERT_TRUE(d->badge);
  EXPECT_EQ(d->badge->text(), " 已签名校验 ");
  EXPECT_EQ(d->version_label->text(), "当前版本 v2.4.1  →  最新版本 v2.5.0");
  EXPECT_TRUE(d->notes_box->isReadOnly());
  ASSERT_TRUE(d->btn_ignore);
  // The program's own placement, with the size it fitted, before the window shows.
  EXPECT_EQ(host.fitted, std::vector<QSize>{QSize(520, 560)});
  EXPECT_EQ(host.centred, std::vector<QSize>{QSize(520, 560)});
  d->resize(520, 560);
  QApplication::processEvents();
  d->grab().save(QString::fromStdString(testkit::picture_file("update_dialog.png")));
  d->destroy();
  updater::UpdateInfo forced = info(true, true);
  forced.title.clear();
  forced.notes.clear();
  auto* f = new UpdateDialog(host, forced);
  EXPECT_EQ(f->badge->text(), " 重要更新 ");
  EXPECT_EQ(f->title_label->text(), "发现新版本 v2.5.0");
  EXPECT_EQ(f->notes_box->toPlainText(), "优化功能体验并修复已知问题。");
  EXPECT_FALSE(f->btn_ignore);
  f->destroy();
}

// The new-version window is transient for the main window only when the
// main window is viewable as it opens; over a hidden or minimised one it is
// an ordinary top-level window, and stays so when the main window shows.
TEST(UpdateDialog, TransientForTheMainWindowOnlyWhileItIsViewable) {
  app();
  for (const char* state : {"shown", "hidden", "minimised"}) {
    SCOPED_TRACE(state);
    Host host;
    host.main.resize(400, 300);
    host.main.show();
    if (std::string(state) == "hidden") host.main.hide();
    if (std::string(state) == "minimised") host.main.showMinimized();
    QApplication::processEvents();
    auto* d = new UpdateDialog(host, info());
    ASSERT_NE(d->windowHandle(), nullptr);
    QWindow* want = std::string(state) == "shown" ? host.main.windowHandle() : nullptr;
    EXPECT_EQ(d->windowHandle()->transientParent(), want);
    host.main.showNormal();
    QApplication::processEvents();
    EXPECT_EQ(d->windowHandle()->transientParent(), want);
    d->destroy();
    QApplication::processEvents();
  }
}

// Escape, the frame's close request and 稍后再说 each close the window the
// same way; a record neither forced nor signed wears no badge, and a forced
// one lines up download, browser and later from the left.
TEST(UpdateDialog, EscapeTheFrameAndLaterCloseItAndTheButtonRow) {
  app();
  using Close = void (*)(UpdateDialog&);
  const std::pair<const char*, Close> closes[] = {
      {"Escape", [](UpdateDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"the frame", [](UpdateDialog& d) { d.close(); }},
      {"稍后再说", [](UpdateDialog& d) { QTest::mouseClick(d.btn_later, Qt::LeftButton); }},
  };
  for (const auto& [what, close] : closes) {
    Host host;
    auto* d = new UpdateDialog(host, info(false, false));
    EXPECT_EQ(d->badge, nullptr) << what;
    QPointer<UpdateDialog> guard(d);
    close(*d);
    EXPECT_EQ(host.forgotten, d) << what;
    EXPECT_FALSE(guard && guard->exists()) << what;
    QApplication::processEvents();
  }
  Host host;
  auto* f = new UpdateDialog(host, info(true, false));
  f->resize(520, 560);
  QApplication::processEvents();
  EXPECT_LT(f->btn_download->x(), f->btn_browser->x());
  EXPECT_LT(f->btn_browser->x(), f->btn_later->x());
  EXPECT_EQ(f->btn_browser->size(), QSize(96, 36));
  EXPECT_EQ(f->btn_later->size(), QSize(84, 36));
  EXPECT_EQ(f->btn_download->height(), 36);
  f->destroy();
}

TEST(UpdateDialog, ProgressTextsAndIgnore) {
  app();
  Host host;
  std::atomic<bool> release{false};
  // A cancel is a cancel alone: it cuts no read of the download.
  std::atomic<bool> closed_at_cancel{true};
  int launched = 0;
  auto* d = new UpdateDialog(host, info(),
                             fake_calls(
                                 [&](const updater::DownloadOptions& o) {
                                   o.on_progress(2621440, 10485760, 524288);
                                   testkit::wait_until([&] { return release.load(); });
                                   closed_at_cancel = o.close_event && o.close_event->load();
                                   updater::DownloadResult r;
                                   r.kind = "cancelled";
                                   return r;
                                 },
                                 &launched));
  QTest::mouseClick(d->btn_download, Qt::LeftButton);
  EXPECT_EQ(d->btn_download->text(), "取消下载");
  EXPECT_FALSE(d->btn_later->isEnabled());
  EXPECT_TRUE(host.pump_until([&] { return d->lbl_progress->text().startsWith("下载中"); }));
  EXPECT_EQ(d->lbl_progress->text(), "下载中 25%  (2.5 / 10.0 MB · 0.5 MB/s)");
  // Ignoring while a download runs does nothing.
  QTest::mouseClick(d->btn_ignore, Qt::LeftButton);
  EXPECT_TRUE(host.ignored.empty());
  // Each number to its nearest digit, an exact half to the even one.
  d->_update_progress_ui(1310720, 10485760, 0);
  EXPECT_EQ(d->lbl_progress->text(), "下载中 12%  (1.2 / 10.0 MB · 0.0 MB/s)");
  d->_update_progress_ui(262144, 0, 786432);
  EXPECT_DOUBLE_EQ(d->progress_value(), 0.35);
  EXPECT_EQ(d->lbl_progress->text(), "已下载 0.2 MB · 0.8 MB/s");
  // The close box during a download only asks for a cancel.
  d->close();
  EXPECT_TRUE(d->cancel_requested());
  EXPECT_FALSE(d->closing());
  EXPECT_EQ(d->lbl_progress->text(), "正在取消下载…");
  release = true;
  EXPECT_TRUE(host.pump_until([&] { return !d->downloading(); }));
  EXPECT_FALSE(closed_at_cancel);
  EXPECT_EQ(d->lbl_progress->text(), "已取消下载");
  EXPECT_FALSE(d->downloading());
  QTest::mouseClick(d->btn_ignore, Qt::LeftButton);
  EXPECT_EQ(host.ignored, "2.5.0");
  EXPECT_EQ(host.saves, 1);
  EXPECT_TRUE(d->closing());
  EXPECT_EQ(host.forgotten, d);
}

// The browser button opens the package's address and says so; a browser that
// cannot be asked gets a warning owned by the window; the window stays open
// either way, with its buttons as they were.
TEST(UpdateDialog, TheBrowserDownloadLogsOrWarnsAndTheWindowStays) {
  app();
  Host host;
  auto* d = new UpdateDialog(host, info());
  QTest::mouseClick(d->btn_browser, Qt::LeftButton);
  EXPECT_EQ(host.opened, std::vector<std::string>{"https://example.com/VexoAssistant_v2.5.0.zip"});
  EXPECT_EQ(host.lines,
            std::vector<std::string>{"已在浏览器打开更新地址: https://example.com/VexoAssistant_v2.5.0.zip"});
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->closing());
  EXPECT_TRUE(d->btn_download->isEnabled());
  EXPECT_EQ(d->btn_download->text(), "立即下载更新");

  host.browser_fails = "没有默认浏览器";
  QString title, text;
  QWidget* owner = nullptr;
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      text = box->text();
      owner = box->parentWidget();
      box->accept();
    }
  });
  QTest::mouseClick(d->btn_browser, Qt::LeftButton);
  EXPECT_EQ(title, "提示");
  EXPECT_EQ(text, "无法打开浏览器：没有默认浏览器");
  EXPECT_EQ(owner, d);
  EXPECT_EQ(host.lines.size(), 1u) << "a failure logs no line";
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(d->btn_download->isEnabled());
  d->destroy();
}

// A cancel acts through the download alone: one pressed as the last bytes
// arrive, or once the result is on its way to the window, leaves a package
// that arrived whole to be unpacked and handed over.
TEST(UpdateDialog, ACancelAfterTheDownloadFinishedStillUnpacksAndHandsOver) {
  app();
  Host host;
  host.packaged = true;
  int launched = 0;
  std::atomic<int> staged{0};
  QPointer<UpdateDialog> dlg;
  std::atomic<bool> clicked{false};
  release_prompt::UpdaterCalls calls = fake_calls(
      [&](const updater::DownloadOptions&) {
        // The user cancels as the last bytes arrive.
        testkit::wait_until([&] { return clicked.load(); });
        updater::DownloadResult r;
        r.kind = "zip";
        r.path = "/tmp/x.zip";
        return r;
      },
      &launched);
  auto stage = calls.stage;
  calls.stage = [&staged, stage](const std::filesystem::path& zip, const std::filesystem::path& dir,
                                 const std::string& exe) {
    ++staged;
    return stage(zip, dir, exe);
  };
  dlg = new UpdateDialog(host, info(), calls);
  QTest::mouseClick(dlg->btn_download, Qt::LeftButton);
  QTest::mouseClick(dlg->btn_download, Qt::LeftButton);
  EXPECT_EQ(dlg->lbl_progress->text(), "正在取消下载…");
  clicked = true;
  EXPECT_TRUE(host.pump_until([&] { return host.exits > 0; }));
  EXPECT_EQ(staged.load(), 1);
  EXPECT_EQ(launched, 1);
  EXPECT_EQ(host.stops, 1);
  EXPECT_TRUE(!dlg || dlg->closing());
}

TEST(UpdateDialog, ACancelAfterTheResultWasPostedStillHandsOver) {
  app();
  Host host;
  host.packaged = true;
  int launched = 0;
  QPointer<UpdateDialog> dlg = new UpdateDialog(host, info(), fake_calls(zip_result, &launched));
  QTest::mouseClick(dlg->btn_download, Qt::LeftButton);
  // The worker posts the unpacking text and then the result.
  testkit::wait_until([&] {
    std::lock_guard<std::mutex> g(host.lock);
    return host.jobs.size() >= 2;
  });
  {
    std::lock_guard<std::mutex> g(host.lock);
    ASSERT_EQ(host.jobs.size(), 2u);
  }
  QTest::mouseClick(dlg->btn_download, Qt::LeftButton);
  EXPECT_TRUE(host.pump_until([&] { return host.exits > 0; }));
  EXPECT_EQ(launched, 1);
  EXPECT_EQ(host.stops, 1);
  EXPECT_TRUE(!dlg || dlg->closing());
}

// Quitting while a download runs: the window's end cancels the download and
// waits for its worker, which must not outlive the host it posts to.
TEST(UpdateDialog, DeletingTheWindowDuringADownloadEndsItsWorkerFirst) {
  app();
  auto host = std::make_unique<Host>();
  std::atomic<bool> worker_done{false};
  int launched = 0;
  auto* d = new UpdateDialog(*host, info(),
                             fake_calls(
                                 [&](const updater::DownloadOptions& o) {
                                   // The window's end closes the download, which cuts its reads.
                                   while (!o.close_event->load() || !o.cancel_event->load())
                                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                   // Work left after the cancel is seen, as a closing transfer has.
                                   std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                   o.on_progress(1, 2, 3);
                                   worker_done = true;
                                   updater::DownloadResult r;
                                   r.kind = "cancelled";
                                   return r;
                                 },
                                 &launched));
  QTest::mouseClick(d->btn_download, Qt::LeftButton);
  host->pump();
  ASSERT_TRUE(d->downloading());
  delete d;
  EXPECT_TRUE(worker_done) << "the download worker outlived its window";
  // Whatever it posted is dropped by the window's guard.
  host->pump_until([&] { return worker_done.load(); });
  host.reset();
  EXPECT_EQ(launched, 0);
}

// A program folder the user cannot write: the launch refuses it after the
// running work was stopped, as any failed start; the window stays, the
// browser is not opened and the program keeps running.
TEST(UpdateDialog, AnUnwritableProgramFolderIsAFailedStart) {
  app();
  Host host;
  host.packaged = true;
  int launched = 0;
  updater::UpdateInfo patch = info();
  patch.download_url = "https://example.com/patch_2.5.0.zip";
  patch.is_patch = true;
  patch.full_url = "https://example.com/VexoAssistant_v2.5.0.zip";
  patch.full_sha256 = std::string(64, 'f');
  auto calls = fake_calls(zip_result, &launched);
  const std::string refusal = "未能获取目录写入权限，请以管理员身份运行或手动替换程序文件";
  calls.launch_apply = [&](auto&&...) {
    ++launched;
    throw updater::UpdateError(refusal);
  };
  auto* d = new UpdateDialog(host, patch, calls);
  QTest::mouseClick(d->btn_download, Qt::LeftButton);
  EXPECT_TRUE(host.pump_until([&] { return !d->downloading(); }));
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(launched, 1);
  EXPECT_EQ(host.exits, 0);
  EXPECT_TRUE(host.opened.empty());
  EXPECT_EQ(d->lbl_progress->text().toStdString(), "启动更新失败：" + refusal);
  {
    std::lock_guard<std::mutex> g(host.lock);
    EXPECT_EQ(host.lines.back(), "[更新] 启动更新器失败: " + refusal);
  }
  EXPECT_EQ(d->progress_value(), 1.0) << "the package arrived";
  EXPECT_TRUE(d->btn_download->isEnabled());
  // The browser button offers the record's own address.
  QTest::mouseClick(d->btn_browser, Qt::LeftButton);
  EXPECT_EQ(host.opened, std::vector<std::string>{"https://example.com/patch_2.5.0.zip"});
  d->grab().save(QString::fromStdString(testkit::picture_file("update_dialog_unwritable.png")));
  d->destroy();
}

TEST(UpdateDialog, PackagedBuildHandsOverAndFailuresStayOpen) {
  app();
  Host host;
  host.packaged = true;
  int launched = 0;
  auto calls = fake_calls(zip_result, &launched);
  QPointer<UpdateDialog> d = new UpdateDialog(host, info(), calls);
  QTest::mouseClick(d->btn_download, Qt::LeftButton);
  EXPECT_TRUE(host.pump_until([&] { return !d || !d->downloading(); }));
  EXPECT_EQ(launched, 1);
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.exits, 1);
  EXPECT_TRUE(!d || d->closing());
  calls.launch_apply = [](auto&&...) { throw updater::UpdateError("程序目录没有写入权限"); };
  auto* e = new UpdateDialog(host, info(), calls);
  QTest::mouseClick(e->btn_download, Qt::LeftButton);
  EXPECT_TRUE(host.pump_until([&] { return !e->downloading(); }));
  EXPECT_EQ(host.exits, 1);
  EXPECT_EQ(e->lbl_progress->text(), "启动更新失败：程序目录没有写入权限");
  {
    std::lock_guard<std::mutex> g(host.lock);
    EXPECT_EQ(host.lines.back(), "[更新] 启动更新器失败: 程序目录没有写入权限");
  }
  EXPECT_EQ(e->progress_value(), 1.0) << "the package arrived";
  EXPECT_TRUE(e->btn_download->isEnabled());
  e->destroy();
}

TEST(UpdateDialog, FailedPatchFallsBackToTheFullPackageOnce) {
  app();
  Host host;
  updater::UpdateInfo patch = info();
  patch.is_patch = true;
  patch.full_url = "https://example.com/full.zip";
  patch.full_sha256 = std::string(64, 'f');
  patch.size = 4096;
  patch.full_size = 300000000;
  std::vector<std::string> urls;
  std::vector<std::int64_t> bounds;
  release_prompt::UpdaterCalls c;
  c.download = [&](const updater::UpdateInfo& i, const updater::DownloadOptions&) -> updater::DownloadResult {
    urls.push_back(i.download_url);
    bounds.push_back(i.size);
    throw updater::UpdateError("下载失败（HTTP 404）");
  };
  auto* d = new UpdateDialog(host, patch, c);
  QTest::mouseClick(d->btn_download, Qt::LeftButton);
  EXPECT_TRUE(host.pump_until([&] { return d->lbl_progress->text().startsWith("下载失败") && !d->downloading(); }));
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[1], "https://example.com/full.zip");
  // Each download is bounded by the size signed for its own package.
  EXPECT_EQ(bounds, (std::vector<std::int64_t>{4096, 300000000}));
  EXPECT_EQ(d->lbl_progress->text(), "下载失败：下载失败（HTTP 404）");
  EXPECT_TRUE(d->info().is_patch);
  EXPECT_EQ(host.lines, (std::vector<std::string>{"[更新] 增量补丁下载失败(下载失败（HTTP 404）)，自动切换完整安装包",
                                                  "[更新] 下载或校验失败: 下载失败（HTTP 404）"}));
  d->destroy();
}

// Accepts each modal box as it comes and keeps its title, text and owner.
struct BoxWatcher {
  QTimer timer;
  QString title, text;
  QWidget* owner = nullptr;
  int seen = 0;
  BoxWatcher() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        title = box->windowTitle();
        text = box->text();
        owner = box->parentWidget();
        ++seen;
        box->accept();
      }
    });
    timer.start(5);
  }
};

void expect_idle_buttons(UpdateDialog* d) {
  EXPECT_FALSE(d->downloading());
  EXPECT_EQ(d->btn_download->text(), "立即下载更新");
  EXPECT_TRUE(d->btn_download->isEnabled());
  EXPECT_TRUE(d->btn_later->isEnabled());
  EXPECT_TRUE(d->btn_browser->isEnabled());
  if (d->btn_ignore) {
    EXPECT_TRUE(d->btn_ignore->isEnabled());
  }
}

// Hand-offs to the window run later, never inline; a failing one stops no
// other; once the window closes, queued and later ones do nothing.
TEST(UpdateDialog, HandOffsRunLaterAndNotAtAllOnceTheWindowCloses) {
  app();
  Host host;
  QPointer<UpdateDialog> d = new UpdateDialog(host, info(true));
  int ran = 0;
  d->_safe_ui([&] { ++ran; });
  EXPECT_EQ(ran, 0) << "ran inline";
  d->_safe_ui([] { throw std::runtime_error("a job that fails"); });
  d->_safe_ui([&] { ++ran; });
  host.pump();
  EXPECT_EQ(ran, 2);
  EXPECT_TRUE(host.lines.empty()) << "a failing job left a trace";
  // A forced update has no ignore button; idle buttons are still restored.
  d->_set_idle_buttons();
  expect_idle_buttons(d);
  d->_safe_ui([&] { ++ran; });
  d->_on_close();
  EXPECT_TRUE(d->closing());
  EXPECT_EQ(host.forgotten, d.data());
  d->_safe_ui([&] { ++ran; });
  {
    std::lock_guard<std::mutex> g(host.lock);
    EXPECT_EQ(host.jobs.size(), 1u) << "a hand-off after the close was queued";
  }
  host.pump();
  EXPECT_EQ(ran, 2) << "a job queued before the close ran after it";
  host.forgotten = nullptr;
  if (d) d->_on_close();
  EXPECT_EQ(host.forgotten, nullptr) << "a second close closed again";
}

// In a source run the package is still unpacked, nothing is replaced or
// stopped, and the window says where the package is.
TEST(UpdateDialog, ASourceRunUnpacksKeepsThePackageAndSaysWhere) {
  app();
  Host host;
  int launched = 0;
  auto calls = fake_calls(zip_result, &launched);
  std::vector<std::string> staged;
  calls.stage = [&](const std::filesystem::path& zip, const std::filesystem::path& stage, const std::string& exe) {
    staged = {common::path_utf8(zip), common::path_utf8(stage), exe};
    return std::string("/tmp/stage/App");
  };
  std::vector<std::string> asked_stage;
  calls.stage_dir_for = [&](std::string_view v) {
    asked_stage.emplace_back(v);
    return std::filesystem::path("/tmp/stage");
  };
  host.exe = "/opt/vexo/Renamed.exe";
  auto* d = new UpdateDialog(host, info(), calls);
  BoxWatcher boxes;
  QTest::mouseClick(d->btn_download, Qt::LeftButton);
  EXPECT_TRUE(host.pump_until([&] { return !d->downloading() && boxes.seen > 0; }));
  EXPECT_EQ(asked_stage, std::vector<std::string>{"2.5.0"});
  EXPECT_EQ(staged, (std::vector<std::string>{"/tmp/x.zip", "/tmp/stage", "Vexo助手.exe"}));
  EXPECT_EQ(launched, 0);
  EXPECT_EQ(host.stops, 0);
  EXPECT_EQ(host.exits, 0);
  EXPECT_EQ(d->lbl_progress->text(), "开发源码模式：更新包已下载至 /tmp/x.zip");
  EXPECT_EQ(d->progress_value(), 1.0);
  EXPECT_EQ(boxes.title, "下载完成");
  EXPECT_EQ(boxes.text, "源码调试模式下不自动覆盖源码目录。\n安装包已保存并完成校验：\n/tmp/x.zip");
  EXPECT_EQ(boxes.owner, d);
  EXPECT_FALSE(d->closing());
  expect_idle_buttons(d);
  d->destroy();
}

// The packaged program stages with its own file name and hands a zip to the
// apply script; an installer is not staged and gets the program's folder and
// file.
TEST(UpdateDialog, ThePackagedProgramHandsAZipToTheScriptAndAnExeToTheInstaller) {
  app();
  Host host;
  host.packaged = true;
  host.exe = "/opt/vexo/Renamed.exe";
  int launched = 0;
  auto calls = fake_calls(zip_result, &launched);
  std::string exe_name;
  int stages = 0;
  calls.stage = [&](const std::filesystem::path&, const std::filesystem::path&, const std::string& exe) {
    ++stages;
    exe_name = exe;
    return std::string("/tmp/stage/App");
  };
  std::vector<std::string> applied, installed;
  calls.launch_apply = [&](const std::filesystem::path& payload, const std::filesystem::path& target,
                           const std::filesystem::path& exe, const std::filesystem::path& zip,
                           const std::filesystem::path& stage) {
    applied = {common::path_utf8(payload), common::path_utf8(target), common::path_utf8(exe), common::path_utf8(zip),
               common::path_utf8(stage)};
  };
  calls.launch_installer = [&](const std::filesystem::path& exe, const std::filesystem::path& target,
                               const std::filesystem::path& current) {
    installed = {common::path_utf8(exe), common::path_utf8(target), common::path_utf8(current)};
  };
  QPointer<UpdateDialog> d = new UpdateDialog(host, info(), calls);
  QTest::mouseClick(d->btn_download, Qt::LeftButton);
  EXPECT_TRUE(host.pump_until([&] { return !d || d->closing(); }));
  EXPECT_EQ(exe_name, "Renamed.exe");
  EXPECT_EQ(host.stop_reason, "准备应用更新");
  EXPECT_EQ(applied, (std::vector<std::string>{"/tmp/stage/App", "/opt/vexo", "/opt/vexo/Renamed.exe", "/tmp/x.zip",
                                               "/tmp/stage"}));
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.exits, 1);

  calls.download = [](const updater::UpdateInfo&, const updater::DownloadOptions&) {
    updater::DownloadResult r;
    r.kind = "exe";
    r.path = "/tmp/VexoAssistant_v2.5.0.exe";
    return r;
  };
  QPointer<UpdateDialog> e = new UpdateDialog(host, info(), calls);
  QTest::mouseClick(e->btn_download, Qt::LeftButton);
  EXPECT_TRUE(host.pump_until([&] { return !e || e->closing(); }));
  EXPECT_EQ(stages, 1) << "an installer was unpacked";
  EXPECT_EQ(installed,
            (std::vector<std::string>{"/tmp/VexoAssistant_v2.5.0.exe", "/opt/vexo", "/opt/vexo/Renamed.exe"}));
  EXPECT_EQ(host.stops, 2);
  EXPECT_EQ(host.exits, 2);
}

// A web page instead of a package: the window is idle again and the browser
// opens the address. A report past the total stops at the full bar; one that
// comes when no download runs changes nothing; a new click starts afresh.
TEST(UpdateDialog, AWebPageOpensTheBrowserAndANewClickStartsAfresh) {
  app();
  Host host;
  int launched = 0;
  std::atomic<int> downloads{0};
  std::atomic<bool> release{false};
  std::atomic<int> second_began_cancelled{-1};
  auto calls = fake_calls(zip_result, &launched);
  calls.download = [&](const updater::UpdateInfo&, const updater::DownloadOptions& o) {
    if (++downloads == 2) second_began_cancelled = o.cancel_event->load() ? 1 : 0;
    testkit::wait_until([&] { return release.load() || o.cancel_event->load(); });
    updater::DownloadResult r;
    r.kind = o.cancel_event->load() ? "cancelled" : "webpage";
    return r;
  };
  auto* d = new UpdateDialog(host, info(), calls);
  d->_update_progress_ui(5, 10, 1);
  EXPECT_EQ(d->lbl_progress->text(), "准备就绪（更新时会保留本地配置）")
      << "a report with no download changed the text";
  QTest::mouseClick(d->btn_download, Qt::LeftButton);
  EXPECT_EQ(d->lbl_progress->text(), "正在连接下载地址…");
  EXPECT_TRUE(d->btn_browser->isEnabled());
  d->_update_progress_ui(12582912, 10485760, 0);
  EXPECT_EQ(d->lbl_progress->text(), "下载中 100%  (12.0 / 10.0 MB · 0.0 MB/s)");
  EXPECT_EQ(d->progress_value(), 1.0);
  QTest::mouseClick(d->btn_download, Qt::LeftButton);
  EXPECT_FALSE(d->btn_download->isEnabled());
  EXPECT_TRUE(host.pump_until([&] { return !d->downloading(); }));
  EXPECT_EQ(d->lbl_progress->text(), "已取消下载");
  QTest::mouseClick(d->btn_download, Qt::LeftButton);
  EXPECT_FALSE(d->cancel_requested()) << "the new download began cancelled";
  release = true;
  EXPECT_TRUE(host.pump_until([&] { return !d->downloading(); }));
  EXPECT_EQ(downloads.load(), 2);
  EXPECT_EQ(second_began_cancelled.load(), 0);
  EXPECT_EQ(d->lbl_progress->text(), "该地址为下载网页，已在浏览器中为您打开");
  EXPECT_EQ(d->progress_value(), 0.0);
  EXPECT_EQ(host.opened, std::vector<std::string>{"https://example.com/VexoAssistant_v2.5.0.zip"});
  expect_idle_buttons(d);
  EXPECT_EQ(launched, 0);
  d->destroy();
}

// The version is stored and saved before the line is written, and both
// before the window closes.
TEST(UpdateDialog, IgnoringSavesTheVersionLogsAndCloses) {
  app();
  Host host;
  host.ignored = "2.4.9";
  QPointer<UpdateDialog> d = new UpdateDialog(host, info());
  QTest::mouseClick(d->btn_ignore, Qt::LeftButton);
  EXPECT_EQ(host.ignored, "2.5.0");
  EXPECT_EQ(host.saved_ignored, "2.5.0");
  EXPECT_EQ(host.saves, 1);
  EXPECT_EQ(host.lines, std::vector<std::string>{"已忽略版本 v2.5.0 的自动弹窗提示"});
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->closing());
  EXPECT_EQ(host.forgotten, d.data());
}

}  // namespace
