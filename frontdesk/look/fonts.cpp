#include "look/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace frontdesk::look {

namespace {

constexpr std::string_view CHINESE_UI_FONTS[] = {
    "Microsoft YaHei UI",
    "Microsoft YaHei",
    "DengXian",
    "PingFang SC",
    "Hiragino Sans GB",
    "Noto Sans CJK SC",
    "Source Han Sans SC",
    "Noto Sans SC",
    "WenQuanYi Micro Hei",
    "WenQuanYi Zen Hei",
    "Droid Sans Fallback",
    "SimHei",
    "SimSun",
};
constexpr std::string_view MONO_FONTS[] = {
    "Consolas",
    "Cascadia Mono",
    "Menlo",
    "DejaVu Sans Mono",
    "Liberation Mono",
    "Noto Sans Mono CJK SC",
    "WenQuanYi Micro Hei Mono",
    "Courier New",
};
// What the widgets ask for by name besides the palette's family.
constexpr std::string_view NAMED_UI_FONTS[] = {"Microsoft YaHei UI", "Microsoft YaHei", "PingFang SC"};
constexpr std::string_view NAMED_MONO_FONTS[] = {"Consolas", "Menlo"};

const InstalledFont* find(const std::vector<InstalledFont>& installed, std::string_view family) {
  const QString want = QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size()));
  for (const auto& f : installed)
    if (QString::fromStdString(f.family).compare(want, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

}  // namespace

std::vector<InstalledFont> installed_fonts() {
  std::vector<InstalledFont> out;
  for (const QString& family : QFontDatabase::families()) {
    const auto systems = QFontDatabase::writingSystems(family);
    out.push_back({family.toStdString(), systems.contains(QFontDatabase::SimplifiedChinese)});
  }
  return out;
}

std::string choose_ui_font(std::string_view wanted, const std::vector<InstalledFont>& installed,
                           std::string_view fallback) {
  if (const auto* f = find(installed, wanted)) return f->family;
  for (std::string_view name : CHINESE_UI_FONTS)
    if (const auto* f = find(installed, name)) return f->family;
  for (const auto& f : installed)
    if (f.chinese) return f.family;
  if (const auto* f = find(installed, fallback)) return f->family;
  if (!installed.empty()) return installed.front().family;
  return std::string(wanted);
}

std::string choose_mono_font(std::string_view wanted, const std::vector<InstalledFont>& installed,
                             std::string_view ui_font) {
  if (const auto* f = find(installed, wanted)) return f->family;
  for (std::string_view name : MONO_FONTS)
    if (const auto* f = find(installed, name)) return f->family;
  return std::string(ui_font);
}

void substitute_missing_fonts(const std::vector<InstalledFont>& installed, const std::string& ui_font,
                              const std::string& mono_font) {
  auto substitute = [&](std::string_view name, const std::string& with) {
    if (find(installed, name)) return;
    const QString family = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    QFont::removeSubstitutions(family);
    QFont::insertSubstitution(family, QString::fromStdString(with));
  };
  for (std::string_view name : NAMED_UI_FONTS) substitute(name, ui_font);
  for (std::string_view name : NAMED_MONO_FONTS) substitute(name, mono_font);
}

std::string choose_program_fonts(std::string_view wanted_ui, std::string_view wanted_mono) {
  const auto installed = installed_fonts();
  const std::string system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
  const std::string ui = choose_ui_font(wanted_ui, installed, system);
  substitute_missing_fonts(installed, ui, choose_mono_font(wanted_mono, installed, ui));
  return ui;
}

}  // namespace frontdesk::look
