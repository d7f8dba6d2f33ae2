#pragma once
// The fatal-fault dump: on an access violation, illegal instruction,
// arithmetic fault or abort, the fault's name and the call stack go into the
// held error log without a record header. Chosen per platform in CMake.

#include <cstdio>

namespace frontdesk {

// Points the dump at `file` (none: no dump) and installs the handler on the
// first call. False when the handler cannot be installed.
bool arm_fault_handler(std::FILE* file);

}  // namespace frontdesk
