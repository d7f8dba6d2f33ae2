#pragma once
// The status bar's word on hosting: while hosting is on, the main window's
// bar says so with its trouble count, so a green "就绪" never stands over a
// hosting run that keeps failing. The main window owns it as a child object.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "ui_kit/scheduler.h"

namespace frontdesk::shell {

class MainWindow;

class HostingStatus final : public QObject {
 public:
  struct Facts {
    bool on = false;
    bool paused = false;
    std::size_t windows = 0;
    std::size_t troubles = 0;  // error lines of the hosting log so far
  };
  // What the bar shows for `facts`: text, dot colour (a palette colour) and
  // the running look; `troubles` counted since hosting was switched on.
  struct Shown {
    std::string text;
    std::string color;
    bool running = false;
    bool operator==(const Shown&) const = default;
  };
  static Shown shown_for(const Facts& facts, std::size_t troubles);

  explicit HostingStatus(MainWindow& main);
  ~HostingStatus() override;
  static HostingStatus& of(MainWindow& main);

  // Read once a second on the UI thread, from now on.
  void watch(std::function<Facts()> facts);

  static constexpr int POLL_MS = 1000;

 private:
  void poll();

  MainWindow& main_;
  std::function<Facts()> facts_;
  std::unique_ptr<ui_kit::Scheduler> own_scheduler_;
  ui_kit::Scheduler* scheduler_ = nullptr;
  ui_kit::Scheduler::TimerId job_ = 0;
  bool was_on_ = false;
  std::size_t baseline_ = 0;
  std::optional<Shown> shown_;
};

}  // namespace frontdesk::shell
