#include "autopilot/queue_item.h"

#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <string_view>

#include "common/json_parse.h"
#include "common/text.h"

namespace autopilot {
namespace {

constexpr std::array<std::string_view, 7> KNOWN_KEYS = {"group", "name",         "status",   "_page",
                                                        "_tab",  "_observed_at", "_deadline"};

bool known_key(const std::string& key) {
  for (auto k : KNOWN_KEYS) {
    if (k == key) return true;
  }
  return false;
}

std::string text_or_empty(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  return it->get<std::string>();
}

// Older files may hold a time as text; text that is no number counts as absent.
std::optional<double> number_or_none(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) {
    const std::optional<double> v = common::parse_float(it->get_ref<const std::string&>());
    if (v && std::isfinite(*v)) return v;
    return std::nullopt;
  }
  return it->get<double>();
}

// A stored page number: a whole number within int. None for a fraction or a
// number out of range, which no scan wrote; a value that is no number at all
// is a wrong type.
std::optional<int> page_number(const nlohmann::json& v) {
  constexpr int lo = std::numeric_limits<int>::min();
  constexpr int hi = std::numeric_limits<int>::max();
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(hi)) return std::nullopt;
    return static_cast<int>(u);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<long long>();
    if (n < lo || n > hi) return std::nullopt;
    return static_cast<int>(n);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!(d >= lo && d <= hi) || d != std::trunc(d)) return std::nullopt;
    return static_cast<int>(d);
  }
  return v.get<int>();
}

std::optional<PageTag> page_tag(const nlohmann::json& j) {
  if (j.is_array()) {
    if (j.size() != 2) throw nlohmann::json::type_error::create(302, "page tag pair must have two members", &j);
    std::string tab = j.at(0).get<std::string>();
    const std::optional<int> page = page_number(j.at(1));
    if (!page) return std::nullopt;
    return PageTag::pair(std::move(tab), *page);
  }
  const std::optional<int> page = page_number(j);
  if (!page) return std::nullopt;
  return PageTag::number(*page);
}

}  // namespace

void to_json(nlohmann::json& j, const PageTag& tag) {
  if (tag.tab) {
    j = nlohmann::json::array({*tag.tab, tag.page});
  } else {
    j = tag.page;
  }
}

void from_json(const nlohmann::json& j, PageTag& tag) {
  std::optional<PageTag> read = page_tag(j);
  if (!read) throw nlohmann::json::out_of_range::create(406, "page number is not a whole number within int", &j);
  tag = std::move(*read);
}

void to_json(nlohmann::json& j, const QueueItem& item) {
  j = nlohmann::json::object();
  if (item.extra.is_object()) {
    for (auto it = item.extra.begin(); it != item.extra.end(); ++it) j[it.key()] = it.value();
  }
  j["group"] = item.group;
  j["name"] = item.name;
  j["status"] = item.status;
  if (item._page) j["_page"] = *item._page;
  if (item._tab) j["_tab"] = *item._tab;
  if (item._observed_at) j["_observed_at"] = *item._observed_at;
  if (item._deadline) j["_deadline"] = *item._deadline;
}

void from_json(const nlohmann::json& j, QueueItem& item) {
  if (!j.is_object()) throw nlohmann::json::type_error::create(302, "queue item must be an object", &j);
  item = QueueItem{};
  item.group = text_or_empty(j, "group");
  item.name = text_or_empty(j, "name");
  item.status = text_or_empty(j, "status");
  if (auto it = j.find("_page"); it != j.end() && !it->is_null()) item._page = page_tag(*it);
  if (auto it = j.find("_tab"); it != j.end() && !it->is_null()) item._tab = it->get<std::string>();
  item._observed_at = number_or_none(j, "_observed_at");
  item._deadline = number_or_none(j, "_deadline");
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (known_key(it.key())) continue;
    // Copying recurses once per level: a value nested past the limit would
    // overflow the stack here or in any later copy or dump.
    if (!common::json_within_depth(it.value()))
      throw nlohmann::json::type_error::create(302, "queue item value nests too deep: " + it.key(), &j);
    item.extra[it.key()] = it.value();
  }
}

}  // namespace autopilot
