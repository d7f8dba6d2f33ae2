#include "diurnal_board/daily_page.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>

#include <fmt/format.h>

#include "common/text.h"
#include "common/whole_numbers.h"

namespace diurnal_board {

namespace {

const common::Regex& clock_re() {
  static const common::Regex re(R"(\d{1,2}:\d{2}:\d{2})");
  return re;
}

const common::Regex& number_re() {
  static const common::Regex re(R"(\d{1,4})");
  return re;
}

const common::Regex& PROG_RE() {
  static const common::Regex re(PROG_PATTERN);
  return re;
}

struct Count {
  std::optional<long long> cur;
  std::optional<long long> total;
};

// The first progress count of a text; a number too long to hold is the
// largest count.
std::optional<Count> find_count(std::string_view text) {
  auto m = PROG_RE().search(text);
  if (!m) return std::nullopt;
  return Count{common::parse_int_saturated(m->group(1)), common::parse_int_saturated(m->group(2))};
}

bool contains_word(std::string_view text, const auto& words) {
  return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return common::contains(text, w); });
}

}  // namespace

DailyProgress parse_daily_progress(const common::OcrLines& lines) {
  std::optional<std::string> clock;
  std::optional<std::string> label;
  std::vector<std::pair<double, std::string>> nums;
  for (const auto& row : lines) {
    if (row.y < 0.2) {
      if (!clock && clock_re().fullmatch(row.text)) clock = row.text;
      if (!label && common::contains(row.text, "刷新")) label = row.text;
    }
    if (row.y >= 0.21 && row.y <= 0.33 && number_re().fullmatch(row.text)) nums.emplace_back(row.x, row.text);
  }
  std::sort(nums.begin(), nums.end());

  DailyProgress out;
  const bool have_clock = clock && !clock->empty();
  const bool have_label = label && !label->empty();
  if (have_label && have_clock)
    out.refresh = *label + *clock;
  else if (have_clock)
    out.refresh = *clock;
  else if (have_label)
    out.refresh = *label;

  std::vector<std::string> raw;
  bool have_current = false;
  for (const auto& [x, text] : nums) {
    if (x < 0.2) {
      if (!have_current && !text.empty()) out.current = text;
      have_current = true;
    } else {
      out.marks.push_back(text);
    }
    raw.push_back(fmt::format("{:.2f}:{}", x, text));
  }
  out.raw = common::join(raw, " ");
  return out;
}

namespace detail {

bool _has_cjk(std::string_view text) {
  for (char32_t c : common::to_u32(text))
    if (c >= 0x4E00 && c <= 0x9FFF) return true;
  return false;
}

bool is_title(std::string_view text, double x, double y) {
  if (x < TASK_TITLE_X.first || x > TASK_TITLE_X.second) return false;
  if (y < TASK_Y.first - 0.02 || y > TASK_Y.second) return false;
  if (contains_word(text, SKIP_WORDS)) return false;
  return _has_cjk(text) || PROG_RE().contains(text);
}

}  // namespace detail

DailyTaskItems parse_daily_tasks(const common::OcrLines& lines) {
  common::OcrLines rows = lines;
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.y < b.y; });

  std::vector<const common::OcrLine*> buttons;
  for (const auto& row : rows) {
    if (row.x > 0.7 && row.y >= TASK_Y.first && row.y <= TASK_Y.second + 0.03 && contains_word(row.text, BTN_WORDS) &&
        !common::contains(row.text, "一键"))
      buttons.push_back(&row);
  }

  DailyTaskItems items;
  std::vector<double> used_y;
  for (const auto* btn : buttons) {
    std::vector<const common::OcrLine*> parts;
    for (const auto& row : rows) {
      if (detail::is_title(row.text, row.x, row.y) && row.y >= btn->y - 0.095 && row.y <= btn->y - 0.02)
        parts.push_back(&row);
    }
    if (parts.empty()) continue;
    std::sort(parts.begin(), parts.end(), [](const auto* a, const auto* b) {
      return std::tie(a->x, a->text, a->y) < std::tie(b->x, b->text, b->y);
    });
    DailyTaskItem item;
    for (const auto* p : parts) item.name += p->text;
    if (auto count = find_count(item.name)) {
      item.cur = count->cur;
      item.total = count->total;
    }
    item.state = common::contains(btn->text, "领取") ? "可领取" : "未完成";
    item.at = Point{btn->x, btn->y};
    items.push_back(std::move(item));
    used_y.push_back(btn->y);
  }

  for (const auto& row : rows) {
    if (!detail::_has_cjk(row.text) || !detail::is_title(row.text, row.x, row.y)) continue;
    auto count = find_count(row.text);
    if (!count) continue;
    if (std::any_of(used_y.begin(), used_y.end(), [&](double by) { return std::abs(by - row.y) < 0.1; })) continue;
    items.push_back(DailyTaskItem{row.text, count->cur, count->total, "已完成", std::nullopt});
    used_y.push_back(row.y);
  }

  // Buttons were taken in height order and finished cards after them, so the
  // cards with a button already come first, top to bottom.
  return items;
}

std::string format_daily_tasks(const DailyTaskItems& items, bool done) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    const bool wanted = done ? (item.state == "可领取" || item.state == "已完成") : item.state == "未完成";
    if (wanted) out.push_back(item.name + "  [" + item.state + "]");
  }
  if (out.empty()) return "（没有读到条目）";
  return common::join(out, "\n");
}

}  // namespace diurnal_board
