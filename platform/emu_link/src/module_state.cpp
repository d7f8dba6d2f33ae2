#include "emu_link/module_state.h"

#include "emu_link/adb_shell.h"
#include "emu_link/detail/test_seams.h"
#include "emu_link/native_lib.h"

namespace emu_link {

namespace detail {

std::mutex _lock;
std::map<std::string, std::shared_ptr<const NativeLib>> _dlls;
std::map<InstanceKey, std::optional<int>> _ipc;
SerialSet _adb_connected;
std::map<ShellKey, std::shared_ptr<AdbShellSession>> _adb_shells;
std::map<Hwnd, InstancePtr> _instances;
std::map<InstanceKey, std::unique_ptr<std::mutex>> _ipc_locks;
std::set<Hwnd> _keptlive_ok;

void reset_backends();  // registry.cpp

std::optional<int> keycode(std::string_view name) {
  for (const auto& [key, code] : KEYCODES)
    if (key == name) return code;
  return std::nullopt;
}

bool SerialSet::contains(const std::string& serial) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return serials_.count(serial) > 0;
}

void SerialSet::insert(const std::string& serial) {
  std::lock_guard<std::mutex> guard(mutex_);
  serials_.insert(serial);
}

void SerialSet::erase(const std::string& serial) {
  std::lock_guard<std::mutex> guard(mutex_);
  serials_.erase(serial);
}

std::size_t SerialSet::size() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return serials_.size();
}

void SerialSet::clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  serials_.clear();
}

std::mutex& ipc_lock(const std::string& root, int index) {
  std::lock_guard<std::mutex> guard(_lock);
  auto& slot = _ipc_locks[InstanceKey{root, index}];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

void reset_module_state() {
  std::map<ShellKey, std::shared_ptr<AdbShellSession>> shells;
  {
    std::lock_guard<std::mutex> guard(_lock);
    _dlls.clear();
    _ipc.clear();
    shells.swap(_adb_shells);
    _instances.clear();
    _ipc_locks.clear();
    _keptlive_ok.clear();
  }
  _adb_connected.clear();
  for (auto& [key, session] : shells) session->close();
  reset_backends();
}

}  // namespace detail

}  // namespace emu_link
