#pragma once
// The on/off switch: a rounded track with a knob, checkable like a check box.

#include <QAbstractButton>

namespace ui_kit {

class Switch : public QAbstractButton {
 public:
  explicit Switch(QWidget* parent = nullptr, int width = 44);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int width_;
};

}  // namespace ui_kit
