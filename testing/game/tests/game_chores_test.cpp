// A chore of the hosting session on the simulated game, one at a time: the
// composed session over the real background channel and the real OCR, for
// looking at one chore's run without the program around it
// (VEXO_GAME_CHORE=auto_intel).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "../../e2e/scan_world.h"
#include "autopilot/hosting_session.h"
#include "emu_link/emu_channel.h"
#include "emu_link/module_state.h"
#include "testing/fake_clock.h"
#include "testing/game/picture_set.h"
#include "testing/game/sim_game.h"
#include "testing/temp_dir.h"

namespace {

constexpr common::Hwnd HWND = 4848;

class Session : public autopilot::HostingSession {
 public:
  using HostingSession::_chore;
  explicit Session(const autopilot::SessionArgs& a) : SessionCore(a), HostingSession(a) {}
};

TEST(GameChore, RunsTheNamedChore) {
  const char* chore = std::getenv("VEXO_GAME_CHORE");
  if (!chore) GTEST_SKIP() << "VEXO_GAME_CHORE not set";
  testkit::TempDir tmp;
  testkit::ScopedFakeClock clock;
  simgame::ScopedPictureSet pictures;
  emu_link::detail::reset_module_state();
  testkit::SimulatedDevice device(tmp.path() / "emu");
  simgame::SimGame game;
  game.install(device);
  device.start("home");
  e2e::attach_device(device, tmp.path(), HWND);
  autopilot::SessionArgs a;
  a.hwnd = HWND;
  a.log = [](const std::string& l) { std::printf("LOG %s\n", l.c_str()); };
  a.on_progress = [](const nlohmann::json& p) { std::printf("PROGRESS %s\n", p.dump().c_str()); };
  a.on_state = [](const std::string& s, const std::string& m) { std::printf("STATE %s %s\n", s.c_str(), m.c_str()); };
  a.on_queues = [](const auto&, const auto&, const auto&) {};
  a.on_claim = [](const auto&) {};
  a.on_tasks = [](const auto&) {};
  a.on_profile = [](const auto&) {};
  a.on_resources = [](const auto&) {};
  a.channel = std::make_shared<emu_link::EmuLink>(HWND, a.log, [](common::Hwnd) {
    return std::optional<common::Rect>(common::Rect{0, 0, 540, 960});
  });
  Session s(a);
  const auto r = s._chore(chore)();
  std::printf("RESULT %d %s\n", r.ok, r.message.c_str());
  std::string trail;
  for (const auto& h : device.history()) trail += h + " ";
  std::printf("TRAIL %s\n", trail.c_str());
  emu_link::detail::reset_module_state();
}

}  // namespace
