#include "testing/desk_screen.h"

#include "common/file_text.h"
#include "common/paths.h"

namespace testkit {

std::string offscreen_desk_platform(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "screen.json";
  const std::string path = common::path_utf8(file);
  if (path.find(':') != std::string::npos) return "offscreen";
  common::write_file_with_folders(
      file, R"({"screens":[{"name":"s","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96}]})");
  return "offscreen:configfile=" + path;
}

}  // namespace testkit
