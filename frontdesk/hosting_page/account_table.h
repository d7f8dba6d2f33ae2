#pragma once
// The account table and the detail panel as plain values (row views and
// signatures compared by value), the row records that hold their widgets,
// and the two small widgets the rows are made of.

#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hosting/account_view.h"
#include "hosting_page/hosting_window.h"

class QComboBox;
class QLabel;
class QPushButton;
class QResizeEvent;

namespace frontdesk::hosting {

// A cell of a few text lines, each line with its font and default colour.
class InfoCell : public QWidget {
 public:
  using LineStyle = std::pair<QFont, std::string>;
  InfoCell(QWidget* parent, std::vector<LineStyle> styles, int height, const std::string& bg,
           const std::function<void()>& on_click = {}, int padx = 8);
  // Shows the lines; a colour of none keeps the line's default.
  void set(const std::vector<std::string>& lines, const std::vector<std::optional<std::string>>& colors = {});
  void set_bg(const std::string& bg);
  const std::vector<std::string>& lines() const { return lines_; }
  QLabel* line(std::size_t i) const { return labels_.at(i); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // A line longer than its cell ends in "…" with the whole text as its
  // tooltip: the cell never grows into the row's menu next to it.
  void fit_line(std::size_t i);

  std::vector<LineStyle> styles_;
  std::vector<QLabel*> labels_;
  std::vector<std::string> lines_;
};

// The colour sweep of a running row's stripe. Its parent is the stripe, so
// a rebuild that destroys the stripe ends the sweep with it.
class Pulse : public QVariantAnimation {
 public:
  Pulse(QWidget* target, const std::string& from, const std::string& to, int period_ms);
  // Ends the sweep and leaves the stripe at `color`; the pulse deletes itself.
  void stop_at(const std::string& color);
};

// A frame whose size its parent gives, as a frame that does not propagate
// its content's: the content is laid out at no less than its least size and
// what lies past the frame's right or bottom edge is not seen. Only the
// content's height reaches the parent.
class ClipFrame : public QFrame {
 public:
  explicit ClipFrame(QWidget* parent);
  QWidget* content() const { return content_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  QWidget* content_;
};

// Background of a plain widget, set only when it differs; read back by `bg_of`.
void set_bg(QWidget* widget, const std::string& color);
std::string bg_of(const QWidget* widget);

// The widgets of one account row.
struct AccountRow {
  QFrame* frame = nullptr;
  QFrame* stripe = nullptr;
  std::vector<InfoCell*> cells;
  QWidget* actions = nullptr;
  QComboBox* preset_menu = nullptr;
  QPushButton* pause_btn = nullptr;
  std::optional<bool> active;
  std::optional<bool> selected;
  QPointer<Pulse> pulse;
  std::optional<AccountRowView> painted;  // the view painted last
};

// Brings a row's widgets up to the view; colours change only with its flags.
void paint_account_row(AccountRow& row, const AccountRowView& view);

struct HostingWindow::AccountTable {
  // The revisions drawn last: the page's controller first, then each live engine.
  using Revisions = PageView::Revisions;
  std::optional<Revisions> drawn;
  std::optional<long long> drawn_second;

  std::map<std::string, AccountRow> rows;  // by context key
  std::optional<TableStructure> structure;
  std::optional<std::vector<AccountRowView>> rendered;
  std::optional<std::string> focus;  // context key of the focused account

  std::optional<DetailHead> head_sig;
  std::optional<std::vector<CountdownRow>> timers_sig;
  std::optional<std::vector<Reminder>> rem_sig;
  struct TimerRow {
    QPointer<QFrame> frame;
    QPointer<QLabel> left, right;
  };
  std::vector<TimerRow> timer_rows;
  QPointer<QLabel> timer_empty;
  std::vector<QPointer<QLabel>> rem_rows;

  // Counters the tests read: rows built and rows painted since the page was made,
  // whole passes and the clock's passes.
  int rows_built = 0;
  int rows_painted = 0;
  int builds = 0;
  int renders = 0;
  int clock_renders = 0;
};

}  // namespace frontdesk::hosting
