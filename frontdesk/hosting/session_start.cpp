// Session start: admission, start state, the channel and the session thread.
#include <utility>

#include "autopilot/chores_daily.h"
#include "common/clock.h"
#include "emu_link/instances.h"
#include "hosting/engine_hooks.h"
#include "hosting/hosting_controller.h"
#include "runtime/error_log.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;

namespace {

// `row`: the run's own row; none: the table's row of the mode.
std::string mode_label(autopilot::Mode mode, const autopilot::TaskFacts* row = nullptr) {
  if (!row) row = autopilot::task_running(mode);
  if (row) return std::string(row->start_label.empty() ? row->label : row->start_label);
  if (const autopilot::ModeFacts* m = autopilot::mode_facts(mode); m && !m->start_label.empty())
    return std::string(m->start_label);
  return TaskHealth::_task_label(mode);
}

}  // namespace

std::string run_name(autopilot::Mode mode, const autopilot::TaskFacts* row) {
  return std::string(row ? autopilot::task_mode(*row) : autopilot::mode_name(mode));
}

HostingController::HostingController() : HostingController(std::make_unique<HostingKernel>()) {}

HostingController::HostingController(std::unique_ptr<HostingKernel> kernel)
    : kernel_(std::move(kernel)),
      engine_hooks_(std::make_unique<EngineHooks>(*this)),
      engine_(std::make_unique<rota_engine::RotaEngine>(kernel_->state(), *engine_hooks_)) {
  kernel_->set_log([this](std::string_view msg) { log(msg); });
}

BuiltController HostingController::build() {
  auto controller = std::make_shared<HostingController>();
  ControllerParts parts = controller->parts_();
  return {std::move(controller), parts};
}

ControllerParts HostingController::parts_() {
  return {identities, binding,    runner,   journal,   health,       mining,
          intake,     daily,      planning, awake,     pause,        shield_guard,
          roster,     exceptions, scan,     snapshots, page_options, [this] { return pool_host(); }};
}

bool HostingController::paused() const { return pause.host_paused.load(); }
std::vector<std::string> HostingController::log_lines() const { return journal.log_lines(); }
bool HostingController::join_session(double limit_seconds) { return runner.join_session(limit_seconds); }
bool HostingController::stop_and_join(double limit_seconds) { return runner.stop_and_join(limit_seconds); }

rota_engine::RotaEngine::Hooks& HostingController::hooks() const { return *engine_hooks_; }

HostingController::~HostingController() {
  // No thread may outlive the controller it writes into.
  life_.reset();
  if (_job && services.scheduler) services.scheduler->cancel(*_job);
  runner.join_for_close();
  shield_guard._stop_guard_watch();
  journal._join_snapshot_workers();
}

std::shared_ptr<HostedSession> HostingController::host_session() const {
  if (seams.host_session) return seams.host_session();
  std::lock_guard guard(_state_guard());
  return host_session_;
}

autopilot::RunState HostingController::run_state_seen() const {
  std::lock_guard guard(_state_guard());
  auto c = active_context();
  return c ? c->host_state : autopilot::RunState::idle;
}

std::string HostingController::host_state_seen() const {
  return std::string(autopilot::run_state_name(run_state_seen()));
}

bool HostingController::host_enabled_seen() const {
  std::lock_guard guard(_state_guard());
  return kernel_->state().enabled;
}

void HostingController::record(std::string_view doing, std::exception_ptr error) {
  if (services.record_error) {
    services.record_error(doing, error);
    return;
  }
  _record_gui_error(doing, error);
}

void HostingController::warn(const std::string& text, bool main_window) {
  if (services.warn) services.warn(text, main_window);
}

bool HostingController::_mode_enabled(autopilot::Mode mode) { return _task_enabled(_task_key_for_mode(mode), nullptr); }

std::string HostingController::closing_reason() {
  auto label = rota_engine::standalone_mode(_parent_root());
  const bool closing = services.closing && services.closing->size() > 0;
  if (!label && !closing) return "";
  return label ? *label : std::string("上次托管");
}

std::optional<bool> HostingController::start_checks(autopilot::Mode mode, bool silent) {
  const bool whole_scan = mode == autopilot::Mode::all;
  if (session_or_scan() || run_state_seen() == autopilot::RunState::running) return std::nullopt;
  std::optional<AccountEntry> account;
  {
    std::lock_guard guard(_state_guard());
    account = kernel_->state().active_account;
  }
  if (pause.host_paused.load() || (account && _title_paused(*account))) return false;
  if (!whole_scan && !kernel_->state().enabled) return std::nullopt;
  if (std::string who = closing_reason(); !who.empty()) {
    const std::string reason = "请等待" + who + "停止后再启动托管";
    log(reason);
    if (!silent) warn(reason, true);
    return false;
  }
  if (!whole_scan && kernel_->state().switches.count(_task_key_for_mode(mode)) && !_mode_enabled(mode)) return false;
  if (_hosting_title().empty()) {
    log("尚未选择托管窗口，请点击「选择模拟器窗口」。");
    if (!silent) warn("请先点击「选择模拟器窗口」勾选要托管的窗口。", false);
    return std::nullopt;
  }
  if (!services.ocr_ready || !services.ocr_ready()) {
    std::optional<std::string> why = services.ocr_error ? services.ocr_error() : std::nullopt;
    const std::string msg = why && !why->empty() ? "文字识别组件未就绪（" + *why + "）" : "文字识别组件未就绪";
    log(msg);
    if (!silent) warn(msg, false);
    return std::nullopt;
  }
  bool valid = false;
  if (account && account->hwnd) {
    try {
      valid = services.is_window_valid && services.is_window_valid(account->hwnd);
    } catch (...) {
      valid = false;
    }
  }
  if (!valid) {
    log("找不到模拟器窗口");
    return std::nullopt;
  }
  return true;
}

bool HostingController::_start(autopilot::Mode mode, bool silent) {
  if (seams.start) return seams.start(mode, silent);
  return start_session(mode, silent).value_or(false);
}

std::optional<bool> HostingController::start_session(autopilot::Mode mode, bool silent, bool inspect_only) {
  return start_run(mode, nullptr, silent, inspect_only);
}

std::optional<bool> HostingController::start_task(const autopilot::TaskFacts& row, bool silent) {
  return start_run(autopilot::run_mode(row), &row, silent, false);
}

std::optional<bool> HostingController::start_run(autopilot::Mode kind, const autopilot::TaskFacts* row, bool silent,
                                                 bool inspect_only) {
  using autopilot::Mode;
  if (auto refused = start_checks(kind, silent); !refused || !*refused) return refused;

  const std::string title = _hosting_title();
  AccountEntry account;
  double daily_skip = 0;
  double daily_done = 0;
  bool kicked_reconnect = false;
  {
    std::lock_guard guard(_state_guard());
    account = *kernel_->state().active_account;
    AccountContext& c = active();
    if (kind == Mode::all) {
      c.host_profile = Json::object();
      c.host_resources = Json::array();
      c.host_town.clear();
      c.host_wild.clear();
    }
    daily_done = c._daily_done_until;
    daily_skip = std::max(c._daily_done_until, c._daily_checked_at + 120);
    if ((kind == Mode::all || kind == Mode::daily) && common::now() >= daily_skip) c.start_daily_read();
    kicked_reconnect = c._pending_kicked_reconnect;
  }
  on_state(autopilot::RunState::running, "启动中…");
  const std::string label = mode_label(kind, row);
  if (kind != Mode::alliance_help) log(label + ": " + title);

  std::shared_ptr<common::InputChannel> channel;
  try {
    channel = services.open_channel(account.hwnd, [this](const std::string& m) { log(m); });
  } catch (const emu_link::BackgroundUnavailable& e) {
    const std::string text = std::string("后台模式不可用：") + e.what();
    log(text);
    on_state(autopilot::RunState::error, text);
    return false;
  }

  SessionStart start;
  start.hwnd = account.hwnd;
  start.mode = kind;
  start.task = row;
  start.daily_skip_until = kind == Mode::donate ? daily_done : daily_skip;
  start.daily_auto_claim = _task_enabled("daily", &account);
  start.channel = std::move(channel);
  autopilot::SessionArgs& a = start.callbacks;
  a.hwnd = account.hwnd;
  a.log = [this](const std::string& m) { log(m); };
  a.click_fn = services.click_fn;
  a.key_fn = services.key_fn;
  a.on_state = [this](autopilot::RunState st, const std::string& m) { on_state(st, m); };
  if (autopilot::checks_role(kind))
    a.on_profile = [this](const ProfileRecord& p) { identities._on_verify_profile(p); };
  else
    a.on_profile = [this](const ProfileRecord& p) { intake.on_profile(p); };
  a.on_resources = [this](const std::vector<autopilot::ResourceRecord>& r) { intake.on_resources(r); };
  a.on_queues = [this](const std::optional<autopilot::QueueItems>& t, const autopilot::QueueItems& w) {
    intake.on_queues(t, w);
  };
  a.on_progress = [this](const nlohmann::json& r) { intake.on_progress(r); };
  a.on_tasks = [this](const nlohmann::json& r) { intake.on_tasks(autopilot::daily_tasks_from_json(r)); };
  a.on_claim = [this](const autopilot::ClaimRecord& c) { intake.on_claim(c); };
  a.mode = kind;
  a.daily_skip_until = start.daily_skip_until;
  a.daily_auto_claim = start.daily_auto_claim;
  a.channel = start.channel;

  std::shared_ptr<HostedSession> session = services.make_session(std::move(start));
  if (row) session->task = row;
  {
    std::lock_guard guard(_state_guard());
    host_session_ = session;
    host_session_running = true;
    _page_changed();
  }
  // Until the thread runs, any failure must give the controller back: a
  // stored session with no thread, or a state left at "running", would
  // refuse every later start. The failure itself goes on to the caller.
  bool launched = false;
  struct Undo {
    HostingController& c;
    const std::shared_ptr<HostedSession>& s;
    bool& launched;
    ~Undo() {
      if (launched) return;
      std::lock_guard guard(c._state_guard());
      if (c.host_session_ == s) {
        c.host_session_.reset();
        c.host_session_running = false;
      }
      c._page_changed();
      if (auto ctx = c.active_context(); ctx && ctx->host_state == autopilot::RunState::running)
        ctx->host_state = autopilot::RunState::idle;
    }
  } undo{*this, session, launched};

  session->options.cooperative = true;
  session->options.allow_kicked_reconnect = kicked_reconnect;
  std::vector<std::string> saved;
  for (const SavedApp& app : roster._saved_apps(account.title)) saved.push_back(app.package);
  bind_app(session->options, account, saved);
  hand_over_options(*session, kind, inspect_only, account, title);

  runner.launch(session);
  launched = true;
  return true;
}

}  // namespace frontdesk::hosting
