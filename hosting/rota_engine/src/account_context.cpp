#include "rota_engine/account_context.h"

#include <algorithm>
#include <cmath>

#include "autopilot/task_table.h"
#include "common/whole_numbers.h"

namespace rota_engine {

const std::array<std::string_view, 46>& AccountContext::field_names() {
  // The ten done marks are named by their stored names; each is the entry
  // of `completed` under its task's key.
  static const std::array<std::string_view, 46> names = {
      "host_state",
      "host_msg",
      "host_profile",
      "host_resources",
      "host_town",
      "host_wild",
      "host_daily_progress",
      "host_daily_tasks",
      "host_claim",
      "_last_run",
      "_pending_tasks",
      "_daily_done_until",
      "_daily_checked_at",
      "_daily_refresh_deadline",
      "_training_timers",
      "_timer_rechecks",
      "_explore_claimed_at",
      "_intel_completed_slot",
      "_journey_completed_slot",
      "_call_completed_day",
      "_shop_completed_day",
      "_shopbuy_completed_day",
      "_lab_completed_day",
      "_academy_completed_day",
      "_feast_completed_slot",
      "_bear_done_slot",
      "_beast_completed_day",
      "_autojoin_completed_day",
      "_beast_launched",
      "_account_blocked",
      "_needs_scan",
      "_retry_at",
      "_scan_failures",
      "_hosting_miner",
      "_intel_recall_state",
      "_idle_until",
      "_resume_task",
      "_gift_next",
      "_switch_failures",
      "_bear_prep_slot",
      "_recover_at",
      "_recovery_delay",
      "_pending_kicked_reconnect",
      "_beast_last_reason",
      "_donate_tech",
      "_shopbuy_stats",
  };
  return names;
}

std::optional<SlotKey> AccountContext::completed_in(std::string_view task) const {
  auto it = completed.find(task);
  if (it == completed.end()) return std::nullopt;
  return it->second;
}

bool AccountContext::done_in(std::string_view task, const SlotKey& slot) const {
  auto it = completed.find(task);
  return it != completed.end() && it->second == slot;
}

namespace {

// Progress readings besides the tasks' own times that outlive a daily read.
constexpr std::array<std::string_view, 15> DAILY_KEEP = {
    "daily_badge",    "intel_badge",        "explore_badge",          "pet_probe_until",
    "pet_weak_until", "petskill",           "petskill_musk_active",   "stamina",
    "stamina_at",     "stamina_wait_until", "stamina_resume_target",  "march_queue",
    "march_queue_at", "_empty_rechecks",    "_feast_sidebar_unlocked"};

bool outlives_daily_read(std::string_view key) {
  if (std::find(DAILY_KEEP.begin(), DAILY_KEEP.end(), key) != DAILY_KEEP.end()) return true;
  return std::any_of(autopilot::TASK_TABLE.begin(), autopilot::TASK_TABLE.end(), [&](const autopilot::TaskFacts& row) {
    return !row.progress_key.empty() && row.progress_key == key;
  });
}

}  // namespace

void AccountContext::start_daily_read() {
  Json kept = Json::object();
  if (host_daily_progress.is_object())
    for (const auto& [key, value] : host_daily_progress.items())
      if (outlives_daily_read(key)) kept[key] = value;
  host_daily_progress = std::move(kept);
  host_daily_tasks.clear();
}

namespace {

std::optional<double> finite_number(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// A stored key, or none for null; anything else is not one.
std::optional<std::optional<SlotKey>> read_slot(const Json& v) {
  if (v.is_null()) return std::optional<SlotKey>{};
  if (auto key = stored_slot(v)) return std::optional<SlotKey>{std::move(*key)};
  return std::nullopt;
}

}  // namespace

std::optional<SlotKey> stored_slot(const Json& v) {
  if (!v.is_array() || v.empty() || v.size() > 4) return std::nullopt;
  SlotKey key;
  for (const auto& part : v) {
    std::optional<long long> n;
    if (part.is_number_float()) {
      // A whole real below 2^63 in size; past it no key part is that large.
      const double d = part.get<double>();
      if (std::trunc(d) == d && std::fabs(d) < 9223372036854775808.0) n = static_cast<long long>(d);
    } else {
      n = common::json_stored_int(part);
    }
    if (!n) return std::nullopt;
    key.push_back(*n);
  }
  return key;
}

void write_daily_state(const AccountContext& ctx, Json& entry, double saved_at) {
  if (!entry.is_object()) entry = Json::object();
  for (const autopilot::TaskFacts* row : autopilot::KEPT_TASKS) {
    const auto slot = ctx.completed_in(row->key);
    entry[std::string(row->state_field)] = slot ? Json(*slot) : Json(nullptr);
  }
  entry["_explore_claimed_at"] = ctx._explore_claimed_at ? Json(*ctx._explore_claimed_at) : Json(nullptr);
  entry["_daily_done_until"] = ctx._daily_done_until;
  Json& retry = entry["_retry_at"];
  if (!retry.is_object()) retry = Json::object();
  for (const auto& row : autopilot::TASK_TABLE) {
    if (!row.retry_persists) continue;
    const std::string key(row.key);
    if (auto it = ctx._retry_at.find(key); it != ctx._retry_at.end())
      retry[key] = it->second;
    else
      retry.erase(key);
  }
  retry["gifts"] = ctx._gift_next;
  entry["_donate_tech"] = ctx._donate_tech;
  entry["_shopbuy_stats"] = ctx._shopbuy_stats;
  entry["saved_at"] = saved_at;
}

void read_daily_state(const Json& entry, AccountContext& ctx) {
  if (!entry.is_object()) return;
  for (const autopilot::TaskFacts* row : autopilot::KEPT_TASKS) {
    auto it = entry.find(std::string(row->state_field));
    if (it == entry.end()) continue;
    if (auto slot = read_slot(*it)) {
      if (*slot)
        ctx.completed[std::string(row->key)] = std::move(**slot);
      else
        ctx.completed.erase(std::string(row->key));
    }
  }
  if (auto it = entry.find("_explore_claimed_at"); it != entry.end()) {
    if (it->is_null())
      ctx._explore_claimed_at.reset();
    else if (auto t = finite_number(*it))
      ctx._explore_claimed_at = *t;
  }
  if (auto it = entry.find("_daily_done_until"); it != entry.end()) {
    if (auto t = finite_number(*it)) ctx._daily_done_until = *t;
  }
  if (auto it = entry.find("_retry_at"); it != entry.end() && it->is_object()) {
    for (const auto& row : autopilot::TASK_TABLE) {
      if (!row.retry_persists) continue;
      auto r = it->find(std::string(row.key));
      if (r == it->end()) continue;
      if (auto t = finite_number(*r)) ctx._retry_at[std::string(row.key)] = *t;
    }
    if (auto g = it->find("gifts"); g != it->end()) {
      if (auto t = finite_number(*g)) ctx._gift_next = *t;
    }
  }
  if (auto it = entry.find("_donate_tech"); it != entry.end() && it->is_object()) ctx._donate_tech = *it;
  if (auto it = entry.find("_shopbuy_stats"); it != entry.end() && it->is_object()) ctx._shopbuy_stats = *it;
}

}  // namespace rota_engine
