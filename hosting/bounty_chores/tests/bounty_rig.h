#pragma once
// A session of the bounty chores over the chore rig's screen script.

#include <memory>
#include <string>

#include "bounty_chores/bounty_mixin.h"
#include "chores_rig.h"

namespace bounty_chores::test {

using autopilot::test::ChoreRig;
using common::FracPoint;
using common::OcrLines;
using common::TaskResult;

struct BountySession : BountyChoresMixin {
  explicit BountySession(const autopilot::SessionArgs& a) : SessionCore(a), BountyChoresMixin(a) {}
};

struct BountyRig : ChoreRig {
  BountySession* b = nullptr;
  BountyRig() {
    autopilot::SessionArgs a;
    a.channel = script.channel();
    a.log = [this](const std::string& m) { logs.push_back(m); };
    auto fresh = std::make_unique<BountySession>(a);
    fresh->on_progress = s->on_progress;
    b = fresh.get();
    s = std::move(fresh);
  }
  bool logged_start(const std::string& prefix) const { return logs_starting(prefix) > 0; }
  int logs_starting(const std::string& prefix) const {
    int n = 0;
    for (const auto& m : logs) n += m.rfind(prefix, 0) == 0;
    return n;
  }
  int clicks() { return static_cast<int>(ch().clicks().size()); }
  int keys(const std::string& name) {
    int n = 0;
    for (const auto& e : ch().events()) n += e.kind == testkit::InputEvent::Kind::Key && e.key == name;
    return n;
  }
  int swipes() {
    int n = 0;
    for (const auto& e : ch().events())
      n += e.kind != testkit::InputEvent::Kind::Click && e.kind != testkit::InputEvent::Kind::Key;
    return n;
  }
};

}  // namespace bounty_chores::test
