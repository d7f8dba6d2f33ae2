// Version texts from the update server and the file-name part made of them.

#include "fuzz_check.h"
#include "updater/records.h"
#include "updater/version.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  updater::VersionTuple v = updater::parse_version(text);
  FUZZ_CHECK(!updater::is_newer_version(text, text));
  if (!v.empty()) FUZZ_CHECK(!updater::is_newer_version("0", text) || updater::compare_versions({0}, v) > 0);
  std::string safe = updater::safe_version(text);
  FUZZ_CHECK(!safe.empty() && safe.find('/') == std::string::npos && safe.find('\\') == std::string::npos);
  FUZZ_CHECK(safe != "." && safe != "..");
  return 0;
}
