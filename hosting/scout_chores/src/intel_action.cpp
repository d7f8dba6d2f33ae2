// The action buttons of an opened intel page, the queue-full prompt and the
// hero journey's battle. A button is tapped only when exactly one is found,
// and a tap counts only once its effect is seen.

#include <algorithm>

#include <fmt/format.h>

#include <opencv2/imgproc.hpp>

#include "autopilot/chores_daily.h"
#include "common/text.h"
#include "scout_chores/intel_mixin.h"
#include "titan_muster/march_queue.h"

namespace scout_chores {

using autopilot::_as_rows;
using autopilot::classify;
using autopilot::find_text_center;
using autopilot::parse_stamina_popup;

namespace {

constexpr FracRegion EXIT_REGION{0.1, 0.78, 0.95, 0.97};
constexpr FracRegion AUTO_REGION{0.84, 0.62, 0.99, 0.73};
constexpr FracRegion AUTO_BOX{0.88, 0.655, 0.95, 0.7};

using common::joined;

bool strictly_inside(FracRegion r, double x, double y) { return r.x1 < x && x < r.x2 && r.y1 < y && y < r.y2; }

std::string rows_text(const OcrLines& lines) {
  std::string out = "[";
  for (const auto& r : _as_rows(lines))
    out += fmt::format("{}('{}', {:.3f}, {:.3f})", out.size() > 1 ? ", " : "", r.text, r.x, r.y);
  return out + "]";
}

bool stamina_short(const OcrLines& lines, const std::string& text) {
  return common::contains(text, "体力不足") || parse_stamina_popup(lines).open;
}

}  // namespace

// ---- hero journey battle ----------------------------------------------------------------

bool HostingIntelMixin::_battle_orange(const common::Frame& frame, FracRegion region) {
  if (frame.empty()) return false;
  const int h = frame.rows, w = frame.cols;
  const int y1 = std::max(0, static_cast<int>(region.y1 * h)), y2 = std::min(h, static_cast<int>(region.y2 * h));
  const int x1 = std::max(0, static_cast<int>(region.x1 * w)), x2 = std::min(w, static_cast<int>(region.x2 * w));
  if (y2 <= y1 || x2 <= x1) return false;
  cv::Mat hsv, mask;
  cv::cvtColor(frame(cv::Range(y1, y2), cv::Range(x1, x2)), hsv, cv::COLOR_BGR2HSV);
  cv::inRange(hsv, cv::Scalar(10, 120, 130), cv::Scalar(38, 255, 255), mask);
  return static_cast<double>(cv::countNonZero(mask)) / static_cast<double>(mask.total()) > 0.2;
}

bool HostingIntelMixin::_wait_intel_battle() {
  static const common::Regex x1(R"([xX×]\s*1)");
  static const common::Regex x2(R"([xX×]\s*2)");
  int auto_taps = 0, speed_taps = 0;
  for (int poll = 0; poll < 90; ++poll) {
    if (!sleep(1)) return false;
    const auto frame = ch->grab();
    if (!frame) continue;
    const OcrLines lines = autopilot::ocr_frame(*frame, false);
    const std::string text = joined(lines);
    const std::string kind = classify(lines);
    if (kind == "home" || kind == "intel") return true;
    if (common::contains_any(text, {"胜利", "失败"})) {
      const auto exit = find_text_center(lines, {"退出"}, EXIT_REGION);
      if (!exit) continue;
      if (!ch->click(*exit) || !settle(0.8)) return false;
      log("情报战斗结束，已点击退出");
      for (int read = 0; read < 12; ++read) {
        const auto after = ocr();
        bool result_shown = !after || after->empty();
        if (!result_shown)
          for (const auto& r : _as_rows(after))
            if (common::contains_any(r.text, {"胜利", "失败", "点击任意位置退出"})) result_shown = true;
        if (!result_shown) return true;
        if (!sleep(0.4)) return false;
      }
      return false;
    }
    const auto auto_btn = find_text_center(lines, {"自动"}, AUTO_REGION);
    std::optional<FracPoint> x1_at;
    bool x2_shown = false;
    for (const auto& r : _as_rows(lines)) {
      if (!(0.84 < r.x && r.x < 0.99 && 0.71 < r.y && r.y < 0.8)) continue;
      if (!x1_at && x1.contains(r.text)) x1_at = FracPoint{r.x, r.y};
      if (x2.contains(r.text)) x2_shown = true;
    }
    if (auto_btn && !_battle_orange(*frame, AUTO_BOX)) {
      if (auto_taps >= 3) {
        log("情报战斗：自动状态未确认，停止切换");
        return false;
      }
      if (!ch->click(*auto_btn)) return false;
      ++auto_taps;
      log("情报战斗：开启自动，等待橙色状态确认");
      continue;
    }
    if (x1_at && !x2_shown) {
      if (speed_taps >= 3) return false;
      if (!ch->click(*x1_at)) return false;
      ++speed_taps;
      log("情报战斗：切换 X2，等待状态确认");
    }
  }
  return false;
}

// ---- queue-full prompt ---------------------------------------------------------------------

bool HostingIntelMixin::_intel_queue_full(const std::optional<OcrLines>& lines) {
  const std::string text = lines ? joined(*lines) : std::string();
  if (common::contains_any(text, {"行军队列已满", "无空闲队列", "队列已满", "队列不足", "没有空闲行军队列"}))
    return true;
  return common::contains(text, "行军队列") && common::contains_any(text, {"研究", "额外队列", "激活", "购买"});
}

bool HostingIntelMixin::_dismiss_intel_queue(const std::optional<OcrLines>& lines) {
  if (!_intel_queue_full(lines)) return true;
  if (!ch->key("esc")) return false;
  for (int read = 0; read < 10; ++read) {
    if (!sleep(0.4)) return false;
    const auto after = ocr();
    if (after && !after->empty() && !_intel_queue_full(after)) {
      log("情报：已按 ESC 关闭行军队列上限提示");
      return true;
    }
  }
  return false;
}

// ---- detail buttons ----------------------------------------------------------------------------

bool HostingIntelMixin::_intel_button_text(const std::string& text, const std::string& label) {
  static const common::Regex rescue(R"(营救\d{1,3})");
  const std::string compact = common::remove_spaces(text);
  if (compact == label) return true;
  return label == "营救" && rescue.fullmatch(compact).has_value();
}

std::optional<FracPoint> HostingIntelMixin::_intel_title_button(const OcrLines& lines, const std::string& title,
                                                                const cv::Scalar& hsv_low, const cv::Scalar& hsv_high) {
  bool titled = false;
  for (const auto& r : _as_rows(lines))
    if (common::contains(common::remove_spaces(r.text), title) && strictly_inside({0.2, 0.2, 0.8, 0.5}, r.x, r.y))
      titled = true;
  if (!titled) return std::nullopt;
  const auto frame = ch->grab();
  if (!frame || frame->empty()) return std::nullopt;
  const int h = frame->rows, w = frame->cols;
  cv::Mat hsv, mask;
  cv::cvtColor(*frame, hsv, cv::COLOR_BGR2HSV);
  cv::inRange(hsv, hsv_low, hsv_high, mask);
  cv::Mat band = cv::Mat::zeros(mask.size(), CV_8U);
  const cv::Range rows(static_cast<int>(0.35 * h), static_cast<int>(0.65 * h));
  const cv::Range cols(static_cast<int>(0.25 * w), static_cast<int>(0.75 * w));
  mask(rows, cols).copyTo(band(rows, cols));
  std::vector<std::vector<cv::Point>> outlines;
  cv::findContours(band, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  std::vector<FracPoint> kept;
  for (const auto& o : outlines) {
    const cv::Rect b = cv::boundingRect(o);
    const double cw = b.width, chh = b.height;
    if (!(0.25 * w < cw && cw < 0.4 * w && 0.03 * h < chh && chh < 0.075 * h)) continue;
    const double cx = (b.x + cw / 2) / w;
    if (!(std::abs(cx - 0.5) < 0.06)) continue;
    if (!(cv::contourArea(o) > 0.55 * cw * chh)) continue;
    kept.push_back({cx, (b.y + chh / 2) / h});
  }
  if (kept.size() != 1) return std::nullopt;
  return kept.front();
}

std::optional<FracPoint> HostingIntelMixin::_intel_rescue_button(const OcrLines& lines) {
  return _intel_title_button(lines, "营救幸存者", cv::Scalar(35, 100, 80), cv::Scalar(90, 255, 255));
}

std::optional<FracPoint> HostingIntelMixin::_intel_journey_button(const OcrLines& lines) {
  return _intel_title_button(lines, "英雄之旅", cv::Scalar(95, 120, 150), cv::Scalar(115, 255, 255));
}

// ---- the detail action ---------------------------------------------------------------------------

bool HostingIntelMixin::_intel_action(const std::string& label, FracRegion region) {
  static const std::vector<std::string> FRAGMENTS = {"出", "征", "出怔", "出任", "出证"};
  _intel_action_reason = "操作停止或点击失败";
  _intel_queue_blocked = false;
  _intel_stamina.reset();

  OcrLines reading;
  std::optional<FracPoint> target;
  for (int attempt = 0; attempt < 8 && !target; ++attempt) {
    if (!alive()) return false;
    reading = ocr().value_or(OcrLines{});
    const std::string text = joined(reading);
    if (_intel_queue_full(reading)) {
      _intel_queue_blocked = true;
      return false;
    }
    if (stamina_short(reading, text)) return _intel_stamina_stop(reading);
    std::vector<FracPoint> candidates;
    const auto rows = _as_rows(reading);
    for (const auto& r : rows)
      if (_intel_button_text(r.text, label) && strictly_inside(region, r.x, r.y)) candidates.push_back({r.x, r.y});
    if (label == "出征" && candidates.empty()) {
      std::vector<FracPoint> pieces;
      for (const auto& r : rows) {
        const std::string compact = common::remove_spaces(r.text);
        if (std::find(FRAGMENTS.begin(), FRAGMENTS.end(), compact) != FRAGMENTS.end() &&
            strictly_inside(region, r.x, r.y))
          pieces.push_back({r.x, r.y});
      }
      if (pieces.size() == 1) {
        log("情报：「出征」文字只识别到残字，按唯一残字定位");
        candidates = pieces;
      }
    }
    if ((label == "营救" || label == "探险") && candidates.size() != 1) {
      const auto found = label == "营救" ? _intel_rescue_button(reading) : _intel_journey_button(reading);
      if (found && strictly_inside(region, found->x, found->y)) {
        candidates = {*found};
        log(label == "营救" ? "情报：营救文字识别不足，已通过标题和绿色按钮联合定位"
                            : "情报：探险文字未识别，已通过「英雄之旅」标题和蓝色按钮联合定位");
      }
    }
    if (candidates.size() == 1) {
      target = candidates.front();
      break;
    }
    if (!sleep(0.4)) return false;
  }

  if (!target) {
    if (label == "出征") {
      const auto q = titan_muster::read_queue(reading);
      if (q.status == "ok" && q.used && q.total && *q.total != 0 && *q.used >= *q.total) {
        _publish_march_queue(autopilot::MarchCount{*q.used, *q.total});
        log(fmt::format("情报：没打开编队页，且行军 {}/{} 已满，按队列已满处理，尝试召回采集队", *q.used, *q.total));
        _intel_queue_blocked = true;
        return false;
      }
    }
    _intel_action_reason = "未唯一识别到「" + label + "」按钮";
    log("情报：按钮识别失败，当前OCR：" + rows_text(reading));
    return false;
  }

  log(fmt::format("情报：精确定位「{}」按钮 ({:.3f}, {:.3f})", label, target->x, target->y));
  if (!ch->click(*target) || !settle(0.9)) return false;

  if (label != "营救") {
    // Whether the next page opened is for the caller's next step to see.
    for (int check = 0; check < 3; ++check) {
      const OcrLines after = ocr().value_or(OcrLines{});
      if (_intel_queue_full(after)) {
        _intel_queue_blocked = true;
        return false;
      }
      bool short_row = parse_stamina_popup(after).open;
      for (const auto& r : _as_rows(after))
        if (common::contains(r.text, "体力不足")) short_row = true;
      if (short_row) return _intel_stamina_stop(after);
      if (!sleep(0.3)) return false;
    }
    return true;
  }

  OcrLines last;
  for (int check = 0; check < 10; ++check) {
    if (!sleep(0.4)) return false;
    const auto after = ocr();
    last = after.value_or(OcrLines{});
    if (last.empty()) continue;
    const std::string text = joined(*after);
    if (_intel_queue_full(after)) {
      _intel_queue_blocked = true;
      return false;
    }
    if (stamina_short(*after, text)) return _intel_stamina_stop(*after);
    if (autopilot::_is_intel_reward(*after)) return _close_intel_reward();
    bool still = false;
    for (const auto& r : _as_rows(*after))
      if (_intel_button_text(r.text, "营救")) still = true;
    if (still) continue;
    bool title = false;
    for (const auto& r : _as_rows(*after))
      if (common::contains(common::remove_spaces(r.text), "营救幸存者") &&
          strictly_inside({0.2, 0.2, 0.8, 0.5}, r.x, r.y))
        title = true;
    if (!_intel_rescue_button(*after) && !title) {
      log("情报：营救按钮已消失，野外页面发生变化");
      return true;
    }
  }
  _intel_action_reason = "点击营救后按钮仍在，未确认生效";
  log("情报：点击后营救按钮仍在，未确认生效，不返回情报地图；OCR：" + rows_text(last));
  return false;
}

}  // namespace scout_chores
