// The stamina-shortage popup, the home-screen stamina and the hand-backs of
// the intel chore for stamina and full march queues. Nothing here uses or
// buys a stamina item.

#include <algorithm>
#include <cmath>
#include <exception>

#include <fmt/format.h>

#include "autopilot/chores_daily.h"
#include "common/clock.h"
#include "scout_chores/intel_mixin.h"
#include "titan_muster/stamina.h"

namespace scout_chores {

using autopilot::parse_stamina_popup;
using autopilot::STAMINA_CLOSE;
using autopilot::STAMINA_MIN;
using autopilot::STAMINA_RESUME;

namespace {

constexpr int STAMINA_CAP = 200;
// Where the treat's reward is closed once the popup has given way.
constexpr FracPoint TREAT_REWARD_TAP{0.5, 0.85};

using common::clock_text;

// min(200, trunc(required)) when the blocked action needs more than the
// resume level; 0 otherwise.
int required_target(std::optional<double> required) {
  if (!required || !(*required > STAMINA_RESUME)) return 0;
  return static_cast<int>(std::min<double>(STAMINA_CAP, std::trunc(*required)));
}

}  // namespace

std::optional<std::string> HostingIntelMixin::_handle_stamina_popup(const OcrLines& lines,
                                                                    std::optional<double> required_stamina) {
  const auto info = parse_stamina_popup(lines);
  if (!info.open) return std::nullopt;
  if (info.stamina) on_progress({{"stamina", *info.stamina}, {"stamina_at", common::now()}});
  if (info.treat_claim) {
    log("体力：丰盛的招待可领取，领取");
    if (ch->click(*info.treat_claim) && settle(0.9)) {
      const OcrLines fresh = ocr().value_or(OcrLines{});
      if (!fresh.empty() && !parse_stamina_popup(fresh).open) {
        static_cast<void>(ch->click(TREAT_REWARD_TAP));
        static_cast<void>(sleep(0.6));
      }
      static_cast<void>(_close_stamina_popup());
      on_progress({{"stamina_wait_until", 0}, {"stamina_resume_target", 0}});
      return std::string("claimed");
    }
  }
  const long long wait = autopilot::stamina_wait_seconds(
      info.stamina,
      info.treat_seconds ? std::optional<double>(static_cast<double>(*info.treat_seconds)) : std::nullopt);
  stamina_wait = wait;
  int target = required_target(required_stamina);
  if (!target && info.stamina && *info.stamina >= STAMINA_RESUME)
    target = std::min(STAMINA_CAP, *info.stamina + STAMINA_MIN);
  const double now = common::now();
  nlohmann::json record = {
      {"stamina_wait_until", now + static_cast<double>(wait)},
      {"stamina_treat_seconds", info.treat_seconds ? nlohmann::json(*info.treat_seconds) : nlohmann::json(nullptr)}};
  if (target > 0) record["stamina_resume_target"] = target;
  on_progress(record);
  log("体力不足(" + (info.stamina ? std::to_string(*info.stamina) : std::string("?")) + ")，情报/宠物派遣不做了，等 " +
      clock_text(common::now() + static_cast<double>(wait)) + " 丰盛的招待，或宠物技能「心灵伴侣」可用后再做");
  static_cast<void>(_close_stamina_popup());
  return std::string("wait");
}

bool HostingIntelMixin::_close_stamina_popup() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!ch->click(STAMINA_CLOSE) && !ch->key("esc")) return false;
    static_cast<void>(sleep(0.6));
    if (!parse_stamina_popup(ocr().value_or(OcrLines{})).open) return true;
    static_cast<void>(ch->key("esc"));
  }
  return false;
}

std::optional<int> HostingIntelMixin::read_home_stamina(const std::optional<OcrLines>& given) {
  const OcrLines lines = given ? *given : home_lines().value_or(OcrLines{});
  std::optional<int> value = titan_muster::read_stamina(lines);
  for (int retry = 0; retry < 3 && !value; ++retry) {
    if (!sleep(0.6)) break;
    value = titan_muster::read_stamina(ocr().value_or(OcrLines{}));
  }
  if (!value) {
    try {
      if (auto frame = ch->grab()) {
        value = titan_muster::read_stamina_crop(*frame);
        if (value) log("体力：整帧识别失败，放大体力区域后读到 " + std::to_string(*value));
      }
    } catch (const autopilot::HostingDeferred&) {
      throw;
    } catch (const std::exception& e) {
      // A failed enlargement is only an unread stamina.
      log(std::string("体力放大识别失败：") + e.what());
      value.reset();
    }
  }
  if (!value) {
    log("体力未读到(主界面左上角)");
    return std::nullopt;
  }
  const double now = common::now();
  nlohmann::json record = {{"stamina", *value}, {"stamina_at", now}};
  if (*value >= STAMINA_MIN)
    record["stamina_wait_until"] = 0;
  else
    record["stamina_wait_until"] =
        now + std::max(0.0, static_cast<double>(STAMINA_RESUME - *value) / autopilot::STAMINA_REGEN_PER_HOUR * 3600.0);
  on_progress(record);
  log("体力: " + std::to_string(*value));
  return value;
}

bool HostingIntelMixin::_intel_stamina_stop(const OcrLines& lines, std::optional<double> required_stamina) {
  std::optional<std::string> outcome = _handle_stamina_popup(lines, required_stamina);
  if (!outcome) {
    stamina_wait = autopilot::stamina_wait_seconds(std::nullopt, std::nullopt);
    nlohmann::json record = {{"stamina_wait_until", common::now() + static_cast<double>(stamina_wait)}};
    if (const int target = required_target(required_stamina)) record["stamina_resume_target"] = target;
    on_progress(record);
    outcome = "wait";
  }
  _intel_stamina = outcome;
  _intel_action_reason = *outcome == "wait" ? "体力不足，不自动购买" : "已领取丰盛的招待";
  log("情报：" + _intel_action_reason);
  return false;
}

void HostingIntelMixin::_intel_stamina_defer(const std::string& kind) {
  if (!_intel_stamina || _intel_stamina->empty()) return;
  const std::string state = *_intel_stamina;
  _intel_stamina.reset();
  if (!back_home()) return;
  if (state == "claimed") throw autopilot::HostingDeferred("体力：已领取丰盛的招待，稍后继续情报", 5);
  throw autopilot::HostingDeferred("体力不足，" + kind + "先不做，等丰盛的招待/心灵伴侣",
                                   static_cast<double>(stamina_wait));
}

common::TaskResult HostingIntelMixin::_intel_queue_defer(const std::string& reason) {
  if (!alive()) return {false, "已停止"};
  throw autopilot::HostingDeferred(reason + "，行军队列已满，5分钟后重试情报", 300);
}

}  // namespace scout_chores
