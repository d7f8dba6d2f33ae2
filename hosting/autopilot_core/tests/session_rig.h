#pragma once
// A session core over a screen script on the fake clock.

#include <memory>
#include <string>
#include <vector>

#include "autopilot/session.h"
#include "common/clock.h"
#include "testing/fake_clock.h"
#include "testing/screen_script.h"

namespace autopilot::test {

inline common::OcrLines home_rows() { return {{"联盟", 0.5, 0.95}, {"野外", 0.9, 0.95}}; }
inline common::OcrLines map_rows() { return {{"联盟", 0.5, 0.95}, {"城镇", 0.9, 0.95}}; }

struct SessionRig {
  testkit::ScopedFakeClock clock;
  testkit::ScreenScript script{&*clock};
  std::vector<std::string> logs;
  std::unique_ptr<SessionCore> s;

  explicit SessionRig(std::shared_ptr<testkit::ScriptedChannel> channel = {})
      : script(&*clock, 540, 960, std::move(channel)) {
    SessionArgs a;
    a.channel = script.channel();
    a.log = [this](const std::string& m) { logs.push_back(m); };
    s = std::make_unique<SessionCore>(std::move(a));
  }
  bool logged(const std::string& m) const {
    for (const auto& l : logs)
      if (l == m) return true;
    return false;
  }
  testkit::ScriptedChannel& ch() { return *script.channel(); }
};

}  // namespace autopilot::test
