// The pages of the account's status: the welcome-back popup, the lord
// profile, the resource overview and the task page with its daily tab.

#include <algorithm>

#include "game_parts.h"

namespace simgame {

namespace {

const FracRegion DAILY_CLAIM{0.38, 0.78, 0.62, 0.83};

}  // namespace

void install_profile(Builder& b) {
  b.page("profile", {{"领主档案", {0.5, 0.05}}, {"玩家名称", {0.3, 0.15}}, {"设置", {0.866, 0.962}}},
         [](GameState& g, common::Frame& f) {
           GameOptions o = g.options;
           if (g.profile_source) g.profile_source(o);
           draw(f, {{o.name, {0.5, 0.2}},
                    {"账号:" + o.account, {0.5, 0.25}},
                    {"战力 " + o.power, {0.4, 0.72}},
                    {"所在王国: " + o.kingdom, {0.5, 0.85}}});
           // The fire crystal's red badge with its level.
           testkit::fill(f, {0.76, 0.725, 0.84, 0.765}, Color(30, 30, 210));
           testkit::text(f, std::to_string(o.fire_crystal), {0.8, 0.745}, 20, WHITE);
         });
}

void install_status_pages(Builder& b) {
  b.page("welcome", {{"欢迎回来", {0.5, 0.3}}, {"离线收益", {0.5, 0.4}}, {"确定", {0.5, 0.8}}}, {}, POPUP);
  b.tap("welcome", {0.4, 0.76, 0.6, 0.84}, "home");
  b.back("welcome", "home");

  install_profile(b);
  b.back("profile", "home");

  b.page("res", {{"资源产量", {0.4, 0.25}}, {"12345", {0.7, 0.40}}, {"+1.2K/小时", {0.436, 0.44}}});
  b.tap("res", {0.94, 0.26, 0.98, 0.3}, "home");
  b.back("res", "home");

  // The task page opens on its daily tab: the day's cards, the one-tap claim
  // while a card's reward waits, and the progress of the day.
  b.page("daily", {{"每日任务", {0.5, 0.05}}, {"章节任务", {0.17, 0.886}}, {"每日任务", {0.831, 0.886}}},
         [](GameState& g, common::Frame& f) {
           const bool waiting = g.get("daily_reward") > 0;
           // The day's points stand alone at the left, under their label;
           // the chests' marks would follow them to the right.
           draw(f, {{"下次刷新 12:00:00", {0.5, 0.12}},
                    {"活跃度", {0.1, 0.2}},
                    {std::to_string(static_cast<int>(g.get("daily_points"))), {0.1, 0.26}},
                    {"巨兽集结(" + std::to_string(std::min(2, static_cast<int>(g.get("beast_today")))) + "/2)",
                     {0.3, 0.42}},
                    {g.get("beast_today") >= 2 ? "已完成" : "前往", {0.85, 0.47}},
                    {"采集资源(3/3)", {0.3, 0.55}},
                    {waiting ? "领取" : "已完成", {0.85, 0.6}}});
           if (waiting) {
             testkit::fill(f, DAILY_CLAIM, Color(60, 170, 60));
             testkit::text(f, "一键领取", {0.5, 0.805}, LABEL_PX, WHITE);
           }
         });
  b.back("daily", "home");
  b.tap("daily", {0.93, 0.08, 0.98, 0.12}, "home");
  b.tap("daily", DAILY_CLAIM, "daily:reward", [](GameState& g) { return g.get("daily_reward") > 0; });
  b.page("daily:reward", reward_layer("活跃度 +20"), {}, POPUP);
  b.entered("daily:reward", [](GameState& g) {
    if (g.n("daily_reward") <= 0) return;
    g.n("daily_reward") = 0;
    g.n("daily_points") += 20;
    g.count("daily");
  });
  b.tap("daily:reward", {0, 0, 1, 1}, "daily");
  b.back("daily:reward", "daily");
}

}  // namespace simgame
