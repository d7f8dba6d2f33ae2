// The follow-ups of the tasks that do more after their chore (beast, pets,
// intel, donation), the sidebar recheck and the bear hunt modes.
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "autopilot/hosting_session.h"
#include "autopilot/queue_march.h"

namespace autopilot {
namespace {

std::mutex factory_mutex;
BearRunnerFactory bear_factory;

BearRunnerFactory current_bear_factory() {
  std::lock_guard<std::mutex> lock(factory_mutex);
  return bear_factory;
}

}  // namespace

void set_bear_runner_factory(BearRunnerFactory factory) {
  std::lock_guard<std::mutex> lock(factory_mutex);
  bear_factory = std::move(factory);
}

bool bear_runner_factory_installed() { return static_cast<bool>(current_bear_factory()); }

void HostingSession::run_bear(bool prep) {
  const auto factory = current_bear_factory();
  if (!factory) throw std::runtime_error("打熊模块未接入");
  ursa_raider = factory(*this, options.bear_cfg.value_or(nlohmann::json::object()));
  if (!ursa_raider) throw std::runtime_error("打熊模块没有给出执行器");
  common::TaskResult r;
  if (prep) {
    on_state(RunState::running, "打熊低保 · 开场前确认空闲队列…");
    r = ursa_raider->prepare();
  } else {
    on_state(RunState::running, "打熊低保 · 盯集结页…");
    r = ursa_raider->run();
  }
  finish(r);
}

// An absent record counts as an empty one.
bool HostingSession::_beast_launched() const { return result.beast_result && result.beast_result->launched > 0; }

void HostingSession::marches_after_beast() {
  if (alive() && back_home()) {
    _publish_world_march_count();
    if (_beast_launched()) read_home_stamina();
  }
}

void HostingSession::stamina_after_pets(const common::TaskResult& r) {
  if (r.ok && alive() && back_home()) read_home_stamina();
}

void HostingSession::home_after_intel(const common::TaskResult& r) {
  // Keep the screen of the failure before the way home replaces it.
  if (!r.ok && !result._error_snapshot) _capture_error_snapshot();
  if (alive() && back_home()) {
    read_home_stamina();
    _publish_world_march_count();
  }
}

void HostingSession::claim_after_donation() {
  if (!alive()) return;
  on_state(RunState::running, "托管 · 捐献后领取每日奖励…");
  const auto claim = claim_daily_rewards();
  log(claim.message);
  if (!claim.ok) {
    on_tasks(nlohmann::json::array());
    log("捐献后每日任务读取失败，清除旧任务进度，等待下次全量扫描");
  }
}

void HostingSession::run_sidebar() {
  on_state(RunState::running, "托管 · 复扫侧边栏状态…");
  common::TaskResult r;
  if (!back_home()) {
    r = {false, result.kicked_offline ? std::string(KICKED_OFFLINE_TEXT) : "侧边栏复扫前无法返回主界面"};
  } else {
    read_home_stamina();
    // An empty set of pages to read again asks for the wild tab alone.
    const bool wild_only = options.recheck_pages && options.recheck_pages->empty();
    const auto [town, wild] = read_queues(!wild_only);
    r = {!town.empty() || !wild.empty(),
         "侧边栏复扫完成：城镇 " + std::to_string(town.size()) + " 项 / 野外 " + wild_summary(wild)};
  }
  finish(r);
}

}  // namespace autopilot
