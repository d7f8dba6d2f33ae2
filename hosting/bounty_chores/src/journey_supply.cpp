// The journey task: the free supply of the town sidebar, never its diamond
// purchase, then the snow journey's idle run when the count allows one.
#include <fmt/format.h>

#include "autopilot/chores_daily.h"
#include "autopilot/recognition.h"
#include "bounty_chores/bounty_mixin.h"
#include "common/clock.h"
#include "common/text.h"

namespace bounty_chores {
namespace {

using autopilot::OcrRow;

constexpr FracPoint FINGER_CLEAR{0.5, 0.87};
constexpr FracPoint REWARD_CLOSE{0.5, 0.8};
constexpr int POPUP_PASSES = 10;
constexpr int BUTTON_PASSES = 8;
constexpr int CONFIRM_PASSES = 10;

using Points = std::vector<FracPoint>;

bool any_row(const OcrRows& rows, bool (*test)(const OcrRow&)) {
  for (const auto& r : rows)
    if (test(r)) return true;
  return false;
}

Points points(const OcrRows& rows, bool (*test)(const OcrRow&)) {
  Points out;
  for (const auto& r : rows)
    if (test(r)) out.push_back({r.x, r.y});
  return out;
}

bool supply_title(const OcrRow& r) { return common::contains(r.text, "免费领取") && 0.39 < r.y && r.y < 0.51; }
bool journey_page(const OcrRow& r) { return common::contains(r.text, "雪原游历") && 0.25 < r.y && r.y < 0.6; }
bool close_mark(const OcrRow& r) {
  const std::string t = common::strip(r.text);
  return (t == "X" || t == "x" || t == "×" || t == "✕" || t == "关闭") && r.x > 0.75 && r.y < 0.4;
}
bool plus_sign(const OcrRow& r) {
  const std::string t = common::strip(r.text);
  return (t == "+" || t == "＋") && r.x > 0.75 && r.y < 0.08;
}
// Only the single free claim word of the supply row: the diamond purchase
// beside it never passes.
bool claim_button(const OcrRow& r) {
  return common::strip(r.text) == "领取" && 0.68 < r.x && r.x < 0.92 && 0.42 < r.y && r.y < 0.51;
}
bool reward_popup(const OcrRow& r) { return common::contains(r.text, "获得") || common::strip(r.text) == "奖励"; }

bool snow_sign(const OcrRow& r) {
  return common::contains(r.text, "雪原游历") && 0.55 < r.x && r.x < 0.98 && 0.25 < r.y && r.y < 0.6;
}
bool idle_entry(const OcrRow& r) { return common::strip(r.text) == "挂机" && r.x > 0.75 && 0.86 < r.y && r.y < 0.95; }
bool next_stop(const OcrRow& r) { return common::contains(r.text, "下一站") && r.y > 0.85; }
bool idle_title(const OcrRow& r) { return common::strip(r.text) == "游历挂机" && 0.24 < r.y && r.y < 0.35; }
bool running(const OcrRow& r) { return common::contains_any(r.text, {"挂机中", "停止挂机", "结束挂机"}); }

}  // namespace

JourneyRun BountyChoresMixin::claim_journey_supply() {
  autopilot::JourneyTally tally;

  // ---- the sidebar entry
  if (!_click_town_entry({"游历补给领取", "游历补给"}, {"免费领取"})) {
    if (!alive()) return {false, "游历补给已停止", tally};
    const auto& entry = town_entry();
    if (entry.countdown) {
      tally.countdown = *entry.countdown;
      return {back_home(), fmt::format("游历补给：冷却中，剩余{}秒，本轮无需领取", *entry.countdown), tally};
    }
    if (entry.scanned && !entry.seen) return {back_home(), "游历免费补给：侧边栏未见条目，本周期已领完", tally};
    if (entry.seen && common::contains_any(entry.last_state, {"已领取", "已完成"})) {
      return {back_home(), "游历免费补给：侧边栏显示" + entry.last_state + "，本周期已领完", tally};
    }
    back_home();
    return {false, "未定位侧栏游历补给领取的免费领取入口", tally};
  }

  // ---- the supply popup, opened from the journey page
  bool popup = false;
  for (int pass = 0; pass < POPUP_PASSES && !popup; ++pass) {
    const OcrRows rows = autopilot::_as_rows(ocr());
    if (any_row(rows, supply_title)) {
      popup = true;
      break;
    }
    if (!any_row(rows, journey_page)) {
      if (!sleep(0.5)) return {false, "游历补给已停止", tally};
      continue;
    }
    // A guide finger can cover the page; a tap near the bottom clears it.
    if (!ch->click(FINGER_CLEAR) || !settle(0.8)) return {false, "游历手指遮挡清除已停止", tally};
    OcrRows fresh = autopilot::_as_rows(ocr());
    if (!any_row(fresh, journey_page)) {
      const Points closes = points(fresh, close_mark);
      if (closes.size() == 1) {
        if (!ch->click(closes.front())) return {false, "游历误开弹窗关闭失败", tally};
      } else if (!ch->key("esc")) {
        return {false, "游历误开弹窗返回失败", tally};
      }
      if (!sleep(0.8)) return {false, "游历弹窗关闭后识别已停止", tally};
      fresh = autopilot::_as_rows(ocr());
      if (!any_row(fresh, journey_page)) continue;
      log("游历：已关闭误开弹窗，重新定位右上角补给入口");
    }
    const auto counters = _journey_counts(fresh);
    const Points pluses = points(fresh, plus_sign);
    if (counters.size() != 1) continue;
    const FracPoint target = pluses.size() == 1 ? pluses.front() : FracPoint{0.87, counters.front().second.y};
    if (!ch->click(target) || !settle(1.2)) return {false, "游历右上角补给入口点击失败或已停止", tally};
    popup = true;
  }
  if (!popup) {
    back_home();
    return {false, "未确认游历选择页或免费弹窗，未点击右上角", tally};
  }

  // ---- the free claim
  log("游历补给：检查免费补给弹窗");
  bool tapped = false;
  for (int pass = 0; pass < BUTTON_PASSES; ++pass) {
    const auto lines = ocr();
    const OcrRows rows = autopilot::_as_rows(lines);
    const bool free = any_row(rows, supply_title);
    const Points buttons = points(rows, claim_button);
    // Asked before any tap, so that a claimed row is never tapped; a failed
    // capture leaves no picture of its own to judge by.
    const bool claimed = _journey_supply_claimed(rows, lines ? _last_frame : std::nullopt);
    if (free && claimed) {
      return {_journey_after_supply("游历免费补给：本周期已领取", rows), tally};
    }
    if (free && buttons.size() == 1) {
      if (!ch->click(buttons.front()) || !settle(1.2)) return {false, "游历免费领取失败或已停止", tally};
      tapped = true;
      break;
    }
    if (!sleep(0.5)) return {false, "游历补给已停止", tally};
  }
  if (!tapped) {
    back_home();
    return {false, "未识别免费领取按钮，未点击钻石购买", tally};
  }

  // ---- its confirmation; the claim is never tapped again
  for (int pass = 0; pass < CONFIRM_PASSES; ++pass) {
    const auto after = ocr();
    const OcrRows rows = autopilot::_as_rows(after);
    if (autopilot::_is_intel_reward(after) || any_row(rows, reward_popup)) {
      // A covered page is not judged in this pass.
      if (!ch->click(REWARD_CLOSE) || !settle(0.7)) return {false, "游历奖励弹窗关闭失败", tally};
    } else if (_journey_supply_claimed(rows, after ? _last_frame : std::nullopt)) {
      tally.claimed = true;
      return {_journey_after_supply("游历免费补给：领取完成", rows), tally};
    }
    if (!sleep(0.5)) return {false, "游历领取确认已停止", tally};
  }
  back_home();
  return {false, "游历免费补给未确认到账，不重复点击", tally};
}

common::TaskResult BountyChoresMixin::_journey_after_supply(const std::string& message,
                                                            const std::optional<OcrRows>& popup_rows) {
  auto progress = [&](nlohmann::json p) {
    if (on_progress) on_progress(p);
  };
  auto done = [&](bool ok, const std::string& suffix) { return common::TaskResult{ok, message + suffix}; };

  // ---- the count on the popup
  std::optional<long long> popup_count;
  if (popup_rows) {
    const auto counts = _journey_counts(autopilot::_as_rows(*popup_rows));
    if (counts.size() == 1) popup_count = counts.front().first;
  }
  if (popup_count && *popup_count <= 100) {
    progress({{"journey_count", *popup_count}});
    return done(back_home(), fmt::format("；游历次数{}，未超过100", *popup_count));
  }

  // ---- back to the journey page
  if (!ch->key("esc") || !settle(0.8)) return done(false, "；返回游历菜单已停止");
  std::optional<OcrRows> page;
  FracPoint sign;
  for (int pass = 0; pass < 6 && !page; ++pass) {
    OcrRows rows = autopilot::_as_rows(ocr());
    const Points signs = points(rows, snow_sign);
    if (signs.size() == 1) {
      sign = signs.front();
      page = std::move(rows);
      break;
    }
    if (!rows.empty() && autopilot::classify(rows) == "home") {
      if (popup_count) {
        progress({{"journey_count", *popup_count}});
        return done(true, fmt::format("；游历次数{}，稍后由雪原游历处理", *popup_count));
      }
      return {true, message};
    }
    if (!sleep(0.5)) return done(false, "；游历检查已停止");
  }
  if (!page) {
    back_home();
    return done(false, "；未确认返回游历菜单");
  }

  // ---- the count on the journey page decides
  const auto counts = _journey_counts(*page);
  if (counts.size() != 1) return done(back_home(), "；游历次数未识别，未启动挂机");
  const long long n = counts.front().first;
  progress({{"journey_count", n}});
  if (n <= 100) return done(back_home(), fmt::format("；游历次数{}，未超过100", n));

  // ---- the snow journey and its idle-run entry
  if (!ch->click(sign) || !settle(1.2)) return done(false, "；雪原游历进入失败");
  std::optional<FracPoint> entry;
  for (int pass = 0; pass < 8 && !entry; ++pass) {
    const OcrRows rows = autopilot::_as_rows(ocr());
    const Points entries = points(rows, idle_entry);
    if (entries.size() == 1 && any_row(rows, next_stop)) {
      entry = entries.front();
      break;
    }
    if (!sleep(0.5)) return done(false, "；雪原游历检查已停止");
  }
  if (!entry) {
    progress({{"journey_status", "需要人工游历"}});
    return done(back_home(), "；需要人工游历（未确认挂机入口）");
  }

  // ---- the idle-run dialog
  if (!ch->click(*entry) || !settle(0.8)) return done(false, "；挂机入口点击已停止");
  std::optional<OcrRows> dialog;
  for (int pass = 0; pass < 6 && !dialog; ++pass) {
    OcrRows rows = autopilot::_as_rows(ocr());
    if (any_row(rows, idle_title)) {
      dialog = std::move(rows);
      break;
    }
    if (!sleep(0.5)) return done(false, "；挂机设置检查已停止");
  }
  if (!dialog) {
    progress({{"journey_status", "需要人工游历"}});
    return done(back_home(), "；需要人工游历（挂机带锁或不可用）");
  }
  const IdleRunDialog d = _journey_idle_dialog(*dialog);
  if (d.amounts.size() != 1 || d.buttons.size() != 1 || !(0 < d.amounts.front() && d.amounts.front() <= n)) {
    return done(back_home(), "；挂机次数未确认，未启动");
  }
  // Diamonds, buying or a shortage: nothing on this dialog is tapped.
  if (d.purchase) return done(back_home(), "；挂机出现购买或不足提示，已停止");
  const long long runs = d.amounts.front();
  if (!ch->click(d.buttons.front()) || !settle(1.0)) return done(false, "；挂机确认点击已停止");

  // ---- the run going; the confirm is never tapped twice
  for (int pass = 0; pass < 8; ++pass) {
    const OcrRows rows = autopilot::_as_rows(ocr());
    if (any_row(rows, running)) {
      const double deadline =
          common::now() + static_cast<double>(runs) * autopilot::SessionCore::SNOW_SECONDS_PER_RUN + 3.0;
      progress({{"journey_status", "已启动挂机"}, {"snow_deadline", deadline}});
      return done(back_home(), fmt::format("；已启动{}次游历挂机", runs));
    }
    if (!sleep(0.5)) return done(false, "；挂机启动确认已停止");
  }
  back_home();
  return done(false, "；未确认挂机启动，不重复点击");
}

}  // namespace bounty_chores
