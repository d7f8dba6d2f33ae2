// A downloaded package as its server may shape it, unpacked into the staging
// folder: refused with the update client's error or unpacked wholly inside
// that folder, with no link made and nothing written elsewhere. The first byte picks raw archive bytes or entries built
// here
// ("<mode byte><name>\t<data>" per line), so names and links are reached.

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/paths.h"
#include "fuzz_check.h"
#include "updater/records.h"
#include "updater/staging.h"

namespace fs = std::filesystem;

namespace {

struct Place {
  fs::path root, zip, outside;
  Place() {
    char tmpl[] = "/tmp/zip_staging_fuzz.XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    root = tmpl;
    ::setenv("LOCALAPPDATA", (root / "local").c_str(), 1);
    outside = root / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "mine";
    zip = root / "pkg.zip";
  }
  ~Place() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Place& place() {
  static Place p;
  return p;
}

constexpr std::uint32_t MODES[] = {0, 0x81ED, 0xA1FF, 0x8124, 0x41ED};

std::string built_zip(std::string_view text) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  if (!z) {
    zip_source_free(src);
    return {};
  }
  std::size_t start = 0;
  for (int n = 0; start < text.size() && n < 32; ++n) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    std::uint32_t mode = MODES[static_cast<unsigned char>(line[0]) % 5];
    line.remove_prefix(1);
    std::size_t tab = line.find('\t');
    std::string name(line.substr(0, tab));
    std::string data = tab == std::string_view::npos ? std::string() : std::string(line.substr(tab + 1));
    if (name.empty() || name.find('\0') != std::string::npos) continue;
    zip_int64_t idx;
    if (name.back() == '/') {
      idx = zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The source owns a copy; an empty entry needs none.
      void* copy = data.empty() ? nullptr : std::malloc(data.size());
      if (copy) std::memcpy(copy, data.data(), data.size());
      zip_source_t* s = zip_source_buffer(z, copy, data.size(), copy ? 1 : 0);
      if (!s) {
        std::free(copy);
        continue;
      }
      idx = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      if (idx < 0) zip_source_free(s);
    }
    if (idx >= 0 && mode)
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, mode << 16);
  }
  if (zip_close(z) != 0) zip_discard(z);
  std::string out;
  if (zip_source_open(src) == 0) {
    zip_source_seek(src, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    out.resize(static_cast<std::size_t>(std::max<zip_int64_t>(0, size)));
    zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
  }
  zip_source_free(src);
  return out;
}

bool inside(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), x = p.begin();
  for (; r != root.end(); ++r, ++x)
    if (x == p.end() || *r != *x) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  Place& at = place();
  auto [sel, text] = fuzz::selector(data, size);
  {
    std::ofstream out(at.zip, std::ios::binary | std::ios::trunc);
    if (sel % 2 == 0)
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
    else
      out << built_zip(text);
  }
  const fs::path stage = updater::stage_dir_for("2.5.0");
  try {
    const fs::path payload = common::utf8_path(updater::prepare_zip_staging(at.zip, stage, "Vexo助手.exe"));
    const fs::path real = fs::canonical(stage);
    FUZZ_CHECK(payload == real || payload.parent_path() == real);
    for (auto it = fs::recursive_directory_iterator(real); it != fs::recursive_directory_iterator(); ++it) {
      FUZZ_CHECK(!it->is_symlink());
      FUZZ_CHECK(inside(real, it->path()));
    }
  } catch (const updater::UpdateError&) {
  }
  // Nothing outside the updates folder is touched.
  FUZZ_CHECK(fs::exists(at.outside / "keep.txt"));
  std::size_t top = 0;
  for (const auto& e : fs::directory_iterator(at.root)) {
    (void)e;
    ++top;
  }
  FUZZ_CHECK(top == 3);  // local, outside, pkg.zip
  return 0;
}
