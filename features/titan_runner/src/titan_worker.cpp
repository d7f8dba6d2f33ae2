#include "titan_runner/titan_worker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"
#include "common/trace.h"
#include "common/whole_numbers.h"
#include "humanize/human_channel.h"
#include "titan_muster/levels.h"
#include "titan_runner/rally_params.h"
#include "titan_runner/runner_constants.h"
#include "record_fields.h"

namespace titan_runner {
namespace {

constexpr const char* MANUAL_STOP = "已手动停止";
constexpr double STEP = 0.1;
constexpr double ERROR_REST = 120.0;

using common::python_text;
using detail::field;

Json initial_stats() {
  Json s = Json::object();
  s["queue"] = "—";
  s["launched"] = 0;
  s["failed"] = 0;
  s["avoided"] = 0;
  s["state"] = "启动中";
  s["stop_reason"] = "";
  s["stamina"] = nullptr;
  s["config"] = "";
  s["account"] = "";
  return s;
}

bool open(const AccountRecord& r) { return r.done.empty() && !r.stopped; }

std::string text_or(const Json& v, const std::string& fallback = "") {
  return v.is_string() ? v.get<std::string>() : fallback;
}

}  // namespace

TitanRunner::TitanRunner(TitanArgs a)
    : hwnd(a.hwnd),
      title(std::move(a.title)),
      label(std::move(a.label)),
      accounts(std::move(a.accounts)),
      stats(std::make_shared<RallyStats>(initial_stats())),
      root(a.root),
      log_(std::move(a.log)),
      is_running_(std::move(a.is_running)),
      session_fn_(std::move(a.session_fn)),
      on_finish_(std::move(a.on_finish)),
      initial_delay_(a.initial_delay),
      interval_(a.interval) {
  for (const Json& acc : accounts) {
    const std::string k = key(acc);
    if (!per_account_.count(k)) order_.push_back(k);
    AccountRecord r;
    if (a.stopped_keys.count(k)) {
      r.stopped = true;
      r.done = MANUAL_STOP;
    }
    per_account_[k] = r;
  }
}

TitanRunner::~TitanRunner() {
  stop();
  join(JOIN_LIMIT);
  std::lock_guard lock(thread_mutex_);
  // A thread that would not end must not take the process with it.
  if (thread_.joinable()) thread_.detach();
}

std::string TitanRunner::key(const Json& account) {
  const Json& own = field(account, "key");
  if (common::json_truthy(own)) return python_text(own);
  if (std::string pk = titan_muster::profile_key(account); !pk.empty()) return pk;
  const auto h = account.find("hwnd");
  if (h == account.end()) throw std::invalid_argument("account entry without a window handle");
  return python_text(*h);
}

bool TitanRunner::multi(const Json& account) {
  return common::json_truthy(field(account, "role")) || common::json_truthy(field(account, "app_slot"));
}

void TitanRunner::_say(const std::string& msg) const {
  if (log_) log_("[自动巨兽·#" + label + "] " + msg);
}

bool TitanRunner::alive() const { return active_.load() && (!is_running_ || is_running_()); }

const Json* TitanRunner::_account_by_key(const std::string& k) const {
  for (const Json& acc : accounts)
    if (key(acc) == k) return &acc;
  return nullptr;
}

bool TitanRunner::is_account_stopped(const std::string& k) const {
  std::lock_guard lock(_state_lock);
  const auto it = per_account_.find(k);
  return it != per_account_.end() && it->second.stopped;
}

bool TitanRunner::is_account_draining(const std::string& k) const {
  std::lock_guard lock(_state_lock);
  return active_.load() && _running_key == k && is_account_stopped(k);
}

bool TitanRunner::open_locked() const {
  for (const auto& [k, r] : per_account_)
    if (open(r)) return true;
  return false;
}

bool TitanRunner::has_open_accounts() const {
  std::lock_guard lock(_state_lock);
  return open_locked();
}

std::string TitanRunner::display_name(const Json& account) {
  if (const Json& l = field(account, "label"); common::json_truthy(l)) return python_text(l);
  const auto t = account.find("title");
  return t == account.end() ? std::string() : python_text(*t);
}

std::string TitanRunner::display_name_of_key(const std::string& k) const {
  const Json* acc = _account_by_key(k);
  return acc ? display_name(*acc) : k;
}

// ---- stop and resume ---------------------------------------------------------------

void TitanRunner::stop(const std::string& reason) {
  active_.store(false);
  if (auto s = session()) s->stop();
  if (!reason.empty()) {
    stats->set("stop_reason", reason);
    stats->set("state", reason);
  }
}

bool TitanRunner::stop_account(const std::string& k, const std::string& reason) {
  const std::string name = display_name_of_key(k);
  std::shared_ptr<WorkerSession> to_stop;
  bool all_closed = false;
  {
    std::lock_guard lock(_state_lock);
    const auto it = per_account_.find(k);
    if (it == per_account_.end() || it->second.stopped || !it->second.done.empty()) return false;
    it->second.stopped = true;
    it->second.done = reason;
    const bool running = _running_key == k;
    const bool shown_idle = !_running_key && current_ == k;
    all_closed = !open_locked();
    if (running) _run_aborted = true;
    if (running || shown_idle || all_closed) to_stop = session_;
  }
  if (to_stop) to_stop->stop();
  _say(name + (all_closed ? ": 已手动停止" : ": 已手动停止，其余账号继续"));
  return true;
}

bool TitanRunner::resume_account(const std::string& k) {
  const std::string name = display_name_of_key(k);
  {
    std::lock_guard lock(_state_lock);
    const auto it = per_account_.find(k);
    if (it == per_account_.end() || !it->second.stopped) return false;
    it->second.stopped = false;
    if (it->second.done == MANUAL_STOP) it->second.done.clear();
    it->second.skip_until = 0.0;
    _wake_idle = true;
  }
  _say(name + ": 已恢复，重新加入集结轮换");
  return true;
}

void TitanRunner::state(const std::string& text) { stats->set("state", text); }

bool TitanRunner::sleep(double sec) const {
  const double end = common::monotonic() + sec;
  while (alive() && common::monotonic() < end) common::sleep(STEP);
  return alive();
}

bool TitanRunner::_sleep_delay(double sec) const {
  const double end = common::monotonic() + sec;
  while (alive() && has_open_accounts() && common::monotonic() < end) common::sleep(STEP);
  return alive() && has_open_accounts();
}

std::shared_ptr<WorkerSession> TitanRunner::session() const {
  std::lock_guard lock(_state_lock);
  return session_;
}

void TitanRunner::set_session(std::shared_ptr<WorkerSession> s) {
  std::lock_guard lock(_state_lock);
  session_ = std::move(s);
}

std::optional<std::string> TitanRunner::running_key() const {
  std::lock_guard lock(_state_lock);
  return _running_key;
}

std::optional<std::string> TitanRunner::current() const {
  std::lock_guard lock(_state_lock);
  return current_;
}

void TitanRunner::set_current(std::optional<std::string> k) {
  std::lock_guard lock(_state_lock);
  current_ = std::move(k);
}

std::optional<AccountRecord> TitanRunner::record(const std::string& k) const {
  std::lock_guard lock(_state_lock);
  const auto it = per_account_.find(k);
  if (it == per_account_.end()) return std::nullopt;
  return it->second;
}

// ---- switching -----------------------------------------------------------------------

bool TitanRunner::switch_to(const Json& account) {
  const std::string k = key(account);
  if (is_account_stopped(k)) return false;
  if (!multi(account)) {
    set_current(k);
    return true;
  }
  if (current() == k) return true;
  const auto s = session();
  const std::string name = display_name(account);
  state("切换到 " + name);
  _say("切换到 " + name);
  const std::string own_package = detail::package_of(account);
  const bool slot = common::json_truthy(field(account, "app_slot"));
  std::optional<std::string> expect;
  if (slot && !own_package.empty()) expect = own_package;
  std::vector<std::string> close;
  for (const Json& other : accounts) {
    const std::string pkg = detail::package_of(other);
    if (common::json_truthy(field(other, "app_slot")) && !pkg.empty() && pkg != own_package) close.push_back(pkg);
  }
  if (expect) {
    const common::TaskResult app = s->ensure_app(expect, close);
    if (!app.ok) {
      _say(app.message);
      return false;
    }
  }
  if (!s->back_home()) {
    _say("切号前没能回到主界面");
    return false;
  }
  // The window's own entry, so that the account is not its own sibling.
  const Json* own = _account_by_key(k);
  const Json target = role_target(own ? *own : account, accounts);
  const common::TaskResult role =
      common::json_truthy(field(account, "role")) ? s->switch_role(target) : s->verify_role(target);
  if (!role.message.empty()) _say(role.message);
  if (role.ok) set_current(k);
  return role.ok;
}

// ---- one account's turn ------------------------------------------------------------------

std::string TitanRunner::run_account(const Json& account) {
  const std::string k = key(account);
  std::shared_ptr<WorkerSession> s;
  {
    std::lock_guard lock(_state_lock);
    if (is_account_stopped(k)) return "account_stopped";
    if (!alive()) return "stopped";
    _running_key = k;
    _run_aborted = false;
    s = session_;
    if (s) s->resume();
  }
  struct Release {
    TitanRunner& w;
    const std::string& k;
    ~Release() {
      std::lock_guard lock(w._state_lock);
      if (w._running_key == k) w._running_key.reset();
      w._run_aborted = false;
    }
  } release{*this, k};

  const Json& params = field(account, "params");
  const std::string name = display_name(account);
  stats->set("account", name);
  stats->set("config", brief(params));
  if (current() != k) {
    const auto rec = record(k);
    stats->set("queue", rec && rec->queue && !rec->queue->empty() ? Json(*rec->queue) : Json("—"));
    stats->set("stamina", rec && rec->stamina ? Json(*rec->stamina) : Json());
  }
  const auto aborted = [this, &k] {
    std::lock_guard lock(_state_lock);
    return _run_aborted || is_account_stopped(k);
  };
  const auto update = [this, &k](const std::function<void(AccountRecord&)>& fn) {
    std::lock_guard lock(_state_lock);
    fn(per_account_.at(k));
  };

  bool switched = false;
  try {
    switched = switch_to(account);
  } catch (const std::exception&) {
    // Stopping this account by hand stops the session, whose taps then fail
    // with an error: that ends this turn as a switch the stop cut short, not
    // the whole window, so the other accounts go on.
    if (!aborted()) throw;
  }
  if (!switched) {
    if (aborted()) {
      set_current(std::nullopt);
      return "account_stopped";
    }
    if (!alive()) return "stopped";
    update([](AccountRecord& r) { r.skip_until = common::now() + SWITCH_FAIL_WAIT; });
    stats->add("failed", 1);
    _say(name + ": 切号失败, " + std::to_string(SWITCH_FAIL_WAIT / 60) + " 分钟后再试");
    return "error";
  }

  std::optional<int> limit;
  const Json& cap = field(params, "max_launch");
  if (common::json_truthy(cap)) {
    const auto v = common::json_int_saturated(cap);
    if (!v) throw std::invalid_argument("max_launch is not a whole number");
    // A cap beyond what a count of launches reaches is as good as the largest.
    const long long cap_v = std::clamp<long long>(*v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    limit = static_cast<int>(std::clamp<long long>(cap_v - record(k)->launched, 0, std::numeric_limits<int>::max()));
  }

  const auto acc_alive = [this, aborted] { return alive() && !aborted(); };
  RallyOptions o;
  o.channel = s ? s->channel() : nullptr;
  o.params = params;
  o.log = [this](const std::string& line) { _say(line); };
  o.alive = acc_alive;
  o.sleep = [acc_alive](double sec) {
    const double end = common::monotonic() + sec;
    while (acc_alive() && common::monotonic() < end) common::sleep(STEP);
    return acc_alive();
  };
  o.state = [this](const std::string& text) { state(text); };
  o.stats = stats;
  o.on_queue = [update](std::pair<int, int> q) {
    update([&q](AccountRecord& r) {
      r.capacity = q.second;
      r.queue = std::to_string(q.first) + "/" + std::to_string(q.second);
    });
  };
  o.known_capacity = record(k)->capacity;
  o.on_shield = [this](bool force) { return shield_check(*this, std::nullopt, force); };
  o.urgent_shield = [this](const common::Frame& frame) { return _urgent_glow(*this, frame); };
  RallyRunner runner(std::move(o));
  runner.cleared = record(k)->cleared;
  autopilot::RallyFill fill;
  try {
    fill = runner.fill(limit);
  } catch (...) {
    update([&runner](AccountRecord& r) { r.cleared = runner.cleared; });
    throw;
  }

  const Json queue = stats->get("queue");
  const Json stamina = stats->get("stamina");
  update([&](AccountRecord& r) {
    r.launched += fill.launched;
    r.cleared = runner.cleared;
    if (queue.is_string() && !queue.get<std::string>().empty() && queue.get<std::string>() != "—")
      r.queue = queue.get<std::string>();
    if (stamina.is_number_integer()) r.stamina = stamina.get<int>();
  });
  if (aborted()) return "account_stopped";
  if (!alive()) return "stopped";
  const std::string& reason = fill.reason;
  if (reason == "limit" || reason == "stamina") {
    const std::string text = REASON_TEXT.at(reason);
    update([&text](AccountRecord& r) { r.done = text; });
    _say(name + ": " + text + ", 本次不再给这个号集结");
  } else if (reason == "no_beast") {
    update([](AccountRecord& r) { r.skip_until = common::now() + titan_muster::NO_BEAST_COOLDOWN; });
    _say(name + ": 主等级和备选等级都没搜到巨兽, " + std::to_string(titan_muster::NO_BEAST_COOLDOWN / 60) +
         " 分钟后再试");
  } else if (reason == "error") {
    update([](AccountRecord& r) { r.skip_until = common::now() + ERROR_REST; });
    _say(name + ": 连续失败, 2 分钟后再试");
  }
  return reason;
}

// ---- idle wait and rotation ------------------------------------------------------------------

bool TitanRunner::_wait_idle(double sec) {
  if (alive())
    if (auto s = session()) s->resume();
  const double end = common::monotonic() + sec;
  while (alive() && common::monotonic() < end) {
    if (!has_open_accounts()) return false;
    std::optional<std::string> shown;
    {
      std::lock_guard lock(_state_lock);
      if (_wake_idle) {
        _wake_idle = false;
        return true;
      }
      shown = current_;
    }
    if (!(shown && is_account_stopped(*shown))) {
      try {
        shield_check(*this, common::now());
      } catch (const std::exception& e) {
        _say(std::string("自动开罩检查失败：") + e.what());
      }
    }
    const double step = std::min(0.2, std::max(0.0, end - common::monotonic()));
    if (step > 0) common::sleep(step);
  }
  return alive() && has_open_accounts();
}

std::vector<Json> TitanRunner::pending(std::optional<double> now) const {
  const double t = now ? *now : common::now();
  std::vector<Json> due;
  std::lock_guard lock(_state_lock);
  for (const Json& acc : accounts) {
    const auto it = per_account_.find(key(acc));
    if (it != per_account_.end() && open(it->second) && it->second.skip_until <= t) due.push_back(acc);
  }
  return due;
}

void TitanRunner::_run_loop() {
  while (alive()) {
    {
      std::lock_guard lock(_state_lock);
      _wake_idle = false;
    }
    const std::vector<Json> due = pending();
    if (due.empty()) {
      std::vector<double> open_until;
      std::vector<std::string> reasons;
      {
        std::lock_guard lock(_state_lock);
        for (const std::string& k : order_) {
          const AccountRecord& r = per_account_.at(k);
          if (open(r)) open_until.push_back(r.skip_until);
          if (!r.done.empty() && std::find(reasons.begin(), reasons.end(), r.done) == reasons.end())
            reasons.push_back(r.done);
        }
      }
      if (open_until.empty()) {
        if (reasons.size() == 1 && reasons.front() == MANUAL_STOP) {
          _say("所有号都已手动停止");
          stop(MANUAL_STOP);
          return;
        }
        const std::string joined = common::join(reasons, "、");
        _say("所有号都已结束(" + joined + ")");
        stop("全部结束 · " + joined);
        return;
      }
      const double wait = *std::min_element(open_until.begin(), open_until.end()) - common::now();
      state("暂时没有可打的号, " + std::to_string(static_cast<long long>(std::max(wait, 0.0))) + "秒后再试");
      _wait_idle(std::max(5.0, std::min(wait, 120.0)));
      continue;
    }
    bool all_full = true;
    for (const Json& acc : due) {
      if (!alive()) break;
      {
        std::lock_guard lock(_state_lock);
        const AccountRecord& r = per_account_.at(key(acc));
        if (!open(r)) continue;
      }
      const std::string reason = run_account(acc);
      if (reason == "stopped") break;
      if (reason != "full") all_full = false;
    }
    if (!alive()) return;
    if (!all_full) continue;
    int open_count = 0;
    {
      std::lock_guard lock(_state_lock);
      for (const auto& [k, r] : per_account_) open_count += open(r) ? 1 : 0;
    }
    if (open_count == 0) continue;
    double wait = interval_;
    std::string head;
    if (open_count > 1) {
      wait = std::max(interval_, MULTI_ROUND_WAIT);
      head = "所有号队列已满";
    } else {
      head = "队列已满 " + text_or(stats->get("queue"));
    }
    // An endless or undefined wait has no whole seconds to show.
    if (std::isinf(wait)) throw std::overflow_error("cannot convert float infinity to integer");
    if (std::isnan(wait)) throw std::invalid_argument("cannot convert float NaN to integer");
    const double whole = std::trunc(wait);
    state(head + ", " + (whole == 0 ? "0" : common::format_fixed(whole, 0)) + "秒后复查");
    _wait_idle(wait);
  }
}

// ---- the thread ---------------------------------------------------------------------------------

void TitanRunner::run() {
  active_.store(true);
  run_body();
}

void TitanRunner::run_body() {
  try {
    [&] {
      if (!has_open_accounts()) {
        stop(MANUAL_STOP);
        return;
      }
      if (const double delay = initial_delay_.load(); delay != 0.0) {
        if (!_sleep_delay(delay)) {
          if (alive() && !has_open_accounts()) stop(MANUAL_STOP);
          return;
        }
      }
      auto made = session_fn_ ? session_fn_() : nullptr;
      {
        std::lock_guard lock(_state_lock);
        session_ = std::move(made);
      }
      _run_loop();
    }();
  } catch (const std::exception& e) {
    _say(std::string("出错: ") + e.what());
    stats->set("stop_reason", std::string("出错: ") + e.what());
  } catch (...) {
    _say("出错: 未知错误");
    stats->set("stop_reason", "出错: 未知错误");
  }
  active_.store(false);
  if (auto s = session()) {
    try {
      if (auto ch = s->channel()) ch->close();
    } catch (...) {
    }
  }
  if (text_or(stats->get("stop_reason")).empty()) stats->set("stop_reason", "已停止");
  stats->set("state", stats->get("stop_reason"));
  if (on_finish_) {
    try {
      on_finish_(*this);
    } catch (...) {
    }
  }
  finished_.store(true);
}

void TitanRunner::start() {
  std::lock_guard lock(thread_mutex_);
  if (thread_.joinable()) thread_.join();
  active_.store(true);
  finished_.store(false);
  // The thread does not mark itself running again: a stop that reaches the
  // worker before its thread begins holds.
  thread_ = std::thread([this] { run_body(); });
}

bool TitanRunner::join(double limit) {
  std::lock_guard lock(thread_mutex_);
  if (!thread_.joinable()) return true;
  if (thread_.get_id() == std::this_thread::get_id()) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
  while (!finished_.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!finished_.load()) {
    VEXO_TRACE("worker thread did not end",
               "window " + std::to_string(hwnd) + ", waited " + std::to_string(static_cast<int>(limit)) + " s");
    return false;
  }
  thread_.join();
  return true;
}

void TitanRunner::prepare_restart() {
  initial_delay_.store(0.0);
  {
    std::lock_guard lock(_state_lock);
    current_.reset();
    session_.reset();
  }
  stats->set("stop_reason", "");
  stats->set("state", "启动中");
}

WorkerSnapshot TitanRunner::snapshot() const {
  WorkerSnapshot w;
  const Json s = stats->snapshot();
  w.queue = text_or(s.value("queue", Json()));
  w.launched = static_cast<int>(common::json_int(s.value("launched", Json(0))).value_or(0));
  w.failed = static_cast<int>(common::json_int(s.value("failed", Json(0))).value_or(0));
  w.avoided = static_cast<int>(common::json_int(s.value("avoided", Json(0))).value_or(0));
  w.state = text_or(s.value("state", Json()));
  w.stop_reason = text_or(s.value("stop_reason", Json()));
  if (const Json st = s.value("stamina", Json()); st.is_number_integer()) w.stamina = st.get<int>();
  w.config = text_or(s.value("config", Json()));
  w.account = text_or(s.value("account", Json()));
  std::lock_guard lock(_state_lock);
  w.active = active_.load();
  w.running_key = _running_key;
  w.current = current_;
  for (const std::string& k : order_) {
    const AccountRecord& r = per_account_.at(k);
    AccountSnapshot a;
    a.key = k;
    a.name = display_name_of_key(k);
    a.launched = r.launched;
    a.done = r.done;
    a.stopped = r.stopped;
    a.skip_until = r.skip_until;
    a.queue = r.queue;
    a.stamina = r.stamina;
    a.running = _running_key == k;
    a.draining = w.active && a.running && r.stopped;
    w.accounts.push_back(std::move(a));
  }
  return w;
}

}  // namespace titan_runner
