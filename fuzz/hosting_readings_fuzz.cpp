// What the hosting page reads from outside as text: a resource amount as the
// OCR read it, and the bear hunt schedule a user may leave in settings.json.
// An amount gives "—", a plain number text or an amount in 亿/万 and never a
// non-number; a schedule is always a valid clock time and length, and its
// periods lie inside the event's window.

#include <cmath>
#include <string>

#include "common/json_parse.h"
#include "fuzz_check.h"
#include "hosting/account_view.h"
#include "hosting/bear_schedule.h"

using frontdesk::hosting::Json;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const auto [which, text] = fuzz::selector(data, size);
  if (which % 2 == 0) {
    const std::string out = frontdesk::hosting::_format_resource_amount(text);
    FUZZ_CHECK(out.find("inf") == std::string::npos && out.find("nan") == std::string::npos);
    FUZZ_CHECK(out.size() <= text.size() + 32);
    return 0;
  }
  std::optional<Json> doc = common::parse_json<Json>(std::string(text));
  if (!doc) return 0;
  const auto s = frontdesk::hosting::bear_schedule(*doc);
  FUZZ_CHECK(s.hour >= 0 && s.hour <= 23 && s.minute >= 0 && s.minute <= 59);
  FUZZ_CHECK(s.minutes >= 5 && s.minutes <= 120);
  const double now = 1'767'268'800.0;
  const auto e = frontdesk::hosting::bear_event_at(s, now);
  FUZZ_CHECK(e.end - e.start == s.minutes * 60.0);
  FUZZ_CHECK(now < e.end);
  if (e.kind) FUZZ_CHECK(now >= e.start - frontdesk::hosting::BEAR_PREP_LEAD);
  return 0;
}
