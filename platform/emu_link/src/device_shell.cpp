#include <exception>
#include <filesystem>
#include <system_error>

#include "adb_device.h"
#include "common/paths.h"
#include "common/trace.h"
#include "common/text.h"
#include "emu_link/adb_shell.h"
#include "emu_link/module_state.h"
#include "channel_detail.h"

namespace emu_link::detail {

namespace {

std::string first_three(const std::vector<std::string>& args) {
  std::vector<std::string> head(args.begin(), args.begin() + std::min<std::size_t>(3, args.size()));
  return common::join(head, " ");
}

bool is_file(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(common::utf8_path(path), ec);
}

}  // namespace

std::unique_ptr<DeviceTransport> make_device_transport(InstancePtr instance, common::LogFn log) {
  return std::make_unique<AdbDevice>(std::move(instance), std::move(log));
}

void AdbDevice::failed(const std::vector<std::string>& args, const std::string& why, bool quiet) const {
  if (!quiet)
    log("ADB 命令失败：" + first_three(args) + "，" + why);
  else
    VEXO_TRACE("quiet adb command failed", trace_place(*instance_, first_three(args)) + ": " + why);
}

bool AdbDevice::is_mac_kind() const { return instance_->kind == "mumu_mac" || instance_->kind == "adb_mac"; }

std::optional<std::string> AdbDevice::run(const std::vector<std::string>& args, double timeout, bool quiet) {
  const auto& inst = *instance_;
  if (args.size() == 2 && args[0] == "shell" && is_file(inst.adb)) {
    auto session = _get_adb_shell(inst.adb, inst.serial);
    auto result = session->run(args[1], timeout);
    if (result.output && result.status == 0) return result.output;
    if (!result.output) _drop_adb_shell(inst.adb, inst.serial);
  }
  std::vector<std::string> argv = {inst.adb, "-s", inst.serial};
  argv.insert(argv.end(), args.begin(), args.end());
  common::CompletedProcess done;
  try {
    done = _run(argv, timeout);
  } catch (const common::ProcessStartError& e) {
    failed(args, e.what(), quiet);
    return std::nullopt;
  } catch (const common::ProcessTimeout& e) {
    failed(args, e.what(), quiet);
    return std::nullopt;
  } catch (const std::system_error& e) {
    failed(args, e.what(), quiet);
    return std::nullopt;
  }
  if (done.returncode != 0) {
    std::string detail_text = common::strip(common::decode_utf8_lossy(done.stderr_bytes));
    failed(args, common::cp_slice(detail_text, 0, 120), quiet);
    if (common::contains(detail_text, "not found") || common::contains(detail_text, "offline")) {
      _adb_connected.erase(inst.serial);
      _drop_adb_shell(inst.adb, inst.serial);
      connect();
    }
    return std::nullopt;
  }
  return done.stdout_bytes;
}

void AdbDevice::connect() {
  const std::string& serial = instance_->serial;
  if (_adb_connected.contains(serial)) return;
  // The start or time-out failure stays attached as the refusal's cause.
  try {
    _run({instance_->adb, "connect", serial}, 15.0);
  } catch (const common::ProcessStartError& e) {
    std::throw_with_nested(BackgroundUnavailable("ADB 连接 " + serial + " 失败：" + e.what()));
  } catch (const common::ProcessTimeout& e) {
    std::throw_with_nested(BackgroundUnavailable("ADB 连接 " + serial + " 失败：" + e.what()));
  } catch (const std::system_error& e) {
    std::throw_with_nested(BackgroundUnavailable("ADB 连接 " + serial + " 失败：" + e.what()));
  }
  // A completed connect counts, whatever adb printed: a device that is not
  // there after all is reconnected at its first "not found".
  _adb_connected.insert(serial);
}

}  // namespace emu_link::detail
