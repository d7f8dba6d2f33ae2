#pragma once
// The beast rally settings as the page reads and writes them: the field
// parser both the page and the override dialog use, the level texts, the
// one-line summary and the small readers of the live side.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace titan_board {

using Json = nlohmann::json;

inline constexpr const char* COLOR_BEAST = "#2fa0c8";
inline constexpr const char* COLOR_HOSTING = "#3aa07a";
inline constexpr const char* BEAST_SETTINGS_KEY = "beast_settings";

// The rally defaults (level, fallback, minutes, shield, interval, step_wait, max_launch).
const Json& BEAST_DEFAULTS();
// "8级" … "1级".
const std::vector<std::string>& BEAST_LEVELS();

// A field the user must correct; the message is ready to show.
class FieldError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The texts of a set of rally setting inputs, as typed or chosen.
struct RallyFields {
  std::string level = "8级";
  std::string fallback;
  std::string minutes = "3分钟";
  bool shield = false;
  std::string max_launch = "0";
  std::optional<std::string> interval;
  std::optional<std::string> step_wait;
};

std::string beast_level_text(const Json& level);
// level, fallback, minutes, shield, max_launch, then interval and step_wait
// when given. Throws FieldError.
Json beast_parse_fields(const RallyFields& f);
std::string beast_config_brief(const Json& p);
// The fill of a "used/total" reading, 0..1; 0 for anything unreadable.
double beast_queue_ratio(const Json& q);
bool _is_waiting_state(const std::optional<std::string>& state);
// "app · role", either alone, else the entry's title.
std::string _account_name(const Json& account);
// A stored setting as the fields show it: a number as Python writes it (10.0
// keeps its point, 0.8 stays 0.8), anything else as its text.
std::string number_text(const Json& v);

// The fallback levels as the entry shows them: "7,6".
std::string levels_text(const Json& fallback);

}  // namespace titan_board
