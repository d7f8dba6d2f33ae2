#include "boost_forms/castle_dialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "ui_kit/kit.h"

namespace boost_forms {

using ui_kit::qs;

CastleAccelerationDialog::CastleAccelerationDialog(QWidget* parent, os_bridge::KeyboardModule* keyboard,
                                                   const Record& target, SaveCallback on_save)
    : SortieRushDialog(parent, keyboard, target, std::move(on_save)) {
  setObjectName("castleDialog");
  setWindowTitle("加速配置 · 王城");
  _show_acceleration_dialog(
      this, [this] { _build(); }, 520, 600);
}

void CastleAccelerationDialog::_build() {
  const MarchFormState state = castle_form(target);
  auto _add_test_options = [this, &state](QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName("castleTests");
    card->setStyleSheet(
        qs("QFrame#castleTests{background:" + ui_kit::palette_value("GLASS_CARD", "#1b1f27") + ";border-radius:8px;}"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(6);
    auto check = [card, col](const char* name, const QString& text, bool on) {
      auto* box = new QCheckBox(text, card);
      box->setObjectName(name);
      box->setFont(form_font(card, 12));
      box->setStyleSheet(qs("QCheckBox{color:" + ui_kit::palette_value("TXT_PRIMARY", "#e8eaf0") + ";}"));
      box->setChecked(on);
      col->addWidget(box, 0, Qt::AlignLeft);
      return box;
    };
    follow_mouse_var = check("castleFollowMouse", "鼠标位置连点测试（先把鼠标放按钮旁，按快捷键后移入「出征」测急停）",
                             state.follow_mouse);
    open_panel_only_var = check("castleOpenPanelOnly", "测试时仅打开加速页面，不点加速", state.open_panel_only);
    auto* column = static_cast<QBoxLayout*>(parent->layout());
    column->addWidget(card);
    column->addSpacing(8);
  };
  _build_march_dialog(
      "停在王城出征页后按快捷键：自动闭环重试点击右下角「出征」（到点可点即出），出征页消失瞬间立刻刹停防误进联盟，"
      "随后切队列二阶加速。",
      state, false, castle_rows(), _add_test_options);
}

void CastleAccelerationDialog::_ok() {
  auto [cfg, hotkey, cruise] = _collect_march_cfg();
  _conclude(castle_save(cfg, hotkey, follow_mouse_var && follow_mouse_var->isChecked(),
                        open_panel_only_var && open_panel_only_var->isChecked()));
}

}  // namespace boost_forms
