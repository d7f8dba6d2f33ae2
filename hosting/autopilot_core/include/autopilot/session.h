#pragma once
// The core of one game account's hosting session: the humanised channel,
// interruptible waits, picture settling, the frame read, popup handling,
// screen waits, the first status steps and the navigation to known places.
// The chores derive from it; the composed session with its run is built on
// top of them.
//
// The session has no pause: the hosting controller pauses an account by
// stopping its session and later starting a new one.

#include <array>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/claim_record.h"
#include "autopilot/feature_pages.h"
#include "autopilot/hosting_deferred.h"
#include "autopilot/queue_item.h"
#include "autopilot/recognition.h"
#include "autopilot/role_record.h"
#include "autopilot/run_mode.h"
#include "autopilot/roles.h"
#include "autopilot/run_state.h"
#include "autopilot/attack_signs.h"
#include "autopilot/shield_options.h"
#include "autopilot/town_router.h"
#include "autopilot/entry_rules.h"
#include "common/frame.h"
#include "common/geometry.h"
#include "common/input_channel.h"
#include "common/ocr_line.h"
#include "common/task_result.h"
#include "humanize/human_channel.h"

namespace autopilot {

using common::FracPoint;
using common::FracRegion;
using common::OcrLines;

// ---- constants ---------------------------------------------------------------
inline constexpr FracPoint QUEUE_SWIPE_FROM{0.3, 0.65};
inline constexpr FracPoint QUEUE_SWIPE_TO{0.3, 0.44};
inline constexpr double QUEUE_SWIPE_DURATION = 1.1;
inline constexpr int QUEUE_SWIPE_STEPS = 22;

inline constexpr FracPoint BTN_CANCEL_FALLBACK{0.34, 0.62};
inline constexpr int MAX_ESC = 14;
inline constexpr FracPoint SIDEBAR_CLOSE{0.638, 0.442};

inline constexpr FracPoint BTN_AVATAR{0.065, 0.03};
inline constexpr FracPoint BTN_RESOURCE{0.67, 0.022};
inline constexpr FracPoint BTN_RESOURCE_CLOSE{0.963, 0.282};
inline constexpr FracPoint BTN_PROFILE_SETTINGS{0.866, 0.962};
inline constexpr FracPoint BTN_ROLE_MANAGER{0.3, 0.285};

// One screen further down the role list; reversed, one screen back up.
inline constexpr std::pair<FracPoint, FracPoint> ROLE_LIST_SWIPE{{0.5, 0.8}, {0.5, 0.42}};
inline constexpr int ROLE_SCAN_SCREENS = 6;
inline constexpr double ROLE_LOGIN_TIMEOUT = 90.0;

inline constexpr FracRegion EXPLORE_BADGE_REGION{0.11, 0.9, 0.175, 0.955};

inline constexpr FracPoint BTN_SIDE_TRIANGLE{0.024, 0.44};
inline constexpr int MAX_SCROLL = 8;
inline constexpr int MAX_SCROLL_BACK = 6;

inline constexpr std::array<std::string_view, 11> TOWN_SIDEBAR_ENTRIES = {
    "盾兵", "步兵", "矛兵", "射手", "部队训练", "兵营", "建筑队列", "科技研究", "战争学院研究", "专家", "万金悬赏"};
inline constexpr std::array<std::string_view, 17> DAILY_SIDEBAR_ENTRIES = {
    "竞技场",   "雪原游历",     "游历补给领取", "游历补给",     "宠物寻宝",  "地心探险",
    "生命之树", "生命结晶收集", "晨曦回礼",     "探险挂机收益", "联盟捐献",  "每日活跃激励",
    "联盟激励", "灯塔情报",     "仓库补给",     "我的奖励",     "丰盛的招待"};

// ---- callbacks and records -----------------------------------------------------
using LogFn = std::function<void(const std::string&)>;
using StateFn = std::function<void(RunState state, const std::string& message)>;
using ProfileFn = std::function<void(const ProfileRecord&)>;
using ResourcesFn = std::function<void(const std::vector<ResourceRecord>&)>;
// One queue reading: a town list of none means "keep yours".
using QueuesFn = std::function<void(const std::optional<QueueItems>& town, const QueueItems& wild)>;
// Partial results of the chores, keyed by what they report (an object).
using ProgressFn = std::function<void(const nlohmann::json&)>;
using TasksFn = std::function<void(const nlohmann::json&)>;
using ClaimFn = std::function<void(const ClaimRecord&)>;
using RolesFn = std::function<void(const RoleList&)>;
// The foreground channel's hardware input: a left click at an absolute
// screen pixel (true when delivered) and a key press by name.
using ClickFn = std::function<bool(int x, int y)>;
using KeyFn = std::function<void(const std::string&)>;

struct ErrorSnapshot {
  common::Frame frame;
  OcrLines lines;
};

// The foreground channel of a window, for sessions built without a channel
// (the cursor channel's library installs it; the session cannot link it).
using ForegroundChannelFactory =
    std::function<std::shared_ptr<common::InputChannel>(common::Hwnd, LogFn, ClickFn, KeyFn)>;
void set_foreground_channel_factory(ForegroundChannelFactory factory);

// Screen kinds a wait accepts: one kind or several; one text is one kind.
class ScreenKinds {
 public:
  ScreenKinds(const char* kind) : kinds_{kind} {}
  ScreenKinds(std::string_view kind) : kinds_{std::string(kind)} {}
  ScreenKinds(const std::string& kind) : kinds_{kind} {}
  ScreenKinds(std::initializer_list<std::string_view> kinds);
  template <std::size_t N>
  ScreenKinds(const std::array<std::string_view, N>& kinds) {
    for (auto k : kinds) kinds_.insert(std::string(k));
  }
  ScreenKinds(const std::vector<std::string>& kinds) : kinds_(kinds.begin(), kinds.end()) {}
  bool contains(std::string_view kind) const { return kinds_.count(std::string(kind)) > 0; }
  // Sorted by code, joined with "/".
  std::string joined() const;

 private:
  std::set<std::string> kinds_;
};

// Sidebar tabs a search goes through: none, one tab key or several.
using TabChoice = std::optional<std::vector<std::string>>;

struct SessionArgs {
  common::Hwnd hwnd = 0;
  LogFn log;
  ClickFn click_fn;
  KeyFn key_fn;
  StateFn on_state;
  ProfileFn on_profile;
  ResourcesFn on_resources;
  QueuesFn on_queues;
  ProgressFn on_progress;
  TasksFn on_tasks;
  ClaimFn on_claim;
  Mode mode = Mode::all;
  double daily_skip_until = 0.0;
  bool daily_auto_claim = true;
  std::shared_ptr<common::InputChannel> channel;
};

// What the hosting controller sets on a session before run. A field at its
// default was not given. The session keeps the home confirmation, the march
// capacity, the fire-crystal level, the intel recall record and the cleared
// beasts current here, so the controller reads them back from here too.
struct SessionOptions {
  bool daily_auto_claim = true;  // the constructor's argument lands here
  // When set, decides instead of daily_auto_claim; the status scan asks it
  // only after its profile step has read the profile.
  std::function<bool()> daily_auto_claim_test;
  std::optional<QueueItems> known_town;
  std::optional<std::set<PageTag>> recheck_pages;
  RoleTarget switch_target;
  bool check_roles = false;
  ShieldOptions shield_options;
  std::optional<std::string> expect_package;
  std::vector<std::string> close_packages;
  bool intel_auto_claim = true;
  bool allow_kicked_reconnect = false;
  std::optional<bool> check_town_opportunities;
  bool cooperative = false;
  std::optional<double> _home_at;  // monotonic seconds; 0 means cleared
  std::optional<OcrLines> _home_lines;
  std::optional<nlohmann::json> bear_cfg;
  std::optional<nlohmann::json> beast_params;
  std::optional<int> beast_need;
  std::optional<nlohmann::json> beast_cleared;
  std::optional<int> beast_reserve;
  std::optional<int> autojoin_queues;
  std::optional<int> known_march_capacity;
  std::optional<std::pair<int, int>> known_march_queue;  // (in use, capacity)
  double known_march_queue_at = 0.0;
  std::optional<QueueItems> known_wild_items;
  double pet_probe_until = 0.0;
  double pet_weak_until = 0.0;
  std::optional<std::string> call_troop;
  std::optional<bool> academy_exchange;
  std::optional<std::vector<std::string>> train_troops;
  std::optional<nlohmann::json> shopbuy_config;
  std::optional<int> fire_crystal;
  // The donations (left, of) the sidebar showed; none: not read.
  std::optional<std::pair<long long, long long>> sidebar_donation;
  // {tab, swipes, name, pos}, kept in that order; empty: none remembered.
  std::optional<nlohmann::ordered_json> donate_tech;
  nlohmann::json intel_recall_state = nlohmann::json::object();
};

// What a run leaves for the hosting controller to read after it.
// ---- what the chores report beyond their result: one type per kind of chore
// A chore that claims what is there: how many it claimed; none: it did not
// say (war call, intel, login gift).
struct ClaimTally {
  std::optional<long long> claimed;
  bool operator==(const ClaimTally&) const = default;
};
// A chore with a daily count that may be left unfinished (crystal lab, war
// academy, recharge chests): whether some is still to do, and how many it did.
struct DailyTally {
  bool pending = false;
  long long done = 0;
  // The run's last tap may have taken without its count read back: a
  // refine, or this many exchanges; 0: none. On top of `done`.
  long long unconfirmed = 0;
  bool operator==(const DailyTally&) const = default;
};
struct ArenaTally {
  bool pending = false;
  long long fights = 0;
  std::optional<double> next;  // when the next free fight comes
  bool operator==(const ArenaTally&) const = default;
};
struct FeastTally {
  long long claimed = 0;
  long long supplies = 0;  // warehouse supplies claimed on the way
  bool aligned = false;    // the warehouse route ended aligned
  bool operator==(const FeastTally&) const = default;
};
struct GiftTally {
  long long claimed = 0;
  bool unsafe = false;  // the chore could not get back home
  bool operator==(const GiftTally&) const = default;
};
struct JourneyTally {
  std::optional<long long> countdown;  // seconds until the free supply
  bool claimed = false;
  bool operator==(const JourneyTally&) const = default;
};
struct DonationTally {
  bool exhausted = false;
  bool operator==(const DonationTally&) const = default;
};
struct BankTally {
  std::optional<double> next_check;
  bool operator==(const BankTally&) const = default;
};
// Whether the check-in found something; none: it could not tell.
struct SigninTally {
  std::optional<bool> claimed;
  bool operator==(const SigninTally&) const = default;
};
struct AutojoinTally {
  std::string status;      // "full_stopped", "full_idle", "started"; empty: not read
  nlohmann::json claimed;  // [claimed, total]
  std::optional<int> queues;
  bool operator==(const AutojoinTally&) const = default;
};
using ChoreReport = std::variant<std::monostate, ClaimTally, DailyTally, ArenaTally, FeastTally, GiftTally,
                                 JourneyTally, DonationTally, BankTally, SigninTally, AutojoinTally>;

// A chore's result with its report: what a chore of that kind returns.
template <typename Tally>
struct Tallied : common::TaskResult {
  Tally tally;
  Tallied() = default;
  Tallied(common::TaskResult r, Tally t = {}) : common::TaskResult(std::move(r)), tally(std::move(t)) {}
  Tallied(bool ok, std::string message, Tally t = {})
      : common::TaskResult{ok, std::move(message)}, tally(std::move(t)) {}
};

// What a task's chore leaves for its run's final report.
struct ChoreOutcome {
  common::TaskResult result;
  ChoreReport report;
  // The chore sent its own final report; the run adds none.
  bool reported = false;
  ChoreOutcome() = default;
  // A plain result is an outcome that reports nothing more.
  ChoreOutcome(common::TaskResult r) : result(std::move(r)) {}
  ChoreOutcome(common::TaskResult r, ChoreReport what) : result(std::move(r)), report(std::move(what)) {}
  template <typename Tally>
  ChoreOutcome(Tallied<Tally> t) : result(static_cast<common::TaskResult&&>(t)), report(std::move(t.tally)) {}
  static ChoreOutcome reported_itself() {
    ChoreOutcome out;
    out.reported = true;
    return out;
  }
};

// The report of that kind; a report of another kind or none reads as an empty one.
template <typename T>
T report_of(const ChoreReport& r) {
  const T* got = std::get_if<T>(&r);
  return got ? *got : T{};
}

struct SessionResult {
  bool kicked_offline = false;
  bool app_switched = false;
  RoleList roles_result;
  // The name and the reading of the last role check.
  std::optional<std::string> verified_name;
  std::optional<ProfileRecord> verified_profile;
  std::optional<std::string> shield_result;
  std::vector<std::pair<int, int>> recalled_coords;
  std::optional<ErrorSnapshot> _error_snapshot;
  // ---- results of the auto shield ----
  // A red alert was seen while this run confirmed the badge.
  bool shield_glow = false;
  // ---- end of results of the auto shield ----
  // ---- results of the built-in chores ----
  // The wandering merchant's statistics; none when the runner did not run.
  std::optional<nlohmann::json> shopbuy_result;
  struct BeastResult {
    int launched = 0;
    std::string reason;  // done, full, limit, stamina, no_beast, error, stopped
    bool operator==(const BeastResult&) const = default;
  };
  std::optional<BeastResult> beast_result;
  // The last values the daily and pet chores reported through on_progress.
  std::optional<double> daily_checked_at;
  std::optional<double> daily_done_until;
  std::optional<nlohmann::json> petskill;  // skill name -> Unix seconds of its next look
  std::optional<double> petskill_next;
  std::optional<bool> petskill_musk_active;
  // The explore claim this run confirmed.
  std::optional<ClaimRecord> explore_claim;
  // What the task's chore reported beyond its result.
  ChoreReport chore_report;
  // ---- end of results of the built-in chores ----
  // ---- results of the status scan and the run ----
  // Unix seconds after which a deferred action may run again; written only
  // when the run ended in a deferral.
  std::optional<double> deferred_until;
  // ---- end of results of the status scan and the run ----
};

// What one sidebar entry search saw; reset at the start of every search.
struct TownEntryScan {
  std::optional<long long> countdown;  // positive countdown of the seen entry, seconds
  bool seen = false;                   // an entry of one of the names was read
  bool scanned = false;                // every tab searched was read to its end
  std::optional<std::string> name;     // label of the tapped entry
  std::string state;                   // status of the tapped entry
  std::string last_state;              // last status read beside a seen entry
  // A ready entry was found but the list never held still to tap it: a
  // retry, not a sign that nothing is ready.
  bool unsettled = false;
};

class SessionCore {
 public:
  static constexpr FracPoint BTN_WELCOME_OK{0.505, 0.795};
  static constexpr FracPoint BTN_LIKED_OK{0.5, 0.642};
  static constexpr double HOME_FRESH_SEC = 3.0;
  static constexpr double APP_LAUNCH_TIMEOUT = 150.0;

  explicit SessionCore(SessionArgs args);
  virtual ~SessionCore();
  SessionCore(const SessionCore&) = delete;
  SessionCore& operator=(const SessionCore&) = delete;

  // ---- set by the constructor --------------------------------------------------
  std::shared_ptr<humanize::HumanChannel> ch;
  LogFn log;
  StateFn on_state;
  ProfileFn on_profile;
  ResourcesFn on_resources;
  QueuesFn on_queues;
  ProgressFn on_progress;
  TasksFn on_tasks;
  ClaimFn on_claim;
  RolesFn on_roles;
  Mode mode;
  double daily_skip_until = 0.0;
  std::atomic<bool> cancelled{false};

  // What the hosting controller set before run, and what it reads back after.
  SessionOptions options;
  SessionResult result;

  // ---- state kept by the services ---------------------------------------------
  bool _sidebar_hide_completed = false;
  bool _urgent_mode = false;
  std::optional<common::Frame> _last_frame;
  std::optional<OcrLines> _last_ocr_lines;
  std::optional<FracPoint> _visual_cancel;
  int _empty_frames = 0;
  bool _empty_saved = false;
  bool _recovering = false;
  bool _reconnect_tried = false;
  bool _kicked_reconnect_tried = false;
  std::unique_ptr<TownRouter> _borough_router;
  // What the last sidebar entry search saw.
  const TownEntryScan& town_entry() const { return _town_entry; }
  // The last screen wait closed a welcome-back popup on its way.
  bool welcome_dismissed_in_wait() const { return _welcome_dismissed_in_wait; }

  // ---- run state and waits ------------------------------------------------------
  // A replacement run test (a beast worker's shield check puts its own in
  // place for a while); none: the session's own test.
  std::function<bool()> alive_fn;
  void stop();
  bool alive();
  bool sleep(double sec);
  bool _wait(double sec);

  class UrgentScope {
   public:
    explicit UrgentScope(SessionCore& s);
    ~UrgentScope();
    UrgentScope(const UrgentScope&) = delete;
    UrgentScope& operator=(const UrgentScope&) = delete;

   private:
    SessionCore& s_;
    bool session_was_;
    bool channel_was_;
  };
  [[nodiscard]] UrgentScope _urgent() { return UrgentScope(*this); }

  bool _precise_swipe(FracPoint start, FracPoint end, double duration, int steps);
  bool _queue_swipe(bool back = false);
  bool _is_mac_adb_channel() const;
  struct WaitBudget {
    double deadline;  // monotonic seconds
    int min_polls;
  };
  WaitBudget _wait_budget(double timeout);
  // Throws std::invalid_argument when the text is no number.
  WaitBudget _wait_budget(const std::string& timeout);

  // ---- picture settling and the frame read -------------------------------------
  bool settle(double max_wait, double min_wait = 0.2);
  std::optional<OcrLines> ocr();

  // ---- recovery scope and the home confirmation --------------------------------
  class RecoveryScope {
   public:
    explicit RecoveryScope(SessionCore& s);
    ~RecoveryScope();
    RecoveryScope(const RecoveryScope&) = delete;
    RecoveryScope& operator=(const RecoveryScope&) = delete;

   private:
    SessionCore& s_;
    bool was_;
  };
  [[nodiscard]] RecoveryScope _recovery() { return RecoveryScope(*this); }
  void _mark_home(const OcrLines& lines, std::optional<double> seen_at = std::nullopt);
  bool _home_fresh() const;
  std::optional<OcrLines> home_lines();
  bool back_home();
  bool _back_home();

  // ---- popup closers and reconnects ----------------------------------------------
  std::string _recovery_state(const OcrLines& lines);
  bool _close_welcome_back(const OcrLines& lines);
  bool _close_liked(const OcrLines& lines);
  bool _click_enter_game(const OcrLines& lines);
  bool _cancel_exit_confirm(const OcrLines& lines);
  bool _reconnect(const OcrLines& lines);
  bool _reconnect_kicked(const OcrLines& lines);
  void _capture_error_snapshot(const std::optional<OcrLines>& lines = std::nullopt);
  common::TaskResult dismiss_popups();
  common::TaskResult _dismiss_popups();

  // ---- screen waits ------------------------------------------------------------------
  std::optional<OcrLines> wait_screen(const ScreenKinds& wants, double timeout = 4.0);
  struct EntryResult {
    bool tapped = true;  // false only when a non-throwing tap was not carried out
    std::optional<OcrLines> lines;
  };
  EntryResult _open_entry_screen(FracPoint pos, const std::string& label, const ScreenKinds& wants,
                                 const std::string& retry_log, double timeout = 4.0, bool raise_on_click = true);
  // A tap that must happen: throws std::runtime_error naming `label` when it
  // was not carried out.
  void _click_scan_entry(FracPoint position, const std::string& label);
  std::optional<OcrLines> wait_screen_text(const std::string& word, FracRegion region, double timeout = 4.0);

  // ---- status steps and badges --------------------------------------------------------
  std::optional<ProfileRecord> read_profile();
  std::optional<std::vector<ResourceRecord>> read_resources();
  void read_home_badges();
  void _scan_roles_from_profile(const OcrLines& lines);

  // ---- roles of the login -------------------------------------------------------------
  // The profile reading that the way to the role manager took; none when the
  // profile was not read.
  std::optional<ProfileRecord> _scan_profile;
  std::optional<OcrLines> role_manager_from_profile(OcrLines lines);
  std::optional<OcrLines> _open_profile_for_roles();
  std::optional<OcrLines> open_role_manager();
  // The cards of one role manager screen with `current` set; `screen` only
  // labels the log line.
  RoleList _role_page(const std::optional<OcrLines>& lines, int screen = 0);
  bool _is_current_card(double y);
  // The whole role list, read down and back up from the open role manager.
  RoleList _read_role_list(const OcrLines& lines);
  struct RoleScan {
    bool ok = false;
    std::string message;
    RoleList roles;
  };
  RoleScan scan_roles();
  common::TaskResult switch_role(const RoleTarget& target);
  // The card read `steps` screens ago, found again by power on the screen now
  // shown after scrolling back; `steps` <= 0 gives `card` as it was read.
  std::optional<RoleRecord> _back_to_card(const RoleRecord& card, int steps);
  bool _finish_login();
  // Which role is online.
  common::TaskResult _verify_role(const RoleTarget& target);

  // ---- navigation -----------------------------------------------------------------
  bool _ensure_town_view(bool quiet = false, bool switch_view = true);
  bool _ensure_map_view(const std::string& purpose = "宠物技能");
  common::TaskResult _ensure_app();
  bool _click_town_entry(const std::vector<std::string>& names, const std::vector<std::string>& statuses,
                         bool any_state = false, const TabChoice& tab = std::nullopt,
                         const std::vector<std::string>& disallow_statuses = {});
  common::TaskResult enter_town_building(const std::string& key);
  // The session's one town navigator, built with the session on first use;
  // none while no navigator is installed (an entry then throws NO_TOWN_ROUTER,
  // and the next call tries again).
  TownRouter* borough_router();

  // ==== sidebar queue reading ===========================================================
  // Members of the sidebar queue reading (declared here, defined in the
  // sidebar_* sources).
  std::optional<OcrLines> _switch_queue_tab(const std::string& tab, std::optional<OcrLines> lines = std::nullopt);
  // (lines of the page the list was left on, whether it was dragged).
  std::pair<std::optional<OcrLines>, bool> _reset_queue_tab_top(const std::string& tab, std::optional<OcrLines> lines);
  void _scan_queue_tab(const std::string& tab_key, const std::string& tab_label, QueueItems& dest,
                       std::optional<OcrLines> initial_lines = std::nullopt, int max_scroll = MAX_SCROLL,
                       bool tag_tuple = false);
  // 第三步：先确保城镇视图，再扫描城镇(+日常)/野外队列。
  // scan_town=False 时跳过城镇与日常列表滑动，直接点进野外页签，城镇数据传 None 表示沿用旧值。
  std::pair<QueueItems, QueueItems> read_queues(bool scan_town = true, bool check_town_opportunities = false);
  void _publish_march_queue(const nlohmann::json& count);
  void _publish_march_queue(const MarchCount& count);
  void _publish_march_queue(const std::optional<MarchCount>& count);
  // 侧栏不完整时，按已确认的主界面按钮到野外读 m/N，然后回城。
  std::optional<MarchCount> _read_world_march_count(std::optional<int> sidebar_idle = std::nullopt);
  void _publish_world_march_count();
  // 只滑到 pages 指定的屏并更新这些条目；任何对不上的情况返回 None 由调用方整栏重扫。
  std::optional<QueueItems> _rescan_pages(const QueueItems& known, const std::set<PageTag>& pages,
                                          std::optional<OcrLines> lines = std::nullopt);
  // 全局扫描时检查幸存者，并顺手点一次联盟帮助。
  bool _check_town_opportunities();
  // 检测到城镇左上角幸存者抵达入口时，点开并点击「欢迎新成员」后回到城镇界面。
  // 返回 (是否继续有效, 是否触发过幸存者处理)。
  std::pair<bool, bool> _handle_survivors(const std::optional<common::Frame>& frame);
  bool _help_from_town_frame(const std::optional<common::Frame>& frame);
  std::string _scan_alliance_help();

  // ==== auto shield and recall ===========================================================
  // Virtual so that the run can be tested over fake chores.
  virtual common::TaskResult auto_shield(const ShieldOptions& options = {});
  // The urgent flow itself; auto_shield runs it in urgent mode.
  common::TaskResult _auto_shield_urgent(const ShieldOptions& options);
  // The badge over up to `frames` captures (one return home after the first);
  // else the tower position with 0 seconds when a red alert was seen.
  std::optional<BadgeReading> _confirm_badge(int frames = SHIELD_CONFIRM_FRAMES);
  // Polls until the intel list shows again; false on a stop or time-out.
  bool _wait_junqing_list(double timeout = 2.5);
  // Recalls the march from the open tile popup and counts it only once the
  // march shows returning or gone.
  common::TaskResult _recall_target(FracPoint recall_pos, TileCoord coord);
  // Shields the town from its open town-boost page: a long enough running
  // shield, else the free charge, else the fallback in stock, else (only when
  // allowed and every guard passes) the fallback bought once.
  common::TaskResult _use_shield(const OcrLines& lines, const ShieldOptions& options, std::optional<long long> arrive);
  // `old_left`: seconds the shield running before the use had left; only a
  // countdown longer than that confirms.
  common::TaskResult _press_shield(FracPoint button, const std::string& label, std::optional<long long> old_left);
  common::TaskResult _confirm_shield(const std::string& label, std::optional<long long> old_left = std::nullopt);
  // ==== end of auto shield and recall ====================================================

  // ==== built-in chores ==================================================================
  // Virtual so that the run and the status scan can be tested over fake chores.
  // The daily list: progress, the optional one-tap claim and every card.
  virtual common::TaskResult read_daily(bool claim = true, bool force = false);
  // The one-tap claim of the daily tab; never reads the list.
  virtual common::TaskResult claim_daily_rewards();
  virtual common::TaskResult claim_explore();
  virtual common::TaskResult use_pet_skills();
  virtual common::TaskResult market_runner_daily();
  virtual common::TaskResult daily_beast();

  struct DailyTabEntry {
    bool ok = false;
    // The daily tab's lines; none when it could not be confirmed (ok stays true).
    std::optional<OcrLines> lines;
    std::string error;
  };
  // From the chapter or growth tab to the daily tab, by its one bottom label;
  // other lines come back as they are.
  DailyTabEntry _enter_daily_tab(const std::optional<OcrLines>& lines);
  // Taps away the reward layer after a daily claim until the daily tab shows
  // in three reads in a row.
  bool _close_daily_reward();
  common::TaskResult _claim_from_explore_page(const OcrLines& lines);
  common::TaskResult _claim_idle_reward_dialog(const OcrLines& lines);

  enum class PetState { cooldown, active, ready, unknown };
  struct PetSkillReading {
    std::optional<std::string> name;
    PetState state = PetState::unknown;
    std::optional<long long> seconds;  // > 0, for a cooldown only
    bool operator==(const PetSkillReading&) const = default;
  };
  // A use that took: the skill cools down or is in effect.
  struct PetSkillUse {
    PetState state = PetState::unknown;
    std::optional<long long> seconds;
    bool operator==(const PetSkillUse&) const = default;
  };
  // The lines that showed the open panel's title; none when it did not open.
  std::optional<OcrLines> _open_pet_skills();
  // The resource cells of the panel (green badge), or all twelve when none
  // is found or there is no frame.
  static std::vector<FracPoint> _pet_skill_cells(const std::optional<common::Frame>& frame);
  static PetSkillReading _pet_skill_state(const std::optional<OcrLines>& lines);
  std::optional<PetSkillUse> _confirm_pet_skill_used(FracPoint cell, const std::string& name);

 private:
  // Taps the one-tap claim and closes the reward layer; the failure message,
  // or none when the daily tab is back.
  std::optional<std::string> _claim_daily_tap(FracPoint claim_at);
  void _report_daily(const nlohmann::json& record);
  void _report_pet(const nlohmann::json& record);
  void _note_explore_claim();

 public:
  // ==== end of built-in chores ===========================================================

  // ==== account status scan ==============================================================
  // Clears the login popups, then reads the lord profile, the resource
  // overview, the queues and the daily list. A failed step is named in the
  // message and the next one still runs; the steps act on the account (town
  // opportunities, the daily claim) only when the profile was read.
  // Virtual so that the run can be tested over a fake scan.
  virtual common::TaskResult _scan_account();
  // Reads the stamina on the home screen and reports it through on_progress.
  // The intel chores supply it; the core reads nothing.
  virtual void read_home_stamina();

  // Tap points and limits that the chores read.
  static constexpr FracPoint BTN_ALLIANCE{0.75, 0.952};
  static constexpr FracPoint BTN_ALLIANCE_CHEST{0.735, 0.545};
  static constexpr FracPoint CHEST_TAB_LOOT{0.25, 0.265};
  static constexpr FracPoint CHEST_TAB_GIFT{0.75, 0.265};
  static constexpr FracPoint CHEST_BIG{0.5, 0.155};
  static constexpr FracPoint CHEST_BLANK{0.1, 0.14};
  static constexpr FracPoint BTN_INCENTIVE{0.515, 0.953};
  static constexpr FracRegion INCENTIVE_BADGE_BOX{0.545, 0.893, 0.617, 0.933};
  static constexpr double INTEL_RECALL_COOLDOWN = 900.0;
  // One idle run of the snow journey, in seconds; two chore libraries time it.
  static constexpr int SNOW_SECONDS_PER_RUN = 5;
  // Look-alike slashes that a count such as a journey count is read with.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> SNOW_SLASH = {
      {{"／", "/"}, {"\\", "/"}, {"|", "/"}, {"╱", "/"}}};
  // ==== end of account status scan =======================================================
  // ==== end of sidebar queue reading ====================================================

 private:
  std::optional<RoleRecord> _relocate_card(const RoleRecord& card, int steps, bool back);
  bool _confirm_and_tap_entry(const std::string& text, const std::string& compact, double y, const EntryRules& rules);
  bool _cave_tap(double y, const EntryRules& rules);
  TownRouterHooks _town_router_hooks();

  TownEntryScan _town_entry;
  bool _welcome_dismissed_in_wait = false;
};

}  // namespace autopilot
