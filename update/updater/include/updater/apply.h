#pragma once
// Handing a verified, unpacked package over to the replacement: a script
// that waits for the program to end, copies the package over the program
// folder in up to fifteen attempts and starts the new program; or a downloaded installer started with the program's
// folder and pid.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

struct ApplyScript {
  std::filesystem::path payload_root;
  std::filesystem::path target_dir;
  std::filesystem::path exe_path;
  long long parent_pid = 0;
  std::filesystem::path zip_path;   // empty: nothing to delete
  std::filesystem::path stage_dir;  // empty: nothing to delete
  bool launch_after = true;
};

// A PowerShell single-quoted literal.
std::string ps_quote(std::string_view value);
// A POSIX shell single-quoted literal.
std::string sh_quote(std::string_view value);

// The Windows script text (UTF-8 with BOM, CR LF) and the POSIX one.
std::string apply_script_text_ps(const ApplyScript& s);
std::string apply_script_text_sh(const ApplyScript& s);
// Writes the script for this system; returns `script_path`.
std::filesystem::path write_apply_script(const std::filesystem::path& script_path, const ApplyScript& s);

bool is_dir_writable(const std::filesystem::path& path);
// PowerShell under the Windows folder (SystemRoot, else C:\Windows) when it
// is there, else the bare name the process start looks up.
std::string powershell_exe();
// The packaged program, as opposed to a development build.
bool is_packaged_build();

// How the script is started: its argument list and process flags, for
// PowerShell and for the POSIX shell.
struct ApplyCommand {
  std::vector<std::string> argv;
  unsigned flags = 0;
};
ApplyCommand apply_command_ps(const std::filesystem::path& script);
ApplyCommand apply_command_sh(const std::filesystem::path& script);

struct ApplyLaunch {
  std::filesystem::path payload_root, target_dir, exe_path, zip_path, stage_dir;
  bool allow_dev = false;
  bool launch_after = true;
  // Starts the command detached; empty: the system's own start.
  std::function<void(const ApplyCommand&)> start;
};
// Writes and starts the script; returns its path. UpdateError in a
// development build (without allow_dev) and when the program folder cannot
// be written (no elevated copy is made).
std::filesystem::path launch_apply_update(const ApplyLaunch& a);

struct InstallerLaunch {
  std::filesystem::path exe_path;
  bool allow_dev = false;
  std::filesystem::path target_dir;
  std::filesystem::path current_exe;
  std::optional<long long> parent_pid;
};
// The installer's argument list (path, --target, --exe, --ppid).
std::vector<std::string> installer_command(const InstallerLaunch& a);
std::filesystem::path launch_installer(const InstallerLaunch& a);

}  // namespace updater
