#pragma once
// The hosting page's coordinator: the housekeeping loop on its own timer
// (keep-awake, the daily state's retry, queued role changes, the engines'
// reaping, closing and merge, the dispatch when idle) and the view the page
// draws, built from the page's state and its engines' and published whole.
// It holds the page's controller (window choice, presets, switches,
// exceptions, snapshots) and owns the page's engines (`pool`), which it lends
// the controller for the page's commands; it hosts nothing itself. UI thread
// only, except `page_view`.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosting/account_view.h"
#include "hosting/controller_parts.h"
#include "hosting/engine_pool.h"
#include "hosting/role_identity.h"
#include "hosting/snapshots.h"
#include "ui_kit/scheduler.h"

namespace frontdesk::hosting {

class HostingController;

class PageCoordinator {
 public:
  // Over the page's controller as its builder holds it: the coordinator works
  // through the page's parts.
  explicit PageCoordinator(const BuiltController& page);
  ~PageCoordinator();
  PageCoordinator(const PageCoordinator&) = delete;
  PageCoordinator& operator=(const PageCoordinator&) = delete;

  HostingController& page() const { return *page_; }
  const std::shared_ptr<HostingController>& shared_page() const { return page_; }
  const ControllerParts& page_parts() const { return parts_; }
  // The parts of one of the page's engines.
  ControllerParts engine_parts(HostingController& engine) const { return engine_parts_(engine); }

 private:
  // Declared first: the pool reads it.
  std::shared_ptr<HostingController> page_;
  ControllerParts parts_;
  std::function<ControllerParts(HostingController&)> engine_parts_;
  // The pool's host, made once: the pool keeps it, the engines' parts come from it.
  PageCoordinator(const BuiltController& page, EnginePoolHost pool_host);
  // Shared with the controller's threads while they use it.
  std::shared_ptr<EnginePool> pool_;

 public:
  // The page's engines, one per window, and the preflight worker.
  EnginePool& pool;

  // ---- the loop: a hidden page runs no pass; its view stays as it was
  bool hidden = false;
  // Runs a pass now and arms the loop, unless it is armed already.
  void start_housekeeping();
  // One pass; re-arms itself in 400 ms on every way out.
  void _housekeeping();
  bool housekeeping_armed() const { return housekeeping_job_.has_value(); }
  // The page's paint loop, armed through here so closing cancels both.
  void arm_paint(std::function<void()> pass);
  bool paint_armed() const { return paint_job_.has_value(); }
  // The steps of one pass before the view: what the buttons show.
  PageView _page_pass_before_render();
  void _page_pass_dispatch(const PageView& buttons);
  // Cancels both loops, hands a running session to the main window's closing
  // set, stops hosting and closes the engines (the page hides).
  void stop_for_close();
  // The page closes for good: its switches off, stopped, marked closed.
  void close();

  // ---- the view
  std::shared_ptr<const PageView> page_view() const;
  // Builds the whole view now and publishes it: after a command of the page.
  std::shared_ptr<const PageView> publish_page_view();
  // The view for the page's loop: built again first where a revision or the
  // clock's second moved since it was published.
  std::shared_ptr<const PageView> current_page_view();
  // The account the detail panel shows, by context key, from the next view
  // on; the view falls back to the hosted account, else the first.
  void focus_account(const std::string& ckey);
  // The entry of a row of the page, by context key, as the table lists it now.
  std::optional<HostedEntry> page_entry(std::string_view ckey);
  // Whether the main window defines a bear squad group (the reminders read it); unset: none is.
  std::function<bool()> bear_groups_defined;

 private:
  using PageJobs = std::vector<std::pair<std::string, JobRecord>>;
  PageView::Revisions page_revisions();
  // Publishes `buttons` (none: the last ones) with content built again where
  // stale; `whole`: all of it.
  std::shared_ptr<const PageView> publish_view(const PageView* buttons, bool whole);
  void build_page_strip(PageView& view, const PageJobs& jobs);
  // Rows and focus; keeps the focused account and its snapshot for the detail panel.
  void build_page_rows(PageView& view, const PageJobs& jobs);
  void build_page_detail(PageView& view);
  // Cancels both loops; never throws.
  void cancel_loops();

  std::optional<ui_kit::Scheduler::TimerId> housekeeping_job_;
  std::optional<ui_kit::Scheduler::TimerId> paint_job_;
  mutable std::mutex view_lock_;
  std::shared_ptr<const PageView> view_ = std::make_shared<PageView>();
  std::string focus_;
  std::optional<HostedEntry> detail_account_;  // the detail panel's account and snapshot, for the clock
  AccountSnapshot detail_snap_;
  // Timers hold a weak reference: none runs on a dead coordinator.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace frontdesk::hosting
