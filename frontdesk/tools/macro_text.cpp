#include "tools/macro_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "boost_forms/tool_records.h"
#include "common/text.h"
#include "common/whole_numbers.h"

namespace frontdesk::tools {

namespace {

double decimal(const std::string& w) {
  // Beyond a double's range is infinite (or zero), as the arithmetic makes it.
  if (auto v = common::parse_float(w)) return *v;
  throw std::invalid_argument("'" + w + "' 不是数字");
}

// A whole number in its plain decimal form, however many digits it has.
std::string whole(const std::string& w) {
  if (auto digits = common::whole_number_digits(w)) return *digits;
  throw std::invalid_argument("'" + w + "' 不是整数");
}

std::string signed_text(long long v) { return fmt::format("{:+d}", v); }

// The nearest whole pixel of a point that may lie anywhere; one that cannot
// be rounded ends the macro.
double pixel(double v) {
  if (!std::isfinite(v)) throw std::invalid_argument("坐标超出屏幕范围");
  return common::round_half_even(v);
}

// A point past the screen's integers is clicked at their end: the hardware
// click puts it on the desktop's clamped edge, as it does every point off it.
int screen_coordinate(double v) { return static_cast<int>(std::clamp<double>(v, INT_MIN, INT_MAX)); }

// The hit plus the offset, exact in the text, held at the largest integers.
long long offset_point(int s, long long o) {
  long long out = 0;
  if (__builtin_add_overflow(static_cast<long long>(s), o, &out)) out = o > 0 ? LLONG_MAX : LLONG_MIN;
  return out;
}

}  // namespace

std::string seconds_text(double s) {
  std::string out = fmt::format("{}", s);
  if (out.find_first_of(".en") == std::string::npos) out += ".0";
  return out;
}

std::vector<std::string> macro_commands(std::string_view text) {
  std::vector<std::string> out;
  for (const std::string& raw : common::split(text, ",")) {
    std::string piece = common::strip(raw);
    if (!piece.empty()) out.push_back(std::move(piece));
  }
  return out;
}

MacroStep read_command(const std::string& command) {
  MacroStep step;
  std::vector<std::string> words = common::split_ws(command);
  if (words.empty()) return step;
  const std::string word = common::to_lower(words[0]);
  if (word == "click") {
    if (words.size() >= 3) {
      // Both are read before anything acts.
      step.x_text = whole(words[1]);
      step.y_text = whole(words[2]);
      auto x = common::parse_int(step.x_text), y = common::parse_int(step.y_text);
      step.on_screen = x && y && *x >= INT_MIN && *x <= INT_MAX && *y >= INT_MIN && *y <= INT_MAX;
      if (step.on_screen) {
        step.x = static_cast<int>(*x);
        step.y = static_cast<int>(*y);
      }
      step.op = MacroOp::click_at;
    } else {
      step.op = MacroOp::click_hit;
    }
  } else if (word == "clickrel" && words.size() >= 3) {
    step.fx = decimal(words[1]);
    step.fy = decimal(words[2]);
    step.op = MacroOp::click_rel;
  } else if (word == "key" && words.size() >= 2) {
    step.key = common::to_lower(words[1]);
    step.op = MacroOp::key;
  } else if (word == "wait" && words.size() >= 2) {
    step.seconds = decimal(words[1]);
    step.op = MacroOp::wait;
  }
  return step;
}

MacroEnd run_macro(std::string_view text, int sx, int sy, std::optional<common::FracPoint> hit_frac, const MacroIo& io,
                   common::StopSignal& closing) {
  auto log = [&](const std::string& line) {
    if (io.log) io.log(line);
  };
  const std::vector<std::string> commands = macro_commands(text);
  try {
    for (const std::string& command : commands) {
      if (closing.stop_requested()) return MacroEnd::stopped;
      const MacroStep s = read_command(command);
      switch (s.op) {
        case MacroOp::skip:
          break;
        case MacroOp::click_at:
          log(fmt::format("      -> 宏: 点击绝对坐标 ({}, {})", s.x_text, s.y_text));
          if (!s.on_screen) throw std::invalid_argument("坐标超出屏幕范围");
          if (io.click_screen) io.click_screen(s.x, s.y);
          break;
        case MacroOp::click_hit:
          if (io.click_background && hit_frac) {
            log(fmt::format("      -> 宏: 后台点击目标 ({}, {})", common::format_fixed(hit_frac->x, 3),
                            common::format_fixed(hit_frac->y, 3)));
            io.click_background(*hit_frac);
          } else {
            auto [ox, oy] = io.click_offset ? io.click_offset() : std::pair<long long, long long>{0, 0};
            const long long x = offset_point(sx, ox), y = offset_point(sy, oy);
            std::string line = fmt::format("      -> 宏: 点击目标 ({}, {})", x, y);
            if (ox != 0 || oy != 0) line += fmt::format(" [含微调{},{}]", signed_text(ox), signed_text(oy));
            log(line);
            if (io.robust_click)
              io.robust_click(screen_coordinate(static_cast<double>(x)), screen_coordinate(static_cast<double>(y)));
          }
          break;
        case MacroOp::click_rel: {
          std::optional<common::Rect> r = io.window_rect ? io.window_rect() : std::nullopt;
          if (!r) {
            log("      -> 宏: 找不到模拟器窗口，跳过本次相对点击");
            break;
          }
          const double px = pixel(r->left + s.fx * r->width);
          const double py = pixel(r->top + s.fy * r->height);
          log(fmt::format("      -> 宏: 相对点击 比例({},{}) → 屏幕({:.0f},{:.0f})", common::format_fixed(s.fx, 3),
                          common::format_fixed(s.fy, 3), px, py));
          if (io.robust_click) io.robust_click(screen_coordinate(px), screen_coordinate(py));
          break;
        }
        case MacroOp::key:
          log(fmt::format("      -> 宏: 硬件模拟按键 '{}'", s.key));
          if (io.press_key) io.press_key(s.key);
          break;
        case MacroOp::wait:
          log(fmt::format("      -> 宏: 等待 {} 秒...", seconds_text(s.seconds)));
          if (!std::isfinite(s.seconds)) throw std::invalid_argument("等待秒数不是有限的数");
          if (s.seconds < 0) throw std::invalid_argument("等待秒数不能为负");
          // Only the close cuts it short: joined there, a long one would
          // hold the program's exit.
          if (closing.wait_for(s.seconds)) return MacroEnd::stopped;
          break;
      }
    }
  } catch (const std::exception& e) {
    log(fmt::format("[执行错误] 宏指令 '{}' 失败: {}", text, e.what()));
    return MacroEnd::failed;
  }
  return closing.stop_requested() ? MacroEnd::stopped : MacroEnd::finished;
}

}  // namespace frontdesk::tools
