// The daily beast rallies: decide from what the session already knows
// whether a rally can go out, then let the beast library's runner fill the
// free march queues up to the rallies the daily list still asks for.

#include <algorithm>

#include "autopilot/chore_runners.h"
#include "autopilot/queue_march.h"
#include "autopilot/session.h"

namespace autopilot {

namespace {

bool non_empty_object(const std::optional<nlohmann::json>& j) { return j && j->is_object() && !j->empty(); }

}  // namespace

std::string rally_reason_text(std::string_view reason) {
  for (const auto& [code, text] : RALLY_REASON_TEXT)
    if (code == reason) return std::string(text);
  return std::string(reason);
}

common::TaskResult SessionCore::daily_beast() {
  if (options.beast_need && *options.beast_need <= 0) {
    result.beast_result = SessionResult::BeastResult{0, "done"};
    return {true, "每日巨兽：每日任务里巨兽集结已完成"};
  }
  const int reserve = std::max(0, options.beast_reserve.value_or(0));
  const auto fullness =
      march_queues_recently_full(options.known_march_queue, options.known_march_queue_at,
                                 options.known_wild_items.value_or(QueueItems{}), std::nullopt, 60, 30, reserve);
  if (fullness.full) {
    result.beast_result = SessionResult::BeastResult{0, "full"};
    std::string line = "每日巨兽：侧边栏/野外刚确认可用行军队列已满";
    if (fullness.detail)
      line.append("(")
          .append(std::to_string(fullness.detail->first))
          .append("/")
          .append(std::to_string(fullness.detail->second))
          .append(")");
    if (reserve > 0) line += "（已为自动加入预留 " + std::to_string(reserve) + " 队）";
    log(line + "，暂不发起集结");
    return {true, "每日巨兽：本次发起 0 次 · 队列已满"};
  }

  const RallyLink link = rally_link();
  if (!link) return {false, "每日巨兽：巨兽集结模块未接入"};
  RallyRunnerArgs args;
  args.channel = ch;
  args.params = non_empty_object(options.beast_params) ? *options.beast_params
                                                       : link.params_for(nlohmann::json::object(), nlohmann::json());
  args.log = [this](const std::string& line) { log(line); };
  args.alive = [this] { return alive(); };
  args.sleep = [this](double sec) { return sleep(sec); };
  args.on_queue = [this](const MarchCount& count) { _publish_march_queue(count); };
  args.known_capacity = options.known_march_capacity;
  args.reserve_slots = reserve;
  auto runner = link.make_runner(std::move(args));
  if (!runner) return {false, "每日巨兽：巨兽集结模块未接入"};
  runner->cleared = non_empty_object(options.beast_cleared) ? *options.beast_cleared : nlohmann::json::object();

  const RallyFill fill = runner->fill(options.beast_need);
  result.beast_result = SessionResult::BeastResult{fill.launched, fill.reason};
  // The controller keeps the cleared levels per account and reads them back here.
  options.beast_cleared = runner->cleared;
  const std::string launched = std::to_string(fill.launched);
  if (fill.reason == "stopped") return {false, "每日巨兽：已停止(本次发起 " + launched + " 次)"};
  if (fill.reason == "error" && fill.launched == 0) return {false, "每日巨兽：连续失败，稍后重试"};
  return {true, "每日巨兽：本次发起 " + launched + " 次 · " + rally_reason_text(fill.reason)};
}

}  // namespace autopilot
