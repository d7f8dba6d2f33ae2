#pragma once
// One entry of the queue sidebar as the session reads it and the hosting
// controller keeps it. parse_queue fills group, name and status; the tab scan
// stamps the page and tab it was first seen on; the controller adds its own
// receipt time and countdown deadline on its copies.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace autopilot {

// Where the tab scan first found an entry: a bare page number (older two-tab
// sidebar) or a (tab key, page number) pair (three-tab sidebar). The two forms
// stay apart: a pair always has its tab.
struct PageTag {
  std::optional<std::string> tab;  // none: the page-number form
  int page = 0;

  static PageTag number(int page) { return PageTag{std::nullopt, page}; }
  static PageTag pair(std::string tab, int page) { return PageTag{std::move(tab), page}; }
  bool is_pair() const { return tab.has_value(); }
  auto operator<=>(const PageTag&) const = default;
};

struct QueueItem {
  std::string group;
  std::string name;
  std::string status;
  std::optional<PageTag> _page;
  std::optional<std::string> _tab;
  std::optional<double> _observed_at;  // Unix seconds
  std::optional<double> _deadline;     // Unix seconds
  // Keys this build does not know, kept so that a stored record survives a round trip.
  nlohmann::json extra = nlohmann::json::object();

  bool operator==(const QueueItem&) const = default;
};

using QueueItems = std::vector<QueueItem>;

// (used, capacity) of the march queues, 0 <= used <= capacity <= 10.
using MarchCount = std::pair<int, int>;

// A page tag is stored as a number or as the two-element array [tab, page].
// Throws nlohmann::json's out_of_range for a page that is not a whole number
// within int.
void to_json(nlohmann::json& j, const PageTag& tag);
void from_json(const nlohmann::json& j, PageTag& tag);
// Absent keys stay absent; null reads as absent, and so does a page tag whose
// page is not a whole number within int. Throws nlohmann::json's type_error
// for a record that is not an object, a key of the wrong type, or an unknown
// key whose value nests deeper than common::JSON_MAX_DEPTH.
void to_json(nlohmann::json& j, const QueueItem& item);
void from_json(const nlohmann::json& j, QueueItem& item);

}  // namespace autopilot
