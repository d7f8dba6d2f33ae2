#pragma once
// The main window's mining feature: the run state the rest of the program
// reads (`mining_active`, `mining_worker`), the stored mining settings, the
// checks before a start and the page that the automation window shows as
// "挖矿模式". The main window owns it as a child object.

#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QPointer>

#include "ore_board/mining_panel.h"

class QWidget;

namespace frontdesk::shell {

class MainWindow;

class MiningControl final : public QObject, public ore_board::PanelRoot {
 public:
  explicit MiningControl(MainWindow& main);
  // The one control of `main`, made on first use.
  static MiningControl& of(MainWindow& main);

  // The page, built once into `parent`.
  QWidget* make_page(QWidget* parent);
  ore_board::MiningPanel* page() const { return page_; }

  // ---- PanelRoot
  bool mining_active() const override;
  void set_mining_active(bool on) override;
  std::shared_ptr<mining::MiningGroup> mining_worker() const override { return group_; }
  void set_mining_worker(std::shared_ptr<mining::MiningGroup> group) override;
  std::optional<ore_board::Json> mining_settings() const override;
  void set_mining_settings(ore_board::Json record) override;
  bool save_settings() override;
  void log(const std::string& line) override;
  void warn(QWidget* parent, const std::string& text) override;
  void info(QWidget* parent, const std::string& text) override;
  bool other_work_running() const override;
  bool ocr_ready() const override;
  bool window_exists(long long hwnd) const override;
  std::vector<std::pair<mining::WindowRecord, bool>> list_windows() const override;
  std::string selected_window_title() const override;
  std::shared_ptr<aegis_widget::ShieldRoot> shield_root() const override { return shield_root_; }
  int max_windows() const override;
  std::vector<long long> preferred_windows() const override;
  std::vector<ore_board::RoleEntry> window_roles(long long hwnd, const std::string& title) const override;
  std::shared_ptr<humanize::HumanChannel> channel(long long hwnd) override;
  void run_detached(std::shared_ptr<mining::MiningGroup> group) override;
  void on_group_finished(const std::shared_ptr<mining::MiningGroup>& group) override;

  // Seams for the tests: the message boxes, the window list (each marked
  // whether it is an emulator's), the channel.
  std::function<void(QWidget* parent, const std::string& text)> warn_fn;
  std::function<std::vector<std::pair<mining::WindowRecord, bool>>()> windows_fn;
  std::function<std::shared_ptr<humanize::HumanChannel>(long long hwnd)> channel_fn;
  std::function<bool(long long hwnd)> exists_fn;
  // The hosting page's side, set when the automation window is built: the
  // hosted windows' handles and the hosted accounts of one window.
  std::function<std::vector<long long>()> hosted_fn;
  std::function<std::vector<ore_board::RoleEntry>(long long hwnd, const std::string& title)> roles_fn;
  // The attack protection record, set with the hosting page it belongs to.
  std::shared_ptr<aegis_widget::ShieldRoot> shield_root_;

 private:
  MainWindow& main_;
  std::shared_ptr<mining::MiningGroup> group_;
  QPointer<ore_board::MiningPanel> page_;
};

}  // namespace frontdesk::shell
