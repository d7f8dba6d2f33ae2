#pragma once
// One task row's chore of the hosting session on a simulated device that
// draws the game: the real background channel and the real OCR, as a
// hosting run has them (game_look and the game's chore tests).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "../../e2e/scan_world.h"
#include "autopilot/hosting_session.h"
#include "autopilot/task_table.h"
#include "emu_link/emu_channel.h"

namespace simgame {

struct ChoreRun {
  bool found = false;  // the table has the row
  common::TaskResult result;
};

// `root`: a folder for the device's instance record; `log` gets every line
// the chore logs and every state it reports ("STATE …").
inline ChoreRun run_chore(testkit::SimulatedDevice& device, const std::filesystem::path& root, const std::string& task,
                          const std::function<void(const std::string&)>& log) {
  struct Session : autopilot::HostingSession {
    explicit Session(const autopilot::SessionArgs& a) : SessionCore(a), HostingSession(a) {}
  };
  constexpr common::Hwnd HWND = 4848;
  e2e::attach_device(device, root, HWND);
  autopilot::SessionArgs a;
  a.hwnd = HWND;
  a.log = log;
  a.on_progress = [](const nlohmann::json&) {};
  a.on_state = [log](autopilot::RunState s, const std::string& m) {
    log("STATE " + std::string(autopilot::run_state_name(s)) + " " + m);
  };
  a.on_queues = [](const auto&, const auto&) {};
  a.on_claim = [](const auto&) {};
  a.on_tasks = [](const auto&) {};
  a.on_profile = [](const auto&) {};
  a.on_resources = [](const auto&) {};
  a.channel = std::make_shared<emu_link::EmuLink>(HWND, a.log, [](common::Hwnd) {
    return std::optional<common::Rect>(common::Rect{0, 0, 540, 960});
  });
  Session s(a);
  const autopilot::TaskFacts* row = autopilot::task_facts(task);
  if (!row) return {};
  ChoreRun out{true, row->chore(s).result};
  a.channel->close();
  return out;
}

}  // namespace simgame
