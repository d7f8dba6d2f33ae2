#pragma once
// A session of the borough chores over the chore rig's screen script.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "borough_chores/borough_mixin.h"
#include "chores_rig.h"
#include "humanize/human_channel.h"
#include "testing/sidebar_model.h"

namespace borough_chores::test {

using autopilot::test::ChoreRig;
using autopilot::test::FlakyChannel;
using common::FracPoint;
using common::FracRegion;
using common::OcrLines;
using common::TaskResult;

struct BoroughSession : BoroughChoresMixin {
  explicit BoroughSession(const autopilot::SessionArgs& a) : SessionCore(a), BoroughChoresMixin(a) {}
  // Where the stamina can shows on the current frame; none: no can.
  std::function<std::optional<FracPoint>()> can_at;
  std::optional<FracPoint> _find_supply_can(const common::Frame&) override { return can_at ? can_at() : std::nullopt; }
};

struct BoroughRig : ChoreRig {
  BoroughSession* b = nullptr;
  int queue_reports = 0;
  // The town list of the last report.
  std::optional<autopilot::QueueItems> reported_town;
  BoroughRig() {
    autopilot::SessionArgs a;
    a.channel = script.channel();
    a.log = [this](const std::string& m) { logs.push_back(m); };
    auto fresh = std::make_unique<BoroughSession>(a);
    fresh->on_progress = s->on_progress;
    fresh->on_queues = [this](const std::optional<autopilot::QueueItems>& town, const autopilot::QueueItems&) {
      ++queue_reports;
      reported_town = town;
    };
    b = fresh.get();
    s = std::move(fresh);
  }
  // The tap on the button of a sidebar entry whose label stands at `y`.
  void on_entry(const std::string& from, double y, const std::string& to) {
    script.on_tap(from, {0.55, y, 0.59, y + 0.03}, to);
  }
  bool logged_start(const std::string& prefix) const {
    for (const auto& m : logs)
      if (m.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

}  // namespace borough_chores::test
