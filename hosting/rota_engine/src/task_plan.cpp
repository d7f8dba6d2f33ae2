#include "rota_engine/task_plan.h"

#include <algorithm>

#include "autopilot/sidebar_readiness.h"
#include "autopilot/task_table.h"
#include "common/json_values.h"
#include "common/text.h"
#include "common/whole_numbers.h"

namespace rota_engine {

namespace {

// A time the sessions recorded; none when unset or zero.
std::optional<double> progress_time(const Json& p, std::string_view key) {
  if (!p.is_object()) return std::nullopt;
  auto it = p.find(std::string(key));
  if (it == p.end() || !it->is_number()) return std::nullopt;
  const double t = it->get<double>();
  if (t == 0) return std::nullopt;
  return t;
}

bool progress_flag(const Json& p, const char* key) {
  return p.is_object() && p.contains(key) && common::json_truthy(p[key]);
}

bool listed(const std::vector<std::string>& list, std::string_view key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

std::string squeezed(const std::string& status) {
  static const common::Regex ws(R"(\s+)");
  return ws.sub("", status);
}

std::vector<std::string> words_of(const autopilot::TaskFacts& row) {
  std::vector<std::string> words;
  for (std::string_view w : row.sidebar_words)
    if (!w.empty()) words.emplace_back(w);
  return words;
}

constexpr std::array<std::string_view, 5> TRAINING_WORDS = {"空闲", "可领取", "已完成", "完成", "领取"};
constexpr std::array<std::string_view, 4> CLAIMABLE_WORDS = {"可领取", "已完成", "完成", "领取"};
constexpr std::array<std::string_view, 3> DISPATCH_WORDS = {"空闲", "可寻宝", "可派遣"};

}  // namespace

bool plan_on(const PlanFacts& f, std::string_view key) { return f.enabled.find(key) != f.enabled.end(); }

double plan_retry(const PlanFacts& f, std::string_view key) {
  auto it = f.retry_at.find(std::string(key));
  return it == f.retry_at.end() ? 0.0 : it->second;
}

bool pending_due(const PlanFacts& f, std::string_view key) {
  return plan_on(f, key) && f.now >= plan_retry(f, autopilot::mode_of_task(key));
}

bool any_pending_due(const PlanFacts& f) {
  return std::any_of(f.pending.begin(), f.pending.end(), [&](const std::string& k) { return pending_due(f, k); });
}

bool daily_waits(const PlanFacts& f) { return f.now < f.daily_done_until || f.now - f.daily_checked_at < 120; }

bool gifts_due(const PlanFacts& f, const autopilot::TaskFacts& row) {
  return f.now >= std::max(f.gift_next, plan_retry(f, row.key));
}

bool day_task_due(const PlanFacts& f, const autopilot::TaskFacts& row) {
  return f.now >= plan_retry(f, row.key) && !f.done.count(row.key) && !f.held.count(row.key);
}

PendingPass pass_pending(const PlanFacts& f) {
  using autopilot::OwnTime;
  using autopilot::TaskFacts;
  PendingPass out;
  auto& pending = out.pending;
  pending = f.pending;
  const double now = f.now;
  const Json& progress = f.progress;
  auto is_pending = [&](std::string_view key) { return listed(pending, key); };
  auto push_front = [&](std::string_view key) { pending.emplace(pending.begin(), key); };
  auto on = [&](std::string_view key) { return plan_on(f, key); };
  auto may_join = [&](const TaskFacts& row) { return on(row.key) && !is_pending(row.key); };

  if (f.daily_refresh_deadline && now >= *f.daily_refresh_deadline) {
    out.daily_reset = true;
    for (const TaskFacts& row : autopilot::TASK_TABLE)
      if (row.own_time == OwnTime::daily_refresh && may_join(row)) push_front(row.key);
  }

  for (const TaskFacts& row : autopilot::TASK_TABLE) {
    bool due = false;
    switch (row.own_time) {
      case OwnTime::progress: {
        auto at = progress_time(progress, row.progress_key);
        if (at && row.time_ends_with_entry && f.gone.count(row.key)) {
          out.consumed.emplace_back(row.progress_key);
          at.reset();
        }
        if (at && now >= *at + row.time_grace && may_join(row)) {
          out.consumed.emplace_back(row.progress_key);
          push_front(row.key);
        }
        break;
      }
      case OwnTime::explore_cycle:
        due = now >= plan_retry(f, autopilot::task_mode(row)) &&
              (progress_flag(progress, "explore_sidebar_ready") ||
               (f.explore_claimed_at && now >= *f.explore_claimed_at + f.explore_cycle));
        break;
      case OwnTime::gift_time:
        due = gifts_due(f, row);
        break;
      default:
        break;
    }
    if (row.scan == autopilot::ScanRule::beast) due = f.beast_due;
    // An account whose run was never confirmed finished gets none here.
    if (row.back_each_slot)
      due = !f.stamina_blocked && now >= plan_retry(f, row.key) &&
            (f.retry_at.count(std::string(row.key)) || (f.finished.count(row.key) && !f.done.count(row.key)));
    if (due && may_join(row)) pending.emplace_back(row.key);
  }

  for (const TaskFacts* row : autopilot::SWEEP_TASKS)
    if (on(row->key) && !is_pending(row->key) && day_task_due(f, *row)) pending.emplace_back(row->key);

  // Keys switched off, done for their auto-join day, held for the auto-join
  // rallies or waiting for stamina leave the list.
  std::erase_if(pending, [&](const std::string& key) {
    if (!on(key)) return true;
    const TaskFacts* row = autopilot::task_facts(key);
    if (!row) return false;
    if (row->done == autopilot::DoneBy::autojoin_day && f.done.count(key)) return true;
    if (row->hold == autopilot::Hold::autojoin_first && f.held.count(key)) return true;
    return row->stamina_bound && f.stamina_blocked;
  });

  if (progress_time(progress, "stamina_wait_until")) {
    if (!f.stamina_blocked) {
      out.release_stamina = true;
    } else if (f.companion_due) {
      for (const TaskFacts& row : autopilot::TASK_TABLE) {
        if (!row.restores_stamina || is_pending(row.key)) continue;
        out.consumed.emplace_back(row.progress_key);
        push_front(row.key);
        out.companion_first = true;
      }
    }
  }
  return out;
}

ReadyPick pick_ready(const PlanFacts& f) {
  ReadyPick out;
  auto& pending = out.pending;
  pending = f.pending;
  for (const auto& row : autopilot::TASK_TABLE) {
    if (!row.starts_first) continue;
    if (auto it = std::find(pending.begin(), pending.end(), row.key); it != pending.end()) {
      pending.erase(it);
      pending.emplace(pending.begin(), row.key);
    }
  }
  // A task waits while the one it waits for is queued and may start; the
  // daily claim waits for its done time.
  const auto waits = [&](const autopilot::TaskFacts& row) {
    const std::string_view other = row.waits_for;
    if (!other.empty() && listed(pending, other) && plan_on(f, other) && f.now >= plan_retry(f, other)) return true;
    return row.own_time == autopilot::OwnTime::daily_refresh && daily_waits(f);
  };
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    const std::string& key = *it;
    if (!pending_due(f, key)) continue;
    if (const autopilot::TaskFacts* row = autopilot::task_facts(key); row && waits(*row)) continue;
    out.ready = key;
    pending.erase(it);
    break;
  }
  return out;
}

bool sidebar_rule(const PlanFacts& f, const autopilot::TaskFacts& row, const std::vector<std::string>& words) {
  using autopilot::EntryReady;
  static const common::Regex clock(R"(\d+[:：]\d+)");
  static const common::Regex full_count(R"((\d+)\s*[/／]\s*100(?!\d))");
  const double now = f.now;
  const EntryReady ready = row.entry_ready;
  auto passes = [&](const autopilot::QueueItem& item) {
    const std::string title = item.group + item.name;
    if (!common::contains_any(title, words)) return false;
    if (ready == EntryReady::training)
      for (const auto& [troop, end] : f.training_timers)
        if (common::contains(title, troop) && end > now) return false;
    const std::string status = squeezed(item.status);
    if (ready != EntryReady::pet && ready != EntryReady::full && clock.contains(status)) return false;
    switch (ready) {
      case EntryReady::free:
        return common::contains(status, "免费");
      case EntryReady::full:
        return autopilot::sidebar_full(item.status);
      case EntryReady::training:
        return common::contains_any(status, TRAINING_WORDS);
      case EntryReady::pet:
        if (now < plan_retry(f, row.key)) return false;
        return common::contains_any(status, CLAIMABLE_WORDS) ||
               (common::contains_any(status, DISPATCH_WORDS) &&
                now >= progress_time(f.progress, "pet_weak_until").value_or(0));
      case EntryReady::full_count: {
        auto m = full_count.search(common::replace_all(status, ",", ""));
        return m && common::parse_int_saturated(m->group(1)).value_or(0) >= 100;
      }
      case EntryReady::claimable:
        break;
    }
    return !common::contains_any(status, {"已领取", "已用完"}) && common::contains_any(status, CLAIMABLE_WORDS);
  };
  return std::any_of(f.town.begin(), f.town.end(), passes) || std::any_of(f.wild.begin(), f.wild.end(), passes);
}

std::vector<ScanVerdict> scan_plan(const PlanFacts& f) {
  const double now = f.now;
  const Json& p = f.progress;
  auto R = [&](std::string_view k) { return plan_retry(f, k); };
  std::vector<ScanVerdict> out;
  for (const auto& row : autopilot::TASK_TABLE) {
    const std::string key(row.key);
    if (!plan_on(f, key)) continue;
    if (row.stamina_bound && f.stamina_blocked) {
      out.push_back({key, false, true});
      continue;
    }
    bool ok = false;
    switch (row.scan) {
      case autopilot::ScanRule::progress_time:
        ok = now >= progress_time(p, row.progress_key).value_or(0);
        break;
      case autopilot::ScanRule::explore: {
        const bool ready = autopilot::sidebar_explore_ready(f.town) || progress_flag(p, "explore_sidebar_ready");
        if (ready && now >= R(autopilot::task_mode(row)))
          ok = true;
        else if (f.explore_claimed_at)
          ok = now >= *f.explore_claimed_at + f.explore_cycle;
        else
          ok = progress_flag(p, "explore_badge");
        break;
      }
      case autopilot::ScanRule::daily:
        ok = !daily_waits(f) && (progress_flag(p, "daily_badge") || progress_flag(p, "claimable") ||
                                 std::any_of(f.daily_tasks.begin(), f.daily_tasks.end(),
                                             [](const auto& t) { return t.state == "可领取"; }));
        break;
      case autopilot::ScanRule::gifts:
        ok = gifts_due(f, row);
        break;
      case autopilot::ScanRule::donations: {
        autopilot::QueueItems items = f.town;
        items.insert(items.end(), f.wild.begin(), f.wild.end());
        const auto count = autopilot::sidebar_donation_count(items);
        ok = count && count->first >= f.donation_min;
        break;
      }
      case autopilot::ScanRule::beast:
        ok = f.beast_due;
        break;
      case autopilot::ScanRule::cave:
        ok = now >= R(key) && std::any_of(f.town.begin(), f.town.end(), [](const auto& item) {
               return common::contains(squeezed(item.status), "可扫荡");
             });
        break;
      case autopilot::ScanRule::troops:
        ok = sidebar_rule(f, row, f.troops);
        break;
      case autopilot::ScanRule::never:
        break;
      case autopilot::ScanRule::common:
        if (row.done != autopilot::DoneBy::never)
          ok = !f.done.count(key) && now >= R(key);
        else if (const auto words = words_of(row); !words.empty())
          ok = sidebar_rule(f, row, words);
        else
          ok = now >= R(key);
        break;
    }
    if (ok && f.held.count(key)) ok = false;
    out.push_back({key, ok, false});
  }
  return out;
}

bool plan_row_queued(const PlanFacts& f, const autopilot::TaskFacts& row) {
  const double retry_until = std::max(plan_retry(f, row.key), plan_retry(f, autopilot::task_mode(row)));
  return listed(f.pending, row.key) && retry_until <= f.now;
}

PlanRowView plan_row(const PlanFacts& f, const autopilot::TaskFacts& row, double check_at,
                     std::optional<autopilot::Mode> running_mode) {
  const double stamina = row.stamina_bound ? progress_time(f.progress, "stamina_wait_until").value_or(0) : 0;
  const bool queued = plan_row_queued(f, row);
  // A stamina wait shows its end as the next check.
  const double at = stamina > f.now ? std::max(check_at, stamina) : check_at;
  PlanRowView v;
  // By key, not by address: each Windows module has its own copy of the table.
  const autopilot::TaskFacts* runs = running_mode ? autopilot::task_running(*running_mode) : nullptr;
  const bool running = runs && runs->key == row.key;
  v.state = running           ? PlanRow::running
            : stamina > f.now ? PlanRow::stamina
            : queued          ? PlanRow::queued
            : at > f.now      ? PlanRow::recheck
                              : PlanRow::waiting;
  if (!queued && at) v.check_at = at;
  return v;
}

bool in_standby(const PlanFacts& f) {
  if (f.needs_scan || f.account_blocked) return false;
  if (plan_on(f, "intel") && !f.done.count("intel") && !f.stamina_blocked) return false;
  if (plan_on(f, "mining") && !f.held.count("mining")) {
    if (!f.miner_present || !f.miner_idle || !(plan_retry(f, "mining") > f.now)) return false;
  }
  return !any_pending_due(f);
}

}  // namespace rota_engine
