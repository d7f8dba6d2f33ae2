#include "hosting/bear_schedule.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"

namespace frontdesk::hosting {

namespace {

// "H:MM" or "HH:MM", nothing else.
bool parse_clock(const std::string& text, int& hour, int& minute) {
  const std::string t = common::strip(text);
  const auto colon = t.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 2 || t.size() != colon + 3) return false;
  auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string h = t.substr(0, colon);
  const std::string m = t.substr(colon + 1);
  if (!digits(h) || !digits(m)) return false;
  const int hv = std::stoi(h);
  const int mv = std::stoi(m);
  if (hv > 23 || mv > 59) return false;
  hour = hv;
  minute = mv;
  return true;
}

}  // namespace

BearSchedule bear_schedule(const Json& auto_bear) {
  BearSchedule s;
  if (!auto_bear.is_object()) return s;
  if (auto t = auto_bear.find("time"); t != auto_bear.end() && t->is_string()) {
    int h = 0;
    int m = 0;
    if (parse_clock(t->get<std::string>(), h, m)) {
      s.hour = h;
      s.minute = m;
    }
  }
  if (auto n = auto_bear.find("minutes"); n != auto_bear.end()) {
    if (const std::optional<long long> v = common::json_int(*n); v && *v != 0)
      s.minutes = static_cast<int>(std::clamp<long long>(*v, 5, 120));
  }
  return s;
}

std::pair<double, double> bear_window_for(const BearSchedule& schedule, double now) {
  double start = common::local_time_on_day(now, schedule.hour, schedule.minute);
  double end = start + schedule.minutes * 60.0;
  if (now >= end) {
    start = common::local_time_on_day(common::next_local_midnight(now), schedule.hour, schedule.minute);
    end = start + schedule.minutes * 60.0;
  }
  return {start, end};
}

HostingController::BooksRoot::BearEvent bear_event_at(const BearSchedule& schedule, double now) {
  const auto [start, end] = bear_window_for(schedule, now);
  HostingController::BooksRoot::BearEvent e;
  e.start = start;
  e.end = end;
  const std::tm tm = common::local_tm(start);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  e.slot = buf;
  if (now >= start - BEAR_HUNT_LEAD && now < end)
    e.kind = "hunt";
  else if (now >= start - BEAR_PREP_LEAD && now < start - BEAR_HUNT_LEAD)
    e.kind = "prep";
  return e;
}

BearConfig bear_run_config(const BearSchedule& schedule, double now) {
  BearConfig c;
  c.cfg = Json{{"groups", Json::array({Json{{"formation", 1}}})}, {"end", bear_window_for(schedule, now).second}};
  c.default_groups = true;
  return c;
}

}  // namespace frontdesk::hosting
