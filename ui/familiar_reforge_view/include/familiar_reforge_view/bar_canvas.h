#pragma once
// The thin progress bar of one attribute row, painted from its fill,
// outline, background and position.

#include <optional>
#include <string>

#include <QWidget>

namespace familiar_reforge_view {

class BarCanvas : public QWidget {
 public:
  explicit BarCanvas(QWidget* parent);
  void set_look(const std::string& bg, const std::string& fill, const std::string& border,
                std::optional<double> progress, int border_width = 1);
  std::optional<double> progress() const { return progress_; }
  int border_width() const { return border_width_; }
  QSize sizeHint() const override { return {220, 6}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor bg_, fill_, border_;
  std::optional<double> progress_;
  int border_width_ = 1;
};

}  // namespace familiar_reforge_view
