#include "boost_forms/frost_dialog.h"

#include <cmath>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "boost_forms/accel_targets.h"
#include "boost_forms/bear_dialog.h"
#include "boost_forms/march_form.h"
#include "rime_rush/rime_rush.h"
#include "ui_kit/kit.h"

namespace boost_forms {

namespace {

using ui_kit::qs;

}  // namespace

RimeRushDialog::RimeRushDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, Record target_,
                               std::function<void(Record)> on_save_)
    : HotkeyCruiseMixin(keyboard),
      AccelerationWindow(parent),
      target(std::move(target_)),
      on_save(std::move(on_save_)) {
  setObjectName("frostDialog");
  setWindowTitle("加速配置 · 燃霜");
  _show_acceleration_dialog(
      this, [this] { _build(); }, 560, 640);
}

void RimeRushDialog::_build() {
  auto [outer, body] = form_scroll_body(this);
  auto* col = static_cast<QVBoxLayout*>(body->layout());
  auto* summary =
      form_label(body,
                 "内置「占领 → 确定弹窗（勾选不再提示自动跳过）→ 燃霜出征页 → 队列二阶加速」全流程闭环识别；"
                 "二阶加速可能消耗钻石。",
                 12, false, "TXT_WARN");
  summary->setWordWrap(true);
  summary->setMaximumWidth(495);
  col->addWidget(summary);
  _build_hotkey_cruise_section(body, stored_hotkey(target, rime_rush::HOTKEY), stored_cruise(target), true);
  Record cfg = stored_settings(target, "_frost", &rime_rush::validate, &rime_rush::defaults);
  auto [card, grid] = form_grid_card(body, col);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  const QMargins entry_pad(7, 3, 7, 3);
  form_grid_cell(grid, form_label(card, "点击步骤"), 0, 0, {7, 6, 7, 1});
  form_grid_cell(grid, form_label(card, "点前等待（秒）"), 0, 1, {7, 6, 7, 1});
  int row = 1;
  for (const rime_rush::Step& st : rime_rush::STEPS) {
    std::string key = std::string(st.key) + "_wait";
    form_grid_cell(grid, form_label(card, qs(st.label)), row, 0, {7, 0, 7, 0});
    QLineEdit* e = form_entry(card, qs(entry_number(cfg[key])));
    e->setObjectName(qs(key));
    form_grid_cell(grid, e, row, 1, entry_pad);
    wait_entries[key] = e;
    ++row;
  }
  form_grid_cell(grid, form_label(card, "二阶次数"), row, 0, {7, 5, 7, 5});
  count = form_entry(card, qs(entry_number(cfg["count"])));
  count->setObjectName("count");
  form_grid_cell(grid, count, row++, 1, entry_pad);
  form_grid_cell(grid, form_label(card, "连点间隔（秒）"), row, 0, {7, 4, 7, 4});
  interval = form_entry(card, qs(entry_number(cfg["interval"])));
  interval->setObjectName("interval");
  form_grid_cell(grid, interval, row++, 1, entry_pad);
  auto* queue_label = form_label(card, "加速队列行号");
  queue_label->setObjectName("queueRowLabel");
  form_grid_cell(grid, queue_label, row, 0, {7, 4, 7, 8});
  queue_row_var = new QComboBox(card);
  queue_row_var->setObjectName("queueRow");
  queue_row_var->setFont(form_font(card, 12));
  queue_row_var->setFixedWidth(120);
  for (const char* l : QUEUE_ROW_LABELS) queue_row_var->addItem(qs(l));
  queue_row_var->setCurrentText(qs(_queue_row_label(cfg.contains("queue_row") ? cfg["queue_row"] : Record(1))));
  form_grid_cell(grid, queue_row_var, row, 1, {7, 4, 7, 8}, Qt::AlignLeft | Qt::AlignVCenter);
  col->addStretch(1);
  add_save_cancel_footer(this, outer, [this] { _ok(); });
}

void RimeRushDialog::_ok() {
  try {
    Record rec = Record::object();
    for (const auto& st : rime_rush::STEPS) {
      std::string key = std::string(st.key) + "_wait";
      rec[key] = wait_entries.at(key)->text().toStdString();
    }
    rec["count"] = count->text().toStdString();
    rec["interval"] = interval->text().toStdString();
    rec["queue_row"] = _parse_queue_row(queue_row_var->currentText().toStdString());
    rec["closed_loop_v"] = 2;
    auto [hotkey, cruise] = _collect_hotkey_cruise();
    if (hotkey.empty()) throw std::invalid_argument("请设置燃霜启停快捷键");
    double ci = cruise["interval"].get<double>();
    if (!std::isfinite(ci) || ci <= 0) throw std::invalid_argument("巡航间隔须大于 0 秒");
    Record built = _build_frost_target(rec, hotkey, cruise);
    _finish(on_save, std::move(built));
  } catch (const std::invalid_argument& e) {
    std::vector<MarchRow> rows;
    for (const auto& st : rime_rush::STEPS) rows.push_back({std::string(st.key) + "_wait", st.label});
    rows.push_back({"count", "二阶次数"});
    rows.push_back({"interval", "连点间隔（秒）"});
    warn_invalid(this, field_error_text(e.what(), rows));
  }
}

}  // namespace boost_forms
