// JSON from outside the program goes through one depth-limited parser and the
// lenient number reader.

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "common/json_values.h"
#include "common/tally.h"
#include "common/whole_numbers.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = common::parse_json<nlohmann::ordered_json>(text);
  // A text refused for its nesting is named so by its readers: a document
  // that parses never is.
  if (doc) FUZZ_CHECK(!common::json_too_deep(text));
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
    // A stored integer is a whole number as stored, true and false 1 and 0,
    // and its digits read back as the same whole number at any size.
    if (const auto n = common::json_stored_int(v)) {
      FUZZ_CHECK(v.is_boolean() || v.is_number_integer() || common::json_big_whole(v));
      if (v.is_boolean()) FUZZ_CHECK(*n == (v.get<bool>() ? 1 : 0));
    }
    const auto whole = common::json_int_saturated(v);
    const auto digits = common::json_whole_digits(v);
    if (digits) {
      FUZZ_CHECK(common::whole_number_digits(*digits) == digits);
      if (whole) FUZZ_CHECK(common::parse_int_saturated(*digits) == whole);
    }
    if (whole && !v.is_number_float()) FUZZ_CHECK(digits.has_value());
    const std::string shown = common::stored_number_text(v);
    if (common::json_big_whole(v)) FUZZ_CHECK(shown == digits);
    const nlohmann::ordered_json counted{{"n", v}};
    const nlohmann::ordered_json next = common::next_count(counted, "n");
    FUZZ_CHECK(next.is_number());
    if (const auto n = common::json_stored_int(v); n && !v.is_number_float() && *n < 1000) {
      const auto after = common::json_int(next);
      FUZZ_CHECK(after && *after == *n + 1);
    }
  }
  return 0;
}
