// Symbols that stand in for icon glyphs where no installed font draws them,
// and the room a text takes in the font this system has.
#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <map>

#include "ui_kit/kit.h"

namespace ui_kit {

namespace {

// Newer symbols (stopwatch, position mark, shield, picture) and plainer
// shapes of the geometric block most fonts carry.
const std::map<char32_t, char32_t>& PLAINER() {
  static const std::map<char32_t, char32_t> map{
      {0x23F1, 0x25F7}, {0x2316, 0x2609}, {0x1F6E1, 0x25C8}, {0x1F5BC, 0x25A7}, {0x2315, 0x25CB}, {0x2139, 0x24D8},
  };
  return map;
}

constexpr char32_t BULLET = 0x2022;

}  // namespace

int one_line_width(const QLabel* label) {
  if (label->text().isEmpty()) return 0;
  const QMargins m = label->contentsMargins();
  return label->fontMetrics().horizontalAdvance(label->text()) + m.left() + m.right() + 2 * label->margin() + 2;
}

int button_width_for(QPushButton* button, const QStringList& texts, int at_least) {
  // The style sheet's padding and border count only once it is applied.
  button->ensurePolished();
  const QFontMetrics fm(button->font());
  QStyleOptionButton opt;
  opt.initFrom(button);
  int widest = at_least;
  for (const QString& text : texts) {
    opt.text = text;
    const QSize content(fm.horizontalAdvance(text) + 2, fm.height());
    widest = std::max(widest, button->style()->sizeFromContents(QStyle::CT_PushButton, &opt, content, button).width());
  }
  return widest;
}

bool button_text_fits(const QPushButton* button) {
  QStyleOptionButton opt;
  opt.initFrom(button);
  opt.text = button->text();
  const QRect content = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
  return button->fontMetrics().horizontalAdvance(button->text()) <= content.width();
}

bool menu_text_fits(const QComboBox* menu) {
  QStyleOptionComboBox opt;
  opt.initFrom(menu);
  opt.editable = menu->isEditable();
  opt.subControls = QStyle::SC_All;
  const QRect field = menu->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, menu);
  for (int i = 0; i < menu->count(); ++i)
    if (menu->fontMetrics().horizontalAdvance(menu->itemText(i)) > field.width()) return false;
  return true;
}

QString drawable_symbols(const QString& text, const QFont& font) {
  const QFontMetrics fm(font);
  QString out;
  for (char32_t c : text.toUcs4()) {
    // Letters and CJK are the text fonts' matter; only symbols are swapped.
    if (c < 0x2000 || (c >= 0x3000 && c < 0xE000) || (c > 0xF8FF && c < 0x1F000) || fm.inFontUcs4(c)) {
      out += QString::fromUcs4(&c, 1);
      continue;
    }
    auto it = PLAINER().find(c);
    char32_t plain = it != PLAINER().end() && fm.inFontUcs4(it->second) ? it->second : BULLET;
    out += QString::fromUcs4(&plain, 1);
  }
  return out;
}

void settle_text_layout(QTextEdit* box) {
  if (!box) return;
  QAbstractTextDocumentLayout* layout = box->document()->documentLayout();
  emit layout->documentSizeChanged(layout->documentSize());
}

}  // namespace ui_kit
