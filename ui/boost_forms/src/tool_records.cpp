#include "boost_forms/tool_records.h"

#include <cmath>

#include "common/json_values.h"
#include "common/text.h"

namespace boost_forms {

std::string entry_number(const Record& v) { return common::python_text(v); }

std::string own_text(const Record& v) { return common::python_text(v); }

std::string number_text(double v) { return common::python_float_text(v); }

std::string build_equip_macro(const std::vector<Ratio>& coords, double interval) {
  std::vector<std::string> steps;
  for (std::size_t i = 0; i < coords.size(); ++i) {
    if (i > 0) steps.push_back("wait " + number_text(interval));
    steps.push_back("clickrel " + number_text(coords[i].first) + " " + number_text(coords[i].second));
  }
  return common::join(steps, ", ");
}

double parse_equip_interval(std::string_view macro_str, double fallback) {
  for (const std::string& piece : common::split(macro_str, ",")) {
    std::vector<std::string> words = common::split_ws(common::strip(piece));
    if (words.size() < 2 || common::to_lower(words[0]) != "wait") continue;
    if (auto v = common::parse_float(words[1])) return *v;
  }
  return fallback;
}

std::vector<Ratio> _equip_game_coords(const Record& t) {
  auto text = [&](const char* key) {
    auto it = t.find(key);
    return it != t.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  std::string name = text("name");
  if (name == EQUIP_TAKEOFF) return {EQUIP_TAKEOFF_GAME_COORDS.begin(), EQUIP_TAKEOFF_GAME_COORDS.end()};
  if (name == EQUIP_PUTON) return {EQUIP_PUTON_GAME_COORDS.begin(), EQUIP_PUTON_GAME_COORDS.end()};
  std::vector<Ratio> out;
  for (const std::string& piece : common::split(text("macro"), ",")) {
    std::vector<std::string> words = common::split_ws(common::strip(piece));
    if (words.size() < 3 || common::to_lower(words[0]) != "clickrel") continue;
    auto x = common::parse_float(words[1]);
    auto y = common::parse_float(words[2]);
    if (x && y) out.emplace_back(*x, *y);
  }
  return out;
}

Record off_cruise() { return Record{{"enabled", false}, {"interval", 0.1}, {"mode", "鼠标点击"}, {"keys", ""}}; }

Record default_cruise() { return Record{{"enabled", true}, {"interval", 0.1}, {"mode", "鼠标点击"}, {"keys", "n,m"}}; }

std::string build_bear_macro(const std::string& slot, double delay) {
  return "等出征页, 点队列 " + slot + ", wait " + number_text(delay) + ", 点出征";
}

Record bear_target_record(const std::string& name, const std::string& hotkey, const std::string& slot, double delay,
                          double wait) {
  Record r;
  r["name"] = name;
  r["type"] = "image";
  r["image_path"] = "";
  r["macro"] = build_bear_macro(slot, delay);
  r["cooldown"] = 0;
  r["enabled"] = true;
  r["_macro_kind"] = "bear";
  r["hotkey"] = common::to_lower(common::strip(hotkey));
  r["cruise"] = off_cruise();
  r["_bear"] = Record{{"slot", slot}, {"delay", delay}, {"wait", wait}};
  return r;
}

Record equip_target_record(std::string_view name, const std::string& hotkey, const std::string& macro) {
  Record r;
  r["name"] = std::string(name);
  r["type"] = "image";
  r["image_path"] = "";
  r["macro"] = macro;
  r["cooldown"] = 0.0;
  r["enabled"] = true;
  r["_macro_kind"] = "equip";
  r["hotkey"] = common::to_lower(common::strip(hotkey));
  r["cruise"] = off_cruise();
  return r;
}

}  // namespace boost_forms
