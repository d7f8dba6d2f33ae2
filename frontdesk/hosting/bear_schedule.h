#pragma once
// The daily bear hunt of the main window's "auto_bear" settings: its local
// start time and length, the event's window and its periods.

#include <string>
#include <utility>

#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

// The preparation period begins this long before the start, the hunt period
// this long before it.
inline constexpr double BEAR_PREP_LEAD = 600;
inline constexpr double BEAR_HUNT_LEAD = 20;

struct BearSchedule {
  int hour = 20;
  int minute = 0;
  int minutes = 30;  // 5 to 120
  bool operator==(const BearSchedule&) const = default;
};

// The schedule of a stored "auto_bear" record: "time" as "HH:MM" and
// "minutes"; anything unreadable keeps its default, minutes are clamped.
BearSchedule bear_schedule(const Json& auto_bear);

// (start, end) of the event on the local day of `now` as Unix times, or the
// next day's once today's has ended.
std::pair<double, double> bear_window_for(const BearSchedule& schedule, double now);

// The period at `now`: "hunt" from the hunt lead before the start to the
// end, "prep" from the preparation lead to the hunt lead, else none; the slot
// is the local date of the start ("%Y-%m-%d").
HostingController::BooksRoot::BearEvent bear_event_at(const BearSchedule& schedule, double now);

// What the bear runs are handed: the groups (formation 1 until the bear
// squad settings exist) and the event's end.
BearConfig bear_run_config(const BearSchedule& schedule, double now);

}  // namespace frontdesk::hosting
