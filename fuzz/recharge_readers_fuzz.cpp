// The recharge centre's readers of OCR rows: the tab name at a bar position,
// the page title and the cards page test.

#include <cmath>
#include <string>

#include "bounty_chores/bounty_mixin.h"
#include "fuzz_check.h"
#include "ocr_lines.h"

using bounty_chores::BountyChoresMixin;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const double x = (which % 101) / 100.0;
  const common::OcrLines rows = fuzz::ocr_lines(bytes);
  const auto name = BountyChoresMixin::_gift_tab_name(rows, x);
  if (name) {
    // A name is a tab-bar label near x, without white space.
    bool found = false;
    for (const auto& r : rows)
      found =
          found || (r.y > 0.075 && r.y < 0.145 && std::abs(r.x - x) < 0.14 && common::remove_spaces(r.text) == *name);
    FUZZ_CHECK(found);
    FUZZ_CHECK(common::remove_spaces(*name) == *name);
  }
  const auto title = BountyChoresMixin::_gift_shop_title(rows);
  // Blanks between the words of a countdown may make one after removal; a
  // single-character one never does.
  if (title) FUZZ_CHECK(!common::contains(*title, "天"));
  BountyChoresMixin::_shop_cards_page(rows, name);
  return 0;
}
