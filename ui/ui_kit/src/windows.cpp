#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "ui_kit/kit.h"

namespace ui_kit {

FreezeRedraw::FreezeRedraw(QWidget* window) : window_(window) {
  if (!window_) return;
  was_enabled_ = window_->updatesEnabled();
  window_->setUpdatesEnabled(false);
}

FreezeRedraw::~FreezeRedraw() {
  if (!window_) return;
  window_->setUpdatesEnabled(was_enabled_);
  if (was_enabled_) window_->update();
}

bool reveal_atomically(QWidget* window, const std::function<void()>& prepare,
                       const std::function<void()>& after_shown) {
  if (!window) return false;
  if (prepare) prepare();
  apply_hooks(window);
  // Opacity is never touched: with acrylic on, a translucent top window turns
  // black on some drivers. The window is complete before it is shown once.
  window->show();
  window->raise();
  window->activateWindow();
  bool shown = window->isVisible();
  if (shown && after_shown) after_shown();
  return shown;
}

}  // namespace ui_kit
