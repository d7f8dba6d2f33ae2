#include "autopilot/shield_settings.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>

#include "autopilot/hosting_session.h"
#include "autopilot/shield_options.h"
#include "common/json_values.h"
#include "common/text.h"

namespace aegis_widget {

namespace {

// The largest threshold a long long holds: the last double below 2^63.
const double MAX_TROOPS = std::nextafter(9223372036854775808.0, 0.0);

// The buy switch as stored: the texts "false" and "0" mean off, as users
// write them, so a hand-edited file never buys where the user said no.
bool buy_flag(const Json& v) {
  if (v.is_string()) {
    const std::string t = common::to_lower(common::strip(v.get<std::string>()));
    if (t == "false" || t == "0") return false;
  }
  return common::json_truthy(v);
}

double interval_of(const Json& v) {
  // Infinity is the longest pause, not-a-number the shortest.
  const std::optional<double> d = common::json_float(v);
  if (!d) return 2.0;
  if (std::isnan(*d)) return 1.0;
  return std::min(60.0, std::max(1.0, *d));
}

// The value's decimal text, as the stored number would print.
std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return "";
}

long long troops_of(const Json& v) {
  std::string t = common::replace_all(common::replace_all(text_of(v), ",", ""), "，", "");
  t = common::strip(t);
  if (t.empty()) return 0;
  const auto d = common::parse_float(t);
  if (!d || !std::isfinite(*d)) return 0;
  return static_cast<long long>(std::trunc(std::clamp(*d, 0.0, MAX_TROOPS)));
}

std::string fallback_of(const Json& v) {
  std::string t;
  if (v.is_string())
    t = v.get<std::string>();
  else if (v.is_number_integer() || v.is_number_unsigned())
    t = v.dump();
  for (auto d : autopilot::SHIELD_DURATIONS)
    if (t == d) return t;
  return "2";
}

}  // namespace

const Json& DEFAULTS() {
  static const Json d = {{"enabled", false},    {"interval", 2},   {"min_troops", 0},   {"shield_city", true},
                         {"recall_mine", true}, {"fallback", "2"}, {"allow_buy", false}};
  return d;
}

Json normalize(const Json& stored) {
  Json r = DEFAULTS();
  if (stored.is_object() && !stored.empty())
    for (auto it = r.begin(); it != r.end(); ++it)
      if (const auto s = stored.find(it.key()); s != stored.end()) it.value() = *s;
  r["interval"] = interval_of(r["interval"]);
  r["min_troops"] = troops_of(r["min_troops"]);
  r["fallback"] = fallback_of(r["fallback"]);
  for (const char* key : {"enabled", "shield_city", "recall_mine"}) r[key] = common::json_truthy(r[key]);
  r["allow_buy"] = buy_flag(r["allow_buy"]);
  return r;
}

Json settings(const ShieldRoot& root) { return normalize(root.auto_shield()); }

Json save(ShieldRoot& root, const Json& changes) {
  Json next = settings(root);
  if (changes.is_object())
    for (auto it = changes.begin(); it != changes.end(); ++it) next[it.key()] = it.value();
  root.set_auto_shield(std::move(next));
  root._save_settings();
  return settings(root);
}

std::string summary_of(const Json& rec) {
  const Json r = normalize(rec);
  std::vector<std::string> acts;
  if (r["shield_city"].get<bool>()) acts.push_back("攻城开罩");
  if (r["recall_mine"].get<bool>()) acts.push_back("撞矿召回");
  if (acts.empty()) return "未勾选保护动作";
  std::vector<std::string> parts = {common::join(acts, "+")};
  if (const long long t = r["min_troops"].get<long long>(); t > 0)
    parts.push_back(std::string(">").append(std::to_string(t)).append("兵"));
  if (r["shield_city"].get<bool>())
    parts.push_back("备用" + r["fallback"].get<std::string>() + "h" + (r["allow_buy"].get<bool>() ? "·可买" : ""));
  return common::join(parts, " · ");
}

std::string summary(const ShieldRoot& root) { return summary_of(settings(root)); }

Json options(const ShieldRoot& root) {
  const Json r = settings(root);
  return Json{{"allow_buy", r["allow_buy"]},
              {"fallback", r["fallback"]},
              {"min_troops", r["min_troops"]},
              {"shield_city", r["shield_city"]},
              {"recall_mine", r["recall_mine"]}};
}

int quiet_seconds(const std::optional<std::string>& result, bool glow) {
  static const std::map<std::string, int, std::less<>> QUIET = {
      {"shielded", 1800},       {"already", 600},  {"recalled", 5},  {"none", 120},
      {"below_threshold", 120}, {"mismatch", 300}, {"no_free", 300}, {"failed", 60}};
  static const std::map<std::string, int, std::less<>> QUIET_UNDER_ATTACK = {
      {"recalled", 5}, {"none", 3}, {"below_threshold", 15}, {"mismatch", 20}, {"no_free", 300}, {"failed", 2}};
  if (!result) return 120;
  if (glow)
    if (const auto it = QUIET_UNDER_ATTACK.find(*result); it != QUIET_UNDER_ATTACK.end()) return it->second;
  const auto it = QUIET.find(*result);
  return it == QUIET.end() ? 120 : it->second;
}

std::unique_ptr<autopilot::HostingSession> make_session(autopilot::MiningWorker& worker, autopilot::ClickFn click_fn) {
  autopilot::SessionArgs a;
  // The session wraps its channel in its own humaniser: the worker's comes off first.
  if (worker.channel) a.channel = worker.channel->inner_ptr();
  a.hwnd = worker.hwnd;
  a.log = worker.log;
  a.click_fn = std::move(click_fn);
  autopilot::MiningWorker* w = &worker;
  a.on_state = [w](autopilot::RunState, const std::string& msg) { w->stats.state = msg; };
  a.on_profile = [](const autopilot::ProfileRecord&) {};
  auto s = std::make_unique<autopilot::HostingSession>(a);
  s->alive_fn = worker.alive_fn;
  return s;
}

}  // namespace aegis_widget
