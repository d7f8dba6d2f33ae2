#include "program/open_hosting.h"

#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include "autopilot/chore_runners.h"
#include "autopilot/role_record.h"
#include "common/clock.h"
#include "common/json_values.h"
#include "program/feature_settings.h"
#include "runtime/error_log.h"
#include "hosting/hosting_controller.h"
#include "hosting_page/hosting_window.h"
#include "shell/main_window.h"
#include "shell/beast_control.h"
#include "shell/feature_root.h"
#include "shell/hosting_status.h"
#include "shell/mining_control.h"
#include "look/geometry.h"
#include "ore_board/mining_panel.h"
#include "titan_board/titan_panel.h"
#include "ui_kit/kit.h"

namespace frontdesk::hosting {

namespace {

// The store the controllers read is the main window's settings: it is
// filled from them once and written back before every save.
std::shared_ptr<SharedPresets> presets_of(shell::MainWindow& main) {
  auto shared = std::make_shared<SharedPresets>();
  shared->store.hosting_presets = main.settings.hosting_presets;
  shared->store.hosting_active_preset = main.settings.hosting_active_preset;
  shared->store.hosting_account_presets = main.settings.hosting_account_presets;
  shared->store.intel_auto_claim = main.settings.intel_auto_claim;
  shared->store.autojoin_queues = main.settings.autojoin_queues;
  shared->hosting_roles = main.settings.hosting_roles;
  shared->hosting_apps = main.settings.hosting_apps;
  shared->hosting_windows = main.settings.hosting_windows;
  shared->hosting_task_exceptions = main.settings.hosting_task_exceptions;
  shared->auto_shield = main.settings.auto_shield;
  QPointer<shell::MainWindow> owner(&main);
  std::weak_ptr<SharedPresets> weak = shared;
  // Session threads save too (a learned account id): the copy into the main
  // window's settings and the save run on the UI thread.
  auto write_back = [owner, weak] {
    auto s = weak.lock();
    if (!s || !owner) return;
    {
      std::lock_guard lock(s->lock);
      shell::SettingsValues& v = owner->settings;
      v.hosting_presets = s->store.hosting_presets;
      const Json& active = s->store.hosting_active_preset;
      v.hosting_active_preset = common::json_truthy(active) ? common::python_text(active) : std::string();
      v.hosting_account_presets = s->store.hosting_account_presets;
      v.autojoin_queues = queues_within_range(s->store.autojoin_queues);
      v.intel_auto_claim = s->store.intel_auto_claim.is_boolean() ? s->store.intel_auto_claim.get<bool>() : true;
      v.hosting_roles = s->hosting_roles;
      v.hosting_apps = s->hosting_apps;
      v.hosting_windows = s->hosting_windows;
      v.hosting_task_exceptions = s->hosting_task_exceptions;
      v.auto_shield = s->auto_shield;
    }
    owner->save_settings();
  };
  shared->save_settings = [owner, write_back] {
    if (!owner) return;
    if (QThread::currentThread() == owner->thread())
      write_back();
    else
      owner->jobs().post(write_back, "hosting presets save");
  };
  return shared;
}

// The donation memory, shared the same way as the presets.
std::shared_ptr<DailyStateStore::DonateMemory> donations_of(shell::MainWindow& main) {
  auto shared = std::make_shared<DailyStateStore::DonateMemory>();
  shared->hosting_donate_tech = main.settings.hosting_donate_tech;
  QPointer<shell::MainWindow> owner(&main);
  std::weak_ptr<DailyStateStore::DonateMemory> weak = shared;
  auto write_back = [owner, weak] {
    auto s = weak.lock();
    if (!s || !owner) return;
    {
      std::lock_guard lock(s->lock);
      owner->settings.hosting_donate_tech = s->hosting_donate_tech;
    }
    owner->save_settings();
  };
  shared->save_settings = [owner, write_back] {
    if (!owner) return;
    if (QThread::currentThread() == owner->thread())
      write_back();
    else
      owner->jobs().post(write_back, "hosting donation save");
  };
  return shared;
}

// The program's services with the main window's parts: its timers, boxes,
// toasts, job queue and settings.
void wire_services(HostingController& c, shell::MainWindow& main, HostingWindow* window,
                   std::function<Json(std::string_view key)> read_setting) {
  HostingServices s = program_services();
  // Timers the program gave the main window (tests: on the fake clock)
  // outlive both windows; the window's own QTimers otherwise.
  if (ui_kit::Scheduler* given = main.given_scheduler())
    s.scheduler = std::shared_ptr<ui_kit::Scheduler>(given, [](ui_kit::Scheduler*) {});
  else
    s.scheduler = std::make_shared<ui_kit::QtScheduler>(window);
  QPointer<shell::MainWindow> owner(&main);
  QPointer<HostingWindow> page(window);
  s.warn = [owner, page](const std::string& text, bool main_window) {
    QWidget* parent = main_window ? static_cast<QWidget*>(owner.data()) : static_cast<QWidget*>(page.data());
    if (parent) QMessageBox::warning(parent, "提示", QString::fromStdString(text));
  };
  s.toast = [page](const std::string& text, const std::string& kind) {
    if (page) ui_kit::toast(page, QString::fromStdString(text), kind);
  };
  s.post_ui = [owner, page](std::function<void()> fn) {
    if (!owner) return;
    owner->jobs().post(
        [page, fn = std::move(fn)] {
          if (page) fn();
        },
        "hosting page job");
  };
  s.after_checks = [owner](std::function<void()> press) {
    if (owner) shell::after_beast_checks(*owner, std::move(press));
  };
  s.setting = std::move(read_setting);
  s.shield_options = [presets = c.kernel().presets] {
    autopilot::ShieldOptions o;
    Json rec;
    {
      std::lock_guard lock(presets->lock);
      rec = shield_settings_record(presets->auto_shield);
    }
    o.allow_buy = rec["allow_buy"].get<bool>();
    o.fallback = rec["fallback"].get<std::string>();
    o.min_troops = rec["min_troops"].get<long long>();
    o.shield_city = rec["shield_city"].get<bool>();
    o.recall_mine = rec["recall_mine"].get<bool>();
    return o;
  };
  // Read when a session starts (UI thread), so the beast page's later edits
  // count. The bear hunt's settings are wired with its dialog
  // (wire_feature_settings).
  s.beast_params = [owner](const Json& account) -> Json {
    const autopilot::RallyLink link = autopilot::rally_link();
    if (!link) return Json::object();
    const Json settings =
        owner && owner->settings.beast_settings ? Json(*owner->settings.beast_settings) : Json::object();
    return Json(link.params_for(settings, account));
  };
  s.root = [owner] { return owner ? shell::feature_root(owner->work) : rota_engine::FeatureRoot{}; };
  s.click_fn = main_window_click([owner](const std::string& line) {
    if (owner) owner->log(line);
  });
  if (const auto& change = main.hosting_services_change()) change(s);
  c.services = std::move(s);
  c.window_exists = [page] { return !page.isNull(); };
  c.books_root.log = [owner](const std::string& line) {
    if (owner) owner->log(line);
  };
  // Read when a session starts (UI thread): the mining page's later edits count.
  c.books_root.mining_settings = [owner] {
    return owner && owner->settings.mining_settings ? *owner->settings.mining_settings : Json::object();
  };
  c.books_root.beast_active = [owner] { return owner && owner->work.beast_active; };
}

// The automation window as the main window's stop and close steps see it.
class HostingWindowControl final : public shell::ToolWindowControl {
 public:
  explicit HostingWindowControl(HostingWindow* window) : window_(window) {}
  bool exists() const override { return !window_.isNull(); }
  bool host_enabled() const override { return window_ && window_->controller().host_enabled_seen(); }
  bool has_session() const override { return window_ && window_->controller().session_or_scan(); }
  std::size_t live_engines() const override { return window_ ? window_->controller()._live_engines().size() : 0; }
  std::size_t closing_sessions() const override {
    if (!window_) return 0;
    const auto& closing = window_->controller().services.closing;
    return closing ? closing->size() : 0;
  }
  void stop() override {
    if (window_) window_->controller()._stop();
  }
  // The program's close: the window goes with its controller, whose
  // threads are joined while the main window still stands.
  void on_close() override {
    if (!window_) return;
    try {
      window_->close_page();
    } catch (...) {
      delete window_.data();
      throw;
    }
    delete window_.data();
  }

 private:
  QPointer<HostingWindow> window_;
};

}  // namespace

HostingWindow* open_hosting_window(shell::MainWindow& main, const std::optional<std::string>& mode) {
  static QPointer<HostingWindow> window;
  // A hidden window comes back on this page, a new one is made on it.
  const std::optional<std::string> wanted = shell::BeastControl::of(main).page_to_open(mode);
  if (window) {
    try {
      if (window->page_hidden()) {
        window->_reopen(wanted);
        return window;
      }
      // A shown window keeps its page unless one is named.
      if (mode && !mode->empty()) window->_switch_mode(*mode);
      if (!window->isVisible()) ui_kit::reveal_or_show_plainly(window, window->size(), {}, {}, "hosting window reveal");
      // A minimised window stays visible to Qt: the sidebar button brings it back.
      if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
      window->raise();
      window->activateWindow();
    } catch (const std::exception& e) {
      main.log(std::string("[自动化] 切换窗口失败: ") + e.what());
    }
    return window;
  }
  // Set while the page is built: a failure there also goes to the error log.
  bool building = false;
  try {
    {
      const BuiltController built = HostingController::build();
      const ControllerParts& parts = built.parts;
      HostingController* controller = built.controller.get();
      // The main window's global options, until the active preset replaces them.
      controller->kernel().options.intel_auto_claim = main.settings.intel_auto_claim;
      controller->kernel().options.autojoin_queues = queues_within_range(Json(main.settings.autojoin_queues));
      controller->kernel().presets = presets_of(main);
      {
        std::lock_guard lock(controller->kernel().presets->lock);
        controller->kernel().presets->store.hosting_presets =
            ensure_presets_initialized(&controller->kernel().presets->store);
      }
      if (const auto active = parts.binding._active_preset()) parts.binding._apply_preset_to_host(*active);
      QPointer<shell::MainWindow> owner(&main);
      HostingWindow::PageSettings settings;
      settings.read = [owner](std::string_view key) -> Json {
        if (!owner) return Json();
        if (key == "hosting_auto_recover") return owner->settings.hosting_auto_recover;
        if (key == "hosting_recover_minutes") return owner->settings.hosting_recover_minutes;
        if (key == "beast_settings")
          return owner->settings.beast_settings ? Json(*owner->settings.beast_settings) : Json::object();
        return Json();
      };
      settings.write = [owner](std::string_view key, const Json& value) {
        if (!owner) return;
        if (key == "hosting_auto_recover")
          owner->settings.hosting_auto_recover = value.is_boolean() && value.get<bool>();
        if (key == "hosting_recover_minutes" && value.is_number_integer())
          owner->settings.hosting_recover_minutes = value.get<long long>();
        owner->save_settings();
      };
      std::weak_ptr<HostingController> hosting = built.controller;
      auto& mining = shell::MiningControl::of(main);
      // The parts are read only while the controller lives.
      mining.hosted_fn = [hosting, parts] {
        std::vector<long long> handles;
        if (auto c = hosting.lock())
          for (const auto& e : parts.identities.hosted_entries()) handles.push_back(e.entry.hwnd);
        return handles;
      };
      mining.roles_fn = [hosting, parts](long long hwnd, const std::string& title) {
        std::vector<ore_board::RoleEntry> roles;
        auto c = hosting.lock();
        if (!c) return roles;
        for (const auto& e : parts.roster._expand_roles({hwnd, title, 0, 0, ""}))
          roles.push_back({e.entry, e.role ? e.role->name : std::nullopt, parts.roster._hosting_app_label(e.entry)});
        return roles;
      };
      auto& beast = shell::BeastControl::of(main);
      beast.hosted_fn = mining.hosted_fn;
      beast.roles_fn = [hosting, parts](long long hwnd, const std::string& title) {
        std::vector<titan_board::Json> accounts;
        auto c = hosting.lock();
        if (!c) return accounts;
        for (const auto& e : parts.roster._expand_roles({hwnd, title, 0, 0, ""})) {
          titan_board::Json a = account_record(e);
          if (!e.entry.app_slot.empty()) a["app_label"] = parts.roster._hosting_app_label(e.entry);
          accounts.push_back(std::move(a));
        }
        return accounts;
      };
      beast.shield_root_ = shield_root_of(controller->kernel().presets);
      mining.shield_root_ = beast.shield_root_;
      settings.mining_page = [owner](QWidget* parent) -> QWidget* {
        return owner ? shell::MiningControl::of(*owner).make_page(parent) : nullptr;
      };
      settings.beast_page = [owner](QWidget* parent) -> QWidget* {
        return owner ? shell::BeastControl::of(*owner).make_page(parent) : nullptr;
      };
      settings.page_shield_sync = [](QWidget* page) {
        if (auto* m = dynamic_cast<ore_board::MiningPanel*>(page); m && m->sync_shield) m->sync_shield();
        if (auto* b = dynamic_cast<titan_board::TitanMusterPanel*>(page); b && b->sync_shield) b->sync_shield();
      };
      settings.page_resume = [](QWidget* page) {
        if (auto* m = dynamic_cast<ore_board::MiningPanel*>(page)) {
          m->sync_background();
          m->resume_refresh();
        }
        if (auto* b = dynamic_cast<titan_board::TitanMusterPanel*>(page)) b->resume_refresh();
      };
      settings.page_close = [](QWidget* page) {
        if (auto* m = dynamic_cast<ore_board::MiningPanel*>(page)) m->close();
        if (auto* b = dynamic_cast<titan_board::TitanMusterPanel*>(page)) b->suspend_refresh();
      };
      parts.daily.donate_memory = donations_of(main);
      auto read_setting = settings.read;
      building = true;
      window = new HostingWindow(built, &main, wanted.value_or("托管模式"), std::move(settings));
      building = false;
      wire_services(*controller, main, window, std::move(read_setting));
      wire_feature_settings(built, *window, main);
      QPointer<HostingWindow> shown(window);
      beast.notes_fn = [shown] {
        if (shown) shown->_refresh_switch_notes();
      };
      window->beast_level_prompt = [owner](QWidget* parent, std::function<void()> on_done) {
        if (owner) titan_board::ask_beast_level(parent, shell::BeastControl::of(*owner), std::move(on_done));
      };
      window->setAttribute(Qt::WA_DeleteOnClose, false);
      main.work.hosting_window = std::make_shared<HostingWindowControl>(window);
      QPointer<HostingWindow> page(window);
      shell::HostingStatus::of(main).watch([page] {
        shell::HostingStatus::Facts f;
        if (!page) return f;
        HostingController& c = page->controller();
        const std::size_t engines = c._live_engines().size();
        f.on = c.host_enabled_seen() || engines > 0;
        f.paused = c.paused();
        f.windows = engines;
        f.troubles = c.kernel().logs->troubles();
        return f;
      });
      // The saved windows come back and the table is drawn before the opening
      // page is shown; then the page's loop starts.
      building = true;
      parts.roster._restore_saved_windows();
      window->_render_account_table();
      window->show_initial_mode();
      window->_tick();
      building = false;
    }
    if (!window->isVisible()) {
      QPointer<HostingWindow> placed(window);
      ui_kit::reveal_or_show_plainly(
          window, window->size(),
          [placed] {
            if (placed) look::center_window(placed, placed->size());
          },
          {}, "hosting window reveal");
    }
    window->raise();
    window->activateWindow();
    return window;
  } catch (const std::exception& e) {
    if (building) _record_gui_error("自动化窗口页面创建", std::current_exception());
    main.log(std::string("[自动化] 窗口打开失败: ") + e.what());
    // A half-built window is not kept (its page would run on widgets that
    // were never made): the next opening builds it again.
    if (window) {
      try {
        window->close_page();
      } catch (...) {
      }
      delete window.data();
    }
    if (main.work.hosting_window && !main.work.hosting_window->exists()) main.work.hosting_window.reset();
    return nullptr;
  }
}

HostingWindow* open_beast_window(shell::MainWindow& main) { return open_hosting_window(main, "自动巨兽"); }

HostingWindow* open_mining_window(shell::MainWindow& main) { return open_hosting_window(main, "挖矿模式"); }

}  // namespace frontdesk::hosting
