#include "testing/game/sim_game.h"

#include <ctime>

#include "common/clock.h"
#include "game_parts.h"

namespace simgame {

namespace {

// The local date and hour of the game's clock.
std::tm local_now() { return common::local_tm(common::now()); }

// The slot a refresh rule's hours put `hour` in, as "<day>/<first hour>".
std::string slot_of(const std::string& day, int hour, std::initializer_list<int> hours) {
  int at = -1;
  for (int h : hours)
    if (hour >= h) at = h;
  return at < 0 ? "prev/" + day : day + "/" + std::to_string(at);
}

}  // namespace

double next_hour(std::initializer_list<int> hours) {
  const double now = common::now();
  std::tm tm = local_now();
  tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  for (int day = 0; day < 2; ++day) {
    for (int h : hours) {
      std::tm at = tm;
      at.tm_mday += day;
      at.tm_hour = h;
      const double t = static_cast<double>(std::mktime(&at));
      if (t > now) return t;
    }
  }
  return now + 86400;
}

void draw(common::Frame& f, const Text& t) { testkit::text(f, t.text, t.at, t.px, t.color); }

void draw(common::Frame& f, const Texts& texts) {
  for (const auto& t : texts) draw(f, t);
}

Texts reward_layer(const std::string& what) {
  return {{"恭喜获得", {0.5, 0.3}, 24}, {what, {0.5, 0.45}}, {"点击空白处关闭", {0.5, 0.86}}};
}

void Builder::page(const std::string& name, Texts fixed, Draw draw_state, Color background) {
  testkit::SimScreen s;
  s.name = name;
  const State st = state_;
  s.background = background + Color(st->shade % 16, 0, 0);
  s.paint = [st, fixed = std::move(fixed), draw_state = std::move(draw_state), background, name](common::Frame& f) {
    std::lock_guard lock(st->mutex);
    sync_clock(*st);
    // A slow page shows only its loading screen for a while after it opened.
    if (st->entered_at_name == name && common::monotonic() < st->slow_until) {
      f.setTo(Color(20, 20, 20));
      testkit::text(f, "加载中...", {0.5, 0.5}, LABEL_PX, GREY);
      return;
    }
    draw(f, fixed);
    if (draw_state) draw_state(*st, f);
  };
  device_.screen(std::move(s));
}

void Builder::tap(const std::string& from, FracRegion region, const std::string& to, When when, Then then) {
  if (!when && !then) {
    device_.on_tap(from, region, to);
    return;
  }
  const State st = state_;
  // The device asks the condition of the one rule that would take the tap:
  // a condition that holds is that rule taking it.
  device_.on_tap(from, region, to, [st, when = std::move(when), then = std::move(then)] {
    std::lock_guard lock(st->mutex);
    sync_clock(*st);
    if (when && !when(*st)) return false;
    if (then) then(*st);
    return true;
  });
}

void Builder::back(const std::string& from, const std::string& to, When when, Then then) {
  if (!when && !then) {
    device_.on_key(from, KEY_BACK, to);
    return;
  }
  const State st = state_;
  device_.on_key(from, KEY_BACK, to, [st, when = std::move(when), then = std::move(then)] {
    std::lock_guard lock(st->mutex);
    sync_clock(*st);
    if (when && !when(*st)) return false;
    if (then) then(*st);
    return true;
  });
}

void Builder::swipe(const std::string& from, const std::string& to, std::optional<bool> upward, When when) {
  if (!when) {
    device_.on_swipe(from, to, upward);
    return;
  }
  const State st = state_;
  device_.on_swipe(from, to, upward, [st, when = std::move(when)] {
    std::lock_guard lock(st->mutex);
    return when(*st);
  });
}

void Builder::taps(const std::string& screen, Tapped tapped) {
  const State st = state_;
  device_.on_input(screen, [st, tapped = std::move(tapped)](FracPoint p) {
    std::lock_guard lock(st->mutex);
    sync_clock(*st);
    tapped(*st, p);
  });
}

void Builder::entered(const std::string& screen, std::function<void(GameState&)> hook) {
  const State st = state_;
  device_.on_enter([st, screen, hook = std::move(hook)](const std::string& name) {
    if (name != screen) return;
    std::lock_guard lock(st->mutex);
    sync_clock(*st);
    hook(*st);
  });
}

void sync_clock(GameState& g) {
  const std::tm tm = local_now();
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  const std::string day = buf;
  if (day != g.day) {
    const bool first = g.day.empty();
    g.day = day;
    if (!first) ++g.days;
    new_day(g, first);
  }
  const std::string journey = slot_of(day, tm.tm_hour, {8, 16});
  const std::string intel = slot_of(day, tm.tm_hour, {0, 8, 16});
  const std::string feast = slot_of(day, tm.tm_hour, {12, 19});
  if (journey != g.slot_journey) {
    g.slot_journey = journey;
    new_slot(g, "journey");
  }
  if (intel != g.slot_intel) {
    g.slot_intel = intel;
    new_slot(g, "intel");
  }
  if (feast != g.slot_feast) {
    const bool first = g.slot_feast.empty();
    g.slot_feast = feast;
    // The feast's cans wait from the hour of their refresh, not from the start.
    if (!first || tm.tm_hour >= 12) new_slot(g, "feast");
  }
}

SimGame::SimGame(GameOptions options) : state_(std::make_shared<GameState>()) {
  state_->options = std::move(options);
  state_->shade = state_->options.shade;
}

SimGame::~SimGame() = default;

void SimGame::install(testkit::SimulatedDevice& device) {
  device_ = &device;
  Builder b(device, state_);
  const State st = state_;
  device.on_enter([st](const std::string& name) {
    std::lock_guard lock(st->mutex);
    st->entered_at_name = name;
    st->entered_at = common::monotonic();
  });
  install_status_pages(b);
  install_parts(b);
  install_home(b);
  install_sidebar(b);
  install_faults(b);
}

void SimGame::profile_follows(std::function<void(GameOptions&)> current) {
  {
    std::lock_guard lock(state_->mutex);
    state_->profile_source = std::move(current);
  }
  if (!device_) return;
  Builder b(*device_, state_);
  install_profile(b);
}

void SimGame::popup_in_the_way() {
  if (device_) device_->start("fault:popup");
}

void SimGame::slow_pages(double seconds) {
  std::lock_guard lock(state_->mutex);
  state_->slow_until = common::monotonic() + seconds;
}

void SimGame::lose_connection() {
  if (device_) device_->start("fault:offline");
}

void SimGame::ask_login() {
  if (device_) device_->start("fault:login");
}

Claims SimGame::claims() const {
  std::lock_guard lock(state_->mutex);
  return state_->counters;
}

int SimGame::claimed(const std::string& what) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->counters.find(what);
  return it == state_->counters.end() ? 0 : it->second;
}

double SimGame::value(const std::string& key) const {
  std::lock_guard lock(state_->mutex);
  sync_clock(*state_);
  return state_->get(key);
}

void SimGame::set_value(const std::string& key, double v) {
  std::lock_guard lock(state_->mutex);
  // The day has begun first: its start does not undo the change.
  sync_clock(*state_);
  state_->n(key) = v;
}

bool SimGame::march_out(const std::string& kind, double seconds) {
  std::lock_guard lock(state_->mutex);
  sync_clock(*state_);
  return send_march(*state_, kind, seconds);
}

}  // namespace simgame
