// The update server's answer, the announcement record and the names a
// package and its download carry: refused or read, never a crash.

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "fuzz_check.h"
#include "shell/update_check.h"
#include "updater/download.h"
#include "updater/http.h"
#include "updater/manifest.h"
#include "updater/staging.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [sel, text] = fuzz::selector(data, size);
  switch (sel % 4) {
    case 0: {
      updater::CheckOptions o;
      o.now = 1.0;
      updater::CheckResult r = updater::evaluate_manifest(text, "2.4.1", o);
      // Nothing unsigned is ever offered: the embedded key signs nothing here.
      FUZZ_CHECK(!r.info);
      if (auto doc = common::parse_json(text); doc && doc->is_object()) {
        std::string c = updater::canonical_json(*doc);
        auto again = common::parse_json(c);
        FUZZ_CHECK(again && updater::canonical_json(*again) == c);
      }
      break;
    }
    case 1:
      if (auto doc = common::parse_json(text)) {
        try {
          frontdesk::shell::AnnouncementView v = frontdesk::shell::announcement_view(*doc);
          // A link only from a signed https record.
          FUZZ_CHECK(!v.has_link || v.download_url.starts_with("https://"));
        } catch (const std::runtime_error&) {
        }
      }
      break;
    case 2: {
      std::string why = updater::refuse_entry_name(text);
      if (why.empty()) {
        FUZZ_CHECK(text.find(':') == std::string_view::npos);
        FUZZ_CHECK(!text.starts_with("/") && !text.starts_with("\\"));
      }
      break;
    }
    default: {
      try {
        std::string url = updater::validate_http_url(text);
        FUZZ_CHECK(url.starts_with("http://") || url.starts_with("https://"));
        updater::url_path(url);
        updater::url_host(url);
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
  }
  return 0;
}
