// The run frame, the modes of no task, the run of a task's row and the role
// modes.
#include "autopilot/hosting_session.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "common/clock.h"
#include "common/text.h"
#include "autopilot/task_table.h"
#include "side_chores/pet_chests.h"
#include "side_chores/steps.h"

namespace autopilot {
namespace {

bool has_text(const std::optional<std::string>& v) { return v && !v->empty(); }

// The modes of a chore of its own, outside the table of simple chores: a
// failure says what the chore said.
bool own_chore_mode(Mode m) {
  switch (m) {
    case Mode::petskill:
    case Mode::claim:
    case Mode::daily:
    case Mode::donate:
    case Mode::beast:
    case Mode::intel:
    case Mode::mining:
    case Mode::bear:
      return true;
    default:
      return false;
  }
}

}  // namespace

ChoreOutcome HostingSession::_do_chore(const TaskFacts& row) { return row.chore(*this); }

HostingSession::HostingSession(const SessionArgs& args)
    : SessionCore(args),
      HostingIntelMixin(args),
      HostingAllianceMixin(args),
      BoroughChoresMixin(args),
      BountyChoresMixin(args),
      LegionChoresMixin(args) {
  // The pet run reaches its sibling libraries' steps only through this
  // composed session, which links them all.
  pet_chest_finder = [](const common::Frame& frame) { return side_chores::pet_blue_chests(frame); };
  pet_alliance_step = [this](FracPoint entry) { return side_chores::pet_alliance(*this, entry); };
  stamina_popup_handler = [this](const OcrRows& rows) {
    legion_chores::StaminaOutcome out;
    out.result = _handle_stamina_popup(rows);
    // Whatever the handler answered, the wait the session holds.
    if (stamina_wait > 0) out.wait = static_cast<double>(stamina_wait);
    return out;
  };
}

void HostingSession::run(std::optional<Mode> mode_arg) {
  const Mode m = mode_arg && *mode_arg != Mode::none ? *mode_arg : mode;
  // The channel is closed as the very last step on every way out.
  struct CloseChannel {
    HostingSession& s;
    ~CloseChannel() {
      try {
        if (s.ch) s.ch->close();
      } catch (const std::exception& e) {
        s.log(std::string("关闭输入通道出错: ") + e.what());
      }
    }
  } close_channel{*this};
  // The donation choice comes from the controller and goes back to it, also
  // after a failed run, so a choice learned before the failure is kept.
  if (options.donate_tech && options.donate_tech->is_object()) donate_tech = *options.donate_tech;
  // The sidebar's donations read before the start spare the chore a reading.
  sidebar_donation = options.sidebar_donation;
  struct KeepDonation {
    HostingSession& s;
    ~KeepDonation() { s.options.donate_tech = s.donate_tech; }
  } keep_donation{*this};
  final_reported_ = false;
  try {
    if (has_text(options.expect_package)) {
      const auto app = _ensure_app();
      if (!app.ok) {
        finish(app);
        return;
      }
    }
    dispatch(m);
  } catch (const HostingDeferred& d) {
    // A follow-up after the final report must not report a second one.
    if (final_reported_) return log(d.what());
    result.deferred_until = common::now() + d.delay;
    log(d.what());
    on_state(RunState::waiting, d.what());
  } catch (const std::exception& e) {
    // A stop the user asked for must not show up as an error.
    if (cancelled.load()) return;
    const std::string text = std::string("出错: ") + e.what();
    if (!final_reported_) on_state(RunState::error, text);
    log(text);
  }
}

// The step's own message, also when the user's stop cut it short.
void HostingSession::finish(const common::TaskResult& r) {
  log(r.message);
  finish_quiet(r);
}

void HostingSession::finish_quiet(const common::TaskResult& r) { finish_quiet(r, cut_by_stop(r)); }

void HostingSession::finish_quiet(const common::TaskResult& r, bool cut) {
  final_reported_ = true;
  // A stop the user asked for must not show up as an error: no final state,
  // as after a failure that ends a stopped run; the session thread then says
  // the run stopped.
  if (cut) return;
  on_state(r.ok ? RunState::done : RunState::error, r.message);
}

bool HostingSession::cut_by_stop(const common::TaskResult& r) const { return !r.ok && cancelled.load(); }

void HostingSession::dispatch(Mode kind) {
  switch (kind) {
    case Mode::roles:
      return run_roles();
    case Mode::shield:
      on_state(RunState::running, "自动开罩 · 检查来袭…");
      return finish(auto_shield(options.shield_options));
    case Mode::bear_prep:
      return run_bear(true);
    case Mode::chests:
      return run_task(*task_running(Mode::achest), false);
    case Mode::verify:
      return run_verify("多号 · 核对当前登录的角色…", "核对角色前无法回到主界面", "角色核对通过");
    case Mode::switch_role:
      if (!has_text(options.switch_target.name))
        return run_verify("多开 · 核对切换后的账号…", "切换 App 后无法回到主界面", "已切换到该 App 并核对账号");
      return run_switch_role();
    case Mode::all:
      on_state(RunState::running, "托管启动 · 首次扫描账号、资源、侧边栏和每日任务…");
      return finish(_scan_account());
    case Mode::alliance_help:
      return run_alliance_help();
    case Mode::sidebar:
      return run_sidebar();
    default:
      break;
  }
  if (const TaskFacts* row = task ? task : task_running(kind)) return run_task(*row, !own_chore_mode(row->mode));
  finish(_scan_account());
}

void HostingSession::run_task(const TaskFacts& row, bool kicked_text) {
  if (!row.run_label.empty()) on_state(RunState::running, "托管 · " + std::string(row.run_label) + "…");
  // A chore that throws leaves no report.
  result.chore_report = {};
  ChoreOutcome out = _do_chore(row);
  result.chore_report = std::move(out.report);
  if (out.reported) return;
  // As the chore came back: a stop during the follow-up leaves an earlier
  // failure its error.
  const bool cut = cut_by_stop(out.result);
  common::TaskResult r = std::move(out.result);
  if (!r.ok && kicked_text && result.kicked_offline) r.message = std::string(KICKED_OFFLINE_TEXT);
  log(r.message);
  if (row.followup) row.followup(*this, r);
  finish_quiet(r, cut);
  if (row.home_after_failure && !r.ok && alive()) back_home();
}

void HostingSession::run_alliance_help() {
  on_state(RunState::running, "托管 · 检查联盟帮助…");
  // Done whatever it saw: off the town screen is no failure of an idle account.
  finish_quiet({true, _scan_alliance_help()});
}

void HostingSession::run_roles() {
  on_state(RunState::running, "多号 · 扫描角色…");
  auto scan = scan_roles();
  result.roles_result = std::move(scan.roles);
  finish({scan.ok, scan.message});
}

void HostingSession::run_verify(std::string_view running, std::string_view home_failure, std::string_view empty_ok) {
  on_state(RunState::running, std::string(running));
  common::TaskResult r;
  if (!back_home()) {
    r = {false, result.kicked_offline ? std::string(KICKED_OFFLINE_TEXT) : std::string(home_failure)};
  } else {
    r = _verify_role(options.switch_target);
    if (r.message.empty()) r.message = std::string(empty_ok);
  }
  finish(r);
}

void HostingSession::run_switch_role() {
  const RoleTarget& target = options.switch_target;
  on_state(RunState::running, "多号 · 切换到 " + *target.name + "…");
  common::TaskResult r = switch_role(target);
  if (!r.ok && result.kicked_offline) r.message = std::string(KICKED_OFFLINE_TEXT);
  finish(r);
}

}  // namespace autopilot
