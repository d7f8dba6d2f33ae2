#include "autopilot/queue_parse.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/text.h"
#include "duty_health/name_correction.h"
#include "sidebar_text.h"
#include "autopilot/recognition.h"

namespace autopilot {
namespace {

constexpr std::string_view OTHER_GROUP = "其他";
constexpr std::string_view HIDE_COMPLETED = "完成任务后隐藏";
constexpr std::string_view MARCH_QUEUE = "行军队列";

struct Row {
  std::string text;
  double x;
  double y;
};

const common::Regex& status_pattern() {
  static const common::Regex re(R"(\d+[:：]\d+|\d[\d,，\s]*[/／]\s*\d)");
  return re;
}

const common::Regex& split_pattern() {
  static const common::Regex re(
      R"(^(.+?)(可收集|可捐献|可领取|可挑战|可游历|可扫荡|空闲|免费|已完成|已达上限|达到上限|钻石购买|购买队列|情报数量|\d[\d,，]*[/／]).*)");
  return re;
}

const common::Regex& cjk_pattern() {
  static const common::Regex re("[\u4e00-\u9fff]");
  return re;
}

bool starts_with_status_word(std::string_view compact_text) {
  for (auto w : QUEUE_STATUS_WORDS) {
    if (compact_text.substr(0, w.size()) == w) return true;
  }
  return false;
}

std::vector<Row> list_rows(const common::OcrLines& lines) {
  std::vector<Row> rows;
  for (const auto& l : lines) {
    if (l.x < 0.08 || l.x > 0.48 || l.y < 0.235 || l.y > 0.69) continue;
    if (common::contains(common::remove_spaces(l.text), HIDE_COMPLETED)) continue;
    rows.push_back(Row{common::strip(l.text), l.x, l.y});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.y < b.y; });
  return rows;
}

std::string heading_group(const std::string& text) {
  static const common::Regex tail(R"(\s*\d.*$)");
  std::string g = tail.sub("", text);
  if (g.empty()) g = text;
  return _clean_label(g);
}

}  // namespace

namespace detail {

bool _queue_status(std::string_view text) {
  return status_pattern().contains(text) || common::contains_any(text, QUEUE_STATUS_WORDS);
}

}  // namespace detail

QueueItems parse_queue(const common::OcrLines& lines) {
  QueueItems items;
  std::string group(OTHER_GROUP);
  // The height of the last item's label, while status lines may follow it.
  bool under_label = false;
  double label_y = 0;
  for (const auto& [text, x, y] : list_rows(lines)) {
    const std::string flat = common::remove_spaces(text);
    const bool is_status = detail::_queue_status(text);
    if (x < 0.11) {
      if (!is_status || common::contains(text, MARCH_QUEUE)) {
        group = heading_group(text);
        under_label = false;
      }
      continue;
    }
    if (!starts_with_status_word(flat)) {
      if (auto m = split_pattern().match(text)) {
        const std::string prefix = m->group(1);
        if (cjk_pattern().contains(prefix) && !detail::_queue_status(prefix)) {
          QueueItem item;
          item.group = group;
          item.name = _clean_label(prefix);
          item.status = common::cp_slice(text, m->end(1));
          items.push_back(std::move(item));
          under_label = true;
          label_y = y;
          continue;
        }
      }
    }
    if (is_status) {
      if (!items.empty() && under_label && y - label_y >= 0.0 && y - label_y < 0.045) {
        items.back().status = common::strip(items.back().status + " " + text);
      }
      continue;
    }
    if (x < 0.22) {
      group = _clean_label(text);
      under_label = false;
      continue;
    }
    if (x < 0.24) continue;
    QueueItem item;
    item.group = group;
    item.name = _clean_label(text);
    items.push_back(std::move(item));
    under_label = true;
    label_y = y;
  }

  QueueItems kept;
  for (auto& item : items) {
    if (!duty_health::has_cjk(item.name)) continue;
    item.name = duty_health::correct_name(item.name);
    item.status = duty_health::fix_digits(item.status);
    kept.push_back(std::move(item));
  }
  return kept;
}

std::string queue_identity(const QueueItem& item) {
  std::string flat = common::remove_spaces(item.name);
  if (common::contains(flat, "生命之树")) return "生命之树";
  if (common::contains(flat, "联盟捐献")) return "联盟捐献";
  return flat;
}

std::vector<std::string> merge_queue_items(QueueItems& items, const QueueItems& incoming,
                                           const std::optional<PageTag>& page, const std::optional<std::string>& tab) {
  // Indices, not pointers: appending may move the records.
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < items.size(); ++i) index[queue_identity(items[i])] = i;
  std::vector<std::string> added;
  for (const auto& rec : incoming) {
    const std::string id = queue_identity(rec);
    auto it = index.find(id);
    if (it == index.end()) {
      QueueItem copy = rec;
      if (page) copy._page = page;
      if (tab) copy._tab = tab;
      items.push_back(std::move(copy));
      index[id] = items.size() - 1;
      added.push_back(rec.name);
      continue;
    }
    QueueItem& known = items[it->second];
    if (!rec.status.empty()) known.status = rec.status;
    if (rec.group != OTHER_GROUP) known.group = rec.group;
  }
  return added;
}

std::string queue_title(const QueueItem& item) {
  const std::string group = common::strip(item.group);
  const std::string name = common::strip(item.name);
  if (group.empty() || group == OTHER_GROUP || group == name || common::contains(name, group)) return name;
  if (common::contains(group, name)) return group;
  return group + name;
}

std::string format_queues(const QueueItems& items) {
  if (items.empty()) return "（没有读到条目）";
  std::vector<std::string> out;
  const std::string* last_group = nullptr;
  for (const auto& item : items) {
    if (!last_group || *last_group != item.group) {
      out.push_back("【" + item.group + "】");
      last_group = &item.group;
    }
    out.push_back("   " + item.name + "    " + (item.status.empty() ? std::string("—") : item.status));
  }
  return common::join(out, "\n");
}

}  // namespace autopilot
