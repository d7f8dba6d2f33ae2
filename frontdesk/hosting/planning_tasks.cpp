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

}  // namespace

std::vector<std::string> StandbyPlanner::_planned_tasks() {
  HostingController& o = owner_;
  std::vector<std::string> troops;
  {
    const Json opts = o._effective_options(nullptr);
    if (opts.is_object() && opts.contains("train_troops") && opts["train_troops"].is_array() &&
        !opts["train_troops"].empty()) {
      for (const auto& t : opts["train_troops"])
        if (t.is_string()) troops.push_back(t.get<std::string>());
    } else {
      std::lock_guard guard(o._state_guard());
      troops = o.host_train_troops;
    }
  }
  if (std::find(troops.begin(), troops.end(), "盾兵") != troops.end() &&
      std::find(troops.begin(), troops.end(), "步兵") == troops.end())
    troops.push_back("步兵");

  std::lock_guard guard(o._state_guard());
  rota_engine::PlanFacts f = o._plan_facts(common::now());
  f.troops = std::move(troops);
  f.donation_min = DONATION_MIN_REMAINING;
  if (plan_on(f, "beast")) f.beast_due = o._beast_due(0);

  autopilot::QueueItems all_items = f.town;
  all_items.insert(all_items.end(), f.wild.begin(), f.wild.end());
  auto states_of = [&](std::initializer_list<std::string_view> words) {
    std::vector<std::string> states;
    for (const auto& item : all_items)
      if (common::contains_any(title_of(item), words))
        states.push_back(item.status.empty() ? "状态未识别" : item.status);
    return states;
  };

  std::vector<std::string> out;
  for (const rota_engine::ScanVerdict& v : rota_engine::scan_plan(f)) {
    const std::string& key = v.key;
    if (v.stamina_wait) {
      o.intake._log_stamina_skip(key);
      continue;
    }
    const autopilot::TaskFacts* row = autopilot::task_facts(key);
    if (row && row->explains == autopilot::SkipNote::donations) {
      const auto count = autopilot::sidebar_donation_count(all_items);
      if (count && v.due) {
        o.log(fmt::format("联盟捐献加入待办：侧栏剩余 {}/{} 次", count->first, count->second));
      } else if (count && count->first < DONATION_MIN_REMAINING) {
        o.log(fmt::format("联盟捐献未加入待办：剩余 {}/{} 次，低于最低门槛 {} 次", count->first, count->second,
                          DONATION_MIN_REMAINING));
      } else if (!count) {
        const auto states = states_of({"联盟捐献"});
        o.log(states.empty() ? std::string("联盟捐献未加入待办：侧栏未扫描到联盟捐献条目")
                             : "联盟捐献未加入待办：侧栏状态为 " + common::join(states, "、") + "；未达到最低待办门槛");
      }
    }
    if (v.due) {
      out.push_back(key);
    } else if (row && row->explains == autopilot::SkipNote::states) {
      std::vector<std::string> states;
      for (const auto& item : all_items)
        if (std::any_of(row->sidebar_words.begin(), row->sidebar_words.end(),
                        [&](std::string_view w) { return !w.empty() && common::contains(title_of(item), w); }))
          states.push_back(item.status.empty() ? "状态未识别" : item.status);
      const std::string label(row->label);
      o.log(states.empty()
                ? label + "未加入待办：侧栏未扫描到" + label + "条目"
                : label + "未加入待办：侧栏状态为 " + common::join(states, "、") + std::string(row->skip_note));
    }
  }
  return out;
}

}  // namespace frontdesk::hosting
