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

// The script's channel with chosen taps failing.
struct FlakyChannel : common::InputChannel {
  FlakyChannel() : common::InputChannel(1001, {}) {}
  std::shared_ptr<testkit::ScriptedChannel> inner;
  std::function<bool(FracPoint)> fail_click;
  std::optional<common::Rect> rect() override { return inner->rect(); }
  std::optional<common::Frame> grab() override { return inner->grab(); }
  bool click(FracPoint p) override { return fail_click && fail_click(p) ? false : inner->click(p); }
  bool key(const std::string& k) override { return inner->key(k); }
  bool swipe(FracPoint a, FracPoint b, double d, int s) override { return inner->swipe(a, b, d, s); }
  bool swipe_path(const std::vector<FracPoint>& p, double d) override { return inner->swipe_path(p, d); }
  void close() override { inner->close(); }
};

struct BoroughRig : ChoreRig {
  BoroughSession* b = nullptr;
  int queue_reports = 0;
  BoroughRig() {
    autopilot::SessionArgs a;
    a.channel = script.channel();
    a.log = [this](const std::string& m) { logs.push_back(m); };
    auto fresh = std::make_unique<BoroughSession>(a);
    fresh->on_progress = s->on_progress;
    fresh->on_queues = [this](const std::optional<autopilot::QueueItems>&, const autopilot::QueueItems&,
                              const autopilot::QueueCoverage&) { ++queue_reports; };
    b = fresh.get();
    s = std::move(fresh);
  }
  void use(const std::shared_ptr<FlakyChannel>& flaky) {
    flaky->inner = script.channel();
    s->ch = std::make_shared<humanize::HumanChannel>(flaky, [this](double sec) { return s->_wait(sec); });
  }
  // The two-tab sidebar, opened from the home screen's triangle, with `rows`.
  void sidebar(const OcrLines& rows) {
    OcrLines lines = {{"城镇", 0.168, 0.211}, {"野外", 0.471, 0.211}};
    lines.insert(lines.end(), rows.begin(), rows.end());
    script.screen("side", lines);
    script.on_tap("home", testkit::SidebarModel::TRIANGLE, "side");
    script.on_key("side", "esc", "home");
    script.on_tap("side", testkit::SidebarModel::CLOSE, "home");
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
