#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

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
  // The acrylic backdrop takes only on a shown window: the look once more,
  // right after the window appeared.
  if (window->isVisible()) apply_glass_hook(window);
  window->raise();
  window->activateWindow();
  bool shown = window->isVisible();
  if (shown && after_shown) after_shown();
  return shown;
}

namespace {

ErrorRecorder& error_recorder() {
  static ErrorRecorder recorder;
  return recorder;
}

}  // namespace

void record_error(std::string_view doing, std::exception_ptr error) {
  try {
    if (error_recorder()) error_recorder()(doing, error);
  } catch (...) {
  }
}

void set_error_recorder(ErrorRecorder recorder) { error_recorder() = std::move(recorder); }

bool reveal_or_show_plainly(QWidget* window, QSize want, const std::function<void()>& prepare,
                            const std::function<void()>& after_shown, std::string_view doing) {
  if (!window) return false;
  QPointer<QWidget> w(window);
  try {
    return reveal_atomically(window, prepare, after_shown);
  } catch (...) {
    record_error(doing, std::current_exception());
  }
  // The user still gets the window, if not centred, without its look and
  // without its grab: a modal window shown this way leaves its owner usable.
  try {
    if (!w) return false;
    if (QWidget::mouseGrabber() == w) w->releaseMouse();
    if (w->windowModality() != Qt::NonModal) w->setWindowModality(Qt::NonModal);
    if (want.width() > 1 && want.height() > 1) w->resize(want);
    w->move(40, 40);
    w->show();
    w->raise();
    w->activateWindow();
    return w->isVisible();
  } catch (...) {
    record_error(doing, std::current_exception());
    return false;
  }
}

void transient_while_viewable(QWidget* window, QWidget* parent) {
  if (!window) return;
  // A child window is made transient for its parent's when its own native
  // window is made: made now, it is then set as wanted.
  window->winId();
  QWindow* own = window->windowHandle();
  if (!own) return;
  QWidget* top = parent ? parent->window() : nullptr;
  const bool viewable = top && top->isVisible() && !top->isMinimized();
  own->setTransientParent(viewable ? top->windowHandle() : nullptr);
}

void _ensure_visible(QWidget* window) {
  if (!window || !window->isVisible()) return;
  if (window->isMinimized()) window->showNormal();
  const QRect frame = window->frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (screen && screen->availableGeometry().intersects(frame)) return;
  // Off every screen: onto the one nearest its centre, whole where it fits.
  QScreen* nearest = QGuiApplication::primaryScreen();
  long long best = -1;
  for (QScreen* s : QGuiApplication::screens()) {
    const QPoint d = s->availableGeometry().center() - frame.center();
    const long long dist = 1LL * d.x() * d.x() + 1LL * d.y() * d.y();
    if (best < 0 || dist < best) {
      best = dist;
      nearest = s;
    }
  }
  if (!nearest) return;
  const QRect area = nearest->availableGeometry();
  const int x = area.left() + std::max(0, (area.width() - frame.width()) / 2);
  const int y = area.top() + std::max(0, (area.height() - frame.height()) / 3);
  window->move(x, y);
  window->raise();
}

}  // namespace ui_kit
