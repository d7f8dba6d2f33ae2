#include "ui_kit/switch.h"

#include <QPainter>

#include "ui_kit/kit.h"

namespace ui_kit {

Switch::Switch(QWidget* parent, int width) : QAbstractButton(parent), width_(width) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

QSize Switch::sizeHint() const { return {width_, 22}; }

void Switch::set_off_color(const QColor& color) {
  off_ = color;
  update();
}

void Switch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF track(1, 2, width() - 2, height() - 4);
  QColor on(QString::fromStdString(palette_value("ACCENT", "#1f6fd1")));
  QColor off = off_.isValid() ? off_ : QColor(QString::fromStdString(palette_value("BTN_SEC_BORDER", "#444f68")));
  QColor fill = isChecked() ? on : off;
  if (!isEnabled()) fill.setAlphaF(0.45);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  qreal d = track.height() - 4;
  qreal x = isChecked() ? track.right() - d - 2 : track.left() + 2;
  QColor knob(Qt::white);
  if (!isEnabled()) knob.setAlphaF(0.6);
  p.setBrush(knob);
  p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

}  // namespace ui_kit
