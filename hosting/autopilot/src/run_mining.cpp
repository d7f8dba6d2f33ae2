// The mining mode: one round of the account's gathering worker, with the
// time the next march queue is expected to be free sent to the controller.
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "autopilot/hosting_session.h"
#include "common/clock.h"
#include "common/text.h"
#include "common/countdown.h"

namespace autopilot {
namespace {

// A gathering march still has to walk home once its countdown ends.
constexpr double MARCH_BACK_SEC = 45.0;
constexpr const char* MINING_KICKED = "采矿：账号在其他设备登录，已被强制下线";

nlohmann::json deadline(const std::optional<double>& at) {
  return {{"mining_deadline", at ? nlohmann::json(*at) : nlohmann::json(nullptr)}};
}

// When the next march queue is expected to be free, from the wild entries
// with a countdown; marches on their way out count only when nothing else does.
std::optional<double> expected_free_at(const QueueItems& wild, double now) {
  std::vector<double> outward, others;
  for (const auto& item : wild) {
    const auto secs = common::_queue_seconds(item.status);
    if (!secs || *secs <= 0) continue;
    const std::string text = item.group + item.name + item.status;
    const bool marching_out = common::contains(text, "前往");
    const bool returning = common::contains(text, "返回") || common::contains(text, "返程");
    const double t = static_cast<double>(*secs) + (marching_out || returning ? 0.0 : MARCH_BACK_SEC);
    (marching_out ? outward : others).push_back(t);
  }
  const auto& pool = others.empty() ? outward : others;
  if (pool.empty()) return std::nullopt;
  return now + *std::min_element(pool.begin(), pool.end());
}

}  // namespace

void HostingSession::run_mining() {
  on_state(RunState::running, "托管 · 采矿监控与补队…");
  if (!mining_worker) throw std::runtime_error("采矿：没有采矿工作器");
  if (!mining_allowed) throw std::runtime_error("采矿：没有设置派队许可");
  MiningWorker& w = *mining_worker;
  w.channel = ch;
  w.hwnd = ch ? ch->hwnd() : common::Hwnd{0};
  w.alive_fn = [this] { return alive(); };
  w.launch_allowed = mining_allowed;
  // No reserve from the controller keeps no slot free, as the chores' own default does.
  w.reserve_slots = mining_reserve ? mining_reserve() : legion_chores::LegionChoresMixin::mining_reserve();
  w.log = log;

  if (!back_home()) {
    finish_quiet({false, result.kicked_offline ? std::string(KICKED_OFFLINE_TEXT) : "采矿前未确认主界面"});
    return;
  }
  auto [town, wild] = read_queues(false);
  (void)town;
  w.wild_scanned_at = common::now();
  w.wild_items = std::move(wild);
  const auto expected = expected_free_at(w.wild_items, w.wild_scanned_at);
  on_progress(deadline(expected));

  const int before = w.stats.launched;
  w.step(mining_allowed());
  // As the round came back: a stop on the way home leaves its login
  // elsewhere an error.
  const bool stopped_in_round = cancelled.load();
  const int sent = w.stats.launched - before;

  const double now = common::now();
  if (w.live_next_free_at && *w.live_next_free_at > now) {
    on_progress(deadline(w.live_next_free_at));
  } else if (sent > 0) {
    std::optional<double> earliest;
    for (double t : w.stats.finish_at.value_or(std::vector<double>{})) {
      if (t > now && (!earliest || t < *earliest)) earliest = t;
    }
    on_progress(deadline(earliest));
  } else if (expected && *expected <= now) {
    on_progress(deadline(std::nullopt));
  }

  if (w.kicked_offline) {
    result.kicked_offline = true;
    log(MINING_KICKED);
    back_home();
    finish_quiet({false, MINING_KICKED}, stopped_in_round);
    return;
  }
  if (!w.stats.state) throw std::runtime_error("采矿：工作器没有给出状态");
  const std::string& state = *w.stats.state;
  std::string summary;
  if (sent != 0) {
    summary = "本轮已确认派出 " + std::to_string(sent) + " 队 · " + state;
  } else if (w.queue_full && !w.queue_unreadable) {
    summary = "本轮无需补队 · " + state;
  } else {
    summary = "本轮未确认新派队伍 · " + state;
  }
  log("托管采矿：" + summary);
  const bool home = back_home();
  if (home) {
    _publish_world_march_count();
    if (w.queue_unreadable) throw HostingDeferred(summary, 30.0);
  }
  if (!home && result.kicked_offline) {
    finish_quiet({false, MINING_KICKED});
    return;
  }
  finish_quiet(home ? common::TaskResult{true, summary} : common::TaskResult{false, "采矿后未确认主界面"});
}

}  // namespace autopilot
