#include "boost_forms/teleport_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "boost_forms/accel_targets.h"
#include "boost_forms/bear_dialog.h"
#include "boost_forms/march_form.h"
#include "ui_kit/kit.h"
#include "warp_finder/teleport.h"

namespace boost_forms {

using ui_kit::qs;

WarpFinderDialog::WarpFinderDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard, Record target_,
                                   std::function<void(Record)> on_save_)
    : HotkeyCruiseMixin(keyboard),
      AccelerationWindow(parent),
      target(std::move(target_)),
      on_save(std::move(on_save_)) {
  setObjectName("teleportDialog");
  setWindowTitle("加速配置 · 高迁");
  _show_acceleration_dialog(
      this, [this] { _build(); }, 460, 350);
}

void WarpFinderDialog::_build() {
  auto [outer, body] = form_scroll_body(this, false);
  auto* col = static_cast<QVBoxLayout*>(body->layout());
  auto* summary =
      form_label(body, "停留在空地「迁城」弹窗后按快捷键：后台识别迁城 → 高级迁城 / 领地迁城 → 确认弹窗自动点确定。",
                 12, false, "TXT_SECOND");
  summary->setWordWrap(true);
  summary->setMaximumWidth(420);
  col->addWidget(summary);
  _build_hotkey_cruise_section(body, stored_hotkey(target, warp_finder::HOTKEY), std::nullopt, false);
  // Both values fall back together, also when only one was bad.
  Record cfg = stored_settings(target, "_teleport", &warp_finder::validate, &warp_finder::defaults);
  auto [card, grid] = form_grid_card(body, col);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  const Qt::Alignment west = Qt::AlignLeft | Qt::AlignVCenter;
  form_grid_cell(grid, form_label(card, "确认点前等待（秒）"), 0, 0, {10, 8, 10, 4}, west);
  confirm_wait = form_entry(card, qs(entry_number(cfg["confirm_wait"])));
  confirm_wait->setObjectName("confirmWait");
  form_grid_cell(grid, confirm_wait, 0, 1, {10, 5, 10, 5});
  form_grid_cell(grid, form_label(card, "识别超时（秒）"), 1, 0, {10, 4, 10, 8}, west);
  timeout = form_entry(card, qs(entry_number(cfg["timeout"])));
  timeout->setObjectName("timeout");
  form_grid_cell(grid, timeout, 1, 1, {10, 5, 10, 5});
  col->addStretch(1);
  add_save_cancel_footer(this, outer, [this] { _ok(); });
}

void WarpFinderDialog::_ok() {
  try {
    Record settings{{"confirm_wait", confirm_wait->text().toStdString()}, {"timeout", timeout->text().toStdString()}};
    std::string hotkey = _collect_hotkey_cruise().first;
    if (hotkey.empty()) throw std::invalid_argument("请设置高迁快捷键");
    Record built = _build_teleport_target(settings, hotkey);
    _finish(on_save, std::move(built));
  } catch (const std::invalid_argument& e) {
    warn_invalid(this,
                 field_error_text(e.what(), {{"confirm_wait", "确认点前等待（秒）"}, {"timeout", "识别超时（秒）"}}));
  }
}

}  // namespace boost_forms
