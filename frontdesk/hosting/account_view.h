#pragma once
// What the hosting page shows, as plain values: the view the controller
// publishes (the rows, the detail panel, the status strip), and the pure
// functions that make its texts (countdown clocks, short queue names,
// resource amounts, the countdowns that do not reset at midnight). No Qt, no
// controller state.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/queue_item.h"
#include "diurnal_board/daily_page.h"

namespace frontdesk::hosting {

inline constexpr double EXPLORE_CYCLE = 32400;

// "1天01:01:01", or "01:01:01" under a day; halves round to even, below 0 is 0.
std::string _clock_dhms(double seconds);

// 压缩右侧倒计时左列名称，如「行军队列8级废弃煤矿场采集中」→「8级煤矿」。
std::string _short_timer_label(std::string_view title, std::string_view status);

// An amount as the resource overview showed it, in 亿 (or whole 万, or the
// plain number when small); "—" for nothing; digits past a double's range
// read as its infinity ("inf亿"); a text that does not begin with a number
// comes back trimmed.
std::string _format_resource_amount(std::optional<std::string_view> raw);

struct CountdownRow {
  std::string label;
  std::string val_text;
  bool ready = false;
  bool operator==(const CountdownRow&) const = default;
};

// The parts of an account snapshot the countdown list reads.
struct TimerSources {
  autopilot::QueueItems town;
  autopilot::QueueItems wild;
  std::vector<std::pair<std::string, std::optional<double>>> training_timers;  // in stored order
  nlohmann::json daily_progress = nlohmann::json::object();
  std::optional<double> explore_claimed_at;
};

// 只收集非 24:00 日重置的真实倒计时（如练兵、建筑、研发、采矿、宠物寻宝、招募、9小时探险）。
// Due entries first, then running ones, shortest first.
std::vector<CountdownRow> collect_non_midnight_timers(const TimerSources& snap, double now);

// ---- check reminders

// (level, text); level "warn", "info" or "ok".
struct Reminder {
  std::string level;
  std::string text;
  bool operator==(const Reminder&) const = default;
};

inline constexpr const char* REMINDER_ALL_PAUSED = "提示：托管已暂停，点「继续」后恢复自动操作";
inline constexpr const char* REMINDER_PICK_ACCOUNT = "点击中间列表中的账号，在这里查看资源、倒计时和待检查提醒";

// What the reminders read of an account: its snapshot copies and the state
// of the engine that serves it, gathered by the caller.
struct ReminderSources {
  bool account = false;  // false: no account is focused
  bool blocked = false;
  bool paused = false;
  bool all_paused = false;    // the page's 暂停 is on
  bool paused_alone = false;  // the user paused this account on its own
  // Labels of the account's tasks still paused after failures, in the
  // tracker's order; repeats allowed.
  std::vector<std::string> failure_labels;
  nlohmann::json daily_progress = nlohmann::json::object();
  diurnal_board::DailyTaskItems daily_tasks;
  autopilot::QueueItems town;
  bool wild_set = false;
  bool resources_set = false;
  nlohmann::json profile = nlohmann::json::object();
  std::optional<std::map<std::string, bool>> completed_today;
  // Whether a task key is switched on for the account; unset: none is.
  std::function<bool(std::string_view key)> task_enabled;
  bool bear_groups = false;  // a bear squad group is defined
};

// 账号待检查提醒：需要手动看一眼的项目与提示，按规则顺序；从不为空。
std::vector<Reminder> collect_account_reminders(const ReminderSources& src, double now);

// ---- the page's view

class HostingController;

// Colours below are palette names ("TXT_PRIMARY"); the page looks them up.
struct CellText {
  std::string first, second;
  bool operator==(const CellText&) const = default;
};
struct CellColors {
  std::optional<std::string> first, second;
  bool operator==(const CellColors&) const = default;
};

// What one account row shows; rows are keyed by the account's context key.
struct AccountRowView {
  std::string ckey;
  std::string title;  // display title
  std::array<CellText, 3> values;
  std::array<CellColors, 3> colors;
  std::string button_text;
  bool active = false;
  bool selected = false;
  std::string preset_name;
  bool operator==(const AccountRowView&) const = default;
};

// What the row builder fixes until the next build.
struct TableStructure {
  struct Entry {
    std::string ckey;
    std::string title;         // display title
    std::string window_title;  // the entry's own title
    bool has_role = false;
    bool multi = false;
    bool operator==(const Entry&) const = default;
  };
  struct Window {
    long long hwnd = 0;
    std::string summary;
    std::vector<Entry> entries;
    bool operator==(const Window&) const = default;
  };
  std::vector<Window> windows;
  std::set<long long> pending;
  std::vector<std::string> preset_names;
  bool operator==(const TableStructure&) const = default;
};

struct DetailHead {
  bool none = true;  // no account focused
  std::string name, preset, meta;
  std::vector<std::pair<std::string, std::string>> resources;  // (display name, amount text)
  bool operator==(const DetailHead&) const = default;
};

// The detail panel of the focused account.
struct DetailView {
  DetailHead head;
  std::vector<CountdownRow> timers;
  std::vector<Reminder> reminders;
  // The display title its task exceptions open for; empty: no account.
  std::string exceptions_title;
};

struct StripCell {
  std::string value, sub, color;
};
struct StripView {
  std::vector<StripCell> cells;
  bool busy = false;  // a job runs: the account cell pulses
};

// What the page shows, as its coordinator published it last.
struct PageView {
  // The buttons, as the last housekeeping pass found them.
  bool preflight = false;
  bool busy = false;
  bool running = false;
  bool paused = false;
  // The controller's page revision when it was published; 0: no pass yet.
  std::uint64_t revision = 0;
  // The revisions the content was read at: the page's controller first,
  // then each live engine. Empty: no content yet.
  using Revisions = std::vector<std::pair<const HostingController*, std::uint64_t>>;
  Revisions revisions;
  // The clock's second the countdowns and running times were made for.
  long long second = 0;

  StripView strip;
  DetailView detail;
  std::string account_count;  // "2 个窗口 · 3 个账号"
  TableStructure structure;
  std::vector<AccountRowView> rows;
  std::string focus;  // context key of the focused account; empty: none
};

// The detail panel's identity line: kingdom, furnace, fire crystal, stamina.
std::string detail_meta_text(const nlohmann::ordered_json& profile, const std::string& role_kingdom,
                             const std::string& stamina);
// Amount text per shown resource, from the snapshot's resource records.
std::vector<std::pair<std::string, std::string>> detail_resources(const nlohmann::ordered_json& resources);

}  // namespace frontdesk::hosting
