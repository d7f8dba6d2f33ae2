#pragma once
// The acceleration picker: four cards (fortress, royal city, frost-burn,
// teleport) in a two-by-two grid, each with the hotkey already configured
// for its kind. A click anywhere on a card closes the picker and hands the
// kind to `on_choose` afterwards; only the first click counts. Not modal.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "boost_forms/accel_window.h"
#include "boost_forms/tool_records.h"

class QFrame;
class QLabel;
class QPushButton;

namespace boost_forms {

struct TemplateItem {
  std::string_view key;
  std::string_view title;
  std::string_view glyph;
  std::string_view color;
};

class AccelerationTemplateDialog : public AccelerationWindow {
 public:
  static constexpr std::array<TemplateItem, 4> TEMPLATE_ITEMS{{
      {"fortress", "堡垒加速", "\uE7C1", COLOR_FORTRESS},
      {"castle", "王城加速", "\uEA18", COLOR_CASTLE},
      {"frost", "燃霜加速", "\uE945", COLOR_FROST},
      {"teleport", "高迁", "\uE707", COLOR_TELEPORT},
  }};

  // `targets` is the main window's list as it stands now; the cards show it
  // as it was when the picker was built.
  AccelerationTemplateDialog(QWidget* parent, std::vector<Record> targets, std::function<void(std::string)> on_choose);

  // The first record of each `_macro_kind` in list order.
  static std::map<std::string, Record> _configured_target_map(const std::vector<Record>& targets);
  void _choose(const std::optional<std::string>& key);

  struct Card {
    QFrame* card = nullptr;
    QLabel* arrow = nullptr;
    QLabel* keycap = nullptr;
    QLabel* title = nullptr;
    std::string _template_key;
    std::string _title_text;
    std::function<void()> invoke;
  };
  const std::vector<Card>& option_cards() const { return option_cards_; }
  QPushButton* cancel_btn = nullptr;
  std::function<void(std::string)> on_choose;
  bool chosen() const { return _chosen; }

 private:
  void _build();
  void _bind_card_events(QFrame* card, const std::vector<QWidget*>& widgets, QLabel* arrow, const QString& color,
                         std::function<void()> trigger);

  std::vector<Record> targets_;
  bool _chosen = false;
  std::vector<Card> option_cards_;
};

// The keycap's width for a hotkey text of `chars` characters.
inline int keycap_width(int chars) { return chars * 7 + 12 < 26 ? 26 : chars * 7 + 12; }

}  // namespace boost_forms
