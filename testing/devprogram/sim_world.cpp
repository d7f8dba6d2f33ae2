#include "sim_world.h"

#include <iterator>
#include <mutex>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "../e2e/scan_world.h"
#include "autopilot/attack_signs.h"
#include "common/paths.h"
#include "emu_link/detail/test_seams.h"
#include "emu_link/instances.h"
#include "emu_link/module_state.h"
#include "testing/fake_tools.h"

namespace devsim {

namespace {

constexpr int DEVICE_W = 540;
constexpr int DEVICE_H = 960;
// Windows side by side, four to a row, the next row below the first.
constexpr int PER_ROW = 4;
const char* const EMULATOR_EXE = "C:\\Program Files\\Netease\\MuMuPlayer-12.0\\shell\\MuMuPlayer.exe";

// The home screen of the scan world with the red edge of an attack.
testkit::SimScreen attack_screen(const testkit::ScreenScript& script) {
  testkit::SimScreen s;
  s.name = "attack";
  for (const auto& screen : script.screens())
    if (screen.name == "home")
      for (const auto& l : screen.lines) s.labels.push_back({l.text, {l.x, l.y}, 20});
  s.paint = testkit::AttackScreens::glow;
  return s;
}

// Two characters a window, each of the world with a name and id of its own.
std::vector<testkit::SimRole> window_roles(int i) {
  static const char* const first[] = {"冰雪领主小明", "寒霜骑士大山", "北境守卫老王", "雪原游侠小雪",
                                      "霜火统帅阿龙", "寒潮斥候小林", "冰川工匠老李", "极光旗手小美"};
  static const char* const second[] = {"极地猎手阿强", "冰原法师阿珍", "风暴战将阿飞", "冻土先锋小红",
                                       "雪岭弓手阿杰", "凛冬药师阿兰", "白夜刀客阿豪", "冰湖渔夫小舟"};
  static_assert(std::size(first) == SimWorld::MAX_WINDOWS && std::size(second) == SimWorld::MAX_WINDOWS);
  const std::string n = std::to_string(i + 1);
  return {{first[i], "1234567" + n, "12,345,000"}, {second[i], "8765432" + n, n + ",765,400"}};
}

// MuMu's native capture library as the simulated windows have it, by a
// full path: Windows loads a library with its own folder searched only then.
std::optional<std::string> capture_library() {
  return common::path_utf8(std::filesystem::absolute(testkit::fake_tools_dir() / VEXO_SIM_NEMU_NAME));
}

}  // namespace

bool SimWorld::has_capture_library(int i, int windows) { return windows == 1 || i + 1 < windows; }

SimWorld::SimWorld(const std::filesystem::path& dir, int windows, int roles, bool game) {
  if (windows < 1 || windows > MAX_WINDOWS)
    throw std::invalid_argument("1 to " + std::to_string(MAX_WINDOWS) + " windows");
  if (roles < 1 || roles > MAX_ROLES) throw std::invalid_argument("1 to " + std::to_string(MAX_ROLES) + " roles");
  emu_link::detail::reset_module_state();
  for (int i = 0; i < windows; ++i) {
    SimWindow w;
    w.title = "MuMu模拟器12-" + std::to_string(i + 1);
    const auto pid = static_cast<os_bridge::wt::DWORD>(7100 + i);
    desk_->add_process(pid, EMULATOR_EXE);
    const common::Rect client{40 + 580 * (i % PER_ROW), 40 + 1040 * (i / PER_ROW), DEVICE_W, DEVICE_H};
    const common::Rect outer{client.left - 8, client.top - 31, DEVICE_W + 16, DEVICE_H + 39};
    w.hwnd = static_cast<common::Hwnd>(desk_->add_window(w.title, outer, client, pid));
    const std::filesystem::path device_dir = dir / ("emu" + std::to_string(i + 1));
    w.device = std::make_unique<testkit::SimulatedDevice>(device_dir, DEVICE_W, DEVICE_H);
    testkit::ScreenScript script;
    e2e::describe_scan(script);
    if (game) {
      simgame::GameOptions options;
      options.shade = i;
      const auto first = window_roles(i).front();
      options.name = first.name;
      options.account = first.account;
      w.game = std::make_shared<simgame::SimGame>(options);
      w.game->install(*w.device);
      w.device->start("welcome");
    } else {
      w.device->load(script, 20, i);
    }
    w.device->screen(attack_screen(script));
    w.device->on_key("attack", 4, "home");
    // The game's account has its role manager too; with one character
    // the window's first.
    if (roles > 1 || game) {
      auto list = window_roles(i);
      if (roles == 1) list.resize(1);
      w.roles = std::make_shared<testkit::RoleScreens>(list);
      w.roles->install(*w.device);
      if (w.game) {
        const auto roles_now = w.roles;
        w.game->profile_follows([roles_now](simgame::GameOptions& o) {
          const testkit::SimRole& r = roles_now->roles()[roles_now->current() % roles_now->roles().size()];
          o.name = r.name;
          o.account = r.account;
          o.power = testkit::RoleScreens::profile_power(r.power);
          o.kingdom = roles_now->kingdom();
        });
      }
    }
    w.attack = std::make_shared<testkit::AttackScreens>();
    w.attack->install(*w.device);
    // Each window is its own MuMu instance, its keep-alive allowing
    // background use, so the real background channel finds its device.
    auto inst =
        std::make_shared<emu_link::EmulatorInstance>(device_dir.string(), "", w.device->adb().string(),
                                                     has_capture_library(i, windows) ? capture_library() : std::nullopt,
                                                     i, "127.0.0.1:" + std::to_string(16384 + 32 * i), "mumu");
    {
      std::lock_guard<std::mutex> guard(emu_link::detail::_lock);
      emu_link::detail::_instances[w.hwnd] = inst;
      emu_link::detail::_keptlive_ok.insert(w.hwnd);
    }
    windows_.push_back(std::move(w));
  }
}

SimWorld::~SimWorld() {
  emu_link::detail::reset_module_state();
  windows_.clear();
}

void SimWorld::draw_attack(std::size_t i) { windows_.at(i).device->start("attack"); }

void SimWorld::glow_attack(std::size_t i, bool on) { windows_.at(i).attack->set_attacked(on); }

}  // namespace devsim
