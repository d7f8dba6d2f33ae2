// The readers of the add-on steps over OCR lines: the value-event entry and
// tabs, the bank box and deposit amounts, the sign-in panel, the login-gift
// entry and page, the cave title and the auto-join dialog and rally page.

#include "fuzz_check.h"
#include "ocr_lines.h"
#include "side_chores/autojoin_dialog.h"
#include "side_chores/bank.h"
#include "side_chores/bullseye.h"
#include "side_chores/cave.h"
#include "side_chores/login_gift.h"
#include "side_chores/toolkit.h"
#include "side_chores/value_event.h"

using namespace side_chores;

namespace {

bool ratio(const common::FracPoint& p) { return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const common::OcrLines lines = fuzz::ocr_lines(bytes);
  const std::string text = common::decode_utf8_lossy(bytes);
  switch (which % 4) {
    case 0: {
      if (auto p = find_value_event_entry(lines, true)) FUZZ_CHECK(ratio(*p));
      event_title(lines, "银行");
      find_event_tab(lines, "正中靶心");
      event_strip(lines);
      reward_page(lines);
      break;
    }
    case 1: {
      const BankStatus st = bank_status(lines);
      if (st.seconds) FUZZ_CHECK(*st.seconds > 0 && *st.seconds <= 86400);
      if (auto a = bank_amount(lines)) FUZZ_CHECK(a->current >= 0 && a->maximum >= 0);
      if (auto h = bank_short_cycle_hours(lines, BANK_TERM_REGION)) FUZZ_CHECK(*h >= 1 && *h <= 24);
      if (auto n = bank_number(clean(text))) FUZZ_CHECK(*n >= 0);
      break;
    }
    case 2: {
      sign_panel(lines);
      if (auto p = find_login_gift_entry(lines)) FUZZ_CHECK(ratio(*p));
      home_hud_confirmed(lines);
      login_gift_page(lines);
      cave_hub(lines);
      break;
    }
    default: {
      autojoin_dialog_rows(lines);
      autojoin_close_pos(lines);
      autojoin_is_active(lines);
      if (auto c = autojoin_ice_beast_claimed(lines)) FUZZ_CHECK(c->first >= 0 && c->first <= 999 && c->second <= 999);
      // Without a picture the box counts as ticked.
      FUZZ_CHECK(autojoin_ice_beast_checked(lines));
      if (auto n = parse_autojoin_digit(text)) FUZZ_CHECK(*n >= 1 && *n <= 6);
      if (auto n = autojoin_queue_limit(lines)) FUZZ_CHECK(*n >= 1 && *n <= 6);
      autojoin_rally_button(lines);
      if (auto t = autojoin_remaining_text(lines, lines)) FUZZ_CHECK(t->size() >= 8);
      break;
    }
  }
  return 0;
}
