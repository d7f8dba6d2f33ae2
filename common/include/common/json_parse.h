#pragma once
// JSON from outside the program (a tool's output, a file a user can edit).
// nlohmann's parser, copy and dump recurse once per level, so a document
// nested a hundred thousand deep overflows the stack: it is refused before
// it is parsed.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace common {

// Deeper than any file or tool output this program reads.
inline constexpr int JSON_MAX_DEPTH = 200;

// Nesting depth of the arrays and objects in a JSON text, counted without
// parsing it (strings skipped); stops counting past `limit`.
int json_text_depth(std::string_view text, int limit = JSON_MAX_DEPTH);

// The document, or none when it does not parse or nests deeper than
// `max_depth`. Never throws.
template <class Json = nlohmann::json>
std::optional<Json> parse_json(std::string_view text, int max_depth = JSON_MAX_DEPTH) {
  if (json_text_depth(text, max_depth) > max_depth) return std::nullopt;
  Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

// parse_json for a file this program writes itself: none as well for a text
// that starts with a byte-order mark. nlohmann would skip it, yet these files
// never have one, so one marks a file some other tool rewrote.
template <class Json = nlohmann::json>
std::optional<Json> parse_own_json_file(std::string_view text, int max_depth = JSON_MAX_DEPTH) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  return parse_json<Json>(text, max_depth);
}

// Whether an already parsed value nests no deeper than `max_depth`; walks
// without recursion, so it is safe on any value.
template <class Json>
bool json_within_depth(const Json& v, int max_depth = JSON_MAX_DEPTH) {
  struct Item {
    const Json* value;
    int depth;
  };
  std::vector<Item> todo{{&v, v.is_structured() ? 1 : 0}};
  while (!todo.empty()) {
    Item it = todo.back();
    todo.pop_back();
    if (it.depth > max_depth) return false;
    if (!it.value->is_structured()) continue;
    for (const auto& child : *it.value) {
      if (child.is_structured()) todo.push_back({&child, it.depth + 1});
    }
  }
  return true;
}

}  // namespace common
