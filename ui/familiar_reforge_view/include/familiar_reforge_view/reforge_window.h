#pragma once
// The standalone pet refine window: its own emulator window choice, the six
// attribute bars to pick from, the stop tier, pace and roll limit, the
// background switch and the toggle key, and the live record of a run
// (status strip, gains, best roll, roll history). It reads the pet once when
// it opens (off the UI thread) and follows a run on a 500 ms timer. The close
// button hides it; the run goes on.

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QTextCharFormat>
#include <QWidget>

#include "familiar_reforge_view/reforge_host.h"
#include "os_bridge/keyboard.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QTimer;
class QVBoxLayout;

namespace ui_kit {
class StatusStrip;
}

namespace familiar_reforge_view {

inline constexpr std::array<std::string_view, 6> PET_ATTR_NAMES = {"盾兵穿透力", "盾兵生命值", "矛兵穿透力",
                                                                   "矛兵生命值", "射手穿透力", "射手生命值"};
inline constexpr std::array<std::pair<std::string_view, int>, 2> PET_MODES = {{{"单洗", 1}, {"双洗", 2}}};
inline constexpr double PET_DEFAULT_DELAY = 0.6;
inline constexpr int PET_DEFAULT_MAX = 0;
inline constexpr std::string_view PET_SETTINGS_KEY = "pet_settings";
inline constexpr std::string_view WIN_PLACEHOLDER = "-- 请选择模拟器窗口 --";
inline constexpr std::string_view WIN_NONE = "-- 未检测到模拟器窗口 --";

struct TierStyle {
  std::string_view bg, hover, border, badge_bg, badge_fg, label, bar_fill, bar_border;
};
// The style of a tier key; the unread style for none or an unknown key.
const TierStyle& tier_style(const std::optional<std::string>& tier);
// The stop-tier description, empty for a tier that is no stop tier.
std::string_view target_desc(std::string_view tier);
// The number of rows a mode keeps; 1 for an unknown mode.
int mode_need(std::string_view mode);

class BarCanvas;

class FamiliarReforgeWindow : public QWidget {
 public:
  static constexpr int REFRESH_MS = 500;

  FamiliarReforgeWindow(QWidget* parent, ReforgeHost& host);
  ~FamiliarReforgeWindow() override;

  struct AttrRow {
    QFrame* frame = nullptr;
    QLabel* sel = nullptr;
    QLabel* badge = nullptr;
    QLabel* name = nullptr;
    QLabel* cur = nullptr;
    QLabel* cap = nullptr;
    QLabel* goal = nullptr;
    BarCanvas* canvas = nullptr;
    std::optional<std::string> tier;
    std::optional<double> progress, cur_val, cap_val;
    bool unreadable = false;
  };

  // ---- window choice
  void _refresh_pet_windows(bool initial = false, bool show_empty = false);
  void _on_pet_win_sel(const std::string& choice);
  void _reset_bars_neutral();
  const std::optional<std::string>& selected_pet_window_title() const { return selected_pet_window_title_; }

  // ---- reading
  void read_now();
  void _apply_attrs(const familiar_reforge::Attrs& attrs);
  void _read_done(const ReadResult& data);
  void _tick();

  // ---- picks and tier
  std::vector<int> _picked() const;
  void _on_bar_click(int idx);
  void _on_mode_change();
  void _select_target_tier(const std::string& tier);
  void _refresh_target_buttons();
  void _sync_bar_styles();
  void _refresh_hint();

  // ---- preferences, start and stop
  std::optional<Json> _collect();
  void _save_prefs(const Json& params);
  void _load_prefs();
  void _toggle_background();
  void _enable_background_from_guide();
  void _start();
  void start_from_hotkey();
  void _stop();
  void _flash_state(const std::string& text, const std::string& color);

  // ---- toggle key
  void _record_hotkey();
  void _finish_record(const std::string& name);
  void _clear_hotkey();
  bool recording() const { return recording_ != nullptr; }

  // ---- run view
  void _update_status_strip(bool running, const std::optional<PetStats>& st);
  void _refresh_stats();
  // Replaces the history with these lines, each in its named style (none
  // for an empty name).
  void _write_history(const std::vector<std::pair<std::string, std::string>>& lines);
  // The history's rows (text, style name), and what tells one drawing of it
  // from the next: the run, the picks, the count and the newest entry.
  static std::vector<std::pair<std::string, std::string>> history_rows(const PetStats& st);
  static std::string history_signature(const PetStats& st);
  void _on_user_close();
  void _reopen();
  void _on_close();
  bool hidden_by_user() const { return hidden_; }

  // ---- widgets (tests read them)
  QComboBox* pet_win_menu() const { return pet_win_menu_; }
  // What the menu shows: its entry, or a text that is none.
  std::string pet_win_text() const;
  QPushButton* btn_refresh_win() const { return btn_refresh_win_; }
  QPushButton* btn_read() const { return btn_read_; }
  QPushButton* btn_start() const { return btn_start_; }
  QPushButton* btn_stop() const { return btn_stop_; }
  QPushButton* btn_hk() const { return btn_hk_; }
  QPushButton* btn_hk_clear() const { return btn_hk_clear_; }
  QLabel* lbl_state() const { return lbl_state_; }
  QLabel* lbl_hk() const { return lbl_hk_; }
  QLabel* lbl_low() const { return lbl_low_; }
  QLabel* lbl_high() const { return lbl_high_; }
  QLabel* lbl_read() const { return lbl_read_; }
  QLabel* lbl_best() const { return lbl_best_; }
  QLabel* mode_hint() const { return mode_hint_; }
  QLabel* target_desc_lbl() const { return target_desc_lbl_; }
  QLineEdit* e_delay() const { return e_delay_; }
  QLineEdit* e_max() const { return e_max_; }
  QCheckBox* bg_check() const { return bg_check_; }
  QRadioButton* mode_button(std::string_view mode) const;
  QPushButton* tier_button(const std::string& tier) const;
  QTextEdit* hist_box() const { return hist_box_; }
  ui_kit::StatusStrip* status_strip() const { return status_strip_; }
  const std::vector<AttrRow>& attr_rows() const { return attr_rows_; }
  std::map<int, QLabel*> gain_labels;
  std::string mode() const { return mode_; }
  std::string target_tier() const { return target_tier_; }
  std::string hk_value() const { return hk_value_; }
  std::optional<long long> low_stone_preview() const { return low_stone_preview_; }
  bool reading() const { return reading_; }
  QTimer* job() const { return job_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void _build();
  QWidget* _build_window_bar();
  // `beside`: a text at the title's right end, under it when the card is
  // too narrow for both.
  std::pair<QFrame*, QHBoxLayout*> _card(QWidget* parent, const std::string& title, bool expand,
                                         QLabel* beside = nullptr);
  QWidget* _build_panel_card();
  QWidget* _build_pace_card();
  QWidget* _build_log_card();
  void set_mode(const std::string& mode);
  void style_row(int idx, bool picked, bool reached);
  void show_hk_label();
  std::string colour(std::string_view name, std::string_view fallback) const;
  // The neutral button look: secondary fill and hover, with the secondary
  // border or none.
  std::string secondary_look(const std::string& text_colour, int radius, bool bordered = true) const;
  void warn(const std::string& text);
  void info(const std::string& text);
  // The menu shows the window the run uses.
  void show_run_window();

  void set_choice(std::optional<std::string> title);
  void show_win_text(const std::string& text);

  ReforgeHost& host_;
  std::optional<std::string> selected_pet_window_title_;
  bool closing_ = false;
  bool hidden_ = false;
  bool reading_ = false;
  std::vector<int> pick_order_;
  std::array<bool, 6> picks_{};
  std::optional<long long> low_stone_preview_;
  std::string saved_pet_window_title_;
  std::map<std::string, std::string> pet_win_map_;
  std::map<std::string, std::string> pet_win_label_by_title_;
  std::vector<int> gain_picks_;
  std::string last_hist_sig_;
  // The history's view follows its end (the last redraw found it there).
  bool hist_follow_ = true;
  std::optional<double> last_stats_started_;
  // The run and the reading the bars last took (a run's started time and
  // its reading count).
  std::optional<std::pair<double, int>> last_stats_attrs_;
  std::string mode_ = "单洗";
  std::string target_tier_ = "orange_max";
  std::string hk_value_;
  unsigned long long read_generation_ = 0;
  // A read that ended while the window was hidden, shown by the first tick
  // after it is shown again.
  std::optional<ReadResult> pending_read_;

  // A key recording in progress: the hook may fire before hook() returned.
  struct Recording {
    std::mutex mutex;
    std::optional<os_bridge::KeyHandle> handle;
    bool done = false;
    os_bridge::KeyboardModule* keyboard = nullptr;
  };
  std::shared_ptr<Recording> recording_;
  void end_recording();
  // The recording's hook is still installed (no key taken yet).
  bool recording_listens() const;

  QTimer* job_ = nullptr;
  ui_kit::StatusStrip* status_strip_ = nullptr;
  QComboBox* pet_win_menu_ = nullptr;
  QPushButton* btn_refresh_win_ = nullptr;
  QPushButton* btn_read_ = nullptr;
  QPushButton* btn_start_ = nullptr;
  QPushButton* btn_stop_ = nullptr;
  QPushButton* btn_hk_ = nullptr;
  QPushButton* btn_hk_clear_ = nullptr;
  QLabel* lbl_state_ = nullptr;
  QLabel* lbl_hk_ = nullptr;
  QLabel* lbl_low_ = nullptr;
  QLabel* lbl_high_ = nullptr;
  QLabel* lbl_read_ = nullptr;
  QLabel* lbl_best_ = nullptr;
  QLabel* mode_hint_ = nullptr;
  QLabel* target_desc_lbl_ = nullptr;
  QLabel* gain_empty_lbl_ = nullptr;
  QWidget* gain_box_ = nullptr;
  QVBoxLayout* gain_layout_ = nullptr;
  QLineEdit* e_delay_ = nullptr;
  QLineEdit* e_max_ = nullptr;
  QCheckBox* bg_check_ = nullptr;
  QButtonGroup* mode_group_ = nullptr;
  std::map<std::string, QRadioButton*> mode_buttons_;
  std::vector<std::pair<std::string, QPushButton*>> tier_buttons_;
  QTextEdit* hist_box_ = nullptr;
  // The history box's named line styles.
  struct HistTag {
    QTextCharFormat chars;
    int below = 0;
  };
  std::map<std::string, HistTag> hist_tags_;
  std::vector<AttrRow> attr_rows_;
  QPointer<QWidget> self_;
};

}  // namespace familiar_reforge_view
