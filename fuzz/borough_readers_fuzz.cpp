// The OCR-row readers of the borough chores: the claim layers of the town
// claims, the recruit page and the dawn gift page.

#include "borough_chores/borough_mixin.h"
#include "fuzz_check.h"
#include "ocr_lines.h"

using borough_chores::BoroughChoresMixin;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const common::OcrLines lines = fuzz::ocr_lines(bytes);
  const auto rows = autopilot::_as_rows(lines);
  switch (which % 3) {
    case 0: {
      const auto layer = BoroughChoresMixin::_supply_layer(rows);
      for (const auto& b : layer.buttons) FUZZ_CHECK(b.x > 0.3 && b.x < 0.72 && b.y > 0.69 && b.y < 0.82);
      break;
    }
    case 1: {
      const auto buttons = BoroughChoresMixin::_free_recruit_buttons(lines);
      FUZZ_CHECK(buttons.size() <= 2);
      for (const auto& b : buttons) FUZZ_CHECK(b.x >= 0.07 && b.x <= 0.46);
      break;
    }
    default:
      BoroughChoresMixin::_dawn_title(rows);
      for (const auto& b : BoroughChoresMixin::_dawn_buttons(rows))
        FUZZ_CHECK(b.x > 0.3 && b.x < 0.7 && b.y > 0.64 && b.y < 0.79);
      break;
  }
  return 0;
}
