#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

#include "autopilot/session.h"
#include "side_chores/login_gift.h"
#include "side_chores/steps.h"
#include "side_chores/toolkit.h"
#include "titan_muster/ocr_frame.h"

namespace side_chores {
namespace {

constexpr int TAPS_PER_PASS = 8;
constexpr int AFTER_TAP_POLLS = 6;
constexpr double RECHECK_WAIT = 0.45;
constexpr common::FracPoint DOWN_FROM{0.5, 0.82};
constexpr common::FracPoint DOWN_TO{0.5, 0.46};

std::vector<common::FracPoint> unattempted(const std::vector<common::FracPoint>& pts,
                                           const std::vector<common::FracPoint>& attempted) {
  std::vector<common::FracPoint> out;
  for (const auto& p : pts) {
    bool seen = false;
    for (const auto& a : attempted) seen = seen || login_gift_same_slot(p, a);
    if (!seen) out.push_back(p);
  }
  return out;
}

struct LoginRun {
  Session& s;
  int claimed = 0;
  double last_claimed_y = 0.0;
  bool left_page = false;
  bool unconfirmed = false;

  std::vector<common::FracPoint> detect(const std::vector<common::FracPoint>& attempted) {
    auto pts = unattempted(login_gift_targets(visual(s)), attempted);
    if (!pts.empty()) return pts;
    if (!s.sleep(RECHECK_WAIT)) return {};
    return unattempted(login_gift_targets(s.ch->grab()), attempted);
  }

  void claim_visible() {
    const auto gift_or_reward = [](const common::OcrLines& r) { return reward_page(r) || login_gift_page(r); };
    const auto not_reward = [](const common::OcrLines& r) { return !reward_page(r); };
    std::vector<common::FracPoint> attempted;
    for (int turn = 0; turn < TAPS_PER_PASS; ++turn) {
      const auto targets = detect(attempted);
      if (targets.empty()) return;
      const common::FracPoint pos = targets.front();
      attempted.push_back(pos);
      s.log(fmt::format("登录好礼：领取高亮奖励 ({:.3f}, {:.3f})", pos.x, pos.y));
      if (!tap(s, pos)) return;
      auto after = read_until(s, gift_or_reward, AFTER_TAP_POLLS);
      if (after && reward_page(*after)) {
        if (!tap(s, REWARD_CLOSE)) return;
        auto closed = read_until(s, not_reward, AFTER_TAP_POLLS);
        if (!closed) {
          if (!tap(s, REWARD_CLOSE)) return;
          closed = read_until(s, not_reward, AFTER_TAP_POLLS);
        }
        after = closed;
      }
      if (!after || !login_gift_page(*after)) {
        // Off the page: the tap counts as a claim.
        ++claimed;
        left_page = true;
        return;
      }
      auto glowing = login_gift_targets(visual(s));
      const auto in_slot = [&](const std::vector<common::FracPoint>& t) {
        for (const auto& p : t)
          if (login_gift_same_slot(p, pos)) return true;
        return false;
      };
      if (in_slot(glowing)) {
        if (!s.sleep(RECHECK_WAIT)) return;
        glowing = login_gift_targets(s.ch->grab());
      }
      if (in_slot(glowing)) {
        s.log("登录好礼：点击后图标仍高亮，跳过该位置避免重复点击");
        unconfirmed = true;
        continue;
      }
      ++claimed;
      last_claimed_y = pos.y;
    }
  }

  void swipe_and_claim(common::FracPoint from, common::FracPoint to) {
    if (!s._precise_swipe(from, to, 0.6, 18) || !s.settle(1.2)) return;
    if (!read_until(s, login_gift_page)) return;
    claim_visible();
  }
};

}  // namespace

std::pair<std::optional<common::FracPoint>, common::OcrLines> scan_login_gift_entry(Session& s) {
  common::OcrLines rows = s.ocr().value_or(common::OcrLines{});
  if (auto entry = find_login_gift_entry(rows)) return {entry, rows};
  const auto frame = visual(s);
  if (!frame || frame->empty()) return {std::nullopt, rows};
  const cv::Rect r = login_column_px(frame->size());
  if (r.empty()) return {std::nullopt, rows};
  cv::Mat big;
  cv::resize((*frame)(r), big, cv::Size(), 2.0, 2.0, cv::INTER_CUBIC);
  return {find_login_gift_entry(login_column_to_picture(titan_muster::ocr_frame(big), frame->size())), rows};
}

LoginGiftRun claim_login_gift(Session& s) {
  // Every way out but a claim says none was claimed.
  const autopilot::ClaimTally none{0};
  if (!s.back_home()) return {false, "登录好礼：未回到主界面", none};
  auto [entry, lines] = scan_login_gift_entry(s);
  if (!entry) {
    if (!s._ensure_town_view(true)) return {false, "登录好礼：未确认城镇主界面", none};
    std::tie(entry, lines) = scan_login_gift_entry(s);
  }
  if (!entry) {
    if (!home_hud_confirmed(lines)) return {false, "登录好礼：主界面未确认，稍后重试", none};
    return {true, "登录好礼：主界面右侧未出现入口，今日已领完", none};
  }
  if (!tap(s, login_gift_entry_tap(*entry)) || !read_until(s, login_gift_page)) {
    s.back_home();
    return {false, "登录好礼：点击入口后未确认登录好礼页面", none};
  }
  LoginRun run{s};
  run.claim_visible();
  if (!run.left_page && s.alive() && (run.claimed == 0 || run.last_claimed_y > 0.8)) {
    run.swipe_and_claim(DOWN_FROM, DOWN_TO);
  }
  if (!run.left_page && s.alive() && run.claimed == 0) run.swipe_and_claim(DOWN_TO, DOWN_FROM);
  if (!s.alive()) return {false, "登录好礼已停止", none};
  if (!s.back_home())
    return {false, "登录好礼：已领取 " + std::to_string(run.claimed) + " 个奖励，但未确认返回主界面", none};
  if (run.claimed > 0) return {true, "登录好礼：已领取 " + std::to_string(run.claimed) + " 个高亮奖励", {run.claimed}};
  if (run.unconfirmed) return {false, "登录好礼：点击高亮图标后未确认领取状态变化，稍后重试", none};
  return {true, "登录好礼：页面中无高亮可领奖励", none};
}

}  // namespace side_chores
