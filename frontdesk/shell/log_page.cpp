#include "shell/log_page.h"

#include <QCheckBox>
#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFormat>
#include <QTextFrame>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "common/clock.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/trace.h"
#include "common/system_error.h"
#include "look/palette.h"
#include "os_bridge/desktop_open.h"
#include "ui_kit/marks.h"
#include "look/widget_helpers.h"
#include "ui_kit/kit.h"
#include "ui_kit/toast_room.h"

namespace frontdesk::shell {

using look::make_icon;
using look::make_label;
using look::make_sec_button;
using look::ui_font;
namespace {

using journal_hub::EntryPtr;
using journal_hub::LogEntry;
using journal_hub::LogFilters;

using look::P;
using ui_kit::qs;

std::string category_color(std::string_view key) {
  if (key == "all") return P().ACCENT_TEXT;
  if (key == "hosting") return P().COLOR_HOSTING;
  if (key == "mining") return "#e09f3e";
  if (key == "beast") return P().COLOR_BEAST;
  if (key == "pet") return P().COLOR_PET;
  if (key == "shortcut") return P().COLOR_FORTRESS;
  if (key == "system") return "#94a3b8";
  return P().ACCENT;
}

QTextCharFormat fg(const std::string& color) {
  QTextCharFormat f;
  f.setForeground(QColor(qs(color)));
  return f;
}

QTextCharFormat level_format(std::string_view level) {
  if (level == "error") return fg("#ff6b6b");
  if (level == "warn") return fg(P().TXT_WARN);
  if (level == "ok") return fg(P().TXT_OK);
  return fg(P().TXT_SECOND);
}

QTextCharFormat search_hit_format() {
  QTextCharFormat f;
  f.setForeground(QColor("#fff6d6"));
  f.setBackground(QColor("#5a4312"));
  return f;
}

void style_pill(QPushButton* b, const std::string& fill, const std::string& hover, const std::string& text,
                const std::string& border) {
  b->setStyleSheet(qs("QPushButton{background:" + fill + ";color:" + text + ";border:1px solid " + border +
                      ";border-radius:14px;padding:0 6px;}QPushButton:hover{background:" + hover + ";}"));
}

// Segment i of n of a segmented control: only the outer corners are round,
// and each segment after the first leaves the shared border to its left
// neighbour.
void style_segment(QPushButton* b, std::size_t i, std::size_t n, const std::string& fill, const std::string& hover,
                   const std::string& text, const std::string& border) {
  const std::string left = i == 0 ? "6px" : "0";
  const std::string right = i + 1 == n ? "6px" : "0";
  b->setStyleSheet(qs("QPushButton{background:" + fill + ";color:" + text + ";border:1px solid " + border +
                      (i > 0 ? std::string(";border-left:none") : std::string()) + ";border-top-left-radius:" + left +
                      ";border-bottom-left-radius:" + left + ";border-top-right-radius:" + right +
                      ";border-bottom-right-radius:" + right +
                      ";padding:0 10px;}QPushButton:hover{background:" + hover + ";}"));
}

// Whether a pass through the scroll bar shows the end of the text: at
// least 98.5 % of the text lies above the visible area's bottom edge.
double bottom_fraction(const QScrollBar* bar) {
  const double whole = bar->maximum() + bar->pageStep();
  if (whole <= 0) return 1.0;
  return (bar->value() + bar->pageStep()) / whole;
}

double top_fraction(const QScrollBar* bar) {
  const double whole = bar->maximum() + bar->pageStep();
  if (whole <= 0) return 0.0;
  return bar->value() / whole;
}

// Each log line gets 2 px above and 2 px below it; the lines a long entry
// wraps into get none. Qt collapses the margins of neighbouring blocks into
// the larger one, so the 4 px gap sits in the top margin, and it drops the
// first block's top and the last block's bottom margin: the frame holds those.
constexpr qreal LINE_SPACE_ABOVE = 2;
constexpr qreal LINE_SPACE_BELOW = 2;

QTextBlockFormat line_block_format() {
  QTextBlockFormat f;
  f.setTopMargin(LINE_SPACE_BELOW + LINE_SPACE_ABOVE);
  f.setBottomMargin(0);
  return f;
}

// Clearing the box resets its frame, so this follows every clear.
void space_outer_lines(QTextDocument* doc) {
  QTextFrameFormat f = doc->rootFrame()->frameFormat();
  f.setTopMargin(doc->documentMargin() + LINE_SPACE_ABOVE);
  f.setBottomMargin(doc->documentMargin() + LINE_SPACE_BELOW);
  doc->rootFrame()->setFrameFormat(f);
}

}  // namespace

// The search words are looked for in the lower-cased line; each hit is given
// as the positions of the characters it covers on the line as shown.
std::vector<std::pair<int, int>> search_hits(const QString& line, const std::vector<std::string>& words) {
  const std::u32string shown = common::to_u32(line.toStdString());
  std::u32string lowered = common::to_u32(common::to_lower(line.toStdString()));
  // source[i]: the character of the shown line that lowered[i] comes from.
  // Lower-casing keeps the count of characters but for a few letters ("İ"
  // becomes two); only then is each letter's share of the lowered line
  // counted, so that a hit after such a letter is marked where it stands.
  std::vector<std::size_t> source;
  if (lowered.size() == shown.size()) {
    for (std::size_t i = 0; i < shown.size(); ++i) source.push_back(i);
  } else {
    std::u32string by_letter;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const std::u32string one = common::to_u32(common::to_lower(common::from_u32(shown.substr(i, 1))));
      by_letter += one;
      source.insert(source.end(), one.size(), i);
    }
    if (by_letter.size() != lowered.size()) lowered = std::move(by_letter);
  }
  // Qt counts a character beyond the basic plane as two positions.
  std::vector<int> position(shown.size() + 1, 0);
  for (std::size_t i = 0; i < shown.size(); ++i) position[i + 1] = position[i] + (shown[i] > 0xFFFF ? 2 : 1);
  std::vector<std::pair<int, int>> hits;
  for (const std::string& word : words) {
    const std::u32string token = common::to_u32(word);
    if (token.empty()) continue;
    std::size_t from = 0;
    while (true) {
      const std::size_t hit = lowered.find(token, from);
      if (hit == std::u32string::npos) break;
      hits.emplace_back(position[source[hit]], position[source[hit + token.size() - 1] + 1]);
      from = hit + token.size();
    }
  }
  return hits;
}

namespace {

// Every key release restarts the search delay, also keys that change nothing.
class KeyReleaseFilter : public QObject {
 public:
  KeyReleaseFilter(QObject* parent, std::function<void()> on_release, std::function<void()> on_return)
      : QObject(parent), on_release_(std::move(on_release)), on_return_(std::move(on_return)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) on_release_();
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) on_return_();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> on_release_, on_return_;
};

}  // namespace

// ---- queue ----------------------------------------------------------------

void LogQueue::push(std::string line) {
  std::lock_guard guard(lock_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> LogQueue::take(std::size_t max) {
  std::lock_guard guard(lock_);
  std::vector<std::string> out;
  while (!lines_.empty() && out.size() < max) {
    out.push_back(std::move(lines_.front()));
    lines_.pop_front();
  }
  return out;
}

std::size_t LogQueue::size() const {
  std::lock_guard guard(lock_);
  return lines_.size();
}

int pill_width(std::string_view text, int min_w) {
  int w = 18;
  for (char32_t c : common::to_u32(text)) w += c > 127 ? 12 : 7;
  return std::max(w, min_w);
}

std::string count_text(std::size_t n) { return n > 999 ? "999+" : std::to_string(n); }

// ---- intake ---------------------------------------------------------------

LogPage::LogPage(QWidget* window, ui_kit::Scheduler& scheduler, std::filesystem::path log_dir,
                 std::function<void(const std::string&)> run_log)
    : window_(window), scheduler_(scheduler), log_dir_(std::move(log_dir)), run_log_(std::move(run_log)) {}

LogPage::~LogPage() { stop_polling(); }

void LogPage::log(std::string_view msg) {
  // Appended, not concatenated: g++ 12 warns (-Wrestrict) on a literal + string here.
  std::string line = "[";
  line += common::clock_text(common::now(), "%H:%M:%S");
  line += "] ";
  line += msg;
  queue_.push(line);
  if (run_log_) {
    try {
      run_log_(line);
    } catch (const std::exception& e) {
      VEXO_TRACE("run log", e.what());
    }
  }
}

void LogPage::start_polling() {
  polling_ = true;
  _poll_log();
}

void LogPage::stop_polling() {
  polling_ = false;
  if (poll_job_) scheduler_.cancel(*poll_job_);
  poll_job_.reset();
  if (search_job_) scheduler_.cancel(*search_job_);
  search_job_.reset();
}

void LogPage::arm_poll() {
  if (!polling_ || !window_) return;
  poll_job_ = scheduler_.after(LOG_POLL_MS, [this] { _poll_log(); });
}

void LogPage::_poll_log() {
  // A direct call replaces the pending pass: one chain at a time.
  if (poll_job_) scheduler_.cancel(*poll_job_);
  poll_job_.reset();
  // The next pass is armed on every way out: one failing pass must not
  // freeze the page while lines pile up.
  struct Rearm {
    LogPage* page;
    ~Rearm() { page->arm_poll(); }
  } rearm{this};
  try {
    if (poll_fault) poll_fault();
    std::vector<std::string> batch = queue_.take(LOG_POLL_BATCH);
    if (batch.empty()) return;
    std::vector<EntryPtr> fresh;
    fresh.reserve(batch.size());
    for (const std::string& line : batch) {
      auto entry = std::make_shared<const LogEntry>(journal_hub::parse_log_entry(line, ++seq_));
      entries_.push_back(entry);
      while (entries_.size() > LOG_ENTRIES_KEPT) entries_.pop_front();
      fresh.push_back(std::move(entry));
    }
    _refresh_log_badges();
    _refresh_log_scopes();
    if (!log_box_) return;
    const LogFilters sig = _current_log_filters();
    const std::vector<EntryPtr> matches = journal_hub::filter_log_entries(fresh, sig);
    const bool append =
        render_sig_ && *render_sig_ == sig && !visible_.empty() && visible_.size() + matches.size() <= LOG_APPEND_LIMIT;
    if (!append) {
      _render_filtered_logs(true);
      return;
    }
    if (!matches.empty()) {
      const std::vector<std::string> words = journal_hub::search_words(sig.query);
      const bool at_bottom = bottom_fraction(log_box_->verticalScrollBar()) >= 0.985;
      QTextCursor cursor(log_box_->document());
      cursor.movePosition(QTextCursor::End);
      cursor.beginEditBlock();
      for (const EntryPtr& e : matches) insert_styled_entry(cursor, *e, words, false);
      cursor.endEditBlock();
      settle_layout();
      visible_.insert(visible_.end(), matches.begin(), matches.end());
      if (follow() && (at_bottom || visible_.size() <= 20)) scroll_to_end();
    }
    _update_log_stats();
  } catch (const std::exception& e) {
    VEXO_TRACE("log page poll failed", e.what());
  }
}

void LogPage::_clear_log() {
  entries_.clear();
  visible_.clear();
  render_sig_.reset();
  _refresh_log_badges();
  _refresh_log_scopes();
  if (log_box_)
    _render_filtered_logs(true);
  else
    _update_log_stats();
}

// ---- page -----------------------------------------------------------------

void LogPage::build(QWidget* page) {
  const QFont small = ui_font(12);
  const QFont small_bold = ui_font(12, true);
  auto* col = qobject_cast<QVBoxLayout*>(page->layout());
  if (!col) {
    col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
  }
  col->setSpacing(0);

  auto* cat_bar = new QWidget(page);
  auto* cat_row = new QHBoxLayout(cat_bar);
  cat_row->setContentsMargins(4, 0, 8, 6);
  cat_row->setSpacing(4);
  cat_btns_.clear();
  for (const auto& [key, label] : journal_hub::LOG_CATEGORIES) {
    auto* b = new QPushButton(qs(label), cat_bar);
    b->setFixedSize(pill_width(label, 48), 28);
    b->setFont(small);
    b->setCursor(Qt::PointingHandCursor);
    const std::string k(key);
    QObject::connect(b, &QPushButton::clicked, b, [this, k] { _select_log_category(k); });
    cat_row->addWidget(b);
    cat_btns_[k] = b;
  }
  cat_row->addStretch(1);
  btn_anomaly_ = new QPushButton("异常 0", cat_bar);
  btn_anomaly_->setFixedSize(66, 28);
  btn_anomaly_->setFont(small_bold);
  btn_anomaly_->setCursor(Qt::PointingHandCursor);
  QObject::connect(btn_anomaly_, &QPushButton::clicked, btn_anomaly_, [this] { _toggle_anomaly_filter(); });
  cat_row->addWidget(btn_anomaly_);
  col->addWidget(cat_bar);

  auto* flt_bar = new QWidget(page);
  auto* flt_row = new QHBoxLayout(flt_bar);
  flt_row->setContentsMargins(4, 0, 8, 8);
  flt_row->setSpacing(0);
  auto* seg = new QWidget(flt_bar);
  seg->setProperty("segmented", true);
  auto* seg_row = new QHBoxLayout(seg);
  seg_row->setContentsMargins(0, 0, 0, 0);
  // One segmented control: the levels sit flush and share their borders.
  seg_row->setSpacing(0);
  level_btns_.clear();
  for (std::string_view mode : journal_hub::LOG_LEVEL_FILTERS) {
    auto* b = new QPushButton(qs(mode), seg);
    b->setFixedHeight(30);
    b->setFont(small);
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    const std::string m(mode);
    QObject::connect(b, &QPushButton::clicked, b, [this, m] {
      set_level_mode(m);
      _on_log_filter_change();
    });
    seg_row->addWidget(b);
    level_btns_[m] = b;
  }
  flt_row->addWidget(seg);
  flt_row->addSpacing(8);
  set_level_mode(level_mode_);

  scope_menu_ = new QComboBox(flt_bar);
  scope_menu_->addItem(qs(journal_hub::ALL_SCOPES));
  scope_menu_->setFixedSize(148, 30);
  scope_menu_->setFont(small);
  // The drop-down list is a window of its own: it does not take the font.
  scope_menu_->view()->setFont(small);
  scope_menu_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  QObject::connect(scope_menu_, QOverload<int>::of(&QComboBox::activated), scope_menu_,
                   [this](int) { _on_log_filter_change(); });
  flt_row->addWidget(scope_menu_);
  flt_row->addSpacing(8);

  auto* search_wrap = new QFrame(flt_bar);
  search_wrap->setObjectName("logSearchWrap");
  search_wrap->setFixedHeight(30);
  search_wrap->setStyleSheet(qs("QFrame#logSearchWrap{background:" + P().GLASS_CARD2 + ";border:1px solid " +
                                P().CARD_BORDER + ";border-radius:8px;}"));
  auto* search_row = new QHBoxLayout(search_wrap);
  search_row->setContentsMargins(6, 0, 4, 0);
  search_row->setSpacing(2);
  search_row->addWidget(make_icon(search_wrap, "\uE721", 12, P().TXT_MUTED, 22));
  search_entry_ = new QLineEdit(search_wrap);
  search_entry_->setFixedHeight(26);
  search_entry_->setFrame(false);
  search_entry_->setFont(small);
  search_entry_->setPlaceholderText("搜索任务/账号/关键字...");
  search_entry_->setStyleSheet(qs("QLineEdit{background:transparent;border:0;color:" + P().TXT_PRIMARY + ";}"));
  search_entry_->installEventFilter(new KeyReleaseFilter(
      search_entry_, [this] { _schedule_log_search(); }, [this] { _on_log_filter_change(true); }));
  search_row->addWidget(search_entry_, 1);
  btn_search_clear_ = new QPushButton("×", search_wrap);
  btn_search_clear_->setFixedSize(22, 22);
  btn_search_clear_->setFont(ui_font(13, true));
  btn_search_clear_->setStyleSheet(qs("QPushButton{background:transparent;border:0;border-radius:6px;padding:0;color:" +
                                      P().TXT_MUTED + ";}QPushButton:hover{background:" + P().BTN_SEC_HOVER + ";}"));
  QObject::connect(btn_search_clear_, &QPushButton::clicked, btn_search_clear_, [this] { _clear_log_search(); });
  search_row->addWidget(btn_search_clear_);
  flt_row->addWidget(search_wrap, 1);
  col->addWidget(flt_bar);

  log_box_ = new QTextEdit(page);
  log_box_->setReadOnly(true);
  // Lines are only ever added or rebuilt, never undone: no history to grow.
  log_box_->setUndoRedoEnabled(false);
  log_box_->setFont(ui_font(12));
  log_box_->setLineWrapMode(QTextEdit::WidgetWidth);
  log_box_->setWordWrapMode(QTextOption::WordWrap);
  log_box_->setStyleSheet(qs("QTextEdit{background:" + P().CARD + ";color:" + P().TXT_PRIMARY + ";border:1px solid " +
                             P().CARD_BORDER + ";border-radius:8px;padding:4px;}"));
  auto* box_wrap = new QWidget(page);
  auto* box_col = new QVBoxLayout(box_wrap);
  box_col->setContentsMargins(4, 0, 8, 2);
  box_col->addWidget(log_box_);
  col->addWidget(box_wrap, 1);

  auto* foot = new QWidget(page);
  foot->setFixedHeight(32);
  auto* foot_row = new QHBoxLayout(foot);
  foot_row->setContentsMargins(4, 0, 8, 0);
  foot_row->setSpacing(0);
  lbl_stats_ = make_label(foot, "显示 0 / 共 0 条", P().TXT_MUTED, small);
  foot_row->addWidget(lbl_stats_);
  foot_row->addStretch(1);
  follow_box_ = new QCheckBox("自动跟随", foot);
  follow_box_->setFont(small);
  follow_box_->setFixedWidth(76);
  // A smaller box than the program's other check boxes.
  follow_box_->setStyleSheet(ui_kit::check_indicator_rules("QCheckBox", 16, "#5a5a66", P().ACCENT, P().ACCENT_HOVER));
  follow_box_->setChecked(follow_);
  QObject::connect(follow_box_, &QCheckBox::toggled, follow_box_, [this](bool on) {
    follow_ = on;
    _on_log_follow_toggle();
  });
  foot_row->addWidget(follow_box_);
  foot_row->addSpacing(10);
  btn_copy_ = make_sec_button(
      foot, "复制筛选", [this] { _copy_filtered_logs(); }, 76, 28);
  foot_row->addWidget(btn_copy_);
  foot_row->addSpacing(6);
  btn_dir_ = make_sec_button(
      foot, "日志目录", [this] { _open_log_dir(); }, 76, 28);
  foot_row->addWidget(btn_dir_);
  foot_row->addSpacing(6);
  btn_clear_ = make_sec_button(
      foot, "清空", [this] { _clear_log(); }, 56, 28);
  foot_row->addWidget(btn_clear_);
  // The counter stays readable under the notices its buttons give.
  ui_kit::keep_clear_of_toasts(foot);
  col->addSpacing(6);
  col->addWidget(foot);
  col->addSpacing(2);

  _refresh_log_badges();
  _refresh_log_scopes();
  _render_filtered_logs(true);
}

QPushButton* LogPage::category_button(const std::string& key) const {
  auto it = cat_btns_.find(key);
  return it == cat_btns_.end() ? nullptr : it->second.data();
}

QPushButton* LogPage::level_button(const std::string& mode) const {
  auto it = level_btns_.find(mode);
  return it == level_btns_.end() ? nullptr : it->second.data();
}

void LogPage::set_level_mode(const std::string& mode) {
  level_mode_ = mode;
  const std::size_t n = journal_hub::LOG_LEVEL_FILTERS.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string m(journal_hub::LOG_LEVEL_FILTERS[i]);
    QPushButton* b = level_button(m);
    if (!b) continue;
    const bool on = m == mode;
    b->setChecked(on);
    style_segment(b, i, n, on ? P().ACCENT_SOFT : P().BTN_SEC, on ? P().ACCENT_SOFT : P().BTN_SEC_HOVER,
                  on ? P().TXT_PRIMARY : P().TXT_SECOND, P().BTN_SEC_BORDER);
  }
}

// ---- filter controls --------------------------------------------------------

void LogPage::_select_log_category(const std::string& key) {
  category_ = key;
  _refresh_log_badges();
  _render_filtered_logs(true);
}

void LogPage::_toggle_anomaly_filter() {
  if (built()) set_level_mode(level_mode_ == "仅看异常" ? "全部级别" : "仅看异常");
  _refresh_log_badges();
  _render_filtered_logs(true);
}

void LogPage::_schedule_log_search() {
  if (search_job_) scheduler_.cancel(*search_job_);
  search_job_.reset();
  try {
    search_job_ = scheduler_.after(LOG_SEARCH_DELAY_MS, [this] {
      search_job_.reset();
      _on_log_filter_change();
    });
  } catch (const std::exception&) {
    _on_log_filter_change();
  }
}

void LogPage::_clear_log_search() {
  if (search_entry_) search_entry_->clear();
  _on_log_filter_change(true);
}

void LogPage::_on_log_filter_change(bool immediate) {
  if (immediate && search_job_) {
    scheduler_.cancel(*search_job_);
    search_job_.reset();
  }
  _refresh_log_badges();
  _render_filtered_logs(true);
}

void LogPage::_on_log_follow_toggle() {
  if (follow() && log_box_) scroll_to_end();
}

LogFilters LogPage::_current_log_filters() const {
  LogFilters f;
  f.category = category_.empty() ? "all" : category_;
  if (built()) {
    f.level_mode = level_mode_;
    if (scope_menu_) f.scope = scope_menu_->currentText().toStdString();
    if (search_entry_) f.query = search_entry_->text().toStdString();
  }
  return f;
}

void LogPage::_refresh_log_scopes() {
  if (!scope_menu_) return;
  const std::vector<std::string> choices = journal_hub::collect_log_scopes(entries_);
  std::vector<std::string> present;
  for (int i = 0; i < scope_menu_->count(); ++i) present.push_back(scope_menu_->itemText(i).toStdString());
  const std::string chosen = scope_menu_->currentText().toStdString();
  if (present != choices) {
    QSignalBlocker quiet(scope_menu_);
    scope_menu_->clear();
    for (const std::string& c : choices) scope_menu_->addItem(qs(c));
    const auto it = std::find(choices.begin(), choices.end(), chosen);
    scope_menu_->setCurrentIndex(it == choices.end() ? 0 : static_cast<int>(it - choices.begin()));
  }
}

// ---- counters and badges --------------------------------------------------

void LogPage::_update_log_stats() {
  if (!lbl_stats_) return;
  std::size_t key = 0, anomalies = 0;
  for (const EntryPtr& e : entries_) {
    key += journal_hub::is_key_level(e->level);
    anomalies += journal_hub::is_anomaly_level(e->level);
  }
  const std::string query = search_entry_ ? common::strip(search_entry_->text().toStdString()) : std::string();
  const std::string text = (query.empty() ? "显示 " : "搜索命中 ") + std::to_string(visible_.size()) + " / 共 " +
                           std::to_string(entries_.size()) + " 条 · 关键 " + std::to_string(key) + " · 异常 " +
                           std::to_string(anomalies);
  lbl_stats_->setText(qs(text));
}

void LogPage::_refresh_log_badges() {
  if (cat_btns_.empty() && !btn_anomaly_) return;
  std::map<std::string, std::size_t, std::less<>> counts;
  for (const auto& [key, label] : journal_hub::LOG_CATEGORIES) counts[std::string(key)] = 0;
  std::size_t anomalies = 0;
  for (const EntryPtr& e : entries_) {
    ++counts["all"];
    if (auto it = counts.find(e->category); it != counts.end() && e->category != "all") ++it->second;
    anomalies += journal_hub::is_anomaly_level(e->level);
  }
  for (const auto& [key, label] : journal_hub::LOG_CATEGORIES) {
    QPushButton* b = category_button(std::string(key));
    if (!b) continue;
    const std::size_t n = counts[std::string(key)];
    const std::string text = n > 0 ? std::string(label) + " " + count_text(n) : std::string(label);
    b->setText(qs(text));
    b->setFixedWidth(pill_width(text, 48));
    const bool on = key == category_;
    style_pill(b, on ? P().ACCENT_SOFT : P().BTN_SEC, on ? P().ACCENT_SOFT : P().BTN_SEC_HOVER,
               on ? P().TXT_PRIMARY : P().TXT_SECOND, on ? category_color(key) : P().BTN_SEC_BORDER);
  }
  if (!btn_anomaly_) return;
  const bool only = built() && level_mode_ == "仅看异常";
  const std::string text = "异常 " + (anomalies > 999 ? std::string("999+") : std::to_string(anomalies));
  btn_anomaly_->setText(qs(text));
  btn_anomaly_->setFixedWidth(pill_width(text, 62));
  if (only)
    style_pill(btn_anomaly_, P().WARN_BG, P().BTN_SEC_HOVER, P().TXT_WARN, P().TXT_WARN);
  else if (anomalies > 0)
    style_pill(btn_anomaly_, P().WARN_BG, P().BTN_SEC_HOVER, P().TXT_WARN, P().WARN_BORDER);
  else
    style_pill(btn_anomaly_, P().BTN_SEC, P().BTN_SEC_HOVER, P().TXT_MUTED, P().BTN_SEC_BORDER);
}

// ---- rendering ------------------------------------------------------------

bool LogPage::follow() const { return follow_box_ && follow_; }

void LogPage::scroll_to_end() {
  if (!log_box_) return;
  QScrollBar* bar = log_box_->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void LogPage::settle_layout() { ui_kit::settle_text_layout(log_box_); }

void LogPage::insert_styled_entry(QTextCursor& cursor, const LogEntry& e, const std::vector<std::string>& words,
                                  bool first_line) {
  if (!first_line) cursor.insertBlock(line_block_format(), QTextCharFormat());
  const int line_start = cursor.position();
  if (!e.ts.empty()) cursor.insertText(qs("[" + e.ts + "] "), fg(P().TXT_MUTED));
  const std::string cat = e.category.empty() ? "system" : e.category;
  const std::string label = e.cat_label.empty() ? "系统" : e.cat_label;
  cursor.insertText(qs("[" + label + "] "), fg(category_color(cat)));
  if (!e.scope.empty()) cursor.insertText(qs("[" + e.scope + "] "), fg(P().ACCENT_TEXT));
  cursor.insertText(qs(e.message), level_format(e.level.empty() ? "info" : e.level));
  if (words.empty()) return;
  const int line_end = cursor.position();
  QTextCursor read(cursor.document());
  read.setPosition(line_start);
  read.setPosition(line_end, QTextCursor::KeepAnchor);
  for (const auto& [from, to] : search_hits(read.selectedText(), words)) {
    QTextCursor mark(cursor.document());
    mark.setPosition(line_start + from);
    mark.setPosition(line_start + to, QTextCursor::KeepAnchor);
    mark.mergeCharFormat(search_hit_format());
  }
  cursor.movePosition(QTextCursor::End);
}

void LogPage::_render_filtered_logs(bool force) {
  if (!log_box_) return;
  const LogFilters sig = _current_log_filters();
  std::vector<EntryPtr> matched = journal_hub::filter_log_entries(entries_, sig);
  if (matched.size() > LOG_RENDER_LIMIT) matched.erase(matched.begin(), matched.end() - LOG_RENDER_LIMIT);
  if (!force && render_sig_ && *render_sig_ == sig && matched == visible_) {
    _update_log_stats();
    return;
  }
  ++full_renders_;
  const std::vector<std::string> words = journal_hub::search_words(sig.query);
  const bool follow_on = follow();
  const double top = top_fraction(log_box_->verticalScrollBar());
  log_box_->clear();
  space_outer_lines(log_box_->document());
  QTextCursor cursor(log_box_->document());
  cursor.setBlockFormat(line_block_format());
  cursor.beginEditBlock();
  if (!matched.empty()) {
    bool first = true;
    for (const EntryPtr& e : matched) {
      insert_styled_entry(cursor, *e, words, first);
      first = false;
    }
  } else {
    cursor.insertText(entries_.empty() ? "暂无日志" : "当前筛选条件下暂无匹配日志", fg(P().TXT_MUTED));
  }
  cursor.endEditBlock();
  settle_layout();
  if (follow_on && !matched.empty()) {
    scroll_to_end();
  } else if (!follow_on) {
    QScrollBar* bar = log_box_->verticalScrollBar();
    bar->setValue(static_cast<int>(top * (bar->maximum() + bar->pageStep())));
  }
  visible_ = std::move(matched);
  render_sig_ = sig;
  _update_log_stats();
}

// ---- actions ----------------------------------------------------------------

void LogPage::_copy_filtered_logs() {
  std::vector<std::string> lines;
  for (const EntryPtr& e : visible_) lines.push_back(e->formatted);
  const std::string text = common::join(lines, "\n");
  if (text.empty()) {
    ui_kit::toast(window_, "当前没有可复制的日志", "warn");
    return;
  }
  try {
    QClipboard* clip = QGuiApplication::clipboard();
    if (!clip) throw std::runtime_error("没有剪贴板");
    clip->clear();
    clip->setText(qs(text));
    ui_kit::toast(window_, qs("已复制 " + std::to_string(visible_.size()) + " 条日志"), "ok");
  } catch (const std::exception& e) {
    ui_kit::toast(window_, qs(std::string("复制失败：") + e.what()), "error");
  }
}

void LogPage::_open_log_dir() {
  std::error_code ec;
  std::filesystem::create_directories(log_dir_, ec);
  if (ec) {
    ui_kit::toast(window_, qs("无法打开日志目录：" + common::error_message(ec)), "error");
    return;
  }
  if (const std::optional<std::string> why = os_bridge::open_folder(log_dir_))
    ui_kit::toast(window_, qs("无法打开日志目录：" + (why->empty() ? std::string("系统未能打开文件夹") : *why)),
                  "error");
}

}  // namespace frontdesk::shell
