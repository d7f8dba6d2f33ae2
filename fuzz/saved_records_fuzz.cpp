// Records the program stores in JSON files a user can edit (queue items for
// now): any document reads as a record or fails with the documented error,
// and a record read back from its own JSON is equal.

#include <nlohmann/json.hpp>

#include "autopilot/queue_item.h"
#include "common/json_parse.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto doc = common::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  autopilot::QueueItem item;
  try {
    item = doc->get<autopilot::QueueItem>();
  } catch (const nlohmann::json::exception&) {
    return 0;  // the documented refusal
  }
  const nlohmann::json back = item;
  const auto again = back.get<autopilot::QueueItem>();
  FUZZ_CHECK(nlohmann::json(again) == back);
  return 0;
}
