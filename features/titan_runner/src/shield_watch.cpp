// Attack protection while a worker rallies or waits: a cheap look at most once
// per protection interval, and the session's protection flow when the red
// alarm or the incoming badge shows.

#include <sstream>

#include "autopilot/shield_settings.h"
#include "autopilot/attack_signs.h"
#include "autopilot/recognition.h"
#include "common/clock.h"
#include "humanize/human_channel.h"
#include "titan_runner/titan_worker.h"

namespace titan_runner {
namespace {

constexpr const char* DEFAULT_KEY = "__default__";
constexpr const char* HANDLING = "自动开罩/防撞：处理来袭…";

std::string check_key(const TitanRunner& w) {
  if (auto k = w.running_key(); k && !k->empty()) return *k;
  if (auto k = w.current(); k && !k->empty()) return *k;
  return DEFAULT_KEY;
}

bool wanted(const Json& settings) {
  return settings.value("enabled", false) &&
         (settings.value("shield_city", false) || settings.value("recall_mine", false));
}

double quiet_end(const TitanRunner& w, const std::string& key) {
  const auto it = w._shield_quiet.find(key);
  return it == w._shield_quiet.end() ? 0.0 : it->second;
}

std::string identity(const TitanRunner& w) {
  std::ostringstream s;
  s << "titan_runner:" << static_cast<const void*>(&w);
  return s.str();
}

}  // namespace

bool shield_check(TitanRunner& w, std::optional<double> now_given, bool force) {
  const auto session = w.session();
  if (!w.root || !session || !session->channel()) return false;
  const std::string key = check_key(w);
  if (key != DEFAULT_KEY && w.is_account_stopped(key)) return false;
  const double now = now_given.value_or(common::now());
  const Json settings = Json::parse(aegis_widget::settings(*w.root).dump());
  if (!wanted(settings)) return false;
  if (now < quiet_end(w, key)) return false;
  if (!force && now < w._shield_due) return false;
  w._shield_due = now + settings.value("interval", 2.0);
  const auto frame = session->channel()->grab();
  if (!frame) return false;
  const bool glow = autopilot::screen_red_glow(*frame);
  const auto say = [&w](const std::string& line) { w._say(line); };
  if (glow || force) {
    w._say("自动开罩/防撞：发现屏幕周边红光警报，优先处理");
  } else {
    if (!autopilot::incoming_badge_candidate(*frame)) {
      autopilot::log_badge_miss(*frame, identity(w), say);
      return false;
    }
    const common::OcrLines lines = autopilot::ocr_frame(*frame, false);
    if (!autopilot::incoming_badge(*frame, lines)) return false;
    w._say("自动开罩/防撞：发现来袭徽标，优先处理");
  }
  const Json before = w.stats->get("state");
  const std::string was = before.is_string() ? before.get<std::string>() : std::string();
  w.state(HANDLING);
  TitanRunner* worker = &w;
  auto shield_alive = [worker, session, key] {
    if (!worker->alive() || session->cancelled()) return false;
    return key == DEFAULT_KEY || !worker->is_account_stopped(key);
  };
  const bool seen = glow || force;
  const ShieldRun run =
      session->auto_shield(Json::parse(aegis_widget::options(*w.root).dump()), say, std::move(shield_alive));
  w._say(run.answer.message);
  if (run.recalled > 0) w.stats->add("avoided", run.recalled);
  const bool under_attack = seen || run.glow;
  w._shield_quiet[key] = common::now() + aegis_widget::quiet_seconds(run.result.value_or("failed"), under_attack);
  const Json after = w.stats->get("state");
  if (after.is_string() && after.get<std::string>() == HANDLING) w.state(was.empty() ? "就绪" : was);
  return true;
}

bool _urgent_glow(TitanRunner& w, const common::Frame& frame) {
  if (!w.root) return false;
  const std::string key = check_key(w);
  if (key != DEFAULT_KEY && w.is_account_stopped(key)) return false;
  if (!wanted(Json::parse(aegis_widget::settings(*w.root).dump()))) return false;
  if (common::now() < quiet_end(w, key)) return false;
  return autopilot::screen_red_glow(frame);
}

}  // namespace titan_runner
