#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>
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
  s.launch_after = false;
  return s;
}

// The nine header lines, an empty line, then the body.
TEST(ApplyScriptText, WindowsScriptHeaderAndItsQuoting) {
  testkit::TempDir tmp;
  updater::ApplyScript s = script_for(tmp);
  s.target_dir = tmp.path() / common::utf8_path("O'Neil’s");
  s.zip_path.clear();
  const std::string t = updater::apply_script_text_ps(s);
  ASSERT_TRUE(t.starts_with("\xEF\xBB\xBF"));
  std::vector<std::string> lines;
  for (std::size_t at = 3; at < t.size();) {
    const std::size_t end = t.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
    lines.push_back(t.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_GT(lines.size(), 10u);
  const auto abs = [](const fs::path& p) { return common::path_utf8(fs::absolute(p).lexically_normal()); };
  EXPECT_EQ(lines[0], "$ErrorActionPreference = 'Stop'");
  EXPECT_EQ(lines[1], "$payload = " + updater::ps_quote(abs(s.payload_root)));
  EXPECT_EQ(lines[2], "$target = " + updater::ps_quote(abs(s.target_dir)));
  EXPECT_NE(lines[2].find("O''Neil’’s"), std::string::npos);
  EXPECT_EQ(lines[3], "$exePath = " + updater::ps_quote(abs(s.exe_path)));
  EXPECT_EQ(lines[4], "$parentPid = 0");
  EXPECT_EQ(lines[5], "$zipPath = ''");
  EXPECT_EQ(lines[6], "$stageDir = " + updater::ps_quote(abs(s.stage_dir)));
  EXPECT_EQ(lines[7], "$launchAfter = $false");
  EXPECT_EQ(lines[8],
            "$preserved = @('settings.json', 'auto_targets.json', 'quick_claim_defaults.json', "
            "'hosting_daily_state.json', 'diagnostics')");
  EXPECT_EQ(lines[9], "");
  EXPECT_NE(lines[10], "");
  EXPECT_EQ(t.find("\n\n"), std::string::npos) << "every line ends in CR LF";
  EXPECT_EQ(updater::ps_quote(""), "''");
  EXPECT_EQ(updater::ps_quote("a\u2018b\u201Ac\u201Bd"), "'a\u2018\u2018b\u201A\u201Ac\u201B\u201Bd'");
}

// A folder is its full path however it is written: "." and ".." gone and no
// separator at its end, in the script's header and on the installer's line.
TEST(ApplyScriptText, AFolderIsItsFullPathWithoutTheSeparatorAtItsEnd) {
  testkit::TempDir tmp;
  const std::string full = common::path_utf8(fs::absolute(tmp.path() / "install"));
  for (const std::string& written : {full, full + "/", full + "//", full + "/.", full + "/x/..", full + "/x/../"}) {
    updater::ApplyScript s = script_for(tmp);
    s.target_dir = common::utf8_path(written);
    s.stage_dir = common::utf8_path(written);
    const std::string t = updater::apply_script_text_ps(s);
    EXPECT_NE(t.find("\r\n$target = " + updater::ps_quote(full) + "\r\n"), std::string::npos) << written;
    EXPECT_NE(t.find("\r\n$stageDir = " + updater::ps_quote(full) + "\r\n"), std::string::npos) << written;
    updater::InstallerLaunch i;
    i.exe_path = "setup.exe";
    i.target_dir = common::utf8_path(written);
    const auto argv = updater::installer_command(i);
    ASSERT_GE(argv.size(), 3u);
    EXPECT_EQ(argv[2], full) << written;
  }
}

// The body's steps: the wait, robocopy for the folders with its two retries
// a second apart, Copy-Item for the files, 15 attempts, the message box, the
// clean-up and the start.
TEST(ApplyScriptText, TheWindowsScriptCopiesWithRobocopyAndRetries) {
  testkit::TempDir tmp;
  const std::string t = updater::apply_script_text_ps(script_for(tmp));
  const char* steps[] = {
      "for ($check = 1; $check -le 60; $check++) {\r\n"
      "    if (-not (Get-Process -Id $parentPid -ErrorAction SilentlyContinue)) { break }\r\n"
      "    Start-Sleep -Milliseconds 500\r\n",
      "for ($attempt = 1; $attempt -le 15; $attempt++) {",
      "    if (Test-Path -LiteralPath $internal -PathType Container) {\r\n"
      "      robocopy $internal (Join-Path $target '_internal') /MIR /R:2 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null\r\n"
      "      $rc = $LASTEXITCODE\r\n"
      "      if ($rc -ge 8) { throw \"robocopy _internal exited with $rc\" }\r\n",
      "    foreach ($item in Get-ChildItem -LiteralPath $payload -Force) {\r\n"
      "      $name = $item.Name.ToLowerInvariant()\r\n"
      "      if ($name -eq '_internal' -or $preserved -contains $name) { continue }\r\n",
      "        robocopy $item.FullName $dest /E /R:2 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null\r\n"
      "        $rc2 = $LASTEXITCODE\r\n"
      "        if ($rc2 -ge 8) { throw \"robocopy dir $($item.Name) exited with $rc2\" }\r\n"
      "      } else {\r\n"
      "        Copy-Item -LiteralPath $item.FullName -Destination $dest -Force -ErrorAction Stop\r\n",
      "    Write-UpdateLog \"Attempt $attempt failed: $_\"\r\n",
      "    Start-Sleep -Seconds 1\r\n",
      "  Write-UpdateLog \"Update failed after 15 attempts.\"\r\n",
      "[System.Windows.Forms.MessageBox]::Show('更新文件替换失败，可能有进程或杀毒软件占用文件，请手动解压更新包覆盖。'"
      ", "
      "'Vexo助手更新失败')",
      "  exit 1\r\n",
      "Write-UpdateLog \"Update applied to $target\"\r\n",
      "if ($stageDir -and (Test-Path -LiteralPath $stageDir)) { Remove-Item -LiteralPath $stageDir -Recurse -Force "
      "-ErrorAction SilentlyContinue }\r\n",
      "if ($zipPath -and (Test-Path -LiteralPath $zipPath)) { Remove-Item -LiteralPath $zipPath -Force -ErrorAction "
      "SilentlyContinue }\r\n",
      "if ($launchAfter -and $exePath -and (Test-Path -LiteralPath $exePath)) {\r\n"
      "  Start-Process -FilePath $exePath -WorkingDirectory $target -WindowStyle Normal\r\n"
      "  Write-UpdateLog \"Relaunched $exePath\"\r\n",
      "exit 0\r\n",
  };
  std::size_t at = 0;
  for (const char* step : steps) {
    const std::size_t found = t.find(step, at);
    EXPECT_NE(found, std::string::npos) << step;
    if (found != std::string::npos) at = found;
  }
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
  // `sleep` on the path only notes its argument: the script's pauses take no time.
  std::optional<testkit::ScopedEnv> quick_naps() {
    const fs::path naps = tmp.path() / "naps.txt";
    tmp.write("bin/sleep", "#!/bin/sh\necho \"$1\" >> '" + naps.string() + "'\n");
    fs::permissions(tmp.path() / "bin/sleep", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    return std::optional<testkit::ScopedEnv>(std::in_place, "PATH",
                                             (tmp.path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
  }
  std::string naps() { return fs::exists(tmp.path() / "naps.txt") ? testkit::read_file(tmp.path() / "naps.txt") : ""; }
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
  auto on_path = quick_naps();
  // This test's own process stays alive all along.
  s.parent_pid = std::stoll(fs::read_symlink("/proc/self").string());
  ASSERT_EQ(run_script(), 0);
  EXPECT_EQ(naps(), [] {
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "0.5\n";
    return sixty;
  }());
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/vexo"), "new exe");
  // A program already gone is not waited for.
  fs::remove(tmp.path() / "naps.txt");
  s.parent_pid = 0;
  tmp.write("local/VexoAssistant/updates/stage_2.5/App/vexo", "newer exe");
  ASSERT_EQ(run_script(), 0);
  EXPECT_EQ(naps(), "");
}

// A failed attempt puts nothing back: after the fifteenth, a second apart,
// the entries copied before the failing one are the new ones, the rest are
// as they were, nothing is started and the package stays for the user to
// unpack by hand.
TEST_F(ApplyRun, AFailedCopyLeavesWhatItCopiedAndAfterTheLastNothingStarts) {
  auto on_path = quick_naps();
  const fs::path started = tmp.path() / "started.txt";
  const auto program = [&](const char* which) {
    return std::string("#!/bin/sh\necho ") + which + " >> '" + started.string() + "'\n";
  };
  tmp.write("install/vexo", program("old"));
  tmp.write("local/VexoAssistant/updates/stage_2.5/App/vexo", program("new"));
  fs::permissions(tmp.path() / "install/vexo", fs::perms::owner_all);
  fs::permissions(tmp.path() / "local/VexoAssistant/updates/stage_2.5/App/vexo", fs::perms::owner_all);
  tmp.write("local/VexoAssistant/updates/stage_2.5/App/added.dll", "new");
  // A file where the payload needs a folder: that copy fails after the others ran.
  tmp.write("local/VexoAssistant/updates/stage_2.5/App/zz/inner.so", "new");
  tmp.write("install/zz", "a file, not a folder");
  s.launch_after = true;
  EXPECT_EQ(run_script(), 1);
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/vexo"), program("new"));
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/lib/a.so"), "new a");
  EXPECT_FALSE(fs::exists(tmp.path() / "install/_internal/stale.so"));
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/_internal/keep.so"), "new keep");
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/added.dll"), "new");
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/zz"), "a file, not a folder");
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/settings.json"), "user settings");
  EXPECT_FALSE(fs::exists(tmp.path() / "local/VexoAssistant/updates/backup"));
  EXPECT_TRUE(fs::exists(s.stage_dir)) << "the package stays for a manual install";
  EXPECT_TRUE(fs::exists(s.zip_path));
  const std::string log = testkit::read_file(tmp.path() / "local/VexoAssistant/logs/update.log");
  EXPECT_NE(log.find("Attempt 15 failed"), std::string::npos) << log;
  EXPECT_EQ(log.find("Attempt 16"), std::string::npos) << log;
  EXPECT_NE(log.find("Update failed after 15 attempts."), std::string::npos) << log;
  EXPECT_EQ(log.find("Relaunched"), std::string::npos) << log;
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += "1\n";
  EXPECT_EQ(naps(), fifteen);
  // A program started detached would have written its line by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(started));
}

// A folder of the payload is merged into the program's: what the payload
// lacks stays there, unlike in `_internal`.
TEST_F(ApplyRun, FoldersAreMergedAndOnlyInternalIsMirrored) {
  tmp.write("install/lib/mine.so", "the user's own");
  tmp.write("local/VexoAssistant/updates/stage_2.5/App/lib/sub/b.so", "new b");
  ASSERT_EQ(run_script(), 0);
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/lib/mine.so"), "the user's own");
  EXPECT_EQ(testkit::read_file(tmp.path() / "install/lib/sub/b.so"), "new b");
  EXPECT_FALSE(fs::exists(tmp.path() / "install/_internal/stale.so"));
  EXPECT_FALSE(fs::exists(tmp.path() / "local/VexoAssistant/updates/backup"));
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
  EXPECT_NE(branch.find("MessageBox"), std::string::npos) << branch;
}

// An attempt is the copy alone: nothing is saved before it, and a failed
// one logs its error and pauses a second, with nothing put back.
TEST(ApplyScriptText, AWindowsAttemptIsTheCopyAloneAndAFailureOnlyLogsAndPauses) {
  testkit::TempDir tmp;
  const std::string t = updater::apply_script_text_ps(script_for(tmp));
  for (const char* gone : {"backup", "Save-Old", "Restore-Old", "$saved"})
    EXPECT_EQ(t.find(gone), std::string::npos) << gone;
  EXPECT_NE(t.find("for ($attempt = 1; $attempt -le 15; $attempt++) {\r\n  try {\r\n"
                   "    $internal = Join-Path $payload '_internal'\r\n"),
            std::string::npos);
  EXPECT_NE(t.find("    $copied = $true\r\n    break\r\n  } catch {\r\n"
                   "    Write-UpdateLog \"Attempt $attempt failed: $_\"\r\n"
                   "    Start-Sleep -Seconds 1\r\n  }\r\n}\r\nif (-not $copied) {\r\n"),
            std::string::npos);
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
}

// PowerShell under the Windows folder that SystemRoot names (C:\Windows
// without it), else the bare name for the search path.
TEST(Launchers, PowerShellUnderTheWindowsFolderElseItsBareName) {
  testkit::TempDir tmp;
  const fs::path exe = tmp.path() / "Win" / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe";
  tmp.write("Win/System32/WindowsPowerShell/v1.0/powershell.exe", "MZ");
  {
    testkit::ScopedEnv root("SystemRoot", (tmp.path() / "Win").string());
    EXPECT_EQ(fs::path(updater::powershell_exe()), exe);
  }
  {
    testkit::ScopedEnv root("SystemRoot", (tmp.path() / "Elsewhere").string());
    EXPECT_EQ(updater::powershell_exe(), "powershell.exe");
  }
#if !defined(_WIN32)
  testkit::ScopedEnv empty("SystemRoot", "");
  EXPECT_EQ(updater::powershell_exe(), "powershell.exe") << "C:\\Windows is no folder here";
#endif
}

// A program folder that cannot be written gets no elevated copy: the
// script is written, nothing starts, and the user is told to run as
// administrator or replace the files by hand.
TEST(Launchers, AnUnwritableProgramFolderStartsNothing) {
  testkit::TempDir tmp;
  testkit::ScopedEnv env("LOCALAPPDATA", (tmp.path() / "local").string());
  updater::ApplyLaunch a;
  a.allow_dev = true;
  a.target_dir = tmp.path() / "missing";
  a.payload_root = tmp.path() / "payload";
  a.exe_path = a.target_dir / "vexo";
  int starts = 0;
  a.start = [&](const updater::ApplyCommand&) { ++starts; };
  try {
    updater::launch_apply_update(a);
    FAIL() << "an unwritable folder was updated";
  } catch (const updater::UpdateError& e) {
    EXPECT_STREQ(e.what(), "未能获取目录写入权限，请以管理员身份运行或手动替换程序文件");
  }
#if defined(_WIN32)
  const char* script = "apply_update.ps1";
#else
  const char* script = "apply_update.sh";
#endif
  EXPECT_TRUE(fs::exists(updater::updates_dir() / script)) << "the script stays, as after a refused prompt";
  EXPECT_FALSE(fs::exists(a.target_dir));
  EXPECT_EQ(starts, 0);
}

// A program folder that can be written starts the script at once, hidden
// and in a process group of its own.
TEST(Launchers, AWritableProgramFolderStartsTheScript) {
  testkit::TempDir tmp;
  testkit::ScopedEnv env("LOCALAPPDATA", (tmp.path() / "local").string());
  updater::ApplyLaunch a;
  a.allow_dev = true;
  a.target_dir = tmp.path() / "prog";
  fs::create_directories(a.target_dir);
  a.payload_root = tmp.path() / "payload";
  a.exe_path = a.target_dir / "vexo";
  std::vector<updater::ApplyCommand> started;
  a.start = [&](const updater::ApplyCommand& c) { started.push_back(c); };
  const fs::path script = updater::launch_apply_update(a);
  ASSERT_EQ(started.size(), 1u);
#if defined(_WIN32)
  EXPECT_EQ(script, updater::updates_dir() / "apply_update.ps1");
  EXPECT_EQ(started[0].argv, updater::apply_command_ps(script).argv);
  EXPECT_EQ(started[0].flags, 0x08000200u);
#else
  EXPECT_EQ(script, updater::updates_dir() / "apply_update.sh");
  EXPECT_EQ(started[0].argv, (std::vector<std::string>{"/bin/sh", common::path_utf8(script)}));
  EXPECT_EQ(started[0].flags, 0u);
#endif
  EXPECT_TRUE(fs::exists(script));
  EXPECT_TRUE(fs::is_empty(a.target_dir)) << "the probe stays behind";

  testkit::ScopedEnv root("SystemRoot", (tmp.path() / "Elsewhere").string());
  const auto ps = updater::apply_command_ps(tmp.path() / "dir with space" / "apply_update.ps1");
  EXPECT_EQ(ps.argv,
            (std::vector<std::string>{"powershell.exe", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                      "-File", common::path_utf8(tmp.path() / "dir with space" / "apply_update.ps1")}));
  EXPECT_EQ(ps.flags, 0x08000200u);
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
