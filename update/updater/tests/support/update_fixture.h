#pragma once
// A real HTTP server on 127.0.0.1 for the update client's tests, a signing
// key pair made at test time, signed manifests and zip packages built here.

#include <httplib.h>
#include <sodium.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/env.h"
#include "common/text.h"
#include "testing/scoped_env.h"
#include "updater/manifest.h"

namespace updtest {

using nlohmann::json;

// Every proxy variable of the process ("<anything>_proxy", any case) unset
// for the scope, whatever the machine has set.
class NoProxyVariables {
 public:
  NoProxyVariables() {
    for (const std::string& name : common::env_names_utf8())
      if (common::to_lower(name).ends_with("_proxy")) unset_.emplace_back(name.c_str(), std::nullopt);
  }

 private:
  std::list<testkit::ScopedEnv> unset_;
};

inline std::string b64(const unsigned char* data, std::size_t n) {
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

inline std::string sha256_hex(const std::string& bytes) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, h, sizeof h);
  return hex;
}

// A key pair of the test's own; the embedded key is replaced while it lives.
class TestKey {
 public:
  explicit TestKey(bool install = true) : installed_(install) {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    crypto_sign_keypair(pk_, sk_);
    if (install) updater::set_update_public_key_for_tests(b64(pk_, sizeof pk_));
  }
  ~TestKey() {
    if (installed_) updater::set_update_public_key_for_tests(std::nullopt);
  }
  std::string sign(const std::string& message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk_);
    return b64(sig, sizeof sig);
  }
  // The manifest the service sends: payload and its signature.
  json manifest(json payload) const {
    return json{{"ok", true},
                {"enabled", true},
                {"update_payload", payload},
                {"signature", sign(updater::canonical_json(payload))}};
  }

 private:
  unsigned char pk_[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk_[crypto_sign_SECRETKEYBYTES];
  bool installed_;
};

inline double in_a_day() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() + 86400;
}

struct ZipEntry {
  std::string name;
  std::string data;
  std::uint32_t unix_mode = 0;  // 0: none recorded
};

inline std::string make_zip(const std::vector<ZipEntry>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  for (const auto& e : entries) {
    zip_int64_t idx;
    if (e.name.ends_with("/")) {
      idx = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      void* copy = std::malloc(e.data.size() + 1);
      std::memcpy(copy, e.data.data(), e.data.size());
      zip_source_t* s = zip_source_buffer(z, copy, e.data.size(), 1);
      idx = zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    }
    if (idx >= 0 && e.unix_mode)
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, e.unix_mode << 16);
  }
  zip_close(z);
  zip_source_open(src);
  zip_source_seek(src, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(src);
  zip_source_seek(src, 0, SEEK_SET);
  std::string out(static_cast<std::size_t>(size), '\0');
  zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(src);
  zip_source_free(src);
  return out;
}

// The server, on a free port of 127.0.0.1, stopped when the object goes.
// Handlers that hold a transfer open wait on the server's own latch, never on
// a test's local: the stop lets them go, so none outlives the test's frame
// and the stop cannot wait for ever.
class Server {
 public:
  // Far longer than any stop takes: keep-alive reads end within seconds.
  static constexpr std::chrono::seconds STOP_BOUND{30};

  Server() {
    port_ = srv_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: no free port");
    std::promise<void> ended;
    ended_ = ended.get_future();
    thread_ = std::thread([this, ended = std::move(ended)]() mutable {
      srv_.listen_after_bind();
      ended.set_value();
    });
    const auto deadline = std::chrono::steady_clock::now() + STOP_BOUND;
    while (!srv_.is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!srv_.is_running()) {
      stop();
      throw std::runtime_error("test server did not start");
    }
  }
  ~Server() { stop(); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  httplib::Server& srv() { return srv_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  // Lets every held handler go; the stop does too.
  void release() {
    {
      std::lock_guard<std::mutex> g(latch_);
      released_ = true;
    }
    let_go_.notify_all();
  }
  bool released() const {
    std::lock_guard<std::mutex> g(latch_);
    return released_;
  }
  // Holds a handler until release() or the stop; false when `d` passed first.
  bool hold(std::chrono::milliseconds d = std::chrono::hours(1)) {
    std::unique_lock<std::mutex> g(latch_);
    return let_go_.wait_for(g, d, [this] { return released_; });
  }

  // Waits for the server's thread at most STOP_BOUND: a handler that never
  // returns ends the run with its name instead of hanging it.
  void stop() {
    release();
    srv_.stop();
    if (!thread_.joinable()) return;
    if (ended_.wait_for(STOP_BOUND) != std::future_status::ready) {
      std::fprintf(stderr, "test server on port %d: a handler still runs %llds after the stop\n", port_,
                   static_cast<long long>(STOP_BOUND.count()));
      std::abort();
    }
    thread_.join();
  }

 private:
  httplib::Server srv_;
  int port_ = 0;
  mutable std::mutex latch_;
  std::condition_variable let_go_;
  bool released_ = false;
  std::future<void> ended_;
  std::thread thread_;
};

// The service client the checks are given.
class Client : public updater::ServiceClient {
 public:
  explicit Client(std::string url) : url_(std::move(url)) {}
  std::string server_url() const override { return url_; }
  std::optional<json> fetch_announcement() override {
    if (fail) throw std::runtime_error("offline");
    return announcement;
  }
  std::optional<json> announcement;
  bool fail = false;

 private:
  std::string url_;
};

}  // namespace updtest
