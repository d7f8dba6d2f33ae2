#include "autopilot/home_in_town.h"
#include "autopilot/session.h"
#include "side_chores/autojoin_dialog.h"

namespace autopilot {

namespace {

constexpr int HOME_PASSES = 7;
constexpr int EXIT_CHECKS = 6;
constexpr FracRegion TOWN_BAND{0.8, 0.9, 1.0, 1.0};
constexpr FracRegion MAP_BAND{0.75, 0.9, 1.0, 1.0};

}  // namespace

bool SessionCore::back_home() {
  if (_home_fresh()) return true;
  auto scope = _recovery();
  return _back_home();
}

bool SessionCore::_back_home() {
  std::string state = "unknown";
  bool closed_autojoin = false;
  OcrLines lines;
  for (int pass = 0; pass < HOME_PASSES; ++pass) {
    if (!alive()) return false;
    auto read = ocr();
    if (!read) return false;
    lines = *read;
    state = _recovery_state(lines);
    if (state == "home") {
      _mark_home(lines);
      return true;
    }
    const bool is_autojoin = side_chores::autojoin_dialog_rows(lines);
    if (!is_autojoin) closed_autojoin = false;
    if (is_sidebar_screen(state)) {
      if (!ch->click(SIDEBAR_CLOSE)) {
        if (alive()) log("队列面板关闭点击未执行");
        return false;
      }
    } else if (arena_page(lines) == "pause") {
      if (!ch->click(ARENA_PAUSE_EXIT)) return false;
    } else if (arena_page(lines) == "result") {
      if (!ch->click(ARENA_RESULT_DISMISS)) return false;
    } else if (state == "welcome_back") {
      if (!_close_welcome_back(lines)) return false;
    } else if (state == "enter_game") {
      if (!_click_enter_game(lines)) return false;
    } else if (state == "liked") {
      if (!_close_liked(lines)) return false;
    } else if (state == "maintenance") {
      log("游戏维护中，本轮不发送输入");
      return false;
    } else if (state == "kicked") {
      if (options.allow_kicked_reconnect) {
        if (_reconnect_kicked(lines)) continue;
        result.kicked_offline = true;
        return false;
      }
      result.kicked_offline = true;
      log("账号在其他设备登录被强制下线，暂不抢登，交由故障自动恢复按设定间隔重连");
      return false;
    } else if (state == "disconnected") {
      if (!_reconnect(lines)) return false;
    } else if (state == "exit_confirm") {
      if (!_cancel_exit_confirm(lines)) {
        if (alive()) log("退出确认框取消点击失败，停止返回操作");
        return false;
      }
      for (int check = 0; check < EXIT_CHECKS; ++check) {
        if (!sleep(0.35)) return false;
        auto after = ocr();
        if (!after) continue;
        const std::string c = classify(*after);
        if (c == "home") {
          _mark_home(*after);
          return true;
        }
        if (c == "exit_confirm" && check == 2) {
          if (!ch->click(BTN_CANCEL_FALLBACK)) return false;
        }
        if (c != "exit_confirm" && c != "unknown") break;
      }
      if (alive()) log("取消退出后未确认主界面，停止重复 ESC");
      return false;
    } else if (is_autojoin) {
      closed_autojoin = !closed_autojoin;
      const bool sent = closed_autojoin ? ch->click(side_chores::autojoin_close_pos(lines)) : ch->key("esc");
      if (!sent) return false;
    } else if (pass == HOME_PASSES - 1) {
      break;
    } else if (!ch->key("esc")) {
      if (alive()) log("返回主界面 ESC 未执行，请检查窗口激活和权限");
      return false;
    }
    sleep(0.5);
  }
  if (alive()) log("没能退回主界面: " + state + "，画面文字：" + summarize(lines));
  return false;
}

bool SessionCore::_ensure_town_view(bool quiet, bool switch_view) {
  if (!switch_view) {
    if (!alive()) return false;
    auto read = ocr();
    if (!read || read->empty()) return false;
    return classify(*read) == "home" && find_text_center(*read, {"野外"}, TOWN_BAND).has_value();
  }
  if (!back_home()) return false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto read = attempt == 0 ? home_lines() : ocr();
    const OcrLines lines = read.value_or(OcrLines{});
    if (auto town = find_text_center(lines, {"城镇"}, TOWN_BAND)) {
      log("状态栏：按钮显示“城镇”，当前在野外，切回城镇");
      if (!ch->click(*town)) return false;
      for (int check = 0; check < 8; ++check) {
        if (!sleep(0.4)) return false;
        auto after = ocr();
        if (after && find_text_center(*after, {"野外"}, TOWN_BAND)) {
          log("状态栏：已确认回到城镇界面");
          return true;
        }
      }
      log("状态栏：点击“城镇”后未确认按钮切换为“野外”");
      return false;
    }
    if (find_text_center(lines, {"野外"}, TOWN_BAND)) {
      if (!quiet) log("状态栏：按钮显示“野外”，当前已在城镇，不切换主地图");
      return true;
    }
    if (attempt < 2 && !sleep(0.4)) return false;
  }
  log("状态栏：多次识别仍未找到城镇/野外切换按钮，停止点击");
  return false;
}

bool home_in_town(SessionCore& s) {
  if (!s.back_home()) return false;
  if (!find_text_center(s.home_lines().value_or(OcrLines{}), {"城镇"}, TOWN_BAND)) return true;
  return s._ensure_town_view(true);
}

bool SessionCore::_ensure_map_view(const std::string& purpose) {
  if (!back_home()) return false;
  OcrLines lines = home_lines().value_or(OcrLines{});
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (find_text_center(lines, {"城镇"}, MAP_BAND)) return true;
    if (auto wild = find_text_center(lines, {"野外"}, MAP_BAND)) {
      if (!ch->click(*wild)) return false;
      for (int check = 0; check < 10; ++check) {
        if (!sleep(0.4)) return false;
        auto after = ocr();
        if (after && find_text_center(*after, {"城镇"}, MAP_BAND)) {
          log(purpose + "：已切到野外界面");
          return true;
        }
      }
      log(purpose + "：点击“野外”后未确认切换");
      return false;
    }
    if (attempt < 2) {
      if (!sleep(0.4)) return false;
      lines = ocr().value_or(OcrLines{});
    }
  }
  log(purpose + "：未找到城镇/野外切换按钮");
  return false;
}

}  // namespace autopilot
