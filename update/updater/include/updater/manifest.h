#pragma once
// The question to the update server: is there a newer version for this
// system? The answer's payload is proved with Ed25519 over its canonical
// JSON form before any member of it is believed.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "updater/records.h"

namespace updater {

// The caller's connection to its web service.
class ServiceClient {
 public:
  virtual ~ServiceClient() = default;
  virtual std::string server_url() const = 0;
  // The current announcement, none when there is none; may throw.
  virtual std::optional<nlohmann::json> fetch_announcement() = 0;
  // Once set, every request made for this client ends within about a second.
  virtual const std::atomic<bool>* cancel() const { return nullptr; }
};

struct CheckResult {
  std::optional<UpdateInfo> info;
  std::optional<std::string> error;
};

struct CheckOptions {
  // None: strict_update_security().
  std::optional<bool> require_signature;
};

// The error when the client has no server address (nothing is asked then).
inline constexpr std::string_view NO_SERVER = "未设置更新服务器：请在 settings.json 中填写 service_url";
CheckResult check_for_update(ServiceClient& client, std::string_view current_version, const CheckOptions& options = {});
// The answer's body as check_for_update judges it after fetching it.
CheckResult evaluate_manifest(std::string_view body, std::string_view current_version,
                              const CheckOptions& options = {});
CheckResult check_from_announcement(ServiceClient& client, std::string_view current_version);
// The refusal text, or none. Throws std::invalid_argument for an address
// with an unmatched "[".
std::optional<std::string> incompatible_platform_reason(const nlohmann::json& src, std::string_view url,
                                                        std::string_view plat = {});

// The answer's JSON, the bare literals NaN, Infinity and -Infinity read as
// the doubles they name, an integer beyond 64 bits kept as its digits and a
// number beyond the largest double read as infinity; none for anything else
// that is no JSON (or nests deeper, or holds larger objects, than
// common::parse_json takes).
std::optional<nlohmann::json> parse_manifest_json(std::string_view body);
// The signed bytes: sorted keys, no white space, non-ASCII as itself, a
// non-finite double as NaN, Infinity or -Infinity, every integer as its
// digits.
std::string canonical_json(const nlohmann::json& value);
// Standard base64 with its padding; characters outside the alphabet are
// skipped, and wrong padding is none.
std::optional<std::string> decode_base64(std::string_view text);
// Ed25519 over `message` with the key in base64; false on any defect.
bool verify_signature(std::string_view message, std::string_view signature_b64, std::string_view public_key_b64);

// A member's truth value and text as the manifest rules read them.
bool json_truth(const nlohmann::json* v);
std::string json_text(const nlohmann::json* v);

// The key the checks prove with: the embedded one unless code replaced it.
std::string update_public_key();
// For tests only: a key pair made at test time replaces the embedded key
// (none restores it). No setting or environment variable reaches this.
void set_update_public_key_for_tests(std::optional<std::string> key_b64);

}  // namespace updater
