#pragma once
// Everything the hosting controller knows about one hosted account. The
// controller keeps one per context key and holds a shared pointer to the
// active one; activating an account swaps that pointer under the state lock.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/claim_record.h"
#include "autopilot/queue_item.h"
#include "autopilot/run_state.h"
#include "diurnal_board/daily_page.h"

namespace rota_engine {

using Json = nlohmann::ordered_json;

// A day key (year, day of the year from 1) or a slot key (year, day, hour).
// Only ever compared for equality; stored as a JSON array.
using SlotKey = std::vector<long long>;

// A stored day or slot key as it compares with a key: each part a whole
// number, true and false 1 and 0, 2025.0 the same as 2025; none for an array
// of a few parts no key can equal (a fraction, a text) or no array of them.
std::optional<SlotKey> stored_slot(const Json& v);

using autopilot::ClaimRecord;

// Retry times by task key or run mode, in the order each was first set:
// retries due at one moment are told in that order. Copies are assigned
// anew, since the keys of the stored pairs cannot be assigned to.
struct RetryTimes : nlohmann::ordered_map<std::string, double> {
  using ordered_map::ordered_map;
  RetryTimes() = default;
  RetryTimes(const RetryTimes&) = default;
  RetryTimes(RetryTimes&&) = default;
  RetryTimes& operator=(const RetryTimes& other) {
    if (this != &other) {
      clear();
      for (const auto& entry : other) emplace_back(entry);
    }
    return *this;
  }
  RetryTimes& operator=(RetryTimes&&) = default;
  ~RetryTimes() = default;
};

struct AccountContext {
  autopilot::RunState host_state = autopilot::RunState::idle;
  std::string host_msg = "等待首次扫描";
  Json host_profile = Json::object();
  Json host_resources = Json::array();
  autopilot::QueueItems host_town;
  autopilot::QueueItems host_wild;
  Json host_daily_progress = Json::object();
  diurnal_board::DailyTaskItems host_daily_tasks;
  ClaimRecord host_claim;
  std::map<std::string, double> _last_run;
  std::vector<std::string> _pending_tasks;
  double _daily_done_until = 0;
  double _daily_checked_at = 0;
  std::optional<double> _daily_refresh_deadline;
  std::map<std::string, double> _training_timers;
  std::set<std::string> _timer_rechecks;
  std::optional<double> _explore_claimed_at;
  // Done marks: task key to the day or slot it was last done in (the task
  // table says which).
  std::map<std::string, SlotKey, std::less<>> completed;
  Json _bear_done_slot;                   // the bear hunt schedule's own slot value; null: none
  Json _beast_launched = Json::object();  // {day, count}
  bool _account_blocked = false;
  bool _needs_scan = true;
  RetryTimes _retry_at;
  int _scan_failures = 0;
  std::shared_ptr<void> _hosting_miner;  // the mining module's worker, kept between sessions
  Json _intel_recall_state = Json::object();
  double _idle_until = 0;
  std::string _resume_task;
  double _gift_next = 0;
  int _switch_failures = 0;
  Json _bear_prep_slot;  // as _bear_done_slot
  double _recover_at = 0;
  long long _recovery_delay = 0;
  bool _pending_kicked_reconnect = false;
  std::optional<std::string> _beast_last_reason;
  Json _donate_tech = Json::object();
  Json _shopbuy_stats = Json::object();

  std::optional<SlotKey> completed_in(std::string_view task) const;
  bool done_in(std::string_view task, const SlotKey& slot) const;
  // A due daily read starts afresh: the daily list goes, and of the
  // progress record only the tasks' own times and the readings that
  // outlive a day's read stay.
  void start_daily_read();

  // The field names in declaration order, the done marks of `completed`
  // under their stored names.
  static const std::array<std::string_view, 46>& field_names();
};

// Writes the persisted subset of `ctx` into `entry` (an account's record of
// the daily state file), replacing the known keys and keeping every other
// key. Day and slot keys are arrays, an unset value is null; `_gift_next`
// goes in as the retry time "gifts".
void write_daily_state(const AccountContext& ctx, Json& entry, double saved_at);
// Restores the persisted subset from a stored record. A key that is missing
// or of the wrong kind leaves the context's value as it is.
void read_daily_state(const Json& entry, AccountContext& ctx);

}  // namespace rota_engine
