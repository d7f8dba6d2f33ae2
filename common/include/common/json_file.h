#pragma once
// The one writer of the program's JSON files.

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace common {

// The first number of `data` that JSON has no form for (infinite or not a
// number), said as its place and value ("/0/cooldown = inf"); none when
// every number is finite. nlohmann writes such a number as null, so the
// value would read back as another one. Walks without recursion.
template <class Json>
std::optional<std::string> non_finite_number(const Json& data) {
  struct Item {
    const Json* value;
    std::string place;
  };
  std::vector<Item> todo{{&data, ""}};
  while (!todo.empty()) {
    Item it = std::move(todo.back());
    todo.pop_back();
    const Json& v = *it.value;
    if (v.is_number_float()) {
      const double d = v.template get<double>();
      if (!std::isfinite(d)) return fmt::format("{} = {}", it.place.empty() ? "/" : it.place, d);
    }
    if (!v.is_structured()) continue;
    // Pushed last to first, so the first in the document is taken first.
    std::vector<Item> children;
    if (v.is_array()) {
      for (std::size_t i = 0; i < v.size(); ++i) children.push_back({&v[i], it.place + "/" + std::to_string(i)});
    } else {
      for (auto m = v.begin(); m != v.end(); ++m) {
        std::string key;
        for (char c : m.key()) key += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
        children.push_back({&m.value(), it.place + "/" + key});
      }
    }
    for (auto c = children.rbegin(); c != children.rend(); ++c) todo.push_back(std::move(*c));
  }
  return std::nullopt;
}

// Throws std::invalid_argument, naming the number, when `data` holds one
// that JSON has no form for.
template <class Json>
void refuse_non_finite(const Json& data) {
  if (auto at = non_finite_number(data)) throw std::invalid_argument("JSON 无法表示非有限的数值: " + *at);
}

// Writes `data` (UTF-8, indent 2, non-ASCII kept) to the UTF-8 path `path`:
// a temporary file in the target's folder, flushed to the disk, then renamed
// over the target, all under one lock for the whole process. A reader sees
// the old file or the new one, never a part. Every failure throws after the
// temporary file is removed, and the target keeps its old content; data
// holding a number JSON has no form for fails before any file exists.
void save_json(std::string_view path, const nlohmann::ordered_json& data);

}  // namespace common
