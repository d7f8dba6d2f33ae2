#pragma once
// Per-step tap offsets that worked, kept across runs in a per-user file
// ("KelmOCR_Torvik/flow_learned.json" under LOCALAPPDATA or the home folder).
//
//   {"日常/领取": {"ok": 3, "fail": 1, "hits": [[0.01, 0.0], ...]}}
//
// The file is read once; from then on the table in memory is the truth and
// every record writes it whole. A file that cannot be read is an empty table,
// left in place until the first record renames it aside ("<name>.bad-<time>").

#include <filesystem>
#include <optional>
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
  // Counts the run, keeps the last LEARN_KEEP confirmed offsets and writes the
  // whole table; a failed write leaves it in memory for the next one.
  void record(const std::string& key, bool ok, std::optional<common::FracPoint> offset = std::nullopt);

  const std::filesystem::path& path() const { return path_; }
  const nlohmann::ordered_json& data() const { return data_; }

 private:
  std::filesystem::path path_;
  nlohmann::ordered_json data_;
  // True while a file that could not be read is still in place.
  bool unreadable_ = false;
};

}  // namespace tap_recipes
