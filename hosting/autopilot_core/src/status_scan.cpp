// The account status scan: what hosting reads first of an account and again
// on every full refresh. The steps publish what they read themselves; the
// scan only orders them, reports progress and sums up.
#include <string>
#include <vector>

#include "autopilot/queue_march.h"
#include "autopilot/session.h"
#include "common/text.h"

namespace autopilot {

common::TaskResult SessionCore::_scan_account() {
  std::vector<std::string> errors;
  on_state(RunState::running, "第一步 · 清理登录弹窗…");
  const auto popups = dismiss_popups();
  log(popups.message);
  if (!popups.ok) return popups;
  read_home_stamina();

  on_state(RunState::running, "第一步 · 读取领主档案…");
  // Without the profile the scan cannot tell which account is shown, so the
  // later steps only read and do not act on it.
  const bool profile_ok = read_profile().has_value();
  if (profile_ok) {
    log("第一步完成");
  } else {
    errors.emplace_back("领主档案");
  }

  on_state(RunState::running, "第二步 · 读取资源总览…");
  if (read_resources()) {
    log("第二步完成");
  } else {
    errors.emplace_back("资源总览");
  }

  on_state(RunState::running, "第三步 · 读取城镇/野外队列…");
  const bool opportunities = profile_ok && options.check_town_opportunities.value_or(true);
  const auto [town, wild] = read_queues(true, opportunities);
  if (town.empty() && wild.empty()) {
    errors.emplace_back("队列");
  } else {
    log("第三步完成: 城镇 " + std::to_string(town.size()) + " 项 / 野外 " + wild_summary(wild));
  }

  on_state(RunState::running, "第四步 · 首次扫描每日任务列表…");
  // The controller's test may hang on what the profile just made known
  // (the account's game id), so it is asked here and not before the scan.
  bool claim = false;
  if (profile_ok) claim = options.daily_auto_claim_test ? options.daily_auto_claim_test() : options.daily_auto_claim;
  const auto daily = read_daily(claim, true);
  if (daily.ok) {
    log("第四步完成: " + daily.message);
  } else {
    errors.emplace_back("每日任务扫描");
  }

  if (errors.empty()) return {true, "账号状态扫描完成，已返回主界面"};
  return {false, "部分步骤未完成: " + common::join(errors, "、")};
}

void SessionCore::read_home_stamina() {}

}  // namespace autopilot
