// The wait between a tap on a gift page and the next reading of it.
#include <array>

#include "autopilot/chores_daily.h"
#include "autopilot/feature_pages.h"
#include "bounty_chores/bounty_mixin.h"
#include "common/text.h"

namespace bounty_chores {
namespace {

constexpr int POLLS = 12;
constexpr FracPoint REWARD_DISMISS{0.5, 0.9};
constexpr std::array<std::string_view, 5> REWARD_WORDS = {"恭喜获得", "领取成功", "点击空白", "点击任意", "获得奖励"};

}  // namespace

std::optional<OcrRows> BountyChoresMixin::_gift_settle(std::string_view page) {
  int stable = 0;
  OcrRows rows;
  std::optional<common::OcrLines> lines;
  for (int poll = 0; poll < POLLS; ++poll) {
    if (stable == 1) {
      // One confirmation and a picture unchanged since its reading settle it
      // without a second OCR.
      if (!sleep(0.3)) return std::nullopt;
      const auto frame = ch->grab();
      if (_last_frame && frame && autopilot::same_screen(*_last_frame, *frame, 2.0)) return rows;
    } else if (!sleep(0.5)) {
      return std::nullopt;
    }
    lines = ocr();
    rows = autopilot::_as_rows(lines);
    const std::string state = autopilot::classify(rows);
    if (state == "welcome_back") {
      stable = 0;
      _close_welcome_back(rows);
      continue;
    }
    if (state == "liked") {
      stable = 0;
      _close_liked(rows);
      continue;
    }
    if (state == "exit_confirm") {
      stable = 0;
      _cancel_exit_confirm(rows);
      continue;
    }
    bool reward = autopilot::_is_intel_reward(lines);
    for (const auto& r : rows) {
      if (reward) break;
      reward = common::contains_any(common::remove_spaces(r.text), REWARD_WORDS);
    }
    if (reward) {
      stable = 0;
      if (!ch->click(REWARD_DISMISS)) return std::nullopt;
      continue;
    }
    if (_gift_page(rows, page)) {
      if (++stable >= 2) return rows;
    } else {
      stable = 0;
    }
  }
  _capture_error_snapshot(lines);
  log("每日礼包：未确认返回" + std::string(page) + "页面，停止点击；画面文字：" +
      autopilot::summarize(lines.value_or(common::OcrLines{})));
  return std::nullopt;
}

}  // namespace bounty_chores
