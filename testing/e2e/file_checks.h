#pragma once
// What the end-to-end tests look at in the program's files: their bytes,
// whether they parse, the copies kept aside and the temporaries a save left.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json_parse.h"

namespace e2e {

// The bytes of a file; none when it cannot be opened.
inline std::optional<std::string> file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bytes of a file; empty when it cannot be opened.
inline std::string read_text(const std::filesystem::path& p) { return file_text(p).value_or(""); }

inline void write_text(const std::filesystem::path& p, const std::string& t) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << t;
}

// The file parsed as the program parses it; none when missing or unreadable.
inline std::optional<nlohmann::ordered_json> json_file(const std::filesystem::path& p) {
  const auto text = file_text(p);
  if (!text) return std::nullopt;
  return common::parse_json<nlohmann::ordered_json>(*text);
}

// The copies of `file` the program kept aside ("<name>.bad-…").
inline std::vector<std::filesystem::path> kept_aside(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  const std::string prefix = file.filename().string() + ".bad-";
  for (auto it = std::filesystem::directory_iterator(file.parent_path(), ec);
       !ec && it != std::filesystem::directory_iterator(); ++it)
    if (it->path().filename().string().rfind(prefix, 0) == 0) out.push_back(it->path());
  return out;
}

// Every JSON file of a folder: how many, those that do not parse, and the
// temporary files a save left behind.
struct FolderCheck {
  int json_files = 0;
  std::vector<std::string> unreadable;
  std::vector<std::string> temporaries;
};

inline FolderCheck check_folder(const std::filesystem::path& dir) {
  FolderCheck c;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    // The daily state's own ("….json.tmp") stays only after a save that failed.
    if (name.find(".tmp-") != std::string::npos || name.ends_with(".tmp")) c.temporaries.push_back(name);
    if (it->path().extension() != ".json") continue;
    ++c.json_files;
    if (!json_file(it->path())) c.unreadable.push_back(name);
  }
  return c;
}

}  // namespace e2e
