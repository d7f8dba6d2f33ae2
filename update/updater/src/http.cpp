#include "updater/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "common/text.h"
#include "updater/records.h"
#include "updater/system_proxy.h"

namespace updater {

bool CaseLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

std::string HttpResponse::header(std::string_view name) const {
  auto it = headers.find(std::string(name));
  return it == headers.end() ? std::string() : it->second;
}

namespace {

std::string trim_ascii(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string percent_encode(std::string_view part, std::string_view keep) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : part) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alnum || (c < 0x80 && keep.find(static_cast<char>(c)) != std::string_view::npos)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
    }
  }
  return out;
}

struct UrlParts {
  std::string scheme, authority, path, query, fragment;
};

UrlParts split_url(std::string_view url) {
  UrlParts p;
  std::size_t colon = url.find("://");
  p.scheme = std::string(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 3);
  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    p.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
    p.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  std::size_t slash = rest.find('/');
  p.authority = std::string(rest.substr(0, slash));
  if (slash != std::string_view::npos) p.path = std::string(rest.substr(slash));
  bool open = p.authority.find('[') != std::string::npos;
  bool close = p.authority.find(']') != std::string::npos;
  if (open != close) throw std::invalid_argument("Invalid IPv6 URL");
  return p;
}

bool has_http_scheme(std::string_view s) { return s.starts_with("https://") || s.starts_with("http://"); }

void curl_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  const std::function<bool(const HttpResponse&)>* on_open = nullptr;
  const std::function<bool(const char*, std::size_t)>* on_data = nullptr;
  const std::atomic<bool>* cut = nullptr;
  CURL* curl = nullptr;
  // Since when the cut has been seen with no byte coming in.
  std::optional<std::chrono::steady_clock::time_point> quiet_since;
  curl_off_t bytes_then = 0;
  HttpResponse pending;
  bool opened = false;
  bool stopped = false;
  std::optional<HttpStatusError> status_error;
  std::exception_ptr callback_error;
};

// The answer's status is known: an error status ends the request, any
// other opens the answer to the caller. False when the request ends here.
bool open_answer(Transfer* t, long code) {
  t->pending.status = static_cast<int>(code);
  char* eff = nullptr;
  curl_easy_getinfo(t->curl, CURLINFO_EFFECTIVE_URL, &eff);
  t->pending.final_url = eff ? eff : "";
  if (code < 200 || code > 299) {
    t->status_error.emplace(static_cast<int>(code), "");
    return false;
  }
  t->opened = true;
  try {
    if (!(*t->on_open)(t->pending)) {
      t->stopped = true;
      return false;
    }
  } catch (...) {
    t->callback_error = std::current_exception();
    return false;
  }
  return true;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  std::string line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.starts_with("HTTP/")) {
    t->pending.headers.clear();
    return len;
  }
  if (!line.empty()) {
    if (std::size_t c = line.find(':'); c != std::string::npos)
      t->pending.headers[line.substr(0, c)] = trim_ascii(line.substr(c + 1));
    return len;
  }
  long code = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
  // A redirect that curl follows, or an interim answer: its headers go.
  if (code >= 300 && code < 400 && !t->pending.header("Location").empty()) return len;
  // A tunnel's refusal never gets here (its headers are suppressed) and
  // goes direct; a proxy's error answer to a plain request is the answer.
  if (code >= 100 && code < 200) return len;
  return open_answer(t, code) ? len : 0;
}

// A redirect that went on to ftp: the file comes with no HTTP answer of its
// own. Its headers are the file's length, when the server told it, never the
// redirect's (a page's type, the page's length).
bool open_ftp_answer(Transfer* t) {
  if (t->opened || t->status_error || t->stopped || t->callback_error) return false;
  char* scheme = nullptr;
  curl_easy_getinfo(t->curl, CURLINFO_SCHEME, &scheme);
  if (scheme == nullptr || common::to_lower(scheme) != "ftp") return false;
  t->pending.headers.clear();
  curl_off_t length = -1;
  if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
    t->pending.headers["Content-Length"] = std::to_string(length);
  return open_answer(t, 200);
}

size_t on_write(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  if (!t->opened && !open_ftp_answer(t)) return 0;
  if (!t->opened) return 0;
  try {
    if (!(*t->on_data)(data, len)) {
      t->stopped = true;
      return 0;
    }
  } catch (...) {
    t->callback_error = std::current_exception();
    return 0;
  }
  return len;
}

// A caller going away waits for the request to end: a wait on which nothing
// arrives (a server gone quiet, held until the time limit) is cut once a
// second has passed without a byte. curl calls this about once a second
// even while nothing arrives.
constexpr double QUIET_CUT_S = 1.0;

int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->cut || !t->cut->load()) return 0;
  const auto now = std::chrono::steady_clock::now();
  const curl_off_t bytes = dlnow + ulnow;
  if (!t->quiet_since || bytes != t->bytes_then) {
    t->quiet_since = now;
    t->bytes_then = bytes;
    return 0;
  }
  if (std::chrono::duration<double>(now - *t->quiet_since).count() < QUIET_CUT_S) return 0;
  t->stopped = true;
  return 1;
}

NetworkError::Kind kind_of(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return NetworkError::Kind::connect;
    case CURLE_COULDNT_RESOLVE_HOST:
      return NetworkError::Kind::resolve;
    case CURLE_OPERATION_TIMEDOUT:
      return NetworkError::Kind::timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return NetworkError::Kind::tls;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return NetworkError::Kind::truncated;
    default:
      return NetworkError::Kind::other;
  }
}

}  // namespace

std::string validate_http_url(std::string_view url) {
  std::string s = common::strip(url);
  if (!has_http_scheme(s)) throw UpdateError("无效的下载地址（仅支持 http/https 链接）");
  UrlParts p = split_url(s);
  std::string out = p.scheme + "://" + p.authority + percent_encode(p.path, "/:@!$&'()*+,;=-._~%");
  std::string q = percent_encode(p.query, "=&/:@!$'()*+,;?-._~%");
  if (!q.empty()) out += "?" + q;
  if (!p.fragment.empty()) out += "#" + p.fragment;
  return out;
}

std::string url_path(std::string_view url) {
  std::string s = trim_ascii(url);
  if (s.find("://") == std::string::npos) {
    std::size_t cut = s.find_first_of("?#");
    return s.substr(0, cut);
  }
  UrlParts p = split_url(s);
  std::string path = p.path;
  std::size_t last = path.rfind('/');
  std::size_t semi = path.find(';', last == std::string::npos ? 0 : last);
  if (semi != std::string::npos) path.resize(semi);
  return path;
}

std::string url_host(std::string_view url) {
  std::string s = trim_ascii(url);
  if (s.find("://") == std::string::npos) return {};
  std::string auth = split_url(s).authority;
  if (std::size_t at = auth.rfind('@'); at != std::string::npos) auth = auth.substr(at + 1);
  return auth;
}

void open_url(std::string_view url, double timeout, const Headers& headers,
              const std::function<bool(const HttpResponse&)>& on_open,
              const std::function<bool(const char*, std::size_t)>& on_data, const std::atomic<bool>* cut) {
  std::string address = validate_http_url(url);
  curl_init_once();
  Headers all{{"User-Agent", std::string(USER_AGENT)}};
  for (const auto& [k, v] : headers) {
    all.erase(k);
    all[k] = v;
  }
  const bool environment = proxy_environment_set();
  const std::vector<ProxyRoute> routes =
      proxy_routes(address, environment, environment ? std::nullopt : read_internet_proxy());
  std::optional<NetworkError> last;
  long secs = std::max(1L, static_cast<long>(timeout + 0.5));
  for (const ProxyRoute& route : routes) {
    Transfer t;
    t.on_open = &on_open;
    t.on_data = &on_data;
    t.cut = cut;
    CURL* curl = curl_easy_init();
    if (!curl) throw NetworkError(NetworkError::Kind::other, "curl_easy_init failed");
    t.curl = curl;
    curl_slist* list = nullptr;
    for (const auto& [k, v] : all) list = curl_slist_append(list, (k + ": " + v).c_str());
    char err[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // A redirect may go on over ftp; never to a local file or another
    // scheme (file://, smb://, scp:// ...).
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, secs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, secs);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, err);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (cut) {
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (route.kind != ProxyRoute::Kind::environment) {
      curl_easy_setopt(curl, CURLOPT_PROXY, route.proxy.c_str());
      // The settings' own exceptions decided this route already.
      curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    }
    CURLcode rc = curl_easy_perform(curl);
    // An empty ftp file writes nothing: its answer is opened here, empty.
    if (rc == CURLE_OK) open_ftp_answer(&t);
    std::string detail = err[0] ? err : curl_easy_strerror(rc);
    // One redirect past the tenth is that answer's HTTP error, on any route.
    if (rc == CURLE_TOO_MANY_REDIRECTS && !t.status_error) {
      long code = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
      t.status_error.emplace(static_cast<int>(code), "");
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    if (t.callback_error) std::rethrow_exception(t.callback_error);
    if (t.status_error) throw *t.status_error;
    if (rc == CURLE_OK || t.stopped) {
      if (!t.opened) throw NetworkError(NetworkError::Kind::truncated, "empty answer");
      return;
    }
    if (t.opened) throw NetworkError(kind_of(rc), detail);
    last.emplace(kind_of(rc), detail);
  }
  if (last) throw *last;
  throw NetworkError(NetworkError::Kind::connect, "无法连接下载地址");
}

std::string fetch_url(std::string_view url, double timeout, const Headers& headers, std::size_t max_bytes,
                      const std::atomic<bool>* cut) {
  std::string body;
  open_url(
      url, timeout, headers, [](const HttpResponse&) { return true; },
      [&](const char* data, std::size_t n) {
        if (cut && cut->load()) return false;
        if (body.size() + n > max_bytes) throw NetworkError(NetworkError::Kind::other, "服务器的回答过大");
        body.append(data, n);
        return true;
      },
      cut);
  return body;
}

std::string friendly_network_error(const std::exception& error) {
  if (const auto* s = dynamic_cast<const HttpStatusError*>(&error))
    return "服务器返回错误（HTTP " + std::to_string(s->code) + "）";
  if (dynamic_cast<const UpdateError*>(&error)) return error.what();
  if (const auto* n = dynamic_cast<const NetworkError*>(&error)) {
    switch (n->kind) {
      case NetworkError::Kind::connect:
        return "无法连接服务器，请检查网络或代理设置";
      case NetworkError::Kind::resolve:
        return "无法解析服务器地址，请检查网络";
      case NetworkError::Kind::timeout:
        return "连接服务器超时，请稍后重试";
      case NetworkError::Kind::tls:
        return "安全连接失败（证书校验未通过）";
      case NetworkError::Kind::truncated:
        return std::string("网络连接中断：") + n->what();
      case NetworkError::Kind::other:
        break;
    }
    return std::string("网络错误：") + n->what();
  }
  return std::string("网络错误：") + error.what();
}

}  // namespace updater
