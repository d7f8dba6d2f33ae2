// The value-event and journey supply readers of OCR rows: the event title,
// the supply row's state, the journey counts and the idle-run dialog, which
// must never offer a tap beside a purchase word unnoticed.

#include <string>

#include "bounty_chores/bounty_mixin.h"
#include "common/text.h"
#include "fuzz_check.h"
#include "ocr_lines.h"

using bounty_chores::BountyChoresMixin;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const common::OcrLines rows = fuzz::ocr_lines(bytes);
  switch (which % 4) {
    case 0:
      if (const auto t = BountyChoresMixin::_event_title(rows)) FUZZ_CHECK(!t->empty());
      break;
    case 1:
      BountyChoresMixin::_journey_supply_claimed(rows);
      break;
    case 2:
      for (const auto& [n, p] : BountyChoresMixin::_journey_counts(rows)) {
        FUZZ_CHECK(n >= 0);
        FUZZ_CHECK(p.x > 0.5 && p.x < 0.95 && p.y < 0.08);
      }
      break;
    default: {
      const auto d = BountyChoresMixin::_journey_idle_dialog(rows);
      bool purchase = false;
      for (const auto& r : rows) purchase = purchase || common::contains_any(r.text, {"钻石", "购买", "不足"});
      FUZZ_CHECK(d.purchase == purchase);
      for (const auto& b : d.buttons) FUZZ_CHECK(b.x > 0.4 && b.x < 0.65 && b.y > 0.62 && b.y < 0.7);
      break;
    }
  }
  return 0;
}
