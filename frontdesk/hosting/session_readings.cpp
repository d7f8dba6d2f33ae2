#include "hosting/session_readings.h"

#include "autopilot/hosting_session.h"

namespace frontdesk::hosting {

void read_chore_readings(const autopilot::HostingSession& s, ChoreReadings& r) {
  r.donate_tech = s.options.donate_tech;
  r.donation_exhausted = s.donation_exhausted;
  r.intel_handled = Json(s.intel_handled);
  r.call_claimed = Json(s.call_claimed);
  r.gifts_claimed = Json(s.gifts_claimed);
  r.gifts_unsafe = s.gifts_unsafe;
  r.journey_countdown =
      s.journey_countdown ? std::optional<double>(static_cast<double>(*s.journey_countdown)) : std::nullopt;
  r.journey_claimed = Json(s.journey_claimed);
  r.arena_pending = s.arena_pending;
  r.arena_fights = Json(s.arena_fights);
  r.arena_next = s.arena_next;
  r.shop_pending = s.shop_pending;
  r.feast_claimed = Json(s.feast_claimed);
  r.feast_supplies_claimed = s.feast_supplies_claimed;
  r.lab_pending = s.lab_pending;
  r.lab_done = Json(s.lab_done);
  r.academy_pending = s.academy_pending;
  r.academy_claimed = Json(s.academy_claimed);
  r._shop_claimed = Json(s._shop_claimed);
}

void note_progress_reading(const nlohmann::json& values, ChoreReadings& r) {
  if (!values.is_object()) return;
  if (auto it = values.find("bank_next_check"); it != values.end())
    r.bank_next_check = it->is_number() ? std::optional<double>(it->get<double>()) : std::nullopt;
  if (auto it = values.find("bullseye_claimed"); it != values.end())
    r.bullseye_claimed = it->is_null() ? std::nullopt : std::optional<Json>(Json(*it));
  if (auto it = values.find("logingift_claimed"); it != values.end())
    r.logingift_claimed = it->is_null() ? std::nullopt : std::optional<Json>(Json(*it));
  if (auto it = values.find("autojoin_result"); it != values.end())
    r.autojoin_result = it->is_object() ? Json(*it) : Json::object();
}

}  // namespace frontdesk::hosting
