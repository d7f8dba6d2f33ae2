#include "shell/mining_control.h"

#include <stdexcept>

#include "familiar_reforge/ocr.h"
#include "hosting/hosting_controller.h"
#include "rota_engine/feature_checks.h"
#include "shell/beast_control.h"
#include "runtime/error_log.h"
#include "runtime/folders.h"
#include "runtime/hardware_input.h"
#include "runtime/window_candidates.h"
#include "shell/feature_root.h"
#include "shell/main_window.h"
#include "titan_runner/runner_constants.h"
#include "titan_runner/window_queries.h"
#include "tools/hotkey_targets.h"
#include "tools/target_cards.h"
#include "ui_kit/kit.h"

namespace frontdesk::shell {
namespace {

// The group as the main window's stop and close steps see it.
class GroupWork final : public ActiveWork {
 public:
  explicit GroupWork(std::shared_ptr<mining::MiningGroup> g) : group_(std::move(g)) {}
  bool active() const override { return group_->active(); }
  void stop() override { group_->stop(); }

 private:
  std::shared_ptr<mining::MiningGroup> group_;
};

}  // namespace

constexpr const char* TAG = "[自动采矿] ";

MiningControl::MiningControl(MainWindow& main)
    : QObject(&main),
      key_fn([](const std::string& key) { press_key_hardware(key); }),
      asset_dir(resource_path("assets") / "mining"),
      main_(main) {
  setObjectName("mining_control");
}

MiningControl::~MiningControl() {
  if (group_) group_->stop();
  join_run();
}

MiningControl& MiningControl::of(MainWindow& main) {
  if (auto* found = main.findChild<MiningControl*>("mining_control", Qt::FindDirectChildrenOnly)) return *found;
  return *new MiningControl(main);
}

QWidget* MiningControl::make_page(QWidget* parent) {
  if (!page_) {
    // The page wears the automation window's glass look and font.
    const ore_board::Json style = {{"card", ui_kit::colour("GLASS_CARD")},
                                   {"card2", ui_kit::colour("GLASS_CARD2")},
                                   {"border", ui_kit::colour("GLASS_BORDER")},
                                   {"primary", ui_kit::colour("TXT_PRIMARY")},
                                   {"second", ui_kit::colour("TXT_SECOND")},
                                   {"muted", ui_kit::colour("TXT_MUTED")},
                                   {"font", ui_kit::palette_value("UI_FONT", "Microsoft YaHei UI")},
                                   {"accent", ui_kit::colour("ACCENT")},
                                   {"accent_hover", ui_kit::colour("ACCENT_HOVER")},
                                   {"danger", ui_kit::colour("DANGER")},
                                   {"danger_hover", ui_kit::colour("DANGER_HOVER")}};
    page_ = new ore_board::MiningPanel(parent, *this, style);
  }
  return page_;
}

bool MiningControl::mining_active() const { return main_.work.mining_active; }

void MiningControl::set_mining_active(bool on) { main_.work.mining_active = on; }

void MiningControl::set_mining_worker(std::shared_ptr<mining::MiningGroup> group) {
  group_ = std::move(group);
  main_.work.mining_worker = group_ ? std::make_shared<GroupWork>(group_) : nullptr;
}

std::optional<ore_board::Json> MiningControl::mining_settings() const { return main_.settings.mining_settings; }

void MiningControl::set_mining_settings(ore_board::Json record) { main_.settings.mining_settings = std::move(record); }

bool MiningControl::save_settings() { return main_.save_settings().ok; }

void MiningControl::log(const std::string& line) { main_.log(line); }

void MiningControl::record_error(const std::string& doing, std::exception_ptr error) {
  frontdesk::_record_gui_error(doing, std::move(error));
}

void MiningControl::warn(QWidget* parent, const std::string& text) {
  if (warn_fn) return warn_fn(parent, text);
  ui_kit::messagebox::showwarning("提示", ui_kit::qs(text), parent);
}

void MiningControl::info(QWidget* parent, const std::string& text) {
  if (warn_fn) return warn_fn(parent, text);
  ui_kit::messagebox::showinfo("提示", ui_kit::qs(text), parent);
}

bool MiningControl::other_work_running() const {
  const WorkState& w = main_.work;
  const rota_engine::FeatureRoot root = feature_root(w);
  const tools::HotkeyTargets* hotkeys = tools::hotkey_targets_of(main_);
  // The tools say themselves whether one runs: the window's copy of their
  // flags follows them only every 200 ms.
  const bool target = hotkeys ? hotkeys->active_target().has_value() : w.active_target.has_value();
  const bool macro = hotkeys ? hotkeys->macro_running() : w.macro_running;
  const bool monitoring = hotkeys ? hotkeys->is_monitoring() : w.is_monitoring;
  return rota_engine::standalone_mode(root).has_value() || w.pet_active || target || macro || w.bear_active ||
         (hotkeys && hotkeys->cruise_active()) || monitoring || rota_engine::hosting_busy(root);
}

void MiningControl::after_checks(std::function<void()> press) { after_beast_checks(main_, std::move(press)); }

bool MiningControl::ocr_ready() const { return familiar_reforge::get_ocr() != nullptr; }

bool MiningControl::window_exists(long long hwnd) const {
  return exists_fn ? exists_fn(hwnd) : titan_runner::window_rect(hwnd).has_value();
}

std::vector<std::pair<mining::WindowRecord, bool>> MiningControl::list_windows() const {
  if (windows_fn) return windows_fn();
  std::vector<std::pair<mining::WindowRecord, bool>> out;
  for (const auto& c : frontdesk::list_windows())
    out.push_back({{c.title, c.width, c.height, c.hwnd}, titan_runner::is_emulator_window(c.hwnd)});
  return out;
}

std::string MiningControl::selected_window_title() const {
  return main_.window_choice.selected_title ? main_.window_choice.selected_title() : std::string();
}

int MiningControl::max_windows() const { return titan_runner::MAX_WINDOWS; }

std::vector<long long> MiningControl::preferred_windows() const {
  return hosted_fn ? hosted_fn() : std::vector<long long>{};
}

std::vector<ore_board::RoleEntry> MiningControl::window_roles(long long hwnd, const std::string& title) const {
  return roles_fn ? roles_fn(hwnd, title) : std::vector<ore_board::RoleEntry>{};
}

std::shared_ptr<humanize::HumanChannel> MiningControl::channel(long long hwnd) {
  if (channel_fn) return channel_fn(hwnd);
  QPointer<MainWindow> owner(&main_);
  return hosting::MiningLink::_mining_channel(ore_board::Json(hwnd), [owner](const std::string& line) {
    if (owner) owner->log(line);
  });
}

common::TaskResult MiningControl::start_mining(const std::vector<ore_board::MiningJob>& jobs) {
  if (mining_active()) return {false, "挖矿正在运行。"};
  if (group_ && group_->active()) return {false, "上次采矿正在停止，请稍后再开始。"};
  std::vector<std::shared_ptr<mining::MiningWorker>> workers;
  auto slot = std::make_shared<std::weak_ptr<mining::MiningGroup>>();
  // The run's thread is joined before this control goes.
  mining::MiningRoot engine_root{[this](const std::string& line) { log(line); },
                                 [this, slot] {
                                   if (auto g = slot->lock()) on_group_finished(g);
                                 }};
  try {
    for (const auto& job : jobs) {
      const mining::WindowRecord& w = job.window;
      if (!window_exists(w.hwnd)) throw std::invalid_argument(job.key + " 窗口不可用");
      auto ch = channel(w.hwnd);
      try {
        workers.push_back(std::make_shared<mining::MiningWorker>(w, job.params, engine_root, key_fn, asset_dir, ch));
      } catch (...) {
        if (ch) ch->close();
        throw;
      }
    }
  } catch (const std::exception& e) {
    for (auto& w : workers)
      if (w->channel) w->channel->close();
    return {false, e.what()};
  }
  join_run();
  set_mining_active(true);
  auto group = std::make_shared<mining::MiningGroup>(std::move(workers), engine_root);
  *slot = group;
  set_mining_worker(group);
  log(std::string(TAG) + "已启动 " + std::to_string(group->workers().size()) + " 个窗口，独立配置轮流操作");
  run_ = std::thread([group] { group->run(); });
  return {true, ""};
}

void MiningControl::stop_mining() {
  const bool was = mining_active() || (group_ && group_->active());
  if (group_) group_->stop();
  set_mining_active(false);
  if (was) log(std::string(TAG) + "已手动停止");
}

void MiningControl::join_run() {
  if (run_.joinable()) run_.join();
}

void MiningControl::on_group_finished(const std::shared_ptr<mining::MiningGroup>& group) {
  QPointer<MiningControl> self(this);
  std::weak_ptr<mining::MiningGroup> weak = group;
  main_.jobs().post(
      [self, weak] {
        // A group that ended by itself frees the next start.
        if (self && self->group_ && self->group_ == weak.lock()) self->set_mining_active(false);
      },
      "mining finished");
}

}  // namespace frontdesk::shell
