#pragma once
// The crystal lab and the war academy over the screen script: a navigator
// that walks straight into a scripted building, crop reads that give a
// screen's counters, and diagnostics kept in a folder of the test's own.

#include <memory>
#include <string>
#include <utility>

#include "autopilot/town_router.h"
#include "borough_rig.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace borough_chores::test {

// Enters every building by showing the screen the test named for it.
struct ScriptRouter : autopilot::TownRouter {
  testkit::ScreenScript& script;
  std::string to;
  bool ok = true;
  std::vector<std::string> keys;
  // The tap into the building, made through the session like a real route's.
  std::function<bool()> tap;
  ScriptRouter(testkit::ScreenScript& s, std::string screen) : script(s), to(std::move(screen)) {}
  std::pair<bool, std::string> go(const std::string& key) override {
    keys.push_back(key);
    if (!ok) return {false, "建筑导航：没有「" + key + "」的路线，请先标定"};
    if (tap && !tap()) return {false, "建筑导航：点击失败"};
    script.go(to);
    return {true, "建筑导航：已进入" + key};
  }
  std::pair<std::optional<common::FracPoint>, std::string> locate(const std::string& key) override {
    return {std::nullopt, "建筑导航：不移到「" + key + "」"};
  }
};

struct LabRig : BoroughRig {
  testkit::TempDir diag;
  testkit::ScopedEnv env{"LOCALAPPDATA", diag.path().string()};
  ScriptRouter* router = nullptr;

  explicit LabRig(const std::string& building) {
    // Every crop of a screen reads that screen's counter lines.
    script.set_band({0.0, 0.0, 1.0, 1.0});
    auto r = std::make_unique<ScriptRouter>(script, building);
    router = r.get();
    router->tap = [this] { return s->ch->click({0.45, 0.5}); };
    s->_borough_router = std::move(r);
  }
  // A screen whose crop reads give `counter` (none: no counter read).
  void page(const std::string& name, OcrLines lines, const std::string& counter = "", testkit::Painter paint = {}) {
    testkit::Screen sc;
    sc.name = name;
    sc.lines = std::move(lines);
    if (!counter.empty()) sc.band_lines = {{counter, 0.5, 0.5}};
    sc.paint = std::move(paint);
    script.screen(std::move(sc));
  }
  // Stops the session as soon as `name` shows.
  void stop_on(const std::string& name) {
    script.on_enter([this, name](const std::string& entered) {
      if (entered == name) s->stop();
    });
  }
  bool saw(const std::string& name) const {
    for (const auto& h : script.history())
      if (h == name) return true;
    return false;
  }
  int logged_count(const std::string& prefix) const {
    int n = 0;
    for (const auto& m : logs) n += m.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

}  // namespace borough_chores::test
