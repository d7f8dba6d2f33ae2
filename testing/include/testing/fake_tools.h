#pragma once
// Fake command-line tools (adb, emulator managers) are small programs built
// from test sources with vexo_fake_tool(); tests copy them into a temporary
// install folder under the name the program looks for.

#include <filesystem>
#include <string>

namespace testkit {

// The folder the build puts every fake tool into.
std::filesystem::path fake_tools_dir();
// What the build adds to a program's name: ".exe" on Windows, nothing elsewhere.
std::string fake_tool_suffix();
// Path of a built fake tool; throws when it was not built.
std::filesystem::path fake_tool(const std::string& target_name);
// Copies a built fake tool to dest_dir/as_name (executable) and returns that path.
std::filesystem::path install_fake_tool(const std::string& target_name, const std::filesystem::path& dest_dir,
                                        const std::string& as_name);
// Writes an executable shell script (for tools that only print or hang).
std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body);

}  // namespace testkit
