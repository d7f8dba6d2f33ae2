#include "updater/apply.h"

#include <fstream>

#include "common/paths.h"
#include "common/text.h"
#include "platform/launch.h"
#include "updater/records.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

std::string abs_text(const fs::path& p) {
  if (p.empty()) return {};
  return common::path_utf8(fs::absolute(p).lexically_normal());
}

std::string preserved_list(std::string (*quote)(std::string_view), std::string_view sep) {
  std::string out;
  for (std::string_view item : PRESERVED_ITEMS) {
    if (!out.empty()) out += sep;
    out += quote(common::to_lower(item));
  }
  return out;
}

// The script body after its header. It waits about 30 s for the program to
// end, backs up each file before replacing it, and puts every backup back
// and removes the files it added when an attempt fails, so a failed update
// leaves the old program whole.
constexpr std::string_view PS_BODY = R"PS(
$logDir = Join-Path $env:LOCALAPPDATA 'VexoAssistant\logs'
New-Item -ItemType Directory -Force -Path $logDir | Out-Null
$logFile = Join-Path $logDir 'update.log'
function Write-UpdateLog([string]$msg) {
  $line = '[' + (Get-Date -Format 'yyyy-MM-dd HH:mm:ss') + '] ' + $msg
  Add-Content -LiteralPath $logFile -Value $line -Encoding UTF8 -ErrorAction SilentlyContinue
}
function Show-UpdateFailure {
  try {
    Add-Type -AssemblyName System.Windows.Forms
    [System.Windows.Forms.MessageBox]::Show('更新文件替换失败，可能有进程或杀毒软件占用文件，请手动解压更新包覆盖。', 'Vexo助手更新失败') | Out-Null
  } catch {}
}
Write-UpdateLog "Apply script started (pid=$PID, parentPid=$parentPid, target=$target)"
if ($parentPid -gt 0) {
  # About 30 s; a program still running then fails the attempts, which put
  # every file back.
  for ($check = 1; $check -le 60; $check++) {
    if (-not (Get-Process -Id $parentPid -ErrorAction SilentlyContinue)) { break }
    Start-Sleep -Milliseconds 500
  }
}
$payloadFull = [System.IO.Path]::GetFullPath($payload).TrimEnd('\')
$backupFiles = Join-Path $backup 'files'
function Get-PayloadFiles {
  Get-ChildItem -LiteralPath $payloadFull -Recurse -Force -File | ForEach-Object {
    $rel = $_.FullName.Substring($payloadFull.Length + 1)
    $top = ($rel -split '\\')[0].ToLowerInvariant()
    if ($preserved -notcontains $top) { $rel }
  }
}
function Restore-Backup([System.Collections.ArrayList]$created) {
  foreach ($rel in $created) { Remove-Item -LiteralPath (Join-Path $target $rel) -Force -ErrorAction SilentlyContinue }
  if (Test-Path -LiteralPath $backupFiles) {
    $bf = [System.IO.Path]::GetFullPath($backupFiles).TrimEnd('\')
    Get-ChildItem -LiteralPath $bf -Recurse -Force -File | ForEach-Object {
      $rel = $_.FullName.Substring($bf.Length + 1)
      $dst = Join-Path $target $rel
      New-Item -ItemType Directory -Force -Path (Split-Path -Parent $dst) | Out-Null
      Copy-Item -LiteralPath $_.FullName -Destination $dst -Force -ErrorAction SilentlyContinue
    }
  }
}
$copied = $false
for ($attempt = 1; $attempt -le $attempts; $attempt++) {
  $created = New-Object System.Collections.ArrayList
  try {
    if (Test-Path -LiteralPath $backup) { Remove-Item -LiteralPath $backup -Recurse -Force -ErrorAction SilentlyContinue }
    New-Item -ItemType Directory -Force -Path $backupFiles | Out-Null
    foreach ($rel in Get-PayloadFiles) {
      $src = Join-Path $payloadFull $rel
      $dst = Join-Path $target $rel
      if (Test-Path -LiteralPath $dst -PathType Leaf) {
        $bak = Join-Path $backupFiles $rel
        New-Item -ItemType Directory -Force -Path (Split-Path -Parent $bak) | Out-Null
        Copy-Item -LiteralPath $dst -Destination $bak -Force -ErrorAction Stop
      } else {
        [void]$created.Add($rel)
      }
      New-Item -ItemType Directory -Force -Path (Split-Path -Parent $dst) | Out-Null
      Copy-Item -LiteralPath $src -Destination $dst -Force -ErrorAction Stop
    }
    $internal = Join-Path $target '_internal'
    if ((Test-Path -LiteralPath (Join-Path $payloadFull '_internal') -PathType Container) -and (Test-Path -LiteralPath $internal -PathType Container)) {
      $tf = [System.IO.Path]::GetFullPath($target).TrimEnd('\')
      Get-ChildItem -LiteralPath $internal -Recurse -Force -File | ForEach-Object {
        $rel = $_.FullName.Substring($tf.Length + 1)
        if (-not (Test-Path -LiteralPath (Join-Path $payloadFull $rel))) {
          $bak = Join-Path $backupFiles $rel
          New-Item -ItemType Directory -Force -Path (Split-Path -Parent $bak) | Out-Null
          Move-Item -LiteralPath $_.FullName -Destination $bak -Force -ErrorAction Stop
        }
      }
    }
    $copied = $true
    break
  } catch {
    Write-UpdateLog "Attempt $attempt failed: $_"
    Restore-Backup $created
    Start-Sleep -Seconds 1
  }
}
if (-not $copied) {
  Write-UpdateLog "Update failed after $attempts attempts."
  Show-UpdateFailure
  exit 1
}
Write-UpdateLog "Update applied to $target"
if ($stageDir -and (Test-Path -LiteralPath $stageDir)) { Remove-Item -LiteralPath $stageDir -Recurse -Force -ErrorAction SilentlyContinue }
if ($zipPath -and (Test-Path -LiteralPath $zipPath)) { Remove-Item -LiteralPath $zipPath -Force -ErrorAction SilentlyContinue }
if (Test-Path -LiteralPath $backup) { Remove-Item -LiteralPath $backup -Recurse -Force -ErrorAction SilentlyContinue }
if ($launchAfter -and $exePath -and (Test-Path -LiteralPath $exePath)) {
  Start-Process -FilePath $exePath -WorkingDirectory $target -WindowStyle Normal
  Write-UpdateLog "Relaunched $exePath"
}
exit 0
)PS";

constexpr std::string_view SH_BODY = R"SH(
log_dir="${HOME:-/tmp}/.local/share/VexoAssistant/logs"
[ -n "$LOCALAPPDATA" ] && log_dir="$LOCALAPPDATA/VexoAssistant/logs"
mkdir -p "$log_dir" 2>/dev/null
log() { printf '[%s] %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$1" >> "$log_dir/update.log" 2>/dev/null; }
is_preserved() {
  top=$(printf '%s' "$1" | cut -d/ -f1 | tr 'A-Z' 'a-z')
  for p in $preserved; do [ "$top" = "$p" ] && return 0; done
  return 1
}
restore() {
  if [ -f "$backup/created" ]; then
    while IFS= read -r rel; do rm -f "$target/$rel"; done < "$backup/created"
  fi
  if [ -d "$backup/files" ]; then
    (cd "$backup/files" && find . -type f) | while IFS= read -r rel; do
      rel=${rel#./}
      mkdir -p "$(dirname "$target/$rel")" && cp -p "$backup/files/$rel" "$target/$rel"
    done
  fi
}
apply_once() {
  [ -e "$backup" ] && rm -rf "$backup"
  mkdir -p "$backup/files" || return 1
  : > "$backup/created" || return 1
  (cd "$payload" && find . -type f) | while IFS= read -r rel; do
    rel=${rel#./}
    is_preserved "$rel" && continue
    dst="$target/$rel"
    if [ -f "$dst" ]; then
      mkdir -p "$(dirname "$backup/files/$rel")" && cp -p "$dst" "$backup/files/$rel" || exit 1
    else
      printf '%s\n' "$rel" >> "$backup/created"
    fi
    mkdir -p "$(dirname "$dst")" 2>/dev/null || exit 1
    cp -p "$payload/$rel" "$dst.vexo-new" 2>/dev/null && mv -f "$dst.vexo-new" "$dst" || { rm -f "$dst.vexo-new"; exit 1; }
  done || return 1
  if [ -d "$payload/_internal" ] && [ -d "$target/_internal" ]; then
    (cd "$target" && find _internal -type f) | while IFS= read -r rel; do
      if [ ! -e "$payload/$rel" ]; then
        mkdir -p "$(dirname "$backup/files/$rel")" && mv -f "$target/$rel" "$backup/files/$rel" || exit 1
      fi
    done || return 1
  fi
  return 0
}
log "Apply script started (pid=$$, parentPid=$parent_pid, target=$target)"
if [ "$parent_pid" -gt 0 ]; then
  check=1
  while [ "$check" -le 60 ] && kill -0 "$parent_pid" 2>/dev/null; do
    sleep 0.5
    check=$((check + 1))
  done
fi
copied=0
attempt=1
while [ "$attempt" -le "$attempts" ]; do
  if apply_once; then copied=1; break; fi
  log "Attempt $attempt failed"
  restore
  attempt=$((attempt + 1))
  [ "$attempt" -le "$attempts" ] && sleep 1
done
if [ "$copied" != 1 ]; then
  log "Update failed after $attempts attempts."
  exit 1
fi
log "Update applied to $target"
[ -n "$stage_dir" ] && [ -e "$stage_dir" ] && rm -rf "$stage_dir"
[ -n "$zip_path" ] && [ -e "$zip_path" ] && rm -f "$zip_path"
[ -e "$backup" ] && rm -rf "$backup"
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

fs::path backup_dir(const ApplyScript& s) { return s.updates_root / "backup"; }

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
  h += "$backup = " + ps_quote(abs_text(backup_dir(s))) + "\n";
  h += "$attempts = " + std::to_string(std::max(1, s.attempts)) + "\n";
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
  h += "backup=" + sh_quote(abs_text(backup_dir(s))) + "\n";
  h += "attempts=" + std::to_string(std::max(1, s.attempts)) + "\n";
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

std::optional<fs::path> powershell_exe() {
  auto sys = platform::system_directory();
  if (!sys) return std::nullopt;
  fs::path p = *sys / "WindowsPowerShell" / "v1.0" / "powershell.exe";
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  return p;
}

bool is_packaged_build() {
#ifdef VEXO_PACKAGED_BUILD
  return true;
#else
  return false;
#endif
}

std::optional<ApplyRefusal> apply_refusal(const ApplyLaunch& a) {
  if (!a.allow_dev && !is_packaged_build()) return ApplyRefusal{"源码运行模式不执行原地覆盖", false};
  // An elevated copy from a folder the user can write could be fed other
  // files between the check and the copy: such a folder gets the installer.
  if (!is_dir_writable(a.target_dir))
    return ApplyRefusal{"程序目录没有写入权限，无法原地更新，请使用浏览器下载完整安装包安装", true};
#ifdef _WIN32
  if (!powershell_exe()) return ApplyRefusal{"未找到系统 PowerShell，无法应用更新", false};
#endif
  return std::nullopt;
}

fs::path launch_apply_update(const ApplyLaunch& a) {
  if (auto refused = apply_refusal(a)) throw UpdateError(refused->message);
  fs::path root = updates_dir();
  ApplyScript s{a.payload_root, a.target_dir, a.exe_path, platform::current_pid(), a.zip_path, a.stage_dir,
                a.launch_after, 15,           root};
#ifdef _WIN32
  fs::path script = write_apply_script(root / "apply_update.ps1", s);
  auto ps = powershell_exe();
  if (!ps) throw UpdateError("未找到系统 PowerShell，无法应用更新");
  platform::start_detached({common::path_utf8(*ps), "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                            "-File", common::path_utf8(script)},
                           std::nullopt, FLAG_CREATE_NO_WINDOW | FLAG_CREATE_NEW_PROCESS_GROUP);
#else
  fs::path script = write_apply_script(root / "apply_update.sh", s);
  platform::start_detached({"/bin/sh", common::path_utf8(script)}, std::nullopt, 0);
#endif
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
