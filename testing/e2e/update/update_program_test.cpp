// The settings page's update button on the program as main() starts it:
// a newer version on a local server is found, downloaded with progress,
// verified and staged.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/paths.h"
#include "journal_hub/journal_hub.h"
#include "release_prompt/update_dialog.h"
#include "runtime/error_log.h"
#include "program/program.h"
#include "program_rig.h"
#include "shell/main_window.h"
#include "shell/update_check.h"
#include "support/update_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "updater/records.h"

namespace {

namespace fs = std::filesystem;
using updtest::json;

// Turns the program's event loop until `ready` holds.
bool wait_for(const std::function<bool()>& ready) {
  return testkit::wait_until(ready, testkit::WAIT_BOUND, [] { QTest::qWait(10); });
}

release_prompt::UpdateDialog* open_dialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<release_prompt::UpdateDialog*>(w); d && d->exists()) return d;
  return nullptr;
}

// The program as main() starts it, offscreen.
int run_program(frontdesk::ProgramSetup& setup) {
  static char name[] = "update_program_tests";
  static char platform[] = "-platform";
  static char offscreen[] = "offscreen";
  char* argv[] = {name, platform, offscreen, nullptr};
  return frontdesk::program_main(3, argv, setup);
}

TEST(UpdateProgram, SettingsButtonFindsDownloadsVerifiesAndStagesANewerVersion) {
  testkit::TempDir tmp;
  testkit::ScopedEnv local("LOCALAPPDATA", (tmp.path() / "local").string());
  updtest::TestKey key;
  updtest::Server server;
  // Incompressible, so the package is as large as its files.
  std::string noise(900000, '\0');
  unsigned seed = 7;
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  std::string zip = updtest::make_zip({{"Vexo助手.exe", "MZ new program"}, {"_internal/core.dll", noise}});
  json payload{{"ok", true},
               {"enabled", true},
               {"version", "2.5.0"},
               {"download_url", server.url() + "/VexoAssistant_v2.5.0.zip"},
               {"sha256", updtest::sha256_hex(zip)},
               {"notes", "新增在线更新"},
               {"expires", updtest::in_a_day()}};
  const std::string manifest = key.manifest(payload).dump();
  // What the handlers use is theirs: they may run on until the server stops.
  auto manifest_requests = std::make_shared<std::atomic<int>>(0);
  server.srv().Get("/api/update", [manifest, manifest_requests](const httplib::Request&, httplib::Response& res) {
    ++*manifest_requests;
    res.set_content(manifest, "application/json");
  });
  // The start-up check's announcement, signed, held back until the
  // download is done so that its window comes after the new-version one.
  json ann{{"title", "冬季活动公告"},
           {"version", "2.5.0"},
           {"content", "新版本已发布，欢迎更新。"},
           {"download_url", "https://downloads.example.com/VexoAssistant_v2.5.0.zip"}};
  std::string ann_body = json{{"announcement", ann}, {"signature", key.sign(updater::canonical_json(ann))}}.dump();
  server.srv().Get("/api/announcement", [&server, ann_body](const httplib::Request&, httplib::Response& res) {
    server.hold(std::chrono::seconds(30));
    res.set_content(ann_body, "application/json");
  });
  // Slow enough that the window shows the transfer going on.
  auto package = std::make_shared<const std::string>(zip);
  server.srv().Get("/VexoAssistant_v2.5.0.zip", [package](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(package->size(), "application/zip",
                             [package](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               std::size_t n = std::min<std::size_t>(65536, package->size() - offset);
                               std::this_thread::sleep_for(std::chrono::milliseconds(25));
                               sink.write(package->data() + offset, n);
                               return true;
                             });
  });
  tmp.write("program/settings.json", json{{"service_url", server.url()}}.dump(2));

  std::vector<std::string> labels;
  std::string box_text;
  bool staged = false;
  double bar = 0;
  std::string ann_title;
  bool has_link = false;
  frontdesk::ProgramSetup setup;
  setup.program_folder = tmp.path() / "program";
  setup.on_window = [&](frontdesk::shell::MainWindow& w) {
    QTimer::singleShot(50, &w, [&] {
      auto settings_nav = w.tab_btns()[2].second.item;
      QTest::mouseClick(settings_nav, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
      ASSERT_TRUE(wait_for([&] { return w.btn_check_update() != nullptr; }));
      QTest::mouseClick(w.btn_check_update(), Qt::LeftButton);
      EXPECT_EQ(w.btn_check_update()->text(), "检查中…");
      ASSERT_TRUE(wait_for([] { return open_dialog() != nullptr; }));
      EXPECT_EQ(w.lbl_update_status()->text(), "发现新版本 v2.5.0");
      release_prompt::UpdateDialog* d = open_dialog();
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          box_text = box->text().toStdString();
          bar = d->progress_value();
          box->accept();
          return;
        }
        std::string t = d->lbl_progress->text().toStdString();
        if (labels.empty() || labels.back() != t) labels.push_back(t);
      });
      watch.start(5);
      QTest::mouseClick(d->btn_download, Qt::LeftButton);
      staged = wait_for([&] { return !box_text.empty(); });
      watch.stop();
      d->grab().save(QString::fromStdString(testkit::picture_file("update_dialog_done.png")));
      server.release();
      QWidget* ann_win = nullptr;
      wait_for([&] {
        for (QWidget* t : QApplication::topLevelWidgets())
          if (t->objectName() == "announcement_window" && t->isVisible()) ann_win = t;
        return ann_win != nullptr;
      });
      if (ann_win) {
        ann_title = ann_win->windowTitle().toStdString();
        has_link = ann_win->findChild<QWidget*>("ann_link") != nullptr;
        ann_win->grab().save(QString::fromStdString(testkit::picture_file("announcement_window.png")));
        QTest::mouseClick(ann_win->findChild<QPushButton*>("ann_ok"), Qt::LeftButton);
      }
      w.close();
    });
  };
  EXPECT_EQ(run_program(setup), 0);

  ASSERT_TRUE(staged);
  EXPECT_NE(box_text.find("安装包已保存并完成校验"), std::string::npos) << box_text;
  EXPECT_DOUBLE_EQ(bar, 1.0);
  bool saw_progress = false;
  for (const auto& l : labels) saw_progress = saw_progress || l.starts_with("下载中 ");
  EXPECT_TRUE(saw_progress);
  fs::path updates = tmp.path() / "local" / "VexoAssistant" / "updates";
  EXPECT_EQ(testkit::read_file(updates / "stage_2.5.0" / common::utf8_path("Vexo助手.exe")), "MZ new program");
  EXPECT_TRUE(fs::exists(updates / "VexoAssistant_v2.5.0.zip"));
  EXPECT_GE(manifest_requests->load(), 1);
  EXPECT_EQ(ann_title, "冬季活动公告");
  EXPECT_TRUE(has_link) << "an https announcement shows its link";
}

// Quitting while the new-version window downloads: the program ends, and
// the download ends with it instead of running on in a thread that posts to
// a window and an update check that are gone; its partial file stays.
TEST(UpdateProgram, QuittingDuringADownloadEndsTheDownloadWithTheProgram) {
  testkit::TempDir tmp;
  testkit::ScopedEnv local("LOCALAPPDATA", (tmp.path() / "local").string());
  updtest::TestKey key;
  updtest::Server server;
  json payload{{"ok", true},
               {"enabled", true},
               {"version", "2.5.0"},
               {"download_url", server.url() + "/VexoAssistant_v2.5.0.zip"},
               {"sha256", std::string(64, 'a')},
               {"expires", updtest::in_a_day()}};
  const std::string manifest = key.manifest(payload).dump();
  server.srv().Get("/api/update", [manifest](const httplib::Request&, httplib::Response& res) {
    res.set_content(manifest, "application/json");
  });
  server.srv().Get("/api/announcement",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  // A package that never ends: a byte every 20 ms after its head, until the
  // client hangs up or the server stops.
  auto client_gone = std::make_shared<std::atomic<bool>>(false);
  server.srv().Get(
      "/VexoAssistant_v2.5.0.zip", [&server, client_gone](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/zip", [&server, client_gone](std::size_t offset, httplib::DataSink& sink) {
              if (server.released()) return false;
              std::string piece = offset == 0 ? "PK\x03\x04" + std::string(70000, 'x') : std::string(1, 'x');
              if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
              if (!sink.write(piece.data(), piece.size())) {
                *client_gone = true;
                return false;
              }
              return true;
            });
      });
  tmp.write("program/settings.json", json{{"service_url", server.url()}}.dump(2));

  bool downloading = false;
  bool quit_stuck = false;
  frontdesk::ProgramSetup setup;
  setup.program_folder = tmp.path() / "program";
  setup.on_window = [&](frontdesk::shell::MainWindow& w) {
    QTimer::singleShot(50, &w, [&] {
      QTest::mouseClick(w.tab_btns()[2].second.item, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
      ASSERT_TRUE(wait_for([&] { return w.btn_check_update() != nullptr; }));
      QTest::mouseClick(w.btn_check_update(), Qt::LeftButton);
      ASSERT_TRUE(wait_for([] { return open_dialog() != nullptr; }));
      release_prompt::UpdateDialog* d = open_dialog();
      QTest::mouseClick(d->btn_download, Qt::LeftButton);
      downloading = wait_for([&] {
        const QString t = d->lbl_progress->text();
        return t.startsWith("下载中 ") || t.startsWith("已下载 ");
      });
      // Far longer than any cancel takes: a program still running then
      // would never have ended.
      QTimer::singleShot(20000, &w, [&] {
        quit_stuck = true;
        QCoreApplication::exit(0);
      });
      w.close();
    });
  };
  EXPECT_EQ(run_program(setup), 0);
  ASSERT_TRUE(downloading) << "the download never got going";
  EXPECT_FALSE(quit_stuck) << "closing the main window during a download did not end the program";
  // The transfer was cut when the program ended: the server's next byte
  // finds the connection closed.
  EXPECT_TRUE(testkit::wait_until([&] { return client_gone->load(); }))
      << "the download ran on after the program ended";
  // Quitting is no cancel: what arrived stays for the next download to resume.
  const std::filesystem::path part = updater::updates_dir() / "VexoAssistant_v2.5.0.zip.part";
  ASSERT_TRUE(std::filesystem::exists(part)) << "quitting dropped the partial file";
  EXPECT_EQ(testkit::read_file(part).substr(0, 4), "PK\x03\x04");
}

// Quitting while the update check waits on a slow server: the check's
// thread ends with the program instead of reading on after it.
TEST(UpdateProgram, QuittingDuringACheckEndsTheCheckWithTheProgram) {
  testkit::TempDir tmp;
  testkit::ScopedEnv local("LOCALAPPDATA", (tmp.path() / "local").string());
  updtest::Server server;
  // An answer that never ends: a space every 20 ms, until the client hangs
  // up or the server is let go.
  auto asked = std::make_shared<std::atomic<int>>(0);
  auto client_gone = std::make_shared<std::atomic<bool>>(false);
  server.srv().Get("/api/update", [&server, asked, client_gone](const httplib::Request&, httplib::Response& res) {
    ++*asked;
    res.set_chunked_content_provider("application/json",
                                     [&server, client_gone](std::size_t offset, httplib::DataSink& sink) {
                                       if (server.released()) return false;
                                       if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                       const std::string piece = offset == 0 ? "{" : " ";
                                       if (!sink.write(piece.data(), piece.size())) {
                                         *client_gone = true;
                                         return false;
                                       }
                                       return true;
                                     });
  });
  tmp.write("program/settings.json", json{{"service_url", server.url()}}.dump(2));
  // A build whose quit waits for a check that never ends must still let the
  // test end: after 30 s the server gives up.
  std::thread watchdog([&server] {
    server.hold(std::chrono::seconds(30));
    server.release();
  });

  bool checking = false;
  frontdesk::ProgramSetup setup;
  setup.program_folder = tmp.path() / "program";
  setup.on_window = [&](frontdesk::shell::MainWindow& w) {
    QTimer::singleShot(50, &w, [&] {
      QTest::mouseClick(w.tab_btns()[2].second.item, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
      ASSERT_TRUE(wait_for([&] { return w.btn_check_update() != nullptr; }));
      QTest::mouseClick(w.btn_check_update(), Qt::LeftButton);
      checking = wait_for([&] { return *asked > 0 && w.btn_check_update()->text() == "检查中…"; });
      w.close();
    });
  };
  EXPECT_EQ(run_program(setup), 0);
  const bool cut_by_the_program = !server.released();
  // The request was cut when the program ended: the server's next byte
  // finds the connection closed.
  const bool gone = testkit::wait_until([&] { return client_gone->load(); });
  server.release();
  watchdog.join();
  EXPECT_TRUE(checking) << "the check never reached the server";
  EXPECT_TRUE(cut_by_the_program) << "the program's quit waited for the server to give up";
  EXPECT_TRUE(gone) << "the check ran on after the program ended";
}

// No update server in the settings (there is no built-in one): the check
// fails saying none is set, not that some download address is invalid; like
// a server that answers with an error it is a failed check, counted once.
TEST(UpdateProgram, WithoutAnUpdateServerTheCheckFailsSayingNoneIsSet) {
  updtest::Server server;
  server.srv().Get("/api/update", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  const struct {
    const char* what;
    nlohmann::ordered_json settings;
    std::string box, status, line;
    std::size_t troubles;
  } cases[] = {
      {"no server", nlohmann::ordered_json::object(), "未设置更新服务器：请在 settings.json 中填写 service_url",
       "检查失败", "[更新] 检查更新失败: 未设置更新服务器：请在 settings.json 中填写 service_url", 1},
      {"server error", nlohmann::ordered_json{{"service_url", server.url()}}, "检查更新失败（HTTP 503）", "检查失败",
       "[更新] 检查更新失败: 检查更新失败（HTTP 503）", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    programtest::ProgramRig rig(1, c.settings);
    std::string box_text, status, button, bar_before, bar_after, badge;
    std::size_t troubles_before = 0, troubles_after = 0, all_troubles = 0;
    std::vector<std::string> lines;
    // The update check's own troubles: the start-up's other notes (the
    // simulated MuMu has no fast capture, say) come in at their own time.
    auto troubles = [](frontdesk::shell::MainWindow& w, bool update_only = true) {
      std::size_t n = 0;
      for (const auto& e : w.log_page().log_entries())
        n += journal_hub::is_anomaly_level(e->level) && (!update_only || e->raw.find("[更新]") != std::string::npos);
      return n;
    };
    const int code = rig.run([&](programtest::ProgramRig& r) {
      frontdesk::shell::MainWindow& w = r.main();
      // The start-up check and the first lines are in the log page.
      r.pump(1000);
      troubles_before = troubles(w);
      bar_before = w.status_label()->text().toStdString();
      QTest::mouseClick(w.tab_btns()[2].second.item, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
      ASSERT_TRUE(wait_for([&] { return w.btn_check_update() != nullptr; }));
      // The answer comes as a modal box: read it, keep a picture, close it.
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          box_text = box->text().toStdString();
          box->grab().save(
              QString::fromStdString(testkit::picture_file("update_check_" + std::to_string(&c - cases) + ".png")));
          box->accept();
        }
      });
      watch.start(5);
      QTest::mouseClick(w.btn_check_update(), Qt::LeftButton);
      // The answer is posted through the window's timers, which the rig runs.
      r.pump_until([&] { return !box_text.empty(); }, 10000, 30);
      watch.stop();
      status = w.lbl_update_status()->text().toStdString();
      button = w.btn_check_update()->text().toStdString();
      // The log page takes the line in on its next pass.
      r.pump(1000);
      QTest::mouseClick(w.tab_btns()[1].second.item, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
      r.pump(500);
      troubles_after = troubles(w);
      all_troubles = troubles(w, false);
      if (QPushButton* b = w.log_page().anomaly_button()) badge = b->text().toStdString();
      bar_after = w.status_label()->text().toStdString();
      lines = w.log_lines();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(box_text, c.box);
    EXPECT_EQ(button, "检查更新");
    EXPECT_EQ(status, c.status);
    std::size_t said = 0;
    for (const auto& l : lines) {
      EXPECT_EQ(l.find("无效的下载地址"), std::string::npos) << l;
      said += l.find(c.line) != std::string::npos;
    }
    EXPECT_EQ(said, 1u);
    EXPECT_EQ(troubles_before, 0u);
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    EXPECT_EQ(troubles_after, c.troubles) << all;
    EXPECT_EQ(badge, "异常 " + std::to_string(all_troubles));
    EXPECT_EQ(bar_before, "就绪");
    EXPECT_EQ(bar_after, "就绪") << "the update check is no hosting trouble";
  }
}

// The announcement service's answers: a record is "signed" only when its
// signature verifies with the update key, whatever else it claims; its
// https address is shown as the window's link either way.
TEST(UpdateProgram, AnAnnouncementIsSignedOnlyWhenItVerifiesAndShowsItsLinkEither) {
  updtest::TestKey key;
  updtest::TestKey other(false);
  const json ann{{"title", "公告"}, {"download_url", "https://downloads.example.com/v.zip"}};
  json tampered = ann;
  tampered["download_url"] = "https://evil.example.net/v.zip";
  json claims = ann;
  claims["signed"] = true;
  const struct {
    const char* what;
    json body;
    bool verified;
  } cases[] = {
      {"signed with the update key",
       {{"announcement", ann}, {"signature", key.sign(updater::canonical_json(ann))}},
       true},
      {"no signature, a record that says it is signed", {{"announcement", claims}}, false},
      {"a bare record that says it is signed", claims, false},
      {"signed with another key",
       {{"announcement", ann}, {"signature", other.sign(updater::canonical_json(ann))}},
       false},
      {"its link changed after signing",
       {{"announcement", tampered}, {"signature", key.sign(updater::canonical_json(ann))}},
       false},
      {"a signature that is not base64", {{"announcement", ann}, {"signature", "%%%"}}, false},
  };
  std::mutex lock;
  std::string served;
  // After what its handler uses, so it stops first.
  updtest::Server server;
  server.srv().Get("/api/announcement", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard g(lock);
    res.set_content(served, "application/json");
  });
  testkit::TempDir logs;
  frontdesk::install_error_log(std::make_unique<frontdesk::ErrorLog>(logs.path() / "error.log"));
  frontdesk::shell::WebServiceClient client(server.url());
  for (const auto& c : cases) {
    {
      std::lock_guard g(lock);
      served = c.body.dump();
    }
    const auto got = client.fetch_announcement();
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ((*got)["signed"], c.verified) << c.what;
    const auto view = frontdesk::shell::announcement_view(*got);
    EXPECT_TRUE(view.has_link) << c.what;
  }
  // A signature that fails is no fault of the program: nothing goes to the error log.
  std::error_code ec;
  EXPECT_FALSE(std::filesystem::exists(logs.path() / "error.log", ec) &&
               testkit::read_file(logs.path() / "error.log").find("announcement") != std::string::npos);
  frontdesk::install_error_log(nullptr);
}

}  // namespace
