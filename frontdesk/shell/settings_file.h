#pragma once
// settings.json: every user setting of the program in one UTF-8 object. The
// typed view clamps and defaults the keys the program knows; every other key
// of the file stays where it was and is written back. A file that cannot be
// read is set aside (settings.json.bad-<time>) and never overwritten.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/task_result.h"

namespace frontdesk::shell {

using Json = nlohmann::ordered_json;

// The first free "<name>.bad-<stamp>[-n]" beside the file, where a file that
// cannot be read is kept.
std::filesystem::path aside_name(const std::filesystem::path& file);

inline constexpr std::string_view GLASS_PREF_KEY = "glass_effect_v2";
inline constexpr std::string_view PET_SETTINGS_KEY = "pet_settings";
inline constexpr std::string_view BEAST_SETTINGS_KEY = "beast_settings";

// The names of the five text settings of the image monitor, in file order.
inline constexpr std::array<std::string_view, 5> SETTINGS_VARS = {"conf_var", "scale_min_var", "scale_max_var",
                                                                  "offset_x_var", "offset_y_var"};

// The hosting presets' own rules, owned by the hosting controller: the
// default preset and the normalisation of a stored list (unique ids, each
// preset's defaults from the two global values).
struct PresetRules {
  std::function<Json(bool intel_auto_claim, long long autojoin_queues)> make_default;
  std::function<Json(const Json& list, bool intel_auto_claim, long long autojoin_queues)> normalize;
};
// The hosting presets' own default preset and list normalisation.
PresetRules hosting_preset_rules();

struct SettingsValues {
  std::array<std::string, 5> vars{"0.7", "1.0", "1.0", "0", "0"};
  Json pet_calib = Json{{"dx", 0.0}, {"dy", 0.0}, {"sx", 1.0}, {"sy", 1.0}};
  std::optional<Json> pet_settings;
  std::string pet_hotkey;
  std::optional<Json> beast_settings;
  std::optional<Json> mining_settings;
  bool hosting_auto_recover = false;
  long long hosting_recover_minutes = 30;
  bool hosting_background = false;
  Json hosting_task_exceptions = Json::object();
  Json hosting_roles = Json::object();
  Json hosting_apps = Json::object();
  Json hosting_windows = Json::array();
  Json hosting_donate_tech = Json::object();
  Json auto_shield = Json::object();
  Json auto_bear = Json::object();
  std::string ignored_update_version;
  long long autojoin_queues = 1;
  bool intel_auto_claim = true;
  Json hosting_presets = Json::array();
  std::string hosting_active_preset = "default";
  Json hosting_account_presets = Json::object();
  // The settings page's glass switch once it exists; before, a save keeps
  // the choice stored in the file.
  std::optional<bool> glass_switch;

  // The construction defaults, with one default preset.
  static SettingsValues defaults(const PresetRules& rules);
};

enum class LoadOutcome { missing, loaded, set_aside };

struct LoadReport {
  LoadOutcome outcome = LoadOutcome::missing;
  // The set-aside file when the original could not be read; the user is told
  // with `message`.
  std::filesystem::path set_aside_as;
  std::string message;
  // False while an unreadable file could not be moved aside: nothing is
  // saved over it until it can be.
  bool may_save = true;
  // Whether the user must be told (a dialog).
  bool needs_notice() const { return outcome == LoadOutcome::set_aside; }
};

// The whole-number rule: false values and unreadable ones give `fallback`,
// numbers are cut toward zero, true is 1, decimal text is read; then clamped.
long long whole_number(const Json* value, long long fallback, long long low, long long high);

class SettingsFile {
 public:
  SettingsFile(std::filesystem::path file, PresetRules rules = hosting_preset_rules());

  const std::filesystem::path& path() const { return file_; }
  const PresetRules& rules() const { return rules_; }

  // Reads the file into `values`; every key the file lacks keeps its value.
  LoadReport load(SettingsValues& values);
  // The same over text already read (tests, the fuzzer).
  void load_document(const Json& doc, SettingsValues& values);

  // The document a save writes: the known keys in their fixed order, each
  // other key of the loaded file after the known key it followed there.
  Json build_document(const SettingsValues& values) const;
  // Writes build_document atomically. A failure leaves the old file and is
  // answered with the error's text, never thrown. While an unreadable file
  // is still in place, it is first moved aside; when it still cannot be,
  // nothing is written.
  common::TaskResult save(const SettingsValues& values);

  // The stored glass choice, read from the file now; false when it cannot
  // be read.
  bool glass_pref() const;

 private:
  std::filesystem::path file_;
  PresetRules rules_;
  // The loaded file's keys in their order, the known ones included.
  Json loaded_ = Json::object();
  // Set when the file was set aside: nothing of it is kept.
  bool set_aside_ = false;
  // False while an unreadable file is still in place.
  bool may_save_ = true;
};

// The known keys in the order a save writes them.
const std::array<std::string_view, 28>& settings_key_order();

}  // namespace frontdesk::shell
