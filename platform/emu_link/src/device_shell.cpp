#include <filesystem>
#include <system_error>

#include "common/text.h"
#include "emu_link/adb_shell.h"
#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"

namespace emu_link {

namespace {

std::string first_three(const std::vector<std::string>& args) {
  std::vector<std::string> head(args.begin(), args.begin() + std::min<std::size_t>(3, args.size()));
  return common::join(head, " ");
}

bool is_file(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::optional<std::string> EmuLink::_adb(const std::vector<std::string>& args, double timeout, bool quiet) {
  const auto& inst = *instance_;
  if (args.size() == 2 && args[0] == "shell" && is_file(inst.adb)) {
    auto session = detail::_get_adb_shell(inst.adb, inst.serial);
    auto result = session->run(args[1], timeout);
    if (result.output && result.status == 0) return result.output;
    if (!result.output) detail::_drop_adb_shell(inst.adb, inst.serial);
  }
  std::vector<std::string> argv = {inst.adb, "-s", inst.serial};
  argv.insert(argv.end(), args.begin(), args.end());
  common::CompletedProcess done;
  try {
    done = detail::_run(argv, timeout);
  } catch (const common::ProcessStartError& e) {
    if (!quiet) log("ADB 命令失败：" + first_three(args) + "，" + e.what());
    return std::nullopt;
  } catch (const common::ProcessTimeout& e) {
    if (!quiet) log("ADB 命令失败：" + first_three(args) + "，" + e.what());
    return std::nullopt;
  } catch (const std::system_error& e) {
    if (!quiet) log("ADB 命令失败：" + first_three(args) + "，" + e.what());
    return std::nullopt;
  }
  if (done.returncode != 0) {
    std::string detail_text = common::strip(common::decode_utf8_lossy(done.stderr_bytes));
    if (!quiet) log("ADB 命令失败：" + first_three(args) + "，" + common::cp_slice(detail_text, 0, 120));
    if (common::contains(detail_text, "not found") || common::contains(detail_text, "offline")) {
      detail::_adb_connected.erase(inst.serial);
      detail::_drop_adb_shell(inst.adb, inst.serial);
      _adb_connect();
    }
    return std::nullopt;
  }
  return done.stdout_bytes;
}

void EmuLink::_adb_connect() {
  const std::string& serial = instance_->serial;
  if (detail::_adb_connected.contains(serial)) return;
  common::CompletedProcess done;
  try {
    done = detail::_run({instance_->adb, "connect", serial}, 15.0);
  } catch (const std::exception& e) {
    throw BackgroundUnavailable("ADB 连接 " + serial + " 失败：" + e.what());
  }
  // adb exits 0 even when it could not connect; only its words tell.
  std::string said = common::to_lower(common::decode_utf8_lossy(done.stdout_bytes + "\n" + done.stderr_bytes));
  if (common::contains(said, "connected to")) detail::_adb_connected.insert(serial);
}

}  // namespace emu_link
