// The snow journey's idle run: read the helmet counter, end a finished run,
// start a new one only at a journey count of 100 with no purchase prompt.

#include <opencv2/imgproc.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

#include "autopilot/recognition.h"
#include "common/clock.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "legion_chores/legion_mixin.h"

namespace legion_chores {

namespace {

using common::TaskResult;

std::string snow_text(std::string_view text) {
  std::string out = common::remove_spaces(text);
  for (const auto& [from, to] : autopilot::SessionCore::SNOW_SLASH) out = common::replace_all(out, from, to);
  return out;
}

const common::Regex& helmet_pattern() {
  static const common::Regex re(R"((\d{1,3})/(\d{1,3}))");
  return re;
}
const common::Regex& journey_count_pattern() {
  static const common::Regex re(R"((\d+)\s*[/／]\s*100(?!\d))");
  return re;
}
const common::Regex& digits_pattern() {
  static const common::Regex re(R"(\d+)");
  return re;
}

// A number the game shows: its value, the largest count when it has more
// digits than the integer holds, and its decimal text as read.
struct ShownNumber {
  long long value = 0;
  std::string text;
};

std::optional<ShownNumber> shown_number(std::string_view digits) {
  const auto value = common::parse_int_saturated(digits);
  if (!value) return std::nullopt;
  std::string text = common::ascii_digits(digits);
  text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
  return ShownNumber{*value, text};
}

// The trimmed text as a number when it is digits only.
std::optional<ShownNumber> digits_only(std::string_view text) {
  const std::string t = common::strip(text);
  if (!digits_pattern().fullmatch(t)) return std::nullopt;
  return shown_number(t);
}

long long snow_wait(const SnowHelmet& h) {
  return static_cast<long long>(h.total - h.done) * LegionChoresMixin::SNOW_SECONDS_PER_RUN + 3;
}

}  // namespace

std::optional<SnowHelmet> LegionChoresMixin::_snow_helmet(const OcrRows& rows) {
  const auto& r = SNOW_HELMET_REGION;
  std::optional<std::tuple<double, int, int, double, double>> best;
  for (const auto& row : rows) {
    if (!(r.x1 < row.x && row.x < r.x2 && r.y1 < row.y && row.y < r.y2)) continue;
    const auto m = helmet_pattern().fullmatch(snow_text(row.text));
    if (!m) continue;
    const auto done = common::parse_int(m->group(1));
    const auto total = common::parse_int(m->group(2));
    if (!done || !total || *total <= 0 || *done > *total) continue;
    const std::tuple<double, int, int, double, double> cand{
        row.x + row.y, static_cast<int>(*done), static_cast<int>(*total), row.x, std::max(0.0, row.y - 0.03)};
    // Strictly greater only, so the first of equal candidates stays.
    if (!best || cand > *best) best = cand;
  }
  if (!best) return std::nullopt;
  return SnowHelmet{std::get<1>(*best), std::get<2>(*best), {std::get<3>(*best), std::get<4>(*best)}};
}

std::optional<SnowHelmet> LegionChoresMixin::_snow_helmet_zoom() {
  if (!_last_frame || _last_frame->empty()) return std::nullopt;
  const common::Frame& frame = *_last_frame;
  const int h = frame.rows;
  const int w = frame.cols;
  const auto& [l, t, r, b] = SNOW_HELMET_REGION;
  const int y1 = static_cast<int>(t * h);
  const int y2 = static_cast<int>(b * h);
  const int x1 = static_cast<int>(l * w);
  const int x2 = static_cast<int>(r * w);
  // A picture too small to hold a crop has no counter to read.
  if (y2 <= y1 || x2 <= x1) return std::nullopt;
  cv::Mat big;
  cv::resize(frame(cv::Range(y1, y2), cv::Range(x1, x2)), big, cv::Size(), 3.0, 3.0, cv::INTER_CUBIC);
  OcrRows rows;
  for (const auto& line : autopilot::ocr_frame(big, false)) {
    rows.push_back({line.text, l + line.x * (r - l), t + line.y * (b - t)});
  }
  return _snow_helmet(rows);
}

std::optional<SnowHelmet> LegionChoresMixin::_snow_find_helmet(int tries) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    const OcrRows rows = autopilot::_as_rows(ocr());
    auto helmet = _snow_helmet(rows);
    if (!helmet) helmet = _snow_helmet_zoom();
    if (helmet) return helmet;
    if (attempt < tries - 1 && !sleep(0.6)) return std::nullopt;
  }
  return std::nullopt;
}

TaskResult LegionChoresMixin::snow_journey() {
  if (on_state) on_state(autopilot::RunState::running, "托管 · 雪原游历");
  if (!back_home()) return {false, "雪原游历：未确认回到主界面"};
  if (const auto helmet = _snow_find_helmet()) {
    const SnowHelmet& h = *helmet;
    if (h.done < h.total) {
      const long long wait = snow_wait(h);
      if (on_progress) on_progress({{"snow_deadline", common::now() + static_cast<double>(wait)}});
      return {true, fmt::format("雪原游历：挂机进行中 {}/{}，约{}秒后收取", h.done, h.total, wait)};
    }
    return _snow_finish(h.pos);
  }
  if (!_click_town_entry({"雪原游历"}, {"可游历", "游历"})) {
    back_home();
    return {false, "未定位侧栏雪原游历入口（可能次数未满）"};
  }

  OcrRows rows;
  std::vector<FracPoint> idle;
  bool scene = false;
  for (int i = 0; i < 8; ++i) {
    rows = autopilot::_as_rows(ocr());
    idle.clear();
    bool next_stop = false;
    for (const auto& row : rows) {
      if (common::strip(row.text) == "挂机" && row.x > 0.75 && 0.86 < row.y && row.y < 0.95) {
        idle.push_back({row.x, row.y});
      }
      if (common::contains(row.text, "下一站") && row.y > 0.85) next_stop = true;
    }
    if (idle.size() == 1 && next_stop) {
      scene = true;
      break;
    }
    if (!sleep(0.5)) return {false, "雪原游历进入检查已停止"};
  }
  if (!scene) {
    back_home();
    return {false, "雪原游历：未确认游历场景或挂机入口"};
  }

  std::vector<ShownNumber> counts;
  for (const auto& row : rows) {
    if (!(row.x > 0.55 && row.y < 0.08)) continue;
    const auto m = journey_count_pattern().search(row.text);
    if (!m) continue;
    if (auto v = shown_number(m->group(1))) counts.push_back(std::move(*v));
  }
  if (counts.size() != 1 || counts[0].value < 100) {
    back_home();
    const std::string shown = counts.empty() ? std::string("未识别") : counts[0].text;
    return {true, "雪原游历：当前次数" + shown + "，不足100，不挂机"};
  }

  if (!ch->click(idle[0]) || !settle(0.8)) return {false, "雪原游历：挂机入口点击已停止"};
  bool settings = false;
  for (int i = 0; i < 6; ++i) {
    rows = autopilot::_as_rows(ocr());
    for (const auto& row : rows) {
      if (common::strip(row.text) == "游历挂机" && 0.24 < row.y && row.y < 0.35) settings = true;
    }
    if (settings) break;
    if (!sleep(0.5)) return {false, "雪原游历：挂机设置检查已停止"};
  }
  if (!settings) {
    back_home();
    return {false, "雪原游历：未打开挂机设置（可能未解锁）"};
  }

  std::vector<ShownNumber> amounts;
  std::vector<FracPoint> buttons;
  bool prompt = false;
  for (const auto& row : rows) {
    if (const auto v = digits_only(row.text)) {
      if (0.6 < row.x && row.x < 0.8 && 0.52 < row.y && row.y < 0.59) amounts.push_back(*v);
      if (0.4 < row.x && row.x < 0.65 && 0.62 < row.y && row.y < 0.7) buttons.push_back({row.x, row.y});
    }
    if (common::contains_any(row.text, {"钻石", "购买", "不足"})) prompt = true;
  }
  if (amounts.size() != 1 || buttons.size() != 1 || amounts[0].value <= 0) {
    back_home();
    return {false, "雪原游历：挂机次数或蓝色按钮未确认，未启动"};
  }
  // Nothing on this page is bought: a purchase or shortage prompt ends here.
  if (prompt) {
    back_home();
    return {false, "雪原游历：挂机出现购买或不足提示，已停止"};
  }

  if (!ch->click(buttons[0]) || !settle(1.0)) return {false, "雪原游历：挂机确认点击已停止"};
  std::optional<SnowHelmet> started;
  for (int i = 0; i < 10; ++i) {
    if ((started = _snow_find_helmet(1))) break;
    if (!sleep(0.8)) return {false, "雪原游历：挂机启动确认已停止"};
  }
  // The start button is never tapped twice.
  if (!started) {
    back_home();
    return {false, "雪原游历：未确认挂机状态，不重复点击"};
  }
  const long long wait = snow_wait(*started);
  if (on_progress) on_progress({{"snow_deadline", common::now() + static_cast<double>(wait)}});
  return {true, fmt::format("雪原游历：已启动{}次挂机，约{}秒后收取", amounts[0].text, wait)};
}

TaskResult LegionChoresMixin::_snow_finish(FracPoint pos) {
  if (!ch->click(pos) || !settle(1.0)) return {false, "雪原游历：挂机结算点击已停止"};
  std::optional<FracPoint> end;
  for (int i = 0; i < 8; ++i) {
    const OcrRows rows = autopilot::_as_rows(ocr());
    std::vector<FracPoint> ends;
    for (const auto& row : rows) {
      // Only the ASCII blank is dropped here; other white space stays.
      if (common::contains(common::replace_all(row.text, " ", ""), "结束挂机")) ends.push_back({row.x, row.y});
    }
    if (ends.size() == 1) {
      end = ends[0];
      break;
    }
    if (!sleep(0.5)) return {false, "雪原游历：结束挂机检查已停止"};
  }
  if (!end) {
    back_home();
    return {false, "雪原游历：未见结束挂机按钮"};
  }
  if (!ch->click(*end) || !settle(1.2)) return {false, "雪原游历：结束挂机点击已停止"};
  for (int i = 0; i < 6; ++i) {
    const OcrRows rows = autopilot::_as_rows(ocr());
    bool result_page = false;
    bool still_shown = false;
    for (const auto& row : rows) {
      if (common::contains(row.text, "游历结束") || common::contains(row.text, "点击任意位置")) result_page = true;
      if (common::contains(row.text, "结束挂机")) still_shown = true;
    }
    if (result_page) {
      if (!ch->click({0.5, 0.5}) || !settle(1.0)) return {false, "雪原游历：关闭结算页已停止"};
    } else if (!_snow_helmet(rows) && !still_shown) {
      break;
    }
    if (!sleep(0.5)) return {false, "雪原游历：结算确认已停止"};
  }
  if (on_progress) on_progress({{"snow_deadline", nullptr}});
  const bool ok = back_home();
  return {ok, ok ? "雪原游历：挂机已结束并领取奖励" : "雪原游历：结束后未能回到城镇"};
}

}  // namespace legion_chores
