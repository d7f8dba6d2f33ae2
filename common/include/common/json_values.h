#pragma once
// Reading loosely typed values out of stored files and outside tools' JSON
// (emulator managers, the macOS window server), where an integer may come as
// a number, a fraction, a boolean or decimal text.

#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/text.h"

namespace common {

// A value's truth as the emulator tools mean it: null, false, 0, "", [] and {}
// are not set.
template <class Json>
bool json_truthy(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.template get<bool>();
  if (v.is_number_integer()) return v.template get<long long>() != 0;
  if (v.is_number_unsigned()) return v.template get<unsigned long long>() != 0;
  if (v.is_number_float()) return v.template get<double>() != 0.0;
  if (v.is_string()) return !v.template get_ref<const std::string&>().empty();
  if (v.is_array() || v.is_object()) return !v.empty();
  return false;
}

// A stored value as a whole number: integers as they are, fractions cut
// toward zero, true and false as 1 and 0, text as parse_int reads it; none
// for anything else or a value that does not fit.
template <class Json>
std::optional<long long> json_int(const Json& v) {
  if (v.is_boolean()) return v.template get<bool>() ? 1 : 0;
  // is_number_integer() holds for unsigned values too, and reading one above
  // the signed range as long long wraps it negative.
  if (v.is_number_unsigned()) {
    auto u = v.template get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    return static_cast<long long>(u);
  }
  if (v.is_number_integer()) return v.template get<long long>();
  if (v.is_number_float()) {
    double d = v.template get<double>();
    // 2^63 and beyond do not fit; -2^63 does.
    constexpr double limit = 9223372036854775808.0;
    d = std::trunc(d);
    if (!(d >= -limit && d < limit)) return std::nullopt;
    return static_cast<long long>(d);
  }
  if (v.is_string()) return parse_int(v.template get_ref<const std::string&>());
  return std::nullopt;
}

// A stored value that is a number as the record holds it: numbers as they
// are, true and false as 1 and 0; none for a text or anything else.
template <class Json>
std::optional<double> json_number(const Json& v) {
  if (v.is_boolean()) return v.template get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) return v.template get<double>();
  return std::nullopt;
}

// A stored value as a real number: json_number, and text as parse_float
// reads it; none for anything else.
template <class Json>
std::optional<double> json_float(const Json& v) {
  if (v.is_string()) return parse_float(v.template get_ref<const std::string&>());
  return json_number(v);
}

// A stored value as text, spelled as Python's str() spells it: a text as it
// is, "None", "True" and "False", a real number with its point ("1.0"), lists
// and maps with their items quoted as repr quotes them ("['a', 1]",
// "{'k': True}").
template <class Json>
std::string python_text(const Json& v, bool nested = false) {
  if (v.is_string()) {
    const std::string& t = v.template get_ref<const std::string&>();
    return nested ? python_repr(t) : t;
  }
  if (v.is_null()) return "None";
  if (v.is_boolean()) return v.template get<bool>() ? "True" : "False";
  if (v.is_number_float()) return python_float_text(v.template get<double>());
  if (v.is_array() || v.is_object()) {
    std::string out(1, v.is_array() ? '[' : '{');
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      if (v.is_object()) out += python_repr(it.key()) + ": ";
      out += python_text(it.value(), true);
    }
    out += v.is_array() ? ']' : '}';
    return out;
  }
  return v.dump();
}

// Sets members of an object as `object[key] = value` does (a new key goes
// last, a known one keeps its place), in constant time each. An ordered
// object finds a key by searching its members one after another, so a
// stored object of a hundred thousand members copied member by member
// would take minutes. The object is made an object when it is none; it is
// changed only through the writer while the writer is used.
template <class Json>
class MemberWriter {
 public:
  using object_t = typename Json::object_t;
  static constexpr bool kSequence = std::random_access_iterator<typename object_t::iterator>;

  explicit MemberWriter(Json& object) : object_(object) {
    if (!object_.is_object()) object_ = Json::object();
    if constexpr (kSequence) {
      const object_t& members = object_.template get_ref<const object_t&>();
      at_.reserve(members.size());
      for (std::size_t i = 0; i < members.size(); ++i) at_.emplace((members.begin() + i)->first, i);
    }
  }

  bool contains(const std::string& key) const {
    if constexpr (!kSequence)
      return object_.contains(key);
    else
      return at_.count(key) > 0;
  }

  Json& operator[](const std::string& key) {
    if constexpr (!kSequence) {
      return object_[key];
    } else {
      object_t& members = object_.template get_ref<object_t&>();
      auto [at, fresh] = at_.try_emplace(key, members.size());
      if (fresh) members.emplace_back(key, Json());
      return (members.begin() + static_cast<std::ptrdiff_t>(at->second))->second;
    }
  }

 private:
  Json& object_;
  std::unordered_map<std::string, std::size_t> at_;
};

// Every member of `from` set in `into`, as Python's dict.update sets them.
template <class Json>
void update_members(Json& into, const Json& from) {
  MemberWriter<Json> out(into);
  if (!from.is_object()) return;
  for (auto it = from.begin(); it != from.end(); ++it) out[it.key()] = it.value();
}

// The number at `key` of an object; none when either is missing.
template <class Json>
std::optional<double> number_of(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return it->template get<double>();
}

}  // namespace common
