#include "ui_kit/spinner.h"

#include <QLabel>
#include <QTimer>

namespace ui_kit {

namespace {
const QString FRAMES[] = {"◐", "◓", "◑", "◒"};
}

Spinner::Spinner(QLabel* label, QString suffix_text)
    : QObject(label), suffix(std::move(suffix_text)), label_(label), timer_(new QTimer(this)) {
  timer_->setInterval(STEP_MS);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { step(); });
}

QString Spinner::frame_text() const { return FRAMES[frame_ % 4] + suffix; }

void Spinner::start() {
  frame_ = 0;
  if (label_) label_->setText(frame_text());
  timer_->start();
}

void Spinner::stop() { timer_->stop(); }

bool Spinner::running() const { return timer_->isActive(); }

void Spinner::step() {
  ++frame_;
  if (label_) label_->setText(frame_text());
}

}  // namespace ui_kit
