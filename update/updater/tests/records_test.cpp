#include <gtest/gtest.h>

#include <filesystem>

#include "common/paths.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "updater/records.h"

namespace {

namespace fs = std::filesystem;

// An empty LOCALAPPDATA is as good as none: the folder goes under the home
// folder, and asking twice gives the same folder without failing.
TEST(UpdatesDir, AnEmptyLocalAppDataMeansTheHomeFolderAndASecondCallIsFine) {
  testkit::TempDir home;
  testkit::ScopedEnv local("LOCALAPPDATA", std::string());
#if defined(_WIN32)
  testkit::ScopedEnv profile("USERPROFILE", common::path_utf8(home.path()));
#else
  testkit::ScopedEnv profile("HOME", common::path_utf8(home.path()));
#endif
  const fs::path first = updater::updates_dir();
  EXPECT_EQ(first, home.path() / "VexoAssistant" / "updates");
  EXPECT_TRUE(fs::is_directory(first));
  EXPECT_EQ(updater::updates_dir(), first);

  testkit::TempDir base;
  testkit::ScopedEnv set("LOCALAPPDATA", common::path_utf8(base.path()));
  EXPECT_EQ(updater::updates_dir(), base.path() / "VexoAssistant" / "updates");
}

TEST(UpdatesDir, AFileInTheWayReachesTheCaller) {
  testkit::TempDir base;
  base.write("VexoAssistant/updates", "not a folder");
  testkit::ScopedEnv set("LOCALAPPDATA", common::path_utf8(base.path()));
  EXPECT_THROW(updater::updates_dir(), fs::filesystem_error);
}

TEST(Records, DefaultsAndTheDigestPattern) {
  const updater::UpdateInfo info;
  EXPECT_EQ(info.source, "update");
  EXPECT_FALSE(info.is_patch);
  EXPECT_FALSE(info.signed_);
  EXPECT_FALSE(info.force);
  updater::DownloadResult page;
  page.kind = "webpage";
  EXPECT_TRUE(page.path.empty());
  EXPECT_TRUE(page.sha256.empty());
  EXPECT_EQ(page.size, 0);

  const std::string good(64, 'a');
  EXPECT_TRUE(updater::is_sha256_text(good));
  EXPECT_TRUE(updater::is_sha256_text("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), "A" + std::string(63, 'a'),
                                 std::string(63, 'a') + "g", good + "\n", std::string(63, 'a') + "\n"})
    EXPECT_FALSE(updater::is_sha256_text(bad)) << bad;
  EXPECT_EQ(updater::PRESERVED_ITEMS.size(), 5u);
  EXPECT_EQ(updater::PRESERVED_ITEMS[0], "settings.json");
  EXPECT_EQ(updater::PRESERVED_ITEMS[4], "diagnostics");
  EXPECT_EQ(updater::current_platform(), "windows");
  EXPECT_EQ(updater::FLAG_CREATE_NO_WINDOW | updater::FLAG_CREATE_NEW_PROCESS_GROUP, 0x08000200u);
  EXPECT_EQ(updater::FLAG_DETACHED_PROCESS | updater::FLAG_CREATE_NEW_PROCESS_GROUP, 520u);
}

}  // namespace
