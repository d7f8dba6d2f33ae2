#include <array>
#include <string_view>

#include "autopilot/session.h"
#include "common/text.h"
#include "side_chores/autojoin_dialog.h"

namespace autopilot {

namespace {

constexpr std::array<std::string_view, 3> RECONNECT_WORDS = {"重新连接", "重连", "重试"};
constexpr int KICKED_PASSES = 20;

std::optional<FracPoint> reconnect_button(const OcrLines& lines) {
  for (const auto& row : _as_rows(lines)) {
    const std::string t = common::strip(row.text);
    bool word = false;
    for (auto w : RECONNECT_WORDS) word = word || t == w;
    if (word && row.x > 0.15 && row.x < 0.85 && row.y > 0.35 && row.y < 0.88) return FracPoint{row.x, row.y};
  }
  return std::nullopt;
}

}  // namespace

std::string SessionCore::_recovery_state(const OcrLines& lines) {
  if (lines.empty() && _visual_cancel) {
    log("OCR无文字，但检测到双按钮确认弹窗，尝试左侧取消");
    return "exit_confirm";
  }
  return classify(lines);
}

bool SessionCore::_close_welcome_back(const OcrLines& lines) {
  auto pos = find_text_center(lines, {"确定"}, {0.25, 0.7, 0.75, 0.9});
  log("清理弹窗：欢迎回来(离线收益)，点「确定」");
  return ch->click(pos.value_or(BTN_WELCOME_OK));
}

bool SessionCore::_close_liked(const OcrLines& lines) {
  auto pos = find_text_center(lines, {"太棒啦", "太棒"}, {0.2, 0.5, 0.8, 0.8});
  log("清理弹窗：点赞通知，点「太棒啦」");
  const bool ok = ch->click(pos.value_or(BTN_LIKED_OK));
  sleep(0.8);
  return ok;
}

bool SessionCore::_click_enter_game(const OcrLines& lines) {
  auto pos = find_text_center(lines, {"进入游戏"});
  if (!pos) return false;
  log("登录提示：点「进入游戏」");
  const bool ok = ch->click(*pos);
  sleep(1.5);
  return ok;
}

bool SessionCore::_cancel_exit_confirm(const OcrLines& lines) {
  auto pos = find_text_center(lines, {"取消"});
  if (!pos) pos = (lines.empty() && _visual_cancel) ? *_visual_cancel : BTN_CANCEL_FALLBACK;
  log("发现「退出游戏」确认框，点「取消」");
  const bool ok = ch->click(*pos);
  sleep(0.5);
  return ok;
}

bool SessionCore::_reconnect(const OcrLines& lines) {
  if (_reconnect_tried) return false;
  auto pos = reconnect_button(lines);
  _reconnect_tried = true;
  if (!pos || !alive()) return false;
  log("网络断开，尝试重新连接");
  if (!ch->click(*pos)) return false;
  return sleep(2.0);
}

bool SessionCore::_reconnect_kicked(const OcrLines& lines) {
  if (_kicked_reconnect_tried) return false;
  auto pos = reconnect_button(lines);
  _kicked_reconnect_tried = true;
  if (!pos || !alive()) return false;
  log("顶号故障恢复：点击「重新连接」尝试重新登录");
  if (!ch->click(*pos)) return false;
  if (!sleep(2.0)) return false;
  int unnamed = 0;
  for (int pass = 0; pass < KICKED_PASSES; ++pass) {
    if (!alive()) return false;
    auto read = ocr();
    if (!read) return false;
    if (read->empty()) {
      unnamed = 0;
      if (!sleep(1.0)) return false;
      continue;
    }
    const std::string state = _recovery_state(*read);
    if (state == "home") {
      _mark_home(*read);
      return true;
    }
    if (state == "enter_game") {
      unnamed = 0;
      _click_enter_game(*read);
    } else if (state == "welcome_back") {
      unnamed = 0;
      _close_welcome_back(*read);
      if (!sleep(0.6)) return false;
    } else if (state == "liked") {
      unnamed = 0;
      _close_liked(*read);
    } else if (state == "kicked" || state == "disconnected") {
      unnamed = 0;
      if (!sleep(1.0)) return false;
    } else if (state != "unknown") {
      return true;
    } else {
      ++unnamed;
      if (unnamed >= 3 || read->size() >= 3) return true;
      if (!sleep(1.0)) return false;
    }
  }
  return false;
}

void SessionCore::_capture_error_snapshot(const std::optional<OcrLines>& lines) {
  if (!_last_frame || _last_frame->empty()) return;
  OcrLines kept = lines ? *lines : _last_ocr_lines.value_or(OcrLines{});
  result._error_snapshot = ErrorSnapshot{*_last_frame, std::move(kept)};
}

common::TaskResult SessionCore::dismiss_popups() {
  auto scope = _recovery();
  return _dismiss_popups();
}

common::TaskResult SessionCore::_dismiss_popups() {
  OcrLines last;
  // Home reached after the back key closed what stood above it: "no ESC
  // needed" would be untrue there.
  bool esc_sent = false;
  for (int pass = 0; pass < MAX_ESC; ++pass) {
    if (!alive()) return {false, "已停止"};
    auto read = ocr();
    if (!read) return {false, "截图失败, 找不到模拟器窗口"};
    last = *read;
    const std::string state = _recovery_state(last);
    if (state == "home") return {true, esc_sent ? "已确认回到玩家主界面" : "已在玩家主界面，无需按 ESC"};
    if (state == "exit_confirm") {
      if (!_cancel_exit_confirm(last)) return {false, "退出确认框取消点击未执行，请检查窗口激活和权限"};
      if (back_home()) return {true, "已确认回到玩家主界面"};
      return {false, "取消退出后仍未确认主界面"};
    }
    if (state == "maintenance") return {false, "游戏维护中，等待下次重试"};
    if (state == "kicked") {
      if (options.allow_kicked_reconnect) {
        if (_reconnect_kicked(last)) continue;
        result.kicked_offline = true;
        return {false, "账号在其他设备登录，重连未恢复"};
      }
      result.kicked_offline = true;
      log("账号在其他设备登录被强制下线，暂不抢登，交由故障自动恢复按设定间隔重连");
      return {false, "账号在其他设备登录，已被强制下线"};
    }
    if (state == "disconnected") {
      if (_reconnect(last)) continue;
      return {false, "连接未恢复，等待下次重试"};
    }
    bool sent = false;
    if (state == "welcome_back") {
      sent = _close_welcome_back(last);
    } else if (state == "enter_game") {
      sent = _click_enter_game(last);
    } else if (state == "liked") {
      sent = _close_liked(last);
    } else if (arena_page(last) == "pause") {
      sent = ch->click(ARENA_PAUSE_EXIT);
    } else if (arena_page(last) == "result") {
      sent = ch->click(ARENA_RESULT_DISMISS);
    } else if (is_sidebar_screen(classify(last))) {
      sent = ch->click(SIDEBAR_CLOSE);
    } else if (side_chores::autojoin_dialog_rows(last)) {
      sent = ch->click(side_chores::autojoin_close_pos(last));
    } else {
      sent = ch->key("esc");
      esc_sent = esc_sent || sent;
    }
    if (!sent) {
      if (!alive()) return {false, "已停止"};
      return {false, "返回主界面输入未执行，请检查窗口激活和权限"};
    }
    sleep(0.45);
  }
  return {false, "清理弹窗 " + std::to_string(MAX_ESC) + " 轮仍未确认主界面，最后识别=" + classify(last) +
                     "，画面文字：" + summarize(last)};
}

}  // namespace autopilot
