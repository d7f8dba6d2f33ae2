#include "emu_link/app_parsers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

#include "common/json_parse.h"
#include "common/json_values.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "emu_link/app_ids.h"
#include "emu_link/module_state.h"

namespace emu_link {

namespace {

using common::Regex;
// Members are walked in document order: a later object for a package replaces
// an earlier one, so the reader must keep the order the manager wrote.
using Json = nlohmann::ordered_json;

bool is_line_break(char32_t c) {
  return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 ||
         c == 0x2028 || c == 0x2029;
}

// The app id of a package and a user number read as digits (any script), as
// make_app_id gives it for that number, however many digits it has.
std::string app_id_of(const std::string& package, const std::string& digits) {
  const std::string user = common::whole_number_digits(digits).value_or("0");
  return user == "0" ? package : package + ":u" + user;
}

std::string regex_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The first truthy member among `keys`, else the last key's value, else null.
const Json* first_of(const Json& obj, std::initializer_list<const char*> keys) {
  const Json* last = nullptr;
  for (const char* k : keys) {
    auto it = obj.find(k);
    last = it != obj.end() ? &*it : nullptr;
    if (last && common::json_truthy(*last)) return last;
  }
  return last;
}

void walk(const Json& node, const std::string* key, std::map<std::string, std::string>& out) {
  if (node.is_object()) {
    const auto* pkg = first_of(node, {"package", "packageName", "package_name"});
    const auto* name = first_of(node, {"app_name", "appName", "name", "label"});
    bool good_name = name && name->is_string() && !name->get_ref<const std::string&>().empty();
    if (pkg && pkg->is_string() && good_name)
      out[pkg->get<std::string>()] = name->get<std::string>();
    else if (key && key->find('.') != std::string::npos && good_name)
      out[*key] = name->get<std::string>();
    for (const auto& [k, v] : node.items()) {
      std::string member = k;
      walk(v, &member, out);
    }
  } else if (node.is_array()) {
    for (const auto& element : node) walk(element, nullptr, out);
  }
}

}  // namespace

namespace detail {

std::vector<std::string> split_lines(std::string_view text) {
  std::u32string u = common::to_u32(text);
  std::vector<std::string> lines;
  std::u32string cur;
  for (std::size_t i = 0; i < u.size(); ++i) {
    char32_t c = u[i];
    if (!is_line_break(c)) {
      cur.push_back(c);
      continue;
    }
    if (c == U'\r' && i + 1 < u.size() && u[i + 1] == U'\n') ++i;
    lines.push_back(common::from_u32(cur));
    cur.clear();
  }
  if (!cur.empty()) lines.push_back(common::from_u32(cur));
  return lines;
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  std::string bytes;  // a run of decoded bytes, read as UTF-8 together
  auto flush = [&] {
    out += common::decode_utf8_lossy(bytes);
    bytes.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
      continue;
    }
    flush();
    out.push_back(text[i]);
  }
  flush();
  return out;
}

std::string _safe_pkg(std::string_view package) {
  // Letters and digits of any script, dots and underscores: nothing a shell
  // reads as more than part of a word.
  static const Regex safe(R"([\p{L}\p{N}._]+)");
  if (!package.empty() && safe.fullmatch(package)) return std::string(package);
  throw std::invalid_argument("非法包名：" + common::python_repr(package));
}

}  // namespace detail

std::vector<long long> parse_users(std::string_view text) {
  static const Regex record(R"(UserInfo\{(\d+):)");
  std::set<long long> users;
  for (const auto& m : record.finditer(text))
    if (auto n = common::parse_int(m.group(1))) users.insert(*n);
  return {users.begin(), users.end()};
}

std::vector<std::string> parse_packages(std::string_view text) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& line : detail::split_lines(text)) {
    std::string s = common::strip(line);
    if (!s.starts_with("package:")) continue;
    std::string name = common::strip(std::string_view(s).substr(8));
    if (name.empty() || !seen.insert(name).second) continue;
    out.push_back(name);
  }
  return out;
}

std::optional<std::string> parse_component(std::string_view text, std::string_view package) {
  auto lines = detail::split_lines(text);
  const std::string prefix = std::string(package) + "/";
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    std::string s = common::strip(*it);
    if (s.starts_with(prefix)) return s;
  }
  return std::nullopt;
}

std::map<std::string, std::string> parse_desktop_labels(std::string_view text) {
  static const Regex clone(R"(package://([\w.]+)/(\d+))");
  static const Regex component(R"(component=([\w.]+)/)");
  static const Regex package(R"(package=([\w.]+))");
  std::map<std::string, std::string> out;
  for (const auto& line : detail::split_lines(text)) {
    auto at = line.find(detail::DESK_SEP);
    if (at == std::string::npos) continue;
    std::string title = common::strip(std::string_view(line).substr(0, at));
    if (title.empty()) continue;
    std::string_view intent = std::string_view(line).substr(at + detail::DESK_SEP.size());
    std::optional<std::string> key;
    if (auto m = clone.match(intent)) key = app_id_of(m->group(1), m->group(2));
    if (!key) {
      if (auto m = component.search(intent))
        key = m->group(1);
      else if (auto p = package.search(detail::percent_decode(intent)))
        key = p->group(1);
    }
    if (key) out.emplace(*key, title);
  }
  return out;
}

std::map<std::string, std::string> parse_app_labels(std::string_view text) {
  // A document too deep to walk safely is read as no labels.
  auto root = common::parse_json<Json>(text);
  if (!root) return {};
  std::map<std::string, std::string> out;
  walk(*root, nullptr, out);
  return out;
}

bool looks_like_game(std::string_view package, std::string_view label) {
  std::string hay = common::to_lower(std::string(package) + " " + std::string(label));
  return std::any_of(GAME_HINTS.begin(), GAME_HINTS.end(),
                     [&](std::string_view hint) { return hay.find(hint) != std::string::npos; });
}

std::optional<std::string> parse_foreground(std::string_view text) {
  // A white space, then a package name up to a slash: an ASCII letter, word
  // characters and dots, with a dot after the first character that is not
  // the last. The focus line carries a window title any app sets, so every
  // quantifier is possessive and a line costs time linear in its length: the
  // word run before the first dot holds no dot, and the run after it must end
  // at the slash.
  static const Regex pkg_re(R"(\s([A-Za-z]\w*+\.[\w.]++)/)");
  auto lines = detail::split_lines(text);
  for (const char* marker : {"mCurrentFocus", "ResumedActivity", "mFocusedApp"}) {
    for (const auto& line : lines) {
      if (line.find(marker) == std::string::npos) continue;
      auto m = pkg_re.search(line);
      if (!m) continue;
      std::string pkg = m->group(1);
      Regex user_re(R"(\su(\d++)\s++)" + regex_escape(pkg) + "/");
      if (auto u = user_re.search(line)) return app_id_of(pkg, u->group(1));
      return pkg;
    }
  }
  return std::nullopt;
}

}  // namespace emu_link
