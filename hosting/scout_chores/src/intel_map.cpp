// Opening the intel map from wherever the game is, and closing the reward
// layer over it. Neither taps a fixed point for a control it did not see.

#include <fmt/format.h>

#include "autopilot/attack_signs.h"
#include "autopilot/chores_daily.h"
#include "common/text.h"
#include "scout_chores/intel_mixin.h"

namespace scout_chores {

using autopilot::classify;
using autopilot::find_text_center;

namespace {

constexpr FracRegion TOGGLE_BOX{0.8, 0.9, 1.0, 1.0};
constexpr FracRegion REWARD_EXIT_BOX{0.1, 0.78, 0.95, 0.99};
constexpr FracPoint REWARD_BLANK{0.5, 0.93};

bool reward_title(const OcrLines& lines) {
  for (const auto& r : lines)
    if (r.y < 0.38 && common::contains_any(r.text, {"获得奖励", "恭喜获得"})) return true;
  return false;
}

}  // namespace

std::optional<OcrLines> HostingIntelMixin::_open_intel() {
  auto lines = ocr();
  if (autopilot::_is_intel_reward(lines)) {
    if (!_close_intel_reward()) return std::nullopt;
    lines = ocr();
  }
  if (lines && classify(*lines) == "intel") {
    log("情报：已在情报地图，直接继续扫描");
    return lines;
  }
  if (!back_home()) return std::nullopt;
  const OcrLines home = home_lines().value_or(OcrLines{});
  const auto town = find_text_center(home, {"城镇"}, TOGGLE_BOX);
  const auto wild = find_text_center(home, {"野外"}, TOGGLE_BOX);
  if (wild) {
    log("情报：当前在城镇，点击“野外”切换地图");
    if (!ch->click(*wild)) return std::nullopt;
    bool switched = false;
    for (int i = 0; i < 12 && !switched; ++i) {
      if (!sleep(0.4)) return std::nullopt;
      const auto after = ocr();
      switched = after && find_text_center(*after, {"城镇"}, TOGGLE_BOX).has_value();
    }
    if (!switched) {
      log("情报：切换野外超时，未点击情报入口");
      return std::nullopt;
    }
  } else if (town) {
    log("情报：按钮显示“城镇”，已在野外，继续打开情报地图");
  } else {
    log("情报：未识别到右下角城镇/野外切换按钮，停止操作");
    return std::nullopt;
  }

  const auto m = autopilot::_norm_matcher(INTEL_BUTTON_PICTURE, 467);
  std::optional<matcher::MatchResult> hit;
  int w = 0, h = 0;
  for (int attempt = 0; attempt < 6 && !hit; ++attempt) {
    if (!alive()) return std::nullopt;
    const auto frame = ch->grab();
    if (!frame) {
      if (!sleep(0.4)) return std::nullopt;
      continue;
    }
    const OcrLines read = autopilot::ocr_frame(*frame, false);
    if (autopilot::_is_intel_reward(read)) {
      if (!_close_intel_reward()) return std::nullopt;
      continue;
    }
    if (classify(read) == "intel") {
      log("情报：返回动画结束，已确认情报地图");
      return read;
    }
    w = frame->cols;
    h = frame->rows;
    const auto r = m->match_in_region(*frame, 0.78 * w, 0.4 * h, w, 0.88 * h, 0.88);
    if (r.ok) {
      hit = r;
      break;
    }
    if (!sleep(0.4)) return std::nullopt;
  }
  if (!hit) {
    log("未识别到情报入口图标，不使用固定坐标点击");
    return std::nullopt;
  }
  const FracPoint at{hit->cx / w, hit->cy / h};
  log(fmt::format("情报入口图标定位：({:.3f}, {:.3f})，匹配 {:.2f}", at.x, at.y, hit->score));
  if (!ch->click(at)) return std::nullopt;
  if (auto shown = wait_screen("intel", 5.0)) return shown;

  const OcrLines last = _last_ocr_lines.value_or(OcrLines{});
  if (!result._error_snapshot) _capture_error_snapshot(last);
  std::string summary;
  const auto rows = autopilot::_as_rows(last);
  for (std::size_t i = 0; i < rows.size() && i < 8; ++i) summary += (i ? "、" : "") + rows[i].text;
  if (rows.empty()) summary = "无";
  log("情报：点击入口后未进入情报界面，当前屏幕 " + classify(last) + "（" + summary + "）");
  return std::nullopt;
}

bool HostingIntelMixin::_close_intel_reward() {
  int last = -4;
  for (int i = 0; i < 16; ++i) {
    if (!alive()) return false;
    const OcrLines lines = ocr().value_or(OcrLines{});
    const bool title = reward_title(lines);
    const auto exit = find_text_center(lines, {"退出", "点击任意", "点击空白"}, REWARD_EXIT_BOX);
    if (!title && !exit) {
      if (classify(lines) == "intel") return true;
    } else if (i - last >= 3) {
      if (!ch->click(exit.value_or(REWARD_BLANK))) return false;
      last = i;
      log("情报：点击奖励页空白处退出，等待情报地图");
    }
    if (!sleep(0.4)) return false;
  }
  log("情报：等待奖励弹窗关闭超时，不发送 ESC");
  return false;
}

}  // namespace scout_chores
