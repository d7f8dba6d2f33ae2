#include "updater/apply.h"

#include <fstream>

#include "common/env.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/launch.h"
#include "updater/records.h"
#include "updater/staging.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

// The full path, normalised, without a separator at its end.
std::string abs_text(const fs::path& p) {
  if (p.empty()) return {};
  return common::path_utf8(without_trailing_separator(fs::absolute(p).lexically_normal()));
}

std::string preserved_list(std::string (*quote)(std::string_view), std::string_view sep) {
  std::string out;
  for (std::string_view item : PRESERVED_ITEMS) {
    if (!out.empty()) out += sep;
    out += quote(common::to_lower(item));
  }
  return out;
}

// The script body after its header.
constexpr std::string_view PS_BODY = R"PS(
$logDir = Join-Path $env:LOCALAPPDATA 'VexoAssistant\logs'
New-Item -ItemType Directory -Force -Path $logDir | Out-Null
$logFile = Join-Path $logDir 'update.log'
function Write-UpdateLog([string]$msg) {
  $line = '[' + (Get-Date -Format 'yyyy-MM-dd HH:mm:ss') + '] ' + $msg
  Add-Content -LiteralPath $logFile -Value $line -Encoding UTF8 -ErrorAction SilentlyContinue
}
Write-UpdateLog "Apply script started (pid=$PID, parentPid=$parentPid, target=$target)"
if ($parentPid -gt 0) {
  for ($check = 1; $check -le 60; $check++) {
    if (-not (Get-Process -Id $parentPid -ErrorAction SilentlyContinue)) { break }
    Start-Sleep -Milliseconds 500
  }
}
$copied = $false
for ($attempt = 1; $attempt -le 15; $attempt++) {
  try {
    $internal = Join-Path $payload '_internal'
    if (Test-Path -LiteralPath $internal -PathType Container) {
      robocopy $internal (Join-Path $target '_internal') /MIR /R:2 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null
      $rc = $LASTEXITCODE
      if ($rc -ge 8) { throw "robocopy _internal exited with $rc" }
    }
    foreach ($item in Get-ChildItem -LiteralPath $payload -Force) {
      $name = $item.Name.ToLowerInvariant()
      if ($name -eq '_internal' -or $preserved -contains $name) { continue }
      $dest = Join-Path $target $item.Name
      if ($item.PSIsContainer) {
        robocopy $item.FullName $dest /E /R:2 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null
        $rc2 = $LASTEXITCODE
        if ($rc2 -ge 8) { throw "robocopy dir $($item.Name) exited with $rc2" }
      } else {
        Copy-Item -LiteralPath $item.FullName -Destination $dest -Force -ErrorAction Stop
      }
    }
    $copied = $true
    break
  } catch {
    Write-UpdateLog "Attempt $attempt failed: $_"
    Start-Sleep -Seconds 1
  }
}
if (-not $copied) {
  Write-UpdateLog "Update failed after 15 attempts."
  try {
    Add-Type -AssemblyName System.Windows.Forms
    [System.Windows.Forms.MessageBox]::Show('更新文件替换失败，可能有进程或杀毒软件占用文件，请手动解压更新包覆盖。', 'Vexo助手更新失败') | Out-Null
  } catch {}
  exit 1
}
Write-UpdateLog "Update applied to $target"
if ($stageDir -and (Test-Path -LiteralPath $stageDir)) { Remove-Item -LiteralPath $stageDir -Recurse -Force -ErrorAction SilentlyContinue }
if ($zipPath -and (Test-Path -LiteralPath $zipPath)) { Remove-Item -LiteralPath $zipPath -Force -ErrorAction SilentlyContinue }
if ($launchAfter -and $exePath -and (Test-Path -LiteralPath $exePath)) {
  Start-Process -FilePath $exePath -WorkingDirectory $target -WindowStyle Normal
  Write-UpdateLog "Relaunched $exePath"
}
exit 0
)PS";

// The same steps for the development build: `_internal` made an exact copy,
// other folders merged, files replaced, the user's files left alone.
constexpr std::string_view SH_BODY = R"SH(
log_dir="${HOME:-/tmp}/.local/share/VexoAssistant/logs"
[ -n "$LOCALAPPDATA" ] && log_dir="$LOCALAPPDATA/VexoAssistant/logs"
mkdir -p "$log_dir" 2>/dev/null
log() { printf '[%s] %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$1" >> "$log_dir/update.log" 2>/dev/null; }
log "Apply script started (pid=$$, parentPid=$parent_pid, target=$target)"
if [ "$parent_pid" -gt 0 ]; then
  check=1
  while [ "$check" -le 60 ] && kill -0 "$parent_pid" 2>/dev/null; do
    sleep 0.5
    check=$((check + 1))
  done
fi
is_preserved() {
  low=$(printf '%s' "$1" | tr 'A-Z' 'a-z')
  for p in $preserved; do [ "$low" = "$p" ] && return 0; done
  return 1
}
entries() {
  for e in "$1"/* "$1"/.[!.]* "$1"/..?*; do
    if [ -e "$e" ]; then printf '%s\n' "${e##*/}"; fi
  done
}
copy_once() {
  if [ -d "$payload/_internal" ]; then
    rm -rf "$target/_internal" && cp -Rp "$payload/_internal" "$target/_internal" || return 1
  fi
  entries "$payload" | while IFS= read -r name; do
    low=$(printf '%s' "$name" | tr 'A-Z' 'a-z')
    [ "$low" = "_internal" ] && continue
    is_preserved "$name" && continue
    if [ -d "$payload/$name" ]; then
      mkdir -p "$target/$name" && cp -Rp "$payload/$name/." "$target/$name/" || exit 1
    else
      cp -p "$payload/$name" "$target/$name" || exit 1
    fi
  done
}
copied=0
attempt=1
while [ "$attempt" -le 15 ]; do
  if copy_once; then copied=1; break; fi
  log "Attempt $attempt failed"
  sleep 1
  attempt=$((attempt + 1))
done
if [ "$copied" != 1 ]; then
  log "Update failed after 15 attempts."
  exit 1
fi
log "Update applied to $target"
[ -n "$stage_dir" ] && [ -e "$stage_dir" ] && rm -rf "$stage_dir"
[ -n "$zip_path" ] && [ -e "$zip_path" ] && rm -f "$zip_path"
if [ "$launch_after" = 1 ] && [ -n "$exe_path" ] && [ -e "$exe_path" ]; then
  (cd "$target" && nohup "$exe_path" >/dev/null 2>&1 &)
  log "Relaunched $exe_path"
fi
exit 0
)SH";

std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\r\n";
    else
      out.push_back(c);
  }
  return out;
}

}  // namespace

std::string ps_quote(std::string_view value) {
  std::string out = "'";
  std::u32string u = common::to_u32(value);
  for (char32_t c : u) {
    std::string ch = common::from_code_point(c);
    if (c == U'\'' || c == U'\u2018' || c == U'\u2019' || c == U'\u201A' || c == U'\u201B') out += ch;
    out += ch;
  }
  return out + "'";
}

std::string sh_quote(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

std::string apply_script_text_ps(const ApplyScript& s) {
  std::string h;
  h += "$ErrorActionPreference = 'Stop'\n";
  h += "$payload = " + ps_quote(abs_text(s.payload_root)) + "\n";
  h += "$target = " + ps_quote(abs_text(s.target_dir)) + "\n";
  h += "$exePath = " + ps_quote(abs_text(s.exe_path)) + "\n";
  h += "$parentPid = " + std::to_string(s.parent_pid > 0 ? s.parent_pid : 0) + "\n";
  h += "$zipPath = " + ps_quote(abs_text(s.zip_path)) + "\n";
  h += "$stageDir = " + ps_quote(abs_text(s.stage_dir)) + "\n";
  h += std::string("$launchAfter = ") + (s.launch_after ? "$true" : "$false") + "\n";
  h += "$preserved = @(" + preserved_list(&ps_quote, ", ") + ")\n";
  return "\xEF\xBB\xBF" + crlf(h + std::string(PS_BODY));
}

std::string apply_script_text_sh(const ApplyScript& s) {
  std::string h = "#!/bin/sh\n";
  h += "payload=" + sh_quote(abs_text(s.payload_root)) + "\n";
  h += "target=" + sh_quote(abs_text(s.target_dir)) + "\n";
  h += "exe_path=" + sh_quote(abs_text(s.exe_path)) + "\n";
  h += "parent_pid=" + std::to_string(s.parent_pid > 0 ? s.parent_pid : 0) + "\n";
  h += "zip_path=" + sh_quote(abs_text(s.zip_path)) + "\n";
  h += "stage_dir=" + sh_quote(abs_text(s.stage_dir)) + "\n";
  h += std::string("launch_after=") + (s.launch_after ? "1" : "0") + "\n";
  h += "preserved=" + sh_quote(preserved_list([](std::string_view v) { return std::string(v); }, " ")) + "\n";
  return h + std::string(SH_BODY);
}

fs::path write_apply_script(const fs::path& script_path, const ApplyScript& s) {
  fs::create_directories(fs::absolute(script_path).parent_path());
#ifdef _WIN32
  std::string text = apply_script_text_ps(s);
#else
  std::string text = apply_script_text_sh(s);
#endif
  std::ofstream out(script_path, std::ios::binary | std::ios::trunc);
  if (!out) throw fs::filesystem_error("cannot write script", script_path, std::make_error_code(std::errc::io_error));
  out << text;
  out.close();
  if (!out) throw fs::filesystem_error("cannot write script", script_path, std::make_error_code(std::errc::io_error));
  return script_path;
}

bool is_dir_writable(const fs::path& path) {
  fs::path probe = path / (".vexo_write_probe_" + std::to_string(platform::current_pid()));
  bool ok = false;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (out) {
      out << "1";
      out.close();
      ok = static_cast<bool>(out);
    }
  }
  std::error_code ec;
  bool removed = fs::remove(probe, ec);
  return ok && removed && !ec;
}

std::string powershell_exe() {
  std::string root = common::env_utf8("SystemRoot").value_or("");
  if (root.empty()) root = "C:\\Windows";
  const fs::path p = common::utf8_path(root) / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe";
  std::error_code ec;
  return fs::is_regular_file(p, ec) ? common::path_utf8(p) : std::string("powershell.exe");
}

bool is_packaged_build() {
#ifdef VEXO_PACKAGED_BUILD
  return true;
#else
  return false;
#endif
}

namespace {

ApplyCommand apply_command_ps(const fs::path& script, const std::string& ps) {
  return {{ps, "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File", common::path_utf8(script)},
          FLAG_CREATE_NO_WINDOW | FLAG_CREATE_NEW_PROCESS_GROUP};
}

}  // namespace

ApplyCommand apply_command_ps(const fs::path& script) { return apply_command_ps(script, powershell_exe()); }

ApplyCommand apply_command_sh(const fs::path& script) { return {{"/bin/sh", common::path_utf8(script)}, 0}; }

fs::path launch_apply_update(const ApplyLaunch& a) {
  if (!a.allow_dev && !is_packaged_build()) throw UpdateError("源码运行模式不执行原地覆盖");
  fs::path root = updates_dir();
  ApplyScript s{a.payload_root, a.target_dir, a.exe_path,    platform::current_pid(),
                a.zip_path,     a.stage_dir,  a.launch_after};
#ifdef _WIN32
  fs::path script = write_apply_script(root / "apply_update.ps1", s);
  const std::string ps = powershell_exe();
#else
  fs::path script = write_apply_script(root / "apply_update.sh", s);
#endif
  // No elevated copy: the staging folder is the user's own, so another
  // program of the user could swap its files between the check and the copy.
  if (!is_dir_writable(a.target_dir)) throw UpdateError("未能获取目录写入权限，请以管理员身份运行或手动替换程序文件");
#ifdef _WIN32
  ApplyCommand command = apply_command_ps(script, ps);
#else
  ApplyCommand command = apply_command_sh(script);
#endif
  if (a.start)
    a.start(command);
  else
    platform::start_detached(command.argv, std::nullopt, command.flags);
  return script;
}

std::vector<std::string> installer_command(const InstallerLaunch& a) {
  std::vector<std::string> argv{abs_text(a.exe_path)};
  if (!a.target_dir.empty()) argv.insert(argv.end(), {"--target", abs_text(a.target_dir)});
  if (!a.current_exe.empty()) argv.insert(argv.end(), {"--exe", abs_text(a.current_exe)});
  std::optional<long long> pid = a.parent_pid;
  if (!pid && (!a.target_dir.empty() || !a.current_exe.empty() || is_packaged_build())) pid = platform::current_pid();
  if (pid && *pid > 0) argv.insert(argv.end(), {"--ppid", std::to_string(*pid)});
  return argv;
}

fs::path launch_installer(const InstallerLaunch& a) {
  if (!a.allow_dev && !is_packaged_build()) throw UpdateError("源码运行模式不自动启动安装程序");
  std::optional<fs::path> cwd;
  std::error_code ec;
  if (!a.target_dir.empty() && fs::is_directory(a.target_dir, ec))
    cwd = fs::absolute(a.target_dir);
  else if (is_packaged_build())
    cwd = platform::running_exe().parent_path();
  std::vector<std::string> argv = installer_command(a);
  platform::start_detached(argv, cwd, FLAG_DETACHED_PROCESS | FLAG_CREATE_NEW_PROCESS_GROUP);
  return common::utf8_path(argv[0]);
}

}  // namespace updater
