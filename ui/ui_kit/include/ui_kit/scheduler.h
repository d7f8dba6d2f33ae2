#pragma once
// Timers of UI code through one interface: QTimer on the UI thread in the
// program, a manual scheduler on a fake clock in tests.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QObject;

namespace ui_kit {

class Scheduler {
 public:
  using TimerId = std::uint64_t;
  virtual ~Scheduler() = default;
  // Runs fn once on the UI thread after `ms` (0 or less: as soon as possible).
  // UI thread only.
  virtual TimerId after(int ms, std::function<void()> fn) = 0;
  // Cancelling a timer that ran or never existed does nothing.
  virtual void cancel(TimerId id) = 0;
  virtual bool on_ui_thread() const = 0;
};

// Single-shot QTimers owned by `context`: none fires once it is gone.
class QtScheduler final : public Scheduler {
 public:
  explicit QtScheduler(QObject* context);
  ~QtScheduler() override;
  TimerId after(int ms, std::function<void()> fn) override;
  void cancel(TimerId id) override;
  bool on_ui_thread() const override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ui_kit
