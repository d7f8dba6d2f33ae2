#include "common/tally.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "common/text.h"

namespace common {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  // Halved first: two huge hand-written values do not overflow to infinity.
  return n % 2 ? v[n / 2] : v[n / 2 - 1] / 2.0 + v[n / 2] / 2.0;
}

double round_places(double v, int places) {
  if (!std::isfinite(v)) return v;
  // Rounded on the value the double holds, as its decimal text reads:
  // 0.12345 is a little above the half and gives 0.1235 at four places.
  // Scaling by 10000 first would round that product and land on the half.
  const std::string text = fmt::format("{:.{}f}", v, places);
  double out = v;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

double round4(double v) { return round_places(v, 4); }

}  // namespace common
