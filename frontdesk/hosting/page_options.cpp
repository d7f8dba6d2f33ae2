#include <algorithm>
#include <limits>

#include "common/json_values.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "hosting/page_options.h"

#include "common/clock.h"
#include "hosting/hosting_kernel.h"
#include "hosting/preset_binding.h"
#include "market_runner_form/shop_form.h"
#include "titan_runner/rally_params.h"

namespace frontdesk::hosting {

namespace {

using rota_engine::AccountContext;
using rota_engine::RotaEngine;
using rota_engine::SlotKey;

// A stored counter as it is held: 0 when missing or empty; one past every
// integer (a hand-edited record) is the largest count.
long long stored_count(const Json& record, const char* key) {
  if (!record.is_object() || !record.contains(key)) return 0;
  return common::json_int_saturated(record[key]).value_or(0);
}

// A run's count: never below 0.
long long count_of(const Json& record, const char* key) { return std::max(0LL, stored_count(record, key)); }

// A hand-edited count near either limit stays there.
long long plus(long long a, long long b) { return common::plus_held(a, b); }

std::optional<SlotKey> day_of(const Json& record) {
  if (!record.is_object() || !record.contains("day")) return std::nullopt;
  return rota_engine::stored_slot(record["day"]);
}

Json day_json(const SlotKey& day) {
  Json out = Json::array();
  for (long long v : day) out.push_back(v);
  return out;
}

constexpr const char* TODAY_KEYS[] = {"today_teleports", "today_commander_exp"};
constexpr const char* TOTAL_KEYS[] = {"total_teleports", "total_commander_exp", "total_resource_buys",
                                      "total_diamonds_spent"};

bool option_on(const Json& cfg, const char* key) { return cfg.is_object() && cfg.value(key, false); }
long long tier_of(const Json& cfg) {
  return cfg.is_object() ? common::json_int(cfg.value("diamond_refresh_tier", Json(0))).value_or(0) : 0;
}

}  // namespace

// ---- shop-buy statistics ----------------------------------------------------------

void PageOptions::_record_shopbuy_result(const Json& result, std::optional<SlotKey> call_day) {
  if (!result.is_object()) return;
  const long long t = count_of(result, "teleports");
  const long long e = count_of(result, "commander_exp");
  const long long r = count_of(result, "resource_buys");
  const long long d = count_of(result, "diamonds_spent");
  if (t == 0 && e == 0 && r == 0 && d == 0) return;
  const SlotKey day = call_day ? *call_day : RotaEngine::call_day_at(common::now());
  std::lock_guard guard(kernel_.lock());
  const std::shared_ptr<AccountContext> ctx = kernel_.active_context();
  if (!ctx) return;
  Json stats = ctx->_shopbuy_stats.is_object() ? ctx->_shopbuy_stats : Json::object();
  if (day_of(stats) != day) {
    stats["day"] = day_json(day);
    for (const char* key : TODAY_KEYS) stats[key] = 0;
  }
  const long long add[] = {t, e};
  for (int i = 0; i < 2; ++i) stats[TODAY_KEYS[i]] = plus(stored_count(stats, TODAY_KEYS[i]), add[i]);
  const long long totals[] = {t, e, r, d};
  for (int i = 0; i < 4; ++i) stats[TOTAL_KEYS[i]] = plus(stored_count(stats, TOTAL_KEYS[i]), totals[i]);
  ctx->_shopbuy_stats = std::move(stats);
}

Json PageOptions::_current_shopbuy_stats(std::optional<double> now) {
  const SlotKey today = RotaEngine::call_day_at(now.value_or(common::now()));
  std::lock_guard guard(kernel_.lock());
  const std::shared_ptr<AccountContext> ctx = kernel_.active_context();
  if (ctx && ctx->_shopbuy_stats.is_object() && !ctx->_shopbuy_stats.empty()) {
    Json copy = ctx->_shopbuy_stats;
    if (day_of(copy) != today)
      for (const char* key : TODAY_KEYS) copy[key] = 0;
    return copy;
  }
  if (kernel_.contexts().empty()) return Json::object();
  Json sum = {{"day", day_json(today)}};
  for (const char* key : TODAY_KEYS) sum[key] = 0;
  for (const char* key : TOTAL_KEYS) sum[key] = 0;
  for (const auto& [key, saved] : kernel_.contexts()) {
    if (!saved || !saved->_shopbuy_stats.is_object() || saved->_shopbuy_stats.empty()) continue;
    const Json& s = saved->_shopbuy_stats;
    if (day_of(s) == today)
      for (const char* k : TODAY_KEYS) sum[k] = plus(sum[k].get<long long>(), stored_count(s, k));
    for (const char* k : TOTAL_KEYS) sum[k] = plus(sum[k].get<long long>(), stored_count(s, k));
  }
  return sum;
}

// ---- dialog saves -------------------------------------------------------------------

void PageOptions::_on_shopbuy_saved(const Json& new_cfg, const Json& cur, const std::function<void()>& refresh_notes) {
  const Json norm = normalize_shopbuy_config(new_cfg);
  {
    std::lock_guard guard(kernel_.lock());
    kernel_.options.shopbuy_config = norm;
  }
  if (!host_.binding._presets_snapshot().empty()) {
    if (const auto active = host_.binding._save_active_preset_from_ui())
      host_.binding._sync_preset_to_engines((*active)["id"].get<std::string>());
  } else {
    if (kernel_.presets && kernel_.presets->save_settings) kernel_.presets->save_settings();
    host_.sync_engine_options();
  }
  const bool wider = tier_of(norm) > tier_of(cur) ||
                     (option_on(norm, "buy_commander_exp") && !option_on(cur, "buy_commander_exp")) ||
                     (option_on(norm, "buy_teleport") && !option_on(cur, "buy_teleport"));
  if (wider) {
    std::vector<Reach> hosts{host_.self()};
    for (Reach& e : host_.engines()) hosts.push_back(std::move(e));
    // The session threads of these hosts write the same markers when a
    // session ends, so each host is cleared under its own state lock.
    for (const Reach& h : hosts) {
      std::lock_guard guard(h.kernel.lock());
      if (const auto ctx = h.kernel.active_context()) {
        ctx->completed.erase("shopbuy");
        ctx->_retry_at.erase("shopbuy");
      }
      for (auto& [key, saved] : h.kernel.contexts()) {
        if (!saved) continue;
        saved->completed.erase("shopbuy");
        saved->_retry_at.erase("shopbuy");
      }
    }
  }
  // The shop task's note shows the new options before the line says so.
  if (refresh_notes) refresh_notes();
  kernel_.changed();
  const long long tier = tier_of(norm);
  kernel_.log(std::string("游荡刷高迁设置已保存：刷高迁=") + (option_on(norm, "buy_teleport") ? "开" : "关") +
              "，统帅经验=" + (option_on(norm, "buy_commander_exp") ? "开" : "关") +
              "，刷新上限=" + (tier <= 0 ? std::string("仅免费") : "钻石≤" + std::to_string(tier)));
}

int PageOptions::_save_autojoin_queues(std::string_view choice, const std::function<void()>& refresh_notes) {
  const std::string digits = common::strip(common::replace_all(choice, "队", ""));
  long long read = 1;
  if (!digits.empty()) {
    // A count past every integer is a count far above six.
    const std::optional<long long> n = common::parse_int_saturated(digits);
    if (!n) throw std::invalid_argument("自动加入集结队列数无法识别：" + std::string(choice));
    read = *n;
  }
  const int n = static_cast<int>(std::clamp(read, 1LL, 6LL));
  {
    std::lock_guard guard(kernel_.lock());
    kernel_.options.autojoin_queues = n;
  }
  if (kernel_.presets) {
    std::lock_guard lock(kernel_.presets->lock);
    kernel_.presets->store.autojoin_queues = n;
  }
  bool clear = true;
  if (!host_.binding._presets_snapshot().empty()) {
    const auto active = host_.binding._save_active_preset_from_ui();
    clear = active.has_value();
    if (active) host_.binding._sync_preset_to_engines((*active)["id"].get<std::string>());
  } else {
    if (kernel_.presets && kernel_.presets->save_settings) kernel_.presets->save_settings();
    host_.sync_engine_options();
  }
  if (clear) {
    std::vector<Reach> hosts{host_.self()};
    for (Reach& e : host_.engines()) hosts.push_back(std::move(e));
    for (const Reach& h : hosts) {
      std::lock_guard guard(h.kernel.lock());
      if (const auto ctx = h.kernel.active_context()) ctx->_retry_at.erase("mining");
    }
  }
  if (refresh_notes) refresh_notes();
  kernel_.changed();
  kernel_.log("自动加入集结设置已保存：最多 " + std::to_string(n) + " 队");
  return n;
}

void PageOptions::_flip_academy_exchange(const std::function<void()>& refresh_notes) {
  bool now_on = false;
  {
    std::lock_guard guard(kernel_.lock());
    kernel_.options.academy_exchange = !kernel_.options.academy_exchange;
    now_on = kernel_.options.academy_exchange;
  }
  if (!host_.binding._presets_snapshot().empty()) {
    if (const auto active = host_.binding._save_active_preset_from_ui())
      host_.binding._sync_preset_to_engines((*active)["id"].get<std::string>());
  } else {
    host_.sync_engine_options();
  }
  if (refresh_notes) refresh_notes();
  kernel_.log(std::string("战争学院钢材兑换：") + (now_on ? "已开启" : "已关闭"));
}

void PageOptions::_set_page_switches(const std::vector<std::string>& keys, bool on) {
  host_.apply_switches(keys, on);
  kernel_.log(std::string("「配置方案」已") + (on ? "全选" : "全部取消"));
}

// ---- switch notes -------------------------------------------------------------------

std::string PageOptions::_switch_note(std::string_view key) {
  using autopilot::Settings;
  const autopilot::TaskFacts* row = autopilot::task_facts(key);
  switch (row ? row->settings : Settings::none) {
    case Settings::shopbuy: {
      Json cfg;
      {
        std::lock_guard guard(kernel_.lock());
        cfg = kernel_.options.shopbuy_config;
      }
      return market_runner_form::summary(cfg, _current_shopbuy_stats());
    }
    case Settings::bear:
      return bear_note ? bear_note() : "";
    case Settings::beast: {
      // The shared rally settings as a run without an account's own would use them.
      Json settings = host_.setting ? host_.setting("beast_settings") : Json();
      if (!settings.is_object()) settings = Json::object();
      std::string note = titan_runner::brief(titan_runner::params_for(titan_runner::Json(settings)));
      const auto profiles = settings.find("profiles");
      const std::size_t own = profiles != settings.end() && profiles->is_object() ? profiles->size() : 0;
      if (own > 0) note += " · " + std::to_string(own) + "个号单独设置";
      return note;
    }
    case Settings::autojoin: {
      std::lock_guard guard(kernel_.lock());
      const int n = queues_within_range(Json(kernel_.options.autojoin_queues));
      return "预留 " + std::to_string(n) + " 队" + (n == 6 ? " · 不挖矿" : "");
    }
    case Settings::call_troop: {
      std::lock_guard guard(kernel_.lock());
      return "兵种：" + (kernel_.options.call_troop == "射手" ? std::string("弓兵") : kernel_.options.call_troop);
    }
    case Settings::train: {
      static const std::string arrow = "▾";
      std::string s = _train_summary();
      for (;;) {
        if (!s.empty() && s.back() == ' ')
          s.pop_back();
        else if (s.size() >= arrow.size() && s.compare(s.size() - arrow.size(), arrow.size(), arrow) == 0)
          s.resize(s.size() - arrow.size());
        else
          break;
      }
      return "兵种：" + s;
    }
    case Settings::mining:
      return "沿用挖矿模式的设置";
    case Settings::intel_claim: {
      std::lock_guard guard(kernel_.lock());
      return kernel_.options.intel_auto_claim ? "自动领取" : "不领取（仅执行）";
    }
    case Settings::none:
      break;
  }
  return "";
}

// ---- training choice ----------------------------------------------------------------

std::string PageOptions::_train_summary() const {
  std::lock_guard guard(kernel_.lock());
  std::string out;
  for (const auto& c : TRAIN_CHOICES)
    if (std::find(kernel_.options.train_troops.begin(), kernel_.options.train_troops.end(), c.troop) !=
        kernel_.options.train_troops.end())
      out += (out.empty() ? "" : "、") + std::string(c.label);
  return out + " ▾";
}

std::vector<std::string> PageOptions::_on_train_pick(std::string_view side_name,
                                                     const std::map<std::string, bool>& ticked,
                                                     const std::function<void()>& refresh_notes) {
  std::vector<std::string> chosen;
  for (const auto& c : TRAIN_CHOICES) {
    auto it = ticked.find(std::string(c.troop));
    if (it != ticked.end() && it->second) chosen.emplace_back(c.troop);
  }
  // The last chosen kind cannot be unticked.
  if (chosen.empty()) chosen.emplace_back(side_name);
  bool added = false;
  {
    std::lock_guard guard(kernel_.lock());
    for (const auto& k : chosen)
      added = added || std::find(kernel_.options.train_troops.begin(), kernel_.options.train_troops.end(), k) ==
                           kernel_.options.train_troops.end();
    kernel_.options.train_troops = chosen;
  }
  if (host_.binding.has_presets()) {
    if (auto preset = host_.binding._save_active_preset_from_ui()) {
      PresetBinding::PresetChange change;
      change.added_train = added;
      host_.binding._sync_preset_to_engines(preset->value("id", std::string()), change);
    }
    kernel_.changed();
  } else {
    host_.sync_engine_options();
    if (added && kernel_.switch_on("train")) {
      host_.self().wake({"train"});
      for (const Reach& engine : host_.engines()) engine.wake({"train"});
      kernel_.changed();
    }
  }
  // The notes show the change before the line says it.
  if (refresh_notes) refresh_notes();
  std::string summary = _train_summary();
  summary.resize(summary.size() - std::string(" ▾").size());
  kernel_.log("士兵训练兵种：" + summary);
  return chosen;
}

}  // namespace frontdesk::hosting
