#pragma once
// The hosting controller's fixed tables: modes, tasks and switches, the
// switch list's layout, the daily-state and shield-guard key sets. Read from
// every thread without a lock; nothing changes them.

#include <array>
#include <string_view>
#include <utility>

#include "autopilot/task_table.h"

namespace frontdesk::hosting {

// The task rows are the one task table's; these are its views.
using TaskRow = autopilot::TaskFacts;
inline constexpr const auto& TASKS = autopilot::TASK_TABLE;

namespace tables_detail {
template <typename Keep>
constexpr std::size_t count_of(Keep keep) {
  std::size_t n = 0;
  for (const auto& row : TASKS) n += keep(row) ? 1 : 0;
  return n;
}
template <std::size_t N, typename Keep>
constexpr std::array<TaskRow, N> rows_of(Keep keep) {
  std::array<TaskRow, N> out{};
  std::size_t n = 0;
  for (const auto& row : TASKS)
    if (keep(row)) out[n++] = row;
  return out;
}
template <std::size_t N, typename Keep>
constexpr std::array<std::string_view, N> keys_of(Keep keep) {
  std::array<std::string_view, N> out{};
  std::size_t n = 0;
  for (const auto& row : TASKS)
    if (keep(row)) out[n++] = row.key;
  return out;
}
constexpr bool builtin(const TaskRow& r) { return !r.is_switch; }
constexpr bool a_switch(const TaskRow& r) { return r.is_switch; }
constexpr bool on_by_default(const TaskRow& r) { return r.is_switch && r.default_on; }
constexpr bool wakes(const TaskRow& r) { return r.is_switch && r.wakes_scan; }
}  // namespace tables_detail

inline constexpr std::array<std::string_view, 3> MODES = {"托管模式", "挖矿模式", "自动巨兽"};

inline constexpr auto BUILTIN_TASKS =
    tables_detail::rows_of<tables_detail::count_of(tables_detail::builtin)>(tables_detail::builtin);
inline constexpr auto SWITCHES =
    tables_detail::rows_of<tables_detail::count_of(tables_detail::a_switch)>(tables_detail::a_switch);
inline constexpr auto DEFAULT_ON_SWITCHES =
    tables_detail::keys_of<tables_detail::count_of(tables_detail::on_by_default)>(tables_detail::on_by_default);

inline constexpr std::array<std::string_view, 3> TROOP_NAMES = {"盾兵", "矛兵", "射手"};
inline constexpr std::array<std::string_view, 3> TRAIN_DEFAULT = {"盾兵", "射手", "矛兵"};

inline constexpr std::array<std::string_view, 24> NON_TIMED_KEYWORDS = {
    "联盟捐献", "每日任务", "统帅礼包", "晨曦回礼", "游历补给", "丰盛的招待", "活跃激励", "联盟激励",
    "联盟宝箱", "生命之树", "生命结晶", "仓库补给", "银行",     "签到",       "登录好礼", "战火",
    "储值",     "商店购买", "游荡商人", "高迁",     "炼晶",     "战争学院",   "竞技场",   "打熊"};

inline constexpr std::string_view ACADEMY_ROW = "academy_ex";

struct SwitchGroup {
  std::string_view title;
  std::array<std::string_view, 10> keys;  // empty entries pad the array
  std::size_t count;
};
struct SwitchTab {
  std::string_view title;
  std::array<SwitchGroup, 4> groups;
  std::size_t count;
};

namespace tables_detail {
struct GroupPlace {
  autopilot::PageGroup group;
  std::string_view tab;
  std::string_view title;
};
// The groups of the switch list in their order, each on its tab.
inline constexpr std::array<GroupPlace, 5> GROUP_PLACES = {{
    {autopilot::PageGroup::alliance_daily, "日常", "联盟与日常"},
    {autopilot::PageGroup::welfare, "日常", "福利领取"},
    {autopilot::PageGroup::shop, "日常", "商店购买"},
    {autopilot::PageGroup::resources, "日常", "资源与兵营"},
    {autopilot::PageGroup::events, "活动", "活动托管"},
}};
constexpr SwitchGroup group_of(const GroupPlace& place) {
  SwitchGroup out{place.title, {}, 0};
  for (int order = 1; order <= static_cast<int>(out.keys.size()); ++order)
    for (const auto& row : TASKS)
      if (row.page_group == place.group && row.page_order == order)
        out.keys[out.count++] = row.is_switch ? row.key : ACADEMY_ROW;
  return out;
}
constexpr std::array<SwitchTab, 2> switch_tabs() {
  std::array<SwitchTab, 2> out{};
  std::size_t tabs = 0;
  for (const auto& place : GROUP_PLACES) {
    if (tabs == 0 || out[tabs - 1].title != place.tab) out[tabs++] = SwitchTab{place.tab, {}, 0};
    SwitchTab& tab = out[tabs - 1];
    tab.groups[tab.count++] = group_of(place);
  }
  return out;
}
}  // namespace tables_detail

// The page's switch tabs, from the rows' places.
inline constexpr std::array<SwitchTab, 2> SWITCH_TABS = tables_detail::switch_tabs();

inline constexpr std::string_view ROLE_CRASH_WARNING = "多号轮流时，仅当前在线角色可检测受袭与撞矿。";

inline constexpr double BEAR_HOLD = 300;
inline constexpr std::array<std::string_view, 6> SLOT_FIELDS = {"role",    "key",      "label",
                                                                "package", "app_slot", "app_label"};

struct AccountColumn {
  std::string_view header;
  int weight;
  int min_width;
};
inline constexpr std::array<AccountColumn, 4> ACCOUNT_COLUMNS = {{
    {"角色 / 窗口", 4, 112},
    {"每日 / 队列", 0, 78},
    {"状态 / 下次", 4, 104},
    {"配置与操作", 0, 144},
}};
inline constexpr int ACCOUNT_ROW_HEIGHT = 64;

struct ResourceAlias {
  std::string_view shown;
  std::array<std::string_view, 2> matches;
};
inline constexpr std::array<ResourceAlias, 4> DETAIL_RESOURCE_ALIASES = {{
    {"生肉", {"生肉", "肉"}},
    {"木材", {"木材", "木"}},
    {"煤矿", {"煤矿", "煤"}},
    {"铁矿", {"铁矿", "铁"}},
}};

inline constexpr double BEAST_RETRY_FULL = 1800;
inline constexpr double BEAST_RETRY_ERROR = 600;
inline constexpr int DONATION_MIN_REMAINING = 20;

struct TrainChoice {
  std::string_view label;
  std::string_view troop;
};
inline constexpr std::array<TrainChoice, 3> TRAIN_CHOICES = {{{"盾兵", "盾兵"}, {"弓兵", "射手"}, {"矛兵", "矛兵"}}};

inline constexpr auto SCAN_WAKE_SWITCHES =
    tables_detail::keys_of<tables_detail::count_of(tables_detail::wakes)>(tables_detail::wakes);

}  // namespace frontdesk::hosting
