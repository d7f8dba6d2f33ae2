// The war-call rewards: the bubble above the chosen barracks and the loyalty
// token left of the infirmary, each counted only once seen gone after its tap.
#include <fmt/format.h>

#include <cmath>
#include <mutex>
#include <tuple>

#include <opencv2/core.hpp>

#include "autopilot/recognition.h"
#include "common/paths.h"
#include "duty_health/diag_writers.h"
#include "legion_chores/legion_mixin.h"
#include "legion_chores/war_call.h"
#include "matcher/template_matcher.h"
#include "side_chores/templates.h"
#include "side_chores/town_hud.h"

namespace legion_chores {
namespace {

using Matcher = matcher::NormalizedTemplateMatcher;

// One matcher of each kind for the process, shared by every session.
std::mutex matchers_mutex;
std::shared_ptr<Matcher> whole_cache;
std::shared_ptr<Matcher> head_cache;

std::shared_ptr<Matcher> build_matcher() {
  const auto path = side_chores::template_path(LegionChoresMixin::WAR_CALL_TEMPLATE);
  auto m = std::make_shared<Matcher>(path ? common::path_utf8(*path) : std::string(),
                                     LegionChoresMixin::WAR_CALL_REF_WIDTH, 0.55, 1.35, 17);
  if (!m->ok()) side_chores::note_missing_template(LegionChoresMixin::WAR_CALL_TEMPLATE);
  return m;
}

bool empty_region(const FracRegion& r) { return !(r.x2 > r.x1) || !(r.y2 > r.y1); }

FracRegion region_or_default(const std::optional<FracRegion>& region) {
  return region && !empty_region(*region) ? *region : LegionChoresMixin::WAR_CALL_REGION;
}

matcher::MatchResult match(const Matcher& m, const common::Frame& frame, const FracRegion& r, double thresh) {
  const double w = frame.cols;
  const double h = frame.rows;
  return m.match_in_region(frame, w * r.x1, h * r.y1, w * r.x2, h * r.y2, thresh);
}

std::string hint_of(const std::optional<WarCallProbe>& probe) {
  if (!probe) return "";
  return fmt::format("，最高匹配 {:.2f} @({:.3f}, {:.3f})", probe->score, probe->x, probe->y);
}

const std::string STOPPED = "战火的呼唤已停止";

}  // namespace

namespace detail {
void reset_war_call_matchers() {
  std::lock_guard<std::mutex> lock(matchers_mutex);
  whole_cache.reset();
  head_cache.reset();
}
}  // namespace detail

std::shared_ptr<Matcher> LegionChoresMixin::_war_call_matcher() {
  std::lock_guard<std::mutex> lock(matchers_mutex);
  if (!whole_cache) {
    whole_cache = build_matcher();
    head_cache.reset();
  }
  return whole_cache;
}

std::shared_ptr<Matcher> LegionChoresMixin::_war_call_head_matcher() {
  std::lock_guard<std::mutex> lock(matchers_mutex);
  if (!head_cache) {
    auto m = build_matcher();
    if (m->ok()) {
      const cv::Mat base = m->base_bgr();
      const int top_h = std::max(8, static_cast<int>(std::nearbyint(base.rows * WAR_CALL_HEAD_RATIO)));
      m->set_template(base.rowRange(0, std::min(top_h, base.rows)).clone());
    }
    head_cache = m;
  }
  return head_cache;
}

std::optional<WarCallHit> LegionChoresMixin::_match_war_call_head(const common::Frame& frame, FracRegion roi,
                                                                  double thresh) {
  const auto m = _war_call_head_matcher();
  if (!m->ok() || frame.empty()) return std::nullopt;
  const int h = frame.rows;
  const int w = frame.cols;
  const auto hit = match(*m, frame, roi, thresh);
  if (!hit.ok || !hit.box) return std::nullopt;
  const auto& b = *hit.box;
  const int px1 = std::max(0, b.left);
  const int py1 = std::max(0, b.top);
  const int px2 = std::min(w, b.right());
  const int py2 = std::min(h, b.bottom());
  if (px2 <= px1 || py2 <= py1) return std::nullopt;
  if (frame.channels() < 3) return std::nullopt;
  const cv::Scalar mean = cv::mean(frame(cv::Range(py1, py2), cv::Range(px1, px2)));
  if (mean[2] - mean[0] < WAR_CALL_HEAD_WARMTH) return std::nullopt;
  constexpr double R = WAR_CALL_HEAD_RATIO;
  const double y_px = std::min(h - 1.0, hit.cy + b.height * ((1.0 - R) / (2.0 * R)));
  return WarCallHit{hit.cx / w, y_px / h, hit.score};
}

std::optional<WarCallHit> LegionChoresMixin::_find_war_call_icon(const std::optional<common::Frame>& frame,
                                                                 std::optional<FracRegion> region) {
  if (!frame || frame->empty()) return std::nullopt;
  const auto m = _war_call_matcher();
  if (!m->ok()) return std::nullopt;
  const FracRegion roi = region_or_default(region);
  const auto hit = match(*m, *frame, roi, WAR_CALL_THRESH);
  if (hit.ok) return WarCallHit{hit.cx / frame->cols, hit.cy / frame->rows, hit.score};
  return _match_war_call_head(*frame, roi, WAR_CALL_HEAD_THRESH);
}

std::optional<WarCallProbe> LegionChoresMixin::_war_call_probe_score(const std::optional<common::Frame>& frame,
                                                                     std::optional<FracRegion> region) {
  if (!frame || frame->empty()) return std::nullopt;
  const FracRegion roi = region_or_default(region);
  const auto whole = _war_call_matcher();
  const auto head = _war_call_head_matcher();
  std::optional<WarCallProbe> best;
  for (const auto& m : {whole, head}) {
    if (!m->ok()) continue;
    const auto hit = match(*m, *frame, roi, 0.01);
    if (hit.score > 0 && (!best || hit.score > best->score)) {
      best = WarCallProbe{hit.score, hit.cx / frame->cols, hit.cy / frame->rows};
    }
  }
  return best;
}

void LegionChoresMixin::_save_war_call_snapshot(const std::optional<common::Frame>& frame) {
  if (!frame) return;
  const auto path = duty_health::save_diagnostic_frame(*frame, "war_call");
  if (path) {
    log("战火的呼唤：未确认领取，现场截图已保存：" + common::path_utf8(*path));
  } else {
    log("战火的呼唤截图保存失败");
  }
}

bool LegionChoresMixin::_war_call_survivors_shown(const std::optional<common::Frame>& frame) {
  return frame && side_chores::town_opportunity(*frame, "survivors").has_value();
}

std::pair<bool, bool> LegionChoresMixin::_war_call_survivors_flow(const std::optional<common::Frame>& frame) {
  return _handle_survivors(frame);
}

CallRun LegionChoresMixin::claim_war_call() {
  const auto barracks = _claim_barracks_war_call();
  if (!barracks.ok) return {barracks, {barracks.tally}};
  const auto loyalty = _claim_loyalty_war_call();
  return {loyalty.ok, "战火的呼唤：" + barracks.message + "；" + loyalty.message, {barracks.tally + loyalty.tally}};
}

bool LegionChoresMixin::_clear_building_label_via_sidebar() {
  log("战火的呼唤：未直接检测到图标，开关一次侧边栏清除建筑名称遮挡");
  if (!ch->click(autopilot::BTN_SIDE_TRIANGLE) || !sleep(0.45)) return false;
  const auto lines = ocr();
  if (lines && autopilot::has_queue_tabs(*lines)) {
    if (!ch->click({0.638, 0.442})) return false;
    return sleep(0.5);
  }
  return back_home();
}

CallClaim LegionChoresMixin::_claim_barracks_war_call() {
  const std::string chosen = options.call_troop.value_or("");
  const std::string troop = chosen == "矛兵" || chosen == "射手" ? chosen : "盾兵";
  const std::vector<std::string> names =
      troop == "盾兵" ? std::vector<std::string>{"盾兵", "步兵"} : std::vector<std::string>{troop};
  if (!back_home()) return {false, "战火的呼唤：未确认回到主界面"};
  if (!_click_town_entry(names, {}, true)) {
    back_home();
    return {false, "战火的呼唤：侧栏未找到" + troop};
  }
  if (!sleep(1.0)) return {false, STOPPED};
  const auto lines = ocr();
  if (autopilot::classify(lines.value_or(OcrLines{})) != "home") {
    back_home();
    return {false, "战火的呼唤：跳转后未回到地图，不点击图标位置"};
  }
  // The screen check's own picture: no extra capture for the first search.
  std::optional<common::Frame> frame = _last_frame;
  if (!frame) frame = ch->grab();
  auto hit = _find_war_call_icon(frame);
  if (!hit) {
    if (!sleep(0.5)) return {false, STOPPED};
    frame = ch->grab();
    hit = _find_war_call_icon(frame);
  }
  if (!hit) {
    if (!_clear_building_label_via_sidebar()) return {false, STOPPED};
    frame = ch->grab();
    hit = _find_war_call_icon(frame);
  }
  if (!hit) {
    // Without its picture the icon was never looked for: "maybe claimed
    // today" and "no reward now" would be untrue, so both name the file.
    const bool unseen = !_war_call_matcher()->ok();
    const std::string missing = "缺少图片 " + std::string(WAR_CALL_TEMPLATE);
    if (unseen)
      log("战火的呼唤：" + missing + "，" + troop + "兵营上方的奖励图标无法识别");
    else
      log("战火的呼唤：" + troop + "兵营上方未检测到图标（今日可能已领取或未刷新" +
          hint_of(_war_call_probe_score(frame)) + "）");
    const bool ok = back_home();
    if (!ok) return {ok, "战火的呼唤：返回主界面失败"};
    if (unseen) return {false, "战火的呼唤：" + missing + "，未确认" + troop + "兵营有无奖励，稍后重试"};
    return {ok, troop + "兵营当前无奖励图标"};
  }
  std::optional<common::Frame> after;
  for (int attempt = 0; attempt < 2; ++attempt) {
    log(fmt::format("战火的呼唤：定位到{}兵营图标 ({:.3f}, {:.3f})，匹配 {:.2f}", troop, hit->x, hit->y, hit->score));
    if (!ch->click({hit->x, hit->y}) || !settle(0.9)) return {false, "战火的呼唤：领取点击已停止"};
    if (!sleep(0.4)) return {false, STOPPED};
    after = ch->grab();
    // No picture tells nothing about the icon: never a confirmation.
    if (!after) break;
    hit = _find_war_call_icon(after);
    if (!hit) {
      log("战火的呼唤：已领取" + troop + "兵营奖励（图标已确认消失）");
      const bool ok = back_home();
      return {ok, ok ? "已领取" + troop + "兵营奖励" : "战火的呼唤：点击后未能回到主界面", 1};
    }
    if (attempt == 0) log("战火的呼唤：首次点击后图标仍在，重试一次");
  }
  _save_war_call_snapshot(after);
  back_home();
  return {false, "战火的呼唤：点击" + troop + "兵营图标后未确认消失，稍后重试"};
}

common::TaskResult LegionChoresMixin::_focus_infirmary_map() {
  const auto nav = enter_town_building("军医所");
  if (!nav.ok) {
    back_home();
    return {false, "忠诚令牌：" + nav.message};
  }
  log("战火的呼唤：" + nav.message);
  // Leaving the building's page keeps the camera on it.
  if (!back_home()) return {false, "忠诚令牌：进入军医所后未确认回到城镇地图"};
  return {true, ""};
}

CallClaim LegionChoresMixin::_claim_loyalty_war_call() {
  static const std::string SURVIVORS_LINE = "战火的呼唤：检测到幸存者界面遮挡忠诚令牌位置，先执行幸存者流程";
  static const std::string SURVIVORS_FAILED = "忠诚令牌：处理幸存者后未确认回到城镇界面";
  const FracRegion region = WAR_CALL_LOYALTY_REGION;
  if (!back_home()) return {false, "忠诚令牌：未确认回到主界面"};
  if (auto focus = _focus_infirmary_map(); !focus.ok) return focus;
  std::optional<common::Frame> frame = ch->grab();
  if (!frame) frame = _last_frame;
  bool cleared_survivors = false;
  int restarts = 0;
  if (frame && _war_call_survivors_shown(frame)) {
    log(SURVIVORS_LINE);
    bool ok_surv = false;
    std::tie(ok_surv, cleared_survivors) = _war_call_survivors_flow(frame);
    if (!ok_surv) return {false, SURVIVORS_FAILED};
    if (!sleep(1.0)) return {false, STOPPED};
    frame = ch->grab();
  }
  int polls = cleared_survivors ? WAR_CALL_LOYALTY_WAIT_POLLS : WAR_CALL_LOYALTY_IDLE_POLLS;
  std::optional<WarCallHit> hit;
  for (int idx = 0; idx < polls && !hit;) {
    if (idx > 0) {
      if (!sleep(WAR_CALL_LOYALTY_POLL_INTERVAL)) return {false, STOPPED};
      frame = ch->grab();
    }
    ++idx;
    if (!frame) continue;
    hit = _find_war_call_icon(frame, region);
    if (hit) break;
    if (!cleared_survivors && restarts < WAR_CALL_SURVIVOR_RESTARTS && _war_call_survivors_shown(frame)) {
      ++restarts;
      log(SURVIVORS_LINE);
      bool ok_surv = false;
      std::tie(ok_surv, cleared_survivors) = _war_call_survivors_flow(frame);
      if (!ok_surv) return {false, SURVIVORS_FAILED};
      if (!sleep(1.0)) return {false, STOPPED};
      frame = ch->grab();
      // A new series, whose first poll searches this picture without a wait.
      polls = WAR_CALL_LOYALTY_WAIT_POLLS;
      idx = 0;
    }
  }
  if (!hit && cleared_survivors && (!frame || !_war_call_survivors_shown(frame))) {
    log("战火的呼唤：处理幸存者后镜头可能偏移，重新定位军医所");
    if (auto focus = _focus_infirmary_map(); !focus.ok) return focus;
    for (int retry = 0; retry < WAR_CALL_LOYALTY_IDLE_POLLS && !hit; ++retry) {
      if (retry > 0 && !sleep(WAR_CALL_LOYALTY_POLL_INTERVAL)) return {false, STOPPED};
      frame = ch->grab();
      if (frame) hit = _find_war_call_icon(frame, region);
    }
  }
  if (!hit) {
    if (frame && _war_call_survivors_shown(frame)) {
      back_home();
      return {false, "忠诚令牌：幸存者界面仍遮挡左侧图标，稍后重试"};
    }
    log("战火的呼唤：军医所左侧未检测到忠诚令牌图标（今日可能已领取或未刷新" +
        hint_of(_war_call_probe_score(frame, region)) + "）");
    const bool ok = back_home();
    return {ok, ok ? "忠诚令牌当前无奖励图标" : "忠诚令牌：返回主界面失败"};
  }
  std::optional<common::Frame> after;
  for (int attempt = 0; attempt < 3; ++attempt) {
    log(fmt::format("战火的呼唤：定位到忠诚令牌图标 ({:.3f}, {:.3f})，匹配 {:.2f}", hit->x, hit->y, hit->score));
    if (!ch->click({hit->x, hit->y}) || !settle(0.9)) return {false, "忠诚令牌：领取点击已停止"};
    if (!sleep(0.4)) return {false, STOPPED};
    after = ch->grab();
    // No picture tells nothing about the icon: never a confirmation.
    if (!after) break;
    hit = _find_war_call_icon(after, region);
    if (!hit) {
      log("战火的呼唤：已领取忠诚令牌（图标已确认消失）");
      const bool ok = back_home();
      return {ok, ok ? "已领取忠诚令牌" : "忠诚令牌：点击后未能回到主界面", 1};
    }
    if (attempt < 2) log("战火的呼唤：点击忠诚令牌后图标仍在，重试一次");
  }
  _save_war_call_snapshot(after);
  back_home();
  return {false, "忠诚令牌：点击图标后未确认消失，稍后重试"};
}

}  // namespace legion_chores
