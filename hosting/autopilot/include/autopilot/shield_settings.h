#pragma once
// Attack protection's one settings record ("auto_shield"), shared by the
// hosting page, the beast panel and the mining page: reading it with defaults,
// saving changes, its summary, the protection flow's options and the quiet
// time after a protection run. It keeps the namespace of the widget and
// dialog that edit it (ui/aegis_widget) and sits here, beside the protection
// flow, so that feature libraries read it without Qt.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "autopilot/mining_worker.h"
#include "autopilot/session.h"

namespace autopilot {
class HostingSession;
}

namespace aegis_widget {

using Json = nlohmann::ordered_json;

// {enabled, interval, min_troops, shield_city, recall_mine, fallback, allow_buy}.
const Json& DEFAULTS();

// The owner of the stored record (the main window's settings).
class ShieldRoot {
 public:
  virtual ~ShieldRoot() = default;
  virtual Json auto_shield() const = 0;
  // Replaces the stored record as a whole.
  virtual void set_auto_shield(Json value) = 0;
  // Writes the settings file; a failure is logged there, never thrown.
  virtual void _save_settings() = 0;
};

// The normalised record of a stored value: exactly the seven fields.
Json normalize(const Json& stored);
Json settings(const ShieldRoot& root);
// Stores `changes` (an object) over the normalised record and writes it;
// returns a fresh read.
Json save(ShieldRoot& root, const Json& changes);
std::string summary_of(const Json& record);
std::string summary(const ShieldRoot& root);
// {allow_buy, fallback, min_troops, shield_city, recall_mine}.
Json options(const ShieldRoot& root);
int quiet_seconds(const std::optional<std::string>& result, bool glow = false);

// A session on a mining worker's channel that runs the protection flow only;
// `click_fn` serves a foreground channel when the worker has none.
std::unique_ptr<autopilot::HostingSession> make_session(autopilot::MiningWorker& worker, autopilot::ClickFn click_fn);

}  // namespace aegis_widget
