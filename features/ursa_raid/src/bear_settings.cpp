#include "ursa_raid/bear_settings.h"

#include <cmath>

#include <fmt/format.h>

#include "common/json_values.h"
#include "common/text.h"

namespace ursa_raid {

namespace {

const common::Regex& time_re() {
  static const common::Regex re(R"(\s*(\d{1,2})\s*[:：]\s*(\d{1,2})\s*)");
  return re;
}

std::string normalize_time(const Json* v) {
  if (!v || !v->is_string()) return DEFAULTS.time;
  const auto m = time_re().fullmatch(v->get<std::string>());
  if (!m) return DEFAULTS.time;
  const auto hour = common::parse_int(m->group(1));
  const auto minute = common::parse_int(m->group(2));
  if (!hour || !minute || *hour > 23 || *minute > 59) return DEFAULTS.time;
  return fmt::format("{:02}:{:02}", *hour, *minute);
}

int normalize_minutes(const Json* v) {
  if (!v) return DEFAULTS.minutes;
  const std::optional<double> d = common::json_float(*v);
  if (!d || !std::isfinite(*d)) return DEFAULTS.minutes;
  // Clamped as a real number first, so a huge value cannot overflow the cast.
  return static_cast<int>(std::trunc(std::clamp(*d, 5.0, 120.0)));
}

const Json* field(const std::optional<Json>& saved, const char* key) {
  if (!saved || !saved->is_object()) return nullptr;
  const auto it = saved->find(key);
  return it == saved->end() ? nullptr : &*it;
}

}  // namespace

BearSettings normalize(const std::optional<Json>& saved) {
  BearSettings out;
  out.time = normalize_time(field(saved, "time"));
  out.minutes = normalize_minutes(field(saved, "minutes"));
  return out;
}

BearSettings settings(const BearRoot* root) { return normalize(root ? root->auto_bear() : std::nullopt); }

BearSettings save(BearRoot& root, const BearChanges& changes) {
  Json merged = settings(&root).to_json();
  if (changes.time) merged["time"] = *changes.time;
  if (changes.minutes) merged["minutes"] = *changes.minutes;
  // Built whole before it replaces the stored record, so a reader never sees a mix.
  root.set_auto_bear(normalize(merged).to_json());
  root._save_settings();
  return settings(&root);
}

}  // namespace ursa_raid
