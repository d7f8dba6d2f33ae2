#pragma once
// A session of the legion chores over the chore rig's screen script.

#include <memory>
#include <string>

#include "chores_rig.h"
#include "humanize/human_channel.h"
#include "testing/sidebar_model.h"
#include "legion_chores/legion_mixin.h"

namespace legion_chores::test {

using autopilot::test::ChoreRig;
using autopilot::test::FlakyChannel;
using common::FracPoint;
using common::FracRegion;
using common::OcrLines;
using common::TaskResult;

struct LegionSession : LegionChoresMixin {
  explicit LegionSession(const autopilot::SessionArgs& a) : SessionCore(a), LegionChoresMixin(a) {}
};

struct LegionRig : ChoreRig {
  LegionSession* l = nullptr;
  LegionRig() {
    autopilot::SessionArgs a;
    a.channel = script.channel();
    a.log = [this](const std::string& m) { logs.push_back(m); };
    auto fresh = std::make_unique<LegionSession>(a);
    fresh->on_progress = s->on_progress;
    fresh->on_tasks = s->on_tasks;
    fresh->on_claim = s->on_claim;
    fresh->on_state = s->on_state;
    l = fresh.get();
    s = std::move(fresh);
  }
  // The tap on the button of a sidebar entry whose label stands at `y`.
  void on_entry(double y, const std::string& to) { script.on_tap("side", {0.55, y, 0.59, y + 0.03}, to); }
  bool logged_start(const std::string& prefix) const {
    for (const auto& m : logs)
      if (m.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::optional<nlohmann::json> last(const std::string& key) const {
    std::optional<nlohmann::json> v;
    for (const auto& p : progress)
      if (p.contains(key)) v = p[key];
    return v;
  }
};

}  // namespace legion_chores::test
