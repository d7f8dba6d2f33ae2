// The OCR-row readers of the arena run: the challenge button at the foot of
// the arena page and the fight outcome.

#include "borough_chores/borough_mixin.h"
#include "fuzz_check.h"
#include "ocr_lines.h"

using borough_chores::BoroughChoresMixin;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const common::OcrLines lines = fuzz::ocr_lines(bytes);
  switch (which % 2) {
    case 0: {
      const double max_x = (which & 4) ? 0.75 : 1.0;
      const auto p = BoroughChoresMixin::_arena_challenge_point(lines, max_x);
      const bool fixed = p.x == autopilot::ARENA_CHALLENGE_BTN.x && p.y == autopilot::ARENA_CHALLENGE_BTN.y;
      FUZZ_CHECK(fixed || (p.x >= 0.25 && p.x <= max_x && p.y >= 0.88));
      break;
    }
    default: {
      const auto outcome = BoroughChoresMixin::_arena_outcome(lines);
      FUZZ_CHECK(outcome.empty() || outcome == "胜利" || outcome == "失败");
      break;
    }
  }
  return 0;
}
