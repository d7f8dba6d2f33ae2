#pragma once
// The look the mining page's forms and dialogs share.

#include <QEvent>
#include <QObject>
#include <QString>
#include <functional>
#include <utility>

namespace ore_board::detail {

// Light texts, dark fields and accent ticks for controls on the dark cards.
QString form_style();

// Calls `fn` each time the watched widget loses the keyboard focus, whether
// or not its text changed (a line edit's own signal skips an unchanged one).
class FocusOutCall : public QObject {
 public:
  FocusOutCall(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    static_cast<void>(watched);
    if (event->type() == QEvent::FocusOut && fn_) fn_();
    return false;
  }

 private:
  std::function<void()> fn_;
};

}  // namespace ore_board::detail
