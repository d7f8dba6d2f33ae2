// The daily wandering-merchant purchases: the session prepares the home
// screen and the OCR engine, the shop library's runner does the buying and
// says whether the day's purchases are finished.

#include "autopilot/chore_runners.h"
#include "autopilot/session.h"
#include "common/json_values.h"
#include "familiar_reforge/ocr.h"

namespace autopilot {

namespace {

long long count_of(const nlohmann::json& stats, const char* key) {
  if (!stats.contains(key)) return 0;
  return common::json_int(stats[key]).value_or(0);
}

std::string stop_message(const nlohmann::json& stats) {
  if (stats.contains("stop_msg") && stats["stop_msg"].is_string()) return stats["stop_msg"].get<std::string>();
  return "";
}

}  // namespace

common::TaskResult SessionCore::market_runner_daily() {
  result.shopbuy_result.reset();
  const MerchantLink link = merchant_link();
  if (!link) return {false, "游荡刷高迁：商店模块未接入"};
  const ShopBuyConfig config = link.normalize_config(options.shopbuy_config.value_or(nlohmann::json()));
  if (!config.buy_teleport && !config.buy_commander_exp) return {true, "游荡刷高迁：未勾选任何购买项，跳过"};
  if (!back_home())
    return {false, result.kicked_offline ? "账号在其他设备登录，已被强制下线" : "游荡刷高迁前未确认主界面"};
  if (!familiar_reforge::get_ocr())
    return {false, "游荡刷高迁：文字识别未就绪（" + familiar_reforge::ocr_error().value_or("") + "）"};

  MerchantRunnerArgs args;
  args.grab = [this] { return ch->grab(); };
  args.click = [this](FracPoint p) { return ch->click(p); };
  args.log = [this](const std::string& line) { log(line); };
  args.is_active = [this] { return alive(); };
  args.sleep_fn = [this](double sec) { return sleep(sec); };
  args.is_slow_backend = _is_mac_adb_channel();
  auto runner = link.make_runner(std::move(args));
  if (!runner) return {false, "游荡刷高迁：商店模块未接入"};
  const auto got = runner->run({config.buy_teleport, config.buy_commander_exp, config.diamond_refresh_tier});
  const nlohmann::json stats = (got && got->is_object()) ? *got : nlohmann::json::object();
  result.shopbuy_result = stats;

  if (alive()) static_cast<void>(back_home());
  if (!alive()) return {false, "游荡刷高迁：已停止"};
  if (result.kicked_offline) return {false, "账号在其他设备登录，已被强制下线"};
  const std::string stop_msg = stop_message(stats);
  const bool completed = stats.contains("completed") && common::json_truthy(stats["completed"]);
  if (!completed) return {false, "游荡刷高迁：" + (stop_msg.empty() ? std::string("未完成，稍后重试") : stop_msg)};
  const std::string detail = "高迁 " + std::to_string(count_of(stats, "teleports")) + " 个 · 统帅经验 " +
                             std::to_string(count_of(stats, "commander_exp")) + " 次 · 资源兑换 " +
                             std::to_string(count_of(stats, "resource_buys")) + " 次";
  return {true, "游荡刷高迁：" + (stop_msg.empty() ? std::string("完成") : stop_msg) + "（" + detail + "）"};
}

}  // namespace autopilot
