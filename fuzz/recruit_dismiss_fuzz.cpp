// The close decision over a recruit result layer: any OCR rows give one of
// the three actions, a tap always with its point, and the same rows always
// the same action.

#include "borough_chores/borough_mixin.h"
#include "fuzz_check.h"
#include "ocr_lines.h"

using borough_chores::BoroughChoresMixin;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const common::OcrLines lines = fuzz::ocr_lines(bytes);
  const int blank_tries = which % 4;
  const auto a = BoroughChoresMixin::_recruit_dismiss_action(lines, blank_tries);
  FUZZ_CHECK(a.kind == "exit_confirm" || a.kind == "esc" || a.kind == "click");
  FUZZ_CHECK((a.kind == "click") == a.point.has_value());
  FUZZ_CHECK(BoroughChoresMixin::_recruit_dismiss_action(lines, blank_tries) == a);
  return 0;
}
