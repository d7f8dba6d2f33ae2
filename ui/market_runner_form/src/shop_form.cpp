#include "market_runner_form/shop_form.h"

#include <algorithm>

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/json_values.h"
#include "common/whole_numbers.h"
#include "ui_kit/kit.h"
#include "ui_kit/marks.h"

namespace market_runner_form {

namespace {

using market_runner::normalize_config;
using market_runner::ShopConfig;

using ui_kit::qs;
QString pal(std::string_view key, std::string_view fallback) { return qs(ui_kit::palette_value(key, fallback)); }

// A counter read as an integer, no value counting as 0: its value (held at
// the ends past 64 bits) for the tests, its digits at any size for the text.
struct Count {
  long long value = 0;
  std::string digits = "0";
};
Count count_of(const nlohmann::json& stats, const char* key) {
  if (!stats.is_object() || !stats.contains(key)) return {};
  const nlohmann::json& v = stats[key];
  const auto n = common::json_int_saturated(v);
  const auto digits = common::json_whole_digits(v);
  if (!n || !digits) return {};
  return {*n, *digits};
}

QLabel* label(QWidget* parent, const QString& text, const QFont& font, const QString& color, int wrap = 0) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  l->setStyleSheet(QString("color: %1; background: transparent;").arg(color));
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  if (wrap > 0) {
    l->setWordWrap(true);
    l->setMaximumWidth(wrap);
  }
  return l;
}

QCheckBox* check(QWidget* parent, const QString& text, const QFont& font, bool on) {
  auto* c = new QCheckBox(text, parent);
  c->setFont(font);
  c->setChecked(on);
  c->setStyleSheet(QString("QCheckBox { color: %1; background: transparent; }").arg(pal("TXT_PRIMARY", "#e5e7eb")) +
                   ui_kit::check_indicator_rules("QCheckBox", 18, ui_kit::palette_value("BTN_SEC_BORDER", "#5a5a66"),
                                                 ui_kit::palette_value("ACCENT", "#3b82f6"),
                                                 ui_kit::palette_value("ACCENT_HOVER", "#2563eb")));
  return c;
}

}  // namespace

std::string summary(const nlohmann::json& config, const nlohmann::json& stats) {
  const ShopConfig c = normalize_config(config);
  std::string items;
  if (c.buy_teleport) items = "高迁";
  if (c.buy_commander_exp) items += items.empty() ? "统帅" : "+统帅";
  if (items.empty()) items = "未选";
  std::string text =
      items + " · " +
      (c.diamond_refresh_tier == 0 ? std::string("仅免费") : "≤" + std::to_string(c.diamond_refresh_tier) + "钻");
  const Count today = count_of(stats, "today_teleports");
  const Count total = count_of(stats, "total_teleports");
  if (stats.is_object() && (today.value > 0 || total.value > 0))
    text += " (+" + today.digits + "/" + total.digits + ")";
  return text;
}

ShopSettingsDialog::ShopSettingsDialog(QWidget* parent, const nlohmann::json& config,
                                       std::function<void(const nlohmann::json&)> on_saved, const nlohmann::json& stats)
    : QDialog(parent), on_saved_(std::move(on_saved)) {
  const ShopConfig cfg = normalize_config(config);
  ui_kit::init_dialog(this, "游荡刷高迁设置", 470, 445, false);
  setObjectName("shopbuy_dialog");
  ui_kit::header(this, "商店购买 · 游荡刷高迁",
                 "托管每日自动点击底部「商店 → 游荡商人」，用资源兑换全部非钻石商品，并按档位刷新获取高级迁城。", "◈",
                 "#e09f3e");
  const QString family = pal("UI_FONT", "").isEmpty() ? QString("Microsoft YaHei") : pal("UI_FONT", "");
  const QFont title = ui_kit::cached_font(this, family, 13, "bold");
  const QFont body = ui_kit::cached_font(this, family, 12);
  const QFont small = ui_kit::cached_font(this, family, 11);

  auto* card = new QFrame(this);
  card->setObjectName("shopbuy_card");
  card->setStyleSheet(QString("QFrame#shopbuy_card { background: %1; border: 1px solid %2; border-radius: 10px; }")
                          .arg(pal("CARD", "#1f2937"), pal("CARD_BORDER", "#374151")));
  auto* cl = new QVBoxLayout(card);
  cl->setContentsMargins(14, 0, 14, 0);
  cl->setSpacing(0);
  auto add = [cl](QWidget* w, int top, int bottom) {
    cl->addSpacing(top);
    cl->addWidget(w);
    cl->addSpacing(bottom);
  };
  add(label(card, "购买选项（非钻石商品将全部自动用资源兑换）", title, pal("TXT_PRIMARY", "#e5e7eb")), 12, 6);
  var_tp_ = check(card, "刷高迁（记录并统计刷新/购得的高级迁城数量）", body, cfg.buy_teleport);
  var_tp_->setObjectName("shopbuy_teleport");
  add(var_tp_, 2, 4);
  var_exp_ = check(card, "购买统帅经验（出现统帅经验时花钻石自动完成两步确认购买）", body, cfg.buy_commander_exp);
  var_exp_->setObjectName("shopbuy_commander_exp");
  add(var_exp_, 2, 8);
  add(label(card, "注：除「统帅经验」外，其余任何标有钻石价格的商品均不会点击，避免误花钻石。", small,
            pal("TXT_SECOND", "#9ca3af"), 400),
      0, 10);
  add(label(card, "钻石刷新上限档位", title, pal("TXT_PRIMARY", "#e5e7eb")), 4, 6);
  auto* row = new QWidget(card);
  auto* grid = new QGridLayout(row);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(4);
  int col = 0;
  for (const auto& [value, text] : TIER_OPTIONS) {
    auto* b = new QPushButton(qs(std::string(text)), row);
    b->setObjectName(QString("shopbuy_tier_%1").arg(value));
    b->setFont(body);
    b->setFixedHeight(30);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, [this, v = value] { _select_tier(v); });
    grid->setColumnStretch(col, 1);
    grid->addWidget(b, 0, col++);
    tier_buttons_[value] = b;
  }
  add(row, 0, 6);
  add(label(card,
            "仅免费：用完右上角免费刷新即结束；选 50~500 "
            "钻：免费次数用完后继续钻石刷新，直到刷新费超出所选档位或无法刷新为止。",
            small, pal("TXT_MUTED", "#6b7280"), 400),
      0, 10);
  auto* box = new QFrame(card);
  box->setObjectName("shopbuy_stats_box");
  box->setStyleSheet(QString("QFrame#shopbuy_stats_box { background: %1; border: 1px solid %2; border-radius: 8px; }")
                         .arg(pal("GLASS_CARD2", "#111827"), pal("CARD_BORDER", "#374151")));
  auto* bl = new QVBoxLayout(box);
  bl->setContentsMargins(10, 8, 10, 8);
  const QString line = QString("高迁统计：今日 %1 个 ｜ 累计 %2 个 ｜ 统帅经验 %3 次 ｜ 资源兑换 %4 次")
                           .arg(qs(count_of(stats, "today_teleports").digits))
                           .arg(qs(count_of(stats, "total_teleports").digits))
                           .arg(qs(count_of(stats, "total_commander_exp").digits))
                           .arg(qs(count_of(stats, "total_resource_buys").digits));
  stats_label_ = label(box, line, small, pal("TXT_SECOND", "#9ca3af"), 390);
  stats_label_->setObjectName("shopbuy_stats");
  bl->addWidget(stats_label_);
  add(box, 2, 12);
  cl->addStretch(1);
  auto* outer = static_cast<QVBoxLayout*>(layout());
  auto* wrap = new QWidget(this);
  auto* wl = new QVBoxLayout(wrap);
  wl->setContentsMargins(18, 4, 18, 6);
  wl->addWidget(card);
  outer->addWidget(wrap, 1);

  selected_tier_ = cfg.diamond_refresh_tier;
  _apply_tier_styles(selected_tier_);

  QWidget* bar = ui_kit::footer(this);
  // The kit places buttons left to right: 取消, then 保存 at the far right.
  QPushButton* cancel = ui_kit::button(
      bar, "取消", [this] { ui_kit::close(this); }, "secondary", 82);
  cancel->setObjectName("shopbuy_cancel");
  QPushButton* save = ui_kit::button(
      bar, "保存", [this] { _confirm(); }, "primary", 92);
  save->setObjectName("shopbuy_save");
}

QPushButton* ShopSettingsDialog::tier_button(int tier) const {
  auto it = tier_buttons_.find(tier);
  return it == tier_buttons_.end() ? nullptr : it->second;
}

void ShopSettingsDialog::_select_tier(const nlohmann::json& value) {
  selected_tier_ = market_runner::normalize_refresh_tier(value);
  _apply_tier_styles(selected_tier_);
}

void ShopSettingsDialog::_apply_tier_styles(int current) {
  for (auto& [value, b] : tier_buttons_) {
    const bool on = value == current;
    b->setProperty("active", on);
    b->setStyleSheet(QString("QPushButton { background: %1; color: %2; border: %3px solid %4; border-radius: 7px; }"
                             "QPushButton:hover { background: %5; }")
                         .arg(on ? pal("ACCENT", "#3b82f6") : pal("BTN_SEC", "#374151"),
                              on ? QString("#ffffff") : pal("TXT_PRIMARY", "#e5e7eb"), on ? QString("0") : QString("1"),
                              pal("BTN_SEC_BORDER", "#4b5563"),
                              on ? pal("ACCENT_HOVER", "#2563eb") : pal("BTN_SEC_HOVER", "#4b5563")));
  }
}

void ShopSettingsDialog::_confirm() {
  if (!var_tp_->isChecked() && !var_exp_->isChecked()) {
    ui_kit::toast(this, "请至少勾选「刷高迁」或「统帅经验」之一", "warn");
    return;
  }
  const nlohmann::json raw = {{"buy_teleport", var_tp_->isChecked()},
                              {"buy_commander_exp", var_exp_->isChecked()},
                              {"diamond_refresh_tier", selected_tier_}};
  const nlohmann::json record = market_runner::to_json(normalize_config(raw));
  QPointer<ShopSettingsDialog> self(this);
  // A callback that throws leaves the dialog open, with the choices as they were.
  if (on_saved_) on_saved_(record);
  if (self) ui_kit::close(self);
}

ShopSettingsDialog* open_dialog(QWidget* parent, const nlohmann::json& config,
                                std::function<void(const nlohmann::json&)> on_saved, const nlohmann::json& stats) {
  auto* d = new ShopSettingsDialog(parent, config, std::move(on_saved), stats);
  ui_kit::show_dialog(d);
  return d;
}

}  // namespace market_runner_form
