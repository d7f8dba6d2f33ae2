// The readers of the shield flow over OCR lines: the intel list, the troop
// total and target of an attack detail, the tile popup and the shield items,
// the badge's countdown and the countdown texts they read.

#include <cmath>

#include "autopilot/attack_pages.h"
#include "autopilot/attack_signs.h"
#include "fuzz_check.h"
#include "ocr_lines.h"

using namespace autopilot;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const common::OcrLines lines = fuzz::ocr_lines(bytes);
  switch (which % 3) {
    case 0: {
      for (const ThreatEntry& t : parse_threats(lines)) {
        FUZZ_CHECK(t.kind == "出征" || t.kind == "侦查");
        FUZZ_CHECK(t.y >= 0.1 && t.y <= 0.88);
        if (t.arrive) FUZZ_CHECK(*t.arrive >= 0);
      }
      is_intel_list(lines);
      if (auto n = parse_troop_total(lines)) FUZZ_CHECK(*n >= 0);
      if (auto d = parse_detail_target(lines)) {
        FUZZ_CHECK(d->coord.first >= 0 && d->coord.first <= 9999 && d->coord.second >= 0 && d->coord.second <= 9999);
        // The link is tapped beside a "目标" label in the top band: on the
        // label's line (at most 0.95 across) or on a cell to its right.
        FUZZ_CHECK(std::isfinite(d->tap.x) && d->tap.x >= 0 && d->tap.x <= 1.0);
        FUZZ_CHECK(std::isfinite(d->tap.y) && d->tap.y >= 0 && d->tap.y < 0.3 + 0.025 + 1e-9);
      }
      break;
    }
    case 1: {
      const TownPopupInfo info = parse_town_popup(lines);
      if (!info.coord) FUZZ_CHECK(!info.name);
      if (info.coord || info.boost || info.recall || info.is_mine) FUZZ_CHECK(info.opened);
      if (auto s = _badge_countdown(lines, 0.9, 0.4)) FUZZ_CHECK(*s >= 0 && *s <= 99 * 3600 + 59 * 60 + 59);
      break;
    }
    default: {
      for (const ShieldItemRow& r : _shield_rows(lines)) {
        FUZZ_CHECK(r.button || r.charge);
        if (r.charge) FUZZ_CHECK(!r.hours);
        if (r.left) FUZZ_CHECK(*r.left >= 0 && r.button);
        if (r.button) FUZZ_CHECK(std::isfinite(r.button->x) && std::isfinite(r.button->y));
      }
      if (auto s = shield_countdown_seconds(common::decode_utf8_lossy(bytes))) FUZZ_CHECK(*s >= 0);
      break;
    }
  }
  return 0;
}
