#include "boost_forms/form_message.h"

#include <QDialog>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

#include "ui_kit/dialog_size.h"
#include "ui_kit/kit.h"

namespace boost_forms {

QSize fit_dialog_size(QWidget* dialog, int want_w, int want_h) {
  return ui_kit::fit_dialog_size(QSize(want_w, want_h), ui_kit::screen_size_of(dialog));
}

void add_ok_cancel_footer(QDialog* dialog, QBoxLayout* outer, std::function<void()> on_ok, const QString& ok_text,
                          int width, int margin_y) {
  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(14, margin_y, 14, margin_y);
  footer->setSpacing(0);
  footer->addStretch(1);
  auto* cancel = ui_kit::button(
      dialog, "取消", [dialog] { dialog->reject(); }, "secondary", width ? width : 70);
  cancel->setObjectName("cancelButton");
  auto* ok = ui_kit::button(dialog, ok_text, std::move(on_ok), "primary", width ? width : 90);
  ok->setObjectName("okButton");
  footer->addWidget(cancel);
  footer->addSpacing(width ? 6 : 10);
  footer->addWidget(ok);
  if (!width) footer->addSpacing(5);
  outer->addLayout(footer);
}

}  // namespace boost_forms
