#include "look/geometry.h"

#include <algorithm>
#include <cmath>

#include <QWidget>

#include "common/text.h"

namespace frontdesk::look {

namespace {

int floor_div(int a, int b) {
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

QSize main_window_size(std::optional<QSize> screen) {
  QSize s = screen.value_or(QSize(1280, 720));
  int w = std::min(980, std::max(820, s.width() - 80));
  int h = std::min(720, std::max(520, s.height() - 80));
  return {w, h};
}

double effective_scale(double scale) {
  return scale > 0.0 ? scale : 1.0;  // NaN fails the test too
}

QRect center_geometry(const CenterInput& in) {
  const double scale = effective_scale(in.scale);
  int sw = std::max(320, in.screen.width());
  int sh = std::max(240, in.screen.height());
  int w = 0;
  int h = 0;
  if (in.want_w > 1 && in.want_h > 1) {
    w = std::min(static_cast<int>(common::round_half_even(in.want_w * scale)), std::max(200, sw - 36));
    h = std::min(static_cast<int>(common::round_half_even(in.want_h * scale)), std::max(160, sh - 80));
  } else {
    w = std::min(std::max(200, in.requested.width()), std::max(200, sw - 36));
    h = std::min(std::max(160, in.requested.height()), std::max(160, sh - 80));
  }
  int x = 0;
  int y = 0;
  if (in.parent) {
    x = in.parent->x() + floor_div(in.parent->width() - w, 2);
    y = in.parent->y() + floor_div(in.parent->height() - h, 3);
  } else {
    x = floor_div(sw - w, 2);
    y = floor_div(sh - h, 3);
  }
  x = std::max(0, std::min(x, sw - w));
  y = std::max(0, std::min(y, sh - h - 40));
  return {x, y, w, h};
}

std::optional<QRect> centring_parent(const QWidget* window) {
  const QWidget* parent = window ? window->parentWidget() : nullptr;
  if (!parent || !window->isWindow()) return std::nullopt;
  const QWidget* top = parent->window();
  // A hidden or minimised parent gives no place to centre on.
  if (!top->isVisible() || top->isMinimized()) return std::nullopt;
  // The inside of the parent's window, without its title bar and borders.
  return top->geometry();
}

CenterInput center_input(const QWidget* window, QSize want, double scale) {
  const double s = effective_scale(scale);
  auto device = [s](int v) { return static_cast<int>(common::round_half_even(v * s)); };
  CenterInput in;
  in.want_w = want.width();
  in.want_h = want.height();
  in.scale = s;
  const QSize screen = logical_screen_size_of(window).value_or(QSize(1280, 720));
  in.screen = QSize(device(screen.width()), device(screen.height()));
  if (window) in.requested = QSize(device(window->sizeHint().width()), device(window->sizeHint().height()));
  if (std::optional<QRect> p = centring_parent(window))
    in.parent = QRect(device(p->x()), device(p->y()), device(p->width()), device(p->height()));
  return in;
}

QRect centred_rect(const QWidget* window, QSize want, double scale) {
  const CenterInput in = center_input(window, want, scale);
  const QRect r = center_geometry(in);
  auto logical = [s = in.scale](int v) { return static_cast<int>(common::round_half_even(v / s)); };
  return {logical(r.x()), logical(r.y()), logical(r.width()), logical(r.height())};
}

void center_window(QWidget* window, QSize want) { center_window(window, want, screen_scale_of(window)); }

void center_window(QWidget* window, QSize want, double scale) {
  if (!window) return;
  const QRect r = centred_rect(window, want, scale);
  // A minimum size larger than that grows the window from where it stands.
  window->resize(r.size());
  window->move(r.topLeft());
}

QSize fit_dialog_geometry(QWidget* window, QSize want) {
  QSize size = fit_dialog_size(want, screen_size_of(window));
  if (window) window->resize(size);
  return size;
}

}  // namespace frontdesk::look
