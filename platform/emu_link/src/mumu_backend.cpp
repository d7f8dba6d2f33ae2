#include "emu_link/mumu_backend.h"

#include <exception>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "common/json_parse.h"
#include "common/json_values.h"
#include "common/paths.h"
#include "common/text.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace emu_link {

namespace {

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::optional<std::string> existing_file(const fs::path& p) {
  if (is_file(p)) return common::path_utf8(p);
  return std::nullopt;
}

ordered_json member(const ordered_json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? ordered_json() : *it;
}

// The member as text (strings as they are, integers as decimal digits);
// unset members give the empty text.
std::string member_text(const ordered_json& v) { return common::json_truthy(v) ? common::python_text(v) : ""; }

// Hexadecimal text with optional blanks, sign and 0x prefix.
std::optional<long long> parse_hex(const std::string& text) {
  std::string t = common::strip(text);
  bool negative = false;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) i += 2;
  if (i >= t.size()) return std::nullopt;
  unsigned long long value = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    if (value > (~0ULL >> 4)) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(d);
  }
  if (value > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
  auto v = static_cast<long long>(value);
  return negative ? -v : v;
}

// The adb port as the manager printed it, or none while Android has not
// finished starting (missing, empty or zero).
std::optional<std::string> port_text(const ordered_json& v) {
  if (!common::json_truthy(v)) return std::nullopt;
  return member_text(v);
}

}  // namespace

std::optional<MuMuInstall> find_install(const std::optional<std::string>& exe_path) {
  fs::path folder = common::utf8_path(exe_path.value_or("")).parent_path();
  for (int step = 0; step < 6; ++step) {
    for (const char* sub : {"nx_main", "shell"}) {
      fs::path manager = folder / sub / "MuMuManager.exe";
      if (is_file(manager)) {
        fs::path tools = manager.parent_path();
        return MuMuInstall{common::path_utf8(folder), common::path_utf8(manager), existing_file(tools / "adb.exe"),
                           existing_file(tools / "sdk" / "external_renderer_ipc.dll")};
      }
    }
    fs::path parent = folder.parent_path();
    if (parent == folder) break;
    folder = parent;
  }
  return std::nullopt;
}

std::vector<ordered_json> parse_instances(const std::string& text) {
  auto root = common::parse_json<ordered_json>(text);
  if (!root)
    throw MalformedInstanceList(common::json_too_deep(text) ? "管理器输出的实例列表" + common::json_depth_words()
                                                            : "管理器输出的实例列表不是可读的 JSON");
  std::vector<ordered_json> out;
  if (!root->is_object()) return out;
  if (root->contains("index")) {
    out.push_back(std::move(*root));
    return out;
  }
  for (auto& [key, value] : root->items())
    if (value.is_object()) out.push_back(std::move(value));
  return out;
}

std::optional<ordered_json> match_instance(const std::vector<ordered_json>& instances, Hwnd hwnd) {
  for (const auto& inst : instances) {
    for (const char* key : {"main_wnd", "render_wnd"}) {
      auto value = parse_hex(member_text(member(inst, key)));
      if (value && *value == hwnd) return inst;
    }
  }
  return std::nullopt;
}

InstancePtr MuMuBackend::locate(Hwnd hwnd, const std::optional<std::string>& exe_path) {
  auto install = find_install(exe_path);
  if (!install) return nullptr;
  if (!install->adb)
    throw BackgroundUnavailable("MuMu 目录里没有 adb.exe：" +
                                common::path_utf8(common::utf8_path(install->manager).parent_path()));

  std::optional<ordered_json> inst;
  try {
    auto done = detail::_run({install->manager, "info", "-v", "all"}, 15.0);
    inst = match_instance(parse_instances(common::decode_utf8_lossy(done.stdout_bytes)), hwnd);
  } catch (const common::ProcessStartError& e) {
    std::throw_with_nested(BackgroundUnavailable(std::string("读取 MuMu 实例信息失败：") + e.what()));
  } catch (const common::ProcessTimeout& e) {
    std::throw_with_nested(BackgroundUnavailable(std::string("读取 MuMu 实例信息失败：") + e.what()));
  } catch (const MalformedInstanceList& e) {
    std::throw_with_nested(BackgroundUnavailable(std::string("读取 MuMu 实例信息失败：") + e.what()));
  }
  if (!inst) throw BackgroundUnavailable("MuMu 实例列表里没有这个窗口，请确认选的是模拟器主窗口");

  auto index = member(*inst, "index");
  auto port = port_text(member(*inst, "adb_port"));
  if (!port) {
    throw BackgroundUnavailable("实例「" + common::python_text(member(*inst, "name")) +
                                "」没有 adb 端口，安卓可能还没启动完");
  }
  auto idx = index.is_null() ? std::optional<long long>(0) : common::json_int(index);
  if (!idx || *idx < std::numeric_limits<int>::min() || *idx > std::numeric_limits<int>::max())
    throw std::invalid_argument("MuMu 实例编号不是整数：" + index.dump());
  std::string host = member_text(member(*inst, "adb_host_ip"));
  if (host.empty()) host = "127.0.0.1";
  return std::make_shared<MuMuInstance>(install->root, install->manager, *install->adb, install->dll,
                                        static_cast<int>(*idx), host + ":" + *port);
}

}  // namespace emu_link
