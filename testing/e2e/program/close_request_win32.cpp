#include <windows.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include "close_request.h"

namespace programtest {

void request_close(QWidget* w) {
  // The offscreen platform's windows have no Win32 window behind them.
  if (QGuiApplication::platformName() == "windows") {
    SendMessageW(reinterpret_cast<HWND>(w->winId()), WM_SYSCOMMAND, SC_CLOSE, 0);
  } else {
    QWindowSystemInterface::handleCloseEvent(w->windowHandle());
  }
  QWindowSystemInterface::flushWindowSystemEvents();
}

}  // namespace programtest
