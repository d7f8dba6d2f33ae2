#pragma once

// Answers the program's message boxes as the user would. A box that blocks
// its caller until answered is answered from inside its own event loop: each
// box shown while the answerer lives is recorded, then answered with the next
// answer given, or, once none is left, with No where it asks, OK where it
// tells and as Escape would where its buttons are its own. Nothing polls: the box's own showing starts its answer.

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace testkit {

class ModalBoxes : public QObject {
 public:
  struct Box {
    std::string title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    // Other boxes still shown when this one was answered.
    int others_open = 0;
  };

  explicit ModalBoxes(std::initializer_list<QMessageBox::StandardButton> answers = {}) : answers_(answers) {
    qApp->installEventFilter(this);
  }
  ~ModalBoxes() override {
    if (qApp) qApp->removeEventFilter(this);
  }

  // The answer to the next box still to come.
  void answer(QMessageBox::StandardButton b) { answers_.push_back(b); }
  // Called with each box as it stands, just before it is answered (a picture of it).
  std::function<void(QMessageBox& box)> before_answer;

  // How many boxes were answered since the last take.
  std::size_t waiting() const { return seen_.size() - taken_; }
  // The boxes answered since the last take, oldest first.
  std::vector<Box> take() {
    std::vector<Box> out(seen_.begin() + static_cast<std::ptrdiff_t>(taken_), seen_.end());
    taken_ = seen_.size();
    return out;
  }
  std::vector<std::string> take_texts() {
    std::vector<std::string> out;
    for (const Box& b : take()) out.push_back(b.text);
    return out;
  }
  // The text of the box since the last take; empty when none came, all of
  // them joined by " | " when several did.
  std::string take_text() {
    std::string out;
    for (const std::string& t : take_texts()) out += (out.empty() ? "" : " | ") + t;
    return out;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* box = qobject_cast<QMessageBox*>(watched)) {
        QPointer<QMessageBox> shown(box);
        QTimer::singleShot(0, this, [this, shown] {
          if (shown && shown->isVisible()) answer_box(shown);
        });
      }
    return QObject::eventFilter(watched, event);
  }

 private:
  void answer_box(QMessageBox* box) {
    Box b{box->windowTitle().toStdString(), box->text().toStdString(), box->icon(), box->parentWidget(), 0};
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != box && w->isVisible() && qobject_cast<QMessageBox*>(w)) ++b.others_open;
    seen_.push_back(b);
    if (before_answer) before_answer(*box);
    QMessageBox::StandardButton want = box->button(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    if (!answers_.empty()) {
      want = answers_.front();
      answers_.pop_front();
    }
    QAbstractButton* button = box->button(want);
    // A box of its own buttons is answered as Escape would.
    if (!button) button = box->escapeButton();
    if (!button && !box->buttons().isEmpty()) button = box->buttons().front();
    if (button) button->click();
  }

  std::deque<QMessageBox::StandardButton> answers_;
  std::vector<Box> seen_;
  std::size_t taken_ = 0;
};

}  // namespace testkit
