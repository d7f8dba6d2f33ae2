#include "look/widget_helpers.h"

#include <algorithm>
#include <atomic>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "look/palette.h"
#include "os_bridge/ui_fonts.h"
#include "ui_kit/kit.h"

namespace frontdesk::look {

namespace {

using ui_kit::qs;

std::atomic<int> NAME_SEQ{0};

// The border the surface draws: none when its colour is transparent.
int drawn_border(const QWidget* w) {
  const int bw = w->property("border_width").toInt();
  const QString border = w->property("border_color").toString();
  return bw > 0 && !border.isEmpty() && border != "transparent" ? bw : 0;
}

void restyle(QWidget* w) {
  if (w->objectName().isEmpty()) w->setObjectName(QString("vx%1").arg(++NAME_SEQ));
  QString fg = w->property("fg_color").toString();
  QString text = w->property("text_color").toString();
  QString border = w->property("border_color").toString();
  int bw = drawn_border(w);
  int radius = w->property("corner_radius").toInt();
  QString sel = QString("%1#%2").arg(w->metaObject()->className(), w->objectName());
  QString body;
  body += QString("background:%1;").arg(fg.isEmpty() ? QString("transparent") : fg);
  if (!text.isEmpty()) body += QString("color:%1;").arg(text);
  if (bw > 0)
    body += QString("border:%1px solid %2;").arg(bw).arg(border);
  else
    body += "border:none;";
  if (radius > 0) body += QString("border-radius:%1px;").arg(radius);
  w->setStyleSheet(QString("%1{%2}").arg(sel, body));
}

std::function<QWidget*()>& pointer_source() {
  static std::function<QWidget*()> source = [] { return QApplication::widgetAt(QCursor::pos()); };
  return source;
}

bool icon_font_present() {
  static const bool present = QFontDatabase::hasFamily(qs(P().ICON_FONT));
  return present;
}

// One per widget: a later binding adds its command, so a click calls every
// command bound to the widget, in the order they were bound.
class ClickBinder : public QObject {
 public:
  explicit ClickBinder(QObject* parent) : QObject(parent) { setObjectName("vxClickBinder"); }
  void add(std::function<void()> cmd) { cmds_.push_back(std::move(cmd)); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      const std::vector<std::function<void()>> cmds = cmds_;
      for (const auto& cmd : cmds)
        if (cmd) cmd();
      return true;  // the widget under the pointer only, however deep it sits
    }
    return false;
  }

 private:
  std::vector<std::function<void()>> cmds_;
};

class HoverBinder : public QObject {
 public:
  HoverBinder(QWidget* root, std::function<void()> on_enter, std::function<void()> on_leave)
      : QObject(root), root_(root), enter_(std::move(on_enter)), leave_(std::move(on_leave)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Enter) {
      if (enter_) enter_();
    } else if (event->type() == QEvent::Leave) {
      for (QWidget* w = pointer_source()(); w; w = w->parentWidget())
        if (w == root_) return false;
      if (leave_) leave_();
    }
    return false;
  }

 private:
  QWidget* root_;
  std::function<void()> enter_;
  std::function<void()> leave_;
};

QBoxLayout* box_of(QWidget* parent) {
  auto* box = qobject_cast<QBoxLayout*>(parent->layout());
  if (!box) {
    box = new QVBoxLayout(parent);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
  }
  return box;
}

// As `pack`, with the pads counted from the parent's outer edge: at its
// sides, and above the first thing packed into it.
void pack_inside(QWidget* parent, QWidget* child, int padx_left, int padx_right, int pady_top, int pady_bottom) {
  const bool first = !parent->layout() || parent->layout()->count() == 0;
  pack(parent, child, pad_inside(parent, padx_left), pad_inside(parent, padx_right),
       first ? pad_inside(parent, pady_top) : pady_top, pady_bottom);
}

}  // namespace

int pad_inside(const QWidget* frame, int pad) {
  if (!qobject_cast<const QFrame*>(frame)) return pad;
  return std::max(0, pad - drawn_border(frame));
}

void configure(QWidget* widget, std::initializer_list<std::pair<const char*, QVariant>> options) {
  if (!widget) return;
  widget->setProperty("restyles", widget->property("restyles").toInt() + 1);
  bool changed = false;
  for (const auto& [name, value] : options) {
    if (widget->property(name) == value) continue;
    widget->setProperty(name, value);
    changed = true;
  }
  if (!changed && !widget->styleSheet().isEmpty()) return;
  restyle(widget);
}

QString option(const QWidget* widget, const char* name) { return widget ? widget->property(name).toString() : ""; }

int restyle_count(const QWidget* widget) { return widget ? widget->property("restyles").toInt() : 0; }

QFont ui_font(int size, bool bold) {
  return ui_kit::cached_font(nullptr, qs(P().UI_FONT), size, bold ? "bold" : "normal");
}

int fitting_pixel_size(QFont font, const QString& text, int width, int max_px) {
  int px = max_px;
  for (; px > 8; --px) {
    font.setPixelSize(px);
    if (QFontMetrics(font).horizontalAdvance(text) <= width) break;
  }
  return px;
}

QFont icon_font(int size) {
  if (icon_font_present()) return ui_kit::cached_font(nullptr, qs(P().ICON_FONT), size);
  return ui_kit::cached_font(nullptr, qs(P().UI_FONT), size);
}

QString glyph_text(const std::string& glyph) {
  if (icon_font_present()) return qs(os_bridge::translate_glyph(glyph));
  return ui_kit::drawable_symbols(qs(os_bridge::symbol_glyph(glyph)), icon_font(12));
}

QLabel* make_label(QWidget* parent, const QString& text, const std::string& color, const QFont& font,
                   Qt::Alignment align) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setAlignment(align);
  configure(label, {{"text_color", qs(color)}});
  return label;
}

QLabel* make_icon(QWidget* parent, const std::string& glyph, int size, const std::string& color, int width) {
  auto* label = new QLabel(glyph_text(glyph), parent);
  label->setFont(icon_font(size));
  label->setAlignment(Qt::AlignCenter);
  label->setFixedWidth(width);
  configure(label, {{"text_color", qs(color.empty() ? P().TXT_PRIMARY : color)}});
  return label;
}

int badge_radius(int size) { return static_cast<int>(size / 3.2); }

QLabel* make_icon_badge(QWidget* parent, const std::string& glyph, const std::string& color, int size, int icon_size) {
  auto* label = new QLabel(glyph_text(glyph), parent);
  label->setFont(icon_font(icon_size));
  label->setAlignment(Qt::AlignCenter);
  label->setFixedSize(size, size);
  configure(label, {{"fg_color", qs(color)}, {"text_color", "#ffffff"}, {"corner_radius", badge_radius(size)}});
  return label;
}

QFrame* make_glass_card(QWidget* parent, std::initializer_list<std::pair<const char*, QVariant>> options) {
  auto* card = new QFrame(parent);
  card->setProperty("fg_color", qs(P().CARD));
  card->setProperty("corner_radius", 10);
  card->setProperty("border_width", 1);
  card->setProperty("border_color", qs(P().CARD_BORDER));
  configure(card, options);
  return card;
}

QFrame* make_card(QWidget* parent, int height, int pady) {
  QFrame* card = make_glass_card(parent);
  if (height > 0) card->setFixedHeight(height);
  pack(parent, card, 4, 10, 0, pady);
  return card;
}

void add_section_header(QWidget* parent, const QString& text, int top) {
  QLabel* label = make_label(parent, text, P().TXT_MUTED, ui_font(13, true));
  pack_inside(parent, label, 10, 10, top, 10);
}

void add_card_title(QWidget* parent, const QString& text) {
  QLabel* label = make_label(parent, text, P().TXT_PRIMARY, ui_font(14, true));
  pack_inside(parent, label, 16, 16, 12, 4);
}

QFrame* add_section(QWidget* parent, const QString& title) {
  add_section_header(parent, title, 8);
  QFrame* card = make_glass_card(parent);
  pack(parent, card, 0, 0, 0, 4);
  return card;
}

SettingRow add_setting_row(QWidget* parent, const std::string& glyph, const QString& title,
                           const std::optional<QString>& desc) {
  SettingRow out;
  out.row = make_card(parent, 70);
  auto* line = new QHBoxLayout(out.row);
  line->setContentsMargins(pad_inside(out.row, 16), 0, pad_inside(out.row, 16), 0);
  line->setSpacing(0);
  auto* ic = new QLabel(glyph_text(glyph), out.row);
  ic->setFont(icon_font(17));
  ic->setAlignment(Qt::AlignCenter);
  ic->setFixedSize(38, 38);
  configure(ic, {{"fg_color", qs(P().GLASS_CARD2)}, {"text_color", qs(P().ACCENT_TEXT)}, {"corner_radius", 9}});
  line->addWidget(ic);
  line->addSpacing(14);
  auto* box = new QWidget(out.row);
  auto* texts = new QVBoxLayout(box);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(0);
  QLabel* t1 = make_label(box, title, P().TXT_PRIMARY, ui_font(14, true));
  t1->setFixedHeight(22);
  texts->addWidget(t1);
  out.desc = make_label(box, desc.value_or(QString()), P().TXT_SECOND, ui_font(13));
  out.desc->setFixedHeight(20);
  texts->addWidget(out.desc);
  out.desc->setVisible(desc.has_value());
  line->addWidget(box, 1, Qt::AlignVCenter);
  // The controls keep 16 px on both sides, so a long description stops short of them.
  line->addSpacing(16);
  out.right = new QWidget(out.row);
  auto* controls = new QHBoxLayout(out.right);
  controls->setContentsMargins(0, 0, 0, 0);
  controls->setSpacing(8);
  controls->setDirection(QBoxLayout::RightToLeft);
  line->addWidget(out.right, 0, Qt::AlignVCenter);
  return out;
}

QPushButton* make_sec_button(QWidget* parent, const QString& text, std::function<void()> cmd, int width, int height) {
  auto* btn = new QPushButton(text, parent);
  btn->setFont(ui_font(13));
  btn->setFixedSize(width, height);
  btn->setCursor(Qt::PointingHandCursor);
  btn->setStyleSheet(
      QString("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:0;}"
              "QPushButton:hover{background:%4;}QPushButton:disabled{color:%5;}")
          .arg(qs(P().BTN_SEC), qs(P().TXT_PRIMARY), qs(P().BTN_SEC_BORDER), qs(P().BTN_SEC_HOVER), qs(P().TXT_MUTED)));
  if (cmd) QObject::connect(btn, &QPushButton::clicked, btn, [cmd = std::move(cmd)] { cmd(); });
  return btn;
}

QLineEdit* make_small_entry(QWidget* parent, const QString& value, std::function<void(const QString&)> on_edit,
                            int width) {
  auto* entry = new QLineEdit(value, parent);
  entry->setFont(ui_font(13));
  entry->setFixedSize(width, 32);
  entry->setAlignment(Qt::AlignCenter);
  if (on_edit)
    QObject::connect(entry, &QLineEdit::textEdited, entry,
                     [on_edit = std::move(on_edit)](const QString& t) { on_edit(t); });
  return entry;
}

void bind_click(const std::vector<QWidget*>& widgets, std::function<void()> cmd) {
  for (QWidget* w : widgets) {
    if (!w) continue;
    auto* binder = w->findChild<ClickBinder*>("vxClickBinder", Qt::FindDirectChildrenOnly);
    if (!binder) {
      binder = new ClickBinder(w);
      w->installEventFilter(binder);
    }
    binder->add(cmd);
    w->setCursor(Qt::PointingHandCursor);
  }
}

void bind_hover(QWidget* root, const std::vector<QWidget*>& widgets, std::function<void()> on_enter,
                std::function<void()> on_leave) {
  if (!root) return;
  auto* binder = new HoverBinder(root, std::move(on_enter), std::move(on_leave));
  for (QWidget* w : widgets) {
    if (!w) continue;
    w->setAttribute(Qt::WA_Hover);
    w->installEventFilter(binder);
  }
}

void set_pointer_widget_source(std::function<QWidget*()> source) {
  pointer_source() = source ? std::move(source) : [] { return QApplication::widgetAt(QCursor::pos()); };
}

void pack(QWidget* parent, QWidget* child, int padx_left, int padx_right, int pady_top, int pady_bottom, int stretch) {
  QBoxLayout* box = box_of(parent);
  if (pady_top > 0) box->addSpacing(pady_top);
  auto* wrap = new QHBoxLayout();
  wrap->setContentsMargins(padx_left, 0, padx_right, 0);
  wrap->setSpacing(0);
  wrap->addWidget(child);
  box->addLayout(wrap, stretch);
  if (pady_bottom > 0) box->addSpacing(pady_bottom);
}

void pack_wrapped(QWidget* parent, QLabel* label, int padx_left, int padx_right, int pady_top, int pady_bottom,
                  int wraplength) {
  label->setWordWrap(true);
  label->setMinimumWidth(1);
  label->setMaximumWidth(wraplength);
  QBoxLayout* box = box_of(parent);
  if (pady_top > 0) box->addSpacing(pady_top);
  auto* wrap = new QHBoxLayout();
  wrap->setContentsMargins(padx_left, 0, padx_right, 0);
  wrap->setSpacing(0);
  // The label grows first; what is left past its width stays to its right.
  wrap->addWidget(label, 1);
  wrap->addStretch(0);
  box->addLayout(wrap);
  if (pady_bottom > 0) box->addSpacing(pady_bottom);
}

}  // namespace frontdesk::look
