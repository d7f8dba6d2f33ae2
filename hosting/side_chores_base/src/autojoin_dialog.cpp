#include "side_chores/autojoin_dialog.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/text.h"
#include "side_chores/toolkit.h"

namespace side_chores {

namespace {

const Words DIALOG_LABELS = {"加入队列最大数量", "加入类型", "加入兵力", "重新开启", "开启", "自动加入持续时间"};
const Words CLOSE_MARKS = {"X", "x", "×", "✕"};
const Words NEXT_ENTRY = {"英雄", "使命", "吉娜", "反击"};
constexpr common::FracRegion ICE_BOX{0.12, 0.48, 0.6, 0.72};

}  // namespace

bool autojoin_dialog_rows(const common::OcrLines& rows) {
  if (!point(rows, {"自动加入"}, {0.25, 0.07, 0.75, 0.16})) return false;
  return std::any_of(rows.begin(), rows.end(), [](const common::OcrLine& l) {
    return inside(l, {0.05, 0.12, 0.95, 0.92}) && common::contains_any(clean(l.text), DIALOG_LABELS);
  });
}

common::FracPoint autojoin_close_pos(const common::OcrLines& rows) {
  return point(rows, CLOSE_MARKS, {0.86, 0.07, 0.98, 0.16}).value_or(AUTOJOIN_CLOSE_BTN);
}

bool autojoin_is_active(const common::OcrLines& rows, const std::optional<common::Frame>& frame) {
  static const common::Regex countdown(R"(\d{2}[:：]\d{2}[:：]\d{2})");
  for (const auto& l : rows) {
    if (0.48 < l.x && l.x < 0.92 && 0.8 < l.y && l.y < 0.91 && common::contains(clean(l.text), "重新开启")) return true;
  }
  for (const auto& l : rows) {
    if (!(0.13 < l.y && l.y < 0.22)) continue;
    const std::string t = clean(l.text);
    if (countdown.contains(t) || (common::contains(t, "第") && common::contains(t, "名"))) return true;
  }
  if (!frame || frame->empty()) return false;
  return color_at(frame, AUTOJOIN_STOP_BTN, {0.06, 0.02}, {5, 25}, 120, 150) > 0.35;
}

std::optional<std::pair<int, int>> autojoin_ice_beast_claimed(const common::OcrLines& rows) {
  const auto ice = point(rows, {"冰原巨兽"}, ICE_BOX, false);
  if (!ice) return std::nullopt;
  double y_limit = ice->y + 0.048;
  bool below = false;
  for (const auto& l : rows) {
    if (l.y > ice->y + 0.025 && common::contains_any(clean(l.text), NEXT_ENTRY)) {
      y_limit = below ? std::min(y_limit, l.y) : l.y;
      below = true;
    }
  }
  common::OcrLines sorted = rows;
  std::stable_sort(sorted.begin(), sorted.end(), [](const common::OcrLine& a, const common::OcrLine& b) {
    return a.y < b.y || (a.y == b.y && a.x < b.x);
  });
  std::vector<std::string> parts;
  for (const auto& l : sorted) {
    if (ice->y - 0.005 <= l.y && l.y < y_limit && 0.12 <= l.x && l.x <= 0.88) parts.push_back(clean(l.text));
  }
  static const common::Regex count(R"((\d{1,3})\s*[/／]\s*(\d{1,3}))");
  const auto m = count.search(common::join(parts, " "));
  if (!m) return std::nullopt;
  const auto a = common::parse_int(m->group(1));
  const auto b = common::parse_int(m->group(2));
  if (!a || !b) return std::nullopt;
  return std::pair<int, int>{static_cast<int>(*a), static_cast<int>(*b)};
}

common::FracPoint autojoin_tick_point(const common::OcrLines& rows) {
  const auto ice = point(rows, {"冰原巨兽"}, ICE_BOX, false);
  return {AUTOJOIN_TICK_X, ice ? ice->y + 0.009 : 0.588};
}

bool autojoin_ice_beast_checked(const common::OcrLines& rows, const std::optional<common::Frame>& frame) {
  // Without a picture the box counts as ticked: a tap on a ticked box would untick it.
  if (!frame || frame->empty()) return true;
  return color_at(frame, autojoin_tick_point(rows), {0.025, 0.018}, {35, 85}, 50, 80) >= 0.15;
}

std::optional<int> parse_autojoin_digit(const std::string& text) {
  static const std::array<std::pair<std::u32string_view, char32_t>, 5> FIX = {
      {{U"OoDQ", U'0'}, {U"Ili|", U'1'}, {U"Zz", U'2'}, {U"Ss", U'5'}, {U"Gb", U'6'}}};
  std::u32string t = common::to_u32(clean(text));
  for (char32_t& c : t) {
    for (const auto& [from, to] : FIX) {
      if (from.find(c) != std::u32string_view::npos) c = to;
    }
  }
  if (t.size() != 1 || t[0] < U'1' || t[0] > U'6') return std::nullopt;
  return static_cast<int>(t[0] - U'0');
}

std::optional<common::FracPoint> autojoin_rally_button(const common::OcrLines& rows) {
  for (double y_low : {0.92, 0.88}) {
    std::optional<common::FracPoint> hit;
    int hits = 0;
    for (const auto& l : rows) {
      if (0.28 < l.x && l.x < 0.72 && y_low < l.y && l.y < 0.99 && clean(l.text).starts_with("自动加入")) {
        ++hits;
        hit = common::FracPoint{l.x, l.y};
      }
    }
    if (hits == 1) return hit;
  }
  return std::nullopt;
}

std::optional<std::string> autojoin_remaining_text(const common::OcrLines& rows,
                                                   const std::optional<common::OcrLines>& rally_rows) {
  static const common::Regex time(R"((\d{1,2})[:：]([0-5]\d)[:：]([0-5]\d))");
  const auto format = [](const common::Match& m) {
    // The hours as a number, the minutes and seconds as they were read.
    return fmt::format("{:02d}:{}:{}", common::parse_int(m.group(1)).value_or(0), m.group(2), m.group(3));
  };
  for (const auto& l : rows) {
    if (!(0.13 < l.y && l.y < 0.22)) continue;
    if (const auto m = time.search(clean(l.text))) return format(*m);
  }
  if (!rally_rows) return std::nullopt;
  for (const auto& l : *rally_rows) {
    if (!(0.3 < l.x && l.x < 0.7 && 0.86 < l.y && l.y < 0.94)) continue;
    if (const auto m = time.search(clean(l.text))) return format(*m);
  }
  return std::nullopt;
}

}  // namespace side_chores
