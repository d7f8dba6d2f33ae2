// The run frame, the order of the mode tests, the one-call handlers, the
// simple task table and the role modes.
#include "autopilot/hosting_session.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "common/clock.h"
#include "side_chores/extras.h"
#include "side_chores/pet_chests.h"
#include "side_chores/steps.h"

namespace autopilot {
namespace {

// Every chore the run reaches by name.
struct NamedChore {
  std::string_view name;
  HostingSession::Chore fn;
};

constexpr NamedChore CHORES[] = {
    {"refine_crystal_lab", [](HostingSession& s) { return s.refine_crystal_lab(); }},
    {"arena_daily", [](HostingSession& s) { return s.arena_daily(); }},
    {"claim_feast_can", [](HostingSession& s) { return s.claim_feast_can(); }},
    {"war_academy", [](HostingSession& s) { return s.war_academy(); }},
    {"claim_daily_gifts", [](HostingSession& s) { return s.claim_daily_gifts(); }},
    {"claim_recharge_gifts", [](HostingSession& s) { return s.claim_recharge_gifts(); }},
    {"claim_alliance_chests", [](HostingSession& s) { return s.claim_alliance_chests(); }},
    {"claim_alliance_incentive", [](HostingSession& s) { return s.claim_alliance_incentive(); }},
    {"claim_war_call", [](HostingSession& s) { return s.claim_war_call(); }},
    {"snow_journey", [](HostingSession& s) { return s.snow_journey(); }},
    {"claim_life_tree", [](HostingSession& s) { return s.claim_life_tree(); }},
    {"recruit_free", [](HostingSession& s) { return s.recruit_free(); }},
    {"claim_supply", [](HostingSession& s) { return s.claim_supply(); }},
    {"claim_dawn_gift", [](HostingSession& s) { return s.claim_dawn_gift(); }},
    {"claim_journey_supply", [](HostingSession& s) { return s.claim_journey_supply(); }},
    {"train_idle_soldiers", [](HostingSession& s) { return s.train_idle_soldiers(); }},
    {"pet_treasure", [](HostingSession& s) { return s.pet_treasure(); }},
    {"market_runner_daily", [](HostingSession& s) { return s.market_runner_daily(); }},
    {"auto_intel", [](HostingSession& s) { return s.auto_intel(); }},
    {"donate_alliance", [](HostingSession& s) { return s.donate_alliance(); }},
};

bool has_text(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace

const SimpleTask* find_simple_task(std::string_view key) {
  for (const auto& t : SIMPLE_TASKS) {
    if (t.key == key) return &t;
  }
  return nullptr;
}

std::vector<std::string_view> HostingSession::chore_names() {
  std::vector<std::string_view> out;
  for (const auto& c : CHORES) out.push_back(c.name);
  return out;
}

std::function<common::TaskResult()> HostingSession::_chore(std::string_view name) {
  for (const auto& c : CHORES) {
    if (c.name == name) return [this, fn = c.fn] { return fn(*this); };
  }
  throw std::runtime_error("托管会话没有可用的操作 " + std::string(name));
}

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
    stamina_wait = 0;
    out.result = _handle_stamina_popup(rows);
    if (out.result == "wait" && stamina_wait > 0) out.wait = static_cast<double>(stamina_wait);
    return out;
  };
}

void HostingSession::run(const std::optional<std::string>& mode_arg) {
  const std::string m = mode_arg && !mode_arg->empty() ? *mode_arg : mode;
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
  if (options.donate_tech && options.donate_tech->is_object())
    donate_tech = nlohmann::ordered_json(*options.donate_tech);
  struct KeepDonation {
    HostingSession& s;
    ~KeepDonation() { s.options.donate_tech = nlohmann::json(s.donate_tech); }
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
    on_state("waiting", d.what());
  } catch (const std::exception& e) {
    // A stop the user asked for must not show up as an error.
    if (cancelled.load()) return;
    const std::string text = std::string("出错: ") + e.what();
    if (!final_reported_) on_state("error", text);
    log(text);
  }
}

// A step cut short by a stop the user asked for ends as stopped: what it
// could not do is no error, and its message would only repeat the stop.
bool HostingSession::stopped_short(const common::TaskResult& r) const { return !r.ok && cancelled.load(); }

void HostingSession::finish(const common::TaskResult& r) {
  if (!stopped_short(r)) log(r.message);
  finish_quiet(r);
}

void HostingSession::finish_quiet(const common::TaskResult& r) {
  final_reported_ = true;
  if (stopped_short(r)) return on_state("idle", "当前操作已停止，进度已保留");
  on_state(r.ok ? "done" : "error", r.message);
}

void HostingSession::dispatch(const std::string& m) {
  const Mode kind = mode_named(m);
  switch (kind) {
    case Mode::roles:
      return run_roles();
    case Mode::shield:
      on_state("running", "自动开罩 · 检查来袭…");
      return finish(auto_shield(options.shield_options));
    case Mode::beast:
      return run_beast();
    case Mode::bear:
    case Mode::bear_prep:
      return run_bear(kind == Mode::bear_prep);
    case Mode::chests:
      return run_chore("托管 · 联盟宝箱…", "claim_alliance_chests");
    case Mode::verify:
      return run_verify("多号 · 核对当前登录的角色…", "核对角色前无法回到主界面", "角色核对通过", false);
    case Mode::switch_role:
      if (!has_text(options.switch_target.name))
        return run_verify("多开 · 核对切换后的账号…", "切换 App 后无法回到主界面", "已切换到该 App 并核对账号", true);
      return run_switch_role();
    case Mode::all:
      on_state("running", "托管启动 · 首次扫描账号、资源、侧边栏和每日任务…");
      return finish(_scan_account());
    case Mode::alliance_help:
      return run_alliance_help();
    case Mode::sidebar:
      return run_sidebar();
    default:
      break;
  }
  if (const SimpleTask* task = find_simple_task(m)) return run_simple_task(*task);
  switch (kind) {
    case Mode::mining:
      return run_mining();
    case Mode::intel:
      return run_intel();
    case Mode::donate:
      return run_donate();
    case Mode::petskill:
      on_state("running", "托管 · 宠物技能领取…");
      return finish(use_pet_skills());
    case Mode::claim:
      on_state("running", "托管 · 领取探险 / 挂机收益…");
      return finish(claim_explore());
    case Mode::daily:
      on_state("running", "托管 · 一键领取每日奖励…");
      return finish(claim_daily_rewards());
    default:
      break;
  }
  finish(_scan_account());
}

void HostingSession::run_chore(std::string_view running, std::string_view method) {
  const auto action = _chore(method);
  on_state("running", std::string(running));
  finish(action());
}

void HostingSession::run_simple_task(const SimpleTask& task) {
  std::function<common::TaskResult()> action;
  if (task.method.starts_with(EXTRAS_PREFIX)) {
    const std::string name(task.method.substr(EXTRAS_PREFIX.size()));
    // An add-on step is looked up when it runs.
    action = [this, name] {
      const auto step = side_chores::extra_step(name);
      if (!step) throw std::runtime_error("附加任务没有可用的函数 " + name);
      return (*step)(*this);
    };
  } else {
    action = _chore(task.method);
  }
  on_state("running", "托管 · " + std::string(task.label) + "…");
  common::TaskResult r = action();
  if (!r.ok && result.kicked_offline) r.message = std::string(KICKED_OFFLINE_TEXT);
  log(r.message);
  const bool pet = mode_named(task.key) == Mode::pet;
  if (pet && r.ok && alive() && back_home()) read_home_stamina();
  finish_quiet(r);
  if (pet && !r.ok && alive()) back_home();
}

void HostingSession::run_alliance_help() {
  on_state("running", "托管 · 检查联盟帮助…");
  finish_quiet(_scan_alliance_help());
}

void HostingSession::run_roles() {
  on_state("running", "多号 · 扫描角色…");
  auto scan = scan_roles();
  result.roles_result = std::move(scan.roles);
  finish({scan.ok, scan.message});
}

void HostingSession::run_verify(std::string_view running, std::string_view home_failure, std::string_view empty_ok,
                                bool app_only) {
  on_state("running", std::string(running));
  common::TaskResult r;
  if (!back_home()) {
    r = {false, result.kicked_offline ? std::string(KICKED_OFFLINE_TEXT) : std::string(home_failure)};
  } else {
    const RoleTarget& target = options.switch_target;
    r = _verify_role(target);
    // A check after an app switch with no role to compare only has to show
    // whose profile is online; the reading is left for the controller.
    if (app_only && !has_text(target.name) && !has_text(target.account) && result.verified_profile) r = {true, ""};
    if (r.message.empty()) r.message = std::string(empty_ok);
  }
  finish(r);
}

void HostingSession::run_switch_role() {
  const RoleTarget& target = options.switch_target;
  on_state("running", "多号 · 切换到 " + *target.name + "…");
  common::TaskResult r = switch_role(target);
  if (!r.ok && result.kicked_offline) r.message = std::string(KICKED_OFFLINE_TEXT);
  finish(r);
}

}  // namespace autopilot
