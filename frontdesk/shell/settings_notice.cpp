#include "shell/settings_notice.h"

#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "ui_kit/kit.h"

namespace frontdesk::shell {

namespace {

// Opens the box once its parent window is first shown.
class OpenOnShow : public QObject {
 public:
  OpenOnShow(QWidget* parent, QMessageBox* box) : QObject(parent), box_(box) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && box_) {
      QPointer<QMessageBox> box = box_;
      // After the window's own show, so the box lies over it.
      QTimer::singleShot(0, box, [box] {
        if (box) box->open();
      });
      box_ = nullptr;
      deleteLater();
    }
    return false;
  }

 private:
  QPointer<QMessageBox> box_;
};

}  // namespace

QMessageBox* tell_settings_problem(QWidget* parent, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, "设置文件", text, QMessageBox::Ok, parent);
  box->setObjectName("settingsNotice");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  if (auto* ok = qobject_cast<QPushButton*>(box->button(QMessageBox::Ok))) {
    ok->setText("知道了");
    ok->setMinimumSize(76, 32);
    ui_kit::set_button_kind(ok, "primary");
  }
  if (!parent || parent->isVisible())
    box->open();
  else
    parent->installEventFilter(new OpenOnShow(parent, box));
  return box;
}

}  // namespace frontdesk::shell
