#pragma once
// An interrupt or termination request (Ctrl+C in a console, `kill`) closes the
// main window the normal way, so the close sequence stops every work and the
// run log records the exit.

namespace frontdesk {

// Installs the handlers and a UI-thread timer that acts on them; call once
// the QApplication exists.
void close_on_stop_signals();

}  // namespace frontdesk
