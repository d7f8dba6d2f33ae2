#include "emu_link/ldplayer_backend.h"

#include <exception>
#include <filesystem>
#include <limits>

#include "common/text.h"

namespace fs = std::filesystem;

namespace emu_link {

namespace {

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::optional<long long> decimal(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text.size() - i > 18) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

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

// Fields after the title: top handle, bound handle, started flag, process id,
// VM process id, and on LDPlayer 9 width, height and dpi; all integers.
constexpr int TAIL_LENGTHS[] = {8, 5};

std::optional<LdEntry> parse_line(const std::string& line) {
  auto raw = common::split(common::strip(line), ",");
  std::vector<std::string> fields;
  for (const auto& f : raw) fields.push_back(common::strip(f));
  const int n = static_cast<int>(fields.size());
  if (n < 5) return std::nullopt;
  auto index = decimal(fields[0]);
  if (!index || *index < std::numeric_limits<int>::min() || *index > std::numeric_limits<int>::max())
    return std::nullopt;

  // A title with commas spreads over several fields; the all-integer tail
  // tells where it ends.
  int title_end = 2;  // one past the title's last field
  for (int tail : TAIL_LENGTHS) {
    if (n - 2 < tail) continue;
    bool all_int = true;
    for (int i = n - tail; i < n && all_int; ++i) all_int = decimal(fields[i]).has_value();
    if (all_int) {
      title_end = n - tail;
      break;
    }
  }
  auto top = decimal(fields[title_end]);
  auto bind = decimal(fields[title_end + 1]);
  if (!top || !bind) return std::nullopt;
  std::vector<std::string> title(raw.begin() + 1, raw.begin() + title_end);
  return LdEntry{static_cast<int>(*index), common::strip(common::join(title, ",")), *top, *bind,
                 fields[title_end + 2] == "1"};
}

}  // namespace

std::optional<LdInstall> find_ldplayer_install(const std::optional<std::string>& exe_path) {
  fs::path folder = fs::path(exe_path.value_or("")).parent_path();
  for (int step = 0; step < 5; ++step) {
    fs::path console = folder / "ldconsole.exe";
    if (is_file(console)) {
      fs::path adb = folder / "adb.exe";
      return LdInstall{folder.string(), console.string(),
                       is_file(adb) ? std::optional<std::string>(adb.string()) : std::nullopt};
    }
    fs::path parent = folder.parent_path();
    if (parent == folder) return std::nullopt;
    folder = parent;
  }
  return std::nullopt;
}

std::vector<LdEntry> parse_ldplayer_list2(const std::string& text) {
  std::vector<LdEntry> out;
  for (const auto& line : split_lines(text))
    if (auto entry = parse_line(line)) out.push_back(std::move(*entry));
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
