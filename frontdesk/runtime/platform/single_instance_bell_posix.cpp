// No bell on Linux and macOS: a local socket keeps the bytes a closed client
// wrote, and the running copy reads the request once it gets to it.
#include "runtime/single_instance_bell.h"

namespace frontdesk {

std::unique_ptr<RaiseBell> hang_raise_bell(const std::string&, QObject*, std::function<void()>) { return nullptr; }

bool ring_raise_bell(const std::string&) { return false; }

}  // namespace frontdesk
