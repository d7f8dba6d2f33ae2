#pragma once
// The states a hosting session reports of its run. Inside the program a
// state is this enum; its name appears only where a state meets text: the
// logs, the page and the test rigs that print it.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace autopilot {

enum class RunState {
  idle,     // no run, or a run stopped with its progress kept
  running,  // a run under way; its message says the step
  done,     // the run's last result was a success
  waiting,  // the run handed its account back to wait for a later time
  error,    // the run's last result was a failure
};

// The one table of state names.
inline constexpr auto RUN_STATE_NAMES = std::to_array<std::pair<RunState, std::string_view>>({
    {RunState::idle, "idle"},
    {RunState::running, "running"},
    {RunState::done, "done"},
    {RunState::waiting, "waiting"},
    {RunState::error, "error"},
});

// The name of a state.
constexpr std::string_view run_state_name(RunState state) {
  for (const auto& [s, name] : RUN_STATE_NAMES)
    if (s == state) return name;
  return {};
}

// The state of a name; none for a name no state has.
constexpr std::optional<RunState> run_state_named(std::string_view name) {
  for (const auto& [s, n] : RUN_STATE_NAMES)
    if (n == name) return s;
  return std::nullopt;
}

}  // namespace autopilot
