#pragma once
// Offscreen dialogs over a fake window list, fake apps, a fake channel and
// scripted scan sessions; the UI job queue runs on the manual scheduler.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPixmap>
#include <QWidget>
#include <memory>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../hosting/scan_fakes.h"
#include "../look/manual_scheduler.h"
#include "hosting/hosting_controller.h"
#include "hosting_dialogs/account_scan_dialog.h"
#include "hosting_dialogs/dialog_parts.h"
#include "look/ui_jobs.h"
#include "testing/wait.h"

namespace fdtest {

// Holds a scripted session inside its run until the test lets it go, so that
// the test acts on the dialog (UI thread) while the scan is under way.
struct Gate {
  std::promise<void> reached_p, open_p;
  std::future<void> reached_f = reached_p.get_future();
  std::shared_future<void> open_f = open_p.get_future().share();
  std::function<void()> hold() {
    return [this] {
      reached_p.set_value();
      open_f.wait_for(std::chrono::seconds(30));  // a bound, should the test fail first
    };
  }
  bool wait_reached() { return reached_f.wait_for(std::chrono::seconds(30)) == std::future_status::ready; }
  void open() { open_p.set_value(); }
};

struct DialogFixture {
  QApplication& app = qt_app();
  ManualScheduler sched;
  frontdesk::look::UiJobQueue jobs{sched};
  frontdesk::hosting::BuiltController built = frontdesk::hosting::HostingController::build();
  std::shared_ptr<frontdesk::hosting::HostingController>& c = built.controller;
  const frontdesk::hosting::ControllerParts& cp = built.parts;
  // The hosted accounts and switches the dialogs change, as the kernel keeps them.
  rota_engine::EngineState& st = c->kernel().state();
  std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
  std::shared_ptr<FakeChannel> channel = std::make_shared<FakeChannel>();
  SessionBook book;
  std::optional<std::vector<frontdesk::hosting::ScanApp>> device_apps = std::vector<frontdesk::hosting::ScanApp>{};
  std::vector<std::string> warnings, infos;
  int saves = 0;
  bool busy = false;

  DialogFixture() {
    page->resize(900, 700);
    c->kernel().presets = std::make_shared<frontdesk::hosting::SharedPresets>();
    c->kernel().presets->save_settings = [this] { ++saves; };
    cp.roster.max_windows_fn = [] { return 4; };
    jobs.start();
  }
  ~DialogFixture() {
    jobs.stop();
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // What the page hands its dialogs of `c`.
  frontdesk::hosting::DialogParts parts() const { return frontdesk::hosting::DialogParts::of(built); }
  frontdesk::hosting::ScanDialogServices services() {
    frontdesk::hosting::ScanDialogServices s;
    s.jobs = &jobs;
    s.list_apps = [this](long long) { return device_apps; };
    s.busy = [this] { return busy; };
    s.ocr_ready = [](std::string&) { return true; };
    s.channel_factory = [this](long long, std::function<void(const std::string&)>) { return channel; };
    s.session_factory = book.factory();
    s.warn = [this](QWidget*, const QString&, const QString& text) { warnings.push_back(text.toStdString()); };
    s.inform = [this](QWidget*, const QString&, const QString& text) { infos.push_back(text.toStdString()); };
    return s;
  }
  // Lets timers run, then the dialogs' workers end and the jobs they posted
  // run; widgets closed meanwhile are deleted.
  void pump(int ms = 200) {
    sched.advance(ms);
    for (;;) {
      const bool ended = testkit::wait_until([this] {
        // The dialog has no meta-object of its own: findChildren cannot pick it.
        for (QObject* o : page->findChildren<QObject*>())
          if (auto* d = dynamic_cast<frontdesk::hosting::AccountScanDialog*>(o); d && d->working()) return false;
        return true;
      });
      if (!ended) {
        ADD_FAILURE() << "a dialog's worker never ended";
        break;
      }
      if (jobs.pending() == 0) break;
      sched.advance(frontdesk::look::UiJobQueue::IDLE_DELAY_MS);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Pumps until `done` holds. A worker posts its last job after it counts as
  // ended, so what that job does may come a round after the worker ends.
  bool pump_until(const std::function<bool()>& done) {
    return testkit::wait_until(done, testkit::WAIT_BOUND, [this] { pump(0); });
  }
  static void shoot(QWidget* w, const std::string& name) {
    QDir().mkpath("ui_shots");
    const QString path = QDir::current().absoluteFilePath(QString::fromStdString("ui_shots/" + name + ".png"));
    w->grab().save(path);
  }
};

}  // namespace fdtest
