#pragma once
// The settings side of the hosting task "商店购买 · 游荡刷高迁": the one-line
// summary on the task's switch row and the settings dialog, which hands the
// normalised record to its caller and stores nothing itself.

#include <functional>
#include <map>

#include <QDialog>
#include <nlohmann/json.hpp>

#include "market_runner/shop_config.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace market_runner_form {

inline constexpr auto& TIER_OPTIONS = market_runner::DIAMOND_REFRESH_LABELS;

// "高迁+统帅 · ≤200钻 (+2/15)".
std::string summary(const nlohmann::json& config, const nlohmann::json& stats = nullptr);

class ShopSettingsDialog : public QDialog {
 public:
  ShopSettingsDialog(QWidget* parent, const nlohmann::json& config, std::function<void(const nlohmann::json&)> on_saved,
                     const nlohmann::json& stats);

  void _select_tier(const nlohmann::json& value);
  void _apply_tier_styles(int current);
  void _confirm();

  QCheckBox* var_tp() const { return var_tp_; }
  QCheckBox* var_exp() const { return var_exp_; }
  int selected_tier() const { return selected_tier_; }
  QPushButton* tier_button(int tier) const;
  QLabel* stats_label() const { return stats_label_; }

 private:
  std::function<void(const nlohmann::json&)> on_saved_;
  QCheckBox* var_tp_ = nullptr;
  QCheckBox* var_exp_ = nullptr;
  int selected_tier_ = 0;
  std::map<int, QPushButton*> tier_buttons_;
  QLabel* stats_label_ = nullptr;
};

// Builds and shows the dialog over `parent`; returns at once.
ShopSettingsDialog* open_dialog(QWidget* parent, const nlohmann::json& config,
                                std::function<void(const nlohmann::json&)> on_saved,
                                const nlohmann::json& stats = nullptr);

}  // namespace market_runner_form
