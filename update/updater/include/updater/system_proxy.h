#pragma once
// The proxy a request goes through when no proxy environment variable is set:
// the user's Internet settings (Windows' "use a proxy server" with its
// exceptions). Off Windows the environment is the system's setting.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// The settings as Windows stores them: servers "host:port" for every scheme
// or "http=host:port;https=host:port"; exceptions "<local>;*.corp;10.*".
struct InternetProxy {
  std::string servers;
  std::string bypass;
};

// The current user's manually set proxy; nothing when none is switched on or
// the settings cannot be read.
std::optional<InternetProxy> read_internet_proxy();
// A proxy variable is set in the environment ("<scheme>_proxy" in any case,
// with a value, no_proxy aside), whatever scheme it is for: the environment
// is then the system's proxy setting, and the Internet settings are not read.
bool proxy_environment_set();

// The proxy the settings give for an address of `scheme` ("http" or
// "https"), as curl takes it; empty when they name none for it.
std::string proxy_for_scheme(const InternetProxy& proxy, std::string_view scheme);
// The settings give a proxy for some scheme.
bool names_a_proxy(const InternetProxy& proxy);
// The host (no port, brackets of an IPv6 literal kept or not) is on the
// exceptions list: reached without the proxy.
bool bypasses_proxy(const InternetProxy& proxy, std::string_view host);

// One way of reaching the server, tried in order.
struct ProxyRoute {
  enum class Kind {
    environment,  // curl takes the proxy environment variables
    named,        // through `proxy`; an empty one goes direct (an exception)
    direct,       // every proxy switched off
  };
  Kind kind = Kind::direct;
  std::string proxy;
  bool operator==(const ProxyRoute&) const = default;
};

// The routes of one request to `address` (validated): the system's proxy
// first when one is set (the settings' route also when they name a proxy
// for another scheme only), the direct connection always last.
std::vector<ProxyRoute> proxy_routes(std::string_view address, bool environment_set,
                                     const std::optional<InternetProxy>& settings);

}  // namespace updater
