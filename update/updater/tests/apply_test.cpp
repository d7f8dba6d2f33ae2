#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "common/paths.h"
#include "common/process.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "updater/apply.h"
#include "updater/records.h"

namespace {

namespace fs = std::filesystem;

updater::ApplyScript script_for(const testkit::TempDir& tmp) {
  updater::ApplyScript s;
  s.payload_root = tmp.path() / "local/VexoAssistant/updates/stage_2.5/App";
  s.target_dir = tmp.path() / "install";
  s.exe_path = tmp.path() / "install/vexo";
  s.stage_dir = tmp.path() / "local/VexoAssistant/updates/stage_2.5";
  s.zip_path = tmp.path() / "local/VexoAssistant/updates/VexoAssistant_v2.5.zip";
  s.updates_root = tmp.path() / "local/VexoAssistant/updates";
  s.launch_after = false;
  s.attempts = 1;
  return s;
}

TEST(ApplyScriptText, WindowsScriptWaitsBacksUpAndQuotes) {
  testkit::TempDir tmp;
  updater::ApplyScript s = script_for(tmp);
  s.target_dir = tmp.path() / common::utf8_path("O'Neil’s");
  std::string t = updater::apply_script_text_ps(s);
  EXPECT_TRUE(t.starts_with("\xEF\xBB\xBF$ErrorActionPreference = 'Stop'\r\n"));
  EXPECT_NE(t.find("O''Neil’’s"), std::string::npos);
  EXPECT_NE(t.find("$parentPid = 0\r\n"), std::string::npos);
  EXPECT_NE(t.find("$preserved = @('settings.json', 'auto_targets.json', 'quick_claim_defaults.json', "
                   "'hosting_daily_state.json', 'diagnostics')"),
            std::string::npos);
  // At most 60 looks half a second apart, then the copy goes on.
  EXPECT_NE(t.find("for ($check = 1; $check -le 60; $check++) {\r\n"
                   "    if (-not (Get-Process -Id $parentPid -ErrorAction SilentlyContinue)) { break }\r\n"
                   "    Start-Sleep -Milliseconds 500\r\n"),
            std::string::npos);
  EXPECT_NE(t.find("Restore-Backup"), std::string::npos);
  // The program starts after a copy only when it is there.
  EXPECT_NE(t.find("if ($launchAfter -and $exePath -and (Test-Path -LiteralPath $exePath)) {\r\n"
                   "  Start-Process -FilePath $exePath -WorkingDirectory $target -WindowStyle Normal\r\n"
                   "  Write-UpdateLog \"Relaunched $exePath\"\r\n"),
            std::string::npos);
  EXPECT_EQ(t.find("\n\n"), std::string::npos) << "every line ends in CR LF";
  EXPECT_EQ(updater::ps_quote(""), "''");
}

struct ApplyRun : ::testing::Test {
  testkit::TempDir tmp;
  updater::ApplyScript s = script_for(tmp);
  void SetUp() override {
    tmp.write("install/vexo", "old exe");
    tmp.write("install/lib/a.so", "old a");
    tmp.write("install/settings.json", "user settings");
    tmp.write("install/_internal/stale.so", "stale");
    tmp.write("install/_internal/keep.so", "old keep");
    tmp.write("local/VexoAssistant/updates/stage_2.5/App/vexo", "new exe");
    tmp.write("local/VexoAssistant/updates/stage_2.5/App/lib/a.so", "new a");
    tmp.write("local/VexoAssistant/updates/stage_2.5/App/Settings.json", "server settings");
    tmp.write("local/VexoAssistant/updates/stage_2.5/App/_internal/keep.so", "new keep");
    tmp.write("local/VexoAssistant/updates/VexoAssistant_v2.5.zip", "zip");
  }
  int run_script() {
    fs::path script = updater::write_apply_script(tmp.path() / "local/VexoAssistant/updates/apply_update.sh", s);
    testkit::ScopedEnv env("LOCALAPPDATA", (tmp.path() / "local").string());
    common::ProcessOptions o;
    o.timeout = 30;
    return common::run_process({"/bin/sh", script.string()}, o).returncode;
  }
};

TEST_F(ApplyRun, ReplacesTheProgramKeepsUserFilesAndCleansUp) {
  ASSERT_EQ(run_script(), 0);
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/vexo"), "new exe");
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/lib/a.so"), "new a");
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/settings.json"), "user settings");
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/_internal/keep.so"), "new keep");
  EXPECT_FALSE(fs::exists(tmp.path() / "install/_internal/stale.so"));
  EXPECT_FALSE(fs::exists(s.stage_dir));
  EXPECT_FALSE(fs::exists(s.zip_path));
}

// The POSIX script shares the Windows one's wait: a program that does not end
// is looked at 60 times, half a second apart, and the copy goes on.
TEST_F(ApplyRun, AProgramThatDoesNotEndIsWaitedForSixtyLooks) {
  const fs::path naps = tmp.path() / "naps.txt";
  tmp.write("bin/sleep", "#!/bin/sh\necho \"$1\" >> '" + naps.string() + "'\n");
  fs::permissions(tmp.path() / "bin/sleep", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  testkit::ScopedEnv on_path("PATH", (tmp.path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
  // This test's own process stays alive all along.
  s.parent_pid = std::stoll(fs::read_symlink("/proc/self").string());
  ASSERT_EQ(run_script(), 0);
  EXPECT_EQ(testkit::read_file(naps), [] {
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "0.5\n";
    return sixty;
  }());
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/vexo"), "new exe");
  // A program already gone is not waited for.
  fs::remove(naps);
  s.parent_pid = 0;
  tmp.write("local/VexoAssistant/updates/stage_2.5/App/vexo", "newer exe");
  ASSERT_EQ(run_script(), 0);
  EXPECT_FALSE(fs::exists(naps));
}

TEST_F(ApplyRun, AFailedCopyPutsEveryOldFileBack) {
  // A file where the payload needs a folder: that copy fails after others ran.
  tmp.write("local/VexoAssistant/updates/stage_2.5/App/zz/inner.so", "new");
  tmp.write("install/zz", "a file, not a folder");
  EXPECT_EQ(run_script(), 1);
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/vexo"), "old exe");
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/lib/a.so"), "old a");
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/_internal/stale.so"), "stale");
  EXPECT_TRUE(fs::exists(s.stage_dir)) << "the package stays for a manual install";
}

// After the last failed attempt the files are back and nothing is started:
// the user is told to unpack the package by hand.
TEST_F(ApplyRun, AfterTheLastFailedAttemptNothingStarts) {
  const fs::path started = tmp.path() / "started.txt";
  const auto program = [&](const char* which) {
    return std::string("#!/bin/sh\necho ") + which + " >> '" + started.string() + "'\n";
  };
  tmp.write("install/vexo", program("old"));
  tmp.write("local/VexoAssistant/updates/stage_2.5/App/vexo", program("new"));
  fs::permissions(tmp.path() / "install/vexo", fs::perms::owner_all);
  fs::permissions(tmp.path() / "local/VexoAssistant/updates/stage_2.5/App/vexo", fs::perms::owner_all);
  tmp.write("local/VexoAssistant/updates/stage_2.5/App/zz/inner.so", "new");
  tmp.write("install/zz", "a file, not a folder");
  s.launch_after = true;
  s.attempts = 2;
  EXPECT_EQ(run_script(), 1);
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/vexo"), program("old"));
  const std::string log = testkit::read_file(tmp.path() / "local/VexoAssistant/logs/update.log");
  EXPECT_NE(log.find("Update failed after 2 attempts."), std::string::npos) << log;
  EXPECT_EQ(log.find("Relaunched"), std::string::npos) << log;
  // A program started detached would have written its line by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(started));
}

TEST(ApplyScriptText, TheWindowsScriptStartsNothingAfterItsLastFailure) {
  testkit::TempDir tmp;
  std::string t = updater::apply_script_text_ps(script_for(tmp));
  const std::size_t failed = t.find("if (-not $copied) {");
  ASSERT_NE(failed, std::string::npos);
  const std::size_t end = t.find("exit 1", failed);
  ASSERT_NE(end, std::string::npos);
  const std::string branch = t.substr(failed, end - failed);
  EXPECT_EQ(branch.find("Start-Process"), std::string::npos) << branch;
  EXPECT_NE(branch.find("Show-UpdateFailure"), std::string::npos) << branch;
  // The files are put back before that: every failed attempt restores them.
  EXPECT_LT(t.find("Restore-Backup $created"), failed);
}

// A program file that is not there after the copy is not started; the
// update still went in.
TEST_F(ApplyRun, AMissingProgramIsNotStartedAndTheUpdateStands) {
  s.launch_after = true;
  s.exe_path = tmp.path() / "install/not-there";
  EXPECT_EQ(run_script(), 0);
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/vexo"), "new exe");
  const std::string log = testkit::read_file(tmp.path() / "local/VexoAssistant/logs/update.log");
  EXPECT_NE(log.find("Update applied to "), std::string::npos) << log;
  EXPECT_EQ(log.find("Relaunched"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(s.stage_dir));
}

TEST(Launchers, RefuseInDevelopmentAndBuildTheInstallerLine) {
  testkit::TempDir tmp;
  updater::ApplyLaunch a;
  a.target_dir = tmp.path();
  try {
    updater::launch_apply_update(a);
    FAIL();
  } catch (const updater::UpdateError& e) {
    EXPECT_STREQ(e.what(), "源码运行模式不执行原地覆盖");
  }
  updater::InstallerLaunch i;
  i.exe_path = "setup dir/setup.exe";
  EXPECT_THROW(updater::launch_installer(i), updater::UpdateError);
  i.target_dir = "prog";
  i.current_exe = "prog/vexo.exe";
  i.parent_pid = 42;
  auto argv = updater::installer_command(i);
  ASSERT_EQ(argv.size(), 7u);
  EXPECT_EQ(fs::path(argv[0]), fs::current_path() / "setup dir/setup.exe");
  EXPECT_EQ(argv[1], "--target");
  EXPECT_EQ(argv[5], "--ppid");
  EXPECT_EQ(argv[6], "42");
  i.parent_pid = 0;
  EXPECT_EQ(updater::installer_command(i).size(), 5u);
  EXPECT_TRUE(updater::is_dir_writable(tmp.path()));
  EXPECT_FALSE(updater::is_dir_writable(tmp.path() / "missing"));
  EXPECT_TRUE(fs::is_empty(tmp.path())) << "the probe stays behind";
#if defined(_WIN32)
  EXPECT_TRUE(updater::powershell_exe());
#else
  // Off Windows there is no system PowerShell, and no bare name stands in.
  EXPECT_FALSE(updater::powershell_exe());
#endif
}

}  // namespace

namespace {

long long own_pid() {
#if defined(_WIN32)
  return _getpid();
#else
  return getpid();
#endif
}

// The installer learns the program's own id only when it has a folder or a
// program to wait for, or in the packaged program; a given id wins.
TEST(Launchers, TheInstallersOptionsComeOnlyWithWhatItIsGiven) {
  const long long me = own_pid();
  updater::InstallerLaunch i;
  i.exe_path = "setup.exe";
  EXPECT_EQ(updater::installer_command(i), std::vector<std::string>{common::path_utf8(fs::absolute("setup.exe"))});
  i.target_dir = "missing folder";
  auto argv = updater::installer_command(i);
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ(argv[1], "--target");
  EXPECT_EQ(fs::path(argv[2]), fs::absolute("missing folder"));
  EXPECT_EQ(argv[3], "--ppid");
  EXPECT_EQ(argv[4], std::to_string(me));
  i.target_dir.clear();
  i.current_exe = "prog/vexo.exe";
  argv = updater::installer_command(i);
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ(argv[1], "--exe");
  EXPECT_EQ(argv[4], std::to_string(me));
  i.parent_pid = 7;
  EXPECT_EQ(updater::installer_command(i).back(), "7");
  i.parent_pid = -3;
  EXPECT_EQ(updater::installer_command(i).size(), 3u);
}

}  // namespace
