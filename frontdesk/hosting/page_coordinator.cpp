// The coordinator's housekeeping loop, hiding and closing.
#include "hosting/page_coordinator.h"

#include "common/on_exit.h"
#include "hosting/hosting_controller.h"

namespace frontdesk::hosting {

PageCoordinator::PageCoordinator(const BuiltController& page) : PageCoordinator(page, page.parts.pool_host()) {}

PageCoordinator::PageCoordinator(const BuiltController& page, EnginePoolHost pool_host)
    : page_(page.controller),
      parts_(page.parts),
      engine_parts_(pool_host.engine_parts),
      pool_(std::make_shared<EnginePool>(page_->kernel(), std::move(pool_host))),
      pool(*pool_) {
  page_->attach_page_pool(pool_);
}

PageCoordinator::~PageCoordinator() {
  cancel_loops();
  // The controller may outlive its page: it then has no engines.
  page_->detach_page_pool();
}

PageView PageCoordinator::_page_pass_before_render() {
  HostingController& c = *page_;
  c._keep_awake();
  parts_.daily._retry_daily_state();
  c._apply_role_changes();
  pool._reap_closing_engines();
  if (pool._close_finished_engines()) c.hooks().on_state(autopilot::RunState::idle, "托管已停止，已保留子功能选择");
  pool._sync_engines();
  PageView view;
  view.preflight = pool.preflight_busy();
  // An account scan's session is the page's running session too.
  view.busy = c.run_state_seen() == autopilot::RunState::running || c.session_or_scan() || view.preflight;
  view.running = c.host_enabled_seen() || !c._live_engines().empty();
  view.paused = parts_.pause.host_paused.load();
  return view;
}

void PageCoordinator::_page_pass_dispatch(const PageView& buttons) {
  HostingController& c = *page_;
  if (c.host_enabled_seen() && !buttons.busy && !buttons.paused) c.engine()._schedule_accounts();
}

void PageCoordinator::_housekeeping() {
  ui_kit::Scheduler* scheduler = page_->services.scheduler.get();
  // A pass out of turn replaces the armed one: one loop only.
  if (housekeeping_job_ && scheduler) scheduler->cancel(*housekeeping_job_);
  housekeeping_job_.reset();
  if (hidden) return;
  // One failed pass must not end the loop.
  common::OnExit rearm{[this] {
    ui_kit::Scheduler* s = page_->services.scheduler.get();
    if (hidden || !s) return;
    std::weak_ptr<int> life = life_;
    housekeeping_job_ = s->after(400, [this, life] {
      if (life.lock()) _housekeeping();
    });
  }};
  const auto& record = page_->services.record_error;
  try {
    const PageView buttons = _page_pass_before_render();
    // A view that cannot be built ends the pass before the dispatch.
    publish_view(&buttons, false);
    _page_pass_dispatch(buttons);
  } catch (...) {
    if (record) record("托管页面刷新", std::current_exception());
  }
}

void PageCoordinator::start_housekeeping() {
  if (!housekeeping_job_) _housekeeping();
}

void PageCoordinator::arm_paint(std::function<void()> pass) {
  ui_kit::Scheduler* scheduler = page_->services.scheduler.get();
  // One paint loop only: a pass out of turn replaces the armed one.
  if (paint_job_ && scheduler) scheduler->cancel(*paint_job_);
  paint_job_.reset();
  if (hidden || !scheduler) return;
  std::weak_ptr<int> life = life_;
  paint_job_ = scheduler->after(400, [this, life, pass = std::move(pass)] {
    if (!life.lock()) return;
    paint_job_.reset();
    pass();
  });
}

void PageCoordinator::cancel_loops() {
  // A timer that cannot be cancelled finds the page hidden or the coordinator gone.
  try {
    if (ui_kit::Scheduler* scheduler = page_->services.scheduler.get()) {
      if (housekeeping_job_) scheduler->cancel(*housekeeping_job_);
      if (paint_job_) scheduler->cancel(*paint_job_);
    }
  } catch (...) {
  }
  housekeeping_job_.reset();
  paint_job_.reset();
}

void PageCoordinator::stop_for_close() {
  cancel_loops();
  page_->_stop_for_close();
}

void PageCoordinator::close() {
  hidden = false;
  cancel_loops();
  page_->_on_close();
}

std::shared_ptr<const PageView> PageCoordinator::page_view() const {
  std::lock_guard guard(view_lock_);
  return view_;
}

}  // namespace frontdesk::hosting
