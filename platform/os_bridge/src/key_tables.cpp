#include "os_bridge/key_tables.h"

namespace os_bridge {

const std::vector<std::pair<std::string, int>>& MAC_KEYCODES() {
  static const std::vector<std::pair<std::string, int>> table{
      {"a", 0},       {"s", 1},          {"d", 2},        {"f", 3},          {"h", 4},       {"g", 5},
      {"z", 6},       {"x", 7},          {"c", 8},        {"v", 9},          {"b", 11},      {"q", 12},
      {"w", 13},      {"e", 14},         {"r", 15},       {"y", 16},         {"t", 17},      {"1", 18},
      {"2", 19},      {"3", 20},         {"4", 21},       {"6", 22},         {"5", 23},      {"=", 24},
      {"9", 25},      {"7", 26},         {"-", 27},       {"8", 28},         {"0", 29},      {"]", 30},
      {"o", 31},      {"u", 32},         {"[", 33},       {"i", 34},         {"p", 35},      {"enter", 36},
      {"return", 36}, {"l", 37},         {"j", 38},       {"'", 39},         {"k", 40},      {";", 41},
      {"\\", 42},     {",", 43},         {"/", 44},       {"n", 45},         {"m", 46},      {".", 47},
      {"tab", 48},    {"space", 49},     {"`", 50},       {"backspace", 51}, {"esc", 53},    {"escape", 53},
      {"cmd", 55},    {"command", 55},   {"shift", 56},   {"capslock", 57},  {"alt", 58},    {"option", 58},
      {"ctrl", 59},   {"control", 59},   {"f17", 64},     {"f18", 79},       {"f19", 80},    {"f20", 90},
      {"f5", 96},     {"f6", 97},        {"f7", 98},      {"f3", 99},        {"f8", 100},    {"f9", 101},
      {"f11", 103},   {"f13", 105},      {"f16", 106},    {"f14", 107},      {"f10", 109},   {"f12", 111},
      {"f15", 113},   {"home", 115},     {"pageup", 116}, {"delete", 117},   {"f4", 118},    {"end", 119},
      {"f2", 120},    {"pagedown", 121}, {"f1", 122},     {"left", 123},     {"right", 124}, {"down", 125},
      {"up", 126},
  };
  return table;
}

int mac_keycode(const std::string& name) {
  for (const auto& [key, code] : MAC_KEYCODES())
    if (key == name) return code;
  return -1;
}

const std::map<int, std::string>& MAC_CODE_TO_KEY() {
  static const std::map<int, std::string> table = [] {
    static const char* const aliases[] = {"return", "escape", "command", "option", "control"};
    std::map<int, std::string> m;
    for (const auto& [name, code] : MAC_KEYCODES()) {
      bool alias = false;
      for (const char* a : aliases) alias = alias || name == a;
      if (!alias) m.emplace(code, name);  // the first name wins
    }
    const std::pair<int, const char*> keypad[] = {{82, "0"}, {83, "1"}, {84, "2"}, {85, "3"}, {86, "4"},    {87, "5"},
                                                  {88, "6"}, {89, "7"}, {91, "8"}, {92, "9"}, {76, "enter"}};
    for (const auto& [code, name] : keypad) m[code] = name;
    return m;
  }();
  return table;
}

const std::map<std::string, std::string>& MAC_PRIVACY_URLS() {
  static const std::map<std::string, std::string> table{
      {"input_monitoring", "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"},
      {"accessibility", "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"},
      {"screen_recording", "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"},
  };
  return table;
}

const std::map<std::string, std::string>& TK_KEYSYM_MAP() {
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> m{
        {"escape", "esc"},
        {"return", "enter"},
        {"kp_enter", "enter"},
        {"space", "space"},
        {"backspace", "backspace"},
        {"tab", "tab"},
        {"minus", "-"},
        {"equal", "="},
        {"bracketleft", "["},
        {"bracketright", "]"},
        {"semicolon", ";"},
        {"apostrophe", "'"},
        {"comma", ","},
        {"period", "."},
        {"slash", "/"},
        {"backslash", "\\"},
        {"grave", "`"},
        {"up", "up"},
        {"down", "down"},
        {"left", "left"},
        {"right", "right"},
        {"shift_l", "shift"},
        {"shift_r", "shift"},
        {"shift", "shift"},
        {"control_l", "ctrl"},
        {"control_r", "ctrl"},
        {"control", "ctrl"},
        {"alt_l", "alt"},
        {"alt_r", "alt"},
        {"option_l", "alt"},
        {"option_r", "alt"},
        {"option", "alt"},
        {"super_l", "cmd"},
        {"super_r", "cmd"},
        {"meta_l", "cmd"},
        {"meta_r", "cmd"},
        {"command", "cmd"},
    };
    for (char d = '0'; d <= '9'; ++d) m[std::string("kp_") + d] = std::string(1, d);
    return m;
  }();
  return table;
}

const std::map<std::string, std::string>& MODIFIER_ALIASES() {
  static const std::map<std::string, std::string> table{
      {"ctrl", "ctrl"}, {"control", "ctrl"}, {"alt", "alt"},   {"option", "alt"}, {"shift", "shift"},
      {"cmd", "cmd"},   {"command", "cmd"},  {"super", "cmd"}, {"meta", "cmd"},
  };
  return table;
}

const std::vector<std::string>& MODIFIER_ORDER() {
  static const std::vector<std::string> order{"ctrl", "alt", "shift", "cmd"};
  return order;
}

}  // namespace os_bridge
