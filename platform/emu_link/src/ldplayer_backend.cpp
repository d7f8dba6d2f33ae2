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

// Fields after the title: top handle, bound handle, started flag, process id
// and VM process id (LDPlayer 4 and 5), then width, height and dpi (LDPlayer 9).
constexpr int LD4_TAIL = 5;
constexpr int LD9_TAIL = 8;
// No instance line is near this long; a longer one is not read at all.
constexpr std::size_t MAX_LINE_BYTES = 4096;

struct ListLine {
  std::vector<std::string> raw;     // split at the commas
  std::vector<std::string> fields;  // the same, trimmed
  bool ld4 = false, ld9 = false;    // the formats whose tail the line ends in
};

// Whether the line ends in the tail of that format after a title of at least
// one field: integers, a started flag of 0 or 1, and on LDPlayer 9 a positive
// size and dpi.
bool ends_in_tail(const std::vector<std::string>& f, int tail) {
  const int n = static_cast<int>(f.size());
  const int from = n - tail;
  if (from < 2) return false;
  for (int i = from; i < n; ++i)
    if (!decimal(f[i])) return false;
  if (f[from + 2] != "0" && f[from + 2] != "1") return false;
  if (tail == LD9_TAIL)
    for (int i = from + 5; i < n; ++i)
      if (*decimal(f[i]) <= 0) return false;
  return true;
}

std::optional<ListLine> split_line(const std::string& line) {
  if (line.size() > MAX_LINE_BYTES) return std::nullopt;
  ListLine out;
  out.raw = common::split(common::strip(line), ",");
  for (const auto& f : out.raw) out.fields.push_back(common::strip(f));
  if (out.fields.size() < 5) return std::nullopt;
  out.ld4 = ends_in_tail(out.fields, LD4_TAIL);
  out.ld9 = ends_in_tail(out.fields, LD9_TAIL);
  return out;
}

// A title with commas spreads over several fields; where it ends follows from
// the field count and the format's tail. A line that fits both formats is
// read in the format of the lines that fit only one (one console prints one
// format), else as LDPlayer 9's; a line that fits neither has its title in
// field 1 alone.
std::optional<LdEntry> parse_line(const ListLine& line, int preferred_tail) {
  const auto& fields = line.fields;
  const int n = static_cast<int>(fields.size());
  auto index = decimal(fields[0]);
  if (!index || *index < std::numeric_limits<int>::min() || *index > std::numeric_limits<int>::max())
    return std::nullopt;
  int tail = 0;
  if (line.ld4 && line.ld9)
    tail = preferred_tail;
  else if (line.ld9)
    tail = LD9_TAIL;
  else if (line.ld4)
    tail = LD4_TAIL;
  const int title_end = tail ? n - tail : 2;  // one past the title's last field
  auto top = decimal(fields[title_end]);
  auto bind = decimal(fields[title_end + 1]);
  if (!top || !bind) return std::nullopt;
  std::vector<std::string> title(line.raw.begin() + 1, line.raw.begin() + title_end);
  return LdEntry{static_cast<int>(*index), common::strip(common::join(title, ",")), *top, *bind,
                 fields[title_end + 2] == "1"};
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

std::vector<LdEntry> parse_ldplayer_list2(const std::string& text) {
  std::vector<ListLine> lines;
  int only_ld4 = 0, only_ld9 = 0;
  for (const auto& text_line : split_lines(text)) {
    auto line = split_line(text_line);
    if (!line) continue;
    only_ld4 += line->ld4 && !line->ld9;
    only_ld9 += line->ld9 && !line->ld4;
    lines.push_back(std::move(*line));
  }
  const int preferred_tail = only_ld4 > only_ld9 ? LD4_TAIL : LD9_TAIL;
  std::vector<LdEntry> out;
  for (const auto& line : lines)
    if (auto entry = parse_line(line, preferred_tail)) out.push_back(std::move(*entry));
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
