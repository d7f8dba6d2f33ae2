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

enum class Disk { missing, unreadable, read };

// The file's table; `unreadable` for a file that is there but holds no table.
std::pair<Disk, Json> read_disk(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {Disk::missing, Json::object()};
  const auto text = common::read_file_text(path);
  auto table = text ? parse_learned(*text) : std::nullopt;
  if (!table) return {Disk::unreadable, Json::object()};
  return {Disk::read, std::move(*table)};
}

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
    : path_(path && !path->empty() ? *path : _learn_path()), data_(read_disk(path_).second) {}

common::FracPoint Learned::offset(const std::string& key) const { return common::median_hit(data_, key, true); }

void Learned::record(const std::string& key, bool ok, std::optional<common::FracPoint> offset) {
  common::count_outcome(data_[key], ok, offset, LEARN_KEEP);
  changed_.insert(key);
  save();
}

void Learned::save() {
  std::error_code ec;
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  if (ec) return;
  // Another session may have learned other steps since this one read the
  // file: the file keeps its entries, and this one's own steps replace theirs.
  auto [state, disk] = read_disk(path_);
  // What the user left in a file that cannot be read is moved aside rather
  // than written over; while it cannot be moved, it stays.
  if (state == Disk::unreadable && !common::keep_file_aside(path_)) return;
  Json merged = data_;
  for (auto it = disk.begin(); it != disk.end(); ++it)
    if (!changed_.count(it.key())) merged[it.key()] = it.value();
  std::string text;
  try {
    text = merged.dump(1);
  } catch (const nlohmann::json::exception&) {
    return;
  }
  common::try_write_file_atomic(path_, text);
}

}  // namespace tap_recipes
