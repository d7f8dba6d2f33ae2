#pragma once
#include <optional>
#include <string>
#include <vector>

namespace common {

// One line of text read off a whole game frame, at its centre as ratios of the
// game picture (what the whole-frame readers return and the recognisers read).
struct OcrLine {
  std::string text;
  double x = 0.0;
  double y = 0.0;
  bool operator==(const OcrLine&) const = default;
};

using OcrLines = std::vector<OcrLine>;

// The texts of `lines` run together in their order; none reads as empty.
inline std::string joined(const OcrLines& lines) {
  std::string text;
  for (const OcrLine& l : lines) text += l.text;
  return text;
}
inline std::string joined(const std::optional<OcrLines>& lines) { return lines ? joined(*lines) : std::string(); }

}  // namespace common
