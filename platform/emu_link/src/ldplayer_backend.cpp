#include "emu_link/ldplayer_backend.h"

#include <exception>
#include <filesystem>
#include <limits>

#include "common/paths.h"
#include "common/text.h"

namespace fs = std::filesystem;

namespace emu_link {

namespace {

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::optional<long long> decimal(const std::string& text) { return common::parse_int(text); }

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(std::move(cur));
      cur.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) lines.push_back(std::move(cur));
  return lines;
}

}  // namespace

std::optional<LdInstall> find_ldplayer_install(const std::optional<std::string>& exe_path) {
  fs::path folder = common::utf8_path(exe_path.value_or("")).parent_path();
  for (int step = 0; step < 5; ++step) {
    fs::path console = folder / "ldconsole.exe";
    if (is_file(console)) {
      fs::path adb = folder / "adb.exe";
      return LdInstall{common::path_utf8(folder), common::path_utf8(console),
                       is_file(adb) ? std::optional<std::string>(common::path_utf8(adb)) : std::nullopt};
    }
    fs::path parent = folder.parent_path();
    if (parent == folder) return std::nullopt;
    folder = parent;
  }
  return std::nullopt;
}

// index, title, top handle, bound handle, started flag, then fields nobody
// reads. Fields are taken by their place: a title holding a comma shifts the
// rest, and the line then reads as any other.
std::vector<LdEntry> parse_ldplayer_list2(const std::string& text) {
  std::vector<LdEntry> out;
  for (const auto& line : split_lines(text)) {
    std::vector<std::string> fields;
    for (const auto& f : common::split(common::strip(line), ",")) fields.push_back(common::strip(f));
    if (fields.size() < 5) continue;
    auto index = decimal(fields[0]);
    auto top = decimal(fields[2]);
    auto bind = decimal(fields[3]);
    if (!index || !top || !bind) continue;
    if (*index < std::numeric_limits<int>::min() || *index > std::numeric_limits<int>::max()) continue;
    out.push_back(LdEntry{static_cast<int>(*index), fields[1], *top, *bind, fields[4] == "1"});
  }
  return out;
}

std::optional<LdEntry> match_ldplayer_instance(const std::vector<LdEntry>& instances, Hwnd hwnd) {
  for (const auto& e : instances)
    if (e.top_hwnd == hwnd || e.bind_hwnd == hwnd) return e;
  return std::nullopt;
}

InstancePtr LDPlayerBackend::locate(Hwnd hwnd, const std::optional<std::string>& exe_path) {
  auto install = find_ldplayer_install(exe_path);
  if (!install) return nullptr;
  if (!install->adb) throw BackgroundUnavailable("雷电模拟器目录里没有 adb.exe：" + install->root);

  std::optional<LdEntry> entry;
  try {
    auto done = detail::_run({install->console, "list2"}, 10.0);
    entry = match_ldplayer_instance(parse_ldplayer_list2(common::gbk_to_utf8(done.stdout_bytes)), hwnd);
  } catch (const common::ProcessStartError& e) {
    std::throw_with_nested(BackgroundUnavailable(std::string("读取雷电模拟器实例信息失败：") + e.what()));
  } catch (const common::ProcessTimeout& e) {
    std::throw_with_nested(BackgroundUnavailable(std::string("读取雷电模拟器实例信息失败：") + e.what()));
  }
  if (!entry) throw BackgroundUnavailable("雷电模拟器实例列表里没有这个窗口，请确认选的是模拟器主窗口");
  if (!entry->started) throw BackgroundUnavailable("雷电实例「" + entry->name + "」尚未启动完成");
  const std::string serial = "127.0.0.1:" + std::to_string(5555 + 2 * static_cast<long long>(entry->index));
  return std::make_shared<EmulatorInstance>(install->root, install->console, *install->adb, std::nullopt, entry->index,
                                            serial, "ldplayer");
}

}  // namespace emu_link
