// The crystal lab: today's refines, judged only by the count read back.

#include <string>

#include "autopilot/attack_pages.h"
#include "autopilot/feature_pages.h"
#include "autopilot/feature_pages_town.h"
#include "borough_chores/borough_mixin.h"
#include "common/paths.h"
#include "common/text.h"
#include "duty_health/diag_writers.h"

namespace borough_chores {
namespace {

std::string page_text(const std::optional<OcrLines>& lines) {
  return lines ? common::remove_spaces(autopilot::joined_text(*lines)) : std::string();
}

}  // namespace

bool BoroughChoresMixin::_is_lab_page(const std::optional<OcrLines>& lines) {
  const std::string text = page_text(lines);
  return common::contains(text, "提炼") && common::contains_any(text, {"剩余", "炼晶"});
}

BoroughChoresMixin::LabReading BoroughChoresMixin::_lab_read() {
  LabReading r;
  const auto lines = ocr();
  if (!lines || !_is_lab_page(lines)) return r;
  r.in_lab = true;
  if (_last_frame) r.remaining = autopilot::read_lab_remaining(*_last_frame);
  return r;
}

void BoroughChoresMixin::_save_lab_snapshot(const std::string& reason) {
  _save_chore_frame("lab", "炼晶实验室", reason);
}

LabRun BoroughChoresMixin::refine_crystal_lab() {
  autopilot::DailyTally tally;
  if (options.fire_crystal == 0) return {true, "炼晶实验室：火晶 1 级以下没有该功能，跳过", tally};
  if (!back_home()) return {false, "炼晶实验室：未确认回到主界面", tally};
  if (auto nav = enter_town_building("炼晶实验室"); !nav.ok) {
    (void)back_home();
    return nav;
  }
  auto entry = _lab_read();
  if (!entry.in_lab) {
    (void)back_home();
    return {false, "炼晶实验室：点进去后没看到实验室界面", tally};
  }
  if (!entry.remaining) {
    _save_lab_snapshot("剩余次数没读到");
    (void)back_home();
    return {false, "炼晶实验室：没读到今日剩余次数，未点击提炼", tally};
  }
  int remaining = *entry.remaining;
  log("炼晶实验室：今日剩余 " + std::to_string(remaining) + " 次");
  int done = 0;
  int stuck = 0;
  while (remaining > 0 && done < LAB_MAX_REFINES) {
    if (!alive()) return {false, "炼晶实验室已停止", tally};
    if (!ch->click(LAB_BUTTON) || !settle(1.5)) return {false, "炼晶实验室：点击提炼失败或已停止", tally};
    std::optional<int> current;
    for (int read = 0; read < 8; ++read) {
      const auto back = _lab_read();
      if (back.in_lab && back.remaining) {
        current = back.remaining;
        break;
      }
      if (!back.in_lab) {
        // The refine result covers the page; a shortage shows no prompt,
        // only a count that stops falling.
        if (!ch->click(LAB_RESULT_CLOSE) || !sleep(0.6)) return {false, "炼晶实验室：收起提炼结果失败或已停止", tally};
        continue;
      }
      if (!sleep(0.5)) return {false, "炼晶实验室已停止", tally};
    }
    if (!current) {
      _save_lab_snapshot("提炼后没读到剩余次数");
      (void)back_home();
      return {false, "炼晶实验室：提炼后没读到剩余次数，已提炼 " + std::to_string(done) + " 次，停止", tally};
    }
    if (*current >= remaining) {
      if (++stuck >= 2) {
        _save_lab_snapshot("提炼后次数不变");
        tally.pending = true;
        tally.done = done;
        (void)back_home();
        return {true,
                "炼晶实验室：已提炼 " + std::to_string(done) + " 次，剩余仍是 " + std::to_string(*current) +
                    " 次，提炼后次数没减少(资源可能不足)，稍后再试",
                tally};
      }
      continue;
    }
    stuck = 0;
    done += remaining - *current;
    remaining = *current;
    log("炼晶实验室：已提炼，剩余 " + std::to_string(remaining) + " 次");
  }
  (void)back_home();
  tally.done = done;
  if (remaining > 0) {
    tally.pending = true;
    return {
        true,
        "炼晶实验室：达到单次上限，已提炼 " + std::to_string(done) + " 次，剩余 " + std::to_string(remaining) + " 次",
        tally};
  }
  return {true, "炼晶实验室：今日次数已用完(本轮提炼 " + std::to_string(done) + " 次)", tally};
}

}  // namespace borough_chores
