// The active account's to-do list after a status scan or sidebar rescan.
#include <algorithm>
#include <array>
#include <map>

#include <fmt/format.h>

#include "autopilot/sidebar_readiness.h"
#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

using rota_engine::AccountContext;

namespace {

std::string title_of(const autopilot::QueueItem& item) { return item.group + item.name; }

std::string squeezed(const std::string& status) {
  static const common::Regex ws(R"(\s+)");
  return ws.sub("", status);
}

double progress_time(const Json& p, const char* key) {
  if (!p.is_object()) return 0;
  auto it = p.find(key);
  return it != p.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool progress_flag(const Json& p, const char* key) {
  return p.is_object() && p.contains(key) && common::json_truthy(p[key]);
}

std::vector<std::string> sidebar_words(const TaskRow& row) {
  std::vector<std::string> words;
  for (std::string_view w : row.sidebar_words)
    if (!w.empty()) words.emplace_back(w);
  return words;
}

constexpr std::array<std::string_view, 5> TRAINING_WORDS = {"空闲", "可领取", "已完成", "完成", "领取"};
constexpr std::array<std::string_view, 4> CLAIMABLE_WORDS = {"可领取", "已完成", "完成", "领取"};
constexpr std::array<std::string_view, 3> DISPATCH_WORDS = {"空闲", "可寻宝", "可派遣"};

}  // namespace

bool HostingController::_sidebar_rule(std::string_view key, const std::vector<std::string>& words, double now) {
  static const common::Regex clock(R"(\d+[:：]\d+)");
  static const common::Regex snow_count(R"((\d+)\s*[/／]\s*100(?!\d))");
  const AccountContext& c = active();
  auto retry = [&](const char* k) {
    auto it = c._retry_at.find(k);
    return it == c._retry_at.end() ? 0.0 : it->second;
  };
  auto passes = [&](const autopilot::QueueItem& item) {
    const std::string title = title_of(item);
    if (!common::contains_any(title, words)) return false;
    if (key == "train")
      for (const auto& [troop, end] : c._training_timers)
        if (common::contains(title, troop) && end > now) return false;
    const std::string status = squeezed(item.status);
    if (key != "pet" && key != "tree" && clock.contains(status)) return false;
    if (key == "recruit") return common::contains(status, "免费");
    if (key == "tree") return autopilot::sidebar_full(item.status);
    if (key == "train") return common::contains_any(status, TRAINING_WORDS);
    if (key == "pet") {
      if (now < retry("pet")) return false;
      return common::contains_any(status, CLAIMABLE_WORDS) ||
             (common::contains_any(status, DISPATCH_WORDS) &&
              now >= progress_time(c.host_daily_progress, "pet_weak_until"));
    }
    if (key == "snow") {
      auto m = snow_count.search(common::replace_all(status, ",", ""));
      return m && common::parse_int(common::ascii_digits(m->group(1))).value_or(0) >= 100;
    }
    return !common::contains_any(status, {"已领取", "已用完"}) && common::contains_any(status, CLAIMABLE_WORDS);
  };
  return std::any_of(c.host_town.begin(), c.host_town.end(), passes) ||
         std::any_of(c.host_wild.begin(), c.host_wild.end(), passes);
}

std::vector<std::string> HostingController::_planned_tasks() {
  std::vector<std::string> troops;
  {
    const Json opts = _effective_options(nullptr);
    if (opts.is_object() && opts.contains("train_troops") && opts["train_troops"].is_array() &&
        !opts["train_troops"].empty()) {
      for (const auto& t : opts["train_troops"])
        if (t.is_string()) troops.push_back(t.get<std::string>());
    } else {
      std::lock_guard guard(_state_guard());
      troops = host_train_troops;
    }
  }
  if (std::find(troops.begin(), troops.end(), "盾兵") != troops.end() &&
      std::find(troops.begin(), troops.end(), "步兵") == troops.end())
    troops.push_back("步兵");

  std::lock_guard guard(_state_guard());
  const AccountContext& c = active();
  const Json& p = c.host_daily_progress;
  auto R = [&](const char* k) {
    auto it = c._retry_at.find(k);
    return it == c._retry_at.end() ? 0.0 : it->second;
  };
  auto now = [] { return common::now(); };

  auto all_items = [&] {
    autopilot::QueueItems items = c.host_town;
    items.insert(items.end(), c.host_wild.begin(), c.host_wild.end());
    return items;
  };
  auto states_of = [&](std::initializer_list<std::string_view> words) {
    std::vector<std::string> states;
    for (const auto& item : all_items())
      if (common::contains_any(title_of(item), words))
        states.push_back(item.status.empty() ? "状态未识别" : item.status);
    return states;
  };

  std::vector<std::string> out;
  for (const auto& row : TASKS) {
    const std::string key(row.key);
    if (!_task_enabled(key, nullptr)) continue;
    if (row.stamina_bound && _stamina_blocked(0)) {
      intake._log_stamina_skip(key);
      continue;
    }
    bool ok = false;
    if (key == "petskill") {
      ok = now() >= progress_time(p, "petskill_next");
    } else if (key == "explore") {
      const bool ready = autopilot::sidebar_explore_ready(c.host_town) || progress_flag(p, "explore_sidebar_ready");
      if (ready && now() >= R("claim"))
        ok = true;
      else if (c._explore_claimed_at)
        ok = now() >= *c._explore_claimed_at + EXPLORE_CYCLE;
      else
        ok = progress_flag(p, "explore_badge");
    } else if (key == "daily") {
      if (now() < c._daily_done_until || now() - c._daily_checked_at < 120)
        ok = false;
      else
        ok = progress_flag(p, "daily_badge") || progress_flag(p, "claimable") ||
             std::any_of(c.host_daily_tasks.begin(), c.host_daily_tasks.end(),
                         [](const auto& t) { return t.state == "可领取"; });
    } else if (key == "gifts") {
      ok = now() >= std::max(c._gift_next, R("gifts"));
    } else if (key == "donate") {
      const auto count = autopilot::sidebar_donation_count(all_items());
      if (count && count->first >= DONATION_MIN_REMAINING) {
        ok = true;
        log(fmt::format("联盟捐献加入待办：侧栏剩余 {}/{} 次", count->first, count->second));
      } else if (count) {
        log(fmt::format("联盟捐献未加入待办：剩余 {}/{} 次，低于最低门槛 {} 次", count->first, count->second,
                        DONATION_MIN_REMAINING));
      } else {
        const auto states = states_of({"联盟捐献"});
        log(states.empty() ? std::string("联盟捐献未加入待办：侧栏未扫描到联盟捐献条目")
                           : "联盟捐献未加入待办：侧栏状态为 " + common::join(states, "、") + "；未达到最低待办门槛");
      }
    } else if (key == "beast") {
      ok = _beast_due(0);
    } else if (key == "cave") {
      ok = now() >= R("cave") && std::any_of(c.host_town.begin(), c.host_town.end(), [](const auto& item) {
             return common::contains(squeezed(item.status), "可扫荡");
           });
    } else if (key == "train") {
      ok = _sidebar_rule(key, troops, now());
    } else if (key == "bear") {
      ok = false;
    } else if (row.done != autopilot::DoneBy::never) {
      ok = !_task_done(key, now()) && now() >= R(key.c_str());
    } else if (const auto words = sidebar_words(row); !words.empty()) {
      ok = _sidebar_rule(key, words, now());
    } else {
      ok = now() >= R(key.c_str());
    }
    if (ok && _task_held(row, now())) ok = false;
    if (ok) {
      out.push_back(key);
    } else if (key == "tree") {
      const auto states = states_of({"生命之树", "生命结晶收集"});
      log(states.empty() ? std::string("生命之树未加入待办：侧栏未扫描到生命之树条目")
                         : "生命之树未加入待办：侧栏状态为 " + common::join(states, "、"));
    } else if (key == "snow") {
      const auto states = states_of({"雪原游历"});
      log(states.empty() ? std::string("雪原游历未加入待办：侧栏未扫描到雪原游历条目")
                         : "雪原游历未加入待办：侧栏状态为 " + common::join(states, "、") + "（需达到 100/100）");
    }
  }
  return out;
}

}  // namespace frontdesk::hosting
