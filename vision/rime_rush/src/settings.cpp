#include <cmath>

#include "common/json_values.h"
#include "rime_rush/rime_rush.h"

namespace rime_rush {
namespace {

using warp_finder::read_or;
using warp_finder::to_real;
using warp_finder::to_whole;

struct Legacy {
  const char* key;
  double old_default, new_default;
};
constexpr Legacy LEGACY_WAITS[] = {
    {"confirm_wait", 0.13, 0.03}, {"march_wait", 0.16, 0.03}, {"queue_wait", 0.27, 0.05}, {"tier2_wait", 0.14, 0.11}};

bool in_range(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

}  // namespace

Settings defaults() {
  Settings s = Settings::object();
  for (const Step& st : STEPS) s[std::string(st.key) + "_wait"] = st.wait;
  s["count"] = DEFAULT_COUNT;
  s["interval"] = DEFAULT_INTERVAL;
  s["queue_row"] = 1;
  s["closed_loop_v"] = 2;
  return s;
}

Settings validate(const Settings& config) {
  const Settings src = config.is_object() && !config.empty() ? config : Settings::object();
  Settings out = defaults();
  for (const Step& st : STEPS) {
    const std::string key = std::string(st.key) + "_wait";
    Settings fallback = out[key];
    auto legacy = src.find(st.key);
    if (legacy != src.end() && legacy->is_array() && legacy->size() == 3) fallback = (*legacy)[2];
    const double v = to_real(read_or(src, key.c_str(), fallback), key);
    if (!in_range(v, 0.0, 5.0)) throw ValueError(std::string(st.label) + "：等待须在 0～5 秒内");
    out[key] = v;
  }
  Settings ver = read_or(src, "closed_loop_v", 1);
  if (!common::json_truthy(ver)) ver = 1;
  if (to_whole(ver, "closed_loop_v") < 2) {
    for (const Legacy& l : LEGACY_WAITS)
      if (std::fabs(out[l.key].get<double>() - l.old_default) < 1e-6) out[l.key] = l.new_default;
  }
  const long long count = to_whole(read_or(src, "count", DEFAULT_COUNT), "count");
  const double interval = to_real(read_or(src, "interval", DEFAULT_INTERVAL), "interval");
  out["count"] = count;
  out["interval"] = interval;
  if (count < 1 || count > 60) throw ValueError("二阶加速须设置为 1～60 次");
  if (!in_range(interval, 0.03, 5.0)) throw ValueError("二阶加速间隔须在 0.03～5 秒内");
  Settings row = read_or(src, "queue_row", out["queue_row"]);
  const bool zero_like = row.is_null() || (row.is_string() && (row.get<std::string>().empty() || row == "0")) ||
                         (row.is_boolean() && !row.get<bool>()) || (row.is_number() && row.get<double>() == 0.0);
  const long long r = zero_like ? 1 : to_whole(row, "queue_row");
  out["queue_row"] = r;
  if (r < 1 || r > 6) throw ValueError("加速队列行号须为 1～6");
  out["closed_loop_v"] = 2;
  return out;
}

}  // namespace rime_rush
