// The war academy: its page tests and helpers, and the task that claims the
// deep-exploration rewards and, when the user allows it, spends the day's
// steel exchanges.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "autopilot/attack_pages.h"
#include "autopilot/feature_pages.h"
#include "autopilot/feature_pages_town.h"
#include "borough_chores/borough_mixin.h"
#include "common/paths.h"
#include "common/text.h"
#include "duty_health/diag_writers.h"

namespace borough_chores {
namespace {

const std::string STOPPED = "战争学院已停止";

std::string page_text(const std::optional<OcrLines>& lines) {
  return lines ? common::remove_spaces(autopilot::joined_text(*lines)) : std::string();
}

// The fixed icon first; a label found near it adds itself and a point just
// above it, where the icon over the label sits.
std::vector<FracPoint> spots(FracPoint icon, const std::optional<FracPoint>& label) {
  std::vector<FracPoint> out{icon};
  if (label) {
    out.push_back(*label);
    out.push_back({label->x, std::max(0.0, label->y - 0.04)});
  }
  return out;
}

std::string spot_text(FracPoint p) { return common::format_fixed(p.x, 2) + "," + common::format_fixed(p.y, 2); }

}  // namespace

bool BoroughChoresMixin::_is_priced_prompt(const std::optional<OcrLines>& lines) {
  return common::contains_any(page_text(lines), {"购买", "钻石", "充值", "¥", "￥"});
}

std::optional<std::string> BoroughChoresMixin::_academy_page(const std::optional<OcrLines>& lines) {
  const std::string text = page_text(lines);
  if (common::contains_any(text, {"深度探秘", "火晶探秘"})) return "explore";
  const bool research = common::contains(text, "学院研究");
  if (common::contains(text, "探秘") && !research) return "explore";
  if (research) return "research";
  return std::nullopt;
}

bool BoroughChoresMixin::_is_exchange_window(const std::optional<OcrLines>& lines) {
  const std::string text = page_text(lines);
  return common::contains(text, "微粒兑换") || (common::contains(text, "剩余次数") && common::contains(text, "兑换")) ||
         common::contains(text, "次数重置");
}

bool BoroughChoresMixin::_tap_wait(FracPoint point, double wait) {
  if (!ch->click(point)) return false;
  return settle(wait);
}

std::optional<int> BoroughChoresMixin::_academy_remaining() {
  if (!_last_frame) return std::nullopt;
  return autopilot::read_academy_remaining(*_last_frame);
}

void BoroughChoresMixin::_save_academy_snapshot(const std::string& reason) {
  _save_chore_frame("academy", "战争学院", reason);
}

AcademyRun BoroughChoresMixin::war_academy() {
  autopilot::DailyTally tally;
  const int want_total = ACADEMY_DAILY_MAX;
  if (options.fire_crystal == 0) return {true, "战争学院：火晶 1 级以下没有该功能，跳过", tally};
  if (!back_home()) return {false, "战争学院：未确认回到主界面", tally};
  if (auto nav = enter_town_building("战争学院"); !nav.ok) {
    (void)back_home();
    return nav;
  }

  const auto tech = autopilot::find_text_center(ocr().value_or(OcrLines{}), {"火晶科技"}, {0.0, 0.5, 1.0, 1.0});
  if (!tech || !_tap_wait(*tech, 1.8)) {
    _save_academy_snapshot("没找到火晶科技入口");
    (void)back_home();
    return {false, "战争学院：没找到「火晶科技」入口", tally};
  }

  // Reads the page up to `reads` times until `done` accepts it; a stopped
  // wait ends with the page last read.
  auto wait_page = [this](int reads, const std::function<bool(const std::optional<std::string>&)>& done) {
    std::optional<std::string> page;
    for (int i = 0; i < reads; ++i) {
      page = _academy_page(ocr());
      if (done(page) || !sleep(0.6)) break;
    }
    return page;
  };

  std::optional<std::string> page = wait_page(4, [](const auto& p) { return p == "research" || p == "explore"; });

  if (page == "research") {
    const auto label = autopilot::find_text_center(ocr().value_or(OcrLines{}), {"委托"}, {0.7, 0.0, 1.0, 0.4});
    const auto points = spots(autopilot::ACADEMY_COMMISSION_ICON, label);
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (!_tap_wait(points[i], 1.8)) return {false, STOPPED, tally};
      page = wait_page(6, [](const auto& p) { return p == "explore"; });
      if (page != "research") break;
      log("战争学院：点委托(" + spot_text(points[i]) + ")后还在研究页，" +
          (i + 1 < points.size() ? "换个位置再点" : "已试遍"));
    }
    if (page != "explore") {
      _save_academy_snapshot("点委托后没进深度探秘页");
      log("战争学院：未进入委托(深度探秘)页，未领取");
      tally.pending = true;
    }
  }

  std::optional<int> explored;
  if (page == "explore") {
    const auto claims = _claim_deep_explore();
    if (claims.stopped) return {false, STOPPED, tally};
    explored = claims.claimed;
    tally.done += claims.claimed;
    log("战争学院：火晶深度探秘领取 " + std::to_string(*explored) + " 项");
    if (!_tap_wait({0.06, 0.035}, 1.5)) return {false, STOPPED, tally};
    page = _academy_page(ocr());
  }

  if (page != "research") {
    _save_academy_snapshot("没到战争学院研究页");
    (void)back_home();
    return {false, "战争学院：没进到「战争学院研究」页", tally};
  }
  const std::string explore_note =
      explored ? "深度探秘领取 " + std::to_string(*explored) + " 项" : std::string("深度探秘未进入、未领取");
  if (!options.academy_exchange.value_or(false)) {
    (void)back_home();
    return {true, "战争学院：" + explore_note + "(未开启钢材兑换)", tally};
  }

  const auto label = autopilot::find_text_center(ocr().value_or(OcrLines{}), {"兑换"}, {0.7, 0.0, 1.0, 0.22});
  const auto points = spots(autopilot::ACADEMY_EXCHANGE_ICON, label);
  bool opened = false;
  for (std::size_t i = 0; i < points.size() && !opened; ++i) {
    if (!_tap_wait(points[i], 1.8)) return {false, STOPPED, tally};
    for (int read = 0; read < 5; ++read) {
      const auto lines = ocr();
      if (_is_exchange_window(lines)) {
        opened = true;
        break;
      }
      if (_academy_page(lines) != "research" || !sleep(0.5)) break;
    }
    if (opened) break;
    log("战争学院：点兑换(" + spot_text(points[i]) + ")后没出窗口" +
        (i + 1 < points.size() ? "，换个位置再点" : "，已试遍"));
  }
  if (!opened) {
    _save_academy_snapshot("没打开火晶微粒兑换窗口");
    tally.pending = true;
    (void)back_home();
    return {false, "战争学院：没打开兑换窗口", tally};
  }

  // The frame of the read that found the window.
  const auto left = _academy_remaining();
  if (!left) {
    _save_academy_snapshot("钢材兑换剩余次数没读到");
    (void)back_home();
    return {false, "战争学院：没读到钢材兑换剩余次数，未兑换", tally};
  }
  const int exchanged_today = ACADEMY_DAILY_MAX - *left;
  const int want = std::min(*left, want_total - exchanged_today);
  if (want <= 0) {
    log("战争学院：钢材今日已兑换 " + std::to_string(exchanged_today) + " 次，达到设定 " + std::to_string(want_total) +
        " 次");
    (void)back_home();
    return {true, "战争学院：今日兑换次数已达设定", tally};
  }

  if (!_tap_wait(autopilot::ACADEMY_STEEL_BUTTON, 1.5)) return {false, STOPPED, tally};
  if (!_tap_wait(autopilot::ACADEMY_MAX_BUTTON, 0.8)) return {false, STOPPED, tally};
  const auto confirm_lines = ocr();
  const auto qty = _last_frame ? autopilot::read_academy_quantity(*_last_frame) : std::nullopt;
  const std::string qty_text = qty ? std::to_string(*qty) : std::string("None");
  if (qty != want) {
    _save_academy_snapshot("兑换数量读到 " + qty_text + "，期望 " + std::to_string(want));
    (void)back_home();
    return {false, "战争学院：兑换数量 " + qty_text + " 与期望 " + std::to_string(want) + " 不符，未确认", tally};
  }
  // Steel is what the switch allows spending: a window that asks for
  // diamonds or a purchase is not confirmed, and the count read back then
  // shows no exchange.
  if (!_is_priced_prompt(confirm_lines) && !_tap_wait(autopilot::ACADEMY_CONFIRM_BUTTON, 1.8))
    return {false, STOPPED, tally};
  std::optional<int> after;
  for (int read = 0; read < 4; ++read) {
    const auto lines = ocr();
    if (common::contains(page_text(lines), "微粒兑换")) {
      after = _academy_remaining();
      break;
    }
    // A prompt with a purchase or price word anywhere on it is left by the
    // back key: the closing tap might buy.
    const bool closed = _is_priced_prompt(lines) ? ch->key("esc") && settle(0.8) : _tap_wait({0.5, 0.92}, 0.8);
    if (!closed) return {false, STOPPED, tally};
  }
  if (!after || *after >= *left) {
    _save_academy_snapshot("兑换后剩余次数没减少");
    tally.pending = true;
    (void)back_home();
    return {true, "战争学院：兑换后次数没减少(钢材可能不足)，稍后再试", tally};
  }
  const int now_exchanged = *left - *after;
  tally.done += now_exchanged;
  log("战争学院：钢材兑换火晶微粒 " + std::to_string(now_exchanged) + " 次，今日剩余 " + std::to_string(*after) +
      " 次");
  (void)back_home();
  return {true, "战争学院：" + explore_note + "；已用钢材兑换 " + std::to_string(now_exchanged) + " 次", tally};
}

}  // namespace borough_chores
