// The recognition model's keys file (a file the set-up writes and a user can
// edit), the CTC decode of the model's output into text, and the check of
// another reader's text against the keys.

#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "familiar_reforge/detail/ctc.h"
#include "fuzz_check.h"

namespace {

using familiar_reforge::detail::CtcAlphabet;

bool valid_utf8(std::string_view s) { return common::decode_utf8_lossy(s) == s; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, rest] = fuzz::selector(data, size);
  static const CtcAlphabet alphabet = *CtcAlphabet::parse("0\n1\n:\n中\n/");
  if (which % 3 == 2) {
    // Any bytes, as Tesseract may give them.
    if (alphabet.spells(rest)) FUZZ_CHECK(valid_utf8(rest));
    return 0;
  }
  if (which % 3 == 0) {
    auto alphabet = CtcAlphabet::parse(rest);
    if (!alphabet) return 0;
    FUZZ_CHECK(alphabet->classes() >= 3 && alphabet->classes() <= CtcAlphabet::kMaxKeys + 2);
    FUZZ_CHECK(alphabet->symbol(0).empty() && alphabet->symbol(alphabet->classes()).empty());
    for (std::size_t c = 1; c < alphabet->classes(); ++c) {
      std::string_view s = alphabet->symbol(c);
      FUZZ_CHECK(valid_utf8(s) && common::cp_len(s) == 1);
    }
    return 0;
  }
  // The small alphabet, then the rest as the model's rows of probabilities.
  const std::size_t classes = rest.empty() ? 1 : 1 + static_cast<unsigned char>(rest[0]) % 12;
  std::vector<float> probs((rest.size() > 1 ? rest.size() - 1 : 0) / sizeof(float));
  if (!probs.empty()) std::memcpy(probs.data(), rest.data() + 1, probs.size() * sizeof(float));
  const std::size_t steps = probs.size() / classes;
  auto out = familiar_reforge::detail::ctc_greedy_decode(probs.data(), steps, classes, alphabet);
  FUZZ_CHECK(valid_utf8(out.text) && alphabet.spells(out.text));
  FUZZ_CHECK(static_cast<std::size_t>(common::cp_len(out.text)) <= steps);
  return 0;
}
