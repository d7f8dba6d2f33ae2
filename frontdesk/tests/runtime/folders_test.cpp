#include "runtime/folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/paths.h"
#include "runtime/constants.h"
#include "sandbox.h"

namespace frontdesk {
namespace {

namespace fs = std::filesystem;

TEST(Folders, DataFolderIsTheProgramFolder) {
  test::Sandbox box;
  EXPECT_EQ(app_dir(), box.app);
  EXPECT_EQ(data_dir(), box.app);
  EXPECT_EQ(CONFIG_FILE(), box.app / "auto_targets.json");
  EXPECT_FALSE(fs::exists(CONFIG_FILE()));
}

TEST(ResourcePath, JoinsTheProgramFolderWhateverTheWorkingFolder) {
  test::Sandbox box;
  EXPECT_EQ(resource_path(FROST_TEMPLATE), box.app / "assets" / "frost_occupation.png");
  // The platform's join: an absolute path stays, an empty one ends in a
  // separator, and nothing is checked or tidied.
  EXPECT_EQ(resource_path("assets/sub/../app_icon.ico"), box.app / "assets" / "sub" / ".." / "app_icon.ico");
  const fs::path absolute = box.dir.path() / "elsewhere.png";
  EXPECT_EQ(resource_path(common::path_utf8(absolute)), absolute);
  EXPECT_EQ(resource_path(""), box.app / "");
  EXPECT_FALSE(fs::exists(resource_path("assets/missing.png")));
  EXPECT_EQ(box.error_records(), 0);
}

}  // namespace
}  // namespace frontdesk
