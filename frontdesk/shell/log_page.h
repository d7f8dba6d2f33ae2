#pragma once
// The main window's log page: every log line of the program enters through
// `log` (any thread), is stamped, queued and written to the run log; a
// timer on the UI thread drains the queue into the bounded entry list and
// keeps the page up to date, appending when it can and rebuilding when it
// must. The state exists from the start; the widgets only once the page is
// first shown.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include "journal_hub/journal_hub.h"
#include "ui_kit/scheduler.h"

class QTextCursor;

namespace frontdesk::shell {

inline constexpr std::size_t LOG_ENTRIES_KEPT = 5000;
inline constexpr std::size_t LOG_POLL_BATCH = 500;
inline constexpr int LOG_POLL_MS = 200;
inline constexpr std::size_t LOG_RENDER_LIMIT = 1000;
inline constexpr std::size_t LOG_APPEND_LIMIT = 1200;
inline constexpr int LOG_SEARCH_DELAY_MS = 120;

// Many writers, one reader, first in first out.
class LogQueue {
 public:
  void push(std::string line);
  std::vector<std::string> take(std::size_t max);
  std::size_t size() const;

 private:
  mutable std::mutex lock_;
  std::deque<std::string> lines_;
};

// `_pill_width`: estimated width of a pill showing `text`, 12 px for each
// code point above 127, 7 for any other, plus 18; never below `min_w`.
int pill_width(std::string_view text, int min_w = 54);

// A count on a pill: "999+" above 999.
std::string count_text(std::size_t n);

// Where the lower-case search words stand on a shown line, as (start, end)
// positions of the line, word by word: one word's hits never overlap.
std::vector<std::pair<int, int>> search_hits(const QString& line, const std::vector<std::string>& words);

class LogPage {
 public:
  // `window` is where toasts appear; `run_log` receives every stamped line.
  LogPage(QWidget* window, ui_kit::Scheduler& scheduler, std::filesystem::path log_dir,
          std::function<void(const std::string&)> run_log);
  ~LogPage();
  LogPage(const LogPage&) = delete;
  LogPage& operator=(const LogPage&) = delete;

  // ---- intake (any thread for `log`, the UI thread for the rest)
  void log(std::string_view msg);
  // One pass of the intake timer; `start_polling` runs it now and then every
  // 200 ms after the previous pass ended, also after a pass that threw.
  void _poll_log();
  void start_polling();
  void stop_polling();
  void _clear_log();

  // ---- page
  void build(QWidget* page);
  bool built() const { return log_box_ != nullptr; }

  // ---- filter controls
  void _select_log_category(const std::string& key);
  void _toggle_anomaly_filter();
  void _schedule_log_search();
  void _clear_log_search();
  void _on_log_filter_change(bool immediate = false);
  void _on_log_follow_toggle();
  journal_hub::LogFilters _current_log_filters() const;
  void _refresh_log_scopes();

  // ---- counters, rendering, actions
  void _update_log_stats();
  void _refresh_log_badges();
  void _render_filtered_logs(bool force = false);
  void _copy_filtered_logs();
  void _open_log_dir();

  // ---- what tests and the window read
  const std::deque<journal_hub::EntryPtr>& log_entries() const { return entries_; }
  const std::vector<journal_hub::EntryPtr>& visible_entries() const { return visible_; }
  long long log_seq() const { return seq_; }
  std::size_t queued() const { return queue_.size(); }
  int full_renders() const { return full_renders_; }
  QTextEdit* log_box() const { return log_box_; }
  QLabel* stats_label() const { return lbl_stats_; }
  QPushButton* anomaly_button() const { return btn_anomaly_; }
  QPushButton* category_button(const std::string& key) const;
  QPushButton* level_button(const std::string& mode) const;
  void set_level_mode(const std::string& mode);
  QComboBox* scope_menu() const { return scope_menu_; }
  QLineEdit* search_entry() const { return search_entry_; }
  QCheckBox* follow_box() const { return follow_box_; }
  QPushButton* clear_button() const { return btn_clear_; }
  QPushButton* copy_button() const { return btn_copy_; }
  QPushButton* dir_button() const { return btn_dir_; }
  // Tests: a pass of the intake throws before it takes anything.
  std::function<void()> poll_fault;

 private:
  void insert_styled_entry(QTextCursor& cursor, const journal_hub::LogEntry& entry,
                           const std::vector<std::string>& words, bool first_line);
  bool follow() const;
  void scroll_to_end();
  void settle_layout();
  void arm_poll();

  QPointer<QWidget> window_;
  ui_kit::Scheduler& scheduler_;
  std::filesystem::path log_dir_;
  std::function<void(const std::string&)> run_log_;

  LogQueue queue_;
  std::deque<journal_hub::EntryPtr> entries_;
  long long seq_ = 0;
  std::string category_ = "all";
  bool follow_ = true;
  std::optional<ui_kit::Scheduler::TimerId> search_job_;
  std::optional<ui_kit::Scheduler::TimerId> poll_job_;
  bool polling_ = false;
  std::vector<journal_hub::EntryPtr> visible_;
  std::optional<journal_hub::LogFilters> render_sig_;
  int full_renders_ = 0;

  QPointer<QTextEdit> log_box_;
  std::map<std::string, QPointer<QPushButton>> cat_btns_;
  QPointer<QPushButton> btn_anomaly_;
  std::string level_mode_ = "全部级别";
  std::map<std::string, QPointer<QPushButton>> level_btns_;
  QPointer<QComboBox> scope_menu_;
  QPointer<QLineEdit> search_entry_;
  QPointer<QPushButton> btn_search_clear_;
  QPointer<QLabel> lbl_stats_;
  QPointer<QPushButton> btn_clear_, btn_dir_, btn_copy_;
  QPointer<QCheckBox> follow_box_;
};

}  // namespace frontdesk::shell
