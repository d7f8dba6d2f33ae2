#include "tools/macro_text.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "common/text.h"

namespace frontdesk::tools {

namespace {

std::optional<double> read_decimal(std::string_view w) {
  if (!w.empty() && w.front() == '+') w.remove_prefix(1);
  if (w.empty() || w.front() == '+') return std::nullopt;
  double v = 0.0;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc() || end != w.data() + w.size()) return std::nullopt;
  return v;
}

std::optional<int> read_whole(std::string_view w) {
  auto v = common::parse_signed_int(w);
  if (!v || *v < -1'000'000 || *v > 1'000'000) return std::nullopt;
  return static_cast<int>(*v);
}

std::string step_name(std::size_t i, const std::string& text) { return fmt::format("第 {} 步 '{}'", i + 1, text); }

std::string signed_text(int v) { return fmt::format("{:+d}", v); }

bool inside(const common::Rect& r, int x, int y) {
  return x >= r.left && y >= r.top && x < r.left + r.width && y < r.top + r.height;
}

}  // namespace

std::string seconds_text(double s) {
  std::string out = fmt::format("{}", s);
  if (out.find_first_of(".en") == std::string::npos) out += ".0";
  return out;
}

MacroParse parse_macro(std::string_view text) {
  MacroParse out;
  std::size_t index = 0;
  for (const std::string& raw : common::split(text, ",")) {
    std::string piece = common::strip(raw);
    if (piece.empty()) continue;
    std::vector<std::string> words = common::split_ws(piece);
    std::string word = common::to_lower(words[0]);
    MacroStep step;
    step.text = piece;
    auto refuse = [&](std::string_view why) {
      return MacroParse{{}, step_name(index, piece) + ": " + std::string(why)};
    };
    if (word == "click") {
      if (words.size() >= 3) {
        auto x = read_whole(words[1]);
        auto y = read_whole(words[2]);
        if (!x || !y) return refuse("坐标不是整数");
        step.op = MacroOp::click_at;
        step.x = *x;
        step.y = *y;
      } else {
        step.op = MacroOp::click_hit;
      }
    } else if (word == "clickrel") {
      if (words.size() < 3) return refuse("缺少比例");
      auto fx = read_decimal(words[1]);
      auto fy = read_decimal(words[2]);
      if (!fx || !fy || !std::isfinite(*fx) || !std::isfinite(*fy)) return refuse("比例不是数字");
      if (*fx < 0.0 || *fx > 1.0 || *fy < 0.0 || *fy > 1.0) return refuse("比例超出窗口");
      step.op = MacroOp::click_rel;
      step.fx = *fx;
      step.fy = *fy;
    } else if (word == "key") {
      if (words.size() < 2) return refuse("缺少按键");
      step.op = MacroOp::key;
      step.key = common::to_lower(words[1]);
    } else if (word == "wait") {
      if (words.size() < 2) return refuse("缺少秒数");
      auto s = read_decimal(words[1]);
      if (!s || !std::isfinite(*s)) return refuse("秒数不是数字");
      if (*s < 0.0) return refuse("秒数不能为负");
      if (*s > MACRO_MAX_WAIT) return refuse(fmt::format("秒数超过上限 {} 秒", MACRO_MAX_WAIT));
      step.op = MacroOp::wait;
      step.seconds = *s;
    } else {
      return refuse("未知指令");
    }
    out.steps.push_back(std::move(step));
    ++index;
  }
  return out;
}

MacroEnd run_macro(std::string_view text, int sx, int sy, std::optional<common::FracPoint> hit_frac, const MacroIo& io,
                   common::StopSignal& stop) {
  auto log = [&](const std::string& line) {
    if (io.log) io.log(line);
  };
  MacroParse parsed = parse_macro(text);
  if (!parsed.ok()) {
    log(fmt::format("[执行错误] 宏指令 '{}' 被拒绝: {}", text, parsed.error));
    return MacroEnd::refused;
  }
  // Absolute points must lie on the emulator window, checked before any step.
  for (std::size_t i = 0; i < parsed.steps.size(); ++i) {
    const MacroStep& s = parsed.steps[i];
    if (s.op != MacroOp::click_at) continue;
    std::optional<common::Rect> r = io.window_rect ? io.window_rect() : std::nullopt;
    if (!r || !inside(*r, s.x, s.y)) {
      log(fmt::format("[执行错误] 宏指令 '{}' 被拒绝: {}: 坐标不在模拟器窗口内", text, step_name(i, s.text)));
      return MacroEnd::refused;
    }
  }
  try {
    for (const MacroStep& s : parsed.steps) {
      if (stop.stop_requested()) return MacroEnd::stopped;
      switch (s.op) {
        case MacroOp::click_at:
          log(fmt::format("      -> 宏: 点击绝对坐标 ({}, {})", s.x, s.y));
          if (io.click_screen) io.click_screen(s.x, s.y);
          break;
        case MacroOp::click_hit:
          if (io.click_background && hit_frac) {
            log(fmt::format("      -> 宏: 后台点击目标 ({}, {})", common::format_fixed(hit_frac->x, 3),
                            common::format_fixed(hit_frac->y, 3)));
            io.click_background(*hit_frac);
          } else {
            auto [ox, oy] = io.click_offset ? io.click_offset() : std::pair<int, int>{0, 0};
            std::string line = fmt::format("      -> 宏: 点击目标 ({}, {})", sx + ox, sy + oy);
            if (ox != 0 || oy != 0) line += fmt::format(" [含微调{},{}]", signed_text(ox), signed_text(oy));
            log(line);
            if (io.robust_click) io.robust_click(sx + ox, sy + oy);
          }
          break;
        case MacroOp::click_rel: {
          std::optional<common::Rect> r = io.window_rect ? io.window_rect() : std::nullopt;
          if (!r) {
            log("      -> 宏: 找不到模拟器窗口，跳过本次相对点击");
            break;
          }
          int px = static_cast<int>(common::round_half_even_int(r->left + s.fx * r->width));
          int py = static_cast<int>(common::round_half_even_int(r->top + s.fy * r->height));
          log(fmt::format("      -> 宏: 相对点击 比例({},{}) → 屏幕({},{})", common::format_fixed(s.fx, 3),
                          common::format_fixed(s.fy, 3), px, py));
          if (io.robust_click) io.robust_click(px, py);
          break;
        }
        case MacroOp::key:
          log(fmt::format("      -> 宏: 硬件模拟按键 '{}'", s.key));
          if (io.press_key) io.press_key(s.key);
          break;
        case MacroOp::wait:
          log(fmt::format("      -> 宏: 等待 {} 秒...", seconds_text(s.seconds)));
          if (stop.wait_for(s.seconds)) return MacroEnd::stopped;
          break;
      }
    }
  } catch (const std::exception& e) {
    log(fmt::format("[执行错误] 宏指令 '{}' 失败: {}", text, e.what()));
    return MacroEnd::failed;
  }
  return stop.stop_requested() ? MacroEnd::stopped : MacroEnd::finished;
}

}  // namespace frontdesk::tools
