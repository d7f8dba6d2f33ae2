#include "boost_forms/fortress_dialog.h"

namespace boost_forms {

FortressAccelerationDialog::FortressAccelerationDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard,
                                                       const Record& target, SaveCallback on_save)
    : SortieRushDialog(parent, keyboard, target, std::move(on_save)) {
  setObjectName("fortressDialog");
  setWindowTitle("加速配置 · 堡垒");
  _show_acceleration_dialog(
      this, [this] { _build(); }, 540, 580);
}

void FortressAccelerationDialog::_build() {
  _build_march_dialog(
      "内置「出征」识别（兼容倒计时灰罩变暗按钮，灰罩期间也可直接识别并点击）；进入出征页后立即出征并切队列二阶加速。"
      "请勿勾选「今日不再提示」以外的钻石二次确认。",
      fortress_form(target), true, fortress_rows());
}

void FortressAccelerationDialog::_ok() {
  auto [cfg, hotkey, cruise] = _collect_march_cfg();
  _conclude(fortress_save(cfg, hotkey, cruise));
}

}  // namespace boost_forms
