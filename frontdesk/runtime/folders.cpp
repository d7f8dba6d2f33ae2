#include "runtime/folders.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "common/paths.h"
#include "common/text.h"
#include "common/trace.h"
#include "runtime/detail/folder_probe.h"
#include "os_bridge/platform.h"
#include "os_bridge/ui_fonts.h"

namespace frontdesk {

namespace {

std::mutex folder_lock;
std::optional<std::filesystem::path> program_folder;
std::optional<std::filesystem::path> chosen_data_folder;
std::optional<DataFolderChoice> last_choice;

std::filesystem::path per_user_folder() { return common::utf8_path(os_bridge::user_support_dir("VexoAssistant")); }

detail::WritableProbe installed_probe;

// Whether a file can be made in `folder` now: the one test that holds for
// read-only folders, missing rights and full disks alike.
bool writable(const std::filesystem::path& folder) {
  detail::WritableProbe test_probe;
  {
    std::lock_guard guard(folder_lock);
    test_probe = installed_probe;
  }
  if (test_probe) return test_probe(folder);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return false;
  const std::filesystem::path probe = folder / common::utf8_path(".vexo-write-test");
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "x";
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(probe, ec);
      return false;
    }
  }
  std::filesystem::remove(probe, ec);
  return true;
}

enum class Brought { moved, copied, not_brought };

// Brings `name` from `from` to `to` unless `to` has it already: a rename, or
// across drives a copy whose original is then removed. An original that
// cannot be removed (a folder that takes no change) stays: it is copied.
Brought bring_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string_view name) {
  const std::filesystem::path src = from / common::utf8_path(name);
  const std::filesystem::path dst = to / common::utf8_path(name);
  std::error_code ec;
  std::filesystem::rename(src, dst, ec);
  if (!ec) return Brought::moved;
  ec.clear();
  std::filesystem::copy_file(src, dst, std::filesystem::copy_options::none, ec);
  if (ec) {
    VEXO_TRACE("data file not moved", common::path_utf8(src) + ": " + ec.message());
    return Brought::not_brought;
  }
  std::filesystem::remove(src, ec);
  if (!ec) return Brought::moved;
  VEXO_TRACE("data file copied, its original not removed", common::path_utf8(src) + ": " + ec.message());
  return Brought::copied;
}

std::string brought_line(const DataFolderChoice& out, bool mac) {
  std::string line =
      fmt::format("{}设置与每日状态保存在 {}", mac ? "" : "程序目录不可写入，", common::path_utf8(out.folder));
  if (!out.moved.empty()) line += "；已从程序目录移入 " + common::join(out.moved, "、");
  if (!out.copied.empty())
    line += "；已从程序目录复制 " + common::join(out.copied, "、") + "（程序目录中的原文件无法删除，今后不再使用）";
  if (!out.not_moved.empty()) line += "；未能移入 " + common::join(out.not_moved, "、") + "（原文件仍在程序目录）";
  return line;
}

}  // namespace

namespace detail {

WritableProbe set_writable_probe(WritableProbe probe) {
  std::lock_guard guard(folder_lock);
  std::swap(installed_probe, probe);
  return probe;
}

}  // namespace detail

std::filesystem::path app_dir() {
  {
    std::lock_guard guard(folder_lock);
    if (program_folder) return *program_folder;
  }
  std::error_code ec;
  auto here = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : here;
}

void set_program_folder(std::optional<std::filesystem::path> folder) {
  std::lock_guard guard(folder_lock);
  program_folder = std::move(folder);
  // The data folder was chosen for the old program folder.
  chosen_data_folder.reset();
  last_choice.reset();
}

std::filesystem::path data_dir() {
  {
    std::lock_guard guard(folder_lock);
    if (chosen_data_folder) return *chosen_data_folder;
  }
  return os_bridge::is_mac() ? per_user_folder() : app_dir();
}

DataFolderChoice choose_data_folder() {
  DataFolderChoice out;
  const std::filesystem::path program = app_dir();
  const bool mac = os_bridge::is_mac();
  if (!mac && writable(program)) {
    out.folder = program;
  } else if (const std::filesystem::path user = per_user_folder(); !mac && !writable(user)) {
    // Moving gains nothing where no folder takes a file (a full disk): the
    // files are read where they are, in the per-user folder once they were
    // moved there (what is left beside the program is older). Each save
    // that fails says so itself.
    std::error_code ec;
    out.per_user = std::any_of(std::begin(DATA_FILES), std::end(DATA_FILES), [&](std::string_view name) {
      return std::filesystem::is_regular_file(user / common::utf8_path(name), ec);
    });
    out.folder = out.per_user ? user : program;
  } else {
    out.per_user = true;
    out.folder = user;
    std::error_code ec;
    for (std::string_view name : DATA_FILES) {
      const auto src = program / common::utf8_path(name);
      if (!std::filesystem::is_regular_file(src, ec) ||
          std::filesystem::exists(out.folder / common::utf8_path(name), ec))
        continue;
      switch (bring_file(program, out.folder, name)) {
        case Brought::moved:
          out.moved.emplace_back(name);
          break;
        case Brought::copied:
          out.copied.emplace_back(name);
          break;
        case Brought::not_brought:
          out.not_moved.emplace_back(name);
          break;
      }
    }
    // Said by the start that brought files over; a later start finds them
    // there and says nothing.
    if (!out.moved.empty() || !out.copied.empty() || !out.not_moved.empty()) out.log_line = brought_line(out, mac);
  }
  std::lock_guard guard(folder_lock);
  chosen_data_folder = out.folder;
  last_choice = out;
  return out;
}

std::optional<DataFolderChoice> data_folder_choice() {
  std::lock_guard guard(folder_lock);
  return last_choice;
}

void reset_data_folder() {
  std::lock_guard guard(folder_lock);
  chosen_data_folder.reset();
  last_choice.reset();
}

std::filesystem::path resource_path(std::string_view relative_path) {
  return app_dir() / common::utf8_path(relative_path);
}

}  // namespace frontdesk
