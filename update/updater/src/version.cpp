#include "updater/version.h"

#include <algorithm>
#include <string>

#include "common/text.h"

namespace updater {

VersionTuple parse_version(std::string_view text) {
  std::string s = common::strip(text);
  if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s = common::strip(std::string_view(s).substr(1));
  VersionTuple out;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    std::uint64_t value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      value = value * 10 + static_cast<unsigned>(s[i] - '0');
      if (value > 0xFFFFFFFFull) return {};
      ++i;
    }
    if (i == start) {
      // A dot not followed by digits ends the version before it.
      if (out.empty()) return {};
      break;
    }
    out.push_back(static_cast<std::uint32_t>(value));
    if (i + 1 < s.size() && s[i] == '.' && s[i + 1] >= '0' && s[i + 1] <= '9') {
      ++i;
      continue;
    }
    break;
  }
  return out;
}

int compare_versions(const VersionTuple& a, const VersionTuple& b) {
  std::size_t n = std::max(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    std::uint32_t x = k < a.size() ? a[k] : 0;
    std::uint32_t y = k < b.size() ? b[k] : 0;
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
