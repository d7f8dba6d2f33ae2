#include "program/feature_settings.h"

#include <mutex>

#include <QDialog>
#include <QPointer>
#include <QThread>

#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "shell/main_window.h"
#include "tools/hotkey_targets.h"
#include "tools/target_cards.h"
#include "ursa_raid/hunt_schedule.h"

namespace frontdesk::hosting {

namespace {

// Session threads read the schedule while the UI thread may save it: they
// read a copy kept under a lock, and only the UI thread writes the window.
class MainBearRoot final : public ursa_form::FormRoot {
 public:
  explicit MainBearRoot(shell::MainWindow& main) : main_(&main), stored_(main.settings.auto_bear) {}
  std::optional<Json> auto_bear() const override {
    std::lock_guard lock(mutex_);
    return stored_;
  }
  void set_auto_bear(Json value) override {
    {
      std::lock_guard lock(mutex_);
      stored_ = value;
    }
    if (main_ && QThread::currentThread() == main_->thread()) main_->settings.auto_bear = std::move(value);
  }
  void _save_settings() override {
    if (!main_) return;
    if (QThread::currentThread() == main_->thread()) {
      main_->save_settings();
      return;
    }
    QPointer<shell::MainWindow> owner = main_;
    const Json value = *auto_bear();
    main_->jobs().post(
        [owner, value] {
          if (!owner) return;
          owner->settings.auto_bear = value;
          owner->save_settings();
        },
        "bear settings save");
  }
  // The bear squads are the main window's hotkey targets of that kind. They
  // change on the UI thread only: read there, a copy for any other thread.
  Json targets() const override {
    if (main_ && QThread::currentThread() == main_->thread()) {
      Json list = Json::array();
      if (tools::HotkeyTargets* hotkeys = tools::hotkey_targets_of(*main_))
        for (const auto& t : hotkeys->targets) list.push_back(Json(t));
      std::lock_guard lock(mutex_);
      targets_ = list;
      return list;
    }
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  QPointer<shell::MainWindow> main_;
  mutable std::mutex mutex_;
  mutable Json targets_ = Json::array();
  Json stored_;
};

}  // namespace

std::shared_ptr<ursa_form::FormRoot> bear_root_of(shell::MainWindow& main) {
  return std::make_shared<MainBearRoot>(main);
}

void wire_feature_settings(const BuiltController& built, HostingWindow& window, shell::MainWindow& main) {
  HostingController& c = *built.controller;
  auto bear = bear_root_of(main);
  c.services.bear_cfg = [bear] {
    const auto [groups, missing] = ursa_form::hunt_groups(bear.get(), 1);
    Json list = Json::array();
    for (const auto& g : groups) list.push_back({{"slot", g.slot}, {"delay", g.delay}});
    const auto window = ursa_raid::window_for(ursa_raid::settings(bear.get()));
    return BearConfig{Json{{"groups", list}, {"end", window.end}}, missing > 0};
  };
  c.books_root.bear_event = [bear](double now) {
    const auto cfg = ursa_raid::settings(bear.get());
    const auto w = ursa_raid::window_for(cfg, now);
    const auto p = ursa_raid::phase(cfg, now);
    return HostingController::BooksRoot::BearEvent{p.kind, p.slot, w.start, w.end};
  };
  built.parts.page_options.bear_note = [bear] { return ursa_form::summary(bear.get()); };
  window.bear_groups_defined = [bear] { return !ursa_form::bear_groups(bear.get()).empty(); };
  QPointer<HostingWindow> page(&window);
  window.bear_dialog = [bear, page](QWidget* parent) -> QWidget* {
    return ursa_form::open_dialog(parent, bear, [bear, page] {
      if (!page) return;
      page->_refresh_switch_notes();
      page->controller().log_line("打熊低保设置已保存：" + ursa_form::summary(bear.get()));
    });
  };
}

}  // namespace frontdesk::hosting
