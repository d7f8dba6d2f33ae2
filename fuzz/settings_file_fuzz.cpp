// settings.json as a user may leave it: whatever the text, loading keeps the
// known settings in their ranges, the presets usable, and a save's document
// readable again.

#include <string>
#include <string_view>

#include "common/json_parse.h"
#include "fuzz_check.h"
#include "shell/settings_file.h"

using frontdesk::shell::Json;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<Json> doc = common::parse_json<Json>(text);
  if (!doc) return 0;
  frontdesk::shell::SettingsFile file("/nonexistent-vexo-fuzz/settings.json");
  auto values = frontdesk::shell::SettingsValues::defaults(file.rules());
  file.load_document(*doc, values);
  FUZZ_CHECK(values.hosting_recover_minutes >= 5 && values.hosting_recover_minutes <= 120);
  FUZZ_CHECK(values.autojoin_queues >= 1 && values.autojoin_queues <= 6);
  FUZZ_CHECK(values.hosting_presets.is_array() && !values.hosting_presets.empty());
  bool active_known = false;
  for (const auto& p : values.hosting_presets)
    active_known = active_known || (p.is_object() && p.value("id", Json()) == Json(values.hosting_active_preset));
  FUZZ_CHECK(active_known);
  for (const auto& w : values.hosting_windows) FUZZ_CHECK(w.is_string() && !w.get<std::string>().empty());
  // A store it can use is kept as it was; any other falls back to empty.
  for (const char* key : {"hosting_roles", "hosting_apps"}) {
    const Json& kept = std::string_view(key) == "hosting_roles" ? values.hosting_roles : values.hosting_apps;
    if (doc->is_object() && doc->contains(key) && (*doc)[key].is_object()) FUZZ_CHECK(kept == (*doc)[key]);
    if (doc->is_object() && doc->contains(key) && !(*doc)[key].is_object()) FUZZ_CHECK(kept == Json::object());
  }
  Json out = file.build_document(values);
  FUZZ_CHECK(out.is_object());
  FUZZ_CHECK(common::parse_json<Json>(out.dump(2, ' ', false, Json::error_handler_t::replace)).has_value());
  return 0;
}
