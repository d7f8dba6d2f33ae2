#pragma once
// A session of the intel mixin over the chore rig's screen script.

#include <memory>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "chores_rig.h"
#include "common/paths.h"
#include "scout_chores/intel_mixin.h"
#include "side_chores/detail/town_hud.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace scout_chores::test {

using autopilot::test::ChoreRig;

class IntelSession : public HostingIntelMixin {
 public:
  explicit IntelSession(const autopilot::SessionArgs& a) : SessionCore(a), HostingIntelMixin(a) {}
  using HostingIntelMixin::_cancel_intel_exit_prompt;
  using HostingIntelMixin::_intel_recall_checks;
  using HostingIntelMixin::_intel_recall_mutex;
  using HostingIntelMixin::_visit_intel_marker;
};

// The three intel pictures, each a pattern no scripted screen draws, so that
// a run looks for them and finds none unless a test paints one.
inline void write_intel_pictures(const std::filesystem::path& dir) {
  const testkit::Color colours[] = {{250, 0, 250}, {0, 250, 250}, {250, 250, 0}};
  int i = 0;
  for (const char* name : {INTEL_BUTTON_PICTURE, INTEL_DONE_PICTURE, INTEL_EXPERT_PICTURE}) {
    common::Frame p = testkit::blank(24, 24, colours[i++]);
    testkit::fill(p, {0.0, 0.0, 0.5, 0.5}, testkit::Color(10, 10, 10));
    testkit::fill(p, {0.5, 0.5, 1.0, 1.0}, testkit::Color(240, 240, 240));
    cv::imwrite(common::path_utf8(dir / name), p);
  }
}

struct IntelRig : ChoreRig {
  IntelSession* intel = nullptr;
  // The chores' assets folder of the rig, with the intel pictures in it.
  testkit::TempDir pictures;

  IntelRig() {
    write_intel_pictures(pictures.path());
    side_chores::detail::set_town_assets_dir(pictures.path());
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
  ~IntelRig() { side_chores::detail::set_town_assets_dir(std::nullopt); }
  IntelRig(const IntelRig&) = delete;
  IntelRig& operator=(const IntelRig&) = delete;
  IntelSession& i() { return *intel; }
  // The assets folder as the Windows package leaves it: without `name`.
  void remove_picture(const std::string& name) { std::filesystem::remove(pictures.path() / name); }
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
