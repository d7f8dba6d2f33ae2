#pragma once
// The in-app key binding's application-wide Qt event filter.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include "os_bridge/keyboard.h"

class QKeyEvent;
class QWidget;

namespace os_bridge {

class MacKeyboardAdapter::TkFilter : public QObject {
 public:
  explicit TkFilter(MacKeyboardAdapter* adapter) : adapter_(adapter) {}
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Whether the filter is on `app`: the one it was installed on, still alive.
  bool filters(const QCoreApplication* app) const { return app && app_ == app; }
  void install(QCoreApplication* app) {
    app->installEventFilter(this);
    app_ = app;
  }

 private:
  MacKeyboardAdapter* adapter_;
  // Cleared when that application goes, so a later one at its address is new.
  QPointer<QCoreApplication> app_;
  // The press being delivered: Qt hands an ignored key event on to the parent
  // widgets, and the filter sees each of those deliveries.
  const QKeyEvent* last_event_ = nullptr;
  int last_key_ = 0;
  int last_modifiers_ = 0;
  unsigned long long last_timestamp_ = 0;
  QPointer<QWidget> last_receiver_;
};

namespace detail {
// The toolkit's view of a Qt key press: key symbol, state bits, widget class.
TkKeyEvent tk_event_of(const QKeyEvent& event, const QObject* widget);
}  // namespace detail

}  // namespace os_bridge
