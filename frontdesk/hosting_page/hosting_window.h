#pragma once
// The hosting page: one widget that owns one hosting controller and renders
// the view its coordinator publishes. Everything without widgets stays in
// the controller and the coordinator.

#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "hosting/account_view.h"
#include "hosting/hosting_tables.h"
#include "hosting_dialogs/page_port.h"
#include "ui_kit/status_strip.h"

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ui_kit {
class StatusStrip;
}

namespace frontdesk::hosting {

class HostingWindow : public QWidget {
  Q_OBJECT

 public:
  // The two main-window settings the page edits beside the presets
  // ("hosting_auto_recover", "hosting_recover_minutes"); `write` stores the
  // value and saves the settings at once. Either may be empty.
  struct PageSettings {
    std::function<Json(std::string_view key)> read;
    std::function<void(std::string_view key, const Json& value)> write;
    // Builds the "挖矿模式" page; none: a page that names its feature.
    std::function<QWidget*(QWidget* parent)> mining_page;
    // Builds the "自动巨兽" page; none: a page that names its feature.
    std::function<QWidget*(QWidget* parent)> beast_page;
    // Brings a built mining or beast page's protection control in step with
    // the shared setting; none: those pages have no such control.
    std::function<void(QWidget* page)> page_shield_sync;
    // Re-reads a mining or beast page's window list and restarts its timed
    // refresh; a page newly shown does this itself.
    std::function<void(QWidget* page)> page_resume;
    // Hiding the window: the mining page closes (its refresh stops and its
    // profile dialogs go), the beast page only stops its refresh; their
    // running work goes on.
    std::function<void(QWidget* page)> page_close;
  };

  // Built hidden; the page is built at once, on the mode `initial_mode`.
  explicit HostingWindow(const BuiltController& controller, QWidget* parent = nullptr,
                         std::string initial_mode = "托管模式", PageSettings settings = {});
  // The page of a coordinator built already (one per controller).
  explicit HostingWindow(std::shared_ptr<PageCoordinator> page, QWidget* parent = nullptr,
                         std::string initial_mode = "托管模式", PageSettings settings = {});
  ~HostingWindow() override;

  HostingController& controller() { return *port_.controller(); }
  const std::shared_ptr<HostingController>& shared_controller() const { return port_.controller(); }
  // The page's loop and the view it draws.
  PageCoordinator& coordinator() const { return port_.coordinator(); }
  // Hidden by its close button: its loops stand still until it is opened again.
  bool page_hidden() { return port_.hidden(); }
  // Closes the page for good: its switches off, hosting stopped, its engines closed.
  void close_page() { port_.close(); }

  // ==== page layout, preset panel, switch list, option menus, dialogs (page) ====
  // Pages that other features build; none: a page that names its feature.
  using PageFactory = std::function<QWidget*(QWidget* parent)>;
  PageFactory mining_page_factory;
  PageFactory beast_page_factory;
  // The shop-buy and bear-hunt settings dialogs of their features; none:
  // the user is told the dialog is not available yet.
  std::function<QWidget*(QWidget* parent, const Json& cur, std::function<void(const Json&)> on_saved,
                         const Json& stats)>
      shopbuy_dialog;
  std::function<QWidget*(QWidget* parent)> bear_dialog;
  // Asks the daily beast level when its switch is turned on; `on_done` runs
  // after a confirm or a decline. None: no prompt.
  std::function<void(QWidget* parent, std::function<void()> on_done)> beast_level_prompt;

  // ---- mode switch
  void _switch_mode(std::string_view mode);
  // The page the window was opened on, once the saved windows are back and
  // the table is drawn, so a mining or beast page starts from them.
  void show_initial_mode();
  std::string mode() const { return mode_; }
  QAbstractButton* mode_button(std::string_view mode) const;
  QWidget* hosting_page() const { return hosting_page_; }
  QWidget* mining_page() const { return mining_page_; }
  QWidget* beast_page() const { return beast_page_; }
  QWidget* _ensure_mining_page();

  // ---- reconnect settings
  // The saved minutes as shown and the menu's labels.
  struct RecoverChoice {
    long long minutes = 30;
    std::string label;
    std::vector<std::string> choices;
  };
  static RecoverChoice recover_choice(const Json& saved);
  static long long recover_minutes_of(std::string_view label);

  // ---- preset panel
  void _refresh_preset_controls();
  void _load_preset_into_editor(const Json& preset);
  void _select_preset_by_name(std::string_view name);
  void _begin_preset_inline_edit(std::string_view mode);
  void _cancel_preset_inline_edit();
  void _confirm_preset_inline_edit();
  void _delete_active_preset();
  void _select_all_switches();
  void _select_no_switches();
  void _set_current_page_switches(bool on);
  void _refresh_switch_notes();
  std::optional<std::string> preset_edit_mode() const { return preset_edit_mode_; }
  QWidget* preset_edit_bar() const { return preset_edit_bar_; }
  QLineEdit* preset_name_entry() const { return preset_name_entry_; }
  QComboBox* preset_menu() const { return preset_menu_; }
  QPushButton* preset_button(std::string_view text) const;
  // Switch key to its box, in list order; the academy box apart.
  const std::vector<std::pair<std::string, QCheckBox*>>& switch_vars() const { return switch_vars_; }
  QCheckBox* switch_box(std::string_view key) const;
  QCheckBox* academy_box() const { return academy_cb_; }
  QLabel* switch_name(std::string_view key) const;
  const std::map<std::string, QLabel*, std::less<>>& switch_notes() const { return switch_notes_; }

  // ---- option menus and dialogs, opened from a switch's name
  void _open_switch_settings(std::string_view key, QWidget* label);
  void _popup_call_menu(QWidget* widget);
  void _popup_intel_menu(QWidget* widget);
  void _popup_train_menu_at(QWidget* widget);
  void _open_mining_settings(QWidget* widget = nullptr);
  void _open_beast_settings(QWidget* widget = nullptr);
  void _open_bear_settings(QWidget* widget = nullptr);
  QWidget* _open_autojoin_settings(QWidget* widget = nullptr);
  QWidget* _open_shopbuy_settings(QWidget* widget = nullptr);
  QMenu* last_menu() const { return last_menu_; }

  // ---- read-only text cards, for pages that show a block of text
  // `card_frame` makes the card in the given parent; `pady` is (top, bottom).
  using CardFrameFactory = std::function<QFrame*(QWidget* parent)>;
  // A card of fixed height; returns its text box, read-only.
  static QPlainTextEdit* _task_card(QWidget* parent, const QString& title, const QFont& fnt_b, const QFont& fnt_s,
                                    const CardFrameFactory& card_frame, std::pair<int, int> pady);
  // A card that takes the space left; returns its text box, read-only.
  static QPlainTextEdit* _queue_card(QWidget* parent, const QString& title, const QFont& fnt_b, const QFont& fnt_s,
                                     const CardFrameFactory& card_frame, std::pair<int, int> pady);
  // Replaces the whole text of such a box; it stays read-only.
  static void _set_text(QPlainTextEdit* box, const QString& text);

  // ---- the widgets other shares fill
  ui_kit::StatusStrip* status_strip() const { return status_strip_; }
  QLabel* lbl_account_count() const { return lbl_account_count_; }
  QScrollArea* account_table() const { return account_table_; }
  QWidget* shield_slot() const { return shield_slot_; }
  QCheckBox* shield_box() const { return shield_box_; }
  // Brings the attack protection control in step with the shared setting.
  std::function<void()> _shield_sync;
  QLabel* lbl_detail_preset() const { return lbl_detail_preset_; }
  QLabel* lbl_detail_title() const { return lbl_detail_title_; }
  QLabel* lbl_detail_meta() const { return lbl_detail_meta_; }
  const std::map<std::string, QLabel*, std::less<>>& detail_res_labels() const { return detail_res_labels_; }
  QWidget* detail_timers_box() const { return detail_timers_box_; }
  QWidget* detail_reminders_box() const { return detail_reminders_box_; }
  QPushButton* btn_stop() const { return btn_stop_; }
  QPushButton* btn_pause() const { return btn_pause_; }
  QPushButton* btn_master() const { return btn_master_; }
  QPushButton* btn_refresh() const { return btn_refresh_; }
  QPushButton* btn_refresh_accounts() const { return btn_refresh_accounts_; }
  QCheckBox* recover_box() const { return recover_box_; }
  QComboBox* recover_minutes_menu() const { return recover_minutes_menu_; }

 private:
  void _build();
  QWidget* _build_mode_switch();
  void _build_control_bar(QFrame* bar);
  void _build_account_column(QFrame* card);
  void _build_preset_panel(QFrame* parent);
  void _build_switch_list(QWidget* parent, QVBoxLayout* into,
                          const std::map<std::string, std::pair<std::string, std::string>>& labels,
                          const std::vector<std::pair<std::string, std::vector<std::string>>>& groups);
  void _build_detail_panel(QFrame* parent);
  QFrame* card_frame(QWidget* parent, int width = 0, const char* name = nullptr) const;
  // Names a widget whose look is keyed to its object name, keeping the look.
  static void rename_styled(QWidget* widget, const QString& name);
  // A scroll area that shows the card behind it, holding `inner`.
  static void see_through(QScrollArea* area, QWidget* inner);
  QWidget* feature_page(QWidget* parent, const QString& feature) const;
  // Runs a widget callback; a failure is logged and told, never thrown into Qt.
  void guarded(const char* what, const std::function<void()>& fn);
  // A start press, held while another feature's start checks run.
  void after_checks(std::function<void()> press);
  void toast(const std::string& text, std::string_view kind);
  QMenu* popup_at(QMenu* menu, QWidget* widget);
  // At the mouse pointer, where the click that opened it was.
  QMenu* popup_at_pointer(QMenu* menu);
  // The delete once the user confirmed it.
  // Escape in the preset name entry closes the editor.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The window manager's close: stops hosting and hides (`_on_user_close`).
  void closeEvent(QCloseEvent* event) override;

  PageSettings settings_;
  std::string initial_mode_;
  std::string mode_;
  QFont fnt_, fnt_b_, fnt_s_;
  QButtonGroup* mode_group_ = nullptr;
  QVBoxLayout* pages_layout_ = nullptr;
  QWidget* hosting_page_ = nullptr;
  QPointer<QWidget> mining_page_;
  QPointer<QWidget> beast_page_;
  ui_kit::StatusStrip* status_strip_ = nullptr;
  QLabel* lbl_account_count_ = nullptr;
  QPushButton* btn_refresh_accounts_ = nullptr;
  QScrollArea* account_table_ = nullptr;
  QWidget* shield_slot_ = nullptr;
  QCheckBox* shield_box_ = nullptr;
  void _build_shield_controls(QWidget* slot);
  QCheckBox* recover_box_ = nullptr;
  QComboBox* recover_minutes_menu_ = nullptr;
  QPushButton* btn_stop_ = nullptr;
  QPushButton* btn_pause_ = nullptr;
  QPushButton* btn_master_ = nullptr;
  QPushButton* btn_refresh_ = nullptr;
  QLabel* lbl_detail_preset_ = nullptr;
  QPushButton* btn_detail_exceptions_ = nullptr;
  std::string detail_account_title_;  // the account the detail panel shows
  QLabel* lbl_detail_title_ = nullptr;
  QLabel* lbl_detail_meta_ = nullptr;
  std::map<std::string, QLabel*, std::less<>> detail_res_labels_;
  QWidget* detail_timers_box_ = nullptr;
  QWidget* detail_reminders_box_ = nullptr;
  QComboBox* preset_menu_ = nullptr;
  QVBoxLayout* preset_layout_ = nullptr;
  QWidget* preset_edit_bar_ = nullptr;
  QLineEdit* preset_name_entry_ = nullptr;
  std::optional<std::string> preset_edit_mode_;
  std::vector<QPushButton*> preset_buttons_;
  std::vector<std::pair<std::string, QCheckBox*>> switch_vars_;
  std::map<std::string, QLabel*, std::less<>> switch_names_;
  std::map<std::string, QLabel*, std::less<>> switch_notes_;
  QCheckBox* academy_cb_ = nullptr;
  QPointer<QMenu> train_menu_;
  std::map<std::string, QAction*> train_vars_;
  QPointer<QMenu> last_menu_;
  bool refreshing_presets_ = false;

 public:
  // ==== end of page layout ====

  // ==== page tick, hide, reopen and close, feature switch changes (engines) ====
  // One pass of the page's loop; it re-arms itself on every way out.
  void _tick();
  // Configures only what differs from what the button shows.
  static void _set_button(QPushButton* button, const std::optional<QString>& text, bool enabled);
  // A queue list's signature: (group, name, status) of each item, in order.
  static std::vector<std::tuple<std::string, std::string, std::string>> _queue_sig(const autopilot::QueueItems& items);
  // Hides the page after stopping hosting and its loop; the page is reused.
  void _on_user_close();
  void _reopen(const std::optional<std::string>& mode = std::nullopt);
  // The command of a switch box after it flipped to `on`.
  void _toggle_switch(const std::string& key, bool on);
  // A whole pass: rows, detail panel and strip.
  void _render_account_table();
  // The same with nothing taken as drawn: every row and the detail panel are
  // written again; `rebuild_rows` builds the rows anew first.
  void _render_account_table_afresh(bool rebuild_rows = false);
  // The loop's pass: a whole one when a controller's revision moved, else
  // the clock-bound parts once a second, else nothing.
  void _render_if_changed();
  void _render_logs();
  // ==== end of page tick ====

  // ==== window choice, task exceptions and scan openers, status strip (windows) ====
  // What the dialogs reach outside the controller; the program's by default.
  void set_dialog_services(const ScanDialogServices& services);
  const ScanDialogServices& dialog_services();
  // `btn_refresh_accounts`'s command.
  void _refresh_account_list();
  // "统一账号扫描窗：选游戏 App → 一键遍历扫描子账号 → 勾选账号并保存配置。"
  AccountScanDialog* _open_account_scan_dialog(const WindowRecord& window, std::function<void()> on_saved = {});
  AccountScanDialog* _open_account_scan_dialog(const HostedEntry& account, std::function<void()> on_saved = {});
  void _open_roles_dialog(const HostedEntry& account) { _open_account_scan_dialog(account); }
  // The page has no details button: the switch only repaints the table.
  void _toggle_account_details();
  // The page's own: whether the account table's details are open.
  bool account_details_expanded = false;
  void _open_apps_dialog(const WindowRecord& window, std::function<void()> on_saved = {}) {
    _open_account_scan_dialog(window, std::move(on_saved));
  }
  void _open_roles_for(const std::vector<HostedEntry>& accounts);
  void _open_task_exceptions(const std::string& title);
  // The row and detail-panel button that opens an account's task exceptions.
  // `title`: the display title of the account it opens, read at the click.
  QPushButton* make_task_exceptions_button(QWidget* parent, std::function<std::string()> title);
  QPushButton* btn_detail_exceptions() const { return btn_detail_exceptions_; }
  // Set by the page construction; none on a page without the strip.
  ui_kit::StatusStrip* _status_strip = nullptr;
  void _render_status_strip(const StripView& strip);

  // ==== end of window choice openers ====

 public:
  // ---- account table
  // Rows, signatures and pooled widgets of the table and the detail panel.
  struct AccountTable;
  AccountTable& account_view();
  // Widget scaling of the page; none counts as 1.
  std::optional<double> _ui_scale;
  int _px(double value) const;
  QFont _ui_font(int size, bool bold = false);
  void _grid_columns(QGridLayout* grid) const;
  // Focus by context key: the detail panel and the row highlight follow it.
  void _focus_account(const std::string& ckey);
  std::optional<std::string> focused_account() const;
  // Whether the main window defines a bear squad group; unset: none is.
  std::function<bool()> bear_groups_defined;
  void _render_account_detail_panel(const DetailView& detail);

 private:
  // Draws the view: whole, or where its revisions moved, else its clock-bound parts once a second.
  void _render_view(const PageView& view, bool whole);
  void _paint_changed_rows(const std::vector<AccountRowView>& rows);
  void _build_account_rows(const TableStructure& structure);
  std::shared_ptr<AccountTable> account_view_;
  std::map<std::pair<int, bool>, QFont> ui_fonts_;

 private:
  // Every call of the page into its controller.
  PagePort port_;
};

}  // namespace frontdesk::hosting
