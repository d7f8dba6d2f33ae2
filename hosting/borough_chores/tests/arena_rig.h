#pragma once
// The arena as a screen script: the sidebar entry, the arena home page, the
// challenge lists with their remaining counts and one fight per list (squad
// page, battle, result), each leading to the next list.

#include <string>
#include <vector>

#include "borough_rig.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace borough_chores::test {

using M = BoroughChoresMixin;

inline const OcrLines ARENA_HOME = {{"万国竞技场", 0.5, 0.05}, {"100.0万", 0.4, 0.82}, {"挑战", 0.5, 0.93}};
inline const OcrLines SQUAD = {{"小队设置", 0.5, 0.1}, {"一键上阵", 0.25, 0.938}, {"战斗", 0.735, 0.938}};
inline const OcrLines BATTLE = {{"自动", 0.9, 0.1}, {"2x", 0.9, 0.15}};
inline const OcrLines WON = {{"胜利", 0.5, 0.3}, {"点击任意位置退出", 0.5, 0.9}};
inline const FracPoint CHEST_AT{0.12, 0.76};
inline const FracPoint REFRESH_AT{0.7, 0.82};
inline const FracPoint HOME_CHALLENGE{0.5, 0.93};

// Opponents' power texts at 0.3, 0.4, ... of the list.
inline double opp_y(std::size_t i) { return 0.3 + 0.1 * static_cast<double>(i); }
inline FracPoint fight_button(std::size_t i) {
  return {autopilot::ARENA_FIGHT_X, opp_y(i) + autopilot::ARENA_FIGHT_DY};
}

// The challenge list: own power 100万, the opponents, the free refresh, the
// remaining count and the chest at `done`/5.
inline OcrLines arena_list(int remaining, const std::vector<std::string>& powers, bool refresh = false, int done = -1) {
  OcrLines l = {{"挑战列表", 0.5, 0.1}, {"我的实力", 0.2, 0.2}, {"100.0万", 0.35, 0.2}};
  for (std::size_t i = 0; i < powers.size(); ++i) l.push_back({powers[i], 0.4, opp_y(i)});
  if (refresh) l.push_back({"免费刷新", REFRESH_AT.x, REFRESH_AT.y});
  l.push_back({"剩余挑战次数：" + std::to_string(remaining), 0.5, 0.9});
  const int chest = done < 0 ? 5 - remaining : done;
  l.push_back({"每日挑战 " + std::to_string(chest < 0 ? 0 : chest) + "/5", 0.12, 0.8});
  return l;
}

inline const std::vector<std::string> POWERS = {"120.0万", "90.0万", "130.0万", "95.0万", "140.0万"};

struct ArenaRig : BoroughRig {
  testkit::TempDir tmp;
  testkit::ScopedEnv env{"LOCALAPPDATA", tmp.path().string()};
  std::vector<std::string> screens;

  ArenaRig() {
    script.screen("arena", ARENA_HOME);
    script.screen("reward", {{"恭喜获得", 0.5, 0.3}, {"点击空白处关闭", 0.5, 0.85}});
    script.on_tap("reward", near(M::ARENA_CHEST_CLOSE), "list:0");
    script.screen("home", autopilot::test::home_rows());
    back_to_home("arena");
    back_to_home("reward");
  }
  void back_to_home(const std::string& from) { script.on_key(from, "esc", "home"); }
  // The sidebar entry with `status`, its tap leading to `to`.
  void entry(const std::string& status, const std::string& to = "arena") {
    sidebar({{"竞技场", 0.3, 0.4}, {status, 0.3, 0.42}});
    on_entry("side", 0.4, to);
  }
  // A list screen "list:<name>", left by the back key.
  void list(const std::string& name, const OcrLines& lines) {
    script.screen("list:" + name, lines);
    back_to_home("list:" + name);
  }
  // One fight from list `from` on opponent `i`, its dismissal leading to `to`;
  // the back key in the battle leads to `esc_to` (the result by default).
  void fight(const std::string& from, std::size_t i, const std::string& to, const OcrLines& result = WON,
             const std::string& esc_to = "") {
    const std::string team = "team:" + from, battle = "battle:" + from, res = "result:" + from;
    script.screen(team, SQUAD);
    script.screen(battle, BATTLE);
    script.screen(res, result);
    script.on_tap("list:" + from, near(fight_button(i)), team);
    script.on_tap(team, near(autopilot::ARENA_BATTLE), battle);
    script.on_key(battle, "esc", esc_to.empty() ? res : esc_to);
    script.on_tap(res, near(autopilot::ARENA_RESULT_DISMISS), to);
    back_to_home(team);
  }
  // Lists "list:<r>" counting down from `remaining`, each fought on opponent `i`.
  void countdown(int remaining, const std::vector<std::string>& powers, std::size_t i) {
    for (int r = remaining; r >= 0; --r) {
      list(std::to_string(r), arena_list(r, powers));
      if (r > 0) fight(std::to_string(r), i, "list:" + std::to_string(r - 1));
    }
    script.on_tap("list:0", near(CHEST_AT), "reward");
  }
  bool entered(const std::string& name) const {
    for (const auto& h : script.history())
      if (h == name) return true;
    return false;
  }
};

}  // namespace borough_chores::test
