// One desktop on Linux and macOS: the copy starts where this one did.
#include "runtime/second_start.h"

namespace frontdesk::detail {

void name_active_desktop(QProcess&) {}

}  // namespace frontdesk::detail
