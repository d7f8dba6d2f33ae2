#pragma once
// The on/off switch: a rounded track with a knob, checkable like a check box.

#include <QAbstractButton>
#include <QColor>

namespace ui_kit {

class Switch : public QAbstractButton {
 public:
  explicit Switch(QWidget* parent = nullptr, int width = 44);
  QSize sizeHint() const override;
  // The track's colour while off; the secondary button border until set.
  void set_off_color(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int width_;
  QColor off_;
};

}  // namespace ui_kit
