#pragma once
// Reading the acceleration tools' stored and typed settings: numbers may come
// as numbers, booleans or text; a value of the wrong kind is a type error, a
// text that spells no number a value error. Every caller shows both alike.

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace warp_finder {

using Settings = nlohmann::ordered_json;

class ValueError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class TypeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A number as it is, a boolean as 0 or 1, decimal text (blanks, sign,
// exponent, "inf" and "nan" accepted); `key` names the value in the error.
double to_real(const Settings& v, const std::string& key);
// An integer as it is, a finite fraction cut toward zero, a boolean as 0 or
// 1, the text of a whole decimal number.
long long to_whole(const Settings& v, const std::string& key);
// The value of `key`, or `fallback` when the key is absent (a present null
// stays null).
Settings read_or(const Settings& src, const char* key, const Settings& fallback);

}  // namespace warp_finder
