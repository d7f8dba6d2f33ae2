// One desktop on Linux and macOS: the copy starts where this one did, its
// standard streams on the null device.
#include "runtime/second_start.h"

namespace frontdesk::detail {

void prepare_copy(QProcess&) {}

}  // namespace frontdesk::detail
