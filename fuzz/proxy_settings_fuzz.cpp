// The user's proxy settings (servers, exceptions) as a user or another
// program left them in the registry: any text picks at most one of the
// listed servers and always leaves the direct route last.

#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "updater/http.h"
#include "updater/system_proxy.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  // servers \n exceptions \n host
  const std::size_t a = in.find('\n');
  const std::size_t b = a == std::string::npos ? std::string::npos : in.find('\n', a + 1);
  updater::InternetProxy p;
  p.servers = in.substr(0, a);
  std::string host;
  if (a != std::string::npos) p.bypass = in.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
  if (b != std::string::npos) host = in.substr(b + 1);
  for (const char* scheme : {"http", "https"}) {
    const std::string server = updater::proxy_for_scheme(p, scheme);
    FUZZ_CHECK(server.size() <= p.servers.size());
    FUZZ_CHECK(server.empty() || p.servers.find(server) != std::string::npos);
  }
  const bool skip = updater::bypasses_proxy(p, host);
  FUZZ_CHECK(skip == updater::bypasses_proxy(p, host));
  std::string address;
  try {
    address = updater::validate_http_url("https://" + host + "/x");
  } catch (const std::exception&) {
    return 0;  // no request is made to such an address
  }
  for (bool env : {false, true}) {
    const auto routes = updater::proxy_routes(address, env, p);
    FUZZ_CHECK(!routes.empty() && routes.size() <= 2);
    FUZZ_CHECK(routes.back().kind == updater::ProxyRoute::Kind::direct);
  }
  return 0;
}
