// Rereading only the sidebar pages whose countdowns ran out and refreshing the
// matching copies of the known town list; any mismatch gives up so that the
// caller scans the whole tab.

#include <algorithm>
#include <array>
#include <map>

#include "autopilot/queue_parse.h"
#include "autopilot/session.h"

namespace autopilot {

std::optional<QueueItems> SessionCore::_rescan_pages(const QueueItems& known, const std::set<PageTag>& pages,
                                                     std::optional<OcrLines> lines) {
  QueueItems result = known;
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < result.size(); ++i) index[queue_identity(result[i])] = i;

  const auto apply_page = [&](const std::optional<OcrLines>& page_lines, const std::string& desc) {
    const QueueItems items = parse_queue(page_lines);
    if (items.empty()) return false;
    for (const auto& item : items) {
      auto it = index.find(queue_identity(item));
      if (it == index.end()) return false;
      QueueItem& copy = result[it->second];
      if (item.status != copy.status) copy._deadline.reset();
      copy.status = item.status;
      if (item.group != "其他") copy.group = item.group;
    }
    log("到期复查：只读取" + desc + "，更新 " + std::to_string(items.size()) + " 项");
    return true;
  };

  const bool pair_form = std::any_of(pages.begin(), pages.end(), [](const PageTag& t) { return t.is_pair(); });
  if (!pair_form) {
    if (pages.empty()) return result;
    int last = 0;
    for (const auto& t : pages) last = std::max(last, t.page);
    for (int k = 0; k <= last; ++k) {
      if (!alive()) return std::nullopt;
      if (pages.count(PageTag::number(k)) && !apply_page(ocr(), "侧栏第 " + std::to_string(k + 1) + " 屏")) {
        return std::nullopt;
      }
      if (k < last) {
        if (!_queue_swipe()) return std::nullopt;
        settle(0.9);
      }
    }
    return result;
  }

  // Any pair makes the pair form: bare page numbers name no tab and are not read.
  static const std::array<std::pair<const char*, const char*>, 2> TABS = {{{"town", "城镇"}, {"daily", "日常"}}};
  std::optional<OcrLines> current = std::move(lines);
  for (const auto& [key, label] : TABS) {
    std::set<int> wanted;
    for (const auto& t : pages) {
      if (t.tab && *t.tab == key) wanted.insert(t.page);
    }
    if (wanted.empty()) continue;
    auto switched = _switch_queue_tab(key, current);
    if (!switched) return std::nullopt;
    current = _reset_queue_tab_top(key, std::move(switched)).first;
    const int last = *wanted.rbegin();
    for (int k = 0; k <= last; ++k) {
      if (!alive()) return std::nullopt;
      std::optional<OcrLines> page_lines = k == 0 ? current : ocr();
      if (wanted.count(k) && !apply_page(page_lines, std::string(label) + "第 " + std::to_string(k + 1) + " 屏")) {
        return std::nullopt;
      }
      current = std::move(page_lines);
      if (k < last) {
        if (!_queue_swipe()) return std::nullopt;
        settle(0.9);
      }
    }
  }
  return result;
}

}  // namespace autopilot
