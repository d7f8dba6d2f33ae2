// Hosting log lines, error snapshots, the failure back-off and task timing.
#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/paths.h"
#include "duty_health/diag_writers.h"
#include "hosting/hosting_controller.h"
#include "runtime/error_log.h"
#include "runtime/run_log.h"

namespace frontdesk::hosting {

namespace {

using common::clock_text;

// A task done once per refresh slot pauses until the next slot; every
// other one until midnight.
bool by_slot(std::string_view mode) {
  const autopilot::TaskFacts* row = autopilot::task_facts(mode);
  return row && autopilot::done_by_slot(row->done);
}

std::vector<int> slot_refresh_hours(std::string_view mode) {
  if (!by_slot(mode)) return {0};
  return autopilot::refresh_hours(autopilot::task_facts(mode)->done);
}

}  // namespace

// ---- log lines -------------------------------------------------------------

void HostingJournal::_write_line(const std::string& title, std::string_view said) {
  // Only a standing condition is folded: an event said twice happened twice
  // (two scans failed, an engine started again) and each line counts.
  std::string folded(said);
  if (std::find(std::begin(CONDITIONS), std::end(CONDITIONS), said) != std::end(CONDITIONS)) {
    std::lock_guard guard(lock_);
    std::optional<std::string> line = conditions_.pass(title, folded, common::now());
    if (!line) return;
    folded = std::move(*line);
  }
  const std::string_view msg = folded;
  {
    std::lock_guard guard(lock_);
    log_lines_.emplace_back(msg);
    // As many as the page's buffer keeps; a long run must not grow without end.
    while (log_lines_.size() > rota_engine::HostingLogs::CAPACITY) log_lines_.pop_front();
  }
  const std::string body = "[" + title + "] " + std::string(msg);
  owner_.host_logs->append("[" + clock_text(common::now(), "%H:%M:%S") + "]" + body);
  if (!owner_.books_root.log) return;
  try {
    owner_.books_root.log("[托管]" + body);
  } catch (...) {
    // The hosting line is written; the main log is only a copy.
  }
}

std::vector<std::string> HostingJournal::log_lines() const {
  std::lock_guard guard(lock_);
  return {log_lines_.begin(), log_lines_.end()};
}

void HostingController::log(std::string_view msg) {
  std::string title = _hosting_title();
  if (title.empty()) title = NO_WINDOW_TITLE;
  journal._write_line(title, msg);
  if (msg.find("[错误]") != std::string_view::npos) journal._snapshot_error(_account_key(), title);
}

void HostingController::_log_for_window(std::string_view title, std::string_view msg) {
  journal._write_line(std::string(title), msg);
}

std::string HostingController::_account_key() const {
  std::lock_guard guard(_state_guard());
  if (!_hosting_account) return std::string(NO_WINDOW_TITLE);
  return _ckey(*_hosting_account);
}

// The 30-second window is kept per account (its context key), so two roles
// of one window that share a label do not hold back each other's snapshots.
void HostingJournal::_snapshot_error(const std::string& key, const std::string& title) {
  const double now = common::now();
  {
    std::lock_guard guard(lock_);
    auto it = last_snapshot_.find(key);
    if (it != last_snapshot_.end() && now - it->second < SNAPSHOT_INTERVAL) return;
    last_snapshot_[key] = now;
  }
  auto session = owner_.host_session();
  if (!session) return;
  // A capture and an OCR pass would stall the window: the UI thread hands
  // the snapshot to a worker; a session or guard thread takes it itself.
  if (std::this_thread::get_id() != ui_thread_) {
    _take_snapshot(std::move(session), title);
    return;
  }
  std::vector<Worker> finished;
  {
    std::lock_guard guard(lock_);
    auto still = std::partition(snapshot_workers_.begin(), snapshot_workers_.end(),
                                [](const Worker& w) { return !w.done->load(); });
    std::move(still, snapshot_workers_.end(), std::back_inserter(finished));
    snapshot_workers_.erase(still, snapshot_workers_.end());
    auto done = std::make_shared<std::atomic<bool>>(false);
    snapshot_workers_.push_back({std::thread([this, session, title, done] {
                                   _take_snapshot(session, title);
                                   done->store(true);
                                 }),
                                 done});
  }
  // Done threads join at once; outside the lock, as their last step may log.
  for (Worker& w : finished)
    if (w.thread.joinable()) w.thread.join();
}

std::size_t HostingJournal::snapshot_workers_kept() const {
  std::lock_guard guard(lock_);
  return snapshot_workers_.size();
}

void HostingJournal::_take_snapshot(std::shared_ptr<HostedSession> session, const std::string& title) {
  const HostingController::BooksRoot& root = owner_.books_root;
  try {
    std::optional<autopilot::ErrorSnapshot> kept = session->take_error_snapshot();
    common::Frame frame;
    common::OcrLines lines;
    if (kept && !kept->frame.empty()) {
      frame = kept->frame;
      lines = kept->lines;
    } else {
      if (auto grabbed = session->grab()) frame = *grabbed;
      if (!frame.empty()) {
        try {
          lines = session->ocr().value_or(common::OcrLines{});
        } catch (...) {
          lines.clear();
        }
      }
    }
    const std::filesystem::path dir = root.snapshot_dir.value_or(default_error_log_path().parent_path() / "snapshots");
    auto saved = duty_health::save_error_snapshot(frame, lines, title + "_" + session->mode, dir);
    if (!saved) return;
    const std::string text = "错误现场已保存：" + common::path_utf8(*saved);
    bool main_logged = false;
    if (root.log) {
      try {
        root.log("[托管][" + title + "] " + text);
        main_logged = true;
      } catch (...) {
      }
    }
    const std::string line = "[" + clock_text(common::now(), "%H:%M:%S") + "][" + title + "] " + text;
    owner_.host_logs->append(line);
    if (!main_logged) {
      if (root.append_run_log)
        root.append_run_log(line);
      else
        _append_run_log(line);
    }
  } catch (const std::exception& e) {
    error_log().record(std::string("_snapshot_error: ") + e.what());
  } catch (...) {
    error_log().record("_snapshot_error: unknown error");
  }
}

void HostingJournal::_join_snapshot_workers() {
  std::vector<Worker> workers;
  {
    std::lock_guard guard(lock_);
    workers.swap(snapshot_workers_);
  }
  for (Worker& w : workers)
    if (w.thread.joinable()) w.thread.join();
}

// ---- failure back-off ----------------------------------------------------------

double TaskHealth::_failure_pause_until(std::string_view mode, std::optional<double> now) {
  const double t = now.value_or(common::now());
  return StandbyPlanner::_next_boundary(t, slot_refresh_hours(mode), HostingController::REFRESH_GRACE_SECONDS);
}

double HostingController::_record_task_result(std::string_view account_key, std::string_view mode, bool ok) {
  return health._record_task_result(account_key, mode, ok);
}

double TaskHealth::_record_task_result(std::string_view account_key, std::string_view mode, bool ok) {
  const duty_health::TaskKey key{std::string(account_key), std::string(mode)};
  const double now = common::now();
  const auto outcome = failure_tracker_.record(key, ok, now, _failure_pause_until(mode, now));
  if (ok) return 120;
  const std::string label = _task_label(mode);
  if (outcome.just_paused) {
    const auto until = failure_tracker_.pause_end(key);
    if (by_slot(mode) && until)
      owner_.log("[错误] 任务「" + label + "」连续失败3次，本档不再重试；下次刷新(" + clock_text(*until, "%H:%M") +
                 ")自动恢复");
    else
      owner_.log("[错误] 任务「" + label + "」连续失败3次，今天不再重试；明天自动恢复");
    return std::max(120.0, until.value_or(now) - common::now());
  }
  if (outcome.factor > 1) owner_.log("任务「" + label + "」连续失败2次，重试间隔加倍");
  return 120.0 * outcome.factor;
}

bool TaskHealth::_failure_paused(std::string_view mode, std::optional<double> now) {
  return failure_tracker_.is_paused({owner_._account_key(), std::string(mode)}, now);
}

void TaskHealth::_record_task_timing(std::string_view account_key, std::string_view mode, double seconds) {
  std::vector<std::string> lines;
  {
    std::lock_guard guard(owner_._state_guard());
    // The summary is read by the user: the account by its title, not its key.
    std::string name(account_key);
    for (const auto& a : owner_._hosting_accounts)
      if (owner_._ckey(a) == account_key) {
        name = a.label.empty() ? a.title : a.label;
        break;
      }
    task_timer_.record(name + " · " + std::string(mode), seconds);
    if (++task_timer_count_ % 20 != 0) return;
    lines = task_timer_.summary();
  }
  owner_.log("任务耗时汇总（耗时最长在前）：");
  for (std::size_t i = 0; i < lines.size() && i < 6; ++i) owner_.log("  " + lines[i]);
}

std::string TaskHealth::_task_label(std::string_view mode) {
  if (const autopilot::TaskFacts* row = autopilot::task_of_key_or_mode(mode)) return std::string(row->label);
  if (const autopilot::ModeFacts* m = autopilot::mode_facts(autopilot::mode_named(mode)); m && !m->label.empty())
    return std::string(m->label);
  return "托管任务";
}

}  // namespace frontdesk::hosting
