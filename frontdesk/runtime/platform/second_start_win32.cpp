// The copy opens the interactive desktop by its name: a desktop handle
// inherited from this start may be one Wine is closing.
#include <windows.h>

#include <QProcess>

#include "runtime/second_start.h"

namespace frontdesk::detail {

void name_active_desktop(QProcess& process) {
  process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
    static wchar_t desktop[] = L"WinSta0\\Default";
    args->startupInfo->lpDesktop = desktop;
  });
}

}  // namespace frontdesk::detail
