// The presets of a controller and the account <-> preset binding. The
// preset store has its own lock and the controller its state lock; the
// store's lock is never held while a controller lock is taken or settings
// are saved.

#include <algorithm>
#include <functional>
#include <set>

#include "common/json_values.h"
#include "common/text.h"
#include "hosting/preset_binding.h"

#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

namespace {

// The active preset inside the store's list, or none.
Json* active_in(PresetStore& store) {
  const std::optional<Json> active = active_preset(&store);
  if (!active) return nullptr;
  for (Json& p : store.hosting_presets)
    if (p.value("id", Json()) == active->value("id", Json())) return &p;
  return nullptr;
}

bool truthy_switch(const Json& switches, const std::string& key) {
  return switches.is_object() && switches.contains(key) && common::json_truthy(switches[key]);
}

Json switches_of(const std::optional<Json>& preset) {
  if (!preset || !preset->is_object() || !preset->contains("switches") || !(*preset)["switches"].is_object())
    return Json::object();
  return (*preset)["switches"];
}

}  // namespace

namespace {

// One synchronous push under each host's lock; a failing host is told in the log.
// Each host under its own state lock: its session thread writes the same
// contexts when a session ends. A push that fails ends the pushes there and
// reaches the caller; the hosts after it keep what they had.
void push_to(const std::vector<PresetBinding::Reach>& hosts,
             const std::function<void(const PresetBinding::Reach&)>& push) {
  for (const auto& host : hosts) {
    std::lock_guard guard(host.kernel.lock());
    push(host);
  }
}

}  // namespace

namespace {

std::string shown_title(const AccountEntry& e) { return e.label.empty() ? e.title : e.label; }

}  // namespace

Json PresetBinding::_presets_snapshot() const {
  if (!kernel_.presets) return Json::array();
  std::lock_guard lock(kernel_.presets->lock);
  const Json* list = presets_list(&kernel_.presets->store);
  return list ? *list : Json::array();
}

std::vector<std::string> PresetBinding::preset_names() const {
  std::vector<std::string> names;
  for (const Json& p : _presets_snapshot()) names.push_back(p.value("name", std::string()));
  return names;
}

Json PresetBinding::_ensure_presets_initialized() {
  if (!kernel_.presets) return Json::array();
  std::lock_guard lock(kernel_.presets->lock);
  return ensure_presets_initialized(&kernel_.presets->store);
}

std::optional<Json> PresetBinding::_active_preset() const {
  if (!kernel_.presets) return std::nullopt;
  std::lock_guard lock(kernel_.presets->lock);
  return active_preset(&kernel_.presets->store);
}

PresetOptions PresetBinding::session_options(const AccountEntry* account) {
  bool any_account = account != nullptr;
  if (!any_account) {
    std::lock_guard guard(kernel_.lock());
    any_account = kernel_.active_account().has_value();
  }
  // The first preset stands for an unbound account, never for no account.
  if (any_account)
    if (auto preset = _preset_for_account(account)) return settled_options(preset_options(*preset));
  std::lock_guard guard(kernel_.lock());
  return settled_options(kernel_.options);
}

Json PresetBinding::effective_options(const AccountEntry* account) { return options_record(session_options(account)); }

std::optional<Json> PresetBinding::_save_active_preset_from_ui() {
  if (!kernel_.presets) return std::nullopt;
  PresetOptions o;
  std::map<std::string, bool> on;
  {
    std::lock_guard guard(kernel_.lock());
    o = kernel_.options;
    on = kernel_.switches();
  }
  Json saved;
  {
    std::lock_guard lock(kernel_.presets->lock);
    Json* p = active_in(kernel_.presets->store);
    if (!p) return std::nullopt;
    Json& switches = (*p)["switches"];
    if (!switches.is_object()) switches = Json::object();
    for (const auto& row : SWITCHES) {
      const std::string key(row.key);
      switches[key] = on.count(key) && on[key];
    }
    (*p)["academy_exchange"] = o.academy_exchange;
    (*p)["call_troop"] = o.call_troop.empty() ? std::string("盾兵") : o.call_troop;
    Json troops = Json::array();
    if (o.train_troops.empty())
      for (auto t : TRAIN_DEFAULT) troops.push_back(std::string(t));
    else
      for (const auto& t : o.train_troops) troops.push_back(t);
    (*p)["train_troops"] = troops;
    (*p)["intel_auto_claim"] = o.intel_auto_claim;
    (*p)["autojoin_queues"] = queues_within_range(Json(o.autojoin_queues));
    (*p)["shopbuy_config"] = normalize_shopbuy_config(o.shopbuy_config);
    saved = *p;
  }
  if (kernel_.presets->save_settings) kernel_.presets->save_settings();
  return saved;
}

bool PresetBinding::_select_preset_by_name(std::string_view name) {
  if (!kernel_.presets) return false;
  std::optional<Json> found;
  {
    std::lock_guard lock(kernel_.presets->lock);
    found = preset_by_name(presets_list(&kernel_.presets->store), name);
    if (!found) return false;
    kernel_.presets->store.hosting_active_preset = (*found)["id"];
  }
  _apply_preset_to_host(*found);
  if (kernel_.presets->save_settings) kernel_.presets->save_settings();
  return true;
}

std::string PresetBinding::_suggest_preset_name(std::string_view edit) const {
  const std::vector<std::string> names = preset_names();
  if (!creates_preset(edit)) {
    const std::optional<Json> active = _active_preset();
    return active ? active->value("name", std::string(DEFAULT_PRESET_NAME)) : std::string(DEFAULT_PRESET_NAME);
  }
  for (std::size_t n = names.size() + 1;; ++n) {
    std::string name = "方案" + std::to_string(n);
    if (std::find(names.begin(), names.end(), name) == names.end()) return name;
  }
}

PresetBinding::PageNotice PresetBinding::_confirm_preset_edit(std::string_view edit, std::string_view text,
                                                              const std::function<void(const Json&)>& load_created,
                                                              const std::function<void()>& show_change) {
  if (edit.empty() || !kernel_.presets) return {};
  const std::string name = common::cp_slice(common::strip(text), 0, PRESET_NAME_MAX);
  if (name.empty()) return {false, "请输入方案名称", "warn"};
  std::string log_line;
  std::string told;
  std::optional<Json> created;
  {
    std::lock_guard lock(kernel_.presets->lock);
    PresetStore& store = kernel_.presets->store;
    store.hosting_presets = ensure_presets_initialized(&store);
    Json& list = store.hosting_presets;
    Json* active = active_in(store);
    auto used_by_other = [&](const Json* except) {
      return std::any_of(list.begin(), list.end(),
                         [&](const Json& p) { return &p != except && p.value("name", std::string()) == name; });
    };
    if (creates_preset(edit)) {
      if (used_by_other(nullptr)) return {false, "方案名称已存在，请换一个名称", "warn"};
      long long k = static_cast<long long>(list.size()) + 1;
      auto id_used = [&](const std::string& id) {
        return std::any_of(list.begin(), list.end(),
                           [&](const Json& p) { return common::python_text(p.value("id", Json())) == id; });
      };
      while (id_used("preset_" + std::to_string(k))) ++k;
      Json copy = normalize_preset(active ? *active : Json::object(), k, common::json_truthy(store.intel_auto_claim),
                                   store.autojoin_queues);
      copy["id"] = "preset_" + std::to_string(k);
      copy["name"] = name;
      list.push_back(copy);
      store.hosting_active_preset = copy["id"];
      created = copy;
      log_line = "已新建配置方案「" + name + "」";
      told = "已新建配置方案：" + name;
    } else {
      if (!active) return {};
      if (used_by_other(active)) return {false, "方案名称已存在，请换一个名称", "warn"};
      const std::string old = active->value("name", std::string());
      (*active)["name"] = name;
      if (old != name) log_line = "配置方案已改名：「" + old + "」→「" + name + "」";
      told = "已改名为：" + name;
    }
  }
  if (created) {
    if (load_created)
      load_created(*created);
    else
      _apply_preset_to_host(*created);
  }
  if (!log_line.empty()) kernel_.log(log_line);
  if (show_change) show_change();
  kernel_.changed();
  if (kernel_.presets->save_settings) kernel_.presets->save_settings();
  return {true, told, "ok"};
}

PresetBinding::PageNotice PresetBinding::_delete_active_preset(const std::function<void()>& show_fallback) {
  if (!kernel_.presets) return {};
  std::string deleted_name;
  Json fallback;
  {
    std::lock_guard lock(kernel_.presets->lock);
    PresetStore& store = kernel_.presets->store;
    store.hosting_presets = ensure_presets_initialized(&store);
    Json& list = store.hosting_presets;
    if (list.size() <= 1) return {false, "至少保留一个配置方案", "warn"};
    Json* active = active_in(store);
    if (!active) return {};
    const Json deleted_id = (*active)["id"];
    deleted_name = active->value("name", std::string());
    Json kept = Json::array();
    for (const Json& p : list)
      if (p.value("id", Json()) != deleted_id) kept.push_back(p);
    list = kept;
    fallback = list.front();
    store.hosting_active_preset = fallback["id"];
    if (!store.hosting_account_presets.is_object()) store.hosting_account_presets = Json::object();
    std::vector<std::string> dropped;
    for (const auto& [key, id] : store.hosting_account_presets.items())
      if (id == deleted_id) dropped.push_back(key);
    for (const auto& key : dropped) store.hosting_account_presets.erase(key);
  }
  _apply_preset_to_host(fallback);
  if (show_fallback) show_fallback();
  if (kernel_.presets->save_settings) kernel_.presets->save_settings();
  _sync_preset_to_engines(common::python_text(fallback["id"]));
  kernel_.changed();
  const std::string fallback_name = fallback.value("name", std::string());
  kernel_.log("已删除配置方案「" + deleted_name + "」，原绑定账号已切回「" + fallback_name + "」");
  return {true, "已删除「" + deleted_name + "」", "ok"};
}

void PresetBinding::_sync_preset_to_engines(std::string_view preset_id, const PresetChange& change) {
  std::optional<Json> preset;
  {
    const Json list = _presets_snapshot();
    if (list.empty()) return;
    for (const Json& p : list)
      if (common::python_text(p.value("id", Json())) == preset_id) preset = p;
  }
  if (!preset) return;
  bool self_hosts = false;
  {
    std::lock_guard guard(kernel_.lock());
    self_hosts = !kernel_.accounts().empty();
  }
  const std::string id(preset_id);
  auto uses = [&](const Reach& host, const AccountEntry& entry) {
    const std::optional<Json> bound = host.binding._preset_for_account(&entry);
    return bound && common::python_text(bound->value("id", Json())) == id;
  };
  push_to(host_.push_hosts(self_hosts), [&](const Reach& host) {
    std::vector<AccountEntry> matching;
    for (const AccountEntry& entry : host.kernel.accounts())
      if (uses(host, entry)) matching.push_back(entry);
    if (matching.empty()) return;
    auto& off = change.turned_off;
    if (host.kernel.active_account() && uses(host, *host.kernel.active_account())) {
      host.binding._apply_preset_to_host(*preset);
      rota_engine::AccountContext& c = host.kernel.active();
      for (const auto& key : change.turned_on) c._last_run.erase(key);
      if (std::find(off.begin(), off.end(), "autojoin") != off.end()) c._retry_at.erase("mining");
      if (change.intel_reopened) {
        c.completed.erase("intel");
        c._retry_at.erase("intel");
      }
      if (!off.empty()) host.stop_disabled_session();
    }
    for (const AccountEntry& entry : matching) {
      const std::shared_ptr<rota_engine::AccountContext> saved = host.kernel.stored_context(entry);
      if (!saved) continue;
      for (const auto& key : change.turned_on) saved->_last_run.erase(key);
      if (change.intel_reopened) {
        saved->completed.erase("intel");
        saved->_retry_at.erase("intel");
      }
    }
    std::vector<std::string> wake = change.turned_on;
    const Json switches = switches_of(preset);
    auto add = [&wake](const char* key) {
      if (std::find(wake.begin(), wake.end(), key) == wake.end()) wake.emplace_back(key);
    };
    if (change.added_train && truthy_switch(switches, "train")) add("train");
    if (change.intel_reopened && truthy_switch(switches, "intel")) add("intel");
    if (!wake.empty()) host.wake(wake);
  });
  kernel_.changed();
}

void PresetBinding::_sync_accounts_to_preset(const std::vector<AccountEntry>& targets,
                                             const std::map<std::string, std::optional<Json>>& prev_map,
                                             const Json& new_preset) {
  std::set<std::string> target_keys;
  for (const auto& t : targets) target_keys.insert(account_ckey(t));
  bool self_hosts = false;
  {
    std::lock_guard guard(kernel_.lock());
    self_hosts = !kernel_.accounts().empty();
  }
  const Json new_switches = switches_of(new_preset);
  auto old_switches = [&](const std::string& key) {
    auto it = prev_map.find(key);
    return it == prev_map.end() ? Json::object() : switches_of(it->second);
  };
  auto on_keys = [&](const Json& before) {
    std::vector<std::string> keys;
    for (const auto& [key, v] : new_switches.items())
      if (truthy_switch(new_switches, key) && !truthy_switch(before, key)) keys.push_back(key);
    return keys;
  };
  push_to(host_.push_hosts(self_hosts), [&](const Reach& host) {
    std::vector<std::string> woken;
    bool any = false;
    for (const AccountEntry& entry : host.kernel.accounts()) {
      const std::string key = account_ckey(entry);
      if (!target_keys.count(key)) continue;
      any = true;
      for (const auto& k : on_keys(old_switches(key))) {
        if (std::find(woken.begin(), woken.end(), k) == woken.end()) woken.push_back(k);
        if (const auto saved = host.kernel.stored_context(entry)) saved->_last_run.erase(k);
      }
    }
    if (!any) return;
    if (host.kernel.active_account() && target_keys.count(account_ckey(*host.kernel.active_account()))) {
      const Json before = old_switches(account_ckey(*host.kernel.active_account()));
      host.binding._apply_preset_to_host(new_preset);
      rota_engine::AccountContext& c = host.kernel.active();
      for (const auto& k : on_keys(before)) c._last_run.erase(k);
      if (truthy_switch(before, "autojoin") && !truthy_switch(new_switches, "autojoin")) c._retry_at.erase("mining");
      bool turned_off = false;
      for (const auto& [k, v] : before.items())
        if (truthy_switch(before, k) && !truthy_switch(new_switches, k)) turned_off = true;
      if (turned_off) host.stop_disabled_session();
    }
    if (!woken.empty()) host.wake(woken);
  });
}

common::TaskResult PresetBinding::_assign_account_preset(std::string_view title, std::string_view preset_name) {
  if (!kernel_.presets) return {false, ""};
  std::optional<Json> preset;
  {
    std::lock_guard lock(kernel_.presets->lock);
    kernel_.presets->store.hosting_presets = ensure_presets_initialized(&kernel_.presets->store);
    preset = preset_by_name(presets_list(&kernel_.presets->store), preset_name);
  }
  if (!preset) return {false, ""};
  std::optional<AccountEntry> entry;
  for (const HostedEntry& row : host_.table_entries())
    if (shown_title(row.entry) == title) {
      entry = host_.exceptions._exception_account(row.entry);
      break;
    }
  if (!entry) return {false, ""};
  const std::optional<Json> before = _preset_for_account(&*entry);
  if (before && before->value("id", Json()) == preset->value("id", Json())) return {false, ""};
  _bind_account_preset(*entry, common::python_text((*preset)["id"]));
  _sync_accounts_to_preset({*entry}, {{account_ckey(*entry), before}}, *preset);
  kernel_.changed();
  kernel_.log("账号「" + std::string(title) + "」已改用配置方案「" + preset->value("name", std::string()) + "」");
  return {true, ""};
}

common::TaskResult PresetBinding::_assign_window_preset(long long hwnd, std::string_view preset_name) {
  if (preset_name == "整窗套用" || !kernel_.presets) return {false, ""};
  std::optional<Json> preset;
  {
    std::lock_guard lock(kernel_.presets->lock);
    kernel_.presets->store.hosting_presets = ensure_presets_initialized(&kernel_.presets->store);
    preset = preset_by_name(presets_list(&kernel_.presets->store), preset_name);
  }
  if (!preset) return {false, ""};
  std::vector<AccountEntry> targets;
  for (const HostedEntry& row : host_.table_entries())
    if (row.entry.hwnd == hwnd) targets.push_back(host_.exceptions._exception_account(row.entry));
  if (targets.empty()) return {false, ""};
  std::map<std::string, std::optional<Json>> before;
  for (const auto& t : targets) before[account_ckey(t)] = _preset_for_account(&t);
  const std::string id = common::python_text((*preset)["id"]);
  std::vector<std::string> identities;
  for (const auto& t : targets) identities.push_back(account_identity(host_.exceptions._exception_entry(t)));
  {
    std::lock_guard lock(kernel_.presets->lock);
    for (std::size_t i = 0; i < targets.size(); ++i)
      bind_account_preset(&kernel_.presets->store, &targets[i], identities[i], id);
  }
  if (kernel_.presets->save_settings) kernel_.presets->save_settings();
  _sync_accounts_to_preset(targets, before, *preset);
  kernel_.changed();
  const std::string window = targets.front().title.empty() ? "窗口" + std::to_string(hwnd) : targets.front().title;
  kernel_.log("窗口「" + window + "」下 " + std::to_string(targets.size()) + " 个账号已全部套用方案「" +
              preset->value("name", std::string()) + "」");
  return {true, ""};
}

void PresetBinding::_apply_preset_to_host(const Json& preset) { kernel_.take_preset(preset); }

std::optional<Json> PresetBinding::_preset_for_account(const AccountEntry* account) {
  if (!kernel_.presets) return std::nullopt;
  std::optional<AccountEntry> chosen;
  {
    std::lock_guard guard(kernel_.lock());
    if (account)
      chosen = *account;
    else
      chosen = kernel_.active_account();
  }
  // The page looks at the running engine's entry: that engine may have read
  // the game account id the page does not know yet, or a newer one.
  std::optional<HostedEntry> live;
  if (chosen) live = host_.exceptions._exception_entry(*chosen);
  const std::string identity = live ? account_identity(*live) : std::string();
  std::lock_guard lock(kernel_.presets->lock);
  return preset_for_account(&kernel_.presets->store, live ? &live->entry : nullptr, identity);
}

void PresetBinding::_bind_account_preset(const AccountEntry& account, std::string_view preset_id) {
  if (!kernel_.presets) return;
  const std::string identity = account_identity(host_.exceptions._exception_entry(account));
  {
    std::lock_guard lock(kernel_.presets->lock);
    bind_account_preset(&kernel_.presets->store, &account, identity, preset_id);
  }
  if (kernel_.presets->save_settings) kernel_.presets->save_settings();
}

bool PresetBinding::has_presets() const {
  if (!kernel_.presets) return false;
  std::lock_guard lock(kernel_.presets->lock);
  return presets_list(&kernel_.presets->store) != nullptr;
}

PresetBinding::Host HostingController::binding_host() {
  return {identities, exceptions, [this] { return _account_table_entries(); },
          [this](bool self_hosts) {
            std::vector<PresetBinding::Reach> out;
            const auto engines = _live_engines();
            for (const auto& e : engines)
              if (e) out.push_back(e->binding_reach(e));
            if (engines.empty() && self_hosts) out.push_back(binding_reach(nullptr));
            return out;
          }};
}

PresetBinding::Reach HostingController::binding_reach(std::shared_ptr<void> keep) {
  return {*kernel_,
          binding,
          [this] { _stop_disabled_session(); },
          [this](const std::vector<std::string>& keys) { _wake_enabled_switches(*this, keys); },
          [this] { return _hosting_title(); },
          std::move(keep)};
}

}  // namespace frontdesk::hosting
