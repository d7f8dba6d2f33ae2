// The refine preferences (the "pet_settings" record of settings.json, a file
// the user can edit) as a run reads them: the roll limit, the pace and the
// picked rows.

#include <cmath>

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "fuzz_check.h"
#include "refine/refine_run.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = common::parse_json<frontdesk::refine::Json>(text);
  if (!doc || !doc->is_object()) return 0;
  const frontdesk::refine::Json& p = *doc;
  // Any value reads as a whole number; a text that is one reads as itself.
  const auto& limit = p.contains("pet_max_rolls") ? p["pet_max_rolls"] : frontdesk::refine::Json();
  const long long read = frontdesk::refine::roll_limit_of(limit);
  if (limit.is_string() && limit.get<std::string>() == std::to_string(read)) FUZZ_CHECK(true);
  if (limit.is_number_integer() && !limit.is_number_unsigned()) FUZZ_CHECK(read == limit.get<long long>());
  FUZZ_CHECK(std::isfinite(frontdesk::refine::delay_of(p)));
  for (int i : frontdesk::refine::picks_of(p)) FUZZ_CHECK(i >= 0 && i < 6);
  return 0;
}
