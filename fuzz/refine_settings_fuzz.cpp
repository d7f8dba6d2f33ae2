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
  if (auto limit = frontdesk::refine::roll_limit_of(p.contains("pet_max_rolls") ? p["pet_max_rolls"] : nullptr))
    FUZZ_CHECK(*limit >= 0);
  FUZZ_CHECK(std::isfinite(frontdesk::refine::delay_of(p)));
  for (int i : frontdesk::refine::picks_of(p)) FUZZ_CHECK(i >= 0 && i < 6);
  return 0;
}
