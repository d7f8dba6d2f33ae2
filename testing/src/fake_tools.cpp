#include "testing/fake_tools.h"

#include <fstream>
#include <stdexcept>

namespace testkit {

std::filesystem::path fake_tools_dir() { return VEXO_FAKE_TOOLS_DIR; }

std::string fake_tool_suffix() { return VEXO_EXE_SUFFIX; }

std::filesystem::path fake_tool(const std::string& target_name) {
  auto p = fake_tools_dir() / (target_name + fake_tool_suffix());
  if (!std::filesystem::exists(p)) throw std::runtime_error("fake tool not built: " + p.string());
  return p;
}

std::filesystem::path install_fake_tool(const std::string& target_name, const std::filesystem::path& dest_dir,
                                        const std::string& as_name) {
  std::filesystem::create_directories(dest_dir);
  auto dest = dest_dir / as_name;
  std::filesystem::copy_file(fake_tool(target_name), dest, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(dest, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  return dest;
}

std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body) {
  std::filesystem::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary);
    out << "#!/bin/sh\n" << body << "\n";
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  return path;
}

}  // namespace testkit
