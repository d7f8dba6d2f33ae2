// The stored "auto_shield" record of settings.json, as every page reads it,
// and the interval and troop texts as the dialog stores them typed.

#include "aegis_widget/shield_dialog.h"
#include "common/json_parse.h"
#include "common/text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  if (which % 2 == 0) {
    const auto stored = common::parse_json<aegis_widget::Json>(bytes);
    if (!stored) return 0;
    const auto r = aegis_widget::normalize(*stored);
    FUZZ_CHECK(r.size() == 7);
    const double interval = r["interval"].get<double>();
    FUZZ_CHECK(interval >= 1.0 && interval <= 60.0);
    FUZZ_CHECK(r["min_troops"].get<long long>() >= 0);
    FUZZ_CHECK(aegis_widget::normalize(r) == r);
    FUZZ_CHECK(!aegis_widget::summary_of(r).empty());
  } else {
    // What the dialog stores as typed, read back as every page reads it.
    const std::string typed = common::decode_utf8_lossy(bytes);
    const auto r = aegis_widget::normalize(aegis_widget::Json{{"interval", typed}, {"min_troops", typed}});
    FUZZ_CHECK(r["min_troops"].get<long long>() >= 0);
    const double interval = r["interval"].get<double>();
    FUZZ_CHECK(interval >= 1.0 && interval <= 60.0);
  }
  return 0;
}
