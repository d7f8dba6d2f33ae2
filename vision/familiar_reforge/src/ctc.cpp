#include "familiar_reforge/detail/ctc.h"

#include <cmath>

#include "common/text.h"

namespace familiar_reforge::detail {

std::optional<CtcAlphabet> CtcAlphabet::parse(std::string_view file) {
  CtcAlphabet alphabet;
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end = file.find('\n', at);
    std::string_view line = file.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? file.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.size() > kMaxSymbolBytes) return std::nullopt;
    if (common::decode_utf8_lossy(line) != line || common::cp_len(line) != 1) return std::nullopt;
    if (alphabet.symbols_.size() == kMaxKeys) return std::nullopt;
    alphabet.symbols_.emplace_back(line);
  }
  if (alphabet.symbols_.empty()) return std::nullopt;
  alphabet.known_.reserve(alphabet.symbols_.size());
  for (const std::string& s : alphabet.symbols_) alphabet.known_.insert(common::to_u32(s));
  return alphabet;
}

std::string_view CtcAlphabet::symbol(std::size_t c) const {
  if (c == 0 || c >= classes()) return {};
  if (c == classes() - 1) return " ";
  return symbols_[c - 1];
}

bool CtcAlphabet::spells(std::string_view text) const {
  if (common::decode_utf8_lossy(text) != text) return false;
  for (char32_t c : common::to_u32(text))
    if (c != U' ' && !known_.count(std::u32string(1, c))) return false;
  return true;
}

CtcText ctc_greedy_decode(const float* probs, std::size_t steps, std::size_t classes, const CtcAlphabet& alphabet) {
  CtcText out;
  if (!probs || classes == 0) return out;
  double sum = 0.0;
  std::size_t kept = 0, last = 0;
  for (std::size_t t = 0; t < steps; ++t) {
    const float* row = probs + t * classes;
    std::size_t best = 0;
    float best_p = -1.0F;
    for (std::size_t c = 0; c < classes; ++c)
      if (std::isfinite(row[c]) && row[c] > best_p) best_p = row[c], best = c;
    // A repeat of the last step is one character; a blank between two
    // equal classes makes them two.
    if (best != last) {
      std::string_view s = alphabet.symbol(best);
      if (!s.empty()) {
        out.text += s;
        sum += best_p;
        ++kept;
      }
    }
    last = best;
  }
  if (kept) out.score = sum / static_cast<double>(kept);
  return out;
}

}  // namespace familiar_reforge::detail
