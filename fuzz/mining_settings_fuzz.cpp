// The stored mining settings (a file the user can edit): the record and its
// profiles, and every params record read with its values checked.

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "fuzz_check.h"
#include "mining/mining_params.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = common::parse_json<mining::Json>(text);
  if (!doc) return 0;
  const mining::SettingsRecord rec = mining::settings_from_json(*doc);
  FUZZ_CHECK(rec.params.is_object() && rec.profiles.is_object());
  auto check = [](const mining::Json& record) {
    const mining::MiningParams p = mining::params_from_json(mining::overlay(mining::DEFAULTS(), record));
    FUZZ_CHECK(p.level >= 1 && p.level <= mining::MAX_LEVEL);
    FUZZ_CHECK(p.interval >= mining::MIN_INTERVAL && p.interval <= mining::MAX_INTERVAL);
    FUZZ_CHECK(p.target_queues >= 0 && p.target_queues <= mining::MAX_TARGET_QUEUES);
    FUZZ_CHECK(p.resources.size() <= mining::RESOURCES.size());
    for (int l : p.fallback_levels) FUZZ_CHECK(l >= 1 && l <= mining::MAX_LEVEL);
    // What is stored reads back as itself.
    FUZZ_CHECK(mining::params_from_json(mining::params_to_json(p)) == p);
  };
  check(rec.params);
  for (const auto& [key, profile] : rec.profiles.items()) check(profile);
  const mining::Json stored = mining::settings_to_json(rec.params, rec.profiles);
  FUZZ_CHECK(stored.contains("profiles"));
  return 0;
}
