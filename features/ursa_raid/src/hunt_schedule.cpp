#include "ursa_raid/hunt_schedule.h"

#include <ctime>
#include <stdexcept>

#include "common/clock.h"
#include "common/text.h"

namespace ursa_raid {

namespace {

std::pair<int, int> start_clock(const BearSettings& cfg) {
  const auto parts = common::split(cfg.time, ":");
  if (parts.size() != 2) throw std::invalid_argument("打熊开始时间格式错误: " + cfg.time);
  const auto hour = common::parse_int(parts[0]);
  const auto minute = common::parse_int(parts[1]);
  if (!hour || !minute) throw std::invalid_argument("打熊开始时间格式错误: " + cfg.time);
  return {static_cast<int>(*hour), static_cast<int>(*minute)};
}

}  // namespace

HuntWindow window_for(const BearSettings& cfg, std::optional<double> now_arg) {
  const double now = now_arg.value_or(common::now());
  const auto [hour, minute] = start_clock(cfg);
  std::tm tm = common::local_tm(now);
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = 0;
  tm.tm_wday = 0;
  tm.tm_yday = 0;
  HuntWindow w{common::local_mktime(tm), 0.0};
  w.end = w.start + cfg.minutes * 60.0;
  // Once today's window has ended, tomorrow's is the same one day later.
  if (now >= w.end) {
    w.start += 86400.0;
    w.end += 86400.0;
  }
  return w;
}

std::string slot_of(double start) { return common::clock_text(start, "%Y-%m-%d"); }

HuntPhase phase(const BearSettings& cfg, std::optional<double> now_arg) {
  const double now = now_arg.value_or(common::now());
  const HuntWindow w = window_for(cfg, now);
  HuntPhase out{std::nullopt, slot_of(w.start)};
  if (w.start - BEAR_LEAD <= now && now < w.end)
    out.kind = "hunt";
  else if (w.start - PREP_LEAD <= now && now < w.start - BEAR_LEAD)
    out.kind = "prep";
  return out;
}

std::optional<std::string> due_slot(const BearSettings& cfg, std::optional<double> now) {
  const HuntPhase p = phase(cfg, now);
  if (p.kind == "hunt") return p.slot;
  return std::nullopt;
}

}  // namespace ursa_raid
