// hosting_daily_state.json as a user or a crash may leave it: whatever the
// bytes, the reader answers an object or nothing, and what it answers is
// written back and read again unchanged.

#include <string>

#include "fuzz_check.h"
#include "runtime/daily_state.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto doc = frontdesk::parse_daily_state(text);
  if (!doc) return 0;
  FUZZ_CHECK(doc->is_object());
  std::string again;
  try {
    again = doc->dump(1, ' ', false);
  } catch (const nlohmann::json::type_error&) {
    return 0;  // text JSON cannot hold: the save logs it and keeps the old file
  }
  auto back = frontdesk::parse_daily_state(again);
  FUZZ_CHECK(back && *back == *doc);
  return 0;
}
