#pragma once
// An interrupt or termination request (Ctrl+C in a console, `kill`) closes
// the development program's main window the normal way, so the close
// sequence stops every work, the run log records the exit and the run's
// folder is removed.

namespace devsim {

// Installs the handlers and a UI-thread timer that acts on them; call once
// the QApplication exists.
void close_on_stop_signals();

}  // namespace devsim
