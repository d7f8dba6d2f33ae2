#pragma once
// Every request of the update client: http and https only, path and query
// re-encoded, the system proxy first and a direct connection when that route
// fails without an HTTP answer.

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace updater {

inline constexpr std::string_view USER_AGENT = "VexoAssistant-Updater/2.0";

// The final answer had a status outside 200..299.
class HttpStatusError : public std::runtime_error {
 public:
  HttpStatusError(int code, std::string reason)
      : std::runtime_error("HTTP " + std::to_string(code) + " " + reason), code(code) {}
  int code;
};

// No HTTP answer: refused, unresolved, timed out, TLS, cut off.
class NetworkError : public std::runtime_error {
 public:
  enum class Kind { connect, resolve, timeout, tls, truncated, other };
  NetworkError(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
  Kind kind;
};

// Header names are compared without regard to case.
struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::map<std::string, std::string, CaseLess>;

struct HttpResponse {
  int status = 0;
  Headers headers;
  std::string final_url;
  std::string header(std::string_view name) const;
};

// The address to request; throws UpdateError for anything but http/https.
// An authority with an unmatched "[" throws std::invalid_argument.
std::string validate_http_url(std::string_view url);

// The path part of an address (no scheme, host, query, fragment or ";"
// parameters of the last segment); empty when it has none.
std::string url_path(std::string_view url);
// The host part, as written ("[::1]" keeps its brackets).
std::string url_host(std::string_view url);

// GET. `on_open` gets the answer's status and headers once they are final
// (return false to stop reading); `on_data` each piece of the body (false
// stops). Throws HttpStatusError, NetworkError or UpdateError. Only opening
// moves to the next route; a failure after that reaches the caller.
// `timeout` bounds connecting and each stall of the transfer, in seconds.
// `cut` is set when the caller goes away and waits for the request to end
// (a window closing, the program's exit): from then on a wait on which no
// byte comes in for a second is cut, as if a callback had stopped it.
void open_url(std::string_view url, double timeout, const Headers& headers,
              const std::function<bool(const HttpResponse&)>& on_open,
              const std::function<bool(const char*, std::size_t)>& on_data, const std::atomic<bool>* cut = nullptr);

// The whole body, refused past `max_bytes` (NetworkError). A set `cut`
// ends it before the next piece, and a quiet wait as open_url does.
std::string fetch_url(std::string_view url, double timeout, const Headers& headers, std::size_t max_bytes,
                      const std::atomic<bool>* cut = nullptr);

// One sentence for the user about a failure of the calls above.
std::string friendly_network_error(const std::exception& error);

}  // namespace updater
