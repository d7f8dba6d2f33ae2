#include "os_bridge/mac_mumu.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "common/json_parse.h"
#include "common/paths.h"
#include "common/process.h"
#include "common/text.h"
#include "json_values.h"
#include "mac_services.h"
#include "os_bridge/detail/mac_state.h"
#include "own_process.h"

namespace os_bridge {

namespace {

constexpr double PS_TIMEOUT = 2.0;
constexpr std::uint32_t PATH_BUFFER_BYTES = 4096;

// One attempt per process, marked before the load: a caller that comes while
// the first load runs goes without the library and asks ps.
std::atomic<bool> LIBPROC_READY = false;
std::atomic<LibProc*> LIBPROC = nullptr;

std::mutex MUMU_WIN_MAP_LOCK;
std::map<Hwnd, int> MUMU_HWND_TO_INDEX;

std::optional<std::string> run_ps(const std::vector<std::string>& args) {
  std::vector<std::string> argv{detail::ps_program()};
  argv.insert(argv.end(), args.begin(), args.end());
  common::ProcessOptions options;
  options.timeout = PS_TIMEOUT;
  try {
    std::string out = common::run_process(argv, options).stdout_bytes;
    // Output that is not UTF-8 cannot be read.
    if (common::decode_utf8_lossy(out) != out) return std::nullopt;
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

bool is_regular_file(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(common::utf8_path(p), ec);
}

bool is_directory(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_directory(common::utf8_path(p), ec);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The first "/...mad" of a command line: from the first slash of a stretch
// without line breaks or quotes to the first ".mad" after it in the stretch.
// One pass over the text, whatever it holds.
std::optional<std::string_view> first_bundle_path(std::string_view command) {
  std::size_t start = 0;
  while (start < command.size()) {
    std::size_t end = command.find_first_of("\n\"'", start);
    if (end == std::string_view::npos) end = command.size();
    std::string_view stretch = command.substr(start, end - start);
    std::size_t slash = stretch.find('/');
    if (slash != std::string_view::npos) {
      std::size_t mad = stretch.find(".mad", slash + 1);
      if (mad != std::string_view::npos) return stretch.substr(slash, mad + 4 - slash);
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

namespace detail {

void reset_libproc_and_handle_map() {
  LIBPROC_READY = false;
  LIBPROC = nullptr;
  std::lock_guard<std::mutex> lock(MUMU_WIN_MAP_LOCK);
  MUMU_HWND_TO_INDEX.clear();
}

std::size_t mumu_hwnd_map_size() {
  std::lock_guard<std::mutex> lock(MUMU_WIN_MAP_LOCK);
  return MUMU_HWND_TO_INDEX.size();
}

}  // namespace detail

bool _is_mac_mumu_owner(std::string_view owner) {
  std::string low = common::to_lower(owner);
  return common::contains(low, "mumu") || common::contains(low, "nemu") || common::contains(owner, "安卓设备");
}

LibProc* _get_libproc() {
  if (LIBPROC_READY.exchange(true)) return LIBPROC.load();
  if (!is_mac()) return nullptr;
  LIBPROC = detail::load_libproc();
  return LIBPROC.load();
}

std::string pid_executable_path(int pid) {
  if (pid <= 0 || !is_mac()) return "";
  if (LibProc* lib = _get_libproc()) {
    std::vector<char> buffer(PATH_BUFFER_BYTES, 0);
    if (lib->proc_pidpath(pid, buffer.data(), PATH_BUFFER_BYTES) > 0)
      return common::decode_utf8_lossy(std::string(buffer.data(), strnlen(buffer.data(), buffer.size())));
  }
  return common::strip(run_ps({"-p", std::to_string(pid), "-o", "comm="}).value_or(""));
}

std::optional<std::string> find_mac_mumu_app() {
  std::vector<std::string> candidates{"/Applications/MuMuPlayer.app"};
  std::string home = detail::home_dir();
  candidates.push_back((home.empty() ? std::string("~") : home) + "/Applications/MuMuPlayer.app");
  for (const auto& c : candidates)
    if (is_directory(c) && is_regular_file(c + "/Contents/MacOS/mumutool")) return c;
  return std::nullopt;
}

nlohmann::ordered_json read_mac_mumu_vm_config(std::string_view bundle_path) {
  auto empty = nlohmann::ordered_json::object();
  if (bundle_path.empty()) return empty;
  try {
    std::ifstream in(common::utf8_path(bundle_path) / "setting" / "vm.json", std::ios::binary);
    if (!in) return empty;
    std::stringstream buf;
    buf << in.rdbuf();
    auto doc = common::parse_json<nlohmann::ordered_json>(buf.str());
    return doc && doc->is_object() ? *doc : empty;
  } catch (...) {
    return empty;
  }
}

std::map<std::string, int> parse_mumu_emulator_ps(std::string_view out) {
  std::map<std::string, int> found;
  for (const auto& raw : common::split(out, "\n")) {
    std::string_view line = raw;
    if (!common::contains(line, "MuMuEmulator")) continue;
    // "<pid> <command>": the first word, blanks, the rest.
    std::size_t first = 0;
    while (first < line.size() && is_blank(line[first])) ++first;
    std::size_t gap = first;
    while (gap < line.size() && !is_blank(line[gap])) ++gap;
    std::size_t rest = gap;
    while (rest < line.size() && is_blank(line[rest])) ++rest;
    if (gap == first || rest == gap) continue;
    auto pid = common::parse_int(line.substr(first, gap - first));
    if (!pid || *pid < INT32_MIN || *pid > INT32_MAX) continue;
    auto bundle = first_bundle_path(line.substr(rest));
    if (!bundle) continue;
    found[std::string(*bundle)] = static_cast<int>(*pid);
  }
  return found;
}

std::map<std::string, int> _scan_mumu_emulator_pids() {
  if (!is_mac()) return {};
  auto out = run_ps({"-axo", "pid=,command="});
  if (!out) return {};
  return parse_mumu_emulator_ps(*out);
}

void register_mac_mumu_hwnd(Hwnd hwnd, int index) {
  std::lock_guard<std::mutex> lock(MUMU_WIN_MAP_LOCK);
  MUMU_HWND_TO_INDEX[hwnd] = index;
}

std::optional<int> resolve_mac_mumu_index(Hwnd hwnd) {
  if (is_virtual_mumu_hwnd(hwnd)) return static_cast<int>(hwnd - MAC_MUMU_HWND_BASE);
  std::lock_guard<std::mutex> lock(MUMU_WIN_MAP_LOCK);
  auto it = MUMU_HWND_TO_INDEX.find(hwnd);
  if (it == MUMU_HWND_TO_INDEX.end()) return std::nullopt;
  return it->second;
}

}  // namespace os_bridge
