#include "refine/refine_control.h"

#include "familiar_reforge/ocr.h"
#include "familiar_reforge_view/reforge_window.h"

#include <QThread>

#include <atomic>
#include <thread>

#include "common/text.h"
#include "hosting/windows_scan.h"
#include "look/geometry.h"
#include "look/palette.h"
#include "os_bridge/keyboard.h"
#include "runtime/window_candidates.h"
#include "shell/beast_control.h"
#include "shell/main_window.h"
#include "shell/permission_guide.h"
#include "titan_runner/window_queries.h"
#include "tools/hotkey_targets.h"
#include "tools/target_cards.h"
#include "ui_kit/kit.h"

namespace frontdesk::refine {
namespace fv = familiar_reforge_view;
namespace fr = familiar_reforge;
namespace {

// The window as the main window's stop and close steps see it.
class WindowHandle final : public shell::ToolWindowControl {
 public:
  explicit WindowHandle(PetRefineControl& c) : control_(&c) {}
  bool exists() const override { return control_ && control_->pet_window() != nullptr; }
  void on_close() override {
    if (!control_) return;
    control_->stop_and_join(10);
    if (auto* w = control_->pet_window()) w->_on_close();
  }

 private:
  QPointer<PetRefineControl> control_;
};

std::string text_at(const Json& j, const char* key) {
  if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return {};
  return j[key].get<std::string>();
}

}  // namespace

PetRefineControl::PetRefineControl(shell::MainWindow& main, ToolPlatform platform) : QObject(&main), main_(main) {
  setObjectName("pet_refine_control");
  {
    Json s = pet_settings();
    saved_title_ = common::strip(text_at(s, "pet_window_title"));
    background_ = s.is_object() && s.value("background", false);
  }
  QPointer<shell::MainWindow> win(&main);
  RunHost h;
  h.log = [win](const std::string& line) {
    if (win) win->log(line);
  };
  QPointer<PetRefineControl> me(this);
  // What the worker hands over never runs once the control is gone.
  h.post = [win, me](std::function<void()> fn) {
    if (win)
      win->safe_after(
          0,
          [me, fn = std::move(fn)] {
            if (me) fn();
          },
          "pet refine");
  };
  h.message = [this, win](const std::string& title, const std::string& text, bool info) {
    // A start's refusal, on the UI thread, waits for its box to be closed;
    // the worker's boxes are handed to the UI thread.
    if (QThread::currentThread() == thread()) {
      message(window_, title, text, info);
      return;
    }
    QPointer<PetRefineControl> self(this);
    if (win)
      win->safe_after(
          0,
          [self, title, text, info] {
            if (self) self->message(self->window_, title, text, info);
          },
          "pet refine message");
  };
  h.set_status = [win](const std::string& text, const std::string& color, bool running) {
    if (win) win->set_status(text, color, running);
  };
  h.color = [](std::string_view name) { return look::P().by_name(name).value_or("#e5e7eb"); };
  h.mining_busy = [win] {
    return win && (win->work.mining_active || (win->work.mining_worker && win->work.mining_worker->active()));
  };
  // Asked of the tools themselves: the window's copy of their flags follows
  // them only every 200 ms.
  h.hotkey_tool_running = [win] {
    if (!win) return false;
    const tools::HotkeyTargets* t = tools::hotkey_targets_of(*win);
    return t ? t->active_target().has_value() : win->work.active_target.has_value();
  };
  h.stop_active = [win] {
    if (win && win->stop_hooks.stop_active_at_once) win->stop_hooks.stop_active_at_once();
  };
  // The program's start makes the engine on a thread of its own once the main
  // window is shown; a start or a read asked for before it is up waits for it.
  start_ocr_ = platform.start_ocr ? platform.start_ocr : [] { return fr::get_ocr() != nullptr; };
  h.ocr_ready = start_ocr_;
  h.ocr_error = [] { return fr::ocr_error().value_or(""); };
  h.on_active = [win](bool on) {
    if (win) win->work.pet_active = on;
  };
  ToolSources src;
  src.window_choice = [this] {
    std::lock_guard<std::mutex> lock(choice_mutex_);
    return window_choice_;
  };
  src.saved_title = [this] {
    std::lock_guard<std::mutex> lock(choice_mutex_);
    return saved_title_;
  };
  src.main_choice = [win]() -> std::string {
    // The hotkey component guards its own choice.
    if (!win) return {};
    tools::HotkeyTargets* t = tools::hotkey_targets_of(*win);
    return t ? t->selected_window_title() : std::string();
  };
  src.background = [this] {
    std::lock_guard<std::mutex> lock(choice_mutex_);
    return background_;
  };
  src.beast_active = [win] { return win && win->work.beast_active; };
  src.log = h.log;
  run_ = std::make_unique<RefineRun>(std::move(h), std::move(src), std::move(platform));
}

PetRefineControl::~PetRefineControl() { stop_and_join(10); }

void PetRefineControl::stop_and_join(double seconds) {
  run_->stop_familiar_reforge();
  run_->join(seconds);
  std::vector<std::thread> reads;
  {
    std::lock_guard<std::mutex> lock(reads_mutex_);
    reads.swap(reads_);
  }
  for (auto& t : reads)
    if (t.joinable()) t.join();
}

void PetRefineControl::read_pet_async(std::function<void(fv::ReadResult)> done) {
  std::lock_guard<std::mutex> lock(reads_mutex_);
  reads_.emplace_back([this, done = std::move(done)] {
    fv::ReadResult r;
    try {
      r = read_pet();
    } catch (const std::exception& e) {
      r = {};
      r.error = hosting::error_kind(e) + ": " + e.what();
    }
    post([done, r] { done(r); });
  });
}

std::optional<std::string> PetRefineControl::ocr_unavailable() const {
  // Made here, on the caller's thread, when nothing has made it yet.
  if (start_ocr_()) return std::nullopt;
  return fr::ocr_error().value_or("");
}

PetRefineControl* PetRefineControl::of(shell::MainWindow& main) {
  return main.findChild<PetRefineControl*>("pet_refine_control", Qt::FindDirectChildrenOnly);
}

bool PetRefineControl::start_familiar_reforge(const Json& params) {
  {
    std::lock_guard<std::mutex> lock(choice_mutex_);
    if (params.contains("background") && params["background"].is_boolean())
      background_ = params["background"].get<bool>();
  }
  return run_->start_familiar_reforge(params);
}

void PetRefineControl::stop_familiar_reforge() { run_->stop_familiar_reforge(); }

void PetRefineControl::after_checks(std::function<void()> press) { shell::after_beast_checks(main_, std::move(press)); }

void PetRefineControl::_toggle_familiar_reforge() {
  if (run_->pet_active()) {
    stop_familiar_reforge();
    return;
  }
  if (!window_) {
    log("[宠物洗炼] 还没打开洗炼窗口，先打开并勾选要保的属性");
    _open_pet_window();
    return;
  }
  try {
    window_->start_from_hotkey();
  } catch (const std::exception& e) {
    log(std::string("[宠物洗炼] 启停键启动失败: ") + e.what());
  }
}

fv::FamiliarReforgeWindow* PetRefineControl::_open_pet_window() {
  if (window_) {
    if (window_->hidden_by_user()) {
      window_->_reopen();
    } else {
      window_->showNormal();
      window_->raise();
      window_->activateWindow();
    }
    return window_;
  }
  try {
    window_ = new fv::FamiliarReforgeWindow(&main_, *this);
    main_.work.pet_window = std::make_shared<WindowHandle>(*this);
  } catch (const std::exception& e) {
    log(std::string("[宠物洗炼] 窗口打开失败: ") + e.what());
    window_ = nullptr;
  }
  return window_;
}

Json PetRefineControl::pet_settings() const { return main_.settings.pet_settings.value_or(Json::object()); }

void PetRefineControl::set_pet_settings(Json record) {
  {
    std::lock_guard<std::mutex> lock(choice_mutex_);
    saved_title_ = common::strip(text_at(record, "pet_window_title"));
    background_ = record.is_object() && record.contains("background") && record["background"].is_boolean() &&
                  record["background"].get<bool>();
  }
  main_.settings.pet_settings = std::move(record);
}

bool PetRefineControl::save_settings() { return main_.save_settings().ok; }

bool PetRefineControl::pet_active() const { return run_->pet_active(); }

std::optional<fv::PetStats> PetRefineControl::pet_stats() const { return run_->stats().snapshot(); }

std::vector<fv::WindowEntry> PetRefineControl::list_windows() const {
  if (windows_fn) return windows_fn();
  std::vector<fv::WindowEntry> out;
  for (const auto& c : frontdesk::list_windows())
    out.push_back(
        {c.title, c.width, c.height, static_cast<long long>(c.hwnd), titan_runner::is_emulator_window(c.hwnd)});
  return out;
}

std::string PetRefineControl::main_window_title() const {
  tools::HotkeyTargets* t = tools::hotkey_targets_of(main_);
  return t ? t->selected_window_title() : std::string();
}

std::optional<std::string> PetRefineControl::pet_target_title() const { return run_->screen()._pet_target_title(); }

void PetRefineControl::window_choice_changed(std::optional<std::string> title) {
  std::lock_guard<std::mutex> lock(choice_mutex_);
  window_choice_ = std::move(title);
}

void PetRefineControl::pet_reset_bg_cache() { run_->screen()._pet_reset_bg_cache(); }

void PetRefineControl::forget_bg_failures() { run_->screen().io().forget_failed(); }

void PetRefineControl::log(const std::string& line) { main_.log(line); }

fv::ReadResult PetRefineControl::read_pet() {
  fv::ReadResult r;
  // The engine starts here, off the UI thread, on the first read.
  if (!start_ocr_()) {
    r.error = "OCR 不可用: " + fr::ocr_error().value_or("");
    return r;
  }
  PetScreen& s = run_->screen();
  std::optional<Frame> frame = s._pet_grab();
  if (!frame) {
    r.error = s.io().last_grab_error().value_or("抓不到模拟器画面");
    if (r.error->empty()) r.error = "抓不到模拟器画面";
    return r;
  }
  if (s._pet_dialog_present(*frame)) {
    r.error = "请先关闭游戏内确认弹窗再读取";
    return r;
  }
  r.attrs = s._pet_read_attrs_clean(*frame, 4, 0.3, false).attrs;
  const fr::StoneCounts stones = fr::read_stones(*frame);
  r.low = stones.low;
  r.high = stones.high;
  return r;
}

std::string PetRefineControl::pet_hotkey() const { return main_.settings.pet_hotkey; }

void PetRefineControl::set_pet_hotkey(const std::string& key) {
  main_.settings.pet_hotkey = key;
  main_.save_settings();
  if (tools::HotkeyTargets* t = tools::hotkey_targets_of(main_)) {
    t->pet_hotkey = key;
    try {
      t->_bind_all_hotkeys();
    } catch (const std::exception& e) {
      log(std::string("[宠物洗炼] 快捷键绑定失败: ") + e.what());
    }
  }
}

os_bridge::KeyboardModule* PetRefineControl::keyboard() {
  if (tools::HotkeyTargets* t = tools::hotkey_targets_of(main_)) return &t->keyboard();
  return &os_bridge::get_keyboard_module();
}

void PetRefineControl::post(std::function<void()> fn) { main_.safe_after(0, std::move(fn), "pet refine window"); }

void PetRefineControl::message(QWidget* parent, const std::string& title, const std::string& text, bool info) {
  if (message_fn) {
    message_fn(title, text, info);
    return;
  }
  QWidget* over = parent ? parent : &main_;
  if (info)
    ui_kit::messagebox::showinfo(QString::fromStdString(title), QString::fromStdString(text), over);
  else
    ui_kit::messagebox::showwarning(QString::fromStdString(title), QString::fromStdString(text), over);
}

void PetRefineControl::on_window_closed(QWidget* window) {
  if (window_ == window) window_ = nullptr;
}

QSize PetRefineControl::fit_dialog_geometry(QWidget* window, QSize want) {
  return look::fit_dialog_geometry(window, want);
}

void PetRefineControl::place_window(QWidget* window) { look::center_window(window, window->size()); }

void PetRefineControl::guide_permission(const std::string& scene, const std::string& feature_name, QWidget* parent,
                                        std::function<void()> on_background) {
  shell::PermissionGuide::of(main_)._maybe_guide_mac_permission(
      shell::GuideRequest{scene, feature_name, false, parent, std::move(on_background)});
}

std::shared_ptr<PetLink> prepare_pet_refine(shell::MainWindowOptions& options) {
  auto link = std::make_shared<PetLink>();
  options.actions["_open_pet_window"] = [link] {
    if (!link->window) return;
    if (PetRefineControl* c = PetRefineControl::of(*link->window)) c->_open_pet_window();
  };
  return link;
}

PetRefineControl& attach_pet_refine(shell::MainWindow& window, const std::shared_ptr<PetLink>& link,
                                    ToolPlatform platform) {
  auto* c = new PetRefineControl(window, std::move(platform));
  if (link) link->window = &window;
  QPointer<PetRefineControl> self(c);
  // The close steps stop the run and wait for its threads.
  window.stop_hooks.stop_familiar_reforge = [self] {
    if (self) self->stop_and_join(10);
  };
  window.stop_hooks.quiet_stop_familiar_reforge = [self] {
    if (self) self->stop_quietly();
  };
  if (tools::HotkeyTargets* t = tools::hotkey_targets_of(window)) {
    t->pet_toggle = [self] {
      if (self) self->_toggle_familiar_reforge();
    };
    t->pet_title = [self]() -> std::string {
      return self ? self->run().screen()._pet_target_title().value_or("") : std::string();
    };
    t->pet_ensure_foreground = [self] { return self && self->run().screen()._pet_ensure_foreground(); };
  }
  return *c;
}

}  // namespace frontdesk::refine
