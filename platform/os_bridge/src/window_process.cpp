#include "os_bridge/window_process.h"

#include <vector>

#include "common/text.h"
#include "os_bridge/mac_mumu.h"
#include "os_bridge/mac_mumu_instances.h"
#include "os_bridge/mac_windows.h"
#include "os_bridge/win32_binding.h"
#include "os_bridge/window_state.h"
#include "os_bridge/detail/utf16.h"

namespace os_bridge {

namespace {

constexpr wt::DWORD IMAGE_NAME_UNITS = 1024;
constexpr double FOCUS_INSTANCES_MAX_AGE = 2.0;

// Closes an opened process handle on every way out.
class ProcessHandle {
 public:
  ProcessHandle(Kernel32* k, wt::HANDLE h) : k_(k), h_(h) {}
  ~ProcessHandle() {
    if (h_) k_->CloseHandle(h_);
  }
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  wt::HANDLE get() const { return h_; }

 private:
  Kernel32* k_;
  wt::HANDLE h_;
};

std::optional<std::string> process_path_win(Hwnd h) {
  const Win32Binding* w = _w32();
  wt::DWORD pid = 0;
  w->user32->GetWindowThreadProcessId(h, &pid);
  if (pid == 0) return std::nullopt;
  ProcessHandle process(w->kernel32, w->kernel32->OpenProcess(wt::process_query_limited_information, 0, pid));
  if (!process.get()) return std::nullopt;
  std::vector<char16_t> buffer(IMAGE_NAME_UNITS, 0);
  wt::DWORD size = IMAGE_NAME_UNITS;
  if (!w->kernel32->QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &size)) return std::nullopt;
  return detail::utf16_to_utf8(buffer.data(), buffer.size());
}

std::optional<std::string> process_path_mac(Hwnd h) {
  if (is_virtual_mumu_hwnd(h)) {
    auto app = find_mac_mumu_app();
    if (!app) return std::nullopt;
    return *app + "/Contents/MacOS/MuMuEmulator.app/Contents/MacOS/MuMuEmulator";
  }
  auto info = _mac_window_info_by_id(h);
  if (!info || info->pid == 0) return std::nullopt;
  auto path = pid_executable_path(info->pid);
  if (path.empty()) return std::nullopt;
  return path;
}

bool focused_mac(const std::string& wanted) {
  Hwnd fg = get_foreground_window();
  if (fg == 0) return false;
  auto info = _mac_window_info_by_id(fg);
  if (!info) return true;
  auto idx = resolve_mac_mumu_index(fg);
  std::string cand = info->title + " " + info->owner;
  auto insts = list_mac_mumu_instances(FOCUS_INSTANCES_MAX_AGE);
  if (!idx && info->pid != 0) {
    for (const auto& inst : insts) {
      if (inst.pid != 0 && inst.pid == info->pid) {
        idx = inst.index;
        register_mac_mumu_hwnd(fg, inst.index);
        break;
      }
    }
  }
  if (idx) {
    for (const auto& inst : insts)
      if (inst.index == *idx) cand += " " + inst.name;
  } else {
    std::string exe_low = common::to_lower(pid_executable_path(info->pid));
    bool has_emu = common::contains(exe_low, "mumuemulator");
    bool manager = exe_low.ends_with("/mumuplayer") && !has_emu;
    bool is_mumu_emu =
        has_emu || (_is_mac_mumu_owner(info->owner) && !manager && common::to_lower(info->owner) != "mumuplayer");
    if (is_mumu_emu) {
      std::vector<const MacMuMuInstInfo*> running;
      for (const auto& inst : insts)
        if (inst.running) running.push_back(&inst);
      if (running.size() == 1) {
        register_mac_mumu_hwnd(fg, running.front()->index);
        cand += ' ';
        cand += running.front()->name;
      } else if (running.size() > 1 && common::strip(info->title).empty()) {
        std::vector<std::string> names;
        for (const auto* inst : running) names.push_back(inst->name);
        cand += ' ';
        cand += common::join(names, " ");
      }
    }
  }
  return common::contains(common::to_upper(cand), common::to_upper(wanted));
}

}  // namespace

std::optional<std::string> window_process_path(Hwnd hwnd) {
  if (hwnd <= 0) return std::nullopt;
  if (is_win()) return process_path_win(hwnd);
  if (is_mac()) return process_path_mac(hwnd);
  return std::nullopt;
}

std::string window_process_name(Hwnd hwnd) {
  std::string path = window_process_path(hwnd).value_or("");
  if (!path.empty()) {
    char sep = is_win() ? '\\' : '/';
    auto cut = path.rfind(sep);
    std::string name = common::to_lower(cut == std::string::npos ? path : path.substr(cut + 1));
    if (is_mac() && name == "mumuplayer" && !common::contains(common::to_lower(path), "mumuemulator"))
      return "mumu_manager_ui";
    return name;
  }
  if (is_mac()) {
    auto info = _mac_window_info_by_id(hwnd);
    if (!info) return "";
    std::string owner = common::to_lower(info->owner);
    return owner == "mumuplayer" ? "mumu_manager_ui" : owner;
  }
  return "";
}

bool is_emulator_window(Hwnd hwnd) {
  if (is_mac() && resolve_mac_mumu_index(hwnd)) return true;
  std::string name = window_process_name(hwnd);
  if (name.empty()) return false;
  for (auto hint : EMU_HINTS)
    if (common::contains(name, hint)) return true;
  return false;
}

bool is_window_focused_by_title(std::string_view title) {
  std::string wanted = common::strip(title);
  if (wanted.empty()) return true;
  if (is_win()) {
    User32* u = _w32()->user32;
    wt::HWND hwnd = u->GetForegroundWindow();
    if (hwnd == 0) return false;
    wt::HWND root = u->GetAncestor(hwnd, wt::ga_root);
    if (root == 0) root = hwnd;
    int n = u->GetWindowTextLengthW(root);
    if (n < 0) n = 0;
    std::vector<char16_t> buffer(static_cast<std::size_t>(n) + 1, 0);
    u->GetWindowTextW(root, buffer.data(), n + 1);
    std::string text = detail::utf16_to_utf8(buffer.data(), buffer.size());
    return common::contains(common::to_upper(text), common::to_upper(wanted));
  }
  if (!is_mac()) return true;
  return focused_mac(wanted);
}

}  // namespace os_bridge
