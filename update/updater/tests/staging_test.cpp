#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if __has_include(<linux/fs.h>)
#include <linux/fs.h>
#endif

#include "common/paths.h"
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
  std::string run(const std::vector<ZipEntry>& entries) {
    fs::path zip = tmp.write("pkg.zip", updtest::make_zip(entries));
    return updater::prepare_zip_staging(zip, stage(), "Vexo助手.exe");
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
      {{exe, {"x:y", "1"}}, "更新包路径异常，已拒绝解压"},
      {{exe, {"a/lnk", "../../etc", 0xA1FF}}, "更新包软链接路径异常，已拒绝解压"},
      {{exe, {"a/lnk", "/usr/lib", 0xA1FF}}, "更新包软链接路径异常，已拒绝解压"},
      {{exe, {"a/lnk", "  ", 0xA1FF}}, "更新包软链接路径异常，已拒绝解压"},
      {{exe, {"é:x", "1"}}, "更新包路径异常，已拒绝解压"},
      {{exe, {"a/lnk", "é:x", 0xA1FF}}, "更新包软链接路径异常，已拒绝解压"},
      {{exe, {"a/lnk", " 中:x", 0xA1FF}}, "更新包软链接路径异常，已拒绝解压"},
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

// Containment by whole components; Windows' names match in any case, so an
// entry that leaves the staging folder and comes back under another case
// stays inside there.
TEST(StagePaths, InsideByWholeComponentsInAnyCaseOnWindows) {
  struct Case {
    const char* path;
    bool posix, windows;
  };
  const Case cases[] = {
      {"/u/updates/stage_2.4", true, true},
      {"/u/updates/stage_2.4/a/b", true, true},
      {"/u/updates/STAGE_2.4/a", false, true},
      {"/U/Updates/Stage_2.4", false, true},
      {"/u/updates/stage_2.40/a", false, false},
      {"/u/updates", false, false},
      {"/u/updates/other/a", false, false},
      {"/u/updates/stage_2.4/", true, true},
      {"/u/updates/stage_2.4/./a", true, true},
      {"/u/updates/stage_2.4/a/..", true, true},
      // A way out behind the folder's own name stays out.
      {"/u/updates/stage_2.4/../other/a", false, false},
      {"/u/updates/stage_2.4/a/../../stage_2.40", false, false},
      {"/u/updates/stage_2.4/../STAGE_2.4/a", false, true},
  };
  // The folder is the same written with a separator at its end.
  for (const fs::path root : {"/u/updates/stage_2.4", "/u/updates/stage_2.4/", "/u/updates/stage_2.4//",
                              "/u/updates/stage_2.4/.", "/u/updates/x/../stage_2.4"}) {
    for (const Case& c : cases) {
      EXPECT_EQ(updater::path_within(root, c.path, false), c.posix) << root << " " << c.path;
      EXPECT_EQ(updater::path_within(root, c.path, true), c.windows) << root << " " << c.path;
    }
  }
}

TEST(StagePaths, AFolderWithoutTheSeparatorsAtItsEnd) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/App.app/", "/a/App.app"},
      {"/a/App.app//", "/a/App.app"},
      {"/a/App.app", "/a/App.app"},
      {"App.app/", "App.app"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(updater::without_trailing_separator(in), fs::path(out)) << in;
}

// Unpacked here, off Windows, a device's name is a file name like any other:
// the macOS package's own picture named aux.png is unpacked with the rest.
TEST_F(Staging, ADeviceNameIsAFileOffWindows) {
  ASSERT_FALSE(updater::UNPACKS_ON_WINDOWS);
  const auto root = run({{"Vexo助手.exe", "MZ"}, {"Contents/Resources/aux.png", "png"}, {"sub/CON", "c"}});
  EXPECT_EQ(testkit::read_file(fs::path(root) / "Contents/Resources/aux.png"), "png");
  EXPECT_EQ(testkit::read_file(fs::path(root) / "sub/CON"), "c");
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

TEST_F(Staging, LeftoversAreGoneAndALinkInPlaceOfTheFolderIsNotFollowed) {
  fs::create_directories(stage());
  std::ofstream(stage() / "stale.dll") << "old";
  run({{"Vexo助手.exe", "MZ"}});
  EXPECT_FALSE(fs::exists(stage() / "stale.dll"));
  // A link in place of the staging folder is removed, not followed.
  fs::path outside = tmp.path() / "elsewhere";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "mine";
  fs::remove_all(stage());
  fs::create_directory_symlink(outside, stage());
  run({{"Vexo助手.exe", "MZ"}});
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_FALSE(fs::is_symlink(stage()));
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

// A file of the earlier unpacking that cannot be deleted stays; the rest
// goes and the package is unpacked beside it.
TEST_F(Staging, AFileThatCannotBeDeletedStaysAndThePackageIsUnpacked) {
  fs::create_directories(stage() / "old");
  std::ofstream(stage() / "old" / "stale.dll") << "old";
  std::ofstream(stage() / "gone.dll") << "old";
  Undeletable pin(stage() / "old" / "stale.dll");
  ASSERT_TRUE(pin.ok) << "the immutable flag is needed for this test as root";
  const fs::path root = run({{"Vexo助手.exe", "MZ"}, {"new.dll", "new"}});
  EXPECT_EQ(root, fs::canonical(stage()));
  EXPECT_EQ(testkit::read_file(stage() / "new.dll"), "new");
  EXPECT_TRUE(fs::exists(stage() / "Vexo助手.exe"));
  EXPECT_FALSE(fs::exists(stage() / "gone.dll"));
  EXPECT_EQ(testkit::read_file(stage() / "old" / "stale.dll"), "old");
}

// The staging folder is "stage_" and the version as written; only a version
// with a separator, which would lead elsewhere, takes its safe form.
TEST(StageDir, StageAndTheVersionAsWrittenUnlessThatIsNoSingleName) {
  testkit::TempDir tmp;
  testkit::ScopedEnv env{"LOCALAPPDATA", (tmp.path() / "local").string()};
  const fs::path updates = updater::updates_dir();
  struct Case {
    std::string version;
    std::string on_windows;
    std::string elsewhere;
  };
  const Case cases[] = {
      {"2.4.2", "stage_2.4.2", "stage_2.4.2"},
      {"2.5.0 (beta)", "stage_2.5.0 (beta)", "stage_2.5.0 (beta)"},
      {"2.5.0+1", "stage_2.5.0+1", "stage_2.5.0+1"},
      {"2.5.0正式版", "stage_2.5.0正式版", "stage_2.5.0正式版"},
      {"v2.5.0.", "stage_v2.5.0.", "stage_v2.5.0."},
      {"", "stage_", "stage_"},
      {"..", "stage_..", "stage_.."},
      // A separator leads elsewhere, out of the folder through "..".
      {"2.5.0/../../Documents", "stage_2.5.0_.._.._Documents", "stage_2.5.0_.._.._Documents"},
      {std::string("2.5\0/x", 6), "stage_2.5_x", "stage_2.5_x"},
      // Only Windows reads a backslash as one.
      {"2.5\\..\\..\\x", "stage_2.5_.._.._x", "stage_2.5\\..\\..\\x"},
      // Whatever else a file system may not hold stays in this folder: as
      // written, for the file system itself to take or refuse.
      {"2.5:x", "stage_2.5:x", "stage_2.5:x"},
      {"2.5?", "stage_2.5?", "stage_2.5?"},
      {"2.5\t1", "stage_2.5\t1", "stage_2.5\t1"},
      {"2.5.0 <rc>", "stage_2.5.0 <rc>", "stage_2.5.0 <rc>"},
      {std::string("2.5\0x", 5), std::string("stage_2.5\0x", 11), std::string("stage_2.5\0x", 11)},
  };
  for (const Case& c : cases) {
    for (const bool windows : {true, false}) {
      const fs::path got = updater::stage_dir_for(c.version, windows);
      EXPECT_EQ(got.parent_path(), updates) << c.version << windows;
      EXPECT_EQ(common::path_utf8(got.filename()), windows ? c.on_windows : c.elsewhere) << c.version << windows;
    }
  }
  EXPECT_EQ(updater::stage_dir_for("2.5:x"), updater::stage_dir_for("2.5:x", updater::UNPACKS_ON_WINDOWS));
}

TEST(MacRemovals, OnlySafePathsInsideTheBundle) {
  testkit::TempDir tmp;
  auto m = tmp.write("m.json", R"({"remove":["Contents/Resources/old.png","Contents\\MacOS\\old_tool",
    " Contents/Frameworks/Old.framework/ ",3,"","  ","/abs/path","C:/x","../x","a/../b","Contents",
    "Contents/./MacOS/","./","é:x/old","中:","Contents/Resources/old.png","中文:x/old"]})");
  auto got = updater::safe_mac_patch_removals(m, tmp.path() / "App.app");
  // "中文:x/old" has its colon third: it is a folder name in the bundle.
  std::vector<std::string> want = {"Contents/Resources/old.png", "Contents/MacOS/old_tool",
                                   "Contents/Frameworks/Old.framework", "Contents/Resources/old.png", "中文:x/old"};
  EXPECT_EQ(got, want);
#ifndef _WIN32
  // The drive test reads the entry as written: behind "./" a "C:" is a folder
  // name inside the bundle.
  EXPECT_EQ(updater::safe_mac_patch_removals(tmp.write("d.json", R"({"remove":["./C:/x"]})"), tmp.path() / "App.app"),
            std::vector<std::string>{"C:/x"});
#endif
  EXPECT_TRUE(updater::safe_mac_patch_removals(tmp.write("b.json", "[1]"), tmp.path()).empty());
  EXPECT_TRUE(updater::safe_mac_patch_removals(tmp.path() / "none.json", tmp.path()).empty());
  EXPECT_TRUE(updater::safe_mac_patch_removals(tmp.write("s.json", R"({"remove":"Contents/x"})"), tmp.path()).empty());
  EXPECT_TRUE(updater::safe_mac_patch_removals(tmp.write("n.json", "not json"), tmp.path()).empty());
}

// The bundle is one folder however its path ends: every safe entry, and
// still none of the protected or outside ones.
TEST(MacRemovals, TheBundleWrittenWithASeparatorAtItsEndGivesTheSameEntries) {
  testkit::TempDir tmp;
  const auto m = tmp.write("m.json", R"({"remove":["Contents/Resources/old.png","Contents/MacOS/","../App.app.old/x",
    "Contents","./","Contents\\Frameworks\\Old.framework"]})");
  const std::vector<std::string> want = {"Contents/Resources/old.png", "Contents/Frameworks/Old.framework"};
  const std::string app = common::path_utf8(tmp.path() / "App.app");
  for (const std::string& form :
       {app, app + "/", app + "//", app + "/.", app + "/Contents/..", app + "/Contents/../"}) {
    EXPECT_EQ(updater::safe_mac_patch_removals(m, common::utf8_path(form)), want) << form;
  }
  // Given relative, it is read from the current folder; given empty, it is
  // the current folder.
  struct BackHome {
    fs::path before = fs::current_path();
    ~BackHome() { fs::current_path(before); }
  } back_home;
  fs::create_directories(tmp.path() / "App.app");
  fs::current_path(tmp.path());
  EXPECT_EQ(updater::safe_mac_patch_removals(m, "App.app/"), want);
  fs::current_path(tmp.path() / "App.app");
  EXPECT_EQ(updater::safe_mac_patch_removals(m, ""), want);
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
