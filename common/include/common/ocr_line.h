#pragma once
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

}  // namespace common
