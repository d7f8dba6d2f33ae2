#include "side_chores/autojoin_dialog.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"

namespace side_chores {

namespace {

constexpr std::array<std::string_view, 6> DIALOG_LABELS = {"加入队列最大数量", "加入类型", "加入兵力",
                                                           "重新开启",         "开启",     "自动加入持续时间"};
constexpr std::array<std::string_view, 4> CLOSE_MARKS = {"X", "x", "×", "✕"};

bool strictly_inside(const common::OcrLine& l, common::FracRegion box) {
  return box.x1 < l.x && l.x < box.x2 && box.y1 < l.y && l.y < box.y2;
}

// The one line in the box whose cleaned text equals one of the words; two
// such lines are as good as none.
template <std::size_t N>
std::optional<common::FracPoint> single_exact(const common::OcrLines& rows,
                                              const std::array<std::string_view, N>& words, common::FracRegion box) {
  std::optional<common::FracPoint> found;
  int hits = 0;
  for (const common::OcrLine& l : rows) {
    if (!strictly_inside(l, box)) continue;
    const std::string t = common::remove_spaces(l.text);
    for (std::string_view w : words) {
      if (t == w) {
        ++hits;
        found = common::FracPoint{l.x, l.y};
        break;
      }
    }
  }
  return hits == 1 ? found : std::nullopt;
}

}  // namespace

bool autojoin_dialog_rows(const common::OcrLines& rows) {
  static constexpr std::array<std::string_view, 1> title = {"自动加入"};
  if (!single_exact(rows, title, {0.25, 0.07, 0.75, 0.16})) return false;
  for (const common::OcrLine& l : rows) {
    if (!strictly_inside(l, {0.05, 0.12, 0.95, 0.92})) continue;
    if (common::contains_any(common::remove_spaces(l.text), DIALOG_LABELS)) return true;
  }
  return false;
}

common::FracPoint autojoin_close_pos(const common::OcrLines& rows) {
  return single_exact(rows, CLOSE_MARKS, {0.86, 0.07, 0.98, 0.16}).value_or(AUTOJOIN_CLOSE_BTN);
}

}  // namespace side_chores
