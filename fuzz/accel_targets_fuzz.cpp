// A stored acceleration target of auto_targets.json, as a user may edit it,
// opened by its form and saved again: the queue row label, the key, the
// cruise block and the settings either refuse with the check's error or
// give a record the same check takes unchanged; the picker's map of a list
// keeps only records with a kind.

#include <cmath>

#include "boost_forms/accel_picker.h"
#include "boost_forms/accel_targets.h"
#include "common/json_parse.h"
#include "fuzz_check.h"
#include "rime_rush/rime_rush.h"
#include "sortie_rush/settings.h"
#include "warp_finder/teleport.h"

namespace {

using boost_forms::Record;

void open_and_save(const Record& t, const char* key, Record (*check)(const Record&), Record (*defaults)()) {
  Record cfg = boost_forms::stored_settings(t, key, check, defaults);
  FUZZ_CHECK(check(cfg) == cfg);
  std::string hk = boost_forms::stored_hotkey(t, "f9");
  (void)hk;
  auto cruise = boost_forms::stored_cruise(t);
  if (cruise) FUZZ_CHECK(cruise->is_object());
  try {
    std::string label = boost_forms::_queue_row_label(cfg.contains("queue_row") ? cfg["queue_row"] : Record(1));
    int row = boost_forms::_parse_queue_row(label);
    FUZZ_CHECK(row >= 1 && row <= 6);
    FUZZ_CHECK(boost_forms::_queue_row_label(row) == label);
  } catch (const std::invalid_argument&) {
    FUZZ_CHECK(false);  // a checked row always has a label
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const auto parsed = common::parse_json<Record>(bytes);
  if (!parsed) return 0;
  const Record& t = *parsed;
  switch (which % 6) {
    case 0:
      open_and_save(t, "_frost", rime_rush::validate, rime_rush::defaults);
      break;
    case 1:
      open_and_save(t, "_teleport", warp_finder::validate, warp_finder::defaults);
      break;
    case 2:
      open_and_save(t, "_fortress", sortie_rush::validate_fortress, sortie_rush::fortress_defaults);
      break;
    case 3:
      open_and_save(t, "_castle", sortie_rush::validate_castle, sortie_rush::castle_defaults);
      break;
    case 4: {
      std::vector<Record> list;
      if (t.is_array())
        for (const Record& e : t) list.push_back(e);
      for (const auto& [kind, rec] : boost_forms::AccelerationTemplateDialog::_configured_target_map(list)) {
        FUZZ_CHECK(!kind.empty());
        FUZZ_CHECK(rec.is_object());
      }
      break;
    }
    default:
      try {
        std::string label = boost_forms::_queue_row_label(t);
        FUZZ_CHECK(boost_forms::_parse_queue_row(label) >= 1);
      } catch (const std::invalid_argument&) {
      }
      if (t.is_string()) {
        int row = boost_forms::_parse_queue_row(t.get<std::string>());
        FUZZ_CHECK(row >= 1 && row <= 6);
      }
      break;
  }
  return 0;
}
