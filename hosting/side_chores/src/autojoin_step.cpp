#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "autopilot/feature_pages.h"
#include "autopilot/session.h"
#include "side_chores/autojoin_dialog.h"
#include "side_chores/steps.h"
#include "side_chores/toolkit.h"

namespace side_chores {
namespace {

constexpr common::FracRegion WAR_TITLE{0.05, 0.0, 0.55, 0.1};
constexpr common::FracRegion STOP_BOX{0.08, 0.8, 0.46, 0.91};
constexpr common::FracRegion START_BOX{0.48, 0.8, 0.92, 0.91};
constexpr int COUNT_PASSES = 8;

bool war_page(const common::OcrLines& r) { return point(r, {"联盟战争"}, WAR_TITLE).has_value(); }

common::FracPoint stop_button(const common::OcrLines& rows) {
  return point(rows, {"停止"}, STOP_BOX).value_or(AUTOJOIN_STOP_BTN);
}

// A raw tap (exactly on the point), then a short wait; false on a stop.
bool raw_tap(Session& s, common::FracPoint p, double wait) {
  return s.alive() && s.ch->inner().click(p) && s.sleep(wait);
}

common::OcrLines reread(Session& s, const common::OcrLines& old) {
  auto fresh = s.ocr();
  return fresh && !fresh->empty() ? std::move(*fresh) : old;
}

nlohmann::json claimed_json(std::pair<int, int> c) { return nlohmann::json::array({c.first, c.second}); }

}  // namespace

AutojoinDialog open_autojoin_dialog(Session& s) {
  if (!s.back_home()) return {std::nullopt, std::nullopt, "自动加入集结：没回到主界面"};
  const auto home_fail = [&s](const std::string& m) {
    s.back_home();
    return AutojoinDialog{std::nullopt, std::nullopt, m};
  };
  if (!s.ch->click(Session::BTN_ALLIANCE) || !s.settle(1.2))
    return {std::nullopt, std::nullopt, "自动加入集结：已停止"};
  const auto alliance = s.wait_screen_text("联盟", {0.0, 0.0, 0.6, 0.12}, 4.0);
  if (!alliance) return home_fail("自动加入集结：没进入联盟页");
  const std::vector<std::string> war_word = {"联盟战争"};
  const common::FracRegion war_box{0.0, 0.3, 0.6, 0.65};
  auto war = autopilot::find_text_center(*alliance, war_word, war_box);
  if (!war) war = autopilot::find_text_center(s.ocr().value_or(common::OcrLines{}), war_word, war_box);
  if (!war) return home_fail("自动加入集结：联盟页没找到「联盟战争」");
  if (!tap(s, war)) return home_fail("自动加入集结：已停止");
  auto rows = read_until(s, war_page);
  if (!rows) return home_fail("自动加入集结：没进入联盟战争页");
  auto btn = autojoin_rally_button(*rows);
  if (!btn) {
    if (!tap(s, point(*rows, {"集结"}, {0.02, 0.05, 0.35, 0.14}).value_or(AUTOJOIN_RALLY_TAB))) {
      return home_fail("自动加入集结：已停止");
    }
    rows = read_until(s, [](const common::OcrLines& r) { return autojoin_rally_button(r).has_value(); });
    if (!rows) return home_fail("自动加入集结：集结页没找到「自动加入」按钮");
    btn = autojoin_rally_button(*rows);
  }
  const common::OcrLines rally = *rows;
  if (!tap(s, btn)) return home_fail("自动加入集结：已停止");
  auto dialog = read_until(s, autojoin_dialog_rows);
  if (!dialog) return home_fail("自动加入集结：未确认「自动加入」设置窗口");
  return {dialog, rally, ""};
}

AutojoinRun auto_join_rally(Session& s) {
  AutojoinDialog opened = open_autojoin_dialog(s);
  if (!opened.rows) return {false, opened.error};
  const auto fail = [&s](const std::string& m) {
    s.back_home();
    return common::TaskResult{false, m};
  };
  common::OcrLines rows = *opened.rows;
  auto frame = visual(s);
  const auto claimed = autojoin_ice_beast_claimed(rows);
  if (!claimed) return fail("自动加入集结：未识别到冰原巨兽已领取次数");
  bool active = autojoin_is_active(rows, frame);
  const auto [cur_claimed, total_claimed] = *claimed;
  const std::string claims = std::to_string(cur_claimed) + "/" + std::to_string(total_claimed);
  const auto rem_text = autojoin_remaining_text(rows, opened.rally_rows);
  if (active && rem_text && !rem_text->empty()) {
    s.log("自动加入集结：当前自动加入中，剩余时间 " + *rem_text + "（冰原巨兽 " + claims + "）");
  }
  const auto stop_confirmed = [&s](const common::OcrLines& r) {
    return autojoin_dialog_rows(r) && !autojoin_is_active(r, visual(s));
  };
  const auto finish = [&s](const std::string& m, autopilot::AutojoinTally t) {
    if (!s.back_home()) return AutojoinRun{false, "自动加入集结：操作已完成，但未确认返回主界面", std::move(t)};
    return AutojoinRun{true, m, std::move(t)};
  };

  if (cur_claimed >= total_claimed) {
    if (active) {
      if (!tap(s, stop_button(rows))) return fail("自动加入集结：点击「停止」失败");
      if (!read_until(s, stop_confirmed)) return fail("自动加入集结：点击「停止」后未确认停止状态");
      return finish("自动加入集结：冰原巨兽已领满 " + claims + "，已停止自动加入",
                    {"full_stopped", claimed_json(*claimed), std::nullopt});
    }
    return finish("自动加入集结：冰原巨兽已领满 " + claims + "，当前未开启，直接退出",
                  {"full_idle", claimed_json(*claimed), std::nullopt});
  }

  const int want = std::clamp(s.options.autojoin_queues.value_or(1), 1, 6);
  auto cur_q = autojoin_queue_limit(rows, frame);
  bool ice_checked = autojoin_ice_beast_checked(rows, frame);
  const bool need_edit = (cur_q && *cur_q != want) || !ice_checked;
  if (need_edit && active) {
    if (!tap(s, stop_button(rows))) return fail("自动加入集结：修改配置前停止自动加入失败");
    const auto stopped = read_until(s, stop_confirmed);
    if (!stopped) return fail("自动加入集结：未能停下来修改队列或勾选设置");
    rows = *stopped;
    frame = visual(s);
    active = false;
    cur_q = autojoin_queue_limit(rows, frame);
    ice_checked = autojoin_ice_beast_checked(rows, frame);
  }
  if (!ice_checked) {
    if (!raw_tap(s, autojoin_tick_point(rows), 0.35)) return fail("自动加入集结：勾选冰原巨兽中断");
    rows = reread(s, rows);
    frame = visual(s);
  }
  for (int pass = 0; pass < COUNT_PASSES; ++pass) {
    // Each pass reads the count off the latest reading, the tick's included.
    cur_q = autojoin_queue_limit(rows, frame);
    if (!cur_q || *cur_q == want) break;
    if (!raw_tap(s, *cur_q > want ? AUTOJOIN_MINUS : AUTOJOIN_PLUS, 0.3)) return fail("自动加入集结：调整队列数量中断");
    rows = reread(s, rows);
    frame = visual(s);
    const auto new_q = autojoin_queue_limit(rows, frame);
    if (new_q && new_q == cur_q) {
      s.log("自动加入集结：队列数量维持在 " + std::to_string(*cur_q) + "（可能已达账号可用队列上限）");
      break;
    }
    cur_q = new_q;
  }
  const auto start = point(rows, {"重新开启", "开启"}, START_BOX).value_or(AUTOJOIN_START_BTN);
  if (!tap(s, start)) return fail("自动加入集结：点击「开启」失败");
  // Running as the dialog shows it, or the dialog gone and the war page back.
  const auto started = read_until(s, [&s](const common::OcrLines& r) {
    return autojoin_is_active(r, visual(s)) || (war_page(r) && !autojoin_dialog_rows(r));
  });
  if (!started) return fail("自动加入集结：点击「开启」后未确认开启状态");
  const int final_q = cur_q.value_or(want);
  const std::string rem_note = active && rem_text && !rem_text->empty() ? " · 原剩余 " + *rem_text : "";
  return finish("自动加入集结：已" + std::string(active ? "重新" : "") + "开启（" + std::to_string(final_q) +
                    " 队 · 冰原巨兽 " + claims + rem_note + "）",
                {"started", claimed_json(*claimed), final_q});
}

}  // namespace side_chores
