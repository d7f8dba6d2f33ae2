#pragma once
// The world of the end-to-end status scan, shared by its test and its
// benchmark: a session whose daily-list and stamina reads are fakes, and the
// screens of a home with a welcome popup, the lord profile, the resource
// overview and a sidebar whose town tab has two pages.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "autopilot/session.h"
#include "emu_link/detail/test_seams.h"
#include "emu_link/instances.h"
#include "emu_link/module_state.h"
#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/ocr.h"
#include "testing/sim_device.h"
#include "testing/screen_script.h"
#include "testing/sidebar_model.h"

namespace e2e {

// Why these tests cannot read the screens as the program does, or none; they
// fail then. The engine without its detection model still reads, but too
// poorly for them.
inline std::optional<std::string> ocr_unavailable() {
  const std::filesystem::path model = familiar_reforge::default_model_path();
  if (!std::filesystem::exists(model))
    return "no OCR detection model at " + model.string() + ": run tools/setup (tools/test does)";
  if (!familiar_reforge::get_ocr()) return "no OCR engine: " + familiar_reforge::ocr_error().value_or("");
  return std::nullopt;
}

// Makes `device` the MuMu instance behind window `hwnd`, its keep-alive
// setting allowing background use, so the real background channel finds it.
inline void attach_device(const testkit::SimulatedDevice& device, const std::filesystem::path& root,
                          common::Hwnd hwnd) {
  auto inst = std::make_shared<emu_link::EmulatorInstance>(root.string(), "", device.adb().string(), std::nullopt, 0,
                                                           "127.0.0.1:16384", "mumu");
  std::lock_guard<std::mutex> guard(emu_link::detail::_lock);
  emu_link::detail::_instances[hwnd] = inst;
  emu_link::detail::_keptlive_ok.insert(hwnd);
}

// The daily list and the home stamina have screens of their own; this scan
// reads the profile, the resources and the sidebar.
class ScanSession : public autopilot::SessionCore {
 public:
  using SessionCore::SessionCore;
  common::TaskResult read_daily(bool, bool) override { return {true, "今日活跃 40/100"}; }
  void read_home_stamina() override {}
};

// The screens of a home with a welcome popup, the lord profile, the resource
// overview, the daily task list and a sidebar whose town tab has two pages.
inline void describe_scan(testkit::ScreenScript& script) {
  script.screen("welcome", {{"欢迎回来", 0.5, 0.3}, {"离线收益", 0.5, 0.4}, {"确定", 0.5, 0.8}});
  script.on_tap("welcome", {0.4, 0.76, 0.6, 0.84}, "home");
  script.screen("profile", {{"领主档案", 0.5, 0.05},
                            {"玩家名称", 0.3, 0.15},
                            {"冰雪领主小明", 0.5, 0.2},
                            {"账号:12345678", 0.5, 0.25},
                            {"战力 1234.5万", 0.4, 0.75},
                            {"所在王国: 1234", 0.5, 0.85}});
  // The avatar opens the profile from both main screens, as in the game: a
  // task that leaves the game on the world map must not make it unreadable.
  script.on_tap("home", {0.04, 0.0, 0.09, 0.06}, "profile");
  script.on_tap("map", {0.04, 0.0, 0.09, 0.06}, "profile");
  script.on_key("profile", "esc", "home");
  script.screen("res", {{"资源产量", 0.4, 0.25}, {"12345", 0.7, 0.40}, {"+1.2K/小时", 0.436, 0.44}});
  script.on_tap("home", {0.65, 0.0, 0.69, 0.05}, "res");
  script.on_tap("res", {0.94, 0.26, 0.98, 0.3}, "home");
  // The game's back key closes the overview as its cross does.
  script.on_key("res", "esc", "home");
  // The task page opens on its daily tab: two cards still to do, the list
  // ends on the first screen.
  script.screen("daily", {{"每日任务", 0.5, 0.05},
                          {"下次刷新 12:00:00", 0.5, 0.12},
                          {"巨兽集结(0/2)", 0.3, 0.42},
                          {"前往", 0.85, 0.42},
                          {"采集资源(0/3)", 0.3, 0.55},
                          {"前往", 0.85, 0.55}});
  script.on_tap("home", {0.05, 0.8, 0.1, 0.84}, "daily");
  script.on_key("daily", "esc", "home");
  script.on_tap("daily", {0.93, 0.08, 0.98, 0.12}, "home");
  testkit::SidebarModel m;
  m.pages["town"] = {{{"建筑队列", 0.09, 0.26}, {"兵营", 0.3, 0.3}, {"空闲", 0.3, 0.34}},
                     {{"科技研究", 0.3, 0.3}, {"研究中 01:00:00", 0.3, 0.34}}};
  m.wild = {{"行军队列 1/3", 0.09, 0.25}, {"行军队列1", 0.3, 0.3}, {"采集中 01:00:00", 0.3, 0.34}};
  m.install(script);
  script.start("welcome");
}

}  // namespace e2e
