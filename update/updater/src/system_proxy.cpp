#include "updater/system_proxy.h"

#include "common/env.h"
#include "common/text.h"
#include "updater/http.h"

namespace updater {

namespace {

// Windows separates list entries by ";" and accepts blanks between them.
std::vector<std::string_view> entries(std::string_view list) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < list.size()) {
    std::size_t end = list.find_first_of("; \t\r\n", i);
    if (end == std::string_view::npos) end = list.size();
    if (end > i) out.push_back(list.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

// "*" stands for any run of characters; one pass with a single resume point,
// so no pattern makes it blow up.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string_view strip_scheme(std::string_view s) {
  if (std::size_t at = s.find("://"); at != std::string_view::npos) return s.substr(at + 3);
  return s;
}

std::string host_without_port(std::string_view authority) {
  if (authority.starts_with("[")) {
    std::size_t close = authority.find(']');
    return std::string(authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1));
  }
  return std::string(authority.substr(0, authority.find(':')));
}

}  // namespace

std::string proxy_for_scheme(const InternetProxy& proxy, std::string_view scheme) {
  std::string plain;
  for (std::string_view e : entries(proxy.servers)) {
    std::size_t eq = e.find('=');
    if (eq == std::string_view::npos) {
      if (plain.empty()) plain = std::string(e);
      continue;
    }
    if (common::to_lower(e.substr(0, eq)) == scheme && eq + 1 < e.size()) return std::string(e.substr(eq + 1));
  }
  return plain;
}

bool names_a_proxy(const InternetProxy& proxy) {
  for (std::string_view e : entries(proxy.servers)) {
    std::size_t eq = e.find('=');
    if (eq == std::string_view::npos || eq + 1 < e.size()) return true;
  }
  return false;
}

bool bypasses_proxy(const InternetProxy& proxy, std::string_view host) {
  // No host name is longer; the bound keeps each pattern's match linear.
  if (host.size() > 255) return false;
  const std::string h = common::to_lower(host);
  for (std::string_view e : entries(proxy.bypass)) {
    const std::string pattern = common::to_lower(strip_scheme(e));
    // "<local>": a plain machine name, no dot in it.
    if (pattern == "<local>") {
      if (!h.empty() && h.find('.') == std::string::npos && h.find(':') == std::string::npos) return true;
      continue;
    }
    if (glob_match(pattern, h)) return true;
  }
  return false;
}

bool proxy_environment_set() {
  for (const std::string& name : common::env_names_utf8()) {
    const std::string lower = common::to_lower(name);
    if (lower.size() <= 6 || !lower.ends_with("_proxy") || lower == "no_proxy") continue;
    if (common::env_utf8(name.c_str())) return true;
  }
  return false;
}

std::vector<ProxyRoute> proxy_routes(std::string_view address, bool environment_set,
                                     const std::optional<InternetProxy>& settings) {
  std::vector<ProxyRoute> routes;
  if (environment_set) {
    routes.push_back({ProxyRoute::Kind::environment, {}});
  } else if (settings && names_a_proxy(*settings)) {
    // The settings' route comes first whenever they name a proxy at all; for
    // a scheme they give none, or a host they except, it connects directly.
    const std::string scheme = address.starts_with("https://") ? "https" : "http";
    const std::string server = proxy_for_scheme(*settings, scheme);
    const bool skip = bypasses_proxy(*settings, host_without_port(url_host(address)));
    routes.push_back({ProxyRoute::Kind::named, skip ? std::string() : server});
  }
  routes.push_back({ProxyRoute::Kind::direct, {}});
  return routes;
}

}  // namespace updater
