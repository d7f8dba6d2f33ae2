#pragma once
// The main window's mining feature: the run state the rest of the program
// reads (`mining_active`, `mining_worker`), the workers and the thread of a
// run, the stored mining settings, the checks before a start and the page
// that the automation window shows as "挖矿模式". The main window owns it as
// a child object.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QObject>
#include <QPointer>

#include "ore_board/mining_panel.h"

class QWidget;

namespace frontdesk::shell {

class MainWindow;

class MiningControl final : public QObject, public ore_board::PanelRoot {
 public:
  explicit MiningControl(MainWindow& main);
  // Stops a run and waits for its thread.
  ~MiningControl() override;
  // The one control of `main`, made on first use.
  static MiningControl& of(MainWindow& main);

  // The page, built once into `parent`.
  QWidget* make_page(QWidget* parent);
  ore_board::MiningPanel* page() const { return page_; }

  // ---- PanelRoot
  bool mining_active() const override;
  std::shared_ptr<mining::MiningGroup> mining_worker() const override { return group_; }
  common::TaskResult start_mining(const std::vector<ore_board::MiningJob>& jobs) override;
  void stop_mining() override;
  std::optional<ore_board::Json> mining_settings() const override;
  void set_mining_settings(ore_board::Json record) override;
  bool save_settings() override;
  void log(const std::string& line) override;
  void record_error(const std::string& doing, std::exception_ptr error) override;
  void warn(QWidget* parent, const std::string& text) override;
  void info(QWidget* parent, const std::string& text) override;
  bool other_work_running() const override;
  void after_checks(std::function<void()> press) override;
  bool ocr_ready() const override;
  bool window_exists(long long hwnd) const override;
  std::vector<std::pair<mining::WindowRecord, bool>> list_windows() const override;
  std::string selected_window_title() const override;
  std::shared_ptr<aegis_widget::ShieldRoot> shield_root() const override { return shield_root_; }
  int max_windows() const override;
  std::vector<long long> preferred_windows() const override;
  std::vector<ore_board::RoleEntry> window_roles(long long hwnd, const std::string& title) const override;
  // The humanised background channel; throws std::runtime_error
  // ("后台模式不可用：…") when the window cannot be driven in the background.
  std::shared_ptr<humanize::HumanChannel> channel(long long hwnd);
  // Waits until the run's thread has ended (the group stopped or done).
  void join_run();

  // Seams for the tests: the message boxes, the window list (each marked
  // whether it is an emulator's), the channel.
  std::function<void(QWidget* parent, const std::string& text)> warn_fn;
  std::function<std::vector<std::pair<mining::WindowRecord, bool>>()> windows_fn;
  std::function<std::shared_ptr<humanize::HumanChannel>(long long hwnd)> channel_fn;
  std::function<bool(long long hwnd)> exists_fn;
  // The workers' key presses (by hardware scan code) and pictures folder
  // ("mining" in the program's assets folder).
  mining::KeyFn key_fn;
  std::filesystem::path asset_dir;
  // The hosting page's side, set when the automation window is built: the
  // hosted windows' handles and the hosted accounts of one window.
  std::function<std::vector<long long>()> hosted_fn;
  std::function<std::vector<ore_board::RoleEntry>(long long hwnd, const std::string& title)> roles_fn;
  // The attack protection record, set with the hosting page it belongs to.
  std::shared_ptr<aegis_widget::ShieldRoot> shield_root_;

 private:
  void set_mining_active(bool on);
  void set_mining_worker(std::shared_ptr<mining::MiningGroup> group);
  // On the run's thread, when the group ended by itself.
  void on_group_finished(const std::shared_ptr<mining::MiningGroup>& group);

  MainWindow& main_;
  std::shared_ptr<mining::MiningGroup> group_;
  std::thread run_;
  QPointer<ore_board::MiningPanel> page_;
};

}  // namespace frontdesk::shell
