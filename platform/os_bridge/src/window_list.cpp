#include "os_bridge/window_list.h"

#include <set>

#include "common/text.h"
#include "os_bridge/mac_mumu.h"
#include "os_bridge/mac_mumu_instances.h"
#include "mac_services.h"
#include "os_bridge/mac_windows.h"

namespace os_bridge {

namespace {

constexpr double LIST_INSTANCES_MAX_AGE = 1.0;
constexpr int MIN_SIDE = 200;

bool owner_marks_emulator(const std::string& owner) {
  std::string low = common::to_lower(owner);
  return common::contains(low, "mumuemulator") || common::contains(owner, "安卓设备") ||
         common::contains(low, "nemu") || (common::contains(low, "mumu") && low != "mumuplayer");
}

bool mentions_mumu(const MacWindowRecord& w) { return common::contains(common::to_lower(w.owner + w.title), "mumu"); }

}  // namespace

std::vector<WinInfo> enum_visible_windows() {
  std::vector<WinInfo> results;
  if (!is_mac()) return results;
  long long own = detail::mac_own_pid();

  std::vector<MacWindowRecord> raw;
  for (auto& w : _mac_raw_windows(true))
    if (w.pid != own) raw.push_back(std::move(w));
  std::vector<MacMuMuInstInfo> mumu_running;
  for (auto& inst : list_mac_mumu_instances(LIST_INSTANCES_MAX_AGE))
    if (inst.running) mumu_running.push_back(std::move(inst));

  // Candidates point into raw, so titles set while pairing show in the records.
  std::vector<MacWindowRecord*> emu_wins;
  for (auto& w : raw)
    if (w.width > MIN_SIDE && w.height > MIN_SIDE && owner_marks_emulator(w.owner)) emu_wins.push_back(&w);
  if (emu_wins.empty() && !mumu_running.empty()) {
    for (auto& w : raw) {
      if (w.width > MIN_SIDE && w.height > MIN_SIDE && mentions_mumu(w) &&
          common::contains(common::to_lower(pid_executable_path(w.pid)), "mumuemulator"))
        emu_wins.push_back(&w);
    }
  }

  std::set<int> matched_indices;
  for (const auto& inst : mumu_running) {
    if (inst.pid == 0) continue;
    for (auto* w : emu_wins) {
      if (w->pid != inst.pid) continue;
      if (w->title.empty()) w->title = inst.name;
      register_mac_mumu_hwnd(w->hwnd, inst.index);
      matched_indices.insert(inst.index);
      break;
    }
  }
  for (const auto& inst : mumu_running) {
    if (matched_indices.count(inst.index)) continue;
    for (auto* w : emu_wins) {
      if (w->title.empty() || !common::contains(w->title, inst.name)) continue;
      register_mac_mumu_hwnd(w->hwnd, inst.index);
      matched_indices.insert(inst.index);
      break;
    }
  }
  std::vector<MacWindowRecord*> unmatched_wins;
  for (auto* w : emu_wins)
    if (!resolve_mac_mumu_index(w->hwnd)) unmatched_wins.push_back(w);
  std::vector<const MacMuMuInstInfo*> unmatched_insts;
  for (const auto& inst : mumu_running)
    if (!matched_indices.count(inst.index)) unmatched_insts.push_back(&inst);
  for (std::size_t i = 0; i < std::min(unmatched_wins.size(), unmatched_insts.size()); ++i) {
    MacWindowRecord* w = unmatched_wins[i];
    if (w->title.empty()) w->title = unmatched_insts[i]->name;
    register_mac_mumu_hwnd(w->hwnd, unmatched_insts[i]->index);
    matched_indices.insert(unmatched_insts[i]->index);
  }

  for (const auto& w : raw) {
    if (_is_mac_mumu_owner(w.owner) && (w.width < MIN_SIDE || w.height < MIN_SIDE)) continue;
    std::string exe_low = mentions_mumu(w) ? common::to_lower(pid_executable_path(w.pid)) : std::string();
    if (exe_low.ends_with("/mumuplayer") && !common::contains(exe_low, "mumuemulator")) continue;
    std::string title = common::strip(w.title);
    if (title.empty()) title = common::strip(w.owner);
    if (title.empty()) continue;
    results.emplace_back(w.hwnd, title, w.left, w.top, w.width, w.height, w.pid, w.owner);
  }
  for (const auto& inst : mumu_running) {
    if (matched_indices.count(inst.index)) continue;
    Hwnd virtual_hwnd = MAC_MUMU_HWND_BASE + inst.index;
    register_mac_mumu_hwnd(virtual_hwnd, inst.index);
    auto [width, height] = _mumu_inst_normalized_size(inst);
    results.emplace_back(virtual_hwnd, inst.name, 0, 0, width, height, inst.pid, "MuMuEmulator");
  }
  return results;
}

}  // namespace os_bridge
