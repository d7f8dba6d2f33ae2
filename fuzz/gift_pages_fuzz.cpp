// The gift chores' readers of OCR rows: the gift page test and the free claim
// targets, which must never lie beside a price or a purchase word.

#include <cmath>
#include <string>

#include "bounty_chores/bounty_mixin.h"
#include "fuzz_check.h"
#include "ocr_lines.h"

using bounty_chores::BountyChoresMixin;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  static const char* KINDS[] = {"commander", "calendar", "shop", "events", "hall_free"};
  const char* kind = KINDS[which % 5];
  const common::OcrLines rows = fuzz::ocr_lines(bytes);
  BountyChoresMixin::_gift_page(rows, kind);
  for (const auto& t : BountyChoresMixin::_gift_targets(rows, kind, which & 8)) {
    FUZZ_CHECK(t.x > 0.05 && t.x < 0.94 && t.y > 0.16 - 1e-9 && t.y < 0.94);
    for (const auto& r : rows) {
      if (std::abs(r.x - t.x) < 0.18 && std::abs(r.y - t.y) < 0.05) FUZZ_CHECK(!common::contains(r.text, "购买"));
    }
  }
  return 0;
}
