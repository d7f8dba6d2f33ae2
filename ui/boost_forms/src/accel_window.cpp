#include "boost_forms/accel_window.h"

#include <algorithm>
#include <cmath>

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "boost_forms/form_message.h"
#include "boost_forms/hotkey_cruise.h"
#include "ui_kit/dialog_size.h"
#include "ui_kit/kit.h"

namespace boost_forms {

namespace {

using ui_kit::qs;

std::string pal(const char* name, const char* fallback) { return ui_kit::palette_value(name, fallback); }

int floor_div(int a, int b) {
  int q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

AccelerationWindow::AccelerationWindow(QWidget* master) : QDialog(master) {
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(qs("QDialog{background:" + pal("BG_BASE", "#12151b") + ";}"));
}

void AccelerationWindow::destroy() {
  if (closed_) return;
  done(QDialog::Rejected);
}

void AccelerationWindow::done(int r) {
  if (closed_) return;
  closed_ = true;
  // A key recording still waiting ends before the window goes.
  if (auto* mixin = dynamic_cast<HotkeyCruiseMixin*>(this)) mixin->_release_record_hook();
  QDialog::done(r);
  deleteLater();
}

QRect acceleration_geometry(const QRect& parent, const QSize& screen, QSize want, double scale) {
  int w = static_cast<int>(std::lround(want.width() * scale));
  int h = static_cast<int>(std::lround(want.height() * scale));
  int sw = screen.width(), sh = screen.height();
  w = std::min(w, sw - 36);
  h = std::min(h, sh - 80);
  int x = std::min(std::max(0, parent.x() + floor_div(parent.width() - w, 2)), sw - w - 16);
  int y = std::min(std::max(0, parent.y() + floor_div(parent.height() - h, 3)), sh - h - 50);
  return {x, y, w, h};
}

DeviceScreen device_screen_of(const QWidget* window) {
  const std::optional<QSize> size = ui_kit::screen_size_of(window);
  if (!size) return {};
  QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  return {screen->geometry().topLeft(), *size, ui_kit::screen_scale_of(window)};
}

QRect to_device_pixels(const QRect& logical, const DeviceScreen& s) {
  auto px = [&](int v, int origin) { return origin + static_cast<int>(std::lround((v - origin) * s.scale)); };
  const QPoint o = s.origin;
  return QRect(QPoint(px(logical.x(), o.x()), px(logical.y(), o.y())),
               QSize(static_cast<int>(std::lround(logical.width() * s.scale)),
                     static_cast<int>(std::lround(logical.height() * s.scale))));
}

QRect to_logical_pixels(const QRect& device, const DeviceScreen& s) {
  auto pt = [&](int v, int origin) { return origin + static_cast<int>(std::lround((v - origin) / s.scale)); };
  const QPoint o = s.origin;
  return QRect(QPoint(pt(device.x(), o.x()), pt(device.y(), o.y())),
               QSize(static_cast<int>(std::lround(device.width() / s.scale)),
                     static_cast<int>(std::lround(device.height() / s.scale))));
}

void _show_acceleration_dialog(AccelerationWindow* win, const std::function<void()>& build, int width, int height,
                               bool modal) {
  win->hide();
  // The wanted size in the kit's units, capped by the screen's own pixels.
  QSize size = ui_kit::fit_dialog_size(QSize(width, height), device_screen_of(win).size);
  win->resize(size);
  ui_kit::apply_hooks(win);
  build();
  win->setWindowModality(modal ? Qt::WindowModal : Qt::NonModal);
  QPointer<AccelerationWindow> guard(win);
  QTimer::singleShot(0, win, [guard, size] {
    if (!AccelerationWindow::alive(guard)) return;
    AccelerationWindow* w = guard.data();
    QWidget* parent = w->master();
    const DeviceScreen screen = device_screen_of(w);
    // Scaled, capped and placed in the screen's device pixels, then given
    // to Qt in its own units.
    const QRect parent_px = parent ? to_device_pixels(QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size()), screen)
                                   : QRect(screen.origin, screen.size);
    const QRect at = to_logical_pixels(acceleration_geometry(parent_px, screen.size, size, screen.scale), screen);
    // A side the user may not change keeps being fixed, at its placed length.
    if (w->minimumWidth() == w->maximumWidth()) w->setFixedWidth(at.width());
    if (w->minimumHeight() == w->maximumHeight()) w->setFixedHeight(at.height());
    // The frame, title bar included, goes to (x, y), as a window manager
    // places a window.
    w->resize(at.size());
    w->move(at.topLeft());
    w->show();
    // The acrylic backdrop takes only on a shown window.
    ui_kit::apply_glass_hook(w);
    w->raise();
    if (w->isVisible()) {
      w->activateWindow();
      w->setFocus(Qt::ActiveWindowFocusReason);
    }
  });
}

QFont form_font(const QWidget* owner, int size, bool bold) {
  return ui_kit::cached_font(owner, qs(pal("UI_FONT", "Microsoft YaHei UI")), size, bold ? "bold" : "normal");
}

QLabel* form_label(QWidget* parent, const QString& text, int size, bool bold, const char* color) {
  auto* l = new QLabel(text, parent);
  l->setFont(form_font(parent, size, bold));
  l->setStyleSheet(qs("color:" + pal(color, "#e8eaf0") + ";background:transparent;"));
  return l;
}

std::pair<QVBoxLayout*, QWidget*> form_scroll_body(QDialog* dialog, bool scrolls) {
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  QScrollArea* scroll = nullptr;
  if (scrolls) {
    scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea{background:transparent;}");
  }
  auto* body = new QWidget(scroll ? static_cast<QWidget*>(scroll) : dialog);
  body->setObjectName("formBody");
  body->setStyleSheet("QWidget#formBody{background:transparent;}");
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(14, 12, 14, 0);
  col->setSpacing(0);
  if (scroll) {
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
  } else {
    outer->addWidget(body, 1);
  }
  return {outer, body};
}

std::pair<QFrame*, QGridLayout*> form_grid_card(QWidget* parent, QBoxLayout* column) {
  auto* card = new QFrame(parent);
  card->setObjectName("formCard");
  card->setStyleSheet(qs("QFrame#formCard{background:" + pal("GLASS_CARD", "#1b1f27") + ";border-radius:8px;}"));
  auto* grid = new QGridLayout(card);
  grid->setContentsMargins(4, 6, 4, 6);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(2, 1);
  column->addSpacing(12);
  column->addWidget(card);
  column->addSpacing(12);
  return {card, grid};
}

void form_grid_cell(QGridLayout* grid, QWidget* w, int row, int col, QMargins pad, Qt::Alignment align, int col_span) {
  auto* holder = new QWidget(grid->parentWidget());
  holder->setObjectName("gridCell");
  holder->setAttribute(Qt::WA_TranslucentBackground);
  auto* box = new QVBoxLayout(holder);
  box->setContentsMargins(pad);
  box->setSpacing(0);
  box->addWidget(w, 0, align ? align : Qt::Alignment(Qt::AlignCenter));
  grid->addWidget(holder, row, col, 1, col_span);
}

QLineEdit* form_entry(QWidget* parent, const QString& text, int width) {
  auto* e = new QLineEdit(text, parent);
  e->setFixedWidth(width);
  e->setFont(form_font(parent, 12));
  return e;
}

void add_save_cancel_footer(QDialog* dialog, QBoxLayout* outer, std::function<void()> on_save) {
  add_ok_cancel_footer(dialog, outer, std::move(on_save), "保存", 86, 10);
}

void warn_invalid(QWidget* dialog, const std::string& message) {
  ui_kit::messagebox::showwarning("参数无效", qs(message), dialog);
}

}  // namespace boost_forms
