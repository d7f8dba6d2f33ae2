#pragma once
// A session of the intel mixin over the chore rig's screen script.

#include <memory>
#include <string>

#include "chores_rig.h"
#include "scout_chores/intel_mixin.h"

namespace scout_chores::test {

using autopilot::test::ChoreRig;

class IntelSession : public HostingIntelMixin {
 public:
  explicit IntelSession(const autopilot::SessionArgs& a) : SessionCore(a), HostingIntelMixin(a) {}
  using HostingIntelMixin::_cancel_intel_exit_prompt;
  using HostingIntelMixin::_intel_next_page_seen;
  using HostingIntelMixin::_intel_recall_checks;
  using HostingIntelMixin::_intel_recall_mutex;
  using HostingIntelMixin::_visit_intel_marker;
};

struct IntelRig : ChoreRig {
  IntelSession* intel = nullptr;

  IntelRig() {
    autopilot::SessionArgs a;
    a.channel = script.channel();
    a.log = [this](const std::string& m) { logs.push_back(m); };
    auto fresh = std::make_unique<IntelSession>(a);
    fresh->on_progress = s->on_progress;
    fresh->on_tasks = s->on_tasks;
    fresh->on_claim = s->on_claim;
    fresh->on_state = s->on_state;
    intel = fresh.get();
    s = std::move(fresh);
  }
  IntelSession& i() { return *intel; }
  bool logged_part(const std::string& part) const {
    for (const auto& l : logs)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// The intel map: its title, plus whatever else.
inline common::OcrLines intel_map(common::OcrLines more = {}) {
  common::OcrLines l = {{"情报", 0.5, 0.04}};
  l.insert(l.end(), more.begin(), more.end());
  return l;
}

}  // namespace scout_chores::test
