#pragma once

// The day of a program test: the fake clock moved as the development
// program's day pump moves it.

#include <chrono>
#include <functional>

#include "program_rig.h"
#include "sim_day.h"

namespace programtest {

// Runs the day until `done` holds, at most `fake_s` simulated and `real_s`
// real seconds.
inline bool run_day(ProgramRig& r, const std::function<bool()>& done, double fake_s, double real_s) {
  devsim::DayPump pump(r.clock(), r.scheduler());
  const double until = r.clock().monotonic() + fake_s;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(real_s);
  while (!done() && r.clock().monotonic() < until && std::chrono::steady_clock::now() < limit)
    pump.step(devsim::sessions_running(r.controller()));
  return done();
}

}  // namespace programtest
