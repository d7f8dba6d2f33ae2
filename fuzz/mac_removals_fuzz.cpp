// The removal list a macOS patch carries: every path it returns is a
// relative path strictly inside the bundle, never the bundle itself or one of
// its main folders, and a list that does not read gives nothing.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "common/json_parse.h"
#include "common/paths.h"
#include "fuzz_check.h"
#include "updater/staging.h"

namespace fs = std::filesystem;

namespace {

fs::path manifest_file() {
  static const fs::path path = [] {
    char tmpl[] = "/tmp/mac_removals_fuzz.XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    return fs::path(tmpl) / ".vexo_patch_manifest.json";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const fs::path file = manifest_file();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const fs::path app = "/Applications/Vexo助手.app";
  const auto got = updater::safe_mac_patch_removals(file, app);
  // The same folder written with a separator at its end.
  FUZZ_CHECK(updater::safe_mac_patch_removals(file, app / "") == got);
  std::size_t listed = 0;
  if (auto doc = common::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
      doc && doc->is_object() && doc->contains("remove") && (*doc)["remove"].is_array())
    listed = (*doc)["remove"].size();
  FUZZ_CHECK(got.size() <= listed);
  static const std::set<std::string> PROTECTED = {
      "", ".", "Contents", "Contents/MacOS", "Contents/Frameworks", "Contents/Resources"};
  for (const std::string& rel : got) {
    // A drive's colon is looked for in the entry as written ("./C:/x" keeps
    // "C:", a folder name like any other in a macOS bundle); the inside test
    // below is what keeps every path in the bundle.
    FUZZ_CHECK(!rel.empty() && !rel.starts_with("/"));
    const fs::path p = common::utf8_path(rel);
    FUZZ_CHECK(p.is_relative());
    std::string norm;
    for (const auto& part : p) {
      const std::string s = common::path_utf8(part);
      FUZZ_CHECK(!s.empty() && s != "." && s != "..");
      norm += (norm.empty() ? "" : "/") + s;
    }
    FUZZ_CHECK(!PROTECTED.count(norm));
    const fs::path target = (app / p).lexically_normal();
    FUZZ_CHECK(target != app && !target.lexically_relative(app).empty() &&
               *target.lexically_relative(app).begin() != "..");
  }
  return 0;
}
