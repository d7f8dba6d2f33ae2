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
using common::FracPoint;
using common::FracRegion;
using common::OcrLines;
using common::TaskResult;

struct LegionSession : LegionChoresMixin {
  explicit LegionSession(const autopilot::SessionArgs& a) : SessionCore(a), LegionChoresMixin(a) {}
};

// The script's channel with chosen captures or taps failing; each failing
// capture still moves the script, as a real one would have been taken.
struct FlakyChannel : common::InputChannel {
  FlakyChannel() : common::InputChannel(1001, {}) {}
  std::shared_ptr<testkit::ScriptedChannel> inner;
  std::function<bool()> fail_grab;
  std::function<bool(FracPoint)> fail_click;
  bool failed = false;
  std::optional<common::Rect> rect() override { return inner->rect(); }
  std::optional<common::Frame> grab() override {
    if (!failed && fail_grab && fail_grab()) {
      failed = true;
      inner->grab();
      return std::nullopt;
    }
    return inner->grab();
  }
  bool click(FracPoint p) override {
    if (fail_click && fail_click(p)) {
      failed = true;
      return false;
    }
    return inner->click(p);
  }
  bool key(const std::string& k) override { return inner->key(k); }
  bool swipe(FracPoint a, FracPoint b, double d, int s) override { return inner->swipe(a, b, d, s); }
  bool swipe_path(const std::vector<FracPoint>& p, double d) override { return inner->swipe_path(p, d); }
  void close() override { inner->close(); }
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
  // The session's input through `flaky` (over the script's channel).
  void use(const std::shared_ptr<FlakyChannel>& flaky) {
    flaky->inner = script.channel();
    s->ch = std::make_shared<humanize::HumanChannel>(flaky, [this](double sec) { return s->_wait(sec); });
  }
  // The two-tab sidebar, opened from the home screen's triangle, with `rows`.
  void sidebar(const OcrLines& rows) {
    OcrLines lines = {{"城镇", 0.168, 0.211}, {"野外", 0.471, 0.211}};
    lines.insert(lines.end(), rows.begin(), rows.end());
    script.screen("side", lines);
    script.on_tap("home", {0.0, 0.42, 0.05, 0.46}, "side");
    script.on_key("side", "esc", "home");
    script.on_tap("side", testkit::SidebarModel::CLOSE, "home");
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
