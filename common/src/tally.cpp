#include "common/tally.h"

#include <algorithm>
#include <cmath>

#include "common/text.h"

namespace common {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  // Halved first: two huge hand-written values do not overflow to infinity.
  return n % 2 ? v[n / 2] : v[n / 2 - 1] / 2.0 + v[n / 2] / 2.0;
}

double round4(double v) {
  const double scaled = v * 10000.0;
  return std::isfinite(scaled) ? round_half_even(scaled) / 10000.0 : v;
}

}  // namespace common
