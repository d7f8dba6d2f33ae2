#include "boost_forms/accel_picker.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "boost_forms/accel_targets.h"
#include "common/json_values.h"
#include "common/text.h"
#include "os_bridge/ui_fonts.h"
#include "ui_kit/kit.h"

namespace boost_forms {

namespace {

using ui_kit::qs;

QString pal(const char* name, const char* fallback) { return qs(ui_kit::palette_value(name, fallback)); }

QFont icon_font(const QWidget* owner, int size) {
  std::string family = ui_kit::palette_value("ICON_FONT", "Segoe MDL2 Assets");
  if (!QFontDatabase::families().contains(qs(family))) family = ui_kit::palette_value("UI_FONT", "Microsoft YaHei UI");
  return ui_kit::cached_font(owner, qs(family), size);
}

// The icon font's glyph, or a symbol a font here draws where that font is not
// installed.
QString glyph(const QWidget* owner, std::string_view g) {
  std::string family = ui_kit::palette_value("ICON_FONT", "Segoe MDL2 Assets");
  if (QFontDatabase::families().contains(qs(family))) return qs(os_bridge::translate_glyph(g));
  return ui_kit::drawable_symbols(qs(os_bridge::symbol_glyph(g)), icon_font(owner, 17));
}

void card_look(QFrame* card, const QString& bg, const QString& border) {
  card->setStyleSheet(
      QString("QFrame#accelCard{background:%1;border:1px solid %2;border-radius:12px;}").arg(bg, border));
}

void arrow_look(QLabel* arrow, const QString& color) {
  arrow->setStyleSheet(QString("QLabel{color:%1;background:transparent;border:none;}").arg(color));
}

// Clicks and the pointer's entering and leaving, for every part of a card.
class CardEvents : public QObject {
 public:
  CardEvents(QObject* parent, std::function<void()> trigger, std::function<void()> enter, std::function<void()> leave)
      : QObject(parent), trigger_(std::move(trigger)), enter_(std::move(enter)), leave_(std::move(leave)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
          trigger_();
          return true;
        }
        break;
      case QEvent::Enter:
        enter_();
        break;
      case QEvent::Leave:
        leave_();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> trigger_, enter_, leave_;
};

}  // namespace

AccelerationTemplateDialog::AccelerationTemplateDialog(QWidget* parent, std::vector<Record> targets,
                                                       std::function<void(std::string)> on_choose_)
    : AccelerationWindow(parent), on_choose(std::move(on_choose_)), targets_(std::move(targets)) {
  setObjectName("accelPicker");
  setWindowTitle("加速配置");
  _show_acceleration_dialog(
      this, [this] { _build(); }, 496, 316, false);
  setFixedSize(size());
}

std::map<std::string, Record> AccelerationTemplateDialog::_configured_target_map(const std::vector<Record>& targets) {
  std::map<std::string, Record> out;
  for (const Record& t : targets) {
    if (!t.is_object()) continue;
    auto it = t.find("_macro_kind");
    if (it == t.end() || !it->is_string() || it->get<std::string>().empty()) continue;
    out.emplace(it->get<std::string>(), t);
  }
  return out;
}

void AccelerationTemplateDialog::_build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* header = new QWidget(this);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(20, 18, 20, 14);
  auto* badge = new QLabel(glyph(header, "\uEC4A"), header);
  badge->setFixedSize(34, 34);
  badge->setAlignment(Qt::AlignCenter);
  badge->setFont(icon_font(header, 17));
  badge->setStyleSheet(QString("QLabel{background:%1;color:%2;border-radius:9px;}")
                           .arg(pal("ACCENT_SOFT", "#1d3a5f"), pal("ACCENT_TEXT", "#8ab8ff")));
  hl->addWidget(badge);
  auto* texts = new QVBoxLayout();
  texts->setContentsMargins(12, 0, 0, 0);
  texts->setSpacing(2);
  // 22 and 18 high, or as high as the system's font needs: a cut text helps nobody.
  auto* heading = form_label(header, "选择加速模板", 16, true);
  heading->setMinimumHeight(22);
  texts->addWidget(heading);
  auto* hint = form_label(header, "点击下方功能进入参数配置", 12, false, "TXT_MUTED");
  hint->setMinimumHeight(18);
  texts->addWidget(hint);
  hl->addLayout(texts, 1);
  outer->addWidget(header);
  auto* sep = new QFrame(this);
  sep->setFixedHeight(1);
  sep->setStyleSheet(QString("QFrame{background:%1;border:none;}").arg(pal("CARD_BORDER", "#2a3140")));
  auto* sep_row = new QHBoxLayout();
  sep_row->setContentsMargins(20, 0, 20, 0);
  sep_row->addWidget(sep);
  outer->addLayout(sep_row);
  outer->addSpacing(14);

  auto* grid_host = new QWidget(this);
  auto* grid = new QGridLayout(grid_host);
  // Each card keeps 5 on every side: 20 to the window's edges, 10 between cards.
  grid->setContentsMargins(20, 5, 20, 9);
  grid->setSpacing(10);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  std::map<std::string, Record> configured = _configured_target_map(targets_);
  QFont title_font = form_font(grid_host, 14, true);
  QFont keycap_font = ui_kit::cached_font(grid_host, qs(os_bridge::default_mono_font()), 11, "bold");
  for (std::size_t i = 0; i < TEMPLATE_ITEMS.size(); ++i) {
    const TemplateItem& item = TEMPLATE_ITEMS[i];
    QString color = qs(item.color);
    auto* card = new QFrame(grid_host);
    card->setObjectName("accelCard");
    card->setProperty("templateKey", qs(item.key));
    card->setFixedHeight(74);
    card_look(card, pal("CARD", "#1c212b"), pal("CARD_BORDER", "#2a3140"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(0);
    auto* b = new QLabel(glyph(card, item.glyph), card);
    b->setObjectName("cardBadge");
    b->setFixedSize(38, 38);
    b->setAlignment(Qt::AlignCenter);
    b->setFont(icon_font(card, 17));
    b->setStyleSheet(QString("QLabel{background:%1;color:#ffffff;border-radius:10px;border:none;}").arg(color));
    row->addWidget(b);
    row->addSpacing(12);
    auto* title = new QLabel(qs(item.title), card);
    title->setObjectName("cardTitle");
    title->setFont(title_font);
    title->setStyleSheet(
        QString("QLabel{color:%1;background:transparent;border:none;}").arg(pal("TXT_PRIMARY", "#e8eaf0")));
    row->addWidget(title, 1);
    Card c;
    c.card = card;
    c.title = title;
    c._template_key = std::string(item.key);
    c._title_text = std::string(item.title);
    std::vector<QWidget*> widgets{card, b};
    auto it = configured.find(std::string(item.key));
    std::string hk;
    bool enabled = true;
    if (it != configured.end()) {
      hk = common::to_upper(common::strip(stored_hotkey(it->second, "")));
      auto on = it->second.find("enabled");
      enabled = on == it->second.end() || common::json_truthy(*on);
    }
    if (!hk.empty()) {
      row->addSpacing(4);
      auto* cap = new QLabel(qs(hk), card);
      cap->setObjectName("cardKeycap");
      cap->setAlignment(Qt::AlignCenter);
      cap->setFixedSize(keycap_width(static_cast<int>(qs(hk).size())), 22);
      cap->setFont(keycap_font);
      cap->setStyleSheet(
          QString("QLabel{background:%1;color:%2;border-radius:6px;border:none;}")
              .arg(pal("GLASS_CARD2", "#262b36"), enabled ? pal("TXT_OK", "#4ec27d") : pal("TXT_MUTED", "#7d8494")));
      row->addWidget(cap);
      row->addSpacing(2);
      c.keycap = cap;
      widgets.push_back(cap);
    }
    auto* arrow = new QLabel(glyph(card, "\uE76C"), card);
    arrow->setObjectName("cardArrow");
    arrow->setFixedWidth(16);
    arrow->setFont(icon_font(card, 12));
    arrow_look(arrow, pal("TXT_MUTED", "#7d8494"));
    row->addSpacing(4);
    row->addWidget(arrow);
    c.arrow = arrow;
    widgets.insert(widgets.begin() + 2, arrow);
    widgets.push_back(title);
    std::string key(item.key);
    c.invoke = [this, key] { _choose(key); };
    _bind_card_events(card, widgets, arrow, color, c.invoke);
    // The columns split the width evenly whatever a card holds (a wide
    // keycap would otherwise widen its column where fonts run large).
    card->setSizePolicy(QSizePolicy::Ignored, card->sizePolicy().verticalPolicy());
    grid->addWidget(card, static_cast<int>(i / 2), static_cast<int>(i % 2));
    option_cards_.push_back(std::move(c));
  }
  grid->setRowStretch(2, 1);
  outer->addWidget(grid_host, 1);

  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(20, 6, 20, 16);
  footer->addWidget(form_label(this, "按 Esc 关闭", 11, false, "TXT_MUTED"));
  footer->addStretch(1);
  cancel_btn = ui_kit::button(
      this, "取消", [this] { destroy(); }, "secondary", 76);
  cancel_btn->setObjectName("cancelButton");
  cancel_btn->setFixedHeight(30);
  cancel_btn->setFont(form_font(this, 12));
  footer->addWidget(cancel_btn);
  outer->addLayout(footer);
}

void AccelerationTemplateDialog::_bind_card_events(QFrame* card, const std::vector<QWidget*>& widgets, QLabel* arrow,
                                                   const QString& color, std::function<void()> trigger) {
  QPointer<QFrame> c(card);
  QPointer<QLabel> a(arrow);
  auto on_enter = [c, a, color] {
    if (!c) return;
    card_look(c, pal("CARD_HOVER", "#232a36"), color);
    if (a) arrow_look(a, pal("TXT_PRIMARY", "#e8eaf0"));
  };
  auto on_leave = [c, a] {
    if (!c) return;
    // Still over one of the card's parts: the card stays lit.
    for (QWidget* w = QApplication::widgetAt(QCursor::pos()); w; w = w->parentWidget())
      if (w == c) return;
    card_look(c, pal("CARD", "#1c212b"), pal("CARD_BORDER", "#2a3140"));
    if (a) arrow_look(a, pal("TXT_MUTED", "#7d8494"));
  };
  auto* events = new CardEvents(card, std::move(trigger), on_enter, on_leave);
  for (QWidget* w : widgets) {
    w->installEventFilter(events);
    w->setCursor(Qt::PointingHandCursor);
  }
}

void AccelerationTemplateDialog::_choose(const std::optional<std::string>& key) {
  if (!key || _chosen) return;
  _chosen = true;
  _finish(on_choose, *key);
}

}  // namespace boost_forms
