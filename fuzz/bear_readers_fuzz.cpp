// The bear hunt's readers of outside input: the rally cards' header texts
// (countdown, leader), the queue sidebar's lines (counts, recall choice) and
// the stored "auto_bear" record of settings.json.

#include <cmath>

#include "common/json_parse.h"
#include "fuzz_check.h"
#include "ocr_lines.h"
#include "ursa_raid/bear_settings.h"
#include "ursa_raid/hunt_schedule.h"
#include "ursa_raid/rally_cards.h"
#include "ursa_raid/sidebar_slots.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  switch (which % 3) {
    case 0: {
      std::vector<std::string> texts;
      for (const auto& l : fuzz::ocr_lines(bytes)) texts.push_back(l.text);
      if (const auto s = ursa_raid::countdown_seconds(texts)) FUZZ_CHECK(*s >= 0 && *s < 100 * 3600 + 100 * 60);
      if (const auto leader = ursa_raid::car_leader(texts)) FUZZ_CHECK(!leader->empty());
      for (const auto& t : texts) ursa_raid::_key(t);
      break;
    }
    case 1: {
      const common::OcrLines lines = fuzz::ocr_lines(bytes);
      const auto c = ursa_raid::sidebar_slots(lines);
      FUZZ_CHECK(c.idle >= 0 && c.returning <= c.busy && c.rally <= c.busy && c.active == c.busy - c.returning);
      if (const auto pick = ursa_raid::recall_candidate(lines)) {
        FUZZ_CHECK(pick->seconds > 60);
        FUZZ_CHECK(pick->point.x == 0.57 && pick->point.y > 0.18 && pick->point.y < 0.74);
      }
      break;
    }
    default: {
      const auto saved = common::parse_json<ursa_raid::Json>(bytes);
      if (!saved) break;
      const auto s = ursa_raid::normalize(*saved);
      FUZZ_CHECK(s.minutes >= 5 && s.minutes <= 120);
      FUZZ_CHECK(s.time.size() == 5 && s.time[2] == ':');
      // What normalize gives, the schedule takes without an error.
      const auto w = ursa_raid::window_for(s, 1'780'000'000.0);
      FUZZ_CHECK(w.end - w.start == s.minutes * 60.0);
      FUZZ_CHECK(ursa_raid::normalize(s.to_json()) == s);
      break;
    }
  }
  return 0;
}
