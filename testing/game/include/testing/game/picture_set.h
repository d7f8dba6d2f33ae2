#pragma once
// The simulated game's picture set: every template picture the program
// loads (the chores' icons, the shield badges, the merchant's icons) and the
// town routes with their reference pictures, drawn by the code that draws
// the game's pages. The build writes it once into its own folder; the
// development program and the tests point the program's loaders there, never
// at the program's own assets folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace simgame {

// The folder the build wrote the set into.
std::filesystem::path picture_set_dir();
// Writes the whole set into `dir` (the build step and tests call it).
void write_picture_set(const std::filesystem::path& dir);
// The files of the set, relative to its folder.
std::vector<std::string> picture_set_files();

// Points every loader of the program at the set in `dir` for the object's
// life, and back at the program's own folder after.
class ScopedPictureSet {
 public:
  explicit ScopedPictureSet(std::filesystem::path dir = picture_set_dir());
  ~ScopedPictureSet();
  ScopedPictureSet(const ScopedPictureSet&) = delete;
  ScopedPictureSet& operator=(const ScopedPictureSet&) = delete;
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace simgame
