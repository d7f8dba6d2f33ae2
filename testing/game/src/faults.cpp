// Faults on demand: an event notice over the page, the connection lost, the
// login screen after the game restarted.

#include "game_parts.h"

namespace simgame {

void install_faults(Builder& b) {
  b.page("fault:popup", {{"活动公告", {0.5, 0.3}, 24}, {"冰原节庆典开启", {0.5, 0.42}}, {"返回键关闭", {0.5, 0.6}}}, {},
         POPUP);
  b.back("fault:popup", "home", [](GameState& g) {
    g.count("popups_closed");
    return true;
  });

  b.page("fault:offline", {{"网络连接异常", {0.5, 0.42}, 24}, {"重新连接", {0.5, 0.62}}}, {}, POPUP);
  b.tap("fault:offline", around({0.5, 0.62}, 0.24, 0.05), "home", {}, [](GameState& g) { g.count("reconnected"); });

  b.page("fault:login", {{"无尽冬日", {0.5, 0.3}, 30}, {"进入游戏", {0.5, 0.8}, 24}}, {}, Color(90, 60, 40));
  b.tap("fault:login", around({0.5, 0.8}, 0.3, 0.06), "welcome", {}, [](GameState& g) { g.count("logins"); });
}

}  // namespace simgame
