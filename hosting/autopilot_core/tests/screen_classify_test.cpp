#include <gtest/gtest.h>

#include "autopilot/recognition.h"

namespace autopilot {
namespace {

using common::OcrLines;

struct Case {
  const char* name;
  OcrLines rows;
  const char* kind;
};

// The home screen's bottom bar, for popups shown over it.
const OcrLines HOME_BAR = {{"城镇", 0.9, 0.95}, {"英雄", 0.3, 0.96}, {"联盟", 0.7, 0.96}};
const OcrLines THREE_TABS = {{"城镇", 0.109, 0.211}, {"野外", 0.311, 0.211}, {"日常", 0.517, 0.211}};
const OcrLines TWO_TABS = {{"城镇", 0.168, 0.211}, {"野外", 0.471, 0.211}};

OcrLines with(OcrLines base, const OcrLines& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

const Case KINDS[] = {
    {"maintenance", {{"服务器维护中", 0.5, 0.4}}, "maintenance"},
    {"maintenance, stop notice", {{"停服维护公告", 0.5, 0.3}}, "maintenance"},
    {"disconnected", {{"网络连接异常", 0.5, 0.45}, {"重新连接", 0.5, 0.6}}, "disconnected"},
    {"enter game", {{"进入游戏", 0.5, 0.8}}, "enter_game"},
    {"kicked", {{"您的账号已被强制下线", 0.5, 0.45}}, "kicked"},
    {"kicked elsewhere", {{"账号在其他设备登录", 0.5, 0.45}, {"确定", 0.5, 0.6}}, "kicked"},
    {"kicked remote login", {{"异地登录", 0.5, 0.45}}, "kicked"},
    {"role login", {{"是否登录该角色", 0.5, 0.45}, {"取消", 0.3, 0.6}, {"确定", 0.7, 0.6}}, "role_login"},
    {"role manager", {{"角色管理", 0.5, 0.05}, {"建立新角色", 0.5, 0.8}}, "role_manager"},
    {"exit confirm", {{"是否退出游戏？", 0.5, 0.45}}, "exit_confirm"},
    {"liked", {{"您很受欢迎", 0.5, 0.4}, {"太棒啦", 0.5, 0.7}}, "liked"},
    {"welcome back", {{"欢迎回来", 0.5, 0.25}, {"离线时间 8小时", 0.5, 0.35}}, "welcome_back"},
    {"intel title", {{"情报", 0.5, 0.05}}, "intel"},
    {"intel execute all", {{"全部 执行", 0.5, 0.9}}, "intel"},
    {"profile title", {{"领主 档案", 0.5, 0.1}}, "profile"},
    {"profile fields", {{"账号:123", 0.3, 0.7}, {"所在王国#812", 0.6, 0.7}, {"战力 1.2M", 0.5, 0.3}}, "profile"},
    {"resource", {{"资源产量", 0.4, 0.25}}, "resource"},
    {"resource allocation", {{"分配总览", 0.4, 0.1}}, "resource"},
    {"wild queue", with(THREE_TABS, {{"行军队列", 0.3, 0.5}}), "wild_queue"},
    {"town queue, two tabs", TWO_TABS, "town_queue"},
    {"town queue, three tabs", with(THREE_TABS, {{"建筑队列", 0.2, 0.4}}), "town_queue"},
    {"daily queue by marker", with(THREE_TABS, {{"完成任务后隐藏", 0.3, 0.7}}), "daily_queue"},
    {"daily queue by entry", with(THREE_TABS, {{"竞技场", 0.2, 0.4}}), "daily_queue"},
    {"idle reward", {{"挂机收益", 0.5, 0.3}}, "idle_reward"},
    {"daily", {{"每日任务", 0.5, 0.05}}, "daily"},
    {"daily by refresh", {{"下次刷新 12:00:00", 0.5, 0.1}, {"一键领取", 0.5, 0.9}}, "daily"},
    {"chapter", {{"章节任务", 0.3, 0.05}}, "chapter"},
    {"growth", {{"成长任务", 0.6, 0.05}}, "growth"},
    {"recruit", {{"高级招募", 0.3, 0.5}, {"史诗招募", 0.7, 0.5}}, "recruit"},
    {"explore", {{"探险", 0.3, 0.05}}, "explore"},
    {"home", {{"城镇", 0.9, 0.95}, {"英雄", 0.3, 0.95}}, "home"},
    {"home on the map", {{"野外", 0.9, 0.95}, {"背包", 0.5, 0.96}}, "home"},
    {"nothing read", {}, "unknown"},
    {"other page", {{"建筑升级", 0.5, 0.3}}, "unknown"},
};

TEST(Classify, NamesEachScreenKind) {
  for (const Case& c : KINDS) EXPECT_EQ(classify(c.rows), c.kind) << c.name;
}

const Case PRECEDENCE[] = {
    // Notices before everything.
    {"maintenance beats enter game", {{"服务器维护中", 0.5, 0.4}, {"进入游戏", 0.5, 0.8}}, "maintenance"},
    {"disconnected beats enter game", {{"网络连接失败", 0.5, 0.4}, {"进入游戏", 0.5, 0.8}}, "disconnected"},
    // Kept as documented: a forced-logout notice that offers "进入游戏" is enter_game.
    {"logout elsewhere with enter game", {{"其他设备登录", 0.5, 0.4}, {"进入游戏", 0.5, 0.8}}, "enter_game"},
    {"forced offline with enter game", {{"强制下线", 0.5, 0.4}, {"进入游戏", 0.5, 0.8}}, "enter_game"},
    {"role manager needs a second word", {{"角色管理", 0.5, 0.05}}, "unknown"},
    {"role manager with furnace anywhere", {{"角色管理", 0.5, 0.05}, {"大熔炉30", 0.2, 0.5}}, "role_manager"},
    {"role login beats exit buttons", {{"登录该角色", 0.5, 0.4}, {"取消", 0.3, 0.6}, {"确认", 0.7, 0.6}}, "role_login"},
    {"exit confirm over home", with(HOME_BAR, {{"退出游戏", 0.5, 0.45}}), "exit_confirm"},
    {"exit confirm beats liked", {{"确定退出", 0.5, 0.45}, {"太棒啦", 0.5, 0.7}}, "exit_confirm"},
    {"liked over home", with(HOME_BAR, {{"您很受欢迎", 0.5, 0.4}}), "liked"},
    {"liked beats welcome back", {{"很受欢迎", 0.5, 0.3}, {"欢迎回来", 0.5, 0.4}, {"离线收益", 0.5, 0.5}}, "liked"},
    {"welcome back split over rows",
     {{"欢迎", 0.4, 0.25}, {"回来", 0.6, 0.25}, {"离线收益", 0.5, 0.4}},
     "welcome_back"},
    {"welcome back needs offline words", with(HOME_BAR, {{"欢迎回来", 0.5, 0.25}}), "home"},
    {"welcome back over sidebar", with(TWO_TABS, {{"欢迎回来", 0.5, 0.3}, {"离线时间", 0.5, 0.4}}), "welcome_back"},
    // Intel.
    {"intel title at y 0.08", {{"情报", 0.5, 0.08}}, "unknown"},
    {"intel title with more text", {{"情报中心", 0.5, 0.05}}, "unknown"},
    {"intel title trimmed", {{" 情报\u3000", 0.5, 0.05}}, "intel"},
    {"execute all at x 0.56", {{"全部执行", 0.56, 0.9}}, "unknown"},
    {"intel beats sidebar", with(TWO_TABS, {{"情报", 0.5, 0.05}}), "intel"},
    // Profile.
    {"profile title at y 0.25", {{"领主档案", 0.5, 0.25}}, "unknown"},
    {"profile fields without profile words", {{"账号:123", 0.3, 0.7}, {"所在王国#812", 0.6, 0.7}}, "unknown"},
    {"profile fields too high", {{"账号", 0.3, 0.6}, {"所在王国", 0.6, 0.7}, {"战力", 0.5, 0.3}}, "unknown"},
    {"resource beats sidebar", with(TWO_TABS, {{"资源产量", 0.5, 0.3}}), "resource"},
    // Sidebar.
    {"march queue beats daily words", with(THREE_TABS, {{"行军队列", 0.3, 0.5}, {"竞技场", 0.2, 0.4}}), "wild_queue"},
    {"march queue at y 0.72", with(THREE_TABS, {{"行军队列", 0.3, 0.72}}), "town_queue"},
    {"march queue at y 0.23", with(TWO_TABS, {{"行军队列", 0.3, 0.23}}), "wild_queue"},
    {"two tabs, daily words", with(TWO_TABS, {{"竞技场", 0.2, 0.4}}), "town_queue"},
    {"daily entry at x 0.5", with(THREE_TABS, {{"竞技场", 0.5, 0.4}}), "town_queue"},
    {"daily entry at x 0.07", with(THREE_TABS, {{"竞技场", 0.07, 0.4}}), "daily_queue"},
    {"daily entry at x 0.48", with(THREE_TABS, {{"竞技场", 0.48, 0.4}}), "daily_queue"},
    {"daily entry at y 0.23", with(THREE_TABS, {{"竞技场", 0.2, 0.23}}), "daily_queue"},
    {"daily entry at y 0.69", with(THREE_TABS, {{"竞技场", 0.2, 0.69}}), "daily_queue"},
    {"daily entry with spaces", with(THREE_TABS, {{"生命 之树", 0.2, 0.5}}), "daily_queue"},
    {"idle income entry stays sidebar", with(THREE_TABS, {{"探险挂机收益", 0.2, 0.3}}), "daily_queue"},
    {"sidebar over home bar", with(HOME_BAR, TWO_TABS), "town_queue"},
    // Pages.
    {"idle reward at y 0.15", {{"挂机收益", 0.5, 0.15}}, "idle_reward"},
    {"idle reward at y 0.4", {{"挂机收益", 0.5, 0.4}}, "idle_reward"},
    {"idle reward at y 0.41", {{"挂机收益", 0.5, 0.41}}, "unknown"},
    {"daily title at y 0.16", {{"每日任务", 0.5, 0.16}}, "unknown"},
    {"refresh without claim all", {{"下次刷新", 0.5, 0.1}}, "unknown"},
    {"daily title split over rows", {{"每日", 0.4, 0.05}, {"任务", 0.6, 0.05}}, "daily"},
    {"senior recruit alone", {{"高级招募", 0.3, 0.5}}, "unknown"},
    {"explore at x 0.4", {{"探险", 0.4, 0.05}}, "unknown"},
    {"explore at y 0.12", {{"探险", 0.3, 0.12}}, "unknown"},
    {"bottom bar explore is no page", {{"探险", 0.1, 0.95}, {"城镇", 0.9, 0.95}}, "home"},
    // Home.
    {"toggle alone", {{"城镇", 0.9, 0.95}}, "unknown"},
    {"labels without toggle", {{"探险", 0.1, 0.95}, {"英雄", 0.3, 0.95}}, "unknown"},
    {"bottom band starts above 0.9", {{"城镇", 0.9, 0.9}, {"英雄", 0.3, 0.95}}, "unknown"},
    {"toggle split over rows", {{"城", 0.85, 0.95}, {"镇", 0.9, 0.95}, {"商店", 0.5, 0.95}}, "home"},
};

TEST(Classify, DecidesByPrecedenceAndBands) {
  for (const Case& c : PRECEDENCE) EXPECT_EQ(classify(c.rows), c.kind) << c.name;
}

TEST(Classify, SidebarKindsAreTheSidebarScreens) {
  for (const Case& c : KINDS) {
    std::string kind = classify(c.rows);
    EXPECT_EQ(is_sidebar_screen(kind), kind.ends_with("_queue")) << c.name;
  }
  EXPECT_FALSE(is_sidebar_screen("home"));
  EXPECT_TRUE(is_sidebar_screen("daily_queue"));
}

struct ExitCase {
  const char* name;
  OcrLines rows;
  bool exit;
};

const OcrLines AUTOJOIN = {{"自动加入", 0.5, 0.11}, {"加入兵力", 0.3, 0.5}};

TEST(IsExitConfirm, KeywordsInTheMiddleOrBothButtons) {
  const ExitCase cases[] = {
      {"no lines", {}, false},
      {"question alone", {{"是否退出", 0.5, 0.45}}, true},
      {"keyword with a space", {{"确定 退出", 0.5, 0.45}}, true},
      {"keyword split over rows", {{"退出", 0.4, 0.45}, {"游戏", 0.6, 0.45}}, true},
      {"band top bound", {{"退出游戏", 0.5, 0.2}}, true},
      {"band bottom bound", {{"退出游戏", 0.5, 0.72}}, true},
      {"keyword above the band", {{"退出游戏", 0.5, 0.19}}, false},
      {"keyword above the band with buttons", {{"退出游戏", 0.5, 0.19}, {"取消", 0.3, 0.6}, {"确定", 0.7, 0.6}}, true},
      {"after-exit notice", {{"退出游戏后奖励将保留", 0.5, 0.45}}, false},
      {"only-on-exit notice", {{"仅在退出游戏时生效", 0.5, 0.45}}, false},
      {"only-on-exit notice with buttons",
       {{"仅在退出游戏时生效", 0.5, 0.45}, {"取消", 0.3, 0.6}, {"确认", 0.7, 0.6}},
       true},
      // Kept as documented: any cancel plus confirm reads as the exit box.
      {"cancel and confirm anywhere", {{"取消", 0.3, 0.95}, {"确认", 0.7, 0.05}}, true},
      {"cancel alone", {{"取消", 0.3, 0.6}}, false},
      {"confirm words without cancel", {{"确定", 0.3, 0.6}, {"确认", 0.7, 0.6}}, false},
      {"auto-join with buttons", with(AUTOJOIN, {{"取消", 0.3, 0.85}, {"确定", 0.7, 0.85}}), false},
      {"auto-join with exit word", with(AUTOJOIN, {{"退出游戏", 0.5, 0.45}}), false},
  };
  for (const ExitCase& c : cases) EXPECT_EQ(is_exit_confirm(c.rows), c.exit) << c.name;
}

TEST(StripNonExitPhrases, RemovesSpacesThenPhrases) {
  EXPECT_EQ(_strip_non_exit_phrases(""), "");
  EXPECT_EQ(_strip_non_exit_phrases(" 退出 游戏\u3000后，奖励保留"), "，奖励保留");
  EXPECT_EQ(_strip_non_exit_phrases("仅在退出游戏时"), "时");
  EXPECT_EQ(_strip_non_exit_phrases("仅在退出时 仅在退出"), "时");
  EXPECT_EQ(_strip_non_exit_phrases("是否退出游戏"), "是否退出游戏");
}

}  // namespace
}  // namespace autopilot
