#include <windows.h>
#include <winhttp.h>

#include <optional>
#include <string>

#include "common/text.h"
#include "updater/system_proxy.h"

namespace updater {

namespace {

std::string take(LPWSTR s) {
  if (!s) return {};
  std::string out = common::from_u16(std::u16string_view(reinterpret_cast<const char16_t*>(s)));
  GlobalFree(s);
  return out;
}

}  // namespace

std::optional<InternetProxy> read_internet_proxy() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  // A configuration script or automatic detection names no proxy by itself.
  take(config.lpszAutoConfigUrl);
  InternetProxy p{take(config.lpszProxy), take(config.lpszProxyBypass)};
  if (p.servers.empty()) return std::nullopt;
  return p;
}

}  // namespace updater
