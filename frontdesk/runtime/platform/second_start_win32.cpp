// The copy opens the interactive desktop by its name (a desktop handle
// inherited from this start may be one Wine is closing) and inherits no handle.
#include <windows.h>

#include <QProcess>

#include "runtime/second_start.h"

namespace frontdesk::detail {

void prepare_copy(QProcess& process) {
  process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
    static wchar_t desktop[] = L"WinSta0\\Default";
    args->startupInfo->lpDesktop = desktop;
    // A GUI program needs none of this start's handles: one it inherited
    // would hold the output of whatever started this one open.
    args->inheritHandles = false;
    args->startupInfo->dwFlags &= ~static_cast<DWORD>(STARTF_USESTDHANDLES);
    args->startupInfo->hStdInput = args->startupInfo->hStdOutput = args->startupInfo->hStdError = nullptr;
  });
}

}  // namespace frontdesk::detail
