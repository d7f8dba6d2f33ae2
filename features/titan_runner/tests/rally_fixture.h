#pragma once
// A rally runner over the scripted beast screens, on the fake clock.

#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "humanize/human_channel.h"
#include "rally_world.h"
#include "testing/fake_clock.h"
#include "testing/screen_script.h"
#include "titan_runner/rally_runner.h"

namespace rally_test {

using Json = nlohmann::json;

inline bool has_line(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}
inline int count_lines(const std::vector<std::string>& lines, const std::string& part) {
  int n = 0;
  for (const auto& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// Exact taps without pauses, so script regions can be tight.
inline std::shared_ptr<humanize::HumanChannel> exact_channel(std::shared_ptr<common::InputChannel> inner) {
  auto ch = std::make_shared<humanize::HumanChannel>(std::move(inner), [](double s) {
    common::sleep(s);
    return true;
  });
  ch->set_urgent(true);
  return ch;
}

struct RallyRig {
  testkit::ScopedFakeClock clock;
  testkit::ScreenScript script{&*clock};
  std::shared_ptr<humanize::HumanChannel> ch;
  std::vector<std::string> logs;
  std::vector<std::string> states;
  std::vector<std::pair<int, int>> queues;
  std::shared_ptr<titan_runner::RallyStats> stats = std::make_shared<titan_runner::RallyStats>();
  bool stopped = false;

  explicit RallyRig(const e2e::RallyWorld& w = {}, bool describe = true) {
    if (describe) e2e::describe_rally(script, w);
    ch = exact_channel(script.channel());
  }

  titan_runner::RallyOptions options(Json params = Json::object()) {
    titan_runner::RallyOptions o;
    o.channel = ch;
    o.params = std::move(params);
    o.log = [this](const std::string& l) { logs.push_back(l); };
    o.alive = [this] { return !stopped; };
    o.sleep = [this](double s) {
      common::sleep(s);
      return !stopped;
    };
    o.state = [this](const std::string& s) { states.push_back(s); };
    o.stats = stats;
    o.on_queue = [this](std::pair<int, int> q) { queues.push_back(q); };
    return o;
  }
  std::vector<common::FracPoint> clicks() const { return script.channel()->clicks(); }
};

}  // namespace rally_test
