#include "close_request.h"

#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace programtest {

void request_close(QWidget* w) {
  QWindowSystemInterface::handleCloseEvent(w->windowHandle());
  QWindowSystemInterface::flushWindowSystemEvents();
}

}  // namespace programtest
