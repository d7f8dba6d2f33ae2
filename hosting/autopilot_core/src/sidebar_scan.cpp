// One sidebar tab read page by page from where it stands down to the end of
// its list.

#include "autopilot/queue_parse.h"
#include "autopilot/sidebar_readiness.h"
#include "autopilot/session.h"
#include "common/text.h"
#include "sidebar_layout.h"

namespace autopilot {

void SessionCore::_scan_queue_tab(const std::string& tab_key, const std::string& tab_label, QueueItems& dest,
                                  std::optional<OcrLines> initial_lines, int max_scroll, bool tag_tuple) {
  std::vector<sidebar_layout::Entry> previous;
  for (int k = 0; k <= max_scroll; ++k) {
    if (!alive()) return;
    std::optional<OcrLines> lines = (k == 0 && initial_lines) ? std::move(initial_lines) : ocr();
    if (!lines) return;
    if (k == 0 && tab_key == "daily") {
      const bool hide_completed = sidebar_hide_completed_checked(*lines, _last_frame.value_or(common::Frame()));
      _sidebar_hide_completed = hide_completed;
      on_progress(nlohmann::json{{"sidebar_hide_completed", hide_completed}});
    }
    const QueueItems page = parse_queue(*lines);
    auto layout = sidebar_layout::comparison_rows(*lines, 0.24, true);
    const bool still = sidebar_layout::unchanged(layout, previous);
    const PageTag tag = tag_tuple ? PageTag::pair(tab_key, k) : PageTag::number(k);
    const auto added = merge_queue_items(dest, page, tag, tab_key);

    std::string line = tab_label + "第 " + std::to_string(k + 1) + " 屏: 新增 " + std::to_string(added.size()) +
                       " 项 (累计 " + std::to_string(dest.size()) + ")";
    if (!added.empty()) line += "：" + common::join(added, "、");
    log(line);

    if (still) {
      log("侧栏已到达底部，停止继续滑动");
      return;
    }
    if (k > 0 && added.empty()) {
      log("本屏无新增条目，已到底，停止继续滑动");
      return;
    }
    for (const auto& item : page) {
      const std::string title = queue_title(item);
      for (const auto& tail : QUEUE_TAIL_NAMES) {
        if (common::contains(title, tail)) {
          log("已识别到侧栏末尾条目，停止继续滑动");
          return;
        }
      }
    }
    previous = std::move(layout);
    if (k >= max_scroll) {
      log("侧栏达到扫描上限，未确认到底");
      return;
    }
    if (!_queue_swipe()) return;
    settle(0.9);
  }
}

}  // namespace autopilot
