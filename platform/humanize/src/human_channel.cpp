#include "humanize/human_channel.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>

namespace humanize {

namespace {

// Largest offset of a tap or a drag end from the asked point, as a ratio.
constexpr double POINT_JITTER = 0.003;
// Pause before a tap, seconds.
constexpr double TAP_PAUSE_MIN = 0.02;
constexpr double TAP_PAUSE_MAX = 0.06;
// Sideways bow of a drag, as a share of its length.
constexpr double DRAG_BOW = 0.04;

std::mutex rng_mutex;

double uniform(double lo, double hi) {
  static std::mt19937_64 rng{std::random_device{}()};
  std::lock_guard<std::mutex> lock(rng_mutex);
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

common::FracPoint nudge(common::FracPoint p) {
  return {clamp01(p.x + uniform(-POINT_JITTER, POINT_JITTER)), clamp01(p.y + uniform(-POINT_JITTER, POINT_JITTER))};
}

}  // namespace

double jitter(double sec) {
  if (!(sec > 0)) return 0.0;
  return sec * uniform(0.8, 1.2);
}

common::FracPoint offset_point(common::FracPoint p, double spread_x, double spread_y) {
  return {clamp01(p.x + uniform(-spread_x, spread_x)), clamp01(p.y + uniform(-spread_y, spread_y))};
}

HumanChannel::HumanChannel(std::shared_ptr<common::InputChannel> channel, SleepFn sleep_fn)
    : inner_(std::move(channel)), sleep_(std::move(sleep_fn)) {}

bool HumanChannel::has_instance() const { return dynamic_cast<const common::InstanceHolder*>(inner_.get()) != nullptr; }

std::optional<std::string> HumanChannel::instance_kind() const {
  const auto* holder = dynamic_cast<const common::InstanceHolder*>(inner_.get());
  if (!holder) return std::nullopt;
  return holder->instance_kind();
}

bool HumanChannel::click(common::FracPoint point) {
  if (urgent()) return inner_->click(point);
  if (sleep_ && !sleep_(uniform(TAP_PAUSE_MIN, TAP_PAUSE_MAX))) return false;
  return inner_->click(nudge(point));
}

bool HumanChannel::swipe(common::FracPoint from, common::FracPoint to, double duration, int steps) {
  if (urgent()) return inner_->swipe(from, to, duration, steps);
  const common::FracPoint a = nudge(from);
  const common::FracPoint b = nudge(to);
  const int n = std::max(2, steps);
  // A quadratic curve bowed to one side of the straight line.
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double bow = uniform(-DRAG_BOW, DRAG_BOW);
  const common::FracPoint ctrl{clamp01((a.x + b.x) / 2 - dy * bow), clamp01((a.y + b.y) / 2 + dx * bow)};
  std::vector<common::FracPoint> path;
  path.reserve(n + 1);
  for (int i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double u = 1 - t;
    path.push_back({u * u * a.x + 2 * u * t * ctrl.x + t * t * b.x, u * u * a.y + 2 * u * t * ctrl.y + t * t * b.y});
  }
  return inner_->swipe_path(path, jitter(duration));
}

common::AppControl* HumanChannel::app_control() const { return dynamic_cast<common::AppControl*>(inner_.get()); }

std::optional<std::string> HumanChannel::foreground_package() {
  auto* app = app_control();
  return app ? app->foreground_package() : std::nullopt;
}

bool HumanChannel::launch_app(const std::string& app_id) {
  auto* app = app_control();
  return app && app->launch_app(app_id);
}

bool HumanChannel::stop_app(const std::string& app_id) {
  auto* app = app_control();
  return app && app->stop_app(app_id);
}

}  // namespace humanize
