#pragma once
// The chore rig with a session of the alliance mixin, and the alliance
// screens the flow tests share.

#include <memory>
#include <string>

#include "chores_rig.h"
#include "guild_chores/alliance_mixin.h"
#include "testing/synthetic.h"

namespace guild_chores::test {

using autopilot::test::ChoreRig;
using common::FracPoint;
using common::FracRegion;
using common::OcrLines;
using common::TaskResult;

class GuildSession : public HostingAllianceMixin {
 public:
  explicit GuildSession(const autopilot::SessionArgs& a) : SessionCore(a), HostingAllianceMixin(a) {}
  using HostingAllianceMixin::_claim_chest_tab;
  using HostingAllianceMixin::_claim_incentive_page;
  using HostingAllianceMixin::_enter_alliance_page;
  using HostingAllianceMixin::_open_thumb_tech;
  using HostingAllianceMixin::_try_open_donate_tech;
};

struct GuildRig : ChoreRig {
  GuildSession* g = nullptr;

  GuildRig() {
    autopilot::SessionArgs a;
    a.channel = script.channel();
    a.log = [this](const std::string& m) { logs.push_back(m); };
    a.on_progress = [this](const nlohmann::json& p) { progress.push_back(p); };
    a.on_tasks = [this](const nlohmann::json& t) { tasks.push_back(t); };
    a.on_state = [this](autopilot::RunState st, const std::string& m) {
      states.emplace_back(autopilot::run_state_name(st), m);
    };
    auto session = std::make_unique<GuildSession>(a);
    g = session.get();
    s = std::move(session);
  }
  int keys(const std::string& k) {
    int n = 0;
    for (const auto& key : ch().keys()) n += key == k;
    return n;
  }
};

inline const FracPoint BTN_ALLIANCE = autopilot::SessionCore::BTN_ALLIANCE;

// The alliance page: title at the top, chest and tech entries, the incentive button.
inline OcrLines alliance_rows() {
  return {{"联盟", 0.3, 0.05}, {"联盟宝箱", 0.73, 0.55}, {"联盟科技", 0.73, 0.7}, {"激励", 0.515, 0.95}};
}

// The incentive button's chest badge: half white bubble, half orange chest.
inline void paint_incentive_badge(common::Frame& f) {
  const FracRegion b = autopilot::SessionCore::INCENTIVE_BADGE_BOX;
  const double mid = (b.x1 + b.x2) / 2.0;
  testkit::fill(f, {b.x1, b.y1, mid, b.y2}, testkit::Color(255, 255, 255));
  testkit::fill(f, {mid, b.y1, b.x2, b.y2}, testkit::Color(0, 128, 255));
}

}  // namespace guild_chores::test
