// Bringing a sidebar tab to the front and dragging the newer sidebar's list
// back to its top (it keeps the scroll position a list was left at).

#include <algorithm>
#include <array>

#include "common/text.h"
#include "autopilot/queue_parse.h"
#include "autopilot/recognition.h"
#include "autopilot/session.h"
#include "sidebar_layout.h"
#include "sidebar_text.h"

namespace autopilot {
namespace {

constexpr std::array<std::string_view, 9> DAILY_ENTRIES = {"探险挂机收益", "仓库补给", "灯塔情报",
                                                           "每日活跃激励", "生命之树", "生命结晶收集",
                                                           "晨曦回礼",     "联盟捐献", "地心探险"};
constexpr std::array<std::string_view, 3> LEADING_DAILY_ENTRIES = {"竞技场", "游历", "宠物寻宝"};

template <size_t N>
bool has_any(const std::string& text, const std::array<std::string_view, N>& words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return common::contains(text, w); });
}

bool top_needed(const std::string& tab, const std::vector<sidebar_layout::Row>& rows) {
  const auto& first = rows.front();
  const double lowest = rows.back().y;
  bool needs = first.y < 0.275 && detail::_queue_status(first.text);
  std::string joined;
  for (const auto& r : rows) joined += common::remove_spaces(r.text);
  if (tab == "town" && !common::contains(joined, "建筑队列")) needs = true;
  if (tab == "daily" && has_any(joined, DAILY_ENTRIES) && !has_any(joined, LEADING_DAILY_ENTRIES) &&
      (first.y < 0.275 || lowest > 0.58)) {
    needs = true;
  }
  return needs;
}

}  // namespace

std::optional<OcrLines> SessionCore::_switch_queue_tab(const std::string& tab, std::optional<OcrLines> lines) {
  if (!lines) lines = ocr();
  if (!lines || !has_queue_tabs(*lines)) return std::nullopt;
  const bool three = is_three_tab_sidebar(*lines);
  if (tab == "wild" && classify(*lines) == "wild_queue") return lines;
  if (tab != "wild" && three) {
    const common::Frame frame = _last_frame.value_or(common::Frame());
    if (active_queue_tab(*lines, frame) == tab) return lines;
  }
  const auto pos = queue_tab_pos(*lines, tab);
  if (!pos) return std::nullopt;
  if (!ch->click(*pos)) return std::nullopt;
  if (!sleep(0.5)) return std::nullopt;
  if (tab == "wild") return wait_screen("wild_queue", 4.0);
  return ocr();
}

std::pair<std::optional<OcrLines>, bool> SessionCore::_reset_queue_tab_top(const std::string& tab,
                                                                           std::optional<OcrLines> lines) {
  if (!lines || lines->empty() || !is_three_tab_sidebar(*lines)) return {lines, false};
  const auto rows = sidebar_layout::list_rows(*lines);
  if (rows.empty() || !top_needed(tab, rows)) return {lines, false};

  auto prev = sidebar_layout::comparison_rows(*lines, 0.22);
  bool moved = false;
  for (int drag = 0; drag < 3; ++drag) {
    if (!_queue_swipe(true) || !settle(0.9)) break;
    moved = true;
    auto fresh = ocr();
    if (!fresh || fresh->empty() || !has_queue_tabs(*fresh)) return {lines, true};
    auto cur = sidebar_layout::comparison_rows(*fresh, 0.22);
    lines = std::move(fresh);
    if (sidebar_layout::unchanged(cur, prev)) break;
    prev = std::move(cur);
  }
  return {lines, moved};
}

}  // namespace autopilot
