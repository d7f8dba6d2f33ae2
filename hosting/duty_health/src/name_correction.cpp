#include "duty_health/name_correction.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "common/text.h"

namespace duty_health {

namespace {

int distance_u32(const std::u32string& a, const std::u32string& b) {
  if (a == b) return 0;
  std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
  std::iota(prev.begin(), prev.end(), 0);
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
    }
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

const common::Regex& white_space_runs() {
  static const common::Regex re(R"(\s+)");
  return re;
}

}  // namespace

int edit_distance(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  return distance_u32(common::to_u32(a), common::to_u32(b));
}

std::string correct_name(std::string_view name, std::span<const std::string_view> known) {
  const std::string compact = white_space_runs().sub("", name);
  if (compact.empty()) return std::string(name);
  if (known.empty()) throw std::invalid_argument("correct_name: empty list of known names");
  if (std::find(known.begin(), known.end(), compact) != known.end()) return compact;

  const std::u32string cps = common::to_u32(compact);
  const int limit = cps.size() <= 4 ? 1 : 2;
  int best = std::numeric_limits<int>::max();
  int ties = 0;
  std::string_view nearest;
  for (std::string_view entry : known) {
    const int d = distance_u32(cps, common::to_u32(entry));
    if (d < best) {
      best = d;
      ties = 1;
      nearest = entry;
    } else if (d == best) {
      ++ties;
    }
  }
  if (best > limit || ties > 1) return std::string(name);
  return std::string(nearest);
}

std::optional<std::string> correct_name(const std::optional<std::string>& name,
                                        std::span<const std::string_view> known) {
  if (!name) return std::nullopt;
  return correct_name(std::string_view(*name), known);
}

bool has_cjk(std::string_view text) {
  for (char32_t c : common::to_u32(text)) {
    if (c >= 0x4E00 && c <= 0x9FFF) return true;
  }
  return false;
}

std::string fix_digits(std::string_view text) {
  if (has_cjk(text)) return std::string(text);
  static const common::Regex zero_as_u(R"((?<=[\d:])U|U(?=[\d:]))");
  return zero_as_u.sub("0", common::replace_all(text, "，", ","));
}

}  // namespace duty_health
