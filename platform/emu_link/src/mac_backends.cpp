#include "emu_link/mac_backends.h"

#include <cstdlib>
#include <exception>
#include <filesystem>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "common/paths.h"
#include "common/text.h"
#include "window_layer.h"

namespace fs = std::filesystem;

namespace emu_link {

namespace {

constexpr double MUMU_LIST_MAX_AGE = 1.0;
constexpr double ADB_DEVICES_TIMEOUT = 10.0;

std::string expand_home(const std::string& path) {
  if (path.rfind("~/", 0) != 0) return path;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return path;
  return std::string(home) + path.substr(1);
}

std::string bundle_adb(const std::string& bundle) {
  return common::path_utf8(common::utf8_path(bundle) / "Contents" / "MacOS" / "MuMuEmulator.app" / "Contents" /
                           "MacOS" / "tools" / "adb");
}

bool usable_program(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  if (!fs::is_regular_file(common::utf8_path(path), ec)) return false;
#if defined(_WIN32)
  return true;
#else
  return ::access(path.c_str(), X_OK) == 0;
#endif
}

std::optional<std::string> adb_on_search_path() {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
#if defined(_WIN32)
  constexpr const char* SEPARATOR = ";";
#else
  constexpr const char* SEPARATOR = ":";
#endif
  for (const auto& dir : common::split(path, SEPARATOR)) {
    if (dir.empty()) continue;
    std::string cand = common::path_utf8(common::utf8_path(dir) / "adb");
    if (usable_program(cand)) return cand;
  }
  return std::nullopt;
}

const char* const NO_ADB_MSG = "没有找到 adb，请安装 MuMuPlayer 或 Android 平台工具(platform-tools)";
const char* const MUMU_NOT_LISTED_MSG = "MuMu 实例列表里没有这个窗口，请确认选的是模拟器主窗口";

}  // namespace

namespace detail {

std::optional<std::string> _find_mac_adb(const std::optional<std::string>& mumu_app) {
  std::vector<std::string> candidates;
  if (mumu_app && !mumu_app->empty()) candidates.push_back(bundle_adb(*mumu_app));
  auto default_mumu = window_layer::find_mac_mumu_app();
  if (default_mumu && !default_mumu->empty() && default_mumu != mumu_app)
    candidates.push_back(bundle_adb(*default_mumu));
  if (auto on_path = adb_on_search_path()) candidates.push_back(*on_path);
  for (const char* fixed : {"/opt/homebrew/bin/adb", "/usr/local/bin/adb", "~/Library/Android/sdk/platform-tools/adb"})
    candidates.push_back(expand_home(fixed));
  for (const auto& cand : candidates)
    if (usable_program(cand)) return cand;
  return std::nullopt;
}

std::optional<std::string> _extract_mac_mumu_app(const std::optional<std::string>& exe_path) {
  const std::string p = exe_path.value_or("");
  auto at = p.find(MAC_MUMU_BUNDLE_MARKER);
  if (at != std::string::npos) {
    std::string cand = p.substr(0, at + 4);
    std::error_code ec;
    if (fs::is_directory(common::utf8_path(cand), ec)) return cand;
  }
  return window_layer::find_mac_mumu_app();
}

}  // namespace detail

std::vector<std::string> parse_adb_devices(const std::string& text) {
  std::vector<std::string> serials;
  for (const auto& raw : common::split(common::replace_all(text, "\r", ""), "\n")) {
    auto fields = common::split_ws(raw);
    if (fields.size() < 2) continue;
    if (fields[0] == "List" || fields[0].rfind("*", 0) == 0) continue;
    if (fields[1] == "device") serials.push_back(fields[0]);
  }
  return serials;
}

InstancePtr MacMuMuBackend::locate(Hwnd hwnd, const std::optional<std::string>& exe_path) {
  if (!window_layer::is_mac()) return nullptr;
  auto index = window_layer::resolve_mac_mumu_index(hwnd);
  const bool emulator_process = exe_path && common::contains(*exe_path, MAC_MUMU_BUNDLE_MARKER);
  if (!index && !emulator_process) return nullptr;

  auto instances = window_layer::list_mac_mumu_instances(MUMU_LIST_MAX_AGE);
  const window_layer::MumuInstance* inst = nullptr;
  if (!index) {
    // A MuMu emulator window the window list has not paired yet: by its process.
    if (auto pid = window_layer::window_pid(hwnd)) {
      for (const auto& cand : instances)
        if (cand.pid != 0 && cand.pid == *pid) {
          inst = &cand;
          break;
        }
    }
  } else {
    for (const auto& cand : instances)
      if (cand.index == *index) {
        inst = &cand;
        break;
      }
  }
  if (!inst) throw BackgroundUnavailable(MUMU_NOT_LISTED_MSG);
  if (!inst->running) throw BackgroundUnavailable("MuMu 实例「" + inst->name + "」尚未启动");
  if (inst->adb_port <= 0) throw BackgroundUnavailable("实例「" + inst->name + "」没有 adb 端口，安卓可能还没启动完");

  auto app = detail::_extract_mac_mumu_app(exe_path);
  auto adb = detail::_find_mac_adb(app);
  if (!adb) throw BackgroundUnavailable(NO_ADB_MSG);
  std::string root = app.value_or("");
  std::string manager =
      root.empty() ? "" : common::path_utf8(common::utf8_path(root) / "Contents" / "MacOS" / "mumutool");
  std::string host = inst->adb_host_ip.empty() ? "127.0.0.1" : inst->adb_host_ip;
  return std::make_shared<EmulatorInstance>(root, manager, *adb, std::nullopt, inst->index,
                                            host + ":" + std::to_string(inst->adb_port), "mumu_mac");
}

InstancePtr MacGenericAdbBackend::locate(Hwnd hwnd, const std::optional<std::string>&) {
  if (!window_layer::is_mac()) return nullptr;
  if (!window_layer::is_emulator_window(hwnd)) return nullptr;
  auto adb = detail::_find_mac_adb();
  if (!adb) throw BackgroundUnavailable(NO_ADB_MSG);
  std::vector<std::string> serials;
  try {
    serials =
        parse_adb_devices(common::decode_utf8_lossy(detail::_run({*adb, "devices"}, ADB_DEVICES_TIMEOUT).stdout_bytes));
  } catch (const common::ProcessStartError& e) {
    std::throw_with_nested(BackgroundUnavailable(std::string("读取 adb 设备列表失败：") + e.what()));
  } catch (const common::ProcessTimeout& e) {
    std::throw_with_nested(BackgroundUnavailable(std::string("读取 adb 设备列表失败：") + e.what()));
  }
  if (serials.empty()) throw BackgroundUnavailable("adb 没有找到已连接的安卓设备，请确认模拟器已启动完成");
  // With several devices the first one adb lists is taken.
  const std::string& serial = serials.front();
  return std::make_shared<EmulatorInstance>(common::path_utf8(common::utf8_path(*adb).parent_path()), *adb, *adb,
                                            std::nullopt, 0, serial, "adb_mac");
}

}  // namespace emu_link
