#pragma once
// A simulated hosting day: the settings that host every window with every
// task on, and the pump that moves the fake clock and the program's timers
// through the day (small steps while a session reads the screen, jumps while
// every account waits), shared by the day's test and `vexo_dev --day`.

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "sim_world.h"
#include "testing/fake_clock.h"
#include "tests/look/manual_scheduler.h"

namespace frontdesk::hosting {
class HostingController;
}

namespace devsim {

// Every window of the world hosted, every switch of the page on (only the
// switches `on` names, when it names any).
nlohmann::ordered_json day_settings(SimWorld& world, const std::set<std::string>& on = {});

// Whether a session of the page or one of its engines is running now.
bool sessions_running(frontdesk::hosting::HostingController& page);

class DayPump {
 public:
  // The longest jump while every account waits: the timers and the attack
  // guard run once after it, as after a wait of that length.
  static constexpr double IDLE_JUMP_S = 30;

  DayPump(testkit::FakeClock& clock, fdtest::ManualScheduler& scheduler) : clock_(clock), scheduler_(scheduler) {}
  // One step of the day; `busy`: a session runs (its own waits move the clock).
  void step(bool busy);

  // Where the day's real time went: steps and real seconds, busy and idle.
  struct Figures {
    long long busy_steps = 0, idle_steps = 0;
    double busy_real_s = 0, idle_real_s = 0;
  };
  const Figures& figures() const { return figures_; }

 private:
  Figures figures_;
  testkit::FakeClock& clock_;
  fdtest::ManualScheduler& scheduler_;
};

}  // namespace devsim
