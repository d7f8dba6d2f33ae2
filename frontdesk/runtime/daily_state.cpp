#include "runtime/daily_state.h"

#include <iomanip>
#include <set>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/clock.h"
#include "common/file_text.h"
#include "common/json_parse.h"
#include "common/json_values.h"
#include "common/paths.h"
#include "common/system_error.h"
#include "runtime/error_log.h"
#include "runtime/folders.h"

namespace frontdesk {

namespace {

std::string bad_suffix(double now) {
  std::tm tm = common::local_tm(now);
  return fmt::format(".bad-{:04}{:02}{:02}-{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

// The files that stay in place unread and have been told of: one line each
// until a load reads the file again. Guarded by daily_state_lock().
std::set<std::filesystem::path>& told_unread() {
  static std::set<std::filesystem::path> told;
  return told;
}

void tell_once(const std::filesystem::path& path, const std::string& line) {
  if (told_unread().insert(path).second) error_log().record(line);
}

// False when the file is still in place: then nothing may be saved over it.
bool keep_aside(const std::filesystem::path& path, std::string_view why) {
  std::filesystem::path aside = path;
  aside += common::utf8_path(bad_suffix(common::now()));
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) {
    tell_once(path, fmt::format("每日状态文件无法读取（{}），也无法移到一旁：{}", why, common::error_message(ec)));
    return false;
  }
  error_log().record(
      fmt::format("每日状态文件无法读取（{}），已移到 {}，从空记录开始", why, common::path_utf8(aside.filename())));
  return true;
}

struct Loaded {
  Json data = Json::object();
  // False while a file that could not be read is still in place.
  bool may_save = true;
};

Loaded load_checked(const std::filesystem::path& path) {
  Loaded out;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    told_unread().erase(path);
    return out;
  }
  // Closed when read, before it may be moved aside: Windows renames no file held open.
  const std::optional<std::string> text = common::read_file_text(path);
  if (!text) {
    // Held by another program: left where it is, read again next time, and
    // no record is saved over it meanwhile.
    tell_once(path, "每日状态文件暂时无法打开，读取前不保存每日记录：" + common::path_utf8(path));
    out.may_save = false;
    return out;
  }
  auto doc = parse_daily_state(*text);
  if (!doc) {
    out.may_save = keep_aside(path, common::json_too_deep(*text) ? common::json_depth_words() : "不是有效的 JSON 对象");
    if (out.may_save) told_unread().erase(path);
    return out;
  }
  told_unread().erase(path);
  out.data = std::move(*doc);
  return out;
}

std::string with_line_ends(std::string text) {
#if defined(_WIN32)
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
#else
  return text;
#endif
}

// Streamed as it is made, so a value JSON cannot hold ends it part way: what
// came before stays in `out`, as it does in the temporary file.
void json_text(const Json& data, std::string& out) {
  std::ostringstream text;
  try {
    text << std::setw(1) << data;
  } catch (...) {
    out = with_line_ends(text.str());
    throw;
  }
  out = with_line_ends(text.str());
}

}  // namespace

std::mutex& daily_state_lock() {
  static std::mutex lock;
  return lock;
}

std::filesystem::path daily_state_path() { return data_dir() / "hosting_daily_state.json"; }

Json _load_daily_state() { return load_checked(daily_state_path()).data; }

std::optional<Json> parse_daily_state(std::string_view text) {
  auto doc = common::parse_own_json_file<Json>(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

bool _save_daily_state(const Json& data, bool report) {
  const std::filesystem::path path = daily_state_path();
  try {
    // Kept after a failure, and emptied by the next save; the caller's lock
    // keeps two saves of it apart.
    common::write_file_atomic(
        path, [&data](std::string& out) { json_text(data, out); }, common::AtomicTemp{".tmp"});
    return true;
  } catch (...) {
    if (report) _record_gui_error("保存每日状态文件", std::current_exception());
    return false;
  }
}

bool persist_daily_record(const std::string& key, const Json& record, double now, bool report, bool keep_existing) {
  std::lock_guard guard(daily_state_lock());
  Loaded loaded = load_checked(daily_state_path());
  // The load has told of the file once; each refused save is not told again.
  if (!loaded.may_save) return false;
  const Json& data = loaded.data;
  Json kept = Json::object();
  common::MemberWriter<Json> keep(kept);
  for (auto it = data.begin(); it != data.end(); ++it) {
    const Json& rec = it.value();
    double saved_at = 0;
    if (rec.is_object()) {
      auto s = rec.find("saved_at");
      if (s != rec.end() && s->is_number()) saved_at = s->get<double>();
    }
    if (now - saved_at < DAILY_STATE_KEEP) keep[it.key()] = rec;
  }
  if (!keep_existing || !keep.contains(key)) keep[key] = record;
  return _save_daily_state(kept, report);
}

Json read_daily_state() {
  std::lock_guard guard(daily_state_lock());
  return _load_daily_state();
}

}  // namespace frontdesk
