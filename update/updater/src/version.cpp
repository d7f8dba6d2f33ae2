#include "updater/version.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/text.h"

namespace updater {

VersionTuple parse_version(std::string_view text) {
  static const common::Regex version(R"(^(\d+(?:\.\d+)*))");
  std::string s = common::strip(text);
  if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s = common::strip(std::string_view(s).substr(1));
  const auto m = version.match(s);
  if (!m) return {};
  VersionTuple out;
  for (const std::string& piece : common::split(m->group(1), ".")) {
    const std::optional<long long> n = common::parse_int(piece);
    if (!n) return {};
    out.push_back(static_cast<std::uint64_t>(*n));
  }
  return out;
}

int compare_versions(const VersionTuple& a, const VersionTuple& b) {
  std::size_t n = std::max(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    std::uint64_t x = k < a.size() ? a[k] : 0;
    std::uint64_t y = k < b.size() ? b[k] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool is_newer_version(std::string_view remote_ver, std::string_view current_ver) {
  VersionTuple r = parse_version(remote_ver);
  VersionTuple c = parse_version(current_ver);
  if (r.empty() || c.empty()) return false;
  return compare_versions(r, c) > 0;
}

}  // namespace updater
