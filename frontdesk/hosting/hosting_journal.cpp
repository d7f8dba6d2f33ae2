// Hosting log lines and error snapshots.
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

}  // namespace

// ---- log lines -------------------------------------------------------------

void HostingJournal::_write_line(const std::string& title, std::string_view said) {
  if (before_write) before_write(title, said);
  const std::string_view msg = said;
  {
    std::lock_guard guard(lock_);
    log_lines_.emplace_back(msg);
    // As many as the page's buffer keeps; a long run must not grow without end.
    while (log_lines_.size() > rota_engine::HostingLogs::CAPACITY) log_lines_.pop_front();
  }
  const std::string body = "[" + title + "] " + std::string(msg);
  kernel_.logs->append(std::string("[").append(clock_text(common::now(), "%H:%M:%S")).append("]").append(body));
  if (!host_.root.log) return;
  try {
    host_.root.log("[托管]" + body);
  } catch (...) {
    // The hosting line is written; the main log is only a copy.
  }
}

std::vector<std::string> HostingJournal::log_lines() const {
  std::lock_guard guard(lock_);
  return {log_lines_.begin(), log_lines_.end()};
}

HostingJournal::Host HostingController::journal_host() {
  return {[this] { return host_session(); }, books_root};
}

void HostingController::log(std::string_view msg) {
  std::string title = _hosting_title();
  if (title.empty()) title = NO_WINDOW_TITLE;
  journal._say(title, msg, true);
}

void HostingController::_log_for_window(std::string_view title, std::string_view msg) {
  journal._say(std::string(title), msg, false);
}

void HostingJournal::_say(const std::string& title, std::string_view msg, bool may_snapshot) {
  if (std::this_thread::get_id() == ui_thread_) {
    std::lock_guard guard(lock_);
    if (holding_) {
      held_.push_back({title, std::string(msg), may_snapshot});
      return;
    }
  }
  _say_now(title, msg, may_snapshot);
}

void HostingJournal::_say_now(const std::string& title, std::string_view msg, bool may_snapshot) {
  _write_line(title, msg);
  if (may_snapshot && msg.find("[错误]") != std::string_view::npos) _snapshot_error(title);
}

void HostingJournal::_release_held() {
  for (;;) {
    Held line;
    {
      std::lock_guard guard(lock_);
      if (held_.empty()) {
        holding_ = false;
        return;
      }
      line = std::move(held_.front());
      held_.pop_front();
    }
    // Off the UI thread: an error line among them takes its snapshot here.
    try {
      _say_now(line.title, line.msg, line.may_snapshot);
    } catch (const std::exception& e) {
      error_log().record(std::string("_release_held: ") + e.what());
    } catch (...) {
      error_log().record("_release_held: unknown error");
    }
  }
}

void HostingJournal::_snapshot_error(const std::string& title) {
  const double now = common::now();
  {
    std::lock_guard guard(lock_);
    auto it = last_snapshot_.find(title);
    if (it != last_snapshot_.end() && now - it->second < SNAPSHOT_INTERVAL) return;
    last_snapshot_[title] = now;
  }
  auto session = host_.session ? host_.session() : nullptr;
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
    holding_ = true;
    snapshot_workers_.push_back({std::thread([this, session, title, done] {
                                   _take_snapshot(session, title);
                                   _release_held();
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
  const BooksRoot& root = host_.root;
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
    auto saved =
        duty_health::save_error_snapshot(frame, lines, title + "_" + run_name(session->mode, session->task), dir);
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
    kernel_.logs->append(line);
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

}  // namespace frontdesk::hosting
