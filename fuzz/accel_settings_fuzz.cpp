// The acceleration tools' settings records of auto_targets.json ("_teleport",
// "_fortress", "_castle", "_frost"), as a user may edit them: every check
// either refuses with its error or returns a record that passes again.

#include <cmath>

#include "common/json_parse.h"
#include "fuzz_check.h"
#include "rime_rush/rime_rush.h"
#include "sortie_rush/settings.h"
#include "warp_finder/teleport.h"

namespace {

template <class Fn>
void check(Fn validate, const warp_finder::Settings& in) {
  warp_finder::Settings out;
  try {
    out = validate(in);
  } catch (const std::invalid_argument&) {
    return;
  }
  for (const auto& [k, v] : out.items()) {
    if (v.is_number_float()) FUZZ_CHECK(std::isfinite(v.get<double>()));
  }
  // A checked record is its own fixed point: stored again, it reads the same.
  FUZZ_CHECK(validate(out) == out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const auto parsed = common::parse_json<warp_finder::Settings>(bytes);
  if (!parsed) return 0;
  switch (which % 4) {
    case 0:
      check(warp_finder::validate, *parsed);
      break;
    case 1:
      check(sortie_rush::validate_fortress, *parsed);
      break;
    case 2:
      check(sortie_rush::validate_castle, *parsed);
      break;
    default:
      check(rime_rush::validate, *parsed);
      break;
  }
  return 0;
}
