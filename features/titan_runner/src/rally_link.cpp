#include "titan_runner/rally_link.h"

#include "autopilot/chore_runners.h"
#include "titan_runner/rally_params.h"
#include "titan_runner/rally_runner.h"

namespace titan_runner {

void install_rally_link() {
  autopilot::RallyLink link;
  link.params_for = [](const nlohmann::json& settings, const nlohmann::json& account) {
    return params_for(settings, account);
  };
  link.make_runner = [](autopilot::RallyRunnerArgs a) -> std::unique_ptr<autopilot::RallyRunner> {
    RallyOptions o;
    o.channel = std::move(a.channel);
    o.params = std::move(a.params);
    o.log = std::move(a.log);
    o.alive = std::move(a.alive);
    o.sleep = std::move(a.sleep);
    o.stats = std::make_shared<RallyStats>(a.stats.is_object() ? a.stats : nlohmann::json::object());
    if (a.on_queue) o.on_queue = [q = std::move(a.on_queue)](std::pair<int, int> count) { q(count); };
    o.known_capacity = a.known_capacity;
    o.reserve_slots = a.reserve_slots;
    return std::make_unique<RallyRunner>(std::move(o));
  };
  autopilot::set_rally_link(std::move(link));
}

}  // namespace titan_runner
