#include "runtime/folders.h"

#include <mutex>
#include <string>
#include <system_error>

#include "common/paths.h"
#include "common/trace.h"

namespace frontdesk {

namespace {

std::mutex folder_lock;
std::optional<std::filesystem::path> program_folder;

// `inner` after resolving links and dots, when it lies inside `outer`.
bool inside(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  std::error_code ec;
  auto o = std::filesystem::weakly_canonical(outer, ec);
  if (ec) return false;
  auto i = std::filesystem::weakly_canonical(inner, ec);
  if (ec) return false;
  auto rel = i.lexically_relative(o);
  if (rel.empty()) return false;
  auto first = *rel.begin();
  return first != ".." && !rel.is_absolute();
}

}  // namespace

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
}

std::filesystem::path data_dir() { return app_dir(); }

std::optional<std::filesystem::path> resource_path(std::string_view relative_path) {
  const std::filesystem::path base = app_dir();
  const std::filesystem::path rel = common::utf8_path(relative_path);
  if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) {
    VEXO_TRACE("asset path refused", std::string("not relative: ") + std::string(relative_path));
    return std::nullopt;
  }
  std::filesystem::path full = (base / rel).lexically_normal();
  if (!inside(base / "assets", full)) {
    VEXO_TRACE("asset path refused", std::string("outside assets: ") + std::string(relative_path));
    return std::nullopt;
  }
  return full;
}

}  // namespace frontdesk
