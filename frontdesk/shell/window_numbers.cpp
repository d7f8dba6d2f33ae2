#include "shell/window_numbers.h"

#include <QObject>

#include "shell/main_window.h"

namespace frontdesk::shell {

namespace {

class NumbersHolder final : public QObject {
 public:
  explicit NumbersHolder(QObject* parent) : QObject(parent) { setObjectName("window_numbers"); }
  ui_kit::WindowNumbers numbers;
};

}  // namespace

ui_kit::WindowNumbers& window_numbers(MainWindow& main) {
  auto* held = main.findChild<NumbersHolder*>("window_numbers", Qt::FindDirectChildrenOnly);
  if (!held) held = new NumbersHolder(&main);
  return held->numbers;
}

}  // namespace frontdesk::shell
