#include "borough_route/learned.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <fstream>
#include <iterator>
#include <vector>

#include "borough_route/routes.h"
#include "common/atomic_file.h"
#include "common/env.h"
#include "common/paths.h"
#include "common/json_parse.h"
#include "common/paths.h"
#include "common/text.h"

namespace borough_route {

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  // Halved first: two huge hand-written values do not overflow to infinity.
  return n % 2 ? v[n / 2] : v[n / 2 - 1] / 2.0 + v[n / 2] / 2.0;
}

double round4(double v) {
  const double scaled = v * 10000.0;
  return std::isfinite(scaled) ? common::round_half_even(scaled) / 10000.0 : v;
}

// The count plus one; a hand-edited count that is no integer starts again at 1.
long long next_count(const nlohmann::ordered_json& rec, const char* key) {
  auto it = rec.find(key);
  if (it == rec.end() || !it->is_number_integer()) return 1;
  if (it->is_number_unsigned() && it->get<unsigned long long>() >= std::numeric_limits<long long>::max())
    return std::numeric_limits<long long>::max();
  const long long n = it->get<long long>();
  return n == std::numeric_limits<long long>::max() ? n : n + 1;
}

}  // namespace

std::filesystem::path default_learned_path() {
  std::filesystem::path base;
  try {
    base = common::user_base_dir();
  } catch (const std::filesystem::filesystem_error&) {
    base.clear();  // no per-user folder: beside the program's working folder
  }
  return base / "KelmOCR_Torvik" / "town_learned.json";
}

nlohmann::ordered_json parse_learned(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return nlohmann::ordered_json::object();
  auto doc = common::parse_json<nlohmann::ordered_json>(text);
  // Only this class writes the file, always as an object of records.
  if (!doc || !doc->is_object()) return nlohmann::ordered_json::object();
  return std::move(*doc);
}

Learned::Learned(std::optional<std::filesystem::path> path)
    : path_(path && !path->empty() ? *path : default_learned_path()), data_(nlohmann::ordered_json::object()) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path_, ec)) return;
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  data_ = parse_learned(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

common::FracPoint Learned::offset(const std::string& key) const {
  auto rec = data_.find(key);
  if (rec == data_.end() || !rec->is_object()) return {};
  auto hits = rec->find("hits");
  if (hits == rec->end() || !hits->is_array()) return {};
  std::vector<double> xs, ys;
  for (const auto& h : *hits) {
    // A hand-edited entry that is no number pair is passed over.
    if (!h.is_array() || h.size() != 2 || !h[0].is_number() || !h[1].is_number()) continue;
    xs.push_back(h[0].get<double>());
    ys.push_back(h[1].get<double>());
  }
  if (xs.empty()) return {};
  return {median(xs), median(ys)};
}

void Learned::record(const std::string& key, bool ok, std::optional<common::FracPoint> offset,
                     const std::string& reason) {
  auto& rec = data_[key];
  if (!rec.is_object()) rec = {{"ok", 0}, {"fail", 0}, {"hits", nlohmann::ordered_json::array()}};
  if (ok)
    rec["ok"] = next_count(rec, "ok");
  else
    rec["fail"] = next_count(rec, "fail");
  if (!rec.contains("hits") || !rec["hits"].is_array()) rec["hits"] = nlohmann::ordered_json::array();
  if (ok && offset && std::isfinite(offset->x) && std::isfinite(offset->y)) {
    auto& hits = rec["hits"];
    hits.push_back({round4(offset->x), round4(offset->y)});
    while (hits.size() > static_cast<size_t>(LEARN_KEEP)) hits.erase(hits.begin());
  }
  if (!ok) rec["last_fail"] = reason;
  // The file only helps the next run: a failed write leaves the table in
  // memory, and the next outcome writes it whole again.
  std::error_code ec;
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  if (ec) return;
  std::string text;
  try {
    text = data_.dump(1);
  } catch (const nlohmann::json::exception&) {
    // A key of invalid UTF-8 from a caller: nothing sound to write.
    return;
  }
  common::try_write_file_atomic(path_, text);
}

}  // namespace borough_route
