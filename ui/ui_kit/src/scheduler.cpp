#include "ui_kit/scheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace ui_kit {

struct QtScheduler::State {
  QPointer<QObject> context;
  TimerId next = 1;
  std::map<TimerId, QPointer<QTimer>> timers;
};

QtScheduler::QtScheduler(QObject* context) : state_(std::make_shared<State>()) { state_->context = context; }

QtScheduler::~QtScheduler() {
  for (auto& [id, timer] : state_->timers)
    if (timer) timer->deleteLater();
  state_->timers.clear();
}

Scheduler::TimerId QtScheduler::after(int ms, std::function<void()> fn) {
  if (!state_->context) return 0;
  TimerId id = state_->next++;
  auto* timer = new QTimer(state_->context);
  timer->setSingleShot(true);
  std::weak_ptr<State> weak = state_;
  QObject::connect(timer, &QTimer::timeout, timer, [weak, id, timer, fn = std::move(fn)] {
    if (auto state = weak.lock()) state->timers.erase(id);
    timer->deleteLater();
    fn();
  });
  state_->timers[id] = timer;
  timer->start(ms < 0 ? 0 : ms);
  return id;
}

void QtScheduler::cancel(TimerId id) {
  auto it = state_->timers.find(id);
  if (it == state_->timers.end()) return;
  if (it->second) {
    it->second->stop();
    it->second->deleteLater();
  }
  state_->timers.erase(it);
}

bool QtScheduler::on_ui_thread() const {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace ui_kit
