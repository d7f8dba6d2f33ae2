#include "updater/staging.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>

#include "common/file_text.h"
#include "common/json_parse.h"
#include "common/paths.h"
#include "common/text.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

const char* PATH_REFUSED = "更新包路径异常，已拒绝解压";
const char* LINK_REFUSED = "更新包软链接路径异常，已拒绝解压";

// A drive ("C:x") or a stream: the second character, not byte, is a colon.
bool second_char_is_colon(std::string_view s) { return common::cp_slice(s, 1, 2) == ":"; }

// Whether `name` stays one name of the updates folder: a separator would
// lead into another folder, or out of this one through "..". Whatever else
// the file system cannot hold, its own refusal says.
bool one_plain_name(std::string_view name, bool windows) {
  return name.find('/') == std::string_view::npos && !(windows && name.find('\\') != std::string_view::npos);
}

// Both sides as compared: normalised, so a ".." cannot hide behind a
// matching prefix, and without a separator at the end, whose empty last
// component matches nothing below the folder.
fs::path compared_form(const fs::path& p) { return without_trailing_separator(p.lexically_normal()); }

// Whether `p` is `root` or below it, by whole components.
bool inside_or_equal(const fs::path& root, const fs::path& p, bool any_case) {
  const fs::path r_form = compared_form(root), p_form = compared_form(p);
  auto r = r_form.begin(), x = p_form.begin();
  for (; r != r_form.end(); ++r, ++x) {
    if (x == p_form.end()) return false;
    if (any_case ? common::to_lower(common::path_utf8(*r)) != common::to_lower(common::path_utf8(*x)) : *r != *x)
      return false;
  }
  return true;
}

}  // namespace

fs::path without_trailing_separator(fs::path p) {
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

// Windows' names match in any case.
bool path_within(const fs::path& root, const fs::path& p, bool windows) { return inside_or_equal(root, p, windows); }

namespace {

bool strictly_inside(const fs::path& root, const fs::path& p) {
  return inside_or_equal(root, p, false) && compared_form(p) != compared_form(root);
}

// Windows opens a device for these whatever the extension, and drops the
// blanks before the first dot ("CON .txt" is CON): their real path is the
// device, never a file in the staging folder.
bool reserved_device(std::string_view part) {
  std::string_view stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string up = common::to_upper(stem);
  static const std::set<std::string> names = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  if (names.count(up)) return true;
  if (!up.starts_with("COM") && !up.starts_with("LPT")) return false;
  std::string_view digit = std::string_view(up).substr(3);
  // Windows counts the superscripts one to three as digits here.
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
         digit == "\xC2\xB3";
}

struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};

std::string zip_error_text(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string s = zip_error_strerror(&e);
  zip_error_fini(&e);
  return s;
}

bool has_file_named(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  return fs::is_regular_file(dir / common::utf8_path(name), ec);
}

int count_exes(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string nm = common::to_lower(common::path_utf8(e.path().filename()));
    std::error_code ec;
    if (e.is_regular_file(ec) && nm.ends_with(".exe")) ++n;
  }
  return n;
}

// Deletes `path` with everything in it that can go; a file that cannot be
// deleted stays and the rest still goes. A link is removed, never followed.
void remove_what_goes(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    std::vector<fs::path> children;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    for (const fs::path& c : children) remove_what_goes(c);
  }
  fs::remove(path, ec);
}

}  // namespace

std::string refuse_entry_name(std::string_view raw, bool windows) {
  const std::string name = common::replace_all(raw, "\\", "/");
  if (name.starts_with("/")) return PATH_REFUSED;
  if (second_char_is_colon(name)) return PATH_REFUSED;
  if (!windows) return {};
  for (const std::string& part : common::split(name, "/"))
    if (reserved_device(part)) return PATH_REFUSED;
  return {};
}

fs::path stage_dir_for(std::string_view version, bool windows) {
  std::string name = "stage_" + std::string(version);
  if (!one_plain_name(name, windows)) name = "stage_" + safe_version(version);
  return updates_dir() / common::utf8_path(name);
}

std::string prepare_zip_staging(const fs::path& zip_path, const fs::path& stage_dir, std::string_view exe_name) {
  // What cannot be deleted stays: it is an earlier unpacking of this same version.
  remove_what_goes(stage_dir);
  fs::create_directories(stage_dir);
  fs::path stage_root = fs::canonical(stage_dir);

  struct Entry {
    std::string name;
    std::uint32_t mode;
    bool is_dir;
  };
  std::vector<Entry> entries;
  try {
    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> z(zip_open(common::path_utf8(zip_path).c_str(), ZIP_RDONLY, &err));
    if (!z) throw std::runtime_error(zip_error_text(err));
    zip_int64_t n = zip_get_num_entries(z.get(), 0);
    if (n < 0) throw std::runtime_error(zip_strerror(z.get()));
    for (zip_int64_t i = 0; i < n; ++i) {
      zip_stat_t st;
      if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0)
        throw std::runtime_error(zip_strerror(z.get()));
      std::string name = st.name ? st.name : "";
      std::string norm = common::replace_all(name, "\\", "/");
      if (std::string why = refuse_entry_name(name); !why.empty()) throw UpdateError(why);
      fs::path dest = (stage_root / common::utf8_path(norm)).lexically_normal();
      if (!path_within(stage_root, dest)) throw UpdateError(PATH_REFUSED);
      zip_uint8_t opsys = 0;
      zip_uint32_t attrs = 0;
      zip_file_get_external_attributes(z.get(), static_cast<zip_uint64_t>(i), 0, &opsys, &attrs);
      std::uint32_t mode = attrs >> 16;
      bool is_link = (mode & 0xF000) == 0xA000;
      if (is_link) {
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0),
                                                             &zip_fclose);
        if (!f) throw std::runtime_error(zip_strerror(z.get()));
        std::string target(static_cast<std::size_t>(st.size), '\0');
        zip_int64_t got = zip_fread(f.get(), target.data(), target.size());
        if (got < 0) throw std::runtime_error(zip_file_strerror(f.get()));
        target.resize(static_cast<std::size_t>(got));
        target = common::strip(common::decode_utf8_lossy(target));
        if (target.empty() || target.starts_with("/") || second_char_is_colon(target)) throw UpdateError(LINK_REFUSED);
        fs::path resolved = (dest.parent_path() / common::utf8_path(target)).lexically_normal();
        if (!path_within(stage_root, resolved)) throw UpdateError(LINK_REFUSED);
      }
      entries.push_back({norm, mode, norm.ends_with("/")});
    }

    std::vector<char> buf(65536);
    for (zip_int64_t i = 0; i < n; ++i) {
      const Entry& e = entries[static_cast<std::size_t>(i)];
      fs::path dest = (stage_root / common::utf8_path(e.name)).lexically_normal();
      if (e.is_dir) {
        fs::create_directories(dest);
        continue;
      }
      fs::create_directories(dest.parent_path());
      std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0),
                                                           &zip_fclose);
      if (!f) throw std::runtime_error(zip_strerror(z.get()));
      std::ofstream out(dest, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("无法写入 " + common::path_utf8(dest));
      while (true) {
        zip_int64_t got = zip_fread(f.get(), buf.data(), buf.size());
        if (got < 0) throw std::runtime_error(zip_file_strerror(f.get()));
        if (got == 0) break;
        out.write(buf.data(), static_cast<std::streamsize>(got));
        if (!out) throw std::runtime_error("写入失败 " + common::path_utf8(dest));
      }
    }
  } catch (const UpdateError&) {
    throw;
  } catch (const std::exception& e) {
    throw UpdateError(std::string("解压更新包失败: ") + e.what());
  }

  for (const Entry& e : entries) {
    std::uint32_t perm = e.mode & 0x1FF;
    if (perm == 0 || e.is_dir) continue;
    fs::path dest = stage_root / common::utf8_path(e.name);
    std::error_code ec;
    if (fs::is_regular_file(dest, ec)) fs::permissions(dest, static_cast<fs::perms>(perm), ec);
  }

  if (has_file_named(stage_root, exe_name)) return common::path_utf8(stage_root);
  std::vector<std::string> subdirs;
  for (const auto& d : fs::directory_iterator(stage_root)) {
    std::string nm = common::path_utf8(d.path().filename());
    std::error_code ec;
    if (nm != "__MACOSX" && d.is_directory(ec)) subdirs.push_back(nm);
  }
  std::sort(subdirs.begin(), subdirs.end(),
            [](const std::string& a, const std::string& b) { return common::to_u32(a) < common::to_u32(b); });
  for (const std::string& s : subdirs)
    if (has_file_named(stage_root / common::utf8_path(s), exe_name))
      return common::path_utf8(stage_root / common::utf8_path(s));
  if (count_exes(stage_root) == 1) return common::path_utf8(stage_root);
  for (const std::string& s : subdirs)
    if (count_exes(stage_root / common::utf8_path(s)) == 1) return common::path_utf8(stage_root / common::utf8_path(s));
  throw UpdateError("更新包中未找到主程序（" + std::string(exe_name) + "）");
}

std::vector<std::string> safe_mac_patch_removals(const fs::path& manifest_path, const fs::path& dst_app) {
  std::vector<std::string> out;
  auto text = common::read_file_text(manifest_path);
  if (!text) return out;
  auto doc = common::parse_json(*text);
  if (!doc || !doc->is_object()) return out;
  auto it = doc->find("remove");
  if (it == doc->end() || !it->is_array()) return out;
  static const std::set<std::string> PROTECTED = {
      "", ".", "Contents", "Contents/MacOS", "Contents/Frameworks", "Contents/Resources"};
  // An empty path is the current folder, as a relative path is read from it.
  const fs::path dst_abs = fs::absolute(dst_app.empty() ? fs::path(".") : dst_app).lexically_normal();
  for (const auto& item : *it) {
    if (!item.is_string()) continue;
    std::string rel = common::strip(common::replace_all(item.get<std::string>(), "\\", "/"));
    if (rel.empty() || rel.starts_with("/") || second_char_is_colon(rel)) continue;
    std::vector<std::string> parts;
    bool bad = false;
    for (const std::string& p : common::split(rel, "/")) {
      if (p.empty() || p == ".") continue;
      if (p == "..") bad = true;
      parts.push_back(p);
    }
    if (bad || parts.empty()) continue;
    if (PROTECTED.count(common::join(parts, "/"))) continue;
    fs::path cand = dst_abs;
    for (const std::string& p : parts) cand /= common::utf8_path(p);
    cand = cand.lexically_normal();
    if (!strictly_inside(dst_abs, cand)) continue;
    fs::path joined;
    for (const std::string& p : parts) joined /= common::utf8_path(p);
    out.push_back(common::path_utf8(joined.make_preferred()));
  }
  return out;
}

}  // namespace updater
