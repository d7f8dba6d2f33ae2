// Where the program keeps its settings when its folder cannot be written, as
// a player meets it: the program's own start over a program folder (and a
// per-user folder) made read-only with the immutable flag, which holds for
// root too. The run log says what happened once, in Chinese, with the
// paths, and a save that fails says why in Chinese. Each test is a process
// of its own: the run log's folder is the per-user one of the process's
// first start.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "../immutable_folder.h"
#include "common/paths.h"
#include "program_rig.h"
#include "runtime/run_log.h"
#include "testing/own_process.h"
#include "testing/temp_dir.h"

namespace programtest {
namespace {

namespace fs = std::filesystem;

// The run log's text written since `sizes` was taken (file name -> size).
std::map<std::string, std::uintmax_t> run_log_sizes() {
  std::map<std::string, std::uintmax_t> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(frontdesk::run_log().dir(), ec))
    if (e.path().filename().string().starts_with("run_")) out[e.path().filename().string()] = e.file_size(ec);
  return out;
}

std::string run_log_since(const std::map<std::string, std::uintmax_t>& sizes) {
  std::string out;
  for (const auto& [name, size] : run_log_sizes()) {
    const std::string text = testkit::read_file(frontdesk::run_log().dir() / name);
    const auto it = sizes.find(name);
    out += text.substr(it == sizes.end() ? 0 : std::min<std::size_t>(it->second, text.size()));
  }
  return out;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Lifts the flags again however the test ends: a folder left immutable
// cannot be removed.
struct Immutable {
  std::vector<fs::path> folders;
  void set(const fs::path& folder) {
    ASSERT_TRUE(e2e::set_immutable(folder, true)) << "the immutable flag is needed for this test";
    folders.push_back(folder);
  }
  ~Immutable() {
    for (const auto& f : folders) e2e::set_immutable(f, false);
  }
};

const nlohmann::ordered_json SETTINGS = {{"ignored_update_version", "9.9.9"}};

// An installed copy: the settings beside the program are copied into the
// per-user folder (the original cannot be removed and stays) and the log
// says so once; the settings are read and saved there. The next start finds
// them there and says nothing of the folders.
TEST(DataFolderProgram, AReadOnlyProgramFolderCopiesTheSettingsAndSaysSoOnce) {
  if (!testkit::in_a_process_of_its_own()) return;
  ProgramRig rig(1, SETTINGS);
  const fs::path program = rig.root() / "program";
  const fs::path user = rig.root() / "local" / "VexoAssistant";
  const std::string original = SETTINGS.dump(2);
  Immutable flags;
  rig.before_start([&](ProgramRig&) { flags.set(program); });
  const auto sizes = run_log_sizes();
  std::string read_back;
  common::TaskResult saved;
  rig.run([&](ProgramRig& r) {
    read_back = r.main().settings.ignored_update_version;
    saved = r.main().save_settings();
    r.pump(100);
  });
  const std::string log = run_log_since(sizes);
  EXPECT_EQ(read_back, "9.9.9");
  EXPECT_TRUE(saved.ok) << saved.message;
  EXPECT_EQ(count(log, "设置与每日状态"), 1u) << log;
  EXPECT_EQ(count(log, "程序目录不可写入，设置与每日状态保存在 " + common::path_utf8(user) +
                           "；已从程序目录复制 settings.json（程序目录中的原文件无法删除，今后不再使用）\n"),
            1u)
      << log;
  EXPECT_EQ(log.find("移入"), std::string::npos) << log;
  // Said as the start goes, before the program says it is ready.
  EXPECT_LT(log.find("设置与每日状态"), log.find("程序就绪")) << log;
  EXPECT_NE(log.find("程序就绪"), std::string::npos) << log;
  // The original is still there, as it was; the copy is the one in use.
  EXPECT_EQ(testkit::read_file(program / "settings.json"), original);
  EXPECT_NE(testkit::read_file(user / "settings.json").find("\"ignored_update_version\": \"9.9.9\""),
            std::string::npos);

  // The program writes its settings into its folder before each start.
  ASSERT_TRUE(e2e::set_immutable(program, false));
  const auto again_sizes = run_log_sizes();
  rig.run([&](ProgramRig& r) {
    read_back = r.main().settings.ignored_update_version;
    r.pump(100);
  });
  const std::string again = run_log_since(again_sizes);
  EXPECT_EQ(read_back, "9.9.9");
  EXPECT_NE(again.find("程序就绪"), std::string::npos) << again;
  EXPECT_EQ(count(again, "设置与每日状态"), 0u) << again;
  EXPECT_EQ(again.find("不可写入"), std::string::npos) << again;
}

// Neither folder takes a file: the settings are read beside the program,
// the start says nothing of the folders, and a save that fails says why in
// Chinese with the file's path.
TEST(DataFolderProgram, WithNeitherFolderWritableTheStartSaysNothingAndASaveSaysWhy) {
  if (!testkit::in_a_process_of_its_own()) return;
  ProgramRig rig(1, SETTINGS);
  const fs::path program = rig.root() / "program";
  const fs::path user = rig.root() / "local" / "VexoAssistant";
  // Its logs folder stays writable: the run log is read below.
  fs::create_directories(user / "logs");
  Immutable flags;
  rig.before_start([&](ProgramRig&) {
    flags.set(program);
    flags.set(user);
  });
  const auto sizes = run_log_sizes();
  std::string read_back;
  common::TaskResult saved;
  rig.run([&](ProgramRig& r) {
    read_back = r.main().settings.ignored_update_version;
    saved = r.main().save_settings();
    r.pump(100);
  });
  const std::string log = run_log_since(sizes);
  EXPECT_EQ(read_back, "9.9.9");
  EXPECT_FALSE(saved.ok);
  const std::string why = "无法写入 " + common::path_utf8(program / "settings.json") + "（没有写入权限）";
  EXPECT_EQ(saved.message, why);
  EXPECT_EQ(count(log, "[警告] 设置保存失败: " + why + "\n"), 1u) << log;
  EXPECT_EQ(count(log, "设置与每日状态"), 0u) << log;
  EXPECT_EQ(log.find("不可写入"), std::string::npos) << log;
  EXPECT_EQ(log.find("filesystem"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(user / "settings.json"));
}

}  // namespace
}  // namespace programtest
