// The saved hosting choice as a user may leave it in settings.json: whatever
// `hosting_apps`, `hosting_roles` and `hosting_task_exceptions` hold, a window
// expands into at least one entry, each with a label and a key, and the
// readers never fail.

#include <string>

#include "common/json_parse.h"
#include "fuzz_check.h"
#include "hosting/windows_entries.h"

using frontdesk::hosting::Json;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<Json> doc = common::parse_json<Json>(text);
  if (!doc) return 0;
  const Json apps = doc->is_object() && doc->contains("apps") ? (*doc)["apps"] : *doc;
  const Json roles = doc->is_object() && doc->contains("roles") ? (*doc)["roles"] : *doc;
  for (const char* title : {"W", "MuMu-1", ""}) {
    const frontdesk::hosting::WindowRecord w{852, title, 0, 0, ""};
    const auto entries = frontdesk::hosting::expand_roles(w, apps, roles);
    FUZZ_CHECK(!entries.empty());
    for (const auto& e : entries) {
      FUZZ_CHECK(!e.entry.label.empty());
      FUZZ_CHECK(frontdesk::hosting::account_ckey(e.entry).rfind("852", 0) == 0);
    }
    (void)frontdesk::hosting::window_scan_summary(apps, roles, title);
    (void)frontdesk::hosting::skipped_tasks(*doc, title);
  }
  return 0;
}
