#pragma once
// Per-step tap offsets that worked, kept across runs in a per-user file
// ("KelmOCR_Torvik/flow_learned.json" under LOCALAPPDATA or the home folder).
//
//   {"日常/领取": {"ok": 3, "fail": 1, "hits": [[0.01, 0.0], ...]}}
//
// Saves merge per key with what is on disk, so two sessions keep each other's
// steps; the table in memory is read once and stays this store's own. A file
// that cannot be read is renamed aside ("<name>.bad-<time>") by the save
// that would write over it.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/geometry.h"

namespace tap_recipes {

inline constexpr int LEARN_KEEP = 10;

std::filesystem::path _learn_path();

// The table of a learned-offsets text; none when it does not parse, starts
// with a byte-order mark or is no object.
std::optional<nlohmann::ordered_json> parse_learned(std::string_view text);

class Learned {
 public:
  explicit Learned(std::optional<std::filesystem::path> path = std::nullopt);

  // Per-component median of the step's hits; (0, 0) without any.
  common::FracPoint offset(const std::string& key) const;
  // Counts the run, keeps the last LEARN_KEEP confirmed offsets and saves;
  // a failed save leaves the table in memory for the next one.
  void record(const std::string& key, bool ok, std::optional<common::FracPoint> offset = std::nullopt);

  const std::filesystem::path& path() const { return path_; }
  const nlohmann::ordered_json& data() const { return data_; }

 private:
  void save();

  std::filesystem::path path_;
  nlohmann::ordered_json data_;
  std::set<std::string> changed_;
};

}  // namespace tap_recipes
