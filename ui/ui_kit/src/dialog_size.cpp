#include "ui_kit/dialog_size.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ui_kit {

QSize fit_dialog_size(QSize want, std::optional<QSize> screen) {
  QSize s = screen.value_or(QSize(1280, 720));
  return {std::min(want.width(), std::max(420, s.width() - 80)),
          std::min(want.height(), std::max(420, s.height() - 80))};
}

namespace {

QScreen* screen_of(const QWidget* window) {
  QScreen* screen = window ? window->screen() : nullptr;
  return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

std::optional<QSize> logical_screen_size_of(const QWidget* window) {
  QScreen* screen = screen_of(window);
  if (!screen) return std::nullopt;
  QSize size = screen->geometry().size();
  if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
  return size;
}

double screen_scale_of(const QWidget* window) {
  QScreen* screen = screen_of(window);
  const double scale = screen ? screen->devicePixelRatio() : 1.0;
  return scale > 0.0 ? scale : 1.0;  // NaN fails the test too
}

std::optional<QSize> screen_size_of(const QWidget* window) {
  std::optional<QSize> size = logical_screen_size_of(window);
  if (!size) return std::nullopt;
  const double scale = screen_scale_of(window);
  return QSize(static_cast<int>(std::lround(size->width() * scale)),
               static_cast<int>(std::lround(size->height() * scale)));
}

}  // namespace ui_kit
