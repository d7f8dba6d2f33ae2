#include "sortie_rush/settings.h"

#include <cmath>

#include "common/json_values.h"

namespace sortie_rush {
namespace {

using warp_finder::read_or;
using warp_finder::to_real;
using warp_finder::to_whole;

bool in_range(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }
bool near(double a, double b) { return std::fabs(a - b) < 1e-6; }

// A version or row that reads false counts as the given default first.
long long version_of(const Settings& src, const char* key) {
  Settings v = read_or(src, key, 1);
  if (!common::json_truthy(v)) v = 1;
  return to_whole(v, key);
}

Settings source(const Settings& config) { return config.is_object() && !config.empty() ? config : Settings::object(); }

}  // namespace

Settings fortress_defaults() {
  Settings s = Settings::object();
  s["march_wait"] = 0.03;
  s["queue_wait"] = 0.05;
  s["tier2_wait"] = 0.11;
  s["tail_v"] = 2;
  s["count"] = 12;
  s["interval"] = 0.06;
  s["queue_row"] = 1;
  return s;
}

Settings castle_defaults() {
  Settings s = Settings::object();
  s["tap_interval"] = 0.22;
  s["tap_v"] = 2;
  s["timeout"] = 60.0;
  s["queue_wait"] = 0.05;
  s["tier2_wait"] = 0.11;
  s["tail_v"] = 2;
  s["count"] = 12;
  s["interval"] = 0.06;
  s["queue_row"] = 1;
  s["follow_mouse"] = false;
  s["stop_only"] = false;
  s["open_panel_only"] = false;
  return s;
}

Settings validate_fortress(const Settings& config) {
  const Settings src = source(config);
  Settings cfg = fortress_defaults();
  const double mw = to_real(read_or(src, "march_wait", 0.03), "march_wait");
  cfg["march_wait"] = mw;
  if (!in_range(mw, 0.0, 5.0)) throw ValueError("出征点击前等待须在 0～5 秒内");
  return _validate_tail(cfg, src);
}

Settings validate_castle(const Settings& config) {
  const Settings src = source(config);
  Settings cfg = castle_defaults();
  double tap = to_real(read_or(src, "tap_interval", 0.22), "tap_interval");
  const long long tap_v = version_of(src, "tap_v");
  if (tap_v < 2 && near(tap, 0.075)) tap = 0.22;
  cfg["tap_interval"] = tap;
  cfg["tap_v"] = 2;
  if (!in_range(tap, 0.03, 1.0)) throw ValueError("出征重试间隔须在 0.03～1.0 秒内");
  const double timeout = to_real(read_or(src, "timeout", 60.0), "timeout");
  cfg["timeout"] = timeout;
  if (!in_range(timeout, 1.0, 300.0)) throw ValueError("倒计时等待超时须在 1～300 秒内");
  const bool follow = common::json_truthy(read_or(src, "follow_mouse", false));
  cfg["follow_mouse"] = follow;
  cfg["stop_only"] = common::json_truthy(read_or(src, "stop_only", false));
  cfg["open_panel_only"] = common::json_truthy(read_or(src, "open_panel_only", follow));
  return _validate_tail(cfg, src);
}

Settings& _validate_tail(Settings& cfg, const Settings& src) {
  const long long tail_v = version_of(src, "tail_v");
  struct Wait {
    const char* key;
    const char* label;
  } waits[] = {{"queue_wait", "队列加速前等待"}, {"tier2_wait", "二阶加速前等待"}};
  for (const Wait& w : waits) {
    const double v = to_real(read_or(src, w.key, cfg[w.key]), w.key);
    if (!in_range(v, 0.0, 5.0)) throw ValueError(std::string(w.label) + "须在 0～5 秒内");
    cfg[w.key] = v;
  }
  if (tail_v < 2) {
    if (near(cfg["queue_wait"].get<double>(), 0.24)) cfg["queue_wait"] = 0.05;
    if (near(cfg["tier2_wait"].get<double>(), 0.14)) cfg["tier2_wait"] = 0.11;
  }
  cfg["tail_v"] = 2;
  const long long count = to_whole(read_or(src, "count", 12), "count");
  cfg["count"] = count;
  if (count < 1 || count > 60) throw ValueError("二阶次数须设置为 1～60 次");
  const double interval = to_real(read_or(src, "interval", 0.06), "interval");
  cfg["interval"] = interval;
  if (!in_range(interval, 0.03, 5.0)) throw ValueError("连点间隔须在 0.03～5 秒内");
  Settings row = read_or(src, "queue_row", 1);
  long long r = 1;
  const bool zero_like = row.is_null() || (row.is_string() && (row.get<std::string>().empty() || row == "0")) ||
                         (row.is_boolean() && !row.get<bool>()) || (row.is_number() && row.get<double>() == 0.0);
  if (!zero_like) r = to_whole(row, "queue_row");
  cfg["queue_row"] = r;
  if (r < 1 || r > 6) throw ValueError("加速队列行号须为 1～6");
  return cfg;
}

}  // namespace sortie_rush
