// The refine screen's parsers of OCR text: change magnitudes, value pairs,
// stone counters, captions, and the calibration and target tier as a user's
// settings file holds them. Every reading of the screen stays inside its
// plausible range; a calibration is the numbers given, of any size.

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "familiar_reforge/refine_reading.h"
#include "fuzz_check.h"

namespace fr = familiar_reforge;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, view] = fuzz::selector(data, size);
  const std::string text(view);
  switch (which % 6) {
    case 0:
      if (auto v = fr::detail::_parse_number(text)) FUZZ_CHECK(*v >= 0.0 && *v <= fr::MAX_PLAUSIBLE_DELTA);
      if (auto v = fr::detail::_parse_number(text, 50.0)) FUZZ_CHECK(*v >= 0.0 && *v <= 50.0);
      break;
    case 1:
      if (auto v = fr::detail::_delta_mag(text)) FUZZ_CHECK(*v >= 0.0 && *v <= fr::MAX_PLAUSIBLE_DELTA);
      break;
    case 2:
      if (auto p = fr::detail::_parse_attr_pair_text(text)) FUZZ_CHECK(fr::detail::_valid_attr_pair(p->cur, p->cap));
      (void)fr::detail::_num(text);
      break;
    case 3:
      if (auto v = fr::detail::_stone_line_owned(text)) FUZZ_CHECK(*v >= 0);
      if (auto v = fr::detail::_stone_box_owned(text)) FUZZ_CHECK(*v >= 0);
      break;
    case 4: {
      (void)fr::detail::_is_reroll(text);
      (void)fr::detail::_is_replace(text);
      (void)fr::detail::_is_refine(text);
      const std::string t = fr::normalize_target_tier(std::string_view(text));
      FUZZ_CHECK(fr::tier_rank(t) >= 1);
      break;
    }
    case 5: {
      auto doc = common::parse_json<nlohmann::ordered_json>(text);
      if (!doc) break;
      // The values are the numbers given, of any size: a key the record does
      // not hold keeps its default.
      const fr::Calibration c = fr::apply_calibration(*doc);
      const bool held = doc->is_object();
      FUZZ_CHECK((held && doc->contains("dx")) || c.dx == 0.0);
      FUZZ_CHECK((held && doc->contains("dy")) || c.dy == 0.0);
      FUZZ_CHECK((held && doc->contains("sx")) || c.sx == 1.0);
      FUZZ_CHECK((held && doc->contains("sy")) || c.sy == 1.0);
      FUZZ_CHECK(fr::tier_rank(fr::normalize_target_tier_setting(*doc)) >= 1);
      fr::apply_calibration();
      break;
    }
  }
  return 0;
}
