#pragma once
// The recognition model's alphabet and its CTC greedy decode, public for the
// tests and the fuzz target; the engine is their only other user.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace familiar_reforge::detail {

// Class 0 is CTC's blank, classes 1..n the keys file's lines in order, and
// the last class the blank character " " (as the model was trained).
class CtcAlphabet {
 public:
  // One symbol a line; "\r\n" and "\n" both end a line, a last line without
  // an end counts. A line holding anything but one UTF-8 character (empty,
  // several characters, ill-formed bytes), or more lines than kMaxKeys, makes
  // the whole file none: a shifted list would read every class wrong.
  static std::optional<CtcAlphabet> parse(std::string_view keys_file);

  // Classes the model must give: blank, keys, space.
  std::size_t classes() const { return symbols_.size() + 2; }
  // The text of class `c`; empty for the blank and for classes out of range.
  std::string_view symbol(std::size_t c) const;
  // True when every character of `text` is a key or a blank: a reading with
  // any other character cannot be the game's text.
  bool spells(std::string_view text) const;

  static constexpr std::size_t kMaxKeys = 65536;
  static constexpr std::size_t kMaxSymbolBytes = 4;

 private:
  std::vector<std::string> symbols_;
  std::unordered_set<std::u32string> known_;
};

struct CtcText {
  std::string text;
  // Mean of the best probability of each character kept; 0 when none is.
  double score = 0.0;
};

// Greedy decode of `steps` rows of `classes` probabilities (row-major): the
// best class of each step, repeats merged, blanks dropped. Classes the
// alphabet does not hold are dropped like the blank; a non-finite
// probability never wins a step.
CtcText ctc_greedy_decode(const float* probs, std::size_t steps, std::size_t classes, const CtcAlphabet& alphabet);

}  // namespace familiar_reforge::detail
