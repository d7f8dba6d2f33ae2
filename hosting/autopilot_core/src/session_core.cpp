#include <mutex>
#include <stdexcept>

#include "autopilot/session.h"
#include "common/clock.h"
#include "common/text.h"

namespace autopilot {

namespace {

// A stop is seen within one step of every wait.
constexpr double WAIT_STEP = 0.05;
constexpr double MAC_MIN_WAIT = 6.0;

std::mutex factory_mutex;
ForegroundChannelFactory foreground_factory;

std::shared_ptr<common::InputChannel> foreground_channel(const SessionArgs& a) {
  ForegroundChannelFactory f;
  {
    std::lock_guard<std::mutex> lock(factory_mutex);
    f = foreground_factory;
  }
  if (!f) throw std::runtime_error("前台输入通道不可用：未安装前台通道");
  return f(a.hwnd, a.log, a.click_fn, a.key_fn);
}

}  // namespace

void set_foreground_channel_factory(ForegroundChannelFactory factory) {
  std::lock_guard<std::mutex> lock(factory_mutex);
  foreground_factory = std::move(factory);
}

ScreenKinds::ScreenKinds(std::initializer_list<std::string_view> kinds) {
  for (auto k : kinds) kinds_.insert(std::string(k));
}

std::string ScreenKinds::joined() const {
  std::vector<std::string> v(kinds_.begin(), kinds_.end());
  return common::join(v, "/");
}

SessionCore::SessionCore(SessionArgs a)
    : log(a.log),
      on_state(a.on_state),
      on_profile(a.on_profile),
      on_resources(a.on_resources ? a.on_resources : [](const std::vector<ResourceRecord>&) {}),
      on_queues(a.on_queues ? a.on_queues : [](const std::optional<QueueItems>&, const QueueItems&) {}),
      on_progress(a.on_progress ? a.on_progress : [](const nlohmann::json&) {}),
      on_tasks(a.on_tasks ? a.on_tasks : [](const nlohmann::json&) {}),
      on_claim(a.on_claim ? a.on_claim : [](const ClaimRecord&) {}),
      on_roles([](const RoleList&) {}),
      mode(a.mode),
      daily_skip_until(a.daily_skip_until) {
  options.daily_auto_claim = a.daily_auto_claim;
  auto wrapped = a.channel ? a.channel : foreground_channel(a);
  ch = std::make_shared<humanize::HumanChannel>(std::move(wrapped), [this](double s) { return _wait(s); });
  if (!log) log = [](const std::string&) {};
  if (!on_state) on_state = [](RunState, const std::string&) {};
  if (!on_profile) on_profile = [](const ProfileRecord&) {};
}

SessionCore::~SessionCore() = default;

void SessionCore::stop() { cancelled.store(true); }

bool SessionCore::alive() {
  if (alive_fn) return alive_fn();
  return !cancelled.load();
}

bool SessionCore::_wait(double sec) {
  const double deadline = common::monotonic() + sec;
  while (alive() && common::monotonic() < deadline) common::sleep(WAIT_STEP);
  return alive();
}

bool SessionCore::sleep(double sec) {
  if (_urgent_mode) return _wait(sec);
  return _wait(humanize::jitter(sec));
}

SessionCore::UrgentScope::UrgentScope(SessionCore& s)
    : s_(s), session_was_(s._urgent_mode), channel_was_(s.ch && s.ch->urgent()) {
  s_._urgent_mode = true;
  if (s_.ch) s_.ch->set_urgent(true);
}

SessionCore::UrgentScope::~UrgentScope() {
  s_._urgent_mode = session_was_;
  if (s_.ch) s_.ch->set_urgent(channel_was_);
}

bool SessionCore::_precise_swipe(FracPoint start, FracPoint end, double duration, int steps) {
  if (!alive()) return false;
  return ch->inner().swipe(start, end, duration, steps);
}

bool SessionCore::_queue_swipe(bool back) {
  const FracPoint from = back ? QUEUE_SWIPE_TO : QUEUE_SWIPE_FROM;
  const FracPoint to = back ? QUEUE_SWIPE_FROM : QUEUE_SWIPE_TO;
  return ch->swipe(from, to, QUEUE_SWIPE_DURATION, QUEUE_SWIPE_STEPS);
}

bool SessionCore::_is_mac_adb_channel() const {
  if (!ch) return false;
  // The wrapper forwards the wrapped channel's instance, so one look covers both.
  auto kind = ch->instance_kind();
  return kind && (*kind == "mumu_mac" || *kind == "adb_mac");
}

SessionCore::WaitBudget SessionCore::_wait_budget(double timeout) {
  const bool mac = _is_mac_adb_channel();
  double effective = timeout;
  if (mac && timeout > 0 && !_urgent_mode) effective = std::max(timeout, MAC_MIN_WAIT);
  const int min_polls = timeout > 0 ? (mac ? 3 : 2) : 0;
  return {common::monotonic() + effective, min_polls};
}

SessionCore::WaitBudget SessionCore::_wait_budget(const std::string& timeout) {
  const std::optional<double> v = common::parse_float(timeout);
  if (!v) throw std::invalid_argument("等待时长不是数字：" + timeout);
  return _wait_budget(*v);
}

TownRouter* SessionCore::borough_router() {
  if (!_borough_router) {
    if (const TownRouterMaker make = town_router_maker()) _borough_router = make(_town_router_hooks());
  }
  return _borough_router.get();
}

TownRouterHooks SessionCore::_town_router_hooks() {
  TownRouterHooks hooks;
  hooks.alive = [this] { return alive(); };
  hooks.sleep = [this](double s) { return sleep(s); };
  hooks.settle = [this](double s) { return settle(s); };
  hooks.ocr = [this] { return ocr(); };
  hooks.click = [this](FracPoint p) { return ch->click(p); };
  hooks.log = [this](const std::string& m) { log(m); };
  hooks.back_home = [this] { return back_home(); };
  // An anchor is opened whatever its status.
  hooks.click_town_entry = [this](const std::vector<std::string>& names, const std::vector<std::string>& statuses) {
    return _click_town_entry(names, statuses, true);
  };
  hooks.grab = [this]() -> std::optional<common::Frame> { return ch->grab(); };
  // The raw channel's drag travels exactly the planned distance.
  hooks.swipe = [this](FracPoint from, FracPoint to, double duration, int steps) {
    return ch->inner().swipe(from, to, duration, steps);
  };
  return hooks;
}

common::TaskResult SessionCore::enter_town_building(const std::string& key) {
  TownRouter* router = borough_router();
  // No navigator to build: the failure reaches the caller, and the next call tries again.
  if (!router) throw std::runtime_error(std::string(NO_TOWN_ROUTER));
  auto [ok, message] = router->go(key);
  return {ok, message};
}

}  // namespace autopilot
