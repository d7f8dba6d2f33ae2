#include "look/theme.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

#include "ui_kit/marks.h"

namespace frontdesk::look {

std::vector<std::pair<std::string, std::string>> kit_palette(const Palette& p) {
  return {
      {"BG_BASE", p.BG_BASE},
      {"CARD", p.CARD},
      {"CARD_BORDER", p.CARD_BORDER},
      {"GLASS_CARD2", p.GLASS_CARD2},
      {"ACCENT", p.ACCENT},
      {"ACCENT_HOVER", p.ACCENT_HOVER},
      {"ACCENT_TEXT", p.ACCENT_TEXT},
      {"ACCENT_SOFT", p.ACCENT_SOFT},
      {"DANGER", p.DANGER},
      {"DANGER_HOVER", p.DANGER_HOVER},
      {"BTN_SEC", p.BTN_SEC},
      {"BTN_SEC_HOVER", p.BTN_SEC_HOVER},
      {"BTN_SEC_BORDER", p.BTN_SEC_BORDER},
      {"TXT_PRIMARY", p.TXT_PRIMARY},
      {"TXT_SECOND", p.TXT_SECOND},
      {"TXT_MUTED", p.TXT_MUTED},
      {"TXT_OK", p.TXT_OK},
      {"TXT_WARN", p.TXT_WARN},
      {"WARN_BG", p.WARN_BG},
      {"WARN_BORDER", p.WARN_BORDER},
      {"UI_FONT", p.UI_FONT},
      {"ICON_FONT", p.ICON_FONT},
  };
}

namespace {
// The pop-up lists of menus and combo boxes keep these in both modes.
const QString DROPDOWN_BG = "#24242b";
const QString DROPDOWN_HOVER = "#33333d";
}  // namespace

QString build_style_sheet(const Palette& p) {
  auto q = [](const std::string& s) { return QString::fromStdString(s); };
  auto L = [&p](std::string_view hex) { return QString::fromStdString(surface_color(hex, p.glass_on)); };
  QString sheet;
  sheet += QString("QMainWindow, QDialog { background: %1; }\n").arg(q(p.BG_BASE));
  sheet += QString("QWidget { color: %1; }\n").arg(q(p.TXT_PRIMARY));
  sheet += QString("QLabel { background: transparent; }\n");
  sheet += QString(
               "QPushButton { background: %1; color: #ffffff; border: 1px solid %2; border-radius: 8px; padding: 0 "
               "12px; }\n"
               "QPushButton:hover { background: %3; }\n"
               "QPushButton:disabled { color: %4; }\n")
               .arg(q(p.ACCENT), q(p.BTN_SEC_BORDER), q(p.ACCENT_HOVER), q(p.TXT_MUTED));
  // Rounded buttons, segments, switches and ticks draw no focus ring: the
  // Windows style's dotted one would cut across them. Tab and Space work
  // as before.
  sheet += QString("QAbstractButton { outline: none; }\n");
  sheet += QString(
               "QLineEdit { background: %1; color: %2; border: 1px solid %3; "
               "border-radius: 8px; padding: 2px 6px; selection-background-color: %4; }\n")
               .arg(q(p.GLASS_CARD2), q(p.TXT_PRIMARY), q(p.BTN_SEC_BORDER), q(p.ACCENT));
  // Text boxes: a card's border and radius, and scrollbars of their own.
  sheet += QString(
               "QPlainTextEdit, QTextEdit { background: %1; color: %2; border: 1px solid %3; "
               "border-radius: 10px; padding: 2px 6px; selection-background-color: %4; }\n")
               .arg(q(p.GLASS_CARD2), q(p.TXT_PRIMARY), q(p.CARD_BORDER), q(p.ACCENT));
  sheet +=
      QString(
          "QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 0 10px; "
          "}\n"
          "QComboBox:hover { background: %4; }\n"
          "QComboBox::drop-down { border: none; width: 22px; }\n"
          // A styled drop-down loses the platform's arrow: a picture
          // drawn at start stands in for it.
          "QComboBox::down-arrow { image: url(%5); width: 10px; height: 6px; }\n"
          "QComboBox::down-arrow:disabled { image: url(%6); }\n"
          "QComboBox QAbstractItemView { background: %7; color: %2; selection-background-color: %8; "
          "selection-color: %2; border: 1px solid %3; outline: none; }\n")
          .arg(q(p.BTN_SEC), q(p.TXT_PRIMARY), q(p.BTN_SEC_BORDER), q(p.BTN_SEC_HOVER),
               ui_kit::arrow_picture(p.TXT_SECOND), ui_kit::arrow_picture(p.TXT_MUTED), DROPDOWN_BG, DROPDOWN_HOVER);
  // Menus are top-level windows: without a rule of their own they keep the
  // platform's light background under the light text above.
  sheet += QString(
               "QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; }\n"
               "QMenu::item { background: transparent; color: %2; padding: 6px 24px 6px 12px; border-radius: 4px; }\n"
               "QMenu::item:selected { background: %4; }\n"
               "QMenu::item:disabled { color: %5; }\n"
               "QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }\n"
               "QMenu::indicator { width: 14px; height: 14px; margin-left: 6px; border: 1px solid %6; "
               "border-radius: 4px; }\n"
               "QMenu::indicator:checked { background: %7; border-color: %7; image: url(%8); }\n")
               .arg(DROPDOWN_BG, q(p.TXT_PRIMARY), q(p.BTN_SEC_BORDER), DROPDOWN_HOVER, q(p.TXT_MUTED), "#5a5a66",
                    q(p.ACCENT), ui_kit::tick_picture("#ffffff"));
  sheet += ui_kit::check_indicator_rules("QCheckBox", 18, "#5a5a66", p.ACCENT, p.ACCENT_HOVER) + "\n";
  // Radio buttons: a thin ring unchecked, a wide accent ring checked.
  sheet += QString(
               "QRadioButton::indicator { width: 16px; height: 16px; border-radius: 8px; border: 1px solid #5a5a66; "
               "background: transparent; }\n"
               "QRadioButton::indicator:hover { border-color: %2; }\n"
               "QRadioButton::indicator:checked { width: 8px; height: 8px; border: 5px solid %1; }\n"
               "QRadioButton::indicator:checked:hover { border-color: %2; }\n")
               .arg(q(p.ACCENT), q(p.ACCENT_HOVER));
  // Thin scrollbars on a clear track.
  sheet += QString(
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }\n"
               "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px; }\n"
               "QScrollBar::handle:vertical:hover { background: %2; }\n"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }\n"
               "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 28px; }\n"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
               .arg(L("#2e2e38"), L("#44444f"));
  sheet += QString(
               "QPlainTextEdit QScrollBar::handle, QTextEdit QScrollBar::handle { background: %1; }\n"
               "QPlainTextEdit QScrollBar::handle:hover, QTextEdit QScrollBar::handle:hover { background: %2; }\n")
               .arg(L("#3a3a44"), L("#4a4a56"));
  sheet += QString("QScrollArea { background: transparent; border: none; }\n");
  sheet += QString(
               "QProgressBar { background: %1; border: none; border-radius: 4px; }\n"
               "QProgressBar::chunk { background: %2; border-radius: 4px; }\n")
               .arg(L("#2a2a33"), q(p.ACCENT));
  sheet += QString("QToolTip { background: %1; color: %2; border: 1px solid %3; padding: 4px 8px; }\n")
               .arg(q(p.GLASS_CARD2), q(p.TXT_PRIMARY), q(p.CARD_BORDER));
  return sheet;
}

void apply_dark_theme(QApplication& app, const Palette& palette, ui_kit::WindowHook glass, ui_kit::WindowHook icon) {
  QFont base = ui_kit::cached_font(nullptr, QString::fromStdString(palette.UI_FONT), 13);
  app.setFont(base);
  app.setStyleSheet(build_style_sheet(palette));
  // The style sheet has no word for a placeholder's colour in every Qt 6.
  QPalette colours = app.palette();
  colours.setColor(QPalette::PlaceholderText, QColor(QString::fromStdString(palette.TXT_MUTED)));
  app.setPalette(colours);
  ui_kit::configure(kit_palette(palette));
  ui_kit::set_hooks(std::move(glass), std::move(icon));
}

}  // namespace frontdesk::look
