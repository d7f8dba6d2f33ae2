#pragma once
// The bear hunt's two user settings (start time and length) under the
// settings key "auto_bear", and the schedule that turns them into each day's
// window with its preparation and hunt phases.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ursa_raid {

using Json = nlohmann::ordered_json;

// The stored record's defaults: a start of 20:00 that lasts 30 minutes.
struct BearSettings {
  std::string time = "20:00";  // "HH:MM", local time
  int minutes = 30;            // 5..120
  bool operator==(const BearSettings&) const = default;
  Json to_json() const { return Json{{"time", time}, {"minutes", minutes}}; }
};
inline const BearSettings DEFAULTS{};

// The owner of the stored value: the main window. Every reader goes through
// `settings`, so nothing sees a raw stored value.
class BearRoot {
 public:
  virtual ~BearRoot() = default;
  // The stored mapping; none when the owner has none.
  virtual std::optional<Json> auto_bear() const = 0;
  // Replaces the stored mapping as a whole.
  virtual void set_auto_bear(Json value) = 0;
  // Writes the whole settings file; a failure is logged there, never thrown.
  virtual void _save_settings() = 0;
};

// A clean record from whatever is stored; fields fall back independently.
BearSettings normalize(const std::optional<Json>& saved);
BearSettings settings(const BearRoot* root);

// The changes `save` accepts; a field left unset keeps the current value.
struct BearChanges {
  std::optional<Json> time;
  std::optional<Json> minutes;
};
// Merges, normalises, stores and writes; returns what is now stored.
BearSettings save(BearRoot& root, const BearChanges& changes);

}  // namespace ursa_raid
