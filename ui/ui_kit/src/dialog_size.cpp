#include "ui_kit/dialog_size.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ui_kit {

QSize fit_dialog_size(QSize want, std::optional<QSize> screen) {
  QSize s = screen.value_or(QSize(1280, 720));
  return {std::min(want.width(), std::max(420, s.width() - 80)),
          std::min(want.height(), std::max(420, s.height() - 80))};
}

std::optional<QSize> screen_size_of(const QWidget* window) {
  QScreen* screen = window ? window->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  QSize size = screen->geometry().size();
  if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
  return size;
}

}  // namespace ui_kit
