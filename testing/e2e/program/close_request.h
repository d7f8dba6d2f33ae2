// The window system's close request of a window, as its title bar's close
// button gives it.
#pragma once

class QWidget;

namespace programtest {

// Delivered before it returns: on Windows' own platform through the window's
// system command (DefWindowProc turns it into WM_CLOSE, as a click on the
// close button does), elsewhere queued by the platform layer and flushed.
void request_close(QWidget* w);

}  // namespace programtest
