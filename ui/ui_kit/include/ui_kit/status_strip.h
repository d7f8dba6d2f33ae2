#pragma once
// The row of captioned status cells at the top of a page, with a thin moving
// bar that shows work is running. Every call runs on the UI thread.

#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QResizeEvent;
class QTimer;

namespace ui_kit {

// The indeterminate bar under the cells: a segment that sweeps while started.
class ActivityBar : public QWidget {
 public:
  explicit ActivityBar(QWidget* parent = nullptr);
  void start();
  void stop();
  // Fixes the bar at a fraction 0..1 of its length (0 empties it).
  void set(double value);
  void set_progress_color(const QString& color);
  bool running() const;
  double value() const { return value_; }
  // One animation step; the timer calls it, tests may too.
  void step();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* timer_;
  QColor color_;
  double value_ = 0.0;
};

// One cell: caption, main value and a sub line.
class StatusCell : public QWidget {
 public:
  StatusCell(QWidget* parent, const QString& key, const QString& title);
  const QString& key() const { return key_; }
  QString value_text() const;
  QString sub_text() const;
  QString value_color() const { return color_; }
  bool highlighted() const { return highlighted_; }
  // Changes only what differs; true when anything changed.
  bool show_item(const QString& value, const QString& sub, const QString& color, bool highlighted);
  // How often the cell was restyled (tests: no redraw storms).
  int restyles() const { return restyles_; }
  // The width that shows each of its texts on one line.
  int one_line_width() const;
  // Whether the sub line keeps its one line (the cell at least that wide)
  // or wraps to the width the strip gives the cell.
  void keep_one_line(bool keep);

 private:
  void restyle();

  QString key_;
  QLabel* title_;
  QLabel* value_;
  QLabel* sub_;
  QString color_;
  bool highlighted_ = false;
  int restyles_ = 0;
};

// (main value, sub line, main value colour); the colour is "#rrggbb" or a
// palette name.
struct StatusItem {
  std::string value;
  std::string sub;
  std::string color;
};

class StatusStrip : public QWidget {
 public:
  // `cells` are (key, caption) pairs in display order. The strip adds itself
  // to the parent's box layout (making a vertical one when the parent has
  // none), so what the caller adds afterwards stands below it.
  StatusStrip(QWidget* parent, const std::vector<std::pair<std::string, std::string>>& cells);

  const std::vector<StatusCell*>& boxes() const { return boxes_; }
  StatusCell* box(const std::string& key) const;
  ActivityBar* activity() const { return activity_; }
  // Whether the bar is meant to animate; a page hiding itself clears it
  // together with stopping the bar.
  bool activity_on() const { return activity_on_; }
  void set_activity_on(bool on) { activity_on_ = on; }

  // One item per cell in cell order; cells without an item are left as they
  // are and surplus items are ignored. `active` starts or stops the bar.
  using QWidget::update;
  void update(const std::vector<StatusItem>& items, bool active, const std::vector<std::string>& highlight_keys = {});

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // A text set anew may fit on one line now, or no longer.
  bool event(QEvent* event) override;

 private:
  void fit();

  std::vector<StatusCell*> boxes_;
  ActivityBar* activity_;
  bool activity_on_ = false;
};

}  // namespace ui_kit
