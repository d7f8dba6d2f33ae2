#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if __has_include(<linux/fs.h>)
#include <linux/fs.h>
#endif

#include "support/update_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "updater/staging.h"

namespace {

namespace fs = std::filesystem;
using updtest::ZipEntry;

struct Staging : ::testing::Test {
  testkit::TempDir tmp;
  testkit::ScopedEnv env{"LOCALAPPDATA", (tmp.path() / "local").string()};
  fs::path stage() { return updater::stage_dir_for("2.5.0"); }
  std::string run(const std::vector<ZipEntry>& entries, updater::StagingLimits limits = {}) {
    fs::path zip = tmp.write("pkg.zip", updtest::make_zip(entries));
    return updater::prepare_zip_staging(zip, stage(), "Vexo助手.exe", limits);
  }
};

TEST_F(Staging, HostileArchivesAreRefusedBeforeAnythingIsWritten) {
  const ZipEntry exe{"Vexo助手.exe", "MZ"};
  struct Case {
    std::vector<ZipEntry> entries;
    const char* why;
  };
  const Case cases[] = {
      {{exe, {"../x", "1"}}, "更新包路径异常，已拒绝解压"},
      {{exe, {"a/../../x", "1"}}, "更新包路径异常，已拒绝解压"},
      {{exe, {"/etc/x", "1"}}, "更新包路径异常，已拒绝解压"},
      {{exe, {"\\evil.txt", "1"}}, "更新包路径异常，已拒绝解压"},
      {{exe, {"C:evil.txt", "1"}}, "更新包路径异常，已拒绝解压"},
      {{exe, {"a/b:stream", "1"}}, "更新包路径异常，已拒绝解压"},
      {{exe, {"dir./x", "1"}}, "更新包路径异常，已拒绝解压"},
      {{exe, {"x ", "1"}}, "更新包路径异常，已拒绝解压"},
      {{exe, {"sub/CON", "1"}}, "更新包路径异常，已拒绝解压"},
      {{exe, {"nul.txt", "1"}}, "更新包路径异常，已拒绝解压"},
      {{exe, {"com1", "1"}}, "更新包路径异常，已拒绝解压"},
      {{exe, {"a/Readme.txt", "1"}, {"A/README.TXT", "2"}}, "更新包路径异常，已拒绝解压"},
      {{exe, {"a/lnk", "../../etc", 0xA1FF}}, "更新包软链接路径异常，已拒绝解压"},
      {{exe, {"a/lnk", "/usr/lib", 0xA1FF}}, "更新包软链接路径异常，已拒绝解压"},
      {{exe, {"a/lnk", "  ", 0xA1FF}}, "更新包软链接路径异常，已拒绝解压"},
  };
  for (const Case& c : cases) {
    try {
      run(c.entries);
      ADD_FAILURE() << c.entries.back().name << " accepted";
    } catch (const updater::UpdateError& e) {
      EXPECT_EQ(std::string(e.what()), c.why) << c.entries.back().name;
    }
    EXPECT_TRUE(fs::is_empty(stage())) << c.entries.back().name;
  }
}

TEST_F(Staging, BombsAndCountsAreCapped) {
  updater::StagingLimits small;
  small.max_total_bytes = 1000;
  EXPECT_THROW(run({{"Vexo助手.exe", std::string(2000, 'z')}}, small), updater::UpdateError);
  small = {};
  small.max_entries = 2;
  EXPECT_THROW(run({{"a", "1"}, {"b", "1"}, {"Vexo助手.exe", "MZ"}}, small), updater::UpdateError);
}

// Each rule of the name check alone, before any path is formed: a later
// containment test must not be what refuses these.
TEST(EntryNames, WindowsWouldMisreadTheseNames) {
  const char* refused[] = {
      "../x",
      "..\\x",
      "CON .txt",
      "con",
      "COM\xC2\xB9",
      "com\xC2\xB2.log",
      "LPT\xC2\xB3.txt",
      "lpt0",
      "CLOCK$",
      "clock$.x",
      "CONIN$",
      "sub/AUX.tar.gz",
      "a\x01"
      "b",
      "a\x1f",
      "tab\there",
      "a<b",
      "a>b",
      "a|b",
      "a?b",
      "a*b",
      "a\"b",
      "x.",
      "x ",
      "dir./x",
      "dir /x",
      "x. ",
  };
  for (const char* name : refused) EXPECT_EQ(updater::refuse_entry_name(name), "更新包路径异常，已拒绝解压") << name;
  const char* accepted[] = {"CONSOLE.txt",
                            "COM10",
                            "COM\xC2\xB9"
                            "0",
                            "LPT",
                            "console/con2",
                            "a/b/../c",
                            "./",
                            "sub/",
                            "x.y",
                            "Vexo助手.exe",
                            "_internal/a b/c.dll",
                            "a/./b"};
  for (const char* name : accepted) EXPECT_EQ(updater::refuse_entry_name(name), "") << name;
}

// A local header and a central record that both state fewer bytes than
// the entry unpacks to.
std::string lie_about_sizes(std::string zip, std::uint32_t stated) {
  auto put = [&zip](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4))
    put(at + 22, stated);
  for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4))
    put(at + 24, stated);
  return zip;
}

TEST_F(Staging, TheBytesWrittenAreCappedWhenTheArchiveUnderstatesThem) {
  updater::StagingLimits small;
  small.max_total_bytes = 100000;
  fs::path zip =
      tmp.write("liar.zip",
                lie_about_sizes(updtest::make_zip({{"Vexo助手.exe", "MZ"}, {"big.dll", std::string(400000, 'z')}}), 2));
  try {
    updater::prepare_zip_staging(zip, stage(), "Vexo助手.exe", small);
    FAIL() << "an archive that lies about its sizes was unpacked";
  } catch (const updater::UpdateError& e) {
    EXPECT_STREQ(e.what(), "更新包解压后体积异常，已拒绝解压");
  }
  std::error_code ec;
  EXPECT_LE(fs::file_size(stage() / "big.dll", ec), small.max_total_bytes);
}

TEST_F(Staging, TheUpdatesFolderItselfIsNeverEmptied) {
  fs::path updates = updater::updates_dir();
  std::ofstream(updates / "VexoAssistant_v2.5.0.zip") << "the verified package";
  EXPECT_FALSE(updater::remove_tree_inside(updates, updates));
  fs::path zip = tmp.write("pkg.zip", updtest::make_zip({{"Vexo助手.exe", "MZ"}}));
  EXPECT_THROW(updater::prepare_zip_staging(zip, updates), updater::UpdateError);
  EXPECT_EQ(testkit::read_file(updates / "VexoAssistant_v2.5.0.zip"), "the verified package");
}

TEST_F(Staging, FindsThePayloadRootAndKeepsModes) {
  auto root = run({{"__MACOSX/Vexo助手.exe", "x"},
                   {"B/Vexo助手.exe", "b"},
                   {"App/Vexo助手.exe", "a"},
                   {"App/tool", "t", 0x81ED},
                   {"a/lnk", "../b", 0xA1FF},
                   {"a/b/../c", "c"},
                   {"sub/", ""}});
  EXPECT_EQ(fs::path(root).filename(), "App");
  auto perms = fs::status(fs::path(root) / "tool").permissions();
  EXPECT_EQ(perms & fs::perms::all, static_cast<fs::perms>(0755));
  // A link is a small file holding its target, never a link.
  EXPECT_FALSE(fs::is_symlink(stage() / "a" / "lnk"));
  EXPECT_EQ(testkit::read_file(stage() / "a" / "lnk"), "../b");
  try {
    run({{"a/b/Vexo助手.exe", "deep"}});
    FAIL();
  } catch (const updater::UpdateError& e) {
    EXPECT_STREQ(e.what(), "更新包中未找到主程序（Vexo助手.exe）");
  }
}

TEST_F(Staging, LeftoversAreGoneAndNothingOutsideTheUpdatesFolderIsRemoved) {
  fs::create_directories(stage());
  std::ofstream(stage() / "stale.dll") << "old";
  run({{"Vexo助手.exe", "MZ"}});
  EXPECT_FALSE(fs::exists(stage() / "stale.dll"));
  // A staging folder outside the updates folder is refused, its files kept.
  fs::path outside = tmp.path() / "elsewhere";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "mine";
  fs::path zip = tmp.write("pkg.zip", updtest::make_zip({{"Vexo助手.exe", "MZ"}}));
  EXPECT_THROW(updater::prepare_zip_staging(zip, outside), updater::UpdateError);
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_FALSE(updater::remove_tree_inside(outside, updater::updates_dir()));
  // A link planted in place of the staging folder is removed, not followed.
  fs::remove_all(stage());
  fs::create_directory_symlink(outside, stage());
  run({{"Vexo助手.exe", "MZ"}});
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

// Makes a file that even its owner cannot delete while this lives: immutable
// for root, its folder read-only for anyone else; `ok` false where neither works.
class Undeletable {
 public:
  Undeletable(fs::path file) : file_(std::move(file)) {
    if (::geteuid() != 0) {
      fs::permissions(file_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
      ok = true;
      return;
    }
#if __has_include(<linux/fs.h>)
    int fd = ::open(file_.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
#endif
  }
  ~Undeletable() {
    if (::geteuid() != 0) {
      fs::permissions(file_.parent_path(), fs::perms::owner_all);
      return;
    }
#if __has_include(<linux/fs.h>)
    int fd = ::open(file_.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      static_cast<void>(::ioctl(fd, FS_IOC_SETFLAGS, &flags));
    }
    if (fd >= 0) ::close(fd);
#endif
  }
  bool ok = false;

 private:
  fs::path file_;
};

TEST_F(Staging, AStagingFolderThatCannotBeEmptiedIsRefusedAndNothingIsUnpacked) {
  fs::create_directories(stage() / "old");
  std::ofstream(stage() / "old" / "stale.dll") << "old";
  Undeletable pin(stage() / "old" / "stale.dll");
  if (!pin.ok) GTEST_SKIP() << "no way here to make a file undeletable";
  try {
    run({{"Vexo助手.exe", "MZ"}, {"new.dll", "new"}});
    FAIL() << "a staging folder with a stale file was used";
  } catch (const updater::UpdateError& e) {
    EXPECT_STREQ(e.what(), "无法清空更新暂存目录，请关闭占用文件的程序后重试");
  }
  EXPECT_FALSE(fs::exists(stage() / "Vexo助手.exe"));
  EXPECT_FALSE(fs::exists(stage() / "new.dll"));
}

TEST(MacRemovals, OnlySafePathsInsideTheBundle) {
  testkit::TempDir tmp;
  auto m = tmp.write("m.json", R"({"remove":["Contents/Resources/old.png","Contents\\MacOS\\old_tool",
    " Contents/Frameworks/Old.framework/ ",3,"","  ","/abs/path","C:/x","../x","a/../b","Contents",
    "Contents/./MacOS/","./","Contents/Resources/old.png"]})");
  auto got = updater::safe_mac_patch_removals(m, tmp.path() / "App.app");
  std::vector<std::string> want = {"Contents/Resources/old.png", "Contents/MacOS/old_tool",
                                   "Contents/Frameworks/Old.framework", "Contents/Resources/old.png"};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(updater::safe_mac_patch_removals(tmp.write("b.json", "[1]"), tmp.path()).empty());
  EXPECT_TRUE(updater::safe_mac_patch_removals(tmp.path() / "none.json", tmp.path()).empty());
  EXPECT_TRUE(updater::safe_mac_patch_removals(tmp.write("s.json", R"({"remove":"Contents/x"})"), tmp.path()).empty());
  EXPECT_TRUE(updater::safe_mac_patch_removals(tmp.write("n.json", "not json"), tmp.path()).empty());
}

}  // namespace

namespace {

// Where the payload root is found: the first rule that holds decides.
TEST_F(Staging, ThePayloadRootIsTheFirstFolderHoldingTheProgramElseTheOnlyExe) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    std::string root;  // relative to the staging folder; "." is the folder itself
  };
  const Case cases[] = {
      {"the program at the top", {{"Vexo助手.exe", "MZ"}, {"App/Vexo助手.exe", "MZ"}}, "."},
      {"folders in sorted order", {{"B/Vexo助手.exe", "MZ"}, {"A/Vexo助手.exe", "MZ"}}, "A"},
      {"capitals sort first", {{"b/Vexo助手.exe", "MZ"}, {"C/Vexo助手.exe", "MZ"}}, "C"},
      {"__MACOSX is never the root", {{"__MACOSX/Vexo助手.exe", "MZ"}, {"Z/Vexo助手.exe", "MZ"}}, "Z"},
      {"the one exe at the top", {{"setup.EXE", "MZ"}, {"App/tool.exe", "MZ"}}, "."},
      {"two at the top, one in a folder",
       {{"one.exe", "MZ"}, {"two.exe", "MZ"}, {"App/only.exe", "MZ"}, {"Two/a.exe", "MZ"}, {"Two/b.exe", "MZ"}},
       "App"},
  };
  for (const Case& c : cases) {
    const fs::path got = run(c.entries);
    fs::path want = fs::canonical(stage());
    if (c.root != ".") want /= common::utf8_path(c.root);
    EXPECT_EQ(got, want) << c.what;
  }
  try {
    run({{"one.exe", "MZ"}, {"two.exe", "MZ"}});
    ADD_FAILURE() << "two exes at the top and no program name gave a root";
  } catch (const updater::UpdateError& e) {
    EXPECT_STREQ(e.what(), "更新包中未找到主程序（Vexo助手.exe）");
  }
}

// A package that cannot be read is refused with the reader's own reason.
TEST_F(Staging, AnUnreadablePackageIsRefusedWithTheReadersReason) {
  const fs::path not_zip = tmp.write("pkg.zip", "this is no zip archive");
  for (const fs::path& zip : {not_zip, tmp.path() / "missing.zip"}) {
    try {
      updater::prepare_zip_staging(zip, stage());
      ADD_FAILURE() << common::path_utf8(zip) << " unpacked";
    } catch (const updater::UpdateError& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.starts_with("解压更新包失败: ") && what.size() > std::string("解压更新包失败: ").size()) << what;
    }
    EXPECT_TRUE(fs::is_empty(stage()));
  }
}

}  // namespace
