// Option menus that show a value they do not offer, as stored, until a pick.
#include <QComboBox>
#include <QPalette>

#include "ui_kit/kit.h"

namespace ui_kit {

void show_menu_text(QComboBox* menu, const QString& text) {
  if (!menu) return;
  const int at = menu->findText(text);
  if (at >= 0) {
    menu->setCurrentIndex(at);
    return;
  }
  // Drawn in the menu's own text colour: it is the value, not a hint.
  QPalette pal = menu->palette();
  pal.setColor(QPalette::PlaceholderText, pal.color(QPalette::ButtonText));
  menu->setPalette(pal);
  menu->setPlaceholderText(text);
  menu->setCurrentIndex(-1);
}

QString menu_text(const QComboBox* menu) {
  if (!menu) return {};
  return menu->currentIndex() < 0 ? menu->placeholderText() : menu->currentText();
}

}  // namespace ui_kit
