#pragma once
// Counts and medians of the learned tables (tap offsets a run learns and
// keeps in a JSON file a user may edit).

#include <limits>
#include <vector>

namespace common {

// The median of a non-empty list; of an even count, the mean of the middle two.
double median(std::vector<double> v);

// Rounded half to even to four decimals; a value too large to scale stays as it is.
double round4(double v);

// The count under `key` of a record, plus one; a count that is no integer
// (a hand edit) starts again at 1, and the largest count stays there.
template <class Json>
long long next_count(const Json& rec, const char* key) {
  auto it = rec.find(key);
  if (it == rec.end() || !it->is_number_integer()) return 1;
  if (it->is_number_unsigned() && it->template get<unsigned long long>() >= std::numeric_limits<long long>::max())
    return std::numeric_limits<long long>::max();
  const long long n = it->template get<long long>();
  return n == std::numeric_limits<long long>::max() ? n : n + 1;
}

}  // namespace common
