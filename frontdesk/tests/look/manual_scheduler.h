#pragma once
// Timers that fire only when a test moves the time, and a Qt application
// for the widget tests (offscreen).

#include <map>
#include <thread>

#include <QApplication>

#include "look/palette.h"
#include "ui_kit/scheduler.h"
#include "look/theme.h"

namespace fdtest {

class ManualScheduler final : public ui_kit::Scheduler {
 public:
  TimerId after(int ms, std::function<void()> fn) override {
    TimerId id = next_++;
    timers_[id] = Timer{now_ + (ms < 0 ? 0 : ms), seq_++, std::move(fn)};
    return id;
  }
  void cancel(TimerId id) override { timers_.erase(id); }
  bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }

  // Runs every timer due up to now + ms, in time order.
  void advance(int ms) {
    long long until = now_ + ms;
    for (;;) {
      auto due = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.at <= until && (due == timers_.end() || std::make_pair(it->second.at, it->second.seq) <
                                                                   std::make_pair(due->second.at, due->second.seq)))
          due = it;
      if (due == timers_.end()) break;
      now_ = due->second.at;
      auto fn = std::move(due->second.fn);
      timers_.erase(due);
      fn();
    }
    now_ = until;
  }
  std::size_t pending() const { return timers_.size(); }
  // Delays of the pending timers from now.
  std::vector<long long> pending_delays() const {
    std::vector<long long> out;
    for (const auto& [id, t] : timers_) out.push_back(t.at - now_);
    return out;
  }
  long long now() const { return now_; }

 private:
  struct Timer {
    long long at;
    long long seq;
    std::function<void()> fn;
  };
  std::map<TimerId, Timer> timers_;
  TimerId next_ = 1;
  long long now_ = 0;
  long long seq_ = 0;
  std::thread::id ui_thread_ = std::this_thread::get_id();
};

inline QApplication& qt_app() {
  static int argc = 1;
  static char name[] = "frontdesk_core_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    frontdesk::look::set_run_palette(frontdesk::look::make_palette(false, "Noto Sans CJK SC", "Segoe MDL2 Assets"));
    frontdesk::look::apply_dark_theme(*a, frontdesk::look::run_palette(), {}, {});
    return a;
  }();
  return *app;
}

}  // namespace fdtest
