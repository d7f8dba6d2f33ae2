// The parts the automation window's mining and beast pages share.
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>

#include "ui_kit/kit.h"

namespace ui_kit {

namespace {

QString c(std::string_view name) { return QString::fromStdString(colour(name)); }

}  // namespace

QFrame* page_card(QWidget* parent, const char* name) {
  return page_card(parent, name, colour("GLASS_CARD"), colour("GLASS_BORDER"));
}

QFrame* page_card(QWidget* parent, const char* name, const std::string& fill, const std::string& border) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  QString rule = QString("#%1{border-radius:8px;").arg(name);
  if (!fill.empty()) rule += QString("background:%1;").arg(QString::fromStdString(fill));
  rule += border.empty() ? QString("border:1px solid;")
                         : QString("border:1px solid %1;").arg(QString::fromStdString(border));
  f->setStyleSheet(rule + "}");
  return f;
}

QLabel* colour_label(QWidget* parent, const QString& text, std::string_view colour_name, const QFont& font) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  l->setStyleSheet(QString("color:%1;background:transparent;").arg(c(colour_name)));
  return l;
}

QString filled_button_style(std::string_view fill, std::string_view hover) {
  return filled_button_colours(colour(fill), colour(hover));
}

QString filled_button_colours(const std::string& fill, const std::string& hover) {
  return QString(
             "QPushButton{background:%1;color:#ffffff;border:none;border-radius:8px;padding:0 10px;}"
             "QPushButton:hover{background:%2;}QPushButton:disabled{background:%3;color:%4;}")
      .arg(QString::fromStdString(fill), QString::fromStdString(hover), c("BTN_SEC"), c("TXT_MUTED"));
}

namespace {

class FocusOutCall : public QObject {
 public:
  FocusOutCall(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusOut && fn_) fn_();
    return false;
  }

 private:
  std::function<void()> fn_;
};

}  // namespace

void on_focus_out(QWidget* widget, std::function<void()> fn) {
  widget->installEventFilter(new FocusOutCall(widget, std::move(fn)));
}

QGridLayout* page_columns(QWidget* page, const char* name, int table_min_width) {
  auto* body = new QWidget(page);
  body->setObjectName(name);
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setRowMinimumHeight(0, 260);
  grid->setColumnMinimumWidth(0, PAGE_SETTINGS_CARD_WIDTH);
  grid->setColumnStretch(0, 0);
  grid->setColumnMinimumWidth(1, table_min_width - 5);
  grid->setColumnStretch(1, 1);
  if (auto* box = qobject_cast<QBoxLayout*>(page->layout())) box->addWidget(body, 1);
  return grid;
}

}  // namespace ui_kit
