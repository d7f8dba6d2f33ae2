#include "os_bridge/desktop_open.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <stdexcept>

#include "common/paths.h"
#include "common/process.h"
#include "common/text.h"
#include "mac_services.h"
#include "os_bridge/platform.h"
#include "os_bridge/shell_open.h"
#include "os_bridge/win32_binding.h"

namespace os_bridge {

namespace {

// `open` ends once Launch Services has the request; what it could not do it
// says on its error output, with a status other than 0.
std::optional<std::string> mac_open(const std::string& target) {
  common::ProcessOptions options;
  options.timeout = MAC_OPEN_TIMEOUT;
  common::CompletedProcess done;
  try {
    done = common::run_process({detail::open_program(), target}, options);
  } catch (const std::exception& e) {
    // It did not start, or gave no answer in its time.
    return std::string(e.what());
  }
  if (done.returncode == 0) return std::nullopt;
  const std::string said = common::strip(common::decode_utf8_lossy(done.stderr_bytes));
  return said.empty() ? "open 退出码 " + std::to_string(done.returncode) : said;
}

// `shell_target` is the target as the Windows shell reads it.
std::optional<std::string> open_on_desktop(const std::string& target, const std::string& shell_target,
                                           const QUrl& url) {
  if (is_win()) {
    const Win32Binding* w = nullptr;
    try {
      w = _w32();
    } catch (const std::logic_error&) {
      // No Win32 of this build's own and no simulated desktop: Qt's desktop.
    }
    if (w) return shell_execute_open(shell_target);
  } else if (is_mac()) {
    return mac_open(target);
  }
  // Qt's opener answers only whether it could.
  if (QDesktopServices::openUrl(url)) return std::nullopt;
  return std::string();
}

}  // namespace

std::optional<std::string> open_folder(const std::filesystem::path& folder) {
  const std::string text = common::path_utf8(folder);
  // The shell is given the folder in Windows' own separators.
  const std::string shell_text = common::path_utf8(std::filesystem::path(folder).make_preferred());
  return open_on_desktop(text, shell_text, QUrl::fromLocalFile(QString::fromStdString(text)));
}

std::optional<std::string> open_address(std::string_view url) {
  const std::string text(url);
  return open_on_desktop(text, text, QUrl(QString::fromStdString(text)));
}

}  // namespace os_bridge
