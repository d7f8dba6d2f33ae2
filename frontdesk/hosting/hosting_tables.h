#pragma once
// The hosting controller's fixed tables: modes, tasks and switches, the
// switch list's layout, the daily-state and shield-guard key sets. Read from
// every thread without a lock; nothing changes them.

#include <array>
#include <string_view>
#include <utility>

namespace frontdesk::hosting {

struct TaskRow {
  std::string_view key;
  std::string_view label;
  std::string_view description;
};

inline constexpr std::array<std::string_view, 3> MODES = {"托管模式", "挖矿模式", "自动巨兽"};

inline constexpr std::array<TaskRow, 15> BUILTIN_TASKS = {{
    {"petskill", "宠物技能", "自动领取与使用可用宠物技能"},
    {"explore", "探险领取", "自动领取探险收益"},
    {"daily", "每日奖励", "自动领取每日任务奖励"},
    {"feast", "丰盛的招待", "按时领取丰盛的招待体力"},
    {"recruit", "免费招募", "自动执行免费招募"},
    {"supply", "仓库补给", "自动领取仓库补给"},
    {"tree", "生命之树", "自动收集生命结晶"},
    {"dawn", "晨曦回礼", "自动领取晨曦回礼"},
    {"journey", "游历补给", "按时领取免费游历补给"},
    {"achest", "联盟宝箱", "定期领取联盟宝箱与赠礼"},
    {"academy", "战争学院", "自动领取战争学院奖励"},
    {"aincent", "联盟激励", "定期领取联盟活跃激励"},
    {"gifts", "统帅礼包", "自动领取统帅免费礼包"},
    {"bullseye", "正中靶心签到", "自动领取活动签到奖励"},
    {"logingift", "登录好礼", "每日领取右侧登录好礼"},
}};

inline constexpr std::array<TaskRow, 16> SWITCHES = {{
    {"donate", "联盟捐献", "自动执行联盟捐献"},
    {"autojoin", "自动加入集结", "自动管理集结加入，领满后停止"},
    {"pet", "宠物寻宝", "自动领取宠物寻宝奖励并派遣"},
    {"call", "战火的呼唤", "每日领取战火的呼唤奖励（兵营与忠诚令牌）"},
    {"shop", "储值中心宝箱", "每日自动领取储值中心免费宝箱"},
    {"shopbuy", "游荡刷高迁", "每日自动进入商店游荡商人兑换资源并按档位刷高迁（点击文字可设置）"},
    {"bank", "银行存储", "自动存取 1 天期银行宝箱"},
    {"snow", "雪原游历", "次数满后自动游历并领奖"},
    {"arena", "竞技场", "自动完成每日免费竞技场挑战"},
    {"bear", "打熊低保", "活动期间自动参与打熊集结"},
    {"beast", "每日巨兽", "自动完成每日任务中的巨兽集结"},
    {"lab", "炼晶实验室", "每日自动提炼晶石"},
    {"intel", "自动情报", "自动执行情报任务（支持一键情报，点击文字可设置是否一键领取）"},
    {"cave", "地心探险扫荡", "自动扫荡地心探险关卡"},
    {"mining", "采矿", "按采矿设置自动补派矿队"},
    {"train", "士兵训练", "自动领取已完成士兵并训练所选兵种"},
}};

// The built-in tasks, then the switches: 31 rows, no key twice.
inline constexpr std::array<TaskRow, BUILTIN_TASKS.size() + SWITCHES.size()> TASKS = [] {
  std::array<TaskRow, BUILTIN_TASKS.size() + SWITCHES.size()> all{};
  std::size_t i = 0;
  for (const auto& r : BUILTIN_TASKS) all[i++] = r;
  for (const auto& r : SWITCHES) all[i++] = r;
  return all;
}();

inline constexpr std::array<std::string_view, 4> DEFAULT_ON_SWITCHES = {"donate", "cave", "call", "shop"};

inline constexpr double ALLIANCE_SCAN_CYCLE = 43200;
inline constexpr double AUTOJOIN_CYCLE = 28800;

inline constexpr std::array<std::string_view, 3> TROOP_NAMES = {"盾兵", "矛兵", "射手"};
inline constexpr std::array<std::string_view, 3> TRAIN_DEFAULT = {"盾兵", "射手", "矛兵"};
inline constexpr std::array<int, 6> SHOPBUY_TIERS = {0, 50, 100, 200, 300, 500};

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
inline constexpr std::array<SwitchTab, 2> SWITCH_TABS = {{
    {"日常",
     {{{"联盟与日常", {"donate", "autojoin", "pet", "intel", "beast", "cave", "snow", "arena", "lab", ACADEMY_ROW}, 10},
       {"福利领取", {"call", "shop", "bank"}, 3},
       {"商店购买", {"shopbuy"}, 1},
       {"资源与兵营", {"mining", "train"}, 2}}},
     4},
    {"活动", {{{"活动托管", {"bear"}, 1}}}, 1},
}};

// Switch key to the controller operation that opens its settings.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 8> SWITCH_SETTINGS = {{
    {"bear", "_open_bear_settings"},
    {"beast", "_open_beast_settings"},
    {"call", "_popup_call_menu"},
    {"intel", "_popup_intel_menu"},
    {"train", "_popup_train_menu_at"},
    {"mining", "_open_mining_settings"},
    {"autojoin", "_open_autojoin_settings"},
    {"shopbuy", "_open_shopbuy_settings"},
}};

inline constexpr double ROLE_SWITCH_MIN_IDLE = 600;
inline constexpr std::string_view ROLE_CRASH_WARNING = "多号轮流时，仅当前在线角色可检测受袭与撞矿。";

// Standby alarm names that replace the task labels of these keys.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> ALARM_LABELS = {{
    {"all", "全面扫描"},
    {"sidebar", "侧栏复查"},
    {"claim", "探险领取"},
    {"mining", "采矿复查"},
    {"intel", "情报重试"},
    {"autojoin", "自动加入检查"},
}};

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

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 12> DAILY_TASK_HOSTING = {{
    {"竞技场", "arena"},
    {"情报", "intel"},
    {"联盟捐献", "donate"},
    {"招募", "recruit"},
    {"宠物", "pet"},
    {"训练", "train"},
    {"探险", "explore"},
    {"采集", "mining"},
    {"游历", "snow"},
    {"炼晶", "lab"},
    {"战争学院", "academy"},
    {"巨兽", "beast"},
}};

inline constexpr double BEAST_RETRY_FULL = 1800;
inline constexpr double BEAST_RETRY_ERROR = 600;
inline constexpr int DONATION_MIN_REMAINING = 20;

// Run modes the shield guard may interrupt; the shield run and role switches
// are not among them.
inline constexpr std::array<std::string_view, 38> SHIELD_INTERRUPTIBLE = {
    "beast",         "mining",  "intel",    "sidebar",   "daily",  "petskill", "claim",     "journey",
    "supply",        "dawn",    "tree",     "recruit",   "train",  "pet",      "snow",      "call",
    "shop",          "shopbuy", "lab",      "academy",   "achest", "aincent",  "autojoin",  "arena",
    "feast",         "bank",    "bullseye", "logingift", "cave",   "bear",     "bear_prep", "all",
    "alliance_help", "chests",  "donate",   "gifts",     "verify", "explore"};

struct TrainChoice {
  std::string_view label;
  std::string_view troop;
};
inline constexpr std::array<TrainChoice, 3> TRAIN_CHOICES = {{{"盾兵", "盾兵"}, {"弓兵", "射手"}, {"矛兵", "矛兵"}}};

inline constexpr std::array<std::string_view, 7> SCAN_WAKE_SWITCHES = {"donate", "pet",  "snow", "beast",
                                                                       "intel",  "cave", "train"};

}  // namespace frontdesk::hosting
