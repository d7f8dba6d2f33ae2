#pragma once
// A hosting session over the scripted sidebar, with what it published.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "autopilot/session.h"
#include "session_rig.h"
#include "testing/sidebar_model.h"

namespace autopilot::test {

using testkit::InputEvent;
using testkit::SidebarModel;

struct Published {
  int calls = 0;
  std::optional<QueueItems> town;
  QueueItems wild;
};

struct SidebarRig : SessionRig {
  Published got;
  std::vector<nlohmann::json> progress;
  // `before` adds screens and moves that take precedence over the model's.
  explicit SidebarRig(const SidebarModel& m, const std::string& start = "home",
                      const std::function<void(testkit::ScreenScript&)>& before = {}) {
    if (before) before(script);
    m.install(script);
    script.start(start);
    s->on_queues = [this](const std::optional<QueueItems>& town, const QueueItems& wild) {
      ++got.calls;
      got.town = town;
      got.wild = wild;
    };
    s->on_progress = [this](const nlohmann::json& p) { progress.push_back(p); };
  }
  int taps_in(common::FracRegion r) {
    int n = 0;
    for (const auto& e : ch().events()) {
      if (e.kind == InputEvent::Kind::Click && e.point.x >= r.x1 - 0.02 && e.point.x <= r.x2 + 0.02 &&
          e.point.y >= r.y1 - 0.02 && e.point.y <= r.y2 + 0.02) {
        ++n;
      }
    }
    return n;
  }
  int swipes() {
    const auto ev = ch().events();
    return static_cast<int>(std::count_if(ev.begin(), ev.end(), [](const InputEvent& e) {
      return e.kind == InputEvent::Kind::Swipe || e.kind == InputEvent::Kind::SwipePath;
    }));
  }
  std::optional<nlohmann::json> progress_of(const std::string& key) const {
    std::optional<nlohmann::json> v;
    for (const auto& p : progress) {
      if (p.contains(key)) v = p[key];
    }
    return v;
  }
};

}  // namespace autopilot::test
