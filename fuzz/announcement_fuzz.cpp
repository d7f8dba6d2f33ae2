// The announcement service's answer as the program fetches it: refused with a
// runtime error or read into a record that is "signed" only when its
// signature verifies with the update key, shown with a link only for an
// https or http address, and never offered as a signed or verified update. A key of the
// target's own signs the record when the selector asks, so the signed path
// is reached; another selector then changes the signature.

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "fuzz_check.h"
#include "fuzz_key.h"
#include "runtime/error_log.h"
#include "shell/update_check.h"
#include "updater/manifest.h"
#include "updater/version.h"

namespace {

using nlohmann::json;

// The key, and an error log of the target's own for the failed signatures.
const fuzz::SigningKey& setup() {
  static const fuzz::SigningKey key = [] {
    char tmpl[] = "/tmp/announcement_fuzz.XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    frontdesk::install_error_log(
        std::make_unique<frontdesk::ErrorLog>(std::filesystem::path(tmpl) / "error.log", 1 << 16));
    return fuzz::SigningKey(9);
  }();
  return key;
}

class Service : public updater::ServiceClient {
 public:
  explicit Service(json record) : record_(std::move(record)) {}
  std::string server_url() const override { return "https://example.invalid"; }
  std::optional<json> fetch_announcement() override { return record_; }

 private:
  json record_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const fuzz::SigningKey& s = setup();
  auto [sel, text] = fuzz::selector(data, size);
  std::string body(text);
  bool must_verify = false;
  if (sel % 3 != 0) {
    // The record signed with the key, then (selector 2) one character changed.
    auto doc = common::parse_json(text);
    if (!doc || !doc->is_object() || !doc->contains("announcement") || !(*doc)["announcement"].is_object()) return 0;
    std::string canonical;
    try {
      canonical = updater::canonical_json((*doc)["announcement"]);
    } catch (const json::exception&) {
      return 0;
    }
    std::string sig = s.sign(canonical);
    if (sel % 3 == 2) sig[sig.size() / 2] = sig[sig.size() / 2] == 'A' ? 'B' : 'A';
    (*doc)["signature"] = sig;
    must_verify = sel % 3 == 1;
    body = doc->dump();
  }
  json record;
  try {
    record = frontdesk::shell::announcement_record(body);
  } catch (const std::runtime_error&) {
    FUZZ_CHECK(!must_verify);
    return 0;
  }
  FUZZ_CHECK(record.is_object());
  const bool is_signed = record.contains("signed") && record["signed"] == true;
  if (!record.empty()) FUZZ_CHECK(record["signed"].is_boolean());
  if (must_verify && !record.empty()) FUZZ_CHECK(is_signed);
  if (sel % 3 == 2) FUZZ_CHECK(!is_signed);
  try {
    const frontdesk::shell::AnnouncementView v = frontdesk::shell::announcement_view(record);
    FUZZ_CHECK(v.has_link == (v.download_url.starts_with("https://") || v.download_url.starts_with("http://")));
  } catch (const std::runtime_error&) {
  }
  // Offered as an update only as the unsigned announcement it is.
  Service service(record);
  updater::CheckResult r;
  try {
    r = updater::check_from_announcement(service, "2.4.1");
  } catch (const std::invalid_argument&) {
    return 0;  // an unmatched "[" in the address, as documented
  }
  if (r.info) {
    FUZZ_CHECK(!r.info->signed_ && r.info->source == "announcement" && r.info->sha256.empty() && !r.info->is_patch);
    FUZZ_CHECK(updater::is_newer_version(r.info->version, "2.4.1"));
    FUZZ_CHECK(r.info->download_url.starts_with("https://") || r.info->download_url.starts_with("http://"));
  }
  return 0;
}
