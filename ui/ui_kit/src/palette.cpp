#include <map>
#include <mutex>
#include <tuple>

#include <QHash>
#include <QVariant>
#include <QWidget>

#include "ui_kit/kit.h"

namespace ui_kit {

namespace {

std::map<std::string, std::string>& palette_store() {
  static std::map<std::string, std::string> store;
  return store;
}

WindowHook& glass_hook() {
  static WindowHook hook;
  return hook;
}

WindowHook& icon_hook() {
  static WindowHook hook;
  return hook;
}

using FontKey = std::tuple<QString, int, bool, bool>;

std::map<FontKey, QFont>& font_store() {
  static std::map<FontKey, QFont> store;
  return store;
}

}  // namespace

void configure(const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) palette_store()[name] = value;
}

const std::map<std::string, std::string>& PALETTE() { return palette_store(); }

std::string palette_value(std::string_view name, std::string_view fallback) {
  auto it = palette_store().find(std::string(name));
  return it == palette_store().end() ? std::string(fallback) : it->second;
}

std::string colour(std::string_view name) {
  static const std::map<std::string, std::string, std::less<>> dark = {
      {"BG_BASE", "#000000"},     {"CARD", "#161b26"},          {"CARD_BORDER", "#2c3446"},
      {"GLASS_CARD", "#11151d"},  {"GLASS_CARD2", "#0a0d13"},   {"GLASS_BORDER", "#202634"},
      {"ACCENT", "#1f6fd1"},      {"ACCENT_HOVER", "#2f7ee0"},  {"ACCENT_TEXT", "#6cb6ff"},
      {"ACCENT_SOFT", "#0d2442"}, {"DANGER", "#c4392f"},        {"DANGER_HOVER", "#d64a3f"},
      {"BTN_SEC", "#171c26"},     {"BTN_SEC_HOVER", "#222938"}, {"BTN_SEC_BORDER", "#2c3446"},
      {"TXT_PRIMARY", "#f5f7fb"}, {"TXT_SECOND", "#b2bac8"},    {"TXT_MUTED", "#7f899a"},
      {"TXT_OK", "#5fd48a"},      {"TXT_WARN", "#f2c661"},      {"TXT_LINK", "#6cb6ff"}};
  if (!name.empty() && name[0] == '#') return std::string(name);
  auto it = dark.find(name);
  return palette_value(name, it == dark.end() ? "#f5f7fb" : it->second);
}

void set_hooks(WindowHook glass, WindowHook icon) {
  glass_hook() = std::move(glass);
  icon_hook() = std::move(icon);
}

void apply_glass_hook(QWidget* window) {
  if (!window) return;
  try {
    if (glass_hook()) glass_hook()(window);
  } catch (...) {
  }
}

void apply_hooks(QWidget* window) {
  if (!window) return;
  window->setProperty(kit_look_property, true);
  // The look hooks never fail the window they decorate.
  try {
    if (icon_hook()) icon_hook()(window);
  } catch (...) {
  }
  try {
    if (glass_hook()) glass_hook()(window);
  } catch (...) {
  }
}

QFont cached_font(const QWidget*, const QString& family, int size, std::string_view weight, bool underline) {
  FontKey key{family, size, weight == "bold", underline};
  auto& store = font_store();
  auto it = store.find(key);
  if (it != store.end()) return it->second;
  QFont font(family);
  // Tk sizes are points at the Tk scaling of the original; pixels keep the
  // layout the same on every screen density Qt scales for us.
  font.setPixelSize(size);
  font.setBold(std::get<2>(key));
  font.setUnderline(underline);
  store.emplace(key, font);
  return font;
}

std::size_t cached_font_count() { return font_store().size(); }

}  // namespace ui_kit
