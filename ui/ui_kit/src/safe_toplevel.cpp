#include "ui_kit/safe_toplevel.h"

#include <QCloseEvent>
#include <QShowEvent>

#include "ui_kit/kit.h"

namespace ui_kit {

SafeToplevel::SafeToplevel(QWidget* master) : QWidget(master, Qt::Window) {
  setObjectName("kitToplevel");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      QString("QWidget#kitToplevel{background:%1;}").arg(QString::fromStdString(palette_value("BG_BASE", "#181b22"))));
}

SafeToplevel::~SafeToplevel() = default;

void SafeToplevel::set_close_handler(std::function<void()> handler) { close_handler_ = std::move(handler); }

void SafeToplevel::set_resizable(bool width, bool height) {
  // A free side keeps the caller's minimum; a fixed one is held at its size.
  QSize now = size();
  if (width) {
    setMaximumWidth(QWIDGETSIZE_MAX);
  } else {
    setFixedWidth(now.width());
  }
  if (height) {
    setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    setFixedHeight(now.height());
  }
}

void SafeToplevel::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  close_handler_ = nullptr;
  hide();
  deleteLater();
}

void SafeToplevel::closeEvent(QCloseEvent* event) {
  // The window never closes behind its owner's back: the owner decides
  // whether a close hides, asks, or destroys.
  event->ignore();
  if (destroyed_) return;
  if (close_handler_) {
    auto handler = close_handler_;
    handler();
  } else {
    destroy();
  }
}

void SafeToplevel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // reveal_atomically applies the hooks itself; a window shown by a plain
  // show() still gets the program's look, once.
  if (!property(kit_look_property).toBool()) apply_hooks(this);
}

}  // namespace ui_kit
