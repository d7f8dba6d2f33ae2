#pragma once
// Per-building tap offsets that worked, kept across runs in a per-user file
// ("KelmOCR_Torvik/town_learned.json" under LOCALAPPDATA or the home folder),
// shared by every account and window of the user.
//
//   {"军医所": {"ok": 3, "fail": 1, "hits": [[0.03, 0.0], ...], "last_fail": "..."}}

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/geometry.h"

namespace borough_route {

std::filesystem::path default_learned_path();

// The table of a learned-offsets file's text; empty for a text that does not
// parse, starts with a byte-order mark or is no object.
nlohmann::ordered_json parse_learned(std::string_view text);

class Learned {
 public:
  // Reads the file once (none or empty: the default file); the table in
  // memory is the truth from then on. A file that cannot be read is an empty
  // table, left in place until the first record renames it aside
  // ("<name>.bad-<time>") and writes the table.
  explicit Learned(std::optional<std::filesystem::path> path = std::nullopt);

  // Per-component median of the building's recent hits; (0, 0) without any.
  common::FracPoint offset(const std::string& key) const;
  // Counts the outcome, keeps the last LEARN_KEEP hits of successes and the
  // reason of a failure, and rewrites the whole file; write errors are
  // dropped (the next record writes the table again).
  void record(const std::string& key, bool ok, std::optional<common::FracPoint> offset = std::nullopt,
              const std::string& reason = {});

  const std::filesystem::path& path() const { return path_; }
  const nlohmann::ordered_json& data() const { return data_; }

 private:
  std::filesystem::path path_;
  nlohmann::ordered_json data_;
  // True while a file that could not be read is still in place.
  bool unreadable_ = false;
};

}  // namespace borough_route
