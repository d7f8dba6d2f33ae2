// The update server's answer, the announcement record and the names a
// package and its download carry: refused or read, never a crash. A key of
// the target's own signs mutated payloads, so the rules behind the
// signature check (expiry, switches, platform, version, patch, hashes) are
// reached as well.

#include <cstring>

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "common/text.h"
#include "fuzz_check.h"
#include "fuzz_key.h"
#include "shell/update_check.h"
#include "updater/download.h"
#include "updater/http.h"
#include "updater/manifest.h"
#include "updater/staging.h"
#include "updater/version.h"

namespace {

using nlohmann::json;

constexpr std::string_view RUNNING = "2.4.1";

const fuzz::SigningKey& key() {
  static const fuzz::SigningKey k(7);
  return k;
}

const json* member(const json& obj, const char* name) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}

// Either the answer's own switches or the payload's can withhold an offer.
bool outer_switches_on(const json& doc) {
  return updater::json_truth(member(doc, "ok")) && updater::json_truth(member(doc, "enabled"));
}

// Where the manifest reader kept an integer beyond 64 bits.
bool holds_binary(const json& v) {
  if (v.is_binary()) return true;
  if (!v.is_structured()) return false;
  for (const json& child : v)
    if (holds_binary(child)) return true;
  return false;
}

bool http_address(std::string_view s) { return s.starts_with("https://") || s.starts_with("http://"); }

// What an offered record must be, whatever the payload held.
void check_offer(const json& payload, const updater::UpdateInfo& info) {
  FUZZ_CHECK(info.signed_ && info.source == "update");
  FUZZ_CHECK(updater::is_newer_version(info.version, RUNNING));
  FUZZ_CHECK(updater::is_sha256_text(info.sha256));
  FUZZ_CHECK(http_address(info.download_url));
  FUZZ_CHECK(info.size >= 0 && info.full_size >= 0);
  const std::string full = updater::json_text(member(payload, "download_url"));
  FUZZ_CHECK(!updater::incompatible_platform_reason(payload, full));
  if (info.is_patch) {
    FUZZ_CHECK(info.download_url == info.patch_url && info.sha256 == info.patch_sha256);
    FUZZ_CHECK(info.full_url == full);
    FUZZ_CHECK(!updater::incompatible_platform_reason(payload, info.patch_url));
  } else {
    FUZZ_CHECK(info.download_url == full);
    FUZZ_CHECK(info.full_url.empty() && info.full_sha256.empty() && info.full_size == 0);
  }
}

// The manifest with its payload signed by the fuzz key; `tamper` changes
// one character of the signature afterwards.
void signed_manifest(std::string_view text, bool tamper) {
  auto doc = updater::parse_manifest_json(text);
  if (!doc || !doc->is_object()) return;
  auto p = doc->find("update_payload");
  if (p == doc->end() || !p->is_object()) return;
  std::string canonical;
  try {
    canonical = updater::canonical_json(*p);
  } catch (const json::exception&) {
    return;  // not UTF-8: nothing can sign it
  }
  std::string sig = key().sign(canonical);
  if (tamper) sig[sig.size() / 2] = sig[sig.size() / 2] == 'A' ? 'B' : 'A';
  (*doc)["signature"] = sig;
  const json payload = *p;
  updater::CheckOptions o;
  updater::CheckResult r;
  std::string whole;
  try {
    // The canonical text, not dump(): it keeps NaN and Infinity as literals.
    whole = updater::canonical_json(*doc);
  } catch (const json::exception&) {
    return;  // an unpaired surrogate outside the payload: nothing writes it out
  }
  try {
    r = updater::evaluate_manifest(whole, RUNNING, o);
  } catch (const std::invalid_argument&) {
    return;  // a signed address with an unmatched bracket, as documented
  }
  FUZZ_CHECK(!(r.info && r.error));
  if (tamper) {
    FUZZ_CHECK(!r.info);
    return;
  }
  if (r.info) {
    FUZZ_CHECK(outer_switches_on(*doc));
    check_offer(payload, *r.info);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  key();
  auto [sel, text] = fuzz::selector(data, size);
  switch (sel % 6) {
    case 0: {
      updater::CheckOptions o;
      updater::CheckResult r = updater::evaluate_manifest(text, RUNNING, o);
      // Offered only for a payload the key signed.
      if (r.info) {
        auto doc = updater::parse_manifest_json(text);
        FUZZ_CHECK(doc && doc->is_object());
        FUZZ_CHECK(outer_switches_on(*doc));
        const json* payload = member(*doc, "update_payload");
        const json* sig = member(*doc, "signature");
        FUZZ_CHECK(payload && sig && sig->is_string());
        FUZZ_CHECK(
            updater::verify_signature(updater::canonical_json(*payload), sig->get<std::string>(), key().public_b64()));
        check_offer(*payload, *r.info);
      }
      // The manifest reader reads all that the plain reader reads, alike but
      // for integers beyond 64 bits, and what it read comes back from the
      // canonical text unchanged.
      if (auto plain = common::parse_json(text)) {
        auto doc = updater::parse_manifest_json(text);
        FUZZ_CHECK(doc);
        FUZZ_CHECK(*doc == *plain || holds_binary(*doc));
      }
      if (auto doc = updater::parse_manifest_json(text); doc && doc->is_object()) {
        std::string c;
        try {
          c = updater::canonical_json(*doc);
        } catch (const json::exception&) {
          break;  // an unpaired surrogate: nothing writes it out
        }
        auto again = updater::parse_manifest_json(c);
        FUZZ_CHECK(again && updater::canonical_json(*again) == c);
      }
      break;
    }
    case 1:
      if (auto doc = common::parse_json(text)) {
        try {
          frontdesk::shell::AnnouncementView v = frontdesk::shell::announcement_view(*doc);
          // A link only for an https or http address.
          FUZZ_CHECK(v.has_link == (v.download_url.starts_with("https://") || v.download_url.starts_with("http://")));
        } catch (const std::runtime_error&) {
        }
      }
      break;
    case 2: {
      std::string why = updater::refuse_entry_name(text);
      if (why.empty()) {
        FUZZ_CHECK(!text.starts_with("/") && !text.starts_with("\\"));
        FUZZ_CHECK(common::cp_slice(text, 1, 2) != ":");
      }
      break;
    }
    case 3: {
      try {
        std::string url = updater::validate_http_url(text);
        FUZZ_CHECK(url.starts_with("http://") || url.starts_with("https://"));
        updater::url_path(url);
        // The host shown is the host asked, before and after the encoding
        // (which may end the address at the host: its blanks go then).
        FUZZ_CHECK(common::strip(updater::url_host(url)) == common::strip(updater::url_host(text)));
      } catch (const updater::UpdateError&) {
      } catch (const std::invalid_argument&) {
      }
      FUZZ_CHECK(updater::parse_content_range_total(text) >= 0);
      updater::HttpResponse r;
      r.headers["Content-Disposition"] = std::string(text);
      updater::filename_hint(r, "https://h/a.zip");
      updater::detect_package_kind(text, text, text);
      break;
    }
    default:
      signed_manifest(text, sel % 6 == 5);
      break;
  }
  return 0;
}
