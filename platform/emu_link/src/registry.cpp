#include <mutex>

#include "emu_link/instances.h"
#include "emu_link/ldplayer_backend.h"
#include "emu_link/mac_backends.h"
#include "emu_link/module_state.h"
#include "emu_link/mumu_backend.h"

namespace emu_link {

namespace {

std::vector<BackendPtr> builtin_backends() {
  return {std::make_shared<MacMuMuBackend>(), std::make_shared<MuMuBackend>(), std::make_shared<LDPlayerBackend>(),
          std::make_shared<MacGenericAdbBackend>()};
}

// The registry is changed rarely and read by every first locate of a window;
// locate works on a copy so that no lock is held while back-ends run.
std::mutex BACKENDS_LOCK;
std::vector<BackendPtr>& backend_list() {
  static std::vector<BackendPtr> list = builtin_backends();
  return list;
}

std::mutex TIMEOUT_LOCK;
double TIMEOUT_SCALE = 1.0;
bool RECORDING = false;  // only once a test asked
std::vector<double> REQUESTED_TIMEOUTS;

}  // namespace

EmulatorInstance::EmulatorInstance(std::string root_, std::string manager_, std::string adb_,
                                   std::optional<std::string> dll_, int index_, std::string serial_, std::string kind_)
    : kind(std::move(kind_)),
      root(std::move(root_)),
      manager(std::move(manager_)),
      adb(std::move(adb_)),
      dll(std::move(dll_)),
      index(index_),
      serial(std::move(serial_)) {}

MuMuInstance::MuMuInstance(std::string root_, std::string manager_, std::string adb_, std::optional<std::string> dll_,
                           int index_, std::string serial_)
    : EmulatorInstance(std::move(root_), std::move(manager_), std::move(adb_), std::move(dll_), index_,
                       std::move(serial_), "mumu") {}

InstancePtr EmulatorBackend::locate(Hwnd, const std::optional<std::string>&) {
  throw std::logic_error("EmulatorBackend::locate is not implemented for " + name());
}

std::vector<BackendPtr> backends() {
  std::lock_guard<std::mutex> guard(BACKENDS_LOCK);
  return backend_list();
}

void register_backend(BackendPtr backend) {
  if (!backend) throw std::invalid_argument("register_backend: no back-end");
  std::lock_guard<std::mutex> guard(BACKENDS_LOCK);
  auto& list = backend_list();
  const std::string name = backend->name();
  for (auto& member : list) {
    if (member->name() == name) {
      member = std::move(backend);
      return;
    }
  }
  list.push_back(std::move(backend));
}

InstancePtr locate(Hwnd hwnd) {
  {
    std::lock_guard<std::mutex> guard(detail::_lock);
    if (auto it = detail::_instances.find(hwnd); it != detail::_instances.end()) return it->second;
  }
  const std::optional<std::string> exe_path = detail::_process_path(hwnd);
  InstancePtr found;
  for (const auto& backend : backends()) {
    found = backend->locate(hwnd, exe_path);
    if (found) break;
  }
  if (!found) throw BackgroundUnavailable(NO_SUPPORTED_EMULATOR_MSG);
  std::lock_guard<std::mutex> guard(detail::_lock);
  detail::_instances[hwnd] = found;
  return found;
}

namespace detail {

void reset_backends() {
  std::lock_guard<std::mutex> guard(BACKENDS_LOCK);
  backend_list() = builtin_backends();
}

unsigned long _popen_flags() {
#if defined(_WIN32)
  return CREATE_NO_WINDOW_FLAG;
#else
  return 0;
#endif
}

void set_tool_timeout_scale(double scale) {
  std::lock_guard<std::mutex> guard(TIMEOUT_LOCK);
  TIMEOUT_SCALE = scale;
  RECORDING = true;
  REQUESTED_TIMEOUTS.clear();
}

std::vector<double> requested_tool_timeouts() {
  std::lock_guard<std::mutex> guard(TIMEOUT_LOCK);
  return REQUESTED_TIMEOUTS;
}

common::CompletedProcess _run(const std::vector<std::string>& args, double timeout) {
  common::ProcessOptions options;
  {
    std::lock_guard<std::mutex> guard(TIMEOUT_LOCK);
    if (RECORDING) REQUESTED_TIMEOUTS.push_back(timeout);
    options.timeout = timeout * TIMEOUT_SCALE;
  }
  return common::run_process(args, options);
}

}  // namespace detail

}  // namespace emu_link
