#pragma once
// hosting_daily_state.json in the data folder: one member per account (its
// daily-state key) holding what that account has done today, so a restart
// does not repeat it. Every read-modify-write of the file holds
// daily_state_lock(), across all hosting engines of the process.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace frontdesk {

using Json = nlohmann::ordered_json;

// A record older than this (by its "saved_at") is dropped at the next persist.
inline constexpr double DAILY_STATE_KEEP = 259200;

// Taken before the error log's lock whenever both are held.
std::mutex& daily_state_lock();

std::filesystem::path daily_state_path();

// The file's object, members in file order. A missing file is empty. A file
// that cannot be read or parsed, or holds no object, is renamed aside
// ("hosting_daily_state.json.bad-<time>") and logged, and the load is empty:
// the next save then cannot wipe the other accounts' records unseen.
// Call with daily_state_lock() held.
Json _load_daily_state();

// The file's text as its object; none when it is not a JSON object, starts
// with a byte-order mark or nests deeper than any file of ours. Never throws.
std::optional<Json> parse_daily_state(std::string_view text);

// Replaces the file with `data` (indent 1, non-ASCII kept), through
// "hosting_daily_state.json.tmp" beside it, forced to the disk before the
// rename. A failure is written to the error log (unless `report` is false)
// and leaves the file as it was and the temporary file with what it got; the
// next save empties that again. The result says whether the file was
// written. Call with the lock held.
bool _save_daily_state(const Json& data, bool report = true);

// The persist step: under the lock, loads the file, keeps the records saved
// less than DAILY_STATE_KEEP before `now` (one without "saved_at" counts as
// saved at 0), puts `record` under `key` and saves. While a file that cannot
// be read stays in place (held open elsewhere, or it could not be renamed
// aside), nothing is saved over it; the error log tells of that file once,
// until a load reads it again. True when the record is on file; a failed
// save is logged only with `report`. With `keep_existing`, a record already
// kept under `key` stays as it is; the file is still rewritten.
bool persist_daily_record(const std::string& key, const Json& record, double now, bool report = true,
                          bool keep_existing = false);
// The restore step's read: the file's object, loaded under the lock.
Json read_daily_state();

}  // namespace frontdesk
