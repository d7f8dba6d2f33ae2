#pragma once
// The "自动巨兽" page: the status strip, the auto-saving shared settings,
// the chosen windows with their account table, and the start and stop
// buttons; plus its dialogs (per-account settings, window choice, the daily
// level prompt). The rally's log lines go to the main window. The page reads
// the rally through worker snapshots and drives it only through its root.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QVariantAnimation>

#include "common/task_result.h"
#include "titan_board/board_views.h"
#include "ui_kit/status_strip.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace aegis_widget {
class ShieldRoot;
}

namespace titan_board {

// The page lists at most this many windows, emulators first.
inline constexpr std::size_t LISTED_WINDOWS = 12;

// The main window as the page needs it.
class BoardRoot {
 public:
  virtual ~BoardRoot() = default;
  virtual bool beast_active() const = 0;
  virtual std::vector<std::shared_ptr<titan_runner::TitanRunner>> titan_runners() const = 0;
  virtual std::optional<double> beast_started_at() const = 0;
  virtual std::optional<Json> beast_settings() const = 0;
  virtual void set_beast_settings(Json record) = 0;
  // False when the file could not be written (the user has been told).
  virtual bool save_settings() = 0;
  virtual std::string selected_window_title() const { return {}; }
  // Candidate windows in enumeration order, the first `tested` of them marked
  // whether they are an emulator's (the others are never tested).
  virtual std::vector<std::pair<WindowRecord, bool>> list_windows(std::size_t tested) const = 0;
  // The hosting page's accounts of a window; none: no hosting page.
  virtual std::optional<std::vector<Json>> expand_roles(const WindowRecord&) const { return std::nullopt; }
  virtual std::vector<long long> hosting_hwnds() const { return {}; }
  // The start runs its probes off the UI thread; `done` comes back on it.
  virtual void start_titan_muster(const Json& request, std::function<void(bool)> done) = 0;
  virtual void stop_titan_muster() = 0;
  virtual common::TaskResult stop_beast_account(long long hwnd, const std::string& key) = 0;
  virtual void resume_beast_account(long long hwnd, const std::string& key,
                                    std::function<void(common::TaskResult)> done) = 0;
  virtual std::vector<std::string> beast_logs() const = 0;
  // Runs a press on the rally now, or, while a start's or a resume's checks
  // run, once they have answered, in the order pressed.
  virtual void after_checks(std::function<void()> press) { press(); }
  virtual void refresh_switch_notes() {}
  virtual std::shared_ptr<aegis_widget::ShieldRoot> shield_root() const { return nullptr; }
  virtual void log(const std::string& line) = 0;
  // A failure the page's own code did not expect, for the error log.
  virtual void record_error(const std::string& doing, std::exception_ptr error) = 0;
  virtual void warn(QWidget* parent, const std::string& text) = 0;
  virtual void info(QWidget* parent, const std::string& text) { warn(parent, text); }
  virtual void toast(QWidget* parent, const std::string& text, const std::string& kind);
  virtual int max_windows() const { return 4; }
};

// The colour sweep of a running row's stripe.
class Pulse : public QVariantAnimation {
 public:
  Pulse(QWidget* stripe, const std::string& from, const std::string& to, int period_ms);
  void stop_at(const std::string& color);
  static int live();  // pulses that still run (tests)
  ~Pulse() override;
};

// A cell of two text lines.
class InfoCell : public QWidget {
 public:
  InfoCell(QWidget* parent, const std::vector<std::pair<QFont, std::string>>& styles, int height,
           std::function<void()> on_click = {});
  void set(const std::pair<std::string, std::string>& lines, const std::pair<std::string, std::string>& colors);
  void set_bg(const std::string& bg);
  std::vector<std::string> lines() const;
  QLabel* line(std::size_t i) const { return labels_.at(i); }

 protected:
  void mousePressEvent(class QMouseEvent* event) override;

 private:
  std::vector<QLabel*> labels_;
  std::function<void()> on_click_;
};

struct RowWidgets {
  QFrame* frame = nullptr;
  QFrame* stripe = nullptr;
  std::vector<InfoCell*> cells;
  QWidget* actions = nullptr;
  QPushButton* button = nullptr;
  QPushButton* stop_btn = nullptr;
  std::optional<bool> active;
  std::optional<StopFace> stop_face;
  QPointer<Pulse> pulse;
};

class TitanMusterPanel;

// One account's own settings; `on_done` gets none (cancelled), an empty map
// (follow the shared settings) or the five-key override.
class BeastProfileDialog : public QDialog {
 public:
  BeastProfileDialog(QWidget* parent, const std::string& name, const Json& base, const Json& current,
                     std::function<void(std::optional<Json>)> on_done, BoardRoot* root = nullptr);
  bool winfo_exists() const { return isVisible(); }
  void lift();
  void save();
  void follow_default();
  void cancel();
  QComboBox* level = nullptr;
  QLineEdit* fallback = nullptr;
  QComboBox* minutes = nullptr;
  QCheckBox* shield = nullptr;
  QLineEdit* max_launch = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override { cancel(); }  // Escape

 private:
  void finish(std::optional<Json> result);
  std::function<void(std::optional<Json>)> on_done_;
  BoardRoot* root_ = nullptr;  // where validation warnings go; a plain box without one
  bool _done_fired = false;
};

// Adds a labelled row to a dialog's form and returns it.
using RowMaker = std::function<QHBoxLayout*(const QString& label)>;
// The level and fallback rows of a dialog; returns (level menu, fallback entry).
std::pair<QComboBox*, QLineEdit*> beast_level_fields(QWidget* body, const RowMaker& row, const Json& p,
                                                     const QFont& font);

// The daily beast switch's level prompt.
QDialog* ask_beast_level(QWidget* parent, BoardRoot& root, std::function<void()> on_done = {});

class TitanMusterPanel : public QFrame {
 public:
  static constexpr int ROW_HEIGHT = 56;
  static constexpr int TICK_MS = 500;
  struct Column {
    const char* header;
    int weight;
    int min_width;
  };
  static constexpr Column COLUMNS[] = {
      {"账号（角色）", 4, 102}, {"队列 / 体力", 0, 76}, {"进度 / 状态", 4, 104}, {"操作", 0, 114}};

  TitanMusterPanel(QWidget* parent, BoardRoot& root);
  ~TitanMusterPanel() override;

  Json _settings() const;
  int _px(double v) const;
  // One font per (unscaled size, bold) for the page's life.
  const QFont& _ui_font(int size, bool bold = false);
  // Qt already lays out in device-independent pixels, so the page's own factor
  // stays 1.0 unless a caller sets it.
  double _ui_scale = 1.0;

  void resume_refresh();
  void suspend_refresh();
  void _on_setting_change();

  // ---- windows and accounts
  void _refresh_win_list(bool initial = false);
  std::vector<WindowRecord> _selected_windows() const;
  std::vector<Json> _accounts_for(const WindowRecord& window) const;
  void _choose_windows();
  std::vector<WindowRecord> _available_windows;
  std::map<long long, WindowRecord> _windows_by_hwnd;
  std::vector<long long> _chosen_hwnds;
  std::vector<std::string> _chosen_titles;
  std::set<AccountId> _disabled_accounts;

  // ---- settings
  Json _base_params() const;  // throws FieldError
  // Throws FieldError when `base` is empty and the fields are invalid; false
  // when the file could not be written (the record holds for this run).
  bool _persist(const Json& base = Json());
  Json _collect() const;  // throws FieldError
  void _edit_profile(const Json& account);
  Json _profiles = Json::object();
  std::map<std::string, QPointer<BeastProfileDialog>> _profile_dialogs;

  // ---- dashboard
  void _start();
  void _stop();
  void _tick();
  bool _is_running() const;
  void _toggle_account_stop(long long hwnd, const std::string& wkey, const Json& account);
  void toggle_account_now(long long hwnd, const std::string& wkey, const Json& account);
  void _render_table(std::optional<std::vector<WorkerView>> workers = std::nullopt, bool running = false);
  void _build_table_rows(const std::vector<std::pair<WindowRecord, std::vector<Json>>>& groups);
  static void _paint_row(RowWidgets& widgets, const RowView& view);
  std::optional<TableStructure> _table_structure;
  std::map<AccountId, RowWidgets> _table_rows;
  std::map<long long, QLabel*> _win_badges;
  bool job_pending() const;

  // Widgets, for the tests and the look.
  ui_kit::StatusStrip* _status_strip = nullptr;
  QComboBox* level_var = nullptr;
  QLineEdit* e_fallback = nullptr;
  QComboBox* min_var = nullptr;
  QCheckBox* shield_var = nullptr;
  QLineEdit* e_maxl = nullptr;
  QLineEdit* e_interval = nullptr;
  QLineEdit* e_step = nullptr;
  QLabel* lbl_count = nullptr;
  QPushButton* btn_choose = nullptr;
  QScrollArea* account_table = nullptr;
  QPushButton* btn_start = nullptr;
  QPushButton* btn_stop = nullptr;
  std::function<void()> sync_shield;
  BoardRoot& root() { return root_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void _build();
  void _build_settings_card(QWidget* main, QGridLayout* grid, const Json& p, const QFont& fnt, const QFont& fnt_b,
                            const QFont& fnt_s);
  void _build_window_card(QWidget* main, QGridLayout* grid, const QFont& fnt_b, const QFont& fnt_s);
  void _build_controls(QVBoxLayout* outer, const QFont& fnt, const QFont& fnt_b);
  std::vector<std::pair<WindowRecord, std::vector<Json>>> groups() const;
  Json base_or_saved() const;
  std::vector<WorkerView> worker_views() const;

  BoardRoot& root_;
  std::map<std::pair<int, bool>, QFont> _ui_fonts;
  bool _suppress_auto_save = true;
  std::optional<Json> _auto_save_seen;
  QTimer* _job = nullptr;
  QWidget* table_body_ = nullptr;
  QVBoxLayout* table_layout_ = nullptr;
  bool tick_failed_logged_ = false;
};

}  // namespace titan_board
