// Where the settings and the daily state live: beside a portable copy, in the
// per-user folder when the program folder cannot be written (the files moved
// there once), and on macOS always in the user's application-support folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "os_bridge/detail/bindings.h"
#include "runtime/constants.h"
#include "runtime/daily_state.h"
#include "runtime/detail/folder_probe.h"
#include "runtime/folders.h"
#include "sandbox.h"
#include "shell/main_window_start.h"

namespace frontdesk {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program folder counts as read-only while this lives.
struct ReadOnlyProgramFolder {
  detail::WritableProbe old;
  explicit ReadOnlyProgramFolder(fs::path app) {
    old = detail::set_writable_probe([app](const fs::path& folder) { return folder != app; });
  }
  ~ReadOnlyProgramFolder() { detail::set_writable_probe(old); }
};

TEST(DataFolder, APortableCopyKeepsItsFilesBesideTheProgram) {
  test::Sandbox box;
  std::ofstream(box.app / "settings.json") << "{}";
  const DataFolderChoice choice = choose_data_folder();
  EXPECT_EQ(choice.folder, box.app);
  EXPECT_FALSE(choice.per_user);
  EXPECT_TRUE(choice.moved.empty());
  EXPECT_TRUE(choice.log_line.empty());
  EXPECT_EQ(data_dir(), box.app);
  EXPECT_EQ(SETTINGS_FILE(), box.app / "settings.json");
  // The probe leaves nothing behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(box.app), fs::directory_iterator()), 1);
}

TEST(DataFolder, AReadOnlyProgramFolderMovesTheFilesOnceIntoThePerUserFolder) {
  test::Sandbox box;
  ReadOnlyProgramFolder read_only(box.app);
  const fs::path user = box.dir.path() / "user" / "VexoAssistant";
  std::ofstream(box.app / "settings.json") << R"({"conf_var": "0.9"})";
  std::ofstream(box.app / "hosting_daily_state.json") << "{}";
  DataFolderChoice choice = choose_data_folder();
  EXPECT_TRUE(choice.per_user);
  EXPECT_EQ(choice.folder, user);
  EXPECT_EQ(choice.moved, (std::vector<std::string>{"settings.json", "hosting_daily_state.json"}));
  EXPECT_NE(choice.log_line.find("程序目录不可写入"), std::string::npos);
  EXPECT_NE(choice.log_line.find(common::path_utf8(user)), std::string::npos) << choice.log_line;
  EXPECT_EQ(choice.log_line, "程序目录不可写入，设置与每日状态保存在 " + common::path_utf8(user) +
                                 "；已从程序目录移入 settings.json、hosting_daily_state.json");
  EXPECT_TRUE(choice.copied.empty());
  EXPECT_EQ(read(user / "settings.json"), R"({"conf_var": "0.9"})");
  EXPECT_FALSE(fs::exists(box.app / "settings.json"));
  // Every file of the data folder follows the choice.
  EXPECT_EQ(data_dir(), user);
  EXPECT_EQ(SETTINGS_FILE(), user / "settings.json");
  EXPECT_EQ(daily_state_path(), user / "hosting_daily_state.json");
  EXPECT_EQ(shell::default_folders().settings_file, user / "settings.json");
  EXPECT_EQ(data_folder_choice()->folder, user);
  // The next start finds them there and says nothing; a copy that turns up
  // beside the program again never replaces what the user folder holds.
  for (const bool copy_beside : {false, true}) {
    SCOPED_TRACE(copy_beside ? "a copy beside the program" : "nothing beside the program");
    if (copy_beside) std::ofstream(box.app / "settings.json") << R"({"conf_var": "0.1"})";
    choice = choose_data_folder();
    EXPECT_TRUE(choice.per_user);
    EXPECT_EQ(choice.folder, user);
    EXPECT_TRUE(choice.moved.empty() && choice.copied.empty() && choice.not_moved.empty());
    EXPECT_EQ(choice.log_line, "");
    EXPECT_EQ(data_folder_choice()->log_line, "");
    EXPECT_EQ(read(user / "settings.json"), R"({"conf_var": "0.9"})");
  }
}

// Where the per-user folder takes no file either, moving gains nothing: the
// files are read where they are, and the start says nothing of it (each
// failed save says so).
TEST(DataFolder, WithThePerUserFolderUnwritableTooTheFilesStayBesideTheProgram) {
  test::Sandbox box;
  const fs::path user = box.dir.path() / "user" / "VexoAssistant";
  const auto old = detail::set_writable_probe([](const fs::path&) { return false; });
  std::ofstream(box.app / "settings.json") << R"({"conf_var": "0.9"})";
  const DataFolderChoice choice = choose_data_folder();
  detail::set_writable_probe(old);
  EXPECT_FALSE(choice.per_user);
  EXPECT_EQ(choice.folder, box.app);
  EXPECT_TRUE(choice.moved.empty());
  EXPECT_TRUE(choice.copied.empty());
  EXPECT_TRUE(choice.not_moved.empty());
  EXPECT_EQ(choice.log_line, "");
  EXPECT_EQ(data_dir(), box.app);
  EXPECT_EQ(SETTINGS_FILE(), box.app / "settings.json");
  EXPECT_EQ(read(box.app / "settings.json"), R"({"conf_var": "0.9"})");
  EXPECT_FALSE(fs::exists(user / "settings.json"));
}

// A full disk after the files were moved: they are read where they were
// moved, not from the older copy the program folder kept.
TEST(DataFolder, WithNeitherFolderWritableFilesMovedBeforeAreReadFromThePerUserFolder) {
  test::Sandbox box;
  const fs::path user = box.dir.path() / "user" / "VexoAssistant";
  fs::create_directories(user);
  std::ofstream(user / "hosting_daily_state.json") << "{}";
  std::ofstream(box.app / "settings.json") << R"({"conf_var": "0.1"})";
  const auto old = detail::set_writable_probe([](const fs::path&) { return false; });
  const DataFolderChoice choice = choose_data_folder();
  detail::set_writable_probe(old);
  EXPECT_TRUE(choice.per_user);
  EXPECT_EQ(choice.folder, user);
  EXPECT_TRUE(choice.moved.empty() && choice.copied.empty() && choice.not_moved.empty());
  EXPECT_EQ(choice.log_line, "");
  EXPECT_EQ(daily_state_path(), user / "hosting_daily_state.json");
  EXPECT_EQ(SETTINGS_FILE(), user / "settings.json");
  EXPECT_FALSE(fs::exists(user / "settings.json"));
}

TEST(DataFolder, OnMacOSTheSettingsLiveInTheUsersApplicationSupportFolder) {
  test::Sandbox box;
  // The home folder as each system names it (Windows reads USERPROFILE first).
  testkit::ScopedEnv home("HOME", common::path_utf8(box.dir.path() / "home"));
  testkit::ScopedEnv profile("USERPROFILE", common::path_utf8(box.dir.path() / "home"));
  const auto before = os_bridge::detail::set_platform_branches(os_bridge::detail::PlatformBranches::macos);
  const fs::path support = box.dir.path() / "home" / "Library" / "Application Support" / "VexoAssistant";
  std::ofstream(box.app / "settings.json") << "{}";
  EXPECT_EQ(data_dir(), support);
  // Even a writable bundle is never written into.
  const DataFolderChoice choice = choose_data_folder();
  os_bridge::detail::set_platform_branches(before);
  EXPECT_TRUE(choice.per_user);
  EXPECT_EQ(choice.folder, support);
  EXPECT_EQ(choice.moved, std::vector<std::string>{"settings.json"});
  EXPECT_EQ(choice.log_line, "设置与每日状态保存在 " + common::path_utf8(support) + "；已从程序目录移入 settings.json");
  EXPECT_TRUE(fs::exists(support / "settings.json"));
  EXPECT_EQ(data_dir(), support);
  // The next start finds them there: nothing came over, nothing is said.
  os_bridge::detail::set_platform_branches(os_bridge::detail::PlatformBranches::macos);
  const DataFolderChoice again = choose_data_folder();
  os_bridge::detail::set_platform_branches(before);
  EXPECT_EQ(again.folder, support);
  EXPECT_TRUE(again.moved.empty());
  EXPECT_EQ(again.log_line, "");
}

}  // namespace
}  // namespace frontdesk
