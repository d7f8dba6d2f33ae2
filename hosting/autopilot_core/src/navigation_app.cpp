#include <cmath>

#include "autopilot/session.h"
#include "common/clock.h"

namespace autopilot {

common::TaskResult SessionCore::_ensure_app() {
  const std::string expected = options.expect_package.value_or("");
  if (expected.empty() || !ch->has_foreground_package()) return {true, ""};
  auto current = ch->foreground_package();
  if (current && *current == expected) return {true, ""};
  bool stopped_any = false;
  for (const auto& app : options.close_packages) {
    if (app.empty() || app == expected) continue;
    log("App 切换：关闭游戏 App " + app);
    ch->stop_app(app);
    stopped_any = true;
  }
  if (stopped_any) sleep(1.5);
  log("App 切换：前台是 " + (current && !current->empty() ? *current : std::string("未知")) + "，拉起 " + expected);
  if (!ch->launch_app(expected)) return {false, "拉起游戏 App 失败：" + expected + "(可能已卸载)"};
  options._home_at = 0.0;
  options._home_lines.reset();
  result.app_switched = true;
  const double started = common::monotonic();
  int tried = 0;
  while (common::monotonic() - started < APP_LAUNCH_TIMEOUT) {
    if (!sleep(3.0)) return {false, "已停止"};
    auto front = ch->foreground_package();
    if (front && *front != expected) {
      if (tried >= 2) return {false, "游戏 App 没能停留在前台：" + expected};
      ++tried;
      ch->launch_app(expected);
      continue;
    }
    auto lines = ocr();
    if (!lines) continue;
    const std::string kind = classify(*lines);
    if (kind == "home") {
      if (!sleep(1.2)) return {false, "已停止"};
      _mark_home(*lines);
      options._home_at = 0.0;
      const auto secs = static_cast<long long>(std::trunc(common::monotonic() - started));
      log("App 切换完成：" + expected + " 已回到主界面（" + std::to_string(secs) + "秒）");
      return {true, ""};
    }
    if (kind == "enter_game") {
      _click_enter_game(*lines);
      continue;
    }
    if (common::monotonic() - started > 20.0 && back_home()) {
      log("App 切换完成：" + expected + " 已回到主界面");
      return {true, ""};
    }
  }
  return {false, "游戏 App " + expected + " 启动后150秒内没回到主界面"};
}

}  // namespace autopilot
