// The coarse screen classifier and the exit-game confirm box test. System
// notices and popups are decided before any page, so a popup over a page is
// named by the popup.

#include <algorithm>
#include <array>

#include "common/text.h"
#include "autopilot/recognition.h"
#include "side_chores/autojoin_dialog.h"

namespace autopilot {

namespace {

using common::contains_any;
using Words = std::initializer_list<std::string_view>;

constexpr std::array<std::string_view, 5> NAV_LABELS = {"探险", "英雄", "背包", "商店", "联盟"};
constexpr std::array<std::string_view, 3> EXIT_KEYWORDS = {"退出游戏", "是否退出", "确定退出"};

template <typename Test>
bool any_row(const OcrRows& rows, Test test) {
  return std::any_of(rows.begin(), rows.end(), test);
}

bool between(double v, double lo, double hi) { return v >= lo && v <= hi; }

std::string joined(const OcrRows& rows, bool (*keep)(const OcrRow&)) {
  std::string out;
  for (const OcrRow& r : rows)
    if (keep(r)) out += r.text;
  return out;
}

bool is_intel(const OcrRows& rows) {
  return any_row(rows, [](const OcrRow& r) { return r.y < 0.08 && common::strip(r.text) == "情报"; }) ||
         any_row(rows, [](const OcrRow& r) {
           return r.x < 0.56 && r.y > 0.84 && common::contains(common::remove_spaces(r.text), "全部执行");
         });
}

bool is_profile(const OcrRows& rows, const std::string& text) {
  if (any_row(rows, [](const OcrRow& r) {
        return r.y < 0.25 && common::contains(common::remove_spaces(r.text), "领主档案");
      }))
    return true;
  return any_row(rows, [](const OcrRow& r) { return r.y > 0.6 && common::contains(r.text, "账号"); }) &&
         any_row(rows, [](const OcrRow& r) { return r.y > 0.6 && common::contains(r.text, "所在王国"); }) &&
         contains_any(text, Words{"玩家名称", "战力", "大熔炉", "个人荣誉", "领主装备"});
}

// Only called once the sidebar's tabs are recognised.
std::string sidebar_kind(const OcrRows& rows) {
  if (any_row(rows, [](const OcrRow& r) { return between(r.y, 0.23, 0.71) && common::contains(r.text, "行军队列"); }))
    return "wild_queue";
  if (!is_three_tab_sidebar(rows)) return "town_queue";
  if (any_row(rows, [](const OcrRow& r) {
        return r.x < 0.6 && between(r.y, 0.66, 0.75) &&
               common::contains(common::remove_spaces(r.text), "完成任务后隐藏");
      }))
    return "daily_queue";
  if (any_row(rows, [](const OcrRow& r) {
        return between(r.x, 0.07, 0.48) && between(r.y, 0.23, 0.69) &&
               contains_any(common::remove_spaces(r.text), DAILY_SIDEBAR_KEYWORDS);
      }))
    return "daily_queue";
  return "town_queue";
}

bool is_home(const OcrRows& rows) {
  std::string bottom = joined(rows, [](const OcrRow& r) { return r.y > 0.9; });
  if (!common::contains(bottom, "野外") && !common::contains(bottom, "城镇")) return false;
  return contains_any(bottom, NAV_LABELS);
}

}  // namespace

bool is_sidebar_screen(std::string_view kind) {
  return std::find(SIDEBAR_SCREENS.begin(), SIDEBAR_SCREENS.end(), kind) != SIDEBAR_SCREENS.end();
}

std::string classify(const common::OcrLines& lines) {
  OcrRows rows = _as_rows(lines);
  std::string text = joined(rows, [](const OcrRow&) { return true; });
  std::string top = joined(rows, [](const OcrRow& r) { return r.y < 0.16; });
  auto has = [&](std::string_view w) { return common::contains(text, w); };

  if (contains_any(text, Words{"服务器维护中", "停服维护", "正在维护中"})) return "maintenance";
  if (contains_any(text, Words{"连接已断开", "网络连接失败", "网络连接异常", "与服务器断开"})) return "disconnected";
  // Before the forced-logout words: the logout notice that offers "进入游戏"
  // is named by its button.
  if (has("进入游戏")) return "enter_game";
  if (has("强制下线")) return "kicked";
  if (has("其他设备登录") || has("异地登录")) return "kicked";
  if (has("登录该角色")) return "role_login";
  if (has("角色管理") && (has("建立新角色") || has("大熔炉"))) return "role_manager";
  if (is_exit_confirm(rows)) return "exit_confirm";
  if (contains_any(text, Words{"您很受欢迎", "很受欢迎", "太棒啦"})) return "liked";
  if (has("欢迎回来") && (has("离线时间") || has("离线收益"))) return "welcome_back";
  if (is_intel(rows)) return "intel";
  if (is_profile(rows, text)) return "profile";
  if (has("分配总览") || has("资源产量")) return "resource";
  if (has_queue_tabs(rows)) return sidebar_kind(rows);
  if (any_row(rows, [](const OcrRow& r) { return between(r.y, 0.15, 0.4) && common::contains(r.text, "挂机收益"); }))
    return "idle_reward";
  if (common::contains(top, "每日任务")) return "daily";
  if (common::contains(top, "下次刷新") && has("一键领取")) return "daily";
  if (common::contains(top, "章节任务")) return "chapter";
  if (common::contains(top, "成长任务")) return "growth";
  if (has("高级招募") && has("史诗招募")) return "recruit";
  if (any_row(rows, [](const OcrRow& r) { return r.y < 0.12 && r.x < 0.4 && common::contains(r.text, "探险"); }))
    return "explore";
  if (is_home(rows)) return "home";
  return "unknown";
}

std::string _strip_non_exit_phrases(std::string_view s) {
  std::string out = common::remove_spaces(s);
  for (std::string_view phrase : NON_EXIT_PHRASES) out = common::replace_all(out, phrase, "");
  return out;
}

bool is_exit_confirm(const common::OcrLines& lines) {
  OcrRows rows = _as_rows(lines);
  if (side_chores::autojoin_dialog_rows(rows)) return false;
  std::string middle;
  for (const OcrRow& r : rows)
    if (between(r.y, 0.2, 0.72)) middle += _strip_non_exit_phrases(r.text);
  if (contains_any(middle, EXIT_KEYWORDS)) return true;
  // Any two-button box with a cancel and a confirm counts, wherever its words
  // stand; the auto-join dialog was told apart above.
  std::string full;
  for (const OcrRow& r : rows) full += _strip_non_exit_phrases(r.text);
  return common::contains(full, "取消") && (common::contains(full, "确定") || common::contains(full, "确认"));
}

}  // namespace autopilot
