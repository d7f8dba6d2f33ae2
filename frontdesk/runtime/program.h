#pragma once

namespace frontdesk {

// The whole program: start-up services, the main window, the event loop and
// the shutdown. Returns the process exit code.
int program_main(int argc, char** argv);

}  // namespace frontdesk
