// The hosting presets as a user may leave them in settings.json: whatever the
// list holds, normalising gives a non-empty list of complete presets with
// unique ids and names, and normalising that again changes nothing.

#include <set>
#include <string>

#include "common/json_parse.h"
#include "common/text.h"
#include "fuzz_check.h"
#include "hosting/presets.h"

using frontdesk::hosting::Json;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<Json> doc = common::parse_json<Json>(text);
  if (!doc) return 0;
  const Json list = frontdesk::hosting::normalize_preset_list(*doc, true, 1);
  FUZZ_CHECK(list.is_array() && !list.empty());
  std::set<std::string> ids, names;
  for (const auto& p : list) {
    FUZZ_CHECK(p.is_object() && p.size() == 9);
    const std::string id = p["id"].get<std::string>();
    const std::string name = p["name"].get<std::string>();
    FUZZ_CHECK(!id.empty() && ids.insert(id).second);
    FUZZ_CHECK(!name.empty() && common::cp_len(name) <= 20 && names.insert(name).second);
    const int queues = p["autojoin_queues"].get<int>();
    FUZZ_CHECK(queues >= 1 && queues <= 6);
    FUZZ_CHECK(!p["train_troops"].empty());
  }
  FUZZ_CHECK(frontdesk::hosting::normalize_preset_list(list, true, 1) == list);
  return 0;
}
