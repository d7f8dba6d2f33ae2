// Small chances the town HUD offers while the scan stands on it anyway: the
// arriving survivors and the alliance-help handshake.

#include "autopilot/session.h"
#include "side_chores/town_hud.h"

namespace autopilot {

std::pair<bool, bool> SessionCore::_handle_survivors(const std::optional<common::Frame>& frame) {
  const auto survivors = side_chores::town_opportunity(frame, "survivors");
  if (!survivors) return {alive(), false};
  if (!ch->click(*survivors)) return {alive(), false};
  const auto rows = side_chores::read_until(
      *this, [](const OcrLines& r) { return side_chores::survivor_welcome_button(r); }, 5);
  const auto welcome = side_chores::survivor_welcome_button(rows);
  if (welcome && alive() && ch->click(*welcome)) {
    log("幸存者抵达：已点击欢迎新成员");
    sleep(1.0);
  }
  if (!_ensure_town_view()) return {false, true};
  return {alive(), true};
}

bool SessionCore::_help_from_town_frame(const std::optional<common::Frame>& frame) {
  const auto help_pos = side_chores::town_opportunity(frame, "alliance_help");
  if (!help_pos) return false;
  if (!alive()) return false;
  if (!ch->click(*help_pos)) return false;
  log("联盟帮助：已点击握手");
  sleep(0.4);
  return true;
}

bool SessionCore::_check_town_opportunities() {
  if (!alive()) return false;
  std::optional<common::Frame> frame = ch->grab();
  const auto [ok, handled] = _handle_survivors(frame);
  if (!ok) return false;
  if (handled) frame = ch->grab();
  _help_from_town_frame(frame);
  return alive();
}

// Off the town screen is a normal place for an idle account: the help is
// only looked for where it shows, and the run never fails.
std::string SessionCore::_scan_alliance_help() {
  if (!_ensure_town_view(true, false)) return "联盟帮助：当前不在城镇主界面，本轮跳过";
  if (alive() && _help_from_town_frame(ch->grab())) return "联盟帮助：已点击握手";
  return "联盟帮助：本轮未点击握手";
}

}  // namespace autopilot
