#pragma once
// Counts and medians of the learned tables (tap offsets a run learns and
// keeps in a JSON file a user may edit).

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/geometry.h"

namespace common {

// The median of a non-empty list; of an even count, the mean of the middle two.
double median(std::vector<double> v);

// Rounded to `places` decimals on the double's exact value (halves to even);
// an infinity or a NaN stays as it is.
double round_places(double v, int places);
// round_places(v, 4).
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

// The medians of the [x, y] number pairs in a record's "hits"; entries of
// another form (a hand edit) are passed over, and with `finite_only` pairs
// holding an infinity too. None for no record, no "hits" or no pair.
template <class Json>
FracPoint median_hit(const Json& table, const std::string& key, bool finite_only) {
  auto rec = table.find(key);
  if (rec == table.end() || !rec->is_object()) return {};
  auto hits = rec->find("hits");
  if (hits == rec->end() || !hits->is_array()) return {};
  std::vector<double> xs, ys;
  for (const auto& h : *hits) {
    if (!h.is_array() || h.size() != 2 || !h[0].is_number() || !h[1].is_number()) continue;
    const double x = h[0].template get<double>(), y = h[1].template get<double>();
    if (finite_only && (!std::isfinite(x) || !std::isfinite(y))) continue;
    xs.push_back(x);
    ys.push_back(y);
  }
  if (xs.empty()) return {};
  return {median(xs), median(ys)};
}

// Counts one outcome under "ok" or "fail" of `rec` (made a record when it is
// none) and, for a success with a finite offset, appends it rounded to "hits",
// which keeps the last `keep`.
template <class Json>
void count_outcome(Json& rec, bool ok, const std::optional<FracPoint>& offset, int keep) {
  if (!rec.is_object()) rec = {{"ok", 0}, {"fail", 0}, {"hits", Json::array()}};
  if (ok)
    rec["ok"] = next_count(rec, "ok");
  else
    rec["fail"] = next_count(rec, "fail");
  if (!rec.contains("hits") || !rec["hits"].is_array()) rec["hits"] = Json::array();
  if (ok && offset && std::isfinite(offset->x) && std::isfinite(offset->y)) {
    auto& hits = rec["hits"];
    hits.push_back({round4(offset->x), round4(offset->y)});
    while (hits.size() > static_cast<std::size_t>(keep)) hits.erase(hits.begin());
  }
}

}  // namespace common
