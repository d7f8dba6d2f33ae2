#pragma once
// The equipment and bear squad targets as the target list stores them: the
// fixed tap tables, the equipment macro text and its interval, and the two
// record forms the dialogs write.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace boost_forms {

using Record = nlohmann::ordered_json;
using Ratio = std::pair<double, double>;

inline constexpr std::string_view EQUIP_TAKEOFF = "脱装备";
inline constexpr std::string_view EQUIP_PUTON = "穿装备";
inline constexpr double EQUIP_DEFAULT_INTERVAL = 0.15;

// Ratios of the whole emulator window, title bar included.
inline constexpr std::array<Ratio, 3> EQUIP_TAKEOFF_COORDS = {{{0.8007, 0.9677}, {0.3333, 0.8678}, {0.0761, 0.0774}}};
inline constexpr std::array<Ratio, 3> EQUIP_PUTON_COORDS = {{{0.8533, 0.9598}, {0.7446, 0.8707}, {0.0779, 0.0764}}};
// The same taps as ratios of the game picture.
inline constexpr std::array<Ratio, 3> EQUIP_TAKEOFF_GAME_COORDS = {
    {{0.8007, 0.966}, {0.3333, 0.8612}, {0.0761, 0.0316}}};
inline constexpr std::array<Ratio, 3> EQUIP_PUTON_GAME_COORDS = {
    {{0.8533, 0.9578}, {0.7446, 0.8643}, {0.0779, 0.0306}}};

// The shortest text that reads back as the same double, with ".0" on whole
// values ("0.15", "1.0", "1e-05").
std::string number_text(double v);
// A stored value as an entry shows it: a number "0.15", "30.0", "5", any
// other value its own text ("None", "True").
std::string entry_number(const Record& v);
// A stored value as the scripting form of the record writes it: 3.0, 2, True,
// None, [1, 2], {'a': 1}; a text as it is.
std::string own_text(const Record& v);

// "clickrel x y" per point with "wait <interval>" between two points.
std::string build_equip_macro(const std::vector<Ratio>& coords, double interval);
template <std::size_t N>
std::string build_equip_macro(const std::array<Ratio, N>& coords, double interval) {
  return build_equip_macro(std::vector<Ratio>(coords.begin(), coords.end()), interval);
}
// The first readable "wait s" of the text; `fallback` when there is none.
// Infinity and not-a-number read too; the run that sleeps them says so.
double parse_equip_interval(std::string_view macro_str, double fallback = EQUIP_DEFAULT_INTERVAL);
// The built-in targets' game-picture points; else the macro's clickrel points.
std::vector<Ratio> _equip_game_coords(const Record& t);

// The switched-off cruise block every tool record carries its own copy of.
Record off_cruise();
// The cruise block a target starts with when it has none.
Record default_cruise();
// "等出征页, 点队列 <slot>, wait <delay>, 点出征": shown on the card, never run.
std::string build_bear_macro(const std::string& slot, double delay);
Record bear_target_record(const std::string& name, const std::string& hotkey, const std::string& slot, double delay,
                          double wait);
Record equip_target_record(std::string_view name, const std::string& hotkey, const std::string& macro);

}  // namespace boost_forms
