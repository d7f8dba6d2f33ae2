// The page's engines: creation, kick, merge, closing and the preflight.
#include "hosting/engine_pool.h"

#include <fmt/format.h>

#include "common/text.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

EnginePool::Host HostingController::pool_host() {
  return {services,
          books_root,
          identities,
          snapshots,
          daily,
          pause,
          [this] { return _live_engines(); },
          [this](std::string_view doing, std::exception_ptr error) { record(doing, std::move(error)); },
          [this](const std::string& text, bool main_window) { warn(text, main_window); },
          [this] { return _exists(); },
          [this] { return _hosting_title(); },
          [this] { return window_count_limit(); },
          [this](std::string_view key, const AccountEntry& account) { return _task_enabled(key, &account); },
          [](HostingController& engine) { return engine.parts_(); }};
}

bool EnginePool::start_preflight(std::vector<long long> hwnds) {
  if (_preflight_busy) return false;
  _preflight_busy = true;
  if (preflight_thread_.joinable()) preflight_thread_.join();
  preflight_thread_ = std::thread([this, hwnds = std::move(hwnds)] { _preflight_worker(hwnds); });
  return true;
}

void EnginePool::close_all() {
  std::vector<std::shared_ptr<HostingController>> engines;
  {
    std::lock_guard guard(kernel_.lock());
    engines = _engines;
  }
  for (const auto& e : engines) {
    try {
      e->_on_close();
    } catch (...) {
    }
  }
  std::lock_guard guard(kernel_.lock());
  for (const auto& e : engines) closing_engines_.push_back(e);
  _engines.clear();
}

EnginePool::~EnginePool() {
  life_.reset();
  join_preflight();
}

std::vector<std::shared_ptr<HostingController>> EnginePool::_live_engines() {
  std::lock_guard guard(kernel_.lock());
  std::vector<std::shared_ptr<HostingController>> kept;
  for (auto& e : _engines) {
    if (e && e->window_alive())
      kept.push_back(e);
    else if (e)
      closing_engines_.push_back(e);  // kept until its session thread ends
  }
  _engines = kept;
  return kept;
}

std::vector<std::shared_ptr<HostingController>> EnginePool::_live_engines_threadsafe() const {
  std::lock_guard guard(kernel_.lock());
  std::vector<std::shared_ptr<HostingController>> out;
  for (const auto& e : _engines)
    if (e && !e->_closed) out.push_back(e);
  return out;
}

std::shared_ptr<HostingController> EnginePool::engine_where(
    const std::function<bool(HostingController&, const AccountEntry&)>& match) {
  std::vector<std::shared_ptr<HostingController>> engines;
  {
    std::lock_guard guard(kernel_.lock());
    engines = _engines;
  }
  for (const auto& e : engines) {
    std::lock_guard guard(e->kernel().lock());
    for (const auto& entry : e->kernel().accounts())
      if (match(*e, entry)) return e;
  }
  return nullptr;
}

std::shared_ptr<HostingController> EnginePool::_engine_for(std::string_view title) {
  return engine_where([title](HostingController&, const AccountEntry& entry) { return display_title(entry) == title; });
}

std::shared_ptr<HostingController> EnginePool::_engine_for_key(std::string_view ckey) {
  return engine_where([ckey](HostingController&, const AccountEntry& entry) { return account_ckey(entry) == ckey; });
}

bool EnginePool::_engine_paused(std::string_view title) {
  std::shared_ptr<HostingController> engine = _engine_for(title);
  PauseBook& pause = engine ? parts_of(*engine).pause : host_.pause;
  return pause.host_paused.load() || pause.holds_title(title);
}

void EnginePool::_sync_engines() {
  const std::string focus = host_.title();
  for (const auto& engine : host_.live_engines()) merge_engine(engine, &focus);
}

void EnginePool::merge_engine(const std::shared_ptr<HostingController>& engine, const std::string* focus) {
  try {
    std::lock_guard guard(engine->kernel().lock());
    const std::string current = engine->kernel().active_title();
    // The engine's one snapshot of this tick.
    engine->hand_over_account();
    const std::vector<AccountEntry> entries = engine->kernel().accounts();
    const ControllerParts parts = parts_of(*engine);
    for (const auto& entry : entries) {
      const std::string label = display_title(entry);
      if (label.empty()) throw std::runtime_error("账号条目没有名称");
      const std::string key = account_ckey(entry);
      // Copied only when the engine's snapshot moved since the last merge.
      const std::uint64_t version = parts.snapshots.version_of(key);
      MergedVersion& merged = merged_versions_[{engine.get(), key}];
      std::optional<AccountSnapshot> snap;
      // A new engine at a freed one's address has merged nothing yet.
      if (version != merged.version || merged.engine.lock() != engine) snap = parts.snapshots.snapshot_of(key);
      merged = {engine, version};
      const std::string ident = parts.identities.hosted_entry(entry).game_account_id;
      std::lock_guard mine(kernel_.lock());
      if (snap) host_.snapshots.store_snapshot(key, std::move(*snap));
      if (ident.empty()) continue;
      for (const auto& own : kernel_.accounts()) {
        if (account_ckey(own) != key) continue;
        HostedEntry known = host_.identities.hosted_entry(own);
        if (known.game_account_id.empty()) host_.identities.set_entry_role(own, known.role, ident);
        break;
      }
    }
    if (focus && current == *focus) {
      auto from = engine->kernel().active_context();
      std::lock_guard mine(kernel_.lock());
      auto to = kernel_.active_context();
      if (from && to && from != to) {
        to->host_profile = from->host_profile;
        to->host_resources = from->host_resources;
        to->host_town = from->host_town;
        to->host_wild = from->host_wild;
        to->host_daily_progress = from->host_daily_progress;
        to->host_daily_tasks = from->host_daily_tasks;
      }
    }
  } catch (...) {
    host_.record("合并账号引擎状态", std::current_exception());
  }
}

bool EnginePool::_close_finished_engines() {
  const auto live = host_.live_engines();
  if (live.empty()) return false;
  for (const auto& e : live)
    if (!e->_kicked.load() || e->kernel().enabled() || e->host_session()) return false;
  // Their sessions have ended: the rows keep how each ended, not the last
  // merged progress text; the page's own account keeps its engine's last
  // reading, since its row is built from the page's copy from now on.
  const std::string focus = host_.title();
  for (const auto& e : live) merge_engine(e, &focus);
  // A failing close ends the pass there: the list stays for the next pass.
  for (const auto& e : live) e->_on_close();
  {
    std::lock_guard guard(kernel_.lock());
    for (const auto& e : live) closing_engines_.push_back(e);
    _engines.clear();
  }
  _reap_closing_engines();
  return true;
}

void EnginePool::_reap_closing_engines() {
  std::vector<std::shared_ptr<HostingController>> gone;
  {
    std::lock_guard guard(kernel_.lock());
    std::vector<std::shared_ptr<HostingController>> still;
    for (auto& e : closing_engines_) {
      SessionRunner& runner = parts_of(*e).runner;
      runner.reap_session_thread();
      if (runner.session_thread_alive())
        still.push_back(e);
      else
        gone.push_back(e);
    }
    closing_engines_ = std::move(still);
  }
  // What a closed engine could not save yet, the page saves; its rows take
  // the state its session ended with.
  const std::string focus = gone.empty() ? std::string() : host_.title();
  for (const auto& e : gone) {
    host_.daily._take_unsaved(parts_of(*e).daily);
    merge_engine(e, &focus);
  }
  // Destroyed outside the lock; their threads have ended.
  gone.clear();
  std::erase_if(merged_versions_, [](const auto& m) { return m.second.engine.expired(); });
}

void EnginePool::join_preflight() {
  if (preflight_thread_.joinable()) preflight_thread_.join();
}

void EnginePool::toast_started() {
  std::size_t engines = 0;
  std::size_t entries = 0;
  {
    std::lock_guard guard(kernel_.lock());
    engines = _engines.size();
    for (const auto& e : _engines) entries += e->kernel().accounts().size();
  }
  if (engines && host_.services.toast)
    host_.services.toast(fmt::format("托管已开始：{} 台模拟器并行，共 {} 个账号", engines, entries), "ok");
}

void EnginePool::_preflight_worker(std::vector<long long> hwnds) {
  std::optional<std::string> warn_msg;
  std::exception_ptr escaped;
  try {
    if (host_.services.ocr_ready) host_.services.ocr_ready();
    for (const long long hwnd : hwnds) {
      std::optional<std::string> w =
          host_.services.keptlive_warning ? host_.services.keptlive_warning(hwnd) : std::nullopt;
      if (w && !w->empty()) {
        warn_msg = w;
        break;
      }
      try {
        auto ch = host_.services.open_channel(hwnd, [](const std::string&) {});
        if (ch) ch->close();
      } catch (...) {
      }
    }
  } catch (...) {
    escaped = std::current_exception();
  }
  std::weak_ptr<int> life = life_;
  host_.services.post_ui([this, life, warn_msg] {
    if (life.lock()) _finish_preflight(warn_msg);
  });
  if (escaped) host_.record("托管预检", escaped);
}

void EnginePool::_finish_preflight(const std::optional<std::string>& warn_msg) {
  _preflight_busy = false;
  const bool withdrawn = std::exchange(start_withdrawn_, false);
  if (!host_.exists()) return;
  if (warn_msg) {
    kernel_.log("后台模式不可用：" + *warn_msg);
    host_.warn(*warn_msg, false);
    return;
  }
  if (kernel_.enabled() || !host_.live_engines().empty()) return;
  if (withdrawn) return;
  // A beast rally or mining begun while the windows were checked is met by
  // each engine's own start, which refuses and says so.
  _start_concurrent();
  toast_started();
}

void EnginePool::_start_concurrent() {
  if (!host_.live_engines().empty()) {
    kernel_.log("并发托管还在运行，请先停止");
    return;
  }
  std::map<std::string, bool> switches;
  std::vector<AccountEntry> accounts;
  {
    std::lock_guard guard(kernel_.lock());
    switches = kernel_.switches();
    accounts = kernel_.accounts();
  }
  std::vector<std::pair<long long, std::vector<AccountEntry>>> groups;
  for (const auto& a : accounts) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == a.hwnd; });
    if (it == groups.end()) {
      groups.push_back({a.hwnd, {a}});
    } else {
      it->second.push_back(a);
    }
  }
  const std::size_t limit = host_.window_limit();
  if (groups.size() > limit) groups.resize(limit);
  std::size_t entries = 0;
  for (const auto& g : groups) entries += g.second.size();
  kernel_.log(fmt::format("后台模式：{} 个窗口同时托管，共 {} 个账号/角色", groups.size(), entries));
  for (const auto& g : groups) {
    if (g.second.size() < 2) continue;
    bool mining = false;
    for (const auto& e : g.second) mining = mining || host_.task_enabled("mining", e);
    if (mining) {
      kernel_.log("提示：" + std::string(ROLE_CRASH_WARNING));
      break;
    }
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    std::shared_ptr<HostingController> engine;
    try {
      HostingController::EngineSetup setup{groups[i].second, switches, _engine_options()};
      engine = make_engine ? make_engine(host_.services, kernel_.logs) : std::make_shared<HostingController>();
      if (!make_engine) {
        engine->services = host_.services;
        engine->kernel().logs = kernel_.logs;
        engine->kernel().presets = kernel_.presets;
        engine->books_root = host_.root;
        parts_of(*engine).daily.donate_memory = host_.daily.donate_memory;
      }
      // The roles and game ids: without them the engine can neither tell
      // which role is online nor check or switch to one.
      for (const auto& a : groups[i].second) {
        const HostedEntry known = host_.identities.hosted_entry(a);
        parts_of(*engine).identities.set_entry_role(a, known.role, known.game_account_id);
      }
      engine->start_engine(setup);
    } catch (...) {
      host_.record("创建账号引擎", std::current_exception());
      kernel_.log("[错误] 账号引擎创建失败：" + groups[i].second.front().label);
      continue;
    }
    {
      std::lock_guard guard(kernel_.lock());
      _engines.push_back(engine);
    }
    if (host_.services.scheduler) {
      // Weak: a pending kick must not keep a closed engine (and the
      // scheduler it holds) alive.
      std::weak_ptr<int> life = life_;
      std::weak_ptr<HostingController> weak = engine;
      host_.services.scheduler->after(static_cast<int>(500 + 2500 * i), [this, life, weak] {
        auto e = weak.lock();
        if (life.lock() && e) _kick_engine(e);
      });
    }
  }
}

void EnginePool::_kick_engine(const std::shared_ptr<HostingController>& engine) {
  try {
    if (!engine->window_alive() || engine->_kicked.load()) return;
    if (host_.pause.host_paused.load()) {
      std::weak_ptr<int> life = life_;
      std::weak_ptr<HostingController> weak = engine;
      host_.services.scheduler->after(400, [this, life, weak] {
        auto e = weak.lock();
        if (life.lock() && e) _kick_engine(e);
      });
      return;
    }
    engine->_kicked = true;
    engine->_toggle_hosting();
  } catch (...) {
    host_.record("启动账号引擎", std::current_exception());
  }
}

void EnginePool::push_to_engines(const std::vector<HostingController*>& engines,
                                 const std::function<void(HostingController&)>& push) {
  for (HostingController* engine : engines) {
    if (!engine) continue;
    std::lock_guard guard(engine->kernel().lock());
    push(*engine);
  }
}

PresetOptions EnginePool::_engine_options() const {
  std::lock_guard guard(kernel_.lock());
  PresetOptions o = kernel_.options;
  // New objects, so no two controllers ever share a list or a mapping.
  o.train_troops = std::vector<std::string>(kernel_.options.train_troops.begin(), kernel_.options.train_troops.end());
  o.shopbuy_config = normalize_shopbuy_config(kernel_.options.shopbuy_config);
  return o;
}

}  // namespace frontdesk::hosting
