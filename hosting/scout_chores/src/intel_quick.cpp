// The one-tap quick intel bar (execute all, claim all), the wait after its
// execute tap and the intel-expert icon in the map's top-left corner.

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "autopilot/attack_signs.h"
#include "autopilot/chores_daily.h"
#include "common/text.h"
#include "scout_chores/intel_mixin.h"

namespace scout_chores {

using autopilot::_is_intel_reward;
using autopilot::classify;
using autopilot::IntelQuickBar;
using autopilot::ocr_frame;
using autopilot::parse_intel_quick_bar;
using autopilot::parse_stamina_popup;

namespace {

using common::joined;

std::optional<double> cost_of(const IntelQuickBar& bar) {
  return bar.stamina_cost ? std::optional<double>(*bar.stamina_cost) : std::nullopt;
}

}  // namespace

QuickExec HostingIntelMixin::_wait_intel_quick_exec(const IntelQuickBar& before_bar) {
  if (!settle(1.0)) return QuickExec::stopped;
  bool confirm_clicked = false;
  int unchanged_polls = 0;
  std::optional<std::pair<std::optional<long long>, std::optional<long long>>> prev_counts;
  int stable_polls = 0;
  for (int poll = 0; poll < 25; ++poll) {
    if (!alive()) return QuickExec::stopped;
    const auto frame = ch->grab();
    const OcrLines lines = frame ? ocr_frame(*frame, false) : OcrLines{};
    if (!lines.empty()) {
      const std::string text = joined(lines);
      if (common::contains(text, "体力不足") || parse_stamina_popup(lines).open) {
        _intel_stamina_stop(lines, cost_of(before_bar));
        _intel_stamina_defer("一键情报");
      }
      if (_intel_queue_full(lines)) {
        if (_wait_intel_queue_slot()) return QuickExec::retry;
        static_cast<void>(_intel_queue_defer("一键情报队列不足"));
        return QuickExec::stopped;
      }
      if (_is_intel_reward(lines)) return _close_intel_reward() ? QuickExec::executed : QuickExec::error;
      const std::string kind = classify(lines);
      if (!confirm_clicked && kind != "intel" && kind != "home" &&
          !common::contains_any(text, {"退出游戏", "是否退出", "确定退出", "购买", "钻石", "充值", "商城"})) {
        const auto pos = autopilot::find_text_center(lines, {"确定", "确认"}, {0.42, 0.48, 0.92, 0.85});
        if (pos && common::contains_any(text, {"情报", "执行"})) {
          log("情报：确认全部执行弹窗");
          if (!ch->click(*pos)) return QuickExec::stopped;
          if (!settle(0.9)) return QuickExec::stopped;
          confirm_clicked = true;
          unchanged_polls = 0;
          continue;
        }
      }
      if (kind == "intel") {
        if (const auto cur = parse_intel_quick_bar(lines, *frame)) {
          const bool exec_done = (cur->exec_count && *cur->exec_count == 0) || (!cur->exec_count && !cur->exec_lit);
          if (exec_done) return sleep(0.5) ? QuickExec::executed : QuickExec::stopped;
          const bool progressed =
              (cur->exec_count && before_bar.exec_count && *cur->exec_count < *before_bar.exec_count) ||
              (cur->claim_count && before_bar.claim_count && *cur->claim_count > *before_bar.claim_count) ||
              (before_bar.exec_lit && !cur->exec_lit);
          if (progressed) {
            const auto counts = std::make_pair(cur->exec_count, cur->claim_count);
            if (prev_counts && *prev_counts == counts) {
              if (++stable_polls >= 2) return QuickExec::partial;
            } else {
              prev_counts = counts;
              stable_polls = 1;
            }
            unchanged_polls = 0;
          } else if (++unchanged_polls >= 4) {
            return QuickExec::unchanged;
          }
        }
      }
    }
    if (!sleep(0.5)) return QuickExec::stopped;
  }
  return QuickExec::timeout;
}

std::shared_ptr<matcher::NormalizedTemplateMatcher> HostingIntelMixin::_intel_expert_matcher() {
  static std::mutex building;
  std::lock_guard<std::mutex> lock(building);
  return autopilot::_norm_matcher(INTEL_EXPERT_PICTURE, 411, 0.75, 1.35, 9);
}

std::optional<FracPoint> HostingIntelMixin::_find_intel_expert(const std::optional<common::Frame>& frame) {
  if (!frame || frame->empty() || frame->channels() != 3) return std::nullopt;
  const int h = frame->rows, w = frame->cols;
  if (h <= 0 || w <= 0) return std::nullopt;
  const auto m = _intel_expert_matcher();
  if (!m->ok()) return std::nullopt;
  const auto r = m->match_in_region(*frame, 0, static_cast<int>(h * 0.09), static_cast<int>(w * 0.24),
                                    static_cast<int>(h * 0.27), 0.72);
  if (!r.ok) return std::nullopt;
  return FracPoint{r.cx / w, r.cy / h};
}

std::optional<bool> HostingIntelMixin::_activate_intel_expert(std::optional<common::Frame> frame) {
  if (!frame) frame = ch->grab();
  auto at = _find_intel_expert(frame);
  if (!at) return false;
  log("情报：检测到左上角情报专家图标，先点击开启");
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!ch->click(*at) || !settle(0.8)) return std::nullopt;
    std::optional<common::Frame> last;
    for (int check = 0; check < 4; ++check) {
      last = ch->grab();
      if (last && !_find_intel_expert(last)) {
        log("情报：左上角情报专家图标已消失，确认生效");
        return true;
      }
      if (!sleep(0.4)) return std::nullopt;
    }
    if (attempt == 0 && last)
      if (auto again = _find_intel_expert(last)) at = again;
  }
  log("情报：左上角情报专家图标点击后未消失，继续当前情报流程");
  return true;
}

IntelRun HostingIntelMixin::_auto_intel_quick(common::Frame frame, OcrLines lines, IntelQuickBar bar) {
  int handled = 0;
  auto r = _intel_quick(std::move(frame), std::move(lines), std::move(bar), handled);
  return {std::move(r), {handled}};
}

common::TaskResult HostingIntelMixin::_intel_quick(common::Frame frame, OcrLines lines, IntelQuickBar bar,
                                                   int& handled_out) {
  const bool auto_claim = options.intel_auto_claim;
  int executed_rounds = 0, claimed_rounds = 0, no_change_retries = 0, claim_retries = 0, empty_checks = 0,
      none_bar_retries = 0;
  handled_out = 0;

  const auto expert = _activate_intel_expert(frame);
  if (!expert) return {false, "已停止"};
  if (*expert) {
    const auto fresh = ch->grab();
    lines = fresh ? ocr_frame(*fresh, false) : OcrLines{};
    if (lines.empty() || classify(lines) != "intel") return {false, "情报专家开启后地图识别失败，停止操作"};
    const auto again = parse_intel_quick_bar(lines, *fresh);
    if (!again) return {false, "情报专家开启后一键情报底栏消失，停止操作"};
    frame = *fresh;
    bar = *again;
  }

  for (int round = 0; round < 12; ++round) {
    if (!alive()) return {false, "已停止"};
    if (round > 0) {
      const auto fresh = ch->grab();
      frame = fresh ? *fresh : common::Frame();
      lines = fresh ? ocr_frame(*fresh, false) : OcrLines{};
    }
    if (lines.empty()) {
      if (!sleep(0.5)) return {false, "已停止"};
      continue;
    }
    if (_is_intel_reward(lines)) {
      if (_close_intel_reward()) continue;
      return {false, "情报奖励弹窗未关闭"};
    }
    if (common::contains(joined(lines), "体力不足") || parse_stamina_popup(lines).open) {
      _intel_stamina_stop(lines, cost_of(bar));
      _intel_stamina_defer("一键情报");
    }
    if (classify(lines) != "intel") return {false, "情报地图识别失败，停止操作"};
    const auto cur = parse_intel_quick_bar(lines, frame);
    if (!cur) {
      if (++none_bar_retries <= 1 && sleep(0.5)) continue;
      return {false, "一键情报底栏消失，停止操作"};
    }
    bar = *cur;
    none_bar_retries = 0;

    const bool can_exec = bar.exec_count ? *bar.exec_count > 0 : bar.exec_lit;
    const bool can_claim = bar.claim_pos && (!frame.empty() ? bar.claim_lit : bar.claim_count.value_or(0) > 0);
    if (can_exec) {
      empty_checks = 0;
      const std::string count_desc = bar.exec_count ? fmt::format("({})", *bar.exec_count) : "";
      const std::string cost_desc = bar.stamina_cost ? fmt::format("，需体力 {}", *bar.stamina_cost) : "";
      log("情报：检测到新版一键情报，点击全部执行" + count_desc + cost_desc);
      if (!ch->click(bar.exec_pos)) return {false, "全部执行点击失败"};
      const IntelQuickBar before = bar;
      switch (_wait_intel_quick_exec(before)) {
        case QuickExec::stopped:
          return {false, "已停止"};
        case QuickExec::executed:
        case QuickExec::partial:
          ++executed_rounds;
          no_change_retries = 0;
          continue;
        case QuickExec::retry:
          continue;
        case QuickExec::unchanged:
          if (++no_change_retries < 2) {
            log("情报：全部执行后界面暂未变化，重试点击一次");
            continue;
          }
          if (!before.exec_lit) return {false, "一键情报：全部执行按钮未亮起（可能体力不足或不可执行）"};
          return {false, "一键情报：全部执行点击后无变化"};
        case QuickExec::error:
          return {false, "一键情报奖励弹窗未关闭"};
        case QuickExec::timeout:
          return {false, "一键情报：等待全部执行完成超时"};
      }
    }
    if (can_claim) {
      empty_checks = 0;
      const std::string claim_desc = bar.claim_count ? fmt::format("({})", *bar.claim_count) : "";
      if (!auto_claim) {
        log("情报：检测到一键领取" + claim_desc + "，按用户设置不领取，跳过并结束");
        // The intel work is done either way; the next chore finds its own way.
        static_cast<void>(back_home());
        handled_out = std::max(1, executed_rounds);
        if (executed_rounds > 0)
          return {true, fmt::format("一键情报：已完成 {} 轮全部执行（按设置未一键领取）", executed_rounds)};
        return {true, "一键情报：当前无可执行项目（按设置未一键领取）"};
      }
      if (++claim_retries > 6) return {false, "一键情报：一键领取连续多次未完成"};
      log("情报：点击一键领取" + claim_desc);
      if (!ch->click(*bar.claim_pos) || !settle(0.8)) return {false, "情报一键领取已停止"};
      if (!_close_intel_reward()) return {false, "一键领取后未返回情报地图"};
      ++claimed_rounds;
      continue;
    }
    if (++empty_checks < 2) {
      if (!sleep(0.6)) return {false, "已停止"};
      continue;
    }
    static_cast<void>(back_home());
    handled_out = executed_rounds + claimed_rounds;
    if (executed_rounds > 0 || claimed_rounds > 0)
      return {true, fmt::format("一键情报：已完成（执行 {} 轮，领取 {} 轮）", executed_rounds, claimed_rounds)};
    return {true, "一键情报：当前无可执行的项目"};
  }
  return {false, "一键情报达到本轮安全执行上限"};
}

}  // namespace scout_chores
