#pragma once
// A busy mark on a label: while started, the label shows a turning mark and
// the suffix text after it. The label may go away first; the spinner then
// does nothing.

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;

namespace ui_kit {

class Spinner : public QObject {
 public:
  static constexpr int STEP_MS = 120;

  Spinner(QLabel* label, QString suffix);
  // Shown from the next refresh on.
  QString suffix;
  void start();
  void stop();
  bool running() const;
  // The text the label shows now (frame and suffix) while started.
  QString frame_text() const;

 private:
  void step();
  QPointer<QLabel> label_;
  QTimer* timer_;
  int frame_ = 0;
};

}  // namespace ui_kit
