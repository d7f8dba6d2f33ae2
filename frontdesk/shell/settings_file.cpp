#include "shell/settings_file.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/file_text.h"
#include "common/json_file.h"
#include "common/json_parse.h"
#include "common/json_values.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/trace.h"
#include "common/whole_numbers.h"
#include "common/system_error.h"
#include "hosting/presets.h"
#include "shell/detail/aside_moves.h"

namespace frontdesk::shell {

namespace detail {

namespace {
std::mutex mover_lock;
AsideMover installed_mover;
}  // namespace

AsideMover set_aside_mover(AsideMover mover) {
  std::lock_guard guard(mover_lock);
  std::swap(installed_mover, mover);
  return mover;
}

std::error_code move_aside(const std::filesystem::path& from, const std::filesystem::path& to) {
  AsideMover mover;
  {
    std::lock_guard guard(mover_lock);
    mover = installed_mover;
  }
  if (mover) return mover(from, to);
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return ec;
}

}  // namespace detail

namespace {

const Json* member(const Json& doc, std::string_view key) {
  auto it = doc.find(std::string(key));
  return it == doc.end() ? nullptr : &*it;
}

bool truth(const Json* v, bool missing) { return v ? common::json_truthy(*v) : missing; }

std::optional<std::string> read_text(const std::filesystem::path& file, bool& exists) {
  std::error_code ec;
  exists = std::filesystem::exists(file, ec);
  if (!exists) return std::nullopt;
  return common::read_file_text(file);
}

std::string local_stamp() {
  std::time_t t = static_cast<std::time_t>(common::now());
  std::tm tm{};
#if defined(_WIN32)
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

}  // namespace

// The first free "<name>.bad-<stamp>[-n]" beside the file.
std::filesystem::path aside_name(const std::filesystem::path& file) {
  std::string base = common::path_utf8(file.filename()) + ".bad-" + local_stamp();
  std::filesystem::path candidate = file.parent_path() / common::utf8_path(base);
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(candidate, ec) && n < 1000; ++n)
    candidate = file.parent_path() / common::utf8_path(fmt::format("{}-{}", base, n));
  return candidate;
}

const std::array<std::string_view, 28>& settings_key_order() {
  static const std::array<std::string_view, 28> order = {
      "conf_var",
      "scale_min_var",
      "scale_max_var",
      "offset_x_var",
      "offset_y_var",
      "pet_calib",
      PET_SETTINGS_KEY,
      "pet_hotkey",
      BEAST_SETTINGS_KEY,
      "mining_settings",
      "hosting_auto_recover",
      "hosting_recover_minutes",
      "hosting_background",
      "hosting_task_exceptions",
      "hosting_roles",
      "hosting_apps",
      "hosting_windows",
      "hosting_donate_tech",
      "auto_shield",
      "auto_bear",
      "autojoin_queues",
      "intel_auto_claim",
      "hosting_presets",
      "hosting_active_preset",
      "hosting_account_presets",
      GLASS_PREF_KEY,
      "glass_effect",
      "ignored_update_version",
  };
  return order;
}

PresetRules hosting_preset_rules() {
  PresetRules rules;
  rules.make_default = [](bool intel, long long autojoin) {
    return hosting::make_default_preset(Json(hosting::DEFAULT_PRESET_ID), Json(hosting::DEFAULT_PRESET_NAME), intel,
                                        autojoin);
  };
  rules.normalize = [](const Json& list, bool intel, long long autojoin) {
    return hosting::normalize_preset_list(list, intel, autojoin);
  };
  return rules;
}

SettingsValues SettingsValues::defaults(const PresetRules& rules) {
  SettingsValues v;
  v.hosting_presets = Json::array({rules.make_default(v.intel_auto_claim, v.autojoin_queues)});
  v.hosting_active_preset = "default";
  return v;
}

long long whole_number(const Json* value, long long fallback, long long low, long long high) {
  long long n = fallback;
  // A whole number too large for any integer type is still a whole number
  // far past the range: it is clamped like one, not taken for unusable.
  if (value && common::json_truthy(*value))
    if (auto read = common::json_int_saturated(*value)) n = *read;
  return std::clamp(n, low, high);
}

SettingsFile::SettingsFile(std::filesystem::path file, PresetRules rules)
    : file_(std::move(file)), rules_(std::move(rules)) {
  if (!rules_.make_default || !rules_.normalize) {
    PresetRules basic = hosting_preset_rules();
    if (!rules_.make_default) rules_.make_default = basic.make_default;
    if (!rules_.normalize) rules_.normalize = basic.normalize;
  }
}

LoadReport SettingsFile::load(SettingsValues& values) {
  LoadReport report;
  loaded_ = Json::object();
  set_aside_ = false;
  may_save_ = true;
  bool exists = false;
  std::optional<std::string> text = read_text(file_, exists);
  if (!exists) return report;
  std::optional<Json> doc;
  if (text) doc = common::parse_json<Json>(*text);
  if (!doc || !doc->is_object()) {
    // Kept aside, never lost: the next save must not overwrite what the user
    // may still want back.
    report.outcome = LoadOutcome::set_aside;
    set_aside_ = true;
    std::filesystem::path aside = aside_name(file_);
    const std::error_code ec = detail::move_aside(file_, aside);
    if (ec) {
      VEXO_TRACE("settings file could not be set aside", ec.message());
      may_save_ = false;
      report.may_save = false;
      report.message = "设置文件无法读取，也无法移到一旁（" + common::error_message(ec) +
                       "）：本次使用默认设置，原文件保持不动，" +
                       "在它能被移开之前不保存任何修改: " + common::path_utf8(file_);
    } else {
      report.set_aside_as = aside;
      report.message = "设置文件无法读取，已另存为 " + common::path_utf8(aside) + "，本次使用默认设置";
    }
    VEXO_TRACE("settings file unreadable", common::path_utf8(file_));
    return report;
  }
  report.outcome = LoadOutcome::loaded;
  loaded_ = *doc;
  load_document(*doc, values);
  return report;
}

void SettingsFile::load_document(const Json& doc, SettingsValues& v) {
  if (!doc.is_object()) return;
  for (std::size_t i = 0; i < SETTINGS_VARS.size(); ++i)
    if (const Json* x = member(doc, SETTINGS_VARS[i])) v.vars[i] = common::python_text(*x);

  // The stored calibration is never read: every run starts from identity.
  v.pet_calib = Json{{"dx", 0.0}, {"dy", 0.0}, {"sx", 1.0}, {"sy", 1.0}};
  if (const Json* x = member(doc, PET_SETTINGS_KEY); x && x->is_object()) v.pet_settings = *x;
  if (const Json* x = member(doc, "pet_hotkey"); x && x->is_string())
    v.pet_hotkey = common::to_lower(common::strip(x->get<std::string>()));
  if (const Json* x = member(doc, BEAST_SETTINGS_KEY); x && x->is_object()) v.beast_settings = *x;
  const Json* mining = member(doc, "mining_settings");
  if (mining && mining->is_object()) v.mining_settings = *mining;

  v.hosting_auto_recover = truth(member(doc, "hosting_auto_recover"), false);
  v.hosting_recover_minutes = whole_number(member(doc, "hosting_recover_minutes"), 30, 5, 120);
  v.hosting_background = truth(member(doc, "hosting_background"), false);

  v.hosting_task_exceptions = Json::object();
  if (const Json* x = member(doc, "hosting_task_exceptions"); x && x->is_object()) {
    common::MemberWriter<Json> exceptions(v.hosting_task_exceptions);
    for (const auto& [key, list] : x->items()) {
      if (!list.is_array()) continue;
      Json kept = Json::array();
      for (const auto& item : list)
        if (item.is_string()) kept.push_back(item);
      exceptions[key] = std::move(kept);
    }
  }
  const Json* roles = member(doc, "hosting_roles");
  v.hosting_roles = roles && roles->is_object() ? *roles : Json::object();
  const Json* apps = member(doc, "hosting_apps");
  v.hosting_apps = apps && apps->is_object() ? *apps : Json::object();

  v.hosting_windows = Json::array();
  if (const Json* x = member(doc, "hosting_windows"); x && x->is_array()) {
    for (const auto& item : *x) {
      if (!item.is_string()) continue;
      std::string title = common::strip(item.get<std::string>());
      if (!title.empty()) v.hosting_windows.push_back(std::move(title));
    }
  }
  v.hosting_donate_tech = Json::object();
  if (const Json* x = member(doc, "hosting_donate_tech"); x && x->is_object()) {
    common::MemberWriter<Json> choices(v.hosting_donate_tech);
    for (const auto& [key, choice] : x->items())
      if (choice.is_object()) choices[key] = choice;
  }

  const Json* shield = member(doc, "auto_shield");
  v.auto_shield = shield && shield->is_object() ? *shield : Json::object();
  // The mining page's old collision guard became attack protection.
  if (!truth(shield, false) && mining && mining->is_object()) {
    bool guard = truth(member(*mining, "collision_guard"), false);
    const Json* profiles = member(*mining, "profiles");
    if (!guard && profiles && profiles->is_object()) {
      for (const auto& [name, profile] : profiles->items())
        if (profile.is_object() && truth(member(profile, "collision_guard"), false)) guard = true;
    }
    if (guard) v.auto_shield = Json{{"enabled", true}, {"min_troops", 1000}};
  }
  const Json* bear = member(doc, "auto_bear");
  v.auto_bear = bear && bear->is_object() ? *bear : Json::object();

  const Json* ignored = member(doc, "ignored_update_version");
  v.ignored_update_version = truth(ignored, false) ? common::strip(common::python_text(*ignored)) : std::string();
  v.autojoin_queues = whole_number(member(doc, "autojoin_queues"), 1, 1, 6);
  v.intel_auto_claim = truth(member(doc, "intel_auto_claim"), true);

  const Json* presets = member(doc, "hosting_presets");
  if (presets && presets->is_array() && !presets->empty())
    v.hosting_presets = rules_.normalize(*presets, v.intel_auto_claim, v.autojoin_queues);
  else
    v.hosting_presets = Json::array({rules_.make_default(v.intel_auto_claim, v.autojoin_queues)});

  const Json* active = member(doc, "hosting_active_preset");
  v.hosting_active_preset = truth(active, false) ? common::python_text(*active) : std::string();
  bool known = false;
  for (const auto& p : v.hosting_presets)
    if (p.is_object() && p.value("id", Json()) == Json(v.hosting_active_preset)) known = true;
  if (!known && !v.hosting_presets.empty() && v.hosting_presets.front().is_object())
    v.hosting_active_preset = common::python_text(v.hosting_presets.front().value("id", Json("default")));

  v.hosting_account_presets = Json::object();
  if (const Json* x = member(doc, "hosting_account_presets"); x && x->is_object()) {
    common::MemberWriter<Json> bound(v.hosting_account_presets);
    for (const auto& [key, id] : x->items())
      if (!key.empty() && id.is_string() && !id.get<std::string>().empty()) bound[key] = id;
  }
}

Json SettingsFile::build_document(const SettingsValues& v) const {
  std::map<std::string_view, Json> known;
  for (std::size_t i = 0; i < SETTINGS_VARS.size(); ++i) known[SETTINGS_VARS[i]] = v.vars[i];
  known["pet_calib"] = v.pet_calib.is_object() ? v.pet_calib : Json{{"dx", 0.0}, {"dy", 0.0}, {"sx", 1.0}, {"sy", 1.0}};
  if (v.pet_settings && v.pet_settings->is_object()) known[PET_SETTINGS_KEY] = *v.pet_settings;
  known["pet_hotkey"] = v.pet_hotkey;
  if (v.beast_settings && v.beast_settings->is_object()) known[BEAST_SETTINGS_KEY] = *v.beast_settings;
  if (v.mining_settings && v.mining_settings->is_object()) known["mining_settings"] = *v.mining_settings;
  known["hosting_auto_recover"] = v.hosting_auto_recover;
  Json minutes = v.hosting_recover_minutes;
  known["hosting_recover_minutes"] = whole_number(&minutes, 30, 5, 120);
  known["hosting_background"] = v.hosting_background;
  auto object_or_empty = [](const Json& j) { return j.is_object() ? j : Json::object(); };
  known["hosting_task_exceptions"] = object_or_empty(v.hosting_task_exceptions);
  known["hosting_roles"] = object_or_empty(v.hosting_roles);
  known["hosting_apps"] = object_or_empty(v.hosting_apps);
  known["hosting_windows"] = v.hosting_windows.is_array() ? v.hosting_windows : Json::array();
  known["hosting_donate_tech"] = object_or_empty(v.hosting_donate_tech);
  known["auto_shield"] = object_or_empty(v.auto_shield);
  known["auto_bear"] = object_or_empty(v.auto_bear);
  Json queues = v.autojoin_queues;
  known["autojoin_queues"] = whole_number(&queues, 1, 1, 6);
  known["intel_auto_claim"] = v.intel_auto_claim;
  known["hosting_presets"] = v.hosting_presets.is_array() ? v.hosting_presets : Json::array();
  known["hosting_active_preset"] = v.hosting_active_preset;
  known["hosting_account_presets"] = object_or_empty(v.hosting_account_presets);
  bool glass = v.glass_switch ? *v.glass_switch : glass_pref();
  known[GLASS_PREF_KEY] = glass;
  known["glass_effect"] = glass;
  known["ignored_update_version"] = v.ignored_update_version;

  // Keys of the file the program does not know follow the known key they
  // followed in the file (the first ones lead).
  std::set<std::string_view> known_names(settings_key_order().begin(), settings_key_order().end());
  std::map<std::string, std::vector<std::pair<std::string, Json>>> after;
  std::vector<std::pair<std::string, Json>> leading;
  std::string anchor;
  if (!set_aside_) {
    for (const auto& [key, value] : loaded_.items()) {
      if (known_names.count(key)) {
        anchor = key;
      } else if (anchor.empty()) {
        leading.emplace_back(key, value);
      } else {
        after[anchor].emplace_back(key, value);
      }
    }
  }
  Json doc = Json::object();
  common::MemberWriter<Json> out(doc);
  for (auto& [key, value] : leading) out[key] = value;
  for (std::string_view key : settings_key_order()) {
    auto it = known.find(key);
    if (it != known.end()) out[std::string(key)] = it->second;
    auto extra = after.find(std::string(key));
    if (extra != after.end())
      for (auto& [k, value] : extra->second) out[k] = value;
  }
  return doc;
}

common::TaskResult SettingsFile::save(const SettingsValues& values) {
  if (!may_save_) {
    // What the user may still want back goes aside before anything is written.
    std::error_code ec;
    bool gone = !std::filesystem::exists(file_, ec) && !ec;
    if (!gone) gone = !detail::move_aside(file_, aside_name(file_));
    if (!gone) return {false, "原设置文件无法读取，也无法移到一旁，为保护它本次未保存"};
    may_save_ = true;
  }
  Json doc = build_document(values);
  try {
    common::save_json(common::path_utf8(file_), doc);
  } catch (const std::filesystem::filesystem_error& e) {
    // The library's text is English and names the temporary file.
    return {false, common::write_failure_text(file_, e.code())};
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
  // From now on the file is the program's own: what it held is in `doc`.
  loaded_ = doc;
  set_aside_ = false;
  return {true, ""};
}

bool SettingsFile::glass_pref() const {
  bool exists = false;
  std::optional<std::string> text = read_text(file_, exists);
  if (!text) return false;
  std::optional<Json> doc = common::parse_json<Json>(*text);
  if (!doc || !doc->is_object()) return false;
  return truth(member(*doc, GLASS_PREF_KEY), false);
}

}  // namespace frontdesk::shell
