#pragma once
// 托管加项。只在确认对应界面及按钮后操作，坐标均为游戏客户区比例。
// The add-on steps that drive a running hosting session. Each acts only after
// OCR, colour or a template confirmed the screen and the button, never
// repeats a tap whose effect it did not see, and returns (ok, message).

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/geometry.h"
#include "common/ocr_line.h"
#include "autopilot/session.h"
#include "common/task_result.h"

namespace side_chores {

using Session = autopilot::SessionCore;
using BankRun = autopilot::Tallied<autopilot::BankTally>;
using SigninRun = autopilot::Tallied<autopilot::SigninTally>;
using LoginGiftRun = autopilot::Tallied<autopilot::ClaimTally>;
using AutojoinRun = autopilot::Tallied<autopilot::AutojoinTally>;

// Keeps the scene of the first failure of a run; `rows` none: the latest OCR lines.
void capture_session_error(Session& s, const std::optional<common::OcrLines>& rows = std::nullopt);

// ---- value-event page ----------------------------------------------------------
// The entry on the home screen: whole picture first, then two enlarged strips
// of its right edge.
std::optional<common::FracPoint> scan_value_event_entry(Session& s);
// "ready" (the event `name` shows), "absent" (no entry, no such tab) or
// "error" (a step was not confirmed; a stop ends here too).
std::string open_value_event(Session& s, std::string_view name);

// ---- bank ------------------------------------------------------------------------
struct Withdrawal {
  std::optional<common::OcrLines> rows;  // the box ready to store again
  std::string error;
};
Withdrawal bank_withdraw(Session& s, common::FracPoint button);
// Its tally: when to look again, none when no countdown was read.
BankRun bank_deposit(Session& s);

// ---- bullseye sign-in ------------------------------------------------------------
// Its tally: whether it found a day to claim; none: it could not tell.
SigninRun bullseye_signin(Session& s);

// ---- login gift --------------------------------------------------------------------
// (entry, the whole-picture lines of this read).
std::pair<std::optional<common::FracPoint>, common::OcrLines> scan_login_gift_entry(Session& s);
// 每日领取主界面右侧「登录好礼」入口内免费列高亮奖励。
LoginGiftRun claim_login_gift(Session& s);

// ---- cave expedition sweep -----------------------------------------------------
common::TaskResult cave_sweep(Session& s);

// ---- alliance auto-join rally ---------------------------------------------------
struct AutojoinDialog {
  std::optional<common::OcrLines> rows;        // the confirmed dialog
  std::optional<common::OcrLines> rally_rows;  // the rally page its button was found on
  std::string error;
};
AutojoinDialog open_autojoin_dialog(Session& s);
AutojoinRun auto_join_rally(Session& s);

// ---- alliance treasure of the pet map --------------------------------------------
std::optional<common::FracPoint> pet_panel(const common::OcrLines& rows);
bool pet_tab_selected(const Session& s, const common::OcrLines& rows, bool own);
// 已完成寻宝本轮处理后，从地图打开联盟宝藏，先领再分享。
// The allies' shares claimed, then the own chests shared to the end of the list.
bool pet_alliance(Session& s, common::FracPoint entry);

}  // namespace side_chores
