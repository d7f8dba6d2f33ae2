#include "tap_recipes/learned.h"

#include <chrono>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/clock.h"
#include "common/file_text.h"
#include "common/json_parse.h"
#include "common/paths.h"
#include "common/tally.h"

namespace tap_recipes {

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

std::filesystem::path _learn_path() {
  std::filesystem::path base;
  try {
    base = common::user_base_dir();
  } catch (const std::filesystem::filesystem_error&) {
    base.clear();
  }
  return base / "KelmOCR_Torvik" / "flow_learned.json";
}

std::optional<Json> parse_learned(std::string_view text) {
  auto doc = common::parse_own_json_file<Json>(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

Learned::Learned(std::optional<std::filesystem::path> path)
    : path_(path && !path->empty() ? *path : _learn_path()), data_(Json::object()) {
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec)) return;
  const auto text = common::read_file_text(path_);
  auto table = text ? parse_learned(*text) : std::nullopt;
  if (table)
    data_ = std::move(*table);
  else
    unreadable_ = true;
}

common::FracPoint Learned::offset(const std::string& key) const { return common::median_hit(data_, key, true); }

void Learned::record(const std::string& key, bool ok, std::optional<common::FracPoint> offset) {
  common::count_outcome(data_[key], ok, offset, LEARN_KEEP);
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
    return;
  }
  // A failed write leaves the table in memory; the next record writes it whole.
  common::try_write_file_atomic(path_, text);
}

}  // namespace tap_recipes
