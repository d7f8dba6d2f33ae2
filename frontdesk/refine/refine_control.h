#pragma once
// The main window's pet refine feature: the run, its window (made on the
// tile's click, hidden by its close button, shown again on the next click)
// and the toggle key. The main window owns it as a child object.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "familiar_reforge_view/reforge_host.h"
#include "familiar_reforge_view/reforge_window.h"
#include "refine/refine_run.h"

#include <QObject>
#include <QPointer>

#include "shell/main_window.h"

namespace frontdesk::shell {
class MainWindow;
struct MainWindowOptions;
}  // namespace frontdesk::shell

namespace frontdesk::refine {

class PetRefineControl final : public QObject, public familiar_reforge_view::ReforgeHost {
 public:
  PetRefineControl(shell::MainWindow& main, ToolPlatform platform = real_platform());
  ~PetRefineControl() override;
  // The control of `main`; none before attach_pet_refine.
  static PetRefineControl* of(shell::MainWindow& main);

  // ---- run control
  bool start_familiar_reforge(const Json& params) override;
  void stop_familiar_reforge() override;
  void after_checks(std::function<void()> press) override;
  void stop_quietly() { run_->stop_quietly(); }
  void _toggle_familiar_reforge();
  familiar_reforge_view::FamiliarReforgeWindow* _open_pet_window();
  familiar_reforge_view::FamiliarReforgeWindow* pet_window() const { return window_; }
  RefineRun& run() { return *run_; }

  // ---- ReforgeHost
  Json pet_settings() const override;
  void set_pet_settings(Json record) override;
  bool save_settings() override;
  bool pet_active() const override;
  std::optional<familiar_reforge_view::PetStats> pet_stats() const override;
  std::vector<familiar_reforge_view::WindowEntry> list_windows() const override;
  std::string main_window_title() const override;
  std::optional<std::string> pet_target_title() const override;
  void window_choice_changed(std::optional<std::string> title) override;
  void pet_reset_bg_cache() override;
  void forget_bg_failures() override;
  void log(const std::string& line) override;
  familiar_reforge_view::ReadResult read_pet();
  void read_pet_async(std::function<void(familiar_reforge_view::ReadResult)> done) override;
  std::optional<std::string> ocr_unavailable() const override;
  // Stops the run and waits for it and every read (the main window's close
  // steps call it, before anything they post to goes away).
  void stop_and_join(double seconds);
  std::string pet_hotkey() const override;
  void set_pet_hotkey(const std::string& key) override;
  os_bridge::KeyboardModule* keyboard() override;
  void post(std::function<void()> fn) override;
  void message(QWidget* parent, const std::string& title, const std::string& text, bool info) override;
  void on_window_closed(QWidget* window) override;
  QSize fit_dialog_geometry(QWidget* window, QSize want) override;
  void place_window(QWidget* window) override;
  void guide_permission(const std::string& scene, const std::string& feature_name, QWidget* parent,
                        std::function<void()> on_background) override;

  // Seams for tests: the message boxes (each taken as closed at once) and
  // the window list.
  std::function<void(const std::string& title, const std::string& text, bool info)> message_fn;
  std::function<std::vector<familiar_reforge_view::WindowEntry>()> windows_fn;

 private:
  shell::MainWindow& main_;
  std::function<bool()> start_ocr_;
  std::unique_ptr<RefineRun> run_;
  std::mutex reads_mutex_;
  std::vector<std::thread> reads_;
  QPointer<familiar_reforge_view::FamiliarReforgeWindow> window_;
  mutable std::mutex choice_mutex_;
  std::optional<std::string> window_choice_;
  std::string saved_title_;
  bool background_ = false;
};

// Between the tile's action, named before the window is built, and the
// control made after.
struct PetLink {
  QPointer<shell::MainWindow> window;
};
std::shared_ptr<PetLink> prepare_pet_refine(shell::MainWindowOptions& options);
// Makes the control, owned by `window`, and wires its stop hook, its window
// and its toggle key (after the hotkey targets are attached).
PetRefineControl& attach_pet_refine(shell::MainWindow& window, const std::shared_ptr<PetLink>& link,
                                    ToolPlatform platform = real_platform());

}  // namespace frontdesk::refine
