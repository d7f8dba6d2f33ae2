#include "runtime/folders.h"

#include <gtest/gtest.h>

#include <filesystem>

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

TEST(ResourcePath, ResolvesAssetsWhateverTheWorkingFolder) {
  test::Sandbox box;
  auto p = resource_path(FROST_TEMPLATE);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, box.app / "assets" / "frost_occupation.png");
  EXPECT_EQ(resource_path("assets/sub/../app_icon.ico"), box.app / "assets" / "app_icon.ico");
}

TEST(ResourcePath, RefusesAndLogsAnythingOutsideTheAssetsFolder) {
  test::Sandbox box;
  const char* outside[] = {
      "/etc/passwd", "../settings.json", "assets/../../x.png", "assets/../settings.json", "settings.json", ""};
  for (const char* rel : outside) EXPECT_EQ(resource_path(rel), std::nullopt) << rel;
  EXPECT_GE(box.error_records(), 1);
}

TEST(ResourcePath, RefusesALinkThatPointsOutOfTheAssetsFolder) {
  test::Sandbox box;
  fs::create_directories(box.app / "assets");
  fs::create_directories(box.dir.path() / "elsewhere");
  fs::create_directory_symlink(box.dir.path() / "elsewhere", box.app / "assets" / "link");
  EXPECT_EQ(resource_path("assets/link/x.png"), std::nullopt);
}

}  // namespace
}  // namespace frontdesk
