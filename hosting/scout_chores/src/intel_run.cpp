// The intel chore marker by marker: bounties are only looked at, points that
// never open a detail window are learnt as terrain, and every tap goes to a
// marker found again on a fresh capture.

#include <fmt/format.h>

#include "autopilot/chores_daily.h"
#include "common/clock.h"
#include "common/text.h"
#include "scout_chores/intel_mixin.h"

namespace scout_chores {

using autopilot::_is_intel_reward;
using autopilot::classify;
using autopilot::find_text_center;
using autopilot::ocr_frame;

namespace {

constexpr FracRegion CLAIM_REGION{0.2, 0.8, 0.96, 0.98};
constexpr FracRegion GO_REGION{0.2, 0.58, 0.8, 0.78};
const char* const DETAIL_WORDS[] = {"悬赏", "击败野兽", "营救幸存者", "英雄之旅", "前往查看"};

using common::joined;

}  // namespace

IntelRun HostingIntelMixin::auto_intel() {
  int handled = 0;
  auto r = _auto_intel(handled);
  return {std::move(r), {handled}};
}

common::TaskResult HostingIntelMixin::_auto_intel(int& handled_out) {
  auto entry = ocr();
  if (_is_intel_reward(entry)) {
    if (!_close_intel_reward()) return {false, "已有奖励弹窗未关闭"};
    entry = ocr();
  } else {
    entry = _open_intel();
  }
  if (!entry) return {false, "未打开情报地图"};

  IntelRunState st;
  for (int step = 0; step < 100; ++step) {
    if (!alive()) return {false, "已停止"};
    const auto frame = ch->grab();
    const std::optional<OcrLines> lines = frame ? std::optional<OcrLines>(ocr_frame(*frame, false)) : std::nullopt;
    if (_is_intel_reward(lines)) {
      if (_close_intel_reward()) continue;
      return {false, "情报奖励弹窗未关闭"};
    }
    if (!lines || classify(*lines) != "intel") return {false, "情报地图识别失败，停止操作"};
    st.auto_claim = options.intel_auto_claim;

    if (auto bar = autopilot::parse_intel_quick_bar(*lines, *frame))
      return _intel_quick(*frame, *lines, *bar, handled_out);
    if (!st.expert_checked) {
      st.expert_checked = true;
      const auto tapped = _activate_intel_expert(*frame);
      if (!tapped) return {false, "已停止"};
      if (*tapped) continue;
    }
    const auto claim = find_text_center(*lines, {"一键领取"}, CLAIM_REGION);
    if (st.auto_claim && claim && _intel_claim_lit(*frame, *claim)) {
      if (!ch->click(*claim) || !settle(0.8)) return {false, "情报领取已停止"};
      if (!_close_intel_reward()) return {false, "情报领取后未返回地图"};
      log("情报：优先领取亮起的一键奖励，再扫描标记");
      continue;
    }

    IntelMarkers markers;
    for (const auto& m : _intel_markers(frame)) {
      bool ghost = false;
      for (const auto& g : st.ghosts) ghost = ghost || near_ghost(m.x, m.y, g.x, g.y);
      if (!ghost) markers.push_back(m);
    }
    std::vector<FracPoint> pending;
    for (const auto& m : markers)
      if (st.eligible(m) && !st.visited.count(marker_key(m.x, m.y))) pending.push_back({m.x, m.y});
    if (pending.empty()) {
      if (auto r = _intel_end_review(st, markers)) {
        // Only the review's normal end tells how many items were handled.
        if (st.empty_checks >= 3) handled_out = st.completed;
        return *r;
      }
      continue;
    }
    st.empty_checks = 0;
    st.remaining_checks = 0;
    double x = pending.front().x, y = pending.front().y;

    const auto fresh_frame = ch->grab();
    if (!fresh_frame) continue;
    if (!autopilot::same_screen(*frame, *fresh_frame) && classify(ocr_frame(*fresh_frame, false)) != "intel") continue;
    std::optional<FracPoint> best;
    double best_d = 0.0;
    for (const auto& m : _intel_markers(fresh_frame)) {
      if (!near_target(m.x, m.y, x, y)) continue;
      const double d = (m.x - x) * (m.x - x) + (m.y - y) * (m.y - y);
      if (!best || d < best_d) {
        best = FracPoint{m.x, m.y};
        best_d = d;
      }
    }
    if (!best) {
      log("情报：标记位置已变化，重新取图定位，不点击旧坐标");
      continue;
    }
    x = best->x;
    y = best->y;
    if (auto r = _visit_intel_marker(st, x, y)) return *r;
  }
  return {false, "情报达到本轮安全执行上限"};
}

std::optional<common::TaskResult> HostingIntelMixin::_intel_end_review(IntelRunState& st, const IntelMarkers& markers) {
  std::vector<MarkerKey> remaining;
  for (const auto& m : markers)
    if (st.eligible(m) && !st.bounties.count(marker_key(m.x, m.y))) remaining.push_back(marker_key(m.x, m.y));
  if (remaining.empty()) {
    ++st.empty_checks;
    log(fmt::format("情报：结束复核 {}/3，可见标记 {}，悬赏 {}", st.empty_checks, markers.size(), st.bounties.size()));
    if (st.empty_checks < 3) {
      if (!sleep(0.8)) return common::TaskResult{false, "已停止"};
      return std::nullopt;
    }
    static_cast<void>(back_home());
    return common::TaskResult{!st.failed,
                              fmt::format("情报本轮处理 {} 项；连续三次未检测到普通情报（悬赏跳过）", st.completed)};
  }
  st.empty_checks = 0;
  std::vector<MarkerKey> retryable;
  for (const auto& k : remaining) {
    const auto it = st.attempts.find(k);
    if (it == st.attempts.end() || it->second < 3) retryable.push_back(k);
  }
  if (!retryable.empty()) {
    for (const auto& k : retryable) st.visited.erase(k);
    log(fmt::format("情报：复核发现仍有 {} 个普通标记，重新尝试未确认项目", remaining.size()));
    if (!sleep(0.8)) return common::TaskResult{false, "已停止"};
    return std::nullopt;
  }
  if (++st.remaining_checks >= 3)
    return common::TaskResult{
        false, fmt::format("情报未打空：仍检测到 {} 个普通标记，多次尝试未消失，请检查日志", remaining.size())};
  if (!sleep(0.8)) return common::TaskResult{false, "已停止"};
  return std::nullopt;
}

std::optional<common::TaskResult> HostingIntelMixin::_visit_intel_marker(IntelRunState& st, double x, double y) {
  const MarkerKey key = marker_key(x, y);
  st.visited.insert(key);
  ++st.attempts[key];
  if (!ch->click({x, y})) return common::TaskResult{false, "情报标记点击失败"};

  std::optional<OcrLines> detail;
  std::string text;
  bool stopped_on_sign = false;
  for (int poll = 0; poll < 8; ++poll) {
    if (!sleep(0.35)) return common::TaskResult{false, "已停止"};
    detail = ocr();
    text = joined(detail);
    if (_is_intel_reward(detail) || common::contains_any(text, DETAIL_WORDS)) {
      stopped_on_sign = true;
      break;
    }
  }
  const OcrLines seen = detail.value_or(OcrLines{});
  if (!stopped_on_sign) {
    if (classify(seen) == "intel") {
      log(fmt::format("情报：候选点 ({:.3f}, {:.3f}) 未打开详情，保留地图继续扫描", x, y));
      GhostTry* miss = matching_ghost_try(st.ghost_tries, x, y);
      if (!miss) {
        st.ghost_tries.push_back({x, y, 1});
        return std::nullopt;
      }
      if (++miss->misses >= 2) {
        st.ghosts.push_back({miss->x, miss->y});
        log(fmt::format("情报：({:.3f}, {:.3f}) 连续两次打不开详情，判定为地形(非情报)，不再统计", miss->x, miss->y));
      }
      return std::nullopt;
    }
    log("情报：点击后页面无法确认，停止操作：" + autopilot::summarize(seen));
    return common::TaskResult{false, "点击情报后未确认详情或地图，不发送 ESC"};
  }

  if (_is_intel_reward(seen)) {
    log("情报：点击标记直接领取奖励，关闭奖励页后继续");
    if (!_close_intel_reward()) return common::TaskResult{false, "单个情报奖励弹窗未关闭"};
    return std::nullopt;
  }
  if (common::contains(text, "悬赏")) {
    st.bounties.insert(key);
    log("情报：跳过悬赏");
    static_cast<void>(ch->key("esc"));
    static_cast<void>(sleep(0.5));
    return std::nullopt;
  }
  std::optional<std::string> kind = intel_kind(text);
  if (!kind && common::contains(text, "狩猎") && common::contains(text, "等级")) kind = "击败野兽";
  const auto go = find_text_center(seen, {"前往查看"}, GO_REGION);
  if (!kind || !go) {
    log("情报详情未识别，跳过：" + autopilot::summarize(seen));
    st.failed = true;
    static_cast<void>(ch->key("esc"));
    static_cast<void>(sleep(0.5));
    return std::nullopt;
  }
  log("情报：" + *kind);

  if (common::now() - _intel_recalled_at.value_or(0.0) > autopilot::SessionCore::INTEL_RECALL_COOLDOWN)
    _intel_recalled_for_task = false;
  if (!ch->click(*go) || !settle(1)) return common::TaskResult{false, "查看情报已停止"};

  // A freed march queue lets the same marker be tried again; the failed try
  // does not count.
  const auto queue_recovery = [&](const std::string& reason) -> std::optional<common::TaskResult> {
    if (!_wait_intel_queue_slot()) return _intel_queue_defer(reason);
    st.visited.erase(key);
    st.attempts[key] = std::max(0, st.attempts[key] - 1);
    return std::nullopt;
  };
  const std::string action = *kind == "击败野兽" ? "出征" : *kind == "营救幸存者" ? "营救" : "探险";
  if (!_intel_action(action, INTEL_DETAIL_REGION)) {
    if (_intel_queue_blocked) return queue_recovery("队列不足后未能等待空闲队列");
    _intel_stamina_defer(*kind);
    return common::TaskResult{false, *kind + "：" + _intel_action_reason};
  }
  if (*kind == "击败野兽") {
    if (!_intel_action("出征", INTEL_FORMATION_REGION)) {
      if (_intel_queue_blocked) return queue_recovery("编队队列不足后等待失败");
      _intel_stamina_defer(*kind);
      return common::TaskResult{false, "未确认编队出征，等待下轮重试"};
    }
    if (!_wait_intel_march_slot()) return common::TaskResult{false, "情报出征后等待行军空位已停止或未确认野外地图"};
  } else if (*kind == "英雄之旅") {
    if (!_intel_action("战斗", INTEL_BATTLE_REGION)) {
      _intel_stamina_defer(*kind);
      return common::TaskResult{false, "未识别英雄之旅战斗按钮"};
    }
    if (!_wait_intel_battle()) return common::TaskResult{false, "英雄之旅战斗未结束或战斗控件无法确认"};
  }

  ++st.completed;
  st.visited.erase(key);
  st.attempts[key] = 0;
  if (options.cooperative && st.completed >= 2) {
    if (!back_home()) return common::TaskResult{false, "情报分批处理后未确认返回主界面"};
    throw autopilot::HostingDeferred("情报已处理2项，先轮转其他任务和账号", 5);
  }
  const auto lines = _open_intel();
  if (!lines) return common::TaskResult{false, "任务后未返回情报地图"};
  const auto claim = find_text_center(*lines, {"一键领取"}, CLAIM_REGION);
  if (st.auto_claim && claim) {
    if (!ch->click(*claim) || !settle(0.8)) return common::TaskResult{false, "情报一键领取已停止"};
    if (!_close_intel_reward()) return common::TaskResult{false, "一键领取后未确认返回情报地图"};
    log("情报：本项操作后已点击一键领取，继续扫描剩余标记");
  }
  return std::nullopt;
}

}  // namespace scout_chores
