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
#include "common/json_values.h"
#include "common/whole_numbers.h"

namespace common {

// The median of a non-empty list; of an even count, the mean of the middle two.
double median(std::vector<double> v);

// Rounded to `places` decimals on the double's exact value (halves to even);
// an infinity or a NaN stays as it is.
double round_places(double v, int places);
// round_places(v, 4).
double round4(double v);

// The count under `key` of a record, plus one, as whole numbers add: true
// and false are 1 and 0, a count of 64 bits goes on past them, and one past
// 64 bits (held as a real) stays that real. A count that is no whole number
// (a hand edit: a text, a fraction) starts again at 1.
template <class Json>
Json next_count(const Json& rec, const char* key) {
  auto it = rec.find(key);
  if (it == rec.end()) return 1;
  constexpr unsigned long long umost = std::numeric_limits<unsigned long long>::max();
  if (it->is_boolean()) return it->template get<bool>() ? 2 : 1;
  if (it->is_number_unsigned()) {
    const auto u = it->template get<unsigned long long>();
    return u < umost ? Json(u + 1) : Json(static_cast<double>(u) + 1.0);
  }
  if (it->is_number_integer()) {
    const long long n = it->template get<long long>();
    return n < std::numeric_limits<long long>::max() ? Json(n + 1) : Json(static_cast<unsigned long long>(n) + 1);
  }
  if (json_big_whole(*it)) return it->template get<double>() + 1.0;
  return 1;
}

// The medians of the [x, y] number pairs in a record's "hits" (true and
// false are 1 and 0); entries of another form (a hand edit) are passed over, and with `finite_only` pairs
// holding an infinity too. None for no record, no "hits" or no pair.
template <class Json>
FracPoint median_hit(const Json& table, const std::string& key, bool finite_only) {
  auto rec = table.find(key);
  if (rec == table.end() || !rec->is_object()) return {};
  auto hits = rec->find("hits");
  if (hits == rec->end() || !hits->is_array()) return {};
  std::vector<double> xs, ys;
  for (const auto& h : *hits) {
    if (!h.is_array() || h.size() != 2) continue;
    const std::optional<double> hx = json_number(h[0]), hy = json_number(h[1]);
    if (!hx || !hy) continue;
    const double x = *hx, y = *hy;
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
