// The OCR-row readers of the crystal lab and the war academy: the lab page,
// the priced prompt, the academy pages, the exchange window and the
// deep-exploration claim buttons.

#include "borough_chores/borough_mixin.h"
#include "fuzz_check.h"
#include "ocr_lines.h"

using borough_chores::BoroughChoresMixin;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const common::OcrLines lines = fuzz::ocr_lines(bytes);
  switch (which % 3) {
    case 0:
      BoroughChoresMixin::_is_lab_page(lines);
      BoroughChoresMixin::_is_priced_prompt(lines);
      break;
    case 1: {
      const auto page = BoroughChoresMixin::_academy_page(lines);
      FUZZ_CHECK(!page || *page == "explore" || *page == "research");
      BoroughChoresMixin::_is_exchange_window(lines);
      break;
    }
    default: {
      const auto buttons = BoroughChoresMixin::_explore_claim_buttons(autopilot::_as_rows(lines));
      for (std::size_t i = 0; i < buttons.size(); ++i) {
        FUZZ_CHECK(buttons[i].x >= 0.6 && buttons[i].y >= 0.5 && buttons[i].y <= 0.97);
        if (i > 0)
          FUZZ_CHECK(buttons[i - 1].x < buttons[i].x ||
                     (buttons[i - 1].x == buttons[i].x && buttons[i - 1].y <= buttons[i].y));
      }
      break;
    }
  }
  return 0;
}
