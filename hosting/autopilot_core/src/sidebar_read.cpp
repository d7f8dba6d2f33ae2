// Step three of the status scan: open the queue sidebar, read the town list
// (town and daily tabs), the wild tab's first screen, publish both, return
// home and publish the march count.

#include <cmath>
#include <stdexcept>

#include "autopilot/queue_march.h"
#include "autopilot/queue_parse.h"
#include "autopilot/run_mode.h"
#include "autopilot/session.h"
#include "titan_muster/march_queue.h"

namespace autopilot {
namespace {

std::string screen_kind(const std::optional<OcrLines>& lines) { return lines ? classify(*lines) : "unknown"; }

}  // namespace

std::pair<QueueItems, QueueItems> SessionCore::read_queues(bool scan_town, bool check_town_opportunities) {
  const auto stop_early = [] { return std::pair<QueueItems, QueueItems>{}; };
  if (!_ensure_town_view()) return stop_early();
  if (check_town_opportunities && !_check_town_opportunities()) return stop_early();

  _click_scan_entry(BTN_SIDE_TRIANGLE, "队列入口");
  if (!sleep(0.35)) return stop_early();
  std::optional<OcrLines> lines = wait_screen(SIDEBAR_SCREENS, 4);
  for (int pass = 0; pass < 2; ++pass) {
    if (lines || !alive()) break;
    auto cur = ocr();
    const std::string kind = screen_kind(cur);
    if (is_sidebar_screen(kind)) {
      lines = std::move(cur);
      break;
    }
    if (kind != "home") break;
    log("队列侧栏未打开，仍在主界面，重新点击左侧三角");
    if (!sleep(0.8)) return stop_early();
    _click_scan_entry(BTN_SIDE_TRIANGLE, "队列入口");
    if (!sleep(0.35)) return stop_early();
    lines = wait_screen(SIDEBAR_SCREENS, 5);
  }
  if (!lines) return stop_early();

  const bool three_tabs = is_three_tab_sidebar(*lines);
  if (scan_town && !three_tabs && classify(*lines) != "town_queue") {
    ch->click(BTN_TAB_TOWN);
    sleep(0.5);
  }

  QueueItems town;
  std::optional<QueueItems> partial;
  if (scan_town && options.recheck_pages && !options.recheck_pages->empty() && options.known_town &&
      !options.known_town->empty()) {
    partial = _rescan_pages(*options.known_town, *options.recheck_pages, lines);
    if (!partial) {
      log("到期复查未能对上已知条目，改为整栏重扫");
    } else {
      town = *partial;
    }
  }

  std::optional<OcrLines> ref_lines = lines;
  if (scan_town && !partial) {
    if (!three_tabs) {
      _scan_queue_tab("town", "城镇队列", town);
    } else {
      if (auto town_lines = _switch_queue_tab("town", lines)) {
        town_lines = _reset_queue_tab_top("town", town_lines).first;
        _scan_queue_tab("town", "城镇队列", town, town_lines, 4, true);
        ref_lines = town_lines;
      }
      if (auto daily_lines = _switch_queue_tab("daily", ref_lines)) {
        daily_lines = _reset_queue_tab_top("daily", daily_lines).first;
        _scan_queue_tab("daily", "日常队列", town, daily_lines, MAX_SCROLL, true);
        ref_lines = daily_lines;
      }
    }
  }

  const FracPoint wild_fallback = three_tabs ? BTN_TAB_WILD_3 : BTN_TAB_WILD;
  FracPoint wild_tab = queue_tab_pos(ref_lines.value_or(OcrLines{}), "wild", three_tabs).value_or(wild_fallback);
  _click_scan_entry(wild_tab, "野外队列页签");
  if (!sleep(0.35)) return stop_early();
  lines = wait_screen("wild_queue", 4);

  std::optional<OcrLines> cur_ocr;
  if (!lines) {
    cur_ocr = ocr();
    const std::string kind = screen_kind(cur_ocr);
    if (kind == "wild_queue") {
      lines = cur_ocr;
    } else if (kind == "daily_queue" || kind == "town_queue") {
      log("野外队列：仍在其他侧栏页签，重新点击「野外」页签");
      wild_tab = queue_tab_pos(*cur_ocr, "wild", three_tabs).value_or(wild_fallback);
      _click_scan_entry(wild_tab, "野外队列页签");
      if (!sleep(0.45)) return stop_early();
      lines = wait_screen("wild_queue", 5);
    } else if (kind == "home") {
      log("野外队列：侧栏已收起，重新展开并切换「野外」页签");
      _click_scan_entry(BTN_SIDE_TRIANGLE, "队列入口");
      if (!sleep(0.35)) return stop_early();
      if (auto reopened = wait_screen(SIDEBAR_SCREENS, 4)) {
        const bool reopened_three = three_tabs || is_three_tab_sidebar(*reopened);
        const FracPoint fallback = reopened_three ? BTN_TAB_WILD_3 : BTN_TAB_WILD;
        wild_tab = queue_tab_pos(*reopened, "wild", reopened_three).value_or(fallback);
        _click_scan_entry(wild_tab, "野外队列页签");
        if (!sleep(0.35)) return stop_early();
        lines = wait_screen("wild_queue", 4);
      }
    }
  }
  if (!lines) {
    auto final_ocr = ocr();
    if (final_ocr && classify(*final_ocr) == "wild_queue") {
      lines = final_ocr;
    } else {
      // An unconfirmed wild tab is never published as empty.
      const std::string detail = summarize(final_ocr ? *final_ocr : cur_ocr.value_or(OcrLines{}));
      const bool home = back_home();
      throw std::runtime_error(std::string("野外队列未确认，不能记为0项；返回主界面=") + (home ? "True" : "False") +
                               "；画面文字：" + detail);
    }
  }

  QueueItems wild = parse_queue(*lines);
  log("野外队列: " + wild_summary(wild));
  on_queues(scan_town ? std::optional<QueueItems>(town) : std::nullopt, wild);
  if (!back_home()) throw std::runtime_error("队列扫描后未能确认返回主界面");
  read_home_badges();

  std::optional<MarchCount> count = sidebar_march_count(*lines, wild, options.known_march_capacity);
  if (scans_account(mode)) {
    if (!count) {
      const auto idle_cap = sidebar_all_idle_count(wild);
      count = idle_cap ? _read_world_march_count(idle_cap) : _read_world_march_count();
    }
    if (count) options.known_march_capacity = count->second;
    on_progress(nlohmann::json{
        {"march_queue", count ? nlohmann::json::array({count->first, count->second}) : nlohmann::json(nullptr)}});
  } else if (count) {
    _publish_march_queue(*count);
  }
  return {town, wild};
}

void SessionCore::_publish_march_queue(const nlohmann::json& count) {
  if (!count.is_array() || count.size() != 2) return;
  const auto& a = count[0];
  const auto& b = count[1];
  if (!a.is_number() || !b.is_number()) return;
  const double first = a.get<double>();
  const double second = b.get<double>();
  if (second == 0 || !(first >= 0) || first > second || second > 10) return;
  const MarchCount pair{static_cast<int>(std::trunc(first)), static_cast<int>(std::trunc(second))};
  options.known_march_capacity = pair.second;
  if (on_progress) on_progress(nlohmann::json{{"march_queue", nlohmann::json::array({pair.first, pair.second})}});
}

void SessionCore::_publish_march_queue(const MarchCount& count) {
  _publish_march_queue(nlohmann::json::array({count.first, count.second}));
}

void SessionCore::_publish_march_queue(const std::optional<MarchCount>& count) {
  if (count) _publish_march_queue(*count);
}

std::optional<MarchCount> SessionCore::_read_world_march_count(std::optional<int> sidebar_idle) {
  std::optional<MarchCount> count;
  if (alive() && _ensure_map_view("队列状态")) {
    std::optional<OcrLines> lines = home_lines();
    count = world_march_count(lines);
    if (!count && sleep(0.35)) {
      lines = ocr();
      count = world_march_count(lines);
    }
    if (!count && lines && titan_muster::is_map_view(*lines) && titan_muster::read_queue(*lines).status == "none") {
      const std::optional<int> cap = (sidebar_idle && *sidebar_idle) ? sidebar_idle : options.known_march_capacity;
      if (cap && *cap) count = MarchCount{0, *cap};
    }
  }
  if (alive()) _ensure_town_view();
  return count;
}

void SessionCore::_publish_world_march_count() {
  const std::optional<OcrLines> lines = home_lines();
  std::optional<MarchCount> count = world_march_count(lines);
  if (!count && lines && titan_muster::is_map_view(*lines) && titan_muster::read_queue(*lines).status == "none" &&
      options.known_march_capacity && *options.known_march_capacity) {
    count = MarchCount{0, *options.known_march_capacity};
  }
  if (count) _publish_march_queue(*count);
}

}  // namespace autopilot
