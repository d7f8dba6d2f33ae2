#pragma once
// The log centre: one run-log line becomes an entry (time, feature category,
// window and account scope, importance), and entries are filtered the way
// the main window's log page offers. Pure functions over constants; any
// thread may call them.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace journal_hub {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> LOG_CATEGORIES = {{
    {"all", "全部"},
    {"hosting", "托管"},
    {"mining", "挖矿"},
    {"beast", "巨兽"},
    {"pet", "洗炼"},
    {"shortcut", "快捷"},
    {"system", "系统"},
}};

inline constexpr std::array<std::string_view, 3> LOG_LEVEL_FILTERS = {"全部级别", "仅看关键", "仅看异常"};

inline constexpr std::string_view ALL_SCOPES = "全部窗口/账号";
inline constexpr std::string_view WINDOW_SCOPE_PREFIX = "窗口: ";

// The label of a category key; "系统" for a key that is not one.
std::string_view category_label(std::string_view key);

struct LogEntry {
  long long seq = 0;
  std::string ts;
  std::string category = "system";
  std::string cat_label = "系统";
  std::string window;
  std::string scope;
  std::string level = "info";
  std::string message;
  std::string raw;
  std::string formatted;
  std::string search_blob;

  bool operator==(const LogEntry&) const = default;
};

LogEntry parse_log_entry(std::string_view raw_line, long long seq = 0);

// Entries are shared: the page's list drops old ones while the shown text
// may still hold them.
using EntryPtr = std::shared_ptr<const LogEntry>;

struct LogFilters {
  std::string category = "all";
  std::string level_mode = "全部级别";
  std::string scope = std::string(ALL_SCOPES);
  std::string query;

  bool operator==(const LogFilters&) const = default;
};

// The lower-case search words of a query, in query order.
std::vector<std::string> search_words(std::string_view query);
bool entry_passes(const LogEntry& entry, const LogFilters& filters, const std::vector<std::string>& words);

// The entries that pass every filter, in their order (the same records).
template <class Range>
std::vector<EntryPtr> filter_log_entries(const Range& entries, const LogFilters& filters) {
  const std::vector<std::string> words = search_words(filters.query);
  std::vector<EntryPtr> out;
  for (const EntryPtr& e : entries) {
    if (e && entry_passes(*e, filters, words)) out.push_back(e);
  }
  return out;
}

// The choices of the window/account menu: "全部窗口/账号" first, then each
// window (or scope without window) in order of first appearance.
class ScopeCollector {
 public:
  void add(const LogEntry& entry);
  std::vector<std::string> choices() const;

 private:
  std::vector<std::pair<std::string, std::vector<std::string>>> groups_;
};

template <class Range>
std::vector<std::string> collect_log_scopes(const Range& entries) {
  ScopeCollector c;
  for (const EntryPtr& e : entries) {
    if (e) c.add(*e);
  }
  return c.choices();
}

// The levels each level mode keeps.
bool is_key_level(std::string_view level);
bool is_anomaly_level(std::string_view level);

}  // namespace journal_hub
