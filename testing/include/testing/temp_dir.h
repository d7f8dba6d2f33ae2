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

// Where the running test saves a picture for a person to look at: a folder of
// its own under the temporary folder, named for this run and this test, so
// two runs at once never write the same file. Kept after the run (it is there
// to be opened); the path is printed. UTF-8, for QImage::save.
std::string picture_file(const std::string& name);

}  // namespace testkit
