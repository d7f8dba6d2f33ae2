#pragma once
#include <filesystem>
#include <string>

#include "common/paths.h"

namespace testkit {

// A fresh folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // `name` is UTF-8 (on Windows a narrow name would be read in the ANSI code page).
  std::filesystem::path operator/(const std::string& name) const { return path_ / common::utf8_path(name); }
  // Writes a file (creating parent folders) and returns its path.
  std::filesystem::path write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);

}  // namespace testkit
