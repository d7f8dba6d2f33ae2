#include "boost_forms/march_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "boost_forms/accel_targets.h"
#include "ui_kit/kit.h"

namespace boost_forms {

using ui_kit::qs;

SortieRushDialog::SortieRushDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, Record target,
                                   SaveCallback on_save)
    : HotkeyCruiseMixin(keyboard),
      AccelerationWindow(parent),
      target(target.is_object() ? std::move(target) : Record::object()),
      on_save(std::move(on_save)) {}

void SortieRushDialog::_build_march_dialog(const std::string& summary, const MarchFormState& state, bool with_cruise,
                                           const std::vector<MarchRow>& extra_rows,
                                           const std::function<void(QWidget*)>& extra_builder) {
  auto [outer, body] = form_scroll_body(this);
  auto* column = static_cast<QVBoxLayout*>(body->layout());
  auto* note = form_label(body, qs(summary), 12, false, "TXT_WARN");
  note->setObjectName("marchSummary");
  note->setWordWrap(true);
  note->setMaximumWidth(480);
  note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(note);
  _build_hotkey_cruise_section(body, state.hotkey, state.cruise, with_cruise);

  auto [card, grid] = form_grid_card(body, column);
  card->setObjectName("marchTable");
  card->setStyleSheet(
      qs("QFrame#marchTable{background:" + ui_kit::palette_value("GLASS_CARD", "#1b1f27") + ";border-radius:8px;}"));
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  const Qt::Alignment west = Qt::AlignLeft | Qt::AlignVCenter;
  const std::vector<MarchRow> rows = march_rows(extra_rows);
  field_entries.clear();
  int i = 0;
  for (const MarchRow& row : rows) {
    std::string text;
    for (const auto& [key, value] : state.fields)
      if (key == row.key) text = value;
    form_grid_cell(grid, form_label(card, qs(row.label)), i, 0, {10, 4, 10, 4}, west);
    QLineEdit* e = form_entry(card, qs(text), 105);
    e->setObjectName(qs("march_" + row.key));
    form_grid_cell(grid, e, i, 1, {8, 4, 8, 4}, west);
    field_entries.emplace_back(row.key, e);
    ++i;
  }
  form_grid_cell(grid, form_label(card, "加速队列行号"), i, 0, {10, 4, 10, 8}, west);
  queue_row_var = new QComboBox(card);
  queue_row_var->setObjectName("marchQueueRow");
  queue_row_var->setFixedWidth(120);
  queue_row_var->setFont(form_font(card, 12));
  for (const char* label : QUEUE_ROW_LABELS) queue_row_var->addItem(qs(label));
  queue_row_var->setCurrentText(qs(state.queue_label));
  form_grid_cell(grid, queue_row_var, i, 1, {8, 4, 8, 8}, west);

  if (extra_builder) extra_builder(body);
  column->addStretch(1);
  add_save_cancel_footer(this, outer, [this] { _ok(); });
}

QLineEdit* SortieRushDialog::entry(const std::string& key) const {
  for (const auto& [k, e] : field_entries)
    if (k == key) return e;
  return nullptr;
}

std::tuple<Record, std::string, Record> SortieRushDialog::_collect_march_cfg() const {
  FieldTexts texts;
  for (const auto& [key, e] : field_entries) texts.emplace_back(key, e->text().toStdString());
  const std::string label = queue_row_var ? queue_row_var->currentText().toStdString() : std::string();
  auto [hotkey, cruise] = _collect_hotkey_cruise();
  Record record = collect_march_record(texts, label);
  return {record, hotkey, cruise};
}

void SortieRushDialog::_conclude(const MarchSave& saved) {
  if (!saved.target) {
    warn_invalid(this, saved.error);
    return;
  }
  result_ = *saved.target;
  _finish(on_save, *saved.target);
}

}  // namespace boost_forms
