// Town claims through their sidebar entries: the warehouse supply with its
// stamina cans, and the life tree.

#include <string>
#include <vector>

#include "autopilot/attack_signs.h"
#include "autopilot/chores_daily.h"
#include "autopilot/recognition.h"
#include "autopilot/sidebar_readiness.h"
#include "borough_chores/borough_mixin.h"
#include "common/text.h"
#include "matcher/template_matcher.h"
#include "side_chores/templates.h"

namespace borough_chores {

namespace {

bool in_band(const autopilot::OcrRow& r, double x1, double y1, double x2, double y2) {
  return r.x > x1 && r.x < x2 && r.y > y1 && r.y < y2;
}

}  // namespace

std::optional<FracPoint> BoroughChoresMixin::_find_supply_can(const common::Frame& frame) {
  if (frame.empty()) return std::nullopt;
  const auto m = autopilot::_norm_matcher(std::string(SUPPLY_CAN_PICTURE), 450, 0.7, 1.5, 15);
  if (!m) return std::nullopt;
  const double w = frame.cols;
  const double h = frame.rows;
  const auto r = m->match_in_region(frame, SUPPLY_CAN_REGION.x1 * w, SUPPLY_CAN_REGION.y1 * h, SUPPLY_CAN_REGION.x2 * w,
                                    SUPPLY_CAN_REGION.y2 * h, SUPPLY_CAN_SCORE);
  if (!r.ok) return std::nullopt;
  return FracPoint{r.cx / w, r.cy / h};
}

BoroughChoresMixin::SupplyLayer BoroughChoresMixin::_supply_layer(const autopilot::OcrRows& rows) {
  SupplyLayer out;
  for (const auto& r : rows) {
    const std::string t = common::remove_spaces(r.text);
    if (common::contains(t, "丰盛的招待") && r.y > 0.5 && r.y < 0.7) out.feast = true;
    if (common::contains(r.text, "罐头")) out.can_word = true;
    if (t == "领取" && in_band(r, 0.3, 0.69, 0.72, 0.82)) out.buttons.push_back({r.x, r.y});
  }
  return out;
}

bool BoroughChoresMixin::_dismiss_supply_popup() {
  _supply_can_seen = false;
  int stable = 0;
  bool feast_clicked = false;
  for (int pass = 0; pass < 10; ++pass) {
    if (!sleep(0.6)) return false;
    const auto lines = ocr();
    if (!lines || lines->empty() || autopilot::has_queue_tabs(*lines)) {
      stable = 0;
      continue;
    }
    const auto [feast, can_word, buttons] = _supply_layer(autopilot::_as_rows(*lines));
    if (feast || can_word) _supply_can_seen = true;
    if (feast) {
      stable = 0;
      if (feast_clicked) {
        // One claim per call; a popup that stays is waited out or tapped away.
        if (buttons.empty() && !ch->click(FEAST_AFTER_CLAIM)) return false;
        continue;
      }
      const FracPoint target = buttons.size() == 1 ? buttons.front() : FEAST_CLAIM_DEFAULT;
      log("罐头补给：已确认丰盛的招待，点击领取");
      if (!ch->click(target) || !settle(1.0)) return false;
      feast_clicked = true;
      continue;
    }
    if (autopilot::classify(*lines) == "home" && !autopilot::_is_intel_reward(*lines)) {
      if (++stable >= 2) return true;
      continue;
    }
    stable = 0;
    if (!ch->click(SUPPLY_BLANK)) return false;
  }
  if (feast_clicked) {
    log("罐头领取后未确认返回主界面，保留当前页面等待检查");
    return false;
  }
  return back_home();
}

common::TaskResult BoroughChoresMixin::claim_supply() {
  if (!_click_town_entry({"仓库补给"}, {"已完成", "可领取"})) {
    (void)back_home();
    // A sidebar that failed to open or was not read to its end proves no
    // entry gone: it is as unlocated as a seen one.
    if (town_entry().seen || !town_entry().scanned) return {false, "未定位侧边栏可领取仓库补给"};
    return {true, "侧栏已没有仓库补给入口（今日次数已领完），无需处理"};
  }
  const auto lines = ocr();
  if (!lines || lines->empty() || autopilot::has_queue_tabs(*lines)) {
    (void)back_home();
    return {false, "补给点击后未确认到达建筑"};
  }
  if (autopilot::classify(*lines) == "home") {
    if (!ch->click(TOWN_CENTER) || !settle(1.5)) return {false, "仓库建筑中央点击失败或已停止"};
  }
  if (!_dismiss_supply_popup()) return {false, "仓库补给弹窗未确认关闭"};
  int absent = 0;
  int claimed = 0;
  // Without the can's picture every look misses: the steps still run, but a
  // miss proves no can gone and is not told as one.
  const bool can_known = side_chores::template_image(SUPPLY_CAN_PICTURE).has_value();
  const common::TaskResult unchecked{
      false, "仓库补给已领取，缺少图片 " + std::string(SUPPLY_CAN_PICTURE) + "，未确认有无罐头，稍后重试"};
  const auto find_can = [&](const common::Frame& frame) { return can_known ? _find_supply_can(frame) : std::nullopt; };
  if (!_supply_can_seen) {
    const auto frame = ch->grab();
    if (frame && !find_can(*frame)) {
      if (!can_known) return unchecked;
      return {true, "仓库补给已领取，领取弹层无罐头，跳过复扫"};
    }
  }
  for (int pass = 0; pass < 8; ++pass) {
    if (!sleep(0.6)) return {false, "补给复扫已停止"};
    const auto frame = ch->grab();
    if (!frame) {
      absent = 0;
      continue;
    }
    const auto read = autopilot::ocr_frame(*frame, false);
    if (autopilot::classify(read) != "home" || autopilot::has_queue_tabs(read)) {
      absent = 0;
      if (!_dismiss_supply_popup()) return {false, "补给复扫时未能返回主界面"};
      continue;
    }
    const auto can = find_can(*frame);
    if (!can) {
      if (++absent < 2) continue;
      if (!can_known) return unchecked;
      return {true, "仓库补给已领取，复扫额外领取罐头 " + std::to_string(claimed) + " 次"};
    }
    absent = 0;
    log("仓库补给：发现可领体力补给，继续领取");
    if (!ch->click(*can) || !settle(1.5)) return {false, "罐头领取已停止或点击失败"};
    ++claimed;
    if (!_dismiss_supply_popup()) return {false, "罐头补给弹窗未确认关闭"};
  }
  return {false, "补给复扫未确认图标消失，已达到本轮重试上限"};
}

std::pair<autopilot::QueueItems, autopilot::QueueItems> BoroughChoresMixin::_read_and_report_queues() {
  auto lists = read_queues();
  // Two empty lists from a reading that stopped early would clear the queues
  // the account shows.
  if (!lists.first.empty() || !lists.second.empty()) on_queues(lists.first, lists.second);
  return lists;
}

common::TaskResult BoroughChoresMixin::claim_life_tree() {
  if (!_click_town_entry({"生命之树", "生命结晶收集"}, {"可收集", "可领取"})) {
    if (_entry_gone_for_today() && _sidebar_hide_completed) {
      (void)back_home();
      return {true, "生命之树：侧栏勾选「完成任务后隐藏」且当前无满额条目，视为已收集并跳过"};
    }
    _capture_error_snapshot();
    if (!town_entry().last_state.empty()) log("生命之树侧栏最后状态：" + town_entry().last_state);
    (void)back_home();
    return {false, "侧栏未确认生命之树已满，跳过收集"};
  }
  bool in_view = false;
  for (int attempt = 0; attempt < 6 && !in_view; ++attempt) {
    const auto lines = ocr();
    const bool tabs = lines && !lines->empty() && autopilot::has_queue_tabs(*lines);
    if (lines && !lines->empty() && !tabs && autopilot::classify(*lines) == "home") {
      in_view = true;
    } else if (tabs) {
      // The sidebar panel still covers the tree.
      if (!ch->key("esc") || !settle(0.8)) return {false, "生命之树侧栏遮挡关闭失败"};
    } else if (!sleep(0.5)) {
      return {false, "生命之树定位已停止"};
    }
  }
  if (!in_view) {
    _capture_error_snapshot();
    (void)back_home();
    return {false, "未确认生命之树所在主界面，未点击中央"};
  }
  if (!ch->click(TOWN_CENTER) || !settle(1.2)) return {false, "生命之树中央叶子点击失败或已停止"};
  if (!_dismiss_supply_popup()) return {false, "生命之树收集后未返回海岛界面"};
  if (!ch->key("esc") || !settle(0.7)) return {false, "生命之树收集后 ESC 返回城镇失败"};
  if (!_ensure_town_view()) return {false, "生命之树收集后未确认返回城镇，暂不扫描任务"};

  const auto town = _read_and_report_queues().first;
  std::vector<autopilot::QueueItem> picked;
  for (const auto& item : town) {
    if (common::contains_any(item.group + item.name, {"生命之树", "生命结晶收集"})) picked.push_back(item);
  }
  if (picked.empty()) {
    if (_sidebar_hide_completed && !town.empty())
      return {true, "生命之树：已收集（侧栏已勾选「完成任务后隐藏」，条目已收起）"};
    _capture_error_snapshot();
    return {false, "生命之树点击后侧栏未扫描到该条目，未确认收集"};
  }
  for (const auto& item : picked) {
    if (common::strip(item.status).empty()) {
      std::string shown;
      for (const auto& p : picked) shown += "[" + p.group + "|" + p.name + "|" + p.status + "]";
      log("生命之树：侧栏条目状态为空：" + shown);
      _capture_error_snapshot();
      return {false, "生命之树点击后侧栏状态未读清，未确认收集"};
    }
  }
  for (const auto& item : picked) {
    if (autopilot::sidebar_full(item.status)) {
      _capture_error_snapshot();
      return {false, "生命之树仍显示已满，可能存在遮挡，未确认收集"};
    }
  }
  return {true, "生命之树：已收集，侧栏不再显示已满"};
}

}  // namespace borough_chores
