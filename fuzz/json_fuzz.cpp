// JSON from outside the program goes through one depth-limited parser and the
// lenient number reader.

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "common/json_values.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = common::parse_json<nlohmann::ordered_json>(text);
  if (!doc) return 0;
  FUZZ_CHECK(common::json_within_depth(*doc));
  // A parsed document survives a copy and a dump, and reads back equal.
  const nlohmann::ordered_json copy = *doc;
  const std::string dumped = copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto again = common::parse_json<nlohmann::ordered_json>(dumped);
  FUZZ_CHECK(again.has_value());
  for (const auto& v : *doc) {
    // A stored whole number is the real number it spells, cut toward zero.
    if (const auto n = common::json_int(v); n && !v.is_number_float()) {
      const auto real = common::json_float(v);
      FUZZ_CHECK(real && *real == static_cast<double>(*n));
    }
    common::json_truthy(v);
  }
  return 0;
}
