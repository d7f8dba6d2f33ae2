#pragma once
// JSON from outside the program (a tool's output, a file a user can edit).
// nlohmann's parser, copy and dump recurse once per level, so a document
// nested ten thousand deep overflows the stack (a Windows thread has a
// megabyte of it): one nested deeper than JSON_MAX_DEPTH is refused before it
// is parsed, and its readers say so in their own words (json_too_deep). Its
// ordered objects find each new key by a linear search, so a hundred
// thousand members would take half a minute: members are indexed by a hash
// while the document is built.

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace common {

// Deeper than any file or tool output this program reads.
inline constexpr int JSON_MAX_DEPTH = 200;

// Nesting depth of the arrays and objects in a JSON text, counted without
// parsing it (strings skipped); stops counting past `limit`.
int json_text_depth(std::string_view text, int limit = JSON_MAX_DEPTH);

// Whether parse_json refuses the text for its nesting, whatever else it holds.
inline bool json_too_deep(std::string_view text, int max_depth = JSON_MAX_DEPTH) {
  return json_text_depth(text, max_depth) > max_depth;
}

// What a reader says of a text refused for its nesting: "嵌套超过 200 层".
std::string json_depth_words(int max_depth = JSON_MAX_DEPTH);

namespace detail {

// Builds the document as nlohmann's own parser does (a repeated key keeps its
// first place and its last value), without its per-key search.
template <class Json>
class JsonBuilder {
 public:
  using object_t = typename Json::object_t;
  using string_t = typename Json::string_t;
  static constexpr bool kSequence = std::random_access_iterator<typename object_t::iterator>;

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool v) { return add(Json(v)); }
  bool number_integer(typename Json::number_integer_t v) { return add(Json(v)); }
  bool number_unsigned(typename Json::number_unsigned_t v) { return add(Json(v)); }
  bool number_float(typename Json::number_float_t v, const string_t&) { return add(Json(v)); }
  bool string(string_t& v) { return add(Json(std::move(v))); }
  bool binary(typename Json::binary_t& v) { return add(Json::binary(std::move(v))); }
  bool start_object(std::size_t) {
    open_.push_back({Json::object(), {}, {}});
    return true;
  }
  bool key(string_t& k) {
    open_.back().key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    open_.push_back({Json::array(), {}, {}});
    return true;
  }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) { return false; }

  Json take() { return std::move(root_); }

 private:
  struct Open {
    Json value;
    std::unordered_map<string_t, std::size_t> index;
    string_t key;
  };

  bool close() {
    Json done = std::move(open_.back().value);
    open_.pop_back();
    return add(std::move(done));
  }

  bool add(Json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Open& o = open_.back();
    if (o.value.is_array()) {
      o.value.template get_ref<typename Json::array_t&>().push_back(std::move(v));
      return true;
    }
    object_t& members = o.value.template get_ref<object_t&>();
    if constexpr (kSequence) {
      auto [at, fresh] = o.index.try_emplace(o.key, members.size());
      if (!fresh) {
        (members.begin() + static_cast<std::ptrdiff_t>(at->second))->second = std::move(v);
        return true;
      }
      members.emplace_back(std::move(o.key), std::move(v));
    } else {
      auto at = members.find(o.key);
      if (at != members.end()) {
        at->second = std::move(v);
        return true;
      }
      members.emplace(std::move(o.key), std::move(v));
    }
    return true;
  }

  std::vector<Open> open_;
  Json root_;
};

}  // namespace detail

// The document, or none when it does not parse or nests deeper than
// `max_depth`. Never throws.
template <class Json = nlohmann::json>
std::optional<Json> parse_json(std::string_view text, int max_depth = JSON_MAX_DEPTH) {
  if (json_too_deep(text, max_depth)) return std::nullopt;
  detail::JsonBuilder<Json> builder;
  try {
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // a reader of nlohmann's that throws in place of reporting
  }
  return builder.take();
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
