// The attack protection's small control in the run bar: its on/off box, the
// link to its settings and a one-line summary of them.
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

#include "hosting/feature_readiness.h"
#include "hosting_page/hosting_window.h"
#include "look/palette.h"
#include "look/widget_helpers.h"
#include "ui_kit/kit.h"

namespace frontdesk::hosting {

namespace {
using look::P;
using ui_kit::qs;

std::string shield_summary(const Json& s) {
  const auto num = [](const Json& v) {
    const double d = v.is_number() ? v.get<double>() : 0;
    return d == static_cast<long long>(d) ? std::to_string(static_cast<long long>(d)) : std::to_string(d);
  };
  std::string out = "每 " + num(s["interval"]) + " 秒检查";
  const long long troops = s["min_troops"].is_number() ? s["min_troops"].get<long long>() : 0;
  if (troops > 0) out += " · 来袭 > " + std::to_string(troops);
  if (!s["shield_city"].get<bool>()) out += " · 不开罩";
  if (s["recall_mine"].get<bool>()) out += " · 召回采集";
  return out;
}
}  // namespace

void HostingWindow::_build_shield_controls(QWidget* slot) {
  auto* l = qobject_cast<QBoxLayout*>(slot->layout());
  if (!l) l = new QHBoxLayout(slot);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  shield_box_ = new QCheckBox(slot);
  shield_box_->setObjectName("shield_box");
  l->addWidget(shield_box_);
  QFont link_font = fnt_s_;
  link_font.setUnderline(true);
  QLabel* link = look::make_label(slot, "自动开罩/防撞", P().ACCENT_HOVER, link_font);
  link->setObjectName("shield_link");
  ui_kit::attach_tooltip(link, "点击设置受袭保护参数");
  l->addWidget(link);
  shield_summary_ = look::make_label(slot, "", P().TXT_MUTED, fnt_s_);
  shield_summary_->setObjectName("shield_summary");
  l->addWidget(shield_summary_);
  _shield_sync = [this] {
    const Json s = port_.shield_settings();
    const bool enabled = s["enabled"].get<bool>();
    if (shield_box_->isChecked() != enabled) shield_box_->setChecked(enabled);
    // A guard that keeps failing, or cannot see an attack at all, is said
    // here, where protection is switched.
    const std::string health = port_.guard_health();
    shield_health_shown_ = health;
    const std::optional<std::string> blind = enabled ? shield_unavailable() : std::nullopt;
    std::string text = shield_summary(s);
    std::string tip;
    std::string color = P().TXT_MUTED;
    if (!health.empty()) {
      text = health;
      color = P().DANGER;
    } else if (blind) {
      // The bar has room for the count; the names go in the tooltip.
      text = "缺少 " + std::to_string(missing_shield_pictures().size()) + " 张识别图片，开启后不会开罩";
      tip = *blind;
      color = P().TXT_WARN;
    }
    if (shield_summary_->text() != qs(text)) {
      shield_summary_->setText(qs(text));
      look::configure(shield_summary_, {{"text_color", qs(color)}});
    }
    ui_kit::attach_tooltip(shield_summary_, qs(tip.empty() ? text : tip));
  };
  _shield_sync();
  connect(shield_box_, &QCheckBox::clicked, this, [this](bool on) {
    guarded("自动开罩", [&] {
      // The setting is saved first, so the guard that starts reads it on.
      port_.save_auto_shield(on);
      _shield_sync();
      port_.shield_toggle(on);
      if (on)
        if (const auto blind = shield_unavailable()) toast("自动开罩：" + *blind, "warn");
    });
  });
  look::bind_click({link}, [this] {
    if (shield_settings_dialog)
      guarded("受袭保护设置", [this] { shield_settings_dialog(this, [this] { _shield_sync(); }); });
    else
      toast("受袭保护设置窗口暂未接入", "warn");
  });
}

}  // namespace frontdesk::hosting
