// The gift chores' readers of OCR rows: the gift page test and the free claim
// targets, which must never lie beside a price or a purchase word.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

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

namespace {

// One OCR line as the target reads it: its centre, then its text.
std::string line(unsigned char x, unsigned char y, const std::string& text) {
  return std::string{static_cast<char>(x), static_cast<char>(y)} + text;
}

// The slow shapes of these readers, run before any fuzzing: a claim word with
// a row of digits beside it that ends in a price or a clock only after 64 KB
// or 1 MB. Each must be read to its end, within a second of processor time
// (a loaded machine stretches the wall clock), with the word refused.
void run_slow_shapes() {
  for (const std::size_t size : {std::size_t{64} * 1024, std::size_t{1024} * 1024}) {
    const std::string run(size, '9');
    for (const std::string& tail : {std::string(" 6.00"), std::string("．00"), std::string(" 12:30:05"),
                                    std::string(" ￥6"), std::string(" 购买")}) {
      // "免费" at (0.5, 0.5), the long row just right of it.
      const std::string body = line(128, 128, "免费") + "\n" + line(140, 128, run + tail);
      for (unsigned char sel : {2, 10}) {
        const std::string input = std::string(1, static_cast<char>(sel)) + body;
        const std::clock_t t0 = std::clock();
        LLVMFuzzerTestOneInput(reinterpret_cast<const unsigned char*>(input.data()), input.size());
        const common::OcrLines rows = fuzz::ocr_lines(std::string_view(input).substr(1));
        FUZZ_CHECK(BountyChoresMixin::_gift_targets(rows, "shop", sel & 8).empty());
        const double took = static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
        if (took > 1.0) {
          std::fprintf(stderr, "slow shape: %zu digits then \"%s\" took %.2f s\n", size, tail.c_str(), took);
          std::abort();
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  run_slow_shapes();
  return 0;
}
