#include "shell/beast_control.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "autopilot/hosting_session.h"
#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"
#include "emu_link/instances.h"
#include "familiar_reforge/ocr.h"
#include "look/palette.h"
#include "os_bridge/keep_awake.h"
#include "rota_engine/feature_checks.h"
#include "runtime/device_channel.h"
#include "runtime/error_log.h"
#include "runtime/hardware_input.h"
#include "runtime/window_candidates.h"
#include "shell/feature_root.h"
#include "shell/main_window.h"
#include "titan_runner/rally_params.h"
#include "titan_runner/runner_constants.h"
#include "titan_runner/window_queries.h"
#include "tools/hotkey_targets.h"
#include "tools/target_cards.h"
#include "ui_kit/kit.h"

namespace frontdesk::shell {
namespace {

using titan_runner::TitanRunner;

// A worker as the main window's stop and close steps see it.
class RunnerWork final : public ActiveWork {
 public:
  explicit RunnerWork(std::shared_ptr<TitanRunner> r) : runner_(std::move(r)) {}
  bool active() const override { return runner_->active(); }
  bool thread_alive() const override { return runner_->thread_running(); }
  void stop() override { runner_->stop("已手动停止"); }

 private:
  std::shared_ptr<TitanRunner> runner_;
};

// A member as text: nothing when absent, else as Python prints it (a stored
// null is "None").
std::string text_of(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key)) return "";
  return common::python_text(obj.at(key));
}

long long handle(const nlohmann::json& v) {
  const auto h = common::json_int(v);
  if (!h || v.is_boolean()) throw std::invalid_argument("窗口句柄无效");
  return *h;
}

// "[自动巨兽·#N] rest" as (N, rest); none for any other text. A line feed
// may end the text; any other one keeps the message as it is.
std::optional<std::pair<std::string, std::string>> worker_tag(const std::string& text) {
  static const common::Regex tag(R"(^\[自动巨兽·#(\d+)\]\s*(.*)$)");
  const auto m = tag.match(text);
  if (!m) return std::nullopt;
  return std::make_pair(m->group(1), m->group(2));
}

}  // namespace

struct BeastControl::Shared {
  std::atomic<bool> active{false};
  std::recursive_mutex lock;  // the rally lock: finish callbacks and the resume
  std::shared_ptr<Runners> batch = std::make_shared<Runners>();
  std::atomic<bool> probing{false};
  mutable std::mutex io;  // logs, forward, post
  std::deque<std::string> logs;
  std::function<void(const std::string&)> forward;
  std::function<void(std::function<void()>, std::string)> post;
  std::function<void()> answer;  // the checks' answer, until the UI thread takes it

  // On the probe thread: the checks' answer goes to the UI thread, where a
  // close that cannot wait for the job queue may take it first.
  void answer_checks(std::function<void()> apply, std::string what, std::weak_ptr<Shared> self) {
    {
      std::lock_guard g(io);
      answer = std::move(apply);
    }
    to_ui(
        [self] {
          if (auto s = self.lock())
            if (auto a = s->take_answer()) a();
        },
        std::move(what));
  }
  std::function<void()> take_answer() {
    std::lock_guard g(io);
    auto a = std::move(answer);
    answer = nullptr;
    return a;
  }

  void say(const std::string& msg) {
    const std::string entry = "[" + common::clock_text(common::now(), "%H:%M:%S") + "] " + msg;
    std::string main_text = msg;
    if (auto tag = worker_tag(msg)) {
      std::shared_ptr<Runners> b;
      {
        std::lock_guard g(lock);
        b = batch;
      }
      for (const auto& w : *b)
        if (w && w->label == tag->first) {
          if (!w->title.empty()) main_text = "[自动巨兽·#" + tag->first + " " + w->title + "] " + tag->second;
          break;
        }
    } else if (msg.rfind("自动巨兽", 0) == 0) {
      main_text = "[自动巨兽] " + msg;
    }
    std::function<void(const std::string&)> fwd;
    {
      std::lock_guard g(io);
      logs.push_back(entry);
      while (logs.size() > LOG_LIMIT) logs.pop_front();
      fwd = forward;
    }
    if (fwd) fwd(main_text);
  }
  void to_ui(std::function<void()> fn, std::string what) {
    std::function<void(std::function<void()>, std::string)> p;
    {
      std::lock_guard g(io);
      p = post;
    }
    if (p) p(std::move(fn), std::move(what));
  }
};

BeastControl::BeastControl(MainWindow& main) : QObject(&main), main_(main), shared_(std::make_shared<Shared>()) {
  setObjectName("beast_control");
  QPointer<MainWindow> owner(&main);
  shared_->forward = [owner](const std::string& line) {
    if (owner) owner->log(line);
  };
  look::UiJobQueue* jobs = &main.jobs();
  shared_->post = [jobs](std::function<void()> fn, std::string what) { jobs->post(std::move(fn), std::move(what)); };
  QPointer<BeastControl> self(this);
  main.stop_hooks.stop_titan_muster = [self] {
    if (self) self->stop_titan_muster();
  };
  main.stop_hooks.quiet_stop_titan_muster = [self] {
    if (self) self->stop_quietly();
  };
  main.stop_hooks.finish_start_checks = [self] {
    if (self) self->finish_checks();
  };
}

BeastControl::~BeastControl() {
  {
    std::lock_guard g(shared_->io);
    shared_->forward = nullptr;
    shared_->post = nullptr;
  }
  shared_->active.store(false);
  for (const auto& w : titan_runners())
    if (w) w->stop("已手动停止");
  for (const auto& w : titan_runners())
    if (w) w->join();
}

BeastControl& BeastControl::of(MainWindow& main) {
  if (auto* found = main.findChild<BeastControl*>("beast_control", Qt::FindDirectChildrenOnly)) return *found;
  return *new BeastControl(main);
}

QWidget* BeastControl::make_page(QWidget* parent) {
  if (!page_) page_ = new titan_board::TitanMusterPanel(parent, *this);
  return page_;
}

// ---- BoardRoot --------------------------------------------------------------------------

bool BeastControl::beast_active() const { return shared_->active.load(); }

BeastControl::Runners BeastControl::titan_runners() const {
  std::lock_guard g(shared_->lock);
  return *shared_->batch;
}

std::optional<BeastControl::Json> BeastControl::beast_settings() const {
  if (!main_.settings.beast_settings) return std::nullopt;
  return Json(*main_.settings.beast_settings);
}

void BeastControl::set_beast_settings(Json record) {
  if (record.is_null())
    main_.settings.beast_settings.reset();
  else
    main_.settings.beast_settings = nlohmann::ordered_json(record);
}

bool BeastControl::save_settings() { return main_.save_settings().ok; }

std::string BeastControl::selected_window_title() const {
  return main_.window_choice.selected_title ? main_.window_choice.selected_title() : std::string();
}

std::vector<std::pair<titan_board::WindowRecord, bool>> BeastControl::list_windows(std::size_t tested) const {
  if (windows_fn) return windows_fn();
  std::vector<std::pair<titan_board::WindowRecord, bool>> out;
  for (const auto& c : frontdesk::list_windows())
    out.push_back(
        {{c.hwnd, c.title, c.width, c.height}, out.size() < tested && titan_runner::is_emulator_window(c.hwnd)});
  return out;
}

std::vector<long long> BeastControl::hosting_hwnds() const {
  return hosted_fn ? hosted_fn() : std::vector<long long>{};
}

std::optional<std::vector<BeastControl::Json>> BeastControl::expand_roles(
    const titan_board::WindowRecord& window) const {
  if (!roles_fn) return std::nullopt;
  return roles_fn(window.hwnd, window.title);
}

void BeastControl::log(const std::string& line) { main_.log(line); }

void BeastControl::record_error(const std::string& doing, std::exception_ptr error) {
  frontdesk::_record_gui_error(doing, std::move(error));
}

void BeastControl::warn(QWidget* parent, const std::string& text) {
  if (warn_fn) return warn_fn(parent, text);
  ui_kit::messagebox::showwarning("提示", ui_kit::qs(text), parent);
}

void BeastControl::info(QWidget* parent, const std::string& text) {
  if (warn_fn) return warn_fn(parent, text);
  ui_kit::messagebox::showinfo("提示", ui_kit::qs(text), parent);
}

void BeastControl::toast(QWidget* parent, const std::string& text, const std::string& kind) {
  if (toast_fn) return toast_fn(parent, text, kind);
  BoardRoot::toast(parent, text, kind);
}

int BeastControl::max_windows() const { return titan_runner::MAX_WINDOWS; }

// ---- the rally log ----------------------------------------------------------------------

void BeastControl::_beast_log(const std::string& msg) { shared_->say(msg); }

std::vector<std::string> BeastControl::beast_logs() const {
  std::lock_guard g(shared_->io);
  return {shared_->logs.begin(), shared_->logs.end()};
}

// ---- start ------------------------------------------------------------------------------

std::function<std::shared_ptr<titan_runner::WorkerSession>()> BeastControl::make_session(long long hwnd) {
  std::weak_ptr<Shared> weak = shared_;
  auto link = link_fn;
  return [weak, hwnd, link]() -> std::shared_ptr<titan_runner::WorkerSession> {
    auto log = [weak](const std::string& l) {
      if (auto s = weak.lock()) s->say(l);
    };
    autopilot::SessionArgs sa;
    sa.hwnd = hwnd;
    sa.log = log;
    sa.channel = link ? link(hwnd, log) : frontdesk::open_device_channel(hwnd, log);
    // Only a session without a channel would click by hand.
    sa.click_fn = [](int x, int y) { return frontdesk::click_hardware(x, y); };
    sa.key_fn = [](const std::string& key) { frontdesk::press_key_hardware(key); };
    sa.on_state = [](autopilot::RunState, const std::string&) {};
    sa.on_profile = [](const autopilot::ProfileRecord&) {};
    return titan_runner::hosting_worker_session(std::make_unique<autopilot::HostingSession>(sa));
  };
}

std::optional<std::string> BeastControl::probe_windows(const Seams& seams, const std::vector<long long>& all,
                                                       const std::vector<long long>& active) {
  const auto& exists_fn = seams.exists;
  const auto& probe_fn = seams.probe;
  for (long long h : all)
    if (!(exists_fn ? exists_fn(h) : titan_runner::window_rect(h).has_value()))
      return "有勾选的窗口已关闭，请点「刷新窗口列表」重新勾选";
  const bool ocr = seams.ocr_ready ? seams.ocr_ready() : familiar_reforge::get_ocr() != nullptr;
  if (!ocr)
    return "文字识别组件未就绪，无法读取行军队列。\n错误: " + familiar_reforge::ocr_error().value_or("未知错误");
  for (long long h : active) {
    try {
      if (probe_fn)
        probe_fn(h);
      else
        frontdesk::probe_device_channel(h);
    } catch (const emu_link::BackgroundUnavailable& e) {
      return std::string("后台模式不可用：") + e.what();
    }
  }
  return std::nullopt;
}

std::optional<std::pair<QWidget*, std::string>> BeastControl::refusal_by_running_work() const {
  const WorkState& w = main_.work;
  rota_engine::FeatureRoot root = feature_root(w);
  root.beast_active = root.beast_active || beast_active();
  QWidget* hosting = page_ ? static_cast<QWidget*>(page_) : static_cast<QWidget*>(&main_);
  // Rallies that run, or whose threads still end, refuse without a word.
  if (rota_engine::standalone_mode(root) == std::optional<std::string>("独立巨兽"))
    return std::make_pair(nullptr, std::string());
  if (rota_engine::hosting_busy(root)) return std::make_pair(hosting, std::string("请先停止托管并等待当前操作结束"));
  if (w.mining_active || (w.mining_worker && w.mining_worker->active()))
    return std::make_pair(static_cast<QWidget*>(&main_), std::string("请先停止自动采矿"));
  if (w.pet_active) return std::make_pair(static_cast<QWidget*>(&main_), std::string("宠物洗炼正在运行，请先停止"));
  return std::nullopt;
}

void BeastControl::start_titan_muster(const Json& params, std::function<void(bool)> done) {
  auto answer = [&done](bool ok) {
    if (done) done(ok);
  };
  if (shared_->probing.load()) {
    QPointer<BeastControl> self(this);
    return hold([self, params, done] {
      if (self) self->start_titan_muster(params, done);
    });
  }
  if (const auto no = refusal_by_running_work()) {
    if (!no->second.empty()) warn(no->first, no->second);
    return answer(false);
  }
  std::vector<Json> wins;
  if (params.contains("windows") && params["windows"].is_array())
    for (const auto& x : params["windows"])
      if (static_cast<int>(wins.size()) < titan_runner::MAX_WINDOWS) wins.push_back(x);
  if (wins.empty()) {
    warn(&main_, "请先勾选要运行的模拟器窗口");
    return answer(false);
  }
  std::vector<long long> hwnds, active_hwnds;
  std::vector<Prepared> prepared;
  std::size_t open_total = 0;
  double interval = 10.0;
  try {
    for (const auto& x : wins) hwnds.push_back(handle(x.at("hwnd")));
    for (std::size_t i = 0; i < hwnds.size(); ++i)
      for (std::size_t j = i + 1; j < hwnds.size(); ++j)
        if (hwnds[i] == hwnds[j]) {
          warn(&main_, "选中了重复窗口，请重新勾选");
          return answer(false);
        }
    for (std::size_t i = 0; i < wins.size(); ++i) {
      Prepared p;
      p.window = wins[i];
      if (wins[i].contains("accounts") && wins[i]["accounts"].is_array() && !wins[i]["accounts"].empty())
        for (const auto& a : wins[i]["accounts"]) p.accounts.push_back(a);
      else
        p.accounts.push_back({{"hwnd", hwnds[i]},
                              {"title", text_of(wins[i], "title")},
                              {"label", text_of(wins[i], "title")},
                              {"params", titan_runner::params_for(params)}});
      if (wins[i].contains("stopped_keys") && wins[i]["stopped_keys"].is_array())
        for (const auto& k : wins[i]["stopped_keys"])
          if (k.is_string()) p.stopped.insert(k.get<std::string>());
      for (const auto& a : p.accounts)
        if (!p.stopped.count(TitanRunner::key(a))) p.open.push_back(a);
      open_total += p.open.size();
      if (!p.open.empty()) active_hwnds.push_back(hwnds[i]);
      prepared.push_back(std::move(p));
    }
    if (params.contains("interval") && !params["interval"].is_null()) {
      // A number kept as text is the same number; anything else is an error.
      const Json& v = params["interval"];
      const std::optional<double> given = common::json_float(v);
      if (!given) throw std::invalid_argument("复查间隔不是数字：" + v.dump());
      interval = *given;
    }
  } catch (const std::exception&) {
    // The page validates its request: what breaks here is the program's error.
    record_error("自动巨兽启动", std::current_exception());
    return answer(false);
  }
  if (!open_total) {
    warn(page_ ? static_cast<QWidget*>(page_) : static_cast<QWidget*>(&main_),
         "所选账号均已单独停止，请先点击「继续」恢复至少一个账号");
    return answer(false);
  }
  // Window, OCR and adb checks off the UI thread; the rest comes back on it.
  shared_->probing.store(true);
  QPointer<BeastControl> self(this);
  std::weak_ptr<Shared> weak = shared_;
  const Seams seams{exists_fn, probe_fn, ocr_ready_fn};
  probes_.start([self, weak, seams, hwnds, active_hwnds, prepared, open_total, interval, params, done]() mutable {
    std::optional<std::string> refused;
    std::exception_ptr error;
    try {
      refused = probe_windows(seams, hwnds, active_hwnds);
    } catch (const std::exception&) {
      error = std::current_exception();
    }
    auto s = weak.lock();
    if (!s) return;
    s->answer_checks(
        [self, refused, error, prepared, open_total, interval, params, done, weak] {
          auto sh = weak.lock();
          if (sh) sh->probing.store(false);
          if (!self) return;
          bool ok = false;
          // Hosting, mining or the refine begun while the checks ran refuse
          // first, as they would have before the checks.
          if (const auto no = self->refusal_by_running_work()) {
            if (!no->second.empty()) self->warn(no->first, no->second);
          } else if (error) {
            self->record_error("自动巨兽启动", error);
          } else if (refused) {
            self->warn(&self->main_, *refused);
          } else {
            ok = self->launch(prepared, open_total, interval, params);
          }
          if (done) done(ok);
          if (self) self->run_held();
        },
        "beast start", weak);
  });
}

void BeastControl::hold(std::function<void()> press) { held_.push_back(std::move(press)); }

void BeastControl::finish_checks() {
  if (!shared_->probing.load()) return;
  probes_.join();
  if (auto answer = shared_->take_answer()) answer();
}

void BeastControl::after_checks(std::function<void()> press) {
  if (shared_->probing.load()) return hold(std::move(press));
  press();
}

void after_beast_checks(MainWindow& main, std::function<void()> press) {
  if (auto* c = main.findChild<BeastControl*>("beast_control", Qt::FindDirectChildrenOnly))
    return c->after_checks(std::move(press));
  press();
}

void BeastControl::run_held() {
  while (!held_.empty() && !shared_->probing.load()) {
    auto next = std::move(held_.front());
    held_.pop_front();
    next();
  }
}

bool BeastControl::launch(const std::vector<Prepared>& prepared, std::size_t open_total, double interval,
                          const Json& request) {
  (void)request;
  WorkState& w = main_.work;
  // The tools say themselves whether one runs: the window's copy of their
  // flags follows them only every 200 ms.
  const tools::HotkeyTargets* hotkeys = tools::hotkey_targets_of(main_);
  const bool tool_runs = hotkeys ? hotkeys->active_target().has_value() : w.active_target.has_value();
  if (tool_runs && main_.stop_hooks.stop_active_at_once) main_.stop_hooks.stop_active_at_once();
  const std::optional<double> before = started_at_;
  std::size_t n = 0;
  for (const auto& p : prepared)
    if (!p.open.empty()) ++n;
  Runners batch;
  try {
    shared_->active.store(true);
    w.beast_active = true;
    started_at_ = common::now();
    // The computer must not sleep under the rallies.
    os_bridge::keep_system_awake();
    set_running_status(n);
    _beast_log("自动巨兽开始: " + std::to_string(n) + " 个窗口 / " + std::to_string(open_total) + " 个号 (后台模式)");
    std::weak_ptr<Shared> weak = shared_;
    auto batch_ptr = std::make_shared<Runners>();
    std::weak_ptr<Runners> batch_weak = batch_ptr;
    QPointer<BeastControl> self(this);
    auto on_finish = [weak, batch_weak, self](TitanRunner&) {
      auto s = weak.lock();
      if (!s) return;
      std::lock_guard g(s->lock);
      auto b = batch_weak.lock();
      if (!b || s->batch != b) return;
      std::size_t alive = 0;
      for (const auto& r : *b)
        if (r && r->active()) ++alive;
      if (!alive) s->active.store(false);
      const bool running = s->active.load();
      if (!alive || running)
        s->to_ui(
            [self, alive] {
              if (!self) return;
              if (!alive) {
                self->main_.work.beast_active = false;
                self->main_.set_status("就绪", look::P().TXT_OK);
              } else {
                self->set_running_status(alive);
              }
            },
            "beast finished");
    };
    int active_idx = 0;
    for (std::size_t i = 0; i < prepared.size(); ++i) {
      const auto& p = prepared[i];
      const long long hwnd = handle(p.window.at("hwnd"));
      for (const auto& a : p.accounts) {
        const bool labelled = a.is_object() && a.contains("label") && common::json_truthy(a.at("label"));
        if (!labelled && !(a.is_object() && a.contains("title"))) throw std::invalid_argument("账号没有名称");
        const std::string name = text_of(a, labelled ? "label" : "title");
        const std::string head = "[自动巨兽] 窗口#" + std::to_string(i + 1) + " " + name + ": ";
        if (p.stopped.count(TitanRunner::key(a)))
          _beast_log(head + "已单独停止（跳过）");
        else
          _beast_log(head + titan_board::beast_config_brief(a.at("params")));
      }
      const double delay = p.open.empty() ? 0.0 : 1.5 * active_idx++;
      titan_runner::TitanArgs args;
      args.hwnd = hwnd;
      args.title = text_of(p.window, "title");
      args.label = std::to_string(i + 1);
      args.accounts = p.accounts;
      args.log = [weak](const std::string& l) {
        if (auto s = weak.lock()) s->say(l);
      };
      args.is_running = [weak] {
        auto s = weak.lock();
        return s && s->active.load();
      };
      args.session_fn = make_session(hwnd);
      args.on_finish = on_finish;
      args.initial_delay = delay;
      args.interval = interval;
      args.root = shield_root_.get();
      args.stopped_keys = p.stopped;
      auto worker = std::make_shared<TitanRunner>(std::move(args));
      const Json& first = p.open.empty() ? p.accounts.front() : p.open.front();
      worker->stats->set("config", titan_board::beast_config_brief(first.at("params")));
      if (worker->has_open_accounts()) {
        // Counted as running before any thread of the batch starts, so an
        // early finish callback does not end the rally without it.
        worker->set_active(true);
      } else {
        worker->set_active(false);
        worker->stats->set("stop_reason", "已手动停止");
        worker->stats->set("state", "已手动停止");
      }
      batch.push_back(std::move(worker));
    }
    *batch_ptr = batch;
    {
      std::lock_guard g(shared_->lock);
      shared_->batch = batch_ptr;
    }
    publish(batch);
    if (published_fn) published_fn(batch);
  } catch (const std::exception&) {
    // Nothing of the half-made batch runs; the previous one stays listed.
    shared_->active.store(false);
    w.beast_active = false;
    started_at_ = before;
    main_.set_status("就绪", look::P().TXT_OK);
    record_error("自动巨兽启动", std::current_exception());
    return false;
  }
  for (const auto& r : batch)
    if (r->has_open_accounts()) r->start();
  return true;
}

void BeastControl::publish(Runners batch) {
  std::vector<std::shared_ptr<ActiveWork>> works;
  for (const auto& r : batch) works.push_back(std::make_shared<RunnerWork>(r));
  main_.work.titan_runners = std::move(works);
}

void BeastControl::set_running_status(std::size_t windows) {
  main_.set_status("▶ 运行中 · 自动巨兽 · " + std::to_string(windows) + "窗口", look::P().COLOR_BEAST, true);
}

// ---- stop -------------------------------------------------------------------------------

void BeastControl::stop_titan_muster() {
  if (shared_->probing.load()) {
    QPointer<BeastControl> self(this);
    return hold([self] {
      if (self) self->stop_titan_muster();
    });
  }
  const auto runners = titan_runners();
  const bool any = std::any_of(runners.begin(), runners.end(), [](const auto& r) { return r && r->active(); });
  if (!beast_active() && !any) return;
  shared_->active.store(false);
  main_.work.beast_active = false;
  bool running = false;
  for (const auto& r : runners)
    if (r && r->active()) {
      r->stop("已手动停止");
      running = true;
    }
  // Running workers say "就绪" through their finish callback once they end.
  if (!running) {
    QPointer<BeastControl> self(this);
    shared_->to_ui(
        [self] {
          if (self) self->main_.set_status("就绪", look::P().TXT_OK);
        },
        "beast stopped");
  }
  _beast_log("自动巨兽: 已手动停止");
}

void BeastControl::stop_quietly() {
  if (shared_->probing.load()) {
    QPointer<BeastControl> self(this);
    return hold([self] {
      if (self) self->stop_quietly();
    });
  }
  shared_->active.store(false);
  main_.work.beast_active = false;
  for (const auto& r : titan_runners())
    if (r && r->active()) r->stop();
}

common::TaskResult BeastControl::stop_beast_account(long long hwnd, const std::string& key) {
  std::shared_ptr<TitanRunner> worker;
  for (const auto& r : titan_runners())
    if (r && r->hwnd == hwnd) {
      worker = r;
      break;
    }
  if (!worker) return {false, "未找到对应运行窗口"};
  if (worker->stop_account(key)) return {true, ""};
  const auto rec = worker->record(key);
  if (rec && rec->stopped) return {false, "该账号已停止"};
  if (rec && !rec->done.empty()) return {false, "该账号已结束（" + rec->done + "）"};
  return {false, "未找到对应账号"};
}

void BeastControl::resume_beast_account(long long hwnd, const std::string& key,
                                        std::function<void(common::TaskResult)> done) {
  auto answer = [&done](common::TaskResult r) {
    if (done) done(std::move(r));
  };
  std::shared_ptr<TitanRunner> worker;
  {
    std::lock_guard g(shared_->lock);
    if (!beast_active()) return answer({false, "自动巨兽未在运行"});
    for (const auto& r : *shared_->batch)
      if (r && r->hwnd == hwnd) {
        worker = r;
        break;
      }
    if (!worker) return answer({false, "未找到对应运行窗口"});
    if (worker->active())
      return answer(worker->resume_account(key) ? common::TaskResult{true, ""}
                                                : common::TaskResult{false, "该账号无需恢复"});
    if (worker->thread_running()) return answer({false, "该窗口正在停止，请稍后再试"});
    const auto rec = worker->record(key);
    if (!rec || !rec->stopped) return answer({false, "该账号无需恢复"});
  }
  // The window and adb checks run off the UI thread; presses on the rally
  // meanwhile wait for their answer.
  shared_->probing.store(true);
  QPointer<BeastControl> self(this);
  std::weak_ptr<Shared> weak = shared_;
  auto exists = exists_fn;
  auto probe = probe_fn;
  probes_.start([self, weak, worker, key, hwnd, exists, probe, done] {
    std::optional<std::string> refused;
    std::exception_ptr error;
    try {
      if (!(exists ? exists(hwnd) : titan_runner::window_rect(hwnd).has_value()))
        refused = "该模拟器窗口已关闭，无法恢复";
      else if (probe)
        probe(hwnd);
      else
        frontdesk::probe_device_channel(hwnd);
    } catch (const emu_link::BackgroundUnavailable& e) {
      refused = std::string("后台模式不可用：") + e.what();
    } catch (const std::exception&) {
      error = std::current_exception();
    }
    auto s = weak.lock();
    if (!s) return;
    s->answer_checks(
        [self, weak, worker, key, refused, error, done] {
          if (auto sh = weak.lock()) sh->probing.store(false);
          if (!self) return;
          const common::TaskResult r = self->resume_checked(worker, key, refused, error);
          if (done) done(r);
          if (self) self->run_held();
        },
        "beast resume", weak);
  });
}

common::TaskResult BeastControl::resume_checked(const std::shared_ptr<TitanRunner>& worker, const std::string& key,
                                                const std::optional<std::string>& refused, std::exception_ptr error) {
  if (error) {
    // The program's error, not a refusal: the page is told nothing.
    record_error("自动巨兽恢复账号", error);
    return {false, ""};
  }
  if (refused) return {false, *refused};
  std::size_t count = 0;
  {
    std::lock_guard g(shared_->lock);
    if (!shared_->active.load()) return {false, "自动巨兽未在运行"};
    if (worker->active())
      return worker->resume_account(key) ? common::TaskResult{true, ""} : common::TaskResult{false, "该账号无需恢复"};
    if (worker->thread_running()) return {false, "该窗口正在停止，请稍后再试"};
    if (!worker->resume_account(key)) return {false, "该账号无需恢复"};
    worker->prepare_restart();
    // Counted as running before its thread starts, outside the lock,
    // so no finish callback counts the rally without it.
    worker->set_active(true);
    for (const auto& r : *shared_->batch)
      if (r && r->active()) ++count;
  }
  worker->start();
  set_running_status(count);
  return {true, ""};
}

std::optional<std::string> BeastControl::page_to_open(const std::optional<std::string>& mode) const {
  if (mode && !mode->empty()) return *mode;
  if (beast_active()) return std::string("自动巨兽");
  return std::nullopt;
}

std::optional<long long> BeastControl::_beast_hwnd_for_title(const std::string& title) {
  return frontdesk::_beast_hwnd_for_title(title);
}

}  // namespace frontdesk::shell
