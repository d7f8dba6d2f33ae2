#include "matcher/assets.h"

#include <system_error>

#include "module_file.h"

namespace matcher {
namespace {

std::filesystem::path locate() {
  std::error_code ec;
  if (const auto lib = detail::module_file(reinterpret_cast<const void*>(&locate))) {
    auto file = std::filesystem::canonical(*lib, ec);
    if (!ec) return file.parent_path() / "assets";
  }
  auto here = std::filesystem::absolute("assets", ec);
  return ec ? std::filesystem::path("assets") : here;
}

}  // namespace

std::filesystem::path assets_dir() {
  // The library does not move while it is loaded.
  static const std::filesystem::path dir = locate();
  return dir;
}

}  // namespace matcher
