#include "borough_route/learned.h"

#include <cmath>
#include <vector>

#include "borough_route/routes.h"
#include "common/atomic_file.h"
#include "common/file_text.h"
#include "common/json_parse.h"
#include "common/paths.h"
#include "common/tally.h"

namespace borough_route {

std::filesystem::path default_learned_path() {
  std::filesystem::path base;
  try {
    base = common::user_base_dir();
  } catch (const std::filesystem::filesystem_error&) {
    base.clear();  // no per-user folder: beside the program's working folder
  }
  return base / "KelmOCR_Torvik" / "town_learned.json";
}

nlohmann::ordered_json parse_learned(std::string_view text) {
  auto doc = common::parse_own_json_file<nlohmann::ordered_json>(text);
  // Only this class writes the file, always as an object of records.
  if (!doc || !doc->is_object()) return nlohmann::ordered_json::object();
  return std::move(*doc);
}

Learned::Learned(std::optional<std::filesystem::path> path)
    : path_(path && !path->empty() ? *path : default_learned_path()), data_(nlohmann::ordered_json::object()) {
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec)) return;
  const auto text = common::read_file_text(path_);
  auto doc = text ? common::parse_own_json_file<nlohmann::ordered_json>(*text) : std::nullopt;
  if (doc && doc->is_object())
    data_ = std::move(*doc);
  else
    unreadable_ = true;
}

common::FracPoint Learned::offset(const std::string& key) const { return common::median_hit(data_, key, false); }

void Learned::record(const std::string& key, bool ok, std::optional<common::FracPoint> offset,
                     const std::string& reason) {
  auto& rec = data_[key];
  common::count_outcome(rec, ok, offset, LEARN_KEEP);
  if (!ok) rec["last_fail"] = reason;
  // The file only helps the next run: a failed write leaves the table in
  // memory, and the next outcome writes it whole again.
  // What the user left in a file that could not be read is moved aside
  // rather than written over; while it cannot be moved, it stays.
  if (unreadable_) {
    std::error_code gone;
    if (std::filesystem::exists(path_, gone) && !common::keep_file_aside(path_)) return;
    unreadable_ = false;
  }
  std::error_code ec;
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  if (ec) return;
  std::string text;
  try {
    text = data_.dump(1);
  } catch (const nlohmann::json::exception&) {
    // A key of invalid UTF-8 from a caller: nothing sound to write.
    return;
  }
  common::try_write_file_atomic(path_, text);
}

}  // namespace borough_route
