#include "stop_signals.h"

#include <QApplication>
#include <QTimer>

#include <csignal>

namespace devsim {
namespace {

// A signal handler may only set a flag; the UI thread does the closing.
volatile std::sig_atomic_t STOP_REQUESTED = 0;

extern "C" void note_stop_request(int) { STOP_REQUESTED = 1; }

}  // namespace

void close_on_stop_signals() {
  std::signal(SIGINT, note_stop_request);
  std::signal(SIGTERM, note_stop_request);
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, qApp, [poll] {
    if (!STOP_REQUESTED) return;
    poll->stop();
    QApplication::closeAllWindows();
    QCoreApplication::quit();
  });
  poll->start(200);
}

}  // namespace devsim
