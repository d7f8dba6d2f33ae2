// The daily state records of hosting_daily_state.json, the remembered
// donation choice, and the role lists read in game.
#include <algorithm>

#include <fmt/format.h>

#include "autopilot/roles.h"
#include "common/clock.h"
#include "common/json_values.h"
#include "hosting/hosting_controller.h"
#include "runtime/error_log.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;
using rota_engine::SlotKey;

namespace {

std::optional<SlotKey> slot_from(const Json& v) { return rota_engine::stored_slot(v); }

// A stored time: a finite number, true and false as 1 and 0.
std::optional<double> finite_of(const Json& v) {
  const std::optional<double> d = common::json_number(v);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

bool is_retry_key(std::string_view key) {
  const autopilot::TaskFacts* row = autopilot::task_facts(key);
  return row && row->retry_persists;
}

// The kept task whose done mark the file stores under this field name.
const autopilot::TaskFacts* kept_task_of(std::string_view field) {
  for (const autopilot::TaskFacts* row : autopilot::KEPT_TASKS)
    if (row->state_field == field) return row;
  return nullptr;
}

std::string label_of(std::string_view key) {
  auto label = task_label(key);
  return label ? std::string(*label) : std::string(key);
}

std::string title_key(const HostedEntry& known) {
  std::string kingdom, name;
  if (known.role) {
    kingdom = known.role->kingdom.value_or("");
    name = autopilot::role_key_name(known.role->name);
  }
  return "title:" + known.entry.title + "|" + kingdom + ":" + name;
}

// A record with no mark of the day: no slot, no time, no retry, no memory.
bool holds_nothing(const Json& record) {
  for (const auto& [name, value] : record["fields"].items())
    if (!value.is_null() && !(value.is_number() && value.get<double>() == 0)) return false;
  return record["retry"].empty() && !record.contains("gifts") && !record.contains("donate_tech") &&
         !record.contains("shopbuy_stats");
}

}  // namespace

// ---- the record key --------------------------------------------------------------

std::string DailyStateStore::_daily_state_key(const AccountEntry* account, std::string_view identity) {
  std::lock_guard guard(kernel_.lock());
  const AccountEntry entry = account ? *account : kernel_.active_account().value_or(AccountEntry{});
  const HostedEntry known = host_.identities.hosted_entry(entry);
  const std::string id = !identity.empty() ? std::string(identity) : known.game_account_id;
  if (!id.empty()) return "id:" + id;
  return title_key(known);
}

// ---- persist ---------------------------------------------------------------------

DailyStateStore::Host HostingController::daily_host() {
  return {identities, *engine_, [this] { return _hosting_title(); }};
}

void HostingController::_persist_daily_state() { daily._persist_daily_state(); }

void DailyStateStore::_persist_daily_state() {
  if (persist_fn) {
    persist_fn();
    return;
  }
  std::string key;
  Json record = Json::object();
  const double now = common::now();
  bool keep_existing = false;
  {
    std::lock_guard guard(kernel_.lock());
    if (!kernel_.active_account()) return;
    const AccountContext& c = kernel_.active();
    Json fields = Json::object();
    for (const autopilot::TaskFacts* row : autopilot::KEPT_TASKS) {
      const auto slot = c.completed_in(row->key);
      fields[std::string(row->state_field)] = slot ? Json(*slot) : Json(nullptr);
    }
    fields["_explore_claimed_at"] = c._explore_claimed_at ? Json(*c._explore_claimed_at) : Json(nullptr);
    fields["_daily_done_until"] = c._daily_done_until;
    Json retry = Json::object();
    for (const auto& [k, at] : c._retry_at)
      if (is_retry_key(k) && at > now) retry[k] = at;
    record["fields"] = std::move(fields);
    record["retry"] = std::move(retry);
    record["saved_at"] = now;
    record["label"] = host_.title();
    if (c._gift_next > now) record["gifts"] = c._gift_next;
    if (c._donate_tech.is_object() && !c._donate_tech.empty()) record["donate_tech"] = c._donate_tech;
    if (c._shopbuy_stats.is_object() && !c._shopbuy_stats.empty()) record["shopbuy_stats"] = c._shopbuy_stats;
    key = _daily_state_key();
    // Before the account was identified and its record read back, an empty
    // context is no news: written over the record on file, it would erase
    // the day's marks there. That record stays; the file is rewritten.
    const bool restored = host_.identities.daily_restored(*kernel_.active_account());
    keep_existing = !restored && holds_nothing(record);
  }
  // The state lock is released first: the file lock is never held under it
  // waiting for another engine's write.
  std::lock_guard save(save_lock_);
  // Nothing of this account's to save again: a failure waits for its next run.
  if (keep_existing) {
    persist_daily_record(key, record, now, true, true);
    return;
  }
  // Every failed save is told; only the retries of the tick are quiet.
  const bool pending = !unsaved_.empty();
  if (persist_daily_record(key, record, now, true)) {
    unsaved_.erase(key);
    // The folder takes writes again: the others follow on the next tick.
    if (!unsaved_.empty()) retry_at_ = 0;
  } else {
    unsaved_[key] = std::move(record);
    if (!pending) retry_at_ = now;
  }
}

void DailyStateStore::_retry_daily_state() {
  std::lock_guard save(save_lock_);
  if (unsaved_.empty()) return;
  const double now = common::now();
  if (now < retry_at_) return;
  for (auto it = unsaved_.begin(); it != unsaved_.end();) {
    // Saved now: the record is still the account's latest, so its age counts from here.
    Json record = it->second;
    record["saved_at"] = now;
    if (persist_daily_record(it->first, record, now, false))
      it = unsaved_.erase(it);
    else
      ++it;
  }
  if (!unsaved_.empty()) retry_at_ = now + SAVE_RETRY_INTERVAL;
}

void DailyStateStore::_take_unsaved(DailyStateStore& from) {
  if (&from == this) return;
  std::scoped_lock both(save_lock_, from.save_lock_);
  if (from.unsaved_.empty()) return;
  for (auto& [key, u] : from.unsaved_) unsaved_.insert_or_assign(key, std::move(u));
  from.unsaved_.clear();
  retry_at_ = 0;
}

std::size_t DailyStateStore::unsaved_count() const {
  std::lock_guard save(save_lock_);
  return unsaved_.size();
}

// ---- restore ---------------------------------------------------------------------

void DailyStateStore::_restore_daily_state(std::string_view identity) {
  std::lock_guard guard(kernel_.lock());
  if (!kernel_.active_account()) return;
  const AccountEntry account = *kernel_.active_account();
  if (!host_.identities.mark_daily_restored(account)) return;
  const Json data = read_daily_state();
  auto record_at = [&data](const std::string& key) -> const Json* {
    auto it = data.find(key);
    return it == data.end() || !it->is_object() || it->empty() ? nullptr : &*it;
  };
  // A record written before the id was known stands under the title key.
  const Json* found = record_at(identity.empty() ? _daily_state_key(&account) : "id:" + std::string(identity));
  if (!found) found = record_at(title_key(host_.identities.hosted_entry(account)));
  if (!found) return;
  const Json& rec = *found;

  AccountContext& c = kernel_.active();
  const double now = common::now();
  std::vector<std::string> restored;
  const SlotKey call_day = host_.policy._call_day(now);

  if (auto f = rec.find("fields"); f != rec.end() && f->is_object()) {
    for (auto e = f->begin(); e != f->end(); ++e) {
      const std::string& name = e.key();
      const Json& value = e.value();
      if (value.is_null()) continue;
      if (const autopilot::TaskFacts* row = kept_task_of(name)) {
        auto slot = slot_from(value);
        if (!slot || *slot != host_.policy._done_slot(row->done, now)) continue;
        restored.push_back(label_of(row->key));
        c.completed[std::string(row->key)] = std::move(*slot);
      } else if (name == "_daily_done_until") {
        auto t = finite_of(value);
        if (!t || *t <= now) continue;
        restored.push_back("每日奖励");
        c._daily_done_until = *t;
      } else if (name == "_explore_claimed_at") {
        auto t = finite_of(value);
        if (!t || (c._explore_claimed_at && *c._explore_claimed_at >= *t)) continue;
        c._explore_claimed_at = *t;
      }
    }
  }
  if (auto r = rec.find("retry"); r != rec.end() && r->is_object()) {
    for (auto e = r->begin(); e != r->end(); ++e) {
      auto t = finite_of(e.value());
      if (!is_retry_key(e.key()) || !t || *t <= now) continue;
      double& held = c._retry_at[e.key()];
      held = std::max(held, *t);
      restored.push_back(label_of(e.key()));
    }
  }
  if (auto g = rec.find("gifts"); g != rec.end())
    if (auto t = finite_of(*g); t && *t > now) {
      c._gift_next = *t;
      restored.push_back(label_of("gifts"));
    }
  if (auto d = rec.find("donate_tech");
      d != rec.end() && d->is_object() && !d->empty() && (!c._donate_tech.is_object() || c._donate_tech.empty()))
    c._donate_tech = *d;
  if (auto s = rec.find("shopbuy_stats");
      s != rec.end() && s->is_object() && !s->empty() && (!c._shopbuy_stats.is_object() || c._shopbuy_stats.empty())) {
    Json stats = *s;
    if (slot_from(stats.value("day", Json())) != call_day) {
      stats["day"] = call_day;
      stats["today_teleports"] = 0;
      stats["today_commander_exp"] = 0;
    }
    c._shopbuy_stats = std::move(stats);
  }
  if (restored.empty()) return;
  std::vector<std::string> unique;
  for (auto& l : restored)
    if (std::find(unique.begin(), unique.end(), l) == unique.end()) unique.push_back(l);
  kernel_.log("已读取上次记录：今天/本周期已完成「" + common::join(unique, "、") + "」，这次不再重复检查");
}

// ---- donation choice -----------------------------------------------------------------

Json DailyStateStore::_get_persisted_donate_tech() {
  std::lock_guard guard(kernel_.lock());
  AccountContext& c = kernel_.active();
  if (c._donate_tech.is_object() && !c._donate_tech.empty()) return c._donate_tech;
  if (!donate_memory) return Json::object();
  const std::string key = _daily_state_key();
  Json val;
  {
    std::lock_guard lock(donate_memory->lock);
    const Json& store = donate_memory->hosting_donate_tech;
    if (!store.is_object()) return Json::object();
    val = store.value(key, Json());
    if (!val.is_object() && kernel_.active_account()) {
      const HostedEntry known = host_.identities.hosted_entry(*kernel_.active_account());
      if (!known.game_account_id.empty()) val = store.value(title_key(known), Json());
    }
  }
  if (!val.is_object() || val.empty()) return Json::object();
  c._donate_tech = val;
  return val;
}

void DailyStateStore::_set_persisted_donate_tech(const Json& tech) {
  const Json val = tech.is_object() && !tech.empty() ? tech : Json::object();
  std::string key;
  {
    std::lock_guard guard(kernel_.lock());
    kernel_.active()._donate_tech = val;
    if (!donate_memory) return;
    key = _daily_state_key();
  }
  bool changed = false;
  {
    std::lock_guard lock(donate_memory->lock);
    Json& store = donate_memory->hosting_donate_tech;
    if (!store.is_object()) store = Json::object();
    if (!val.empty()) {
      changed = !store.contains(key) || store[key] != val;
      store[key] = val;
    } else {
      changed = store.contains(key);
      store.erase(key);
    }
  }
  if (changed && donate_memory->save_settings) donate_memory->save_settings();
}

// ---- role lists ------------------------------------------------------------------------

// The saved lists and the settings file are the UI thread's: a session
// thread hands what it found over and goes on without waiting.
void HostingController::_on_roles_found(const AccountEntry& account, const RoleList& roles,
                                        std::optional<ProfileRecord> profile) {
  if (!profile) {
    std::lock_guard guard(_state_guard());
    const Json& p = active().host_profile;
    ProfileRecord rec;
    if (p.is_object()) {
      if (p.contains("name") && p["name"].is_string()) rec.name = p["name"].get<std::string>();
      if (p.contains("kingdom") && p["kingdom"].is_string()) rec.kingdom = p["kingdom"].get<std::string>();
    }
    profile = rec;
  }
  if (services.post_ui && services.scheduler && !services.scheduler->on_ui_thread()) {
    std::weak_ptr<int> life = life_;
    services.post_ui([this, life, account, roles, profile] {
      if (life.lock()) _on_roles_found(account, roles, profile);
    });
    return;
  }
  if (!kernel_->presets) return;
  const std::string store_key = role_store_key(account);
  const std::optional<std::string> package_key =
      account.package.empty() ? std::nullopt : std::optional<std::string>(account.title + "@" + account.package);
  const std::string ident = identities.hosted_entry(account).game_account_id;

  RoleList found = roles;
  std::vector<std::size_t> online;
  for (std::size_t i = 0; i < found.size(); ++i)
    if (found[i].current.value_or(false) && autopilot::kingdom_same(found[i].kingdom, profile->kingdom) &&
        autopilot::names_match(found[i].name, profile->name))
      online.push_back(i);
  if (!ident.empty() && online.size() == 1) found[online.front()].account = ident;

  auto roles_of = [](const Json& store, const std::string& key) {
    RoleList out;
    if (!store.contains(key) || !store[key].is_object()) return out;
    const Json& rec = store[key];
    if (!rec.contains("roles") || !rec["roles"].is_array()) return out;
    for (const auto& r : rec["roles"]) out.push_back(autopilot::role_from_json(r));
    return out;
  };
  auto list_json = [](const RoleList& list) {
    Json arr = Json::array();
    for (const auto& r : list) arr.push_back(autopilot::role_json(r));
    return arr;
  };
  RoleList merged;
  long long before = 0, after = 0;
  {
    std::lock_guard lock(kernel_->presets->lock);
    Json& store = kernel_->presets->hosting_roles;
    if (!store.is_object()) store = Json::object();
    RoleList old = roles_of(store, store_key);
    if (old.empty() && package_key && *package_key != store_key) old = roles_of(store, *package_key);
    merged = merge_role_lists(old, found);
    for (const auto& r : old) before += r.selected.value_or(false) ? 1 : 0;
    for (const auto& r : merged) after += r.selected.value_or(false) ? 1 : 0;
    store[store_key] = Json{{"roles", list_json(merged)}};
    if (package_key && *package_key != store_key && store.contains(*package_key) && store[*package_key].is_object())
      store[*package_key] = Json{{"roles", list_json(merged)}};
  }
  if (before >= 2 && after < 2)
    log(fmt::format("[错误] 多号：「{}」勾选的角色从 {} 个变成 {} 个，将不再轮换，请打开「账号扫描」检查", store_key,
                    before, after));
  try {
    if (kernel_->presets->save_settings) kernel_->presets->save_settings();
  } catch (const std::exception& e) {
    error_log().record(std::string("保存角色名单失败：") + e.what());
  }
  std::string line = fmt::format("多号：已更新角色名单（{} 个）", merged.size());
  if (merged.size() > 1) line += "，点账号表里的「账号扫描」按钮勾选要轮流托管的角色";
  log(line);
}

}  // namespace frontdesk::hosting
