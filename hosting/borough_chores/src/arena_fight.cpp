// One arena fight from the challenge list and the way back to the list when a
// fight did not end there.

#include <algorithm>
#include <string>

#include "autopilot/feature_pages.h"
#include "autopilot/feature_pages_arena.h"
#include "autopilot/recognition.h"
#include "borough_chores/borough_mixin.h"
#include "common/clock.h"
#include "common/text.h"

namespace borough_chores {

namespace {

constexpr FracRegion AUTO_TEAM_REGION{0.0, 0.85, 0.5, 1.0};
constexpr FracRegion BATTLE_REGION{0.5, 0.85, 1.0, 1.0};
constexpr FracRegion PAUSE_EXIT_REGION{0.15, 0.4, 0.5, 0.65};
constexpr double PAUSE_EXIT_UP = 0.07;

using common::joined;

}  // namespace

std::string BoroughChoresMixin::_arena_outcome(const OcrLines& lines) {
  const std::string text = joined(lines);
  if (common::contains(text, "胜利")) return "胜利";
  if (common::contains(text, "失败")) return "失败";
  return "";
}

BoroughChoresMixin::ArenaPoll BoroughChoresMixin::_arena_wait(const std::set<std::string>& wants, double timeout) {
  const double deadline = common::monotonic() + timeout;
  ArenaPoll poll;
  while (alive() && common::monotonic() < deadline) {
    poll.lines = ocr();
    poll.page = autopilot::arena_page(poll.lines.value_or(OcrLines{}));
    if (poll.page && wants.count(*poll.page)) return poll;
    if (!sleep(0.35)) break;
  }
  return poll;
}

std::optional<std::string> BoroughChoresMixin::_arena_fight(const autopilot::ArenaOpponent& opponent) {
  if (!ch->click({autopilot::ARENA_FIGHT_X, opponent.y + autopilot::ARENA_FIGHT_DY})) return std::nullopt;
  const ArenaPoll team = _arena_wait({"team"}, 5.0);
  if (team.page != std::optional<std::string>("team")) {
    _save_arena_snapshot("点对手后没进小队设置");
    return std::nullopt;
  }
  const OcrLines& squad = *team.lines;
  const FracPoint auto_at =
      autopilot::find_text_center(squad, {"一键上阵"}, AUTO_TEAM_REGION).value_or(autopilot::ARENA_AUTO_TEAM);
  if (!ch->click(auto_at) || !settle(1.0)) return std::nullopt;
  const FracPoint battle_at =
      autopilot::find_text_center(squad, {"战斗"}, BATTLE_REGION).value_or(autopilot::ARENA_BATTLE);
  if (!ch->click(battle_at)) return std::nullopt;

  std::optional<double> started;
  std::optional<OcrLines> result_lines;
  for (int i = 0; i < 20 && !started && !result_lines; ++i) {
    if (!sleep(0.5)) return std::nullopt;
    OcrLines lines = ocr().value_or(OcrLines{});
    const auto page = autopilot::arena_page(lines);
    if (page == std::optional<std::string>("result")) {
      result_lines = std::move(lines);
    } else if (page != std::optional<std::string>("team")) {
      started = common::monotonic();
    }
  }
  if (!started && !result_lines) {
    _save_arena_snapshot("点战斗后没进战斗");
    return std::nullopt;
  }

  if (!result_lines) {
    // The battle animation ignores the back key at first.
    if (!sleep(std::max(0.0, ARENA_SKIP_DELAY - (common::monotonic() - *started)))) return std::nullopt;
    ArenaPoll poll;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!ch->key("esc")) return std::nullopt;
      poll = _arena_wait({"result", "pause"}, 2.5);
      if (poll.page == std::optional<std::string>("pause")) {
        FracPoint exit_at = autopilot::ARENA_PAUSE_EXIT;
        if (const auto found =
                autopilot::find_text_center(poll.lines.value_or(OcrLines{}), {"退出"}, PAUSE_EXIT_REGION))
          exit_at = {found->x, found->y - PAUSE_EXIT_UP};
        if (!ch->click(exit_at)) return std::nullopt;
        poll = _arena_wait({"result"}, 6.0);
      }
      if (poll.page == std::optional<std::string>("result")) break;
      if (poll.page == std::optional<std::string>("list")) return std::string();
    }
    if (poll.page != std::optional<std::string>("result")) {
      _save_arena_snapshot("退出战斗后没看到胜负界面");
      return std::nullopt;
    }
    result_lines = poll.lines.value_or(OcrLines{});
  }

  const std::string outcome = _arena_outcome(*result_lines);
  log("竞技场：" + (outcome.empty() ? std::string("战斗结束") : outcome) + "，点任意位置退出");
  for (int pass = 0; pass < 2; ++pass) {
    if (!ch->click(autopilot::ARENA_RESULT_DISMISS) || !settle(1.2)) return std::nullopt;
    if (_arena_wait({"arena", "list"}, 4.0).page) break;
    if (autopilot::arena_page(ocr().value_or(OcrLines{})) != std::optional<std::string>("result")) break;
  }
  // A result screen still showing is left to the list recovery.
  return outcome;
}

std::optional<OcrLines> BoroughChoresMixin::_arena_recover_list() {
  int misses = 0;
  for (int pass = 0; pass < 8; ++pass) {
    if (!alive()) return std::nullopt;
    const ArenaPoll poll = _arena_wait({"team", "arena", "list", "result", "pause"}, 2.0);
    const OcrLines lines = poll.lines.value_or(OcrLines{});
    if (poll.page == std::optional<std::string>("list")) return lines;
    if (!poll.page) {
      // Loading screens read empty; a list OCR merely missed must not be
      // backed out of, so only the third unknown picture in a row gets ESC.
      ++misses;
      if (!lines.empty() && misses >= 3) {
        misses = 0;
        log("竞技场：画面未识别，按 ESC 退一层");
        if (!ch->key("esc")) return std::nullopt;
        (void)sleep(0.8);
      }
      continue;
    }
    misses = 0;
    bool sent = false;
    if (*poll.page == "result") {
      sent = ch->click(autopilot::ARENA_RESULT_DISMISS);
    } else if (*poll.page == "arena") {
      sent = ch->click(_arena_challenge_point(lines));
    } else {
      sent = ch->key("esc");
    }
    if (!sent || !sleep(0.8)) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace borough_chores
