// A stored fortress or royal-city target of auto_targets.json, as a user may
// edit it, opened in its form: opening never fails, and saving the form as it
// opened (with a key) always succeeds with settings the tool's check keeps.

#include "boost_forms/accel_targets.h"
#include "boost_forms/march_form.h"
#include "common/json_parse.h"
#include "fuzz_check.h"
#include "sortie_rush/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const auto parsed = common::parse_json<boost_forms::Record>(bytes);
  if (!parsed) return 0;
  if (which % 2 == 0) {
    const auto s = boost_forms::fortress_form(*parsed);
    FUZZ_CHECK(s.fields.size() == 5);
    const auto saved = boost_forms::fortress_save(boost_forms::collect_march_record(s.fields, s.queue_label), "f8",
                                                  boost_forms::_build_fortress_target()["cruise"]);
    FUZZ_CHECK(saved.target.has_value());
    const auto& cfg = (*saved.target)["_fortress"];
    FUZZ_CHECK(sortie_rush::validate_fortress(cfg) == cfg);
    FUZZ_CHECK(boost_forms::fortress_form(*saved.target).fields == s.fields);
  } else {
    const auto s = boost_forms::castle_form(*parsed);
    FUZZ_CHECK(s.fields.size() == 6);
    const auto saved = boost_forms::castle_save(boost_forms::collect_march_record(s.fields, s.queue_label), "f7",
                                                s.follow_mouse, s.open_panel_only);
    FUZZ_CHECK(saved.target.has_value());
    const auto& cfg = (*saved.target)["_castle"];
    FUZZ_CHECK(sortie_rush::validate_castle(cfg) == cfg);
    const auto again = boost_forms::castle_form(*saved.target);
    FUZZ_CHECK(again.fields == s.fields && again.open_panel_only == s.open_panel_only);
  }
  return 0;
}
