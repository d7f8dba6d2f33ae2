#pragma once
// A test that waits for a worker waits for what the worker does, never for a
// fixed time: a loaded machine makes any fixed time too short.

#include <chrono>
#include <functional>

namespace testkit {

// Far longer than any passing test waits: only a fault reaches it.
inline constexpr std::chrono::milliseconds WAIT_BOUND{30000};

// Looks at `done` until it holds, running `step` between looks (the test's
// pump: posted events, a fake scheduler) or else sleeping a moment. False
// once `bound` of real time has passed without it.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound = WAIT_BOUND,
                const std::function<void()>& step = {});

}  // namespace testkit
