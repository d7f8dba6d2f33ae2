#include <cmath>

#include "autopilot/session.h"
#include "autopilot/sidebar_readiness.h"
#include "common/countdown.h"
#include "side_chores/session_tap.h"

namespace autopilot {

namespace {

constexpr double STILL_DY = 0.008;
constexpr double CAVE_LABEL_DY = 0.013;
constexpr double BUTTON_X = 0.57;
constexpr double BUTTON_DY = 0.015;

std::optional<long long> positive_countdown(const std::string& state) {
  auto secs = common::_queue_seconds(state);
  if (secs && *secs > 0) return secs;
  return std::nullopt;
}

}  // namespace

bool SessionCore::_click_town_entry(const std::vector<std::string>& names, const std::vector<std::string>& statuses,
                                    bool any_state, const TabChoice& tab,
                                    const std::vector<std::string>& disallow_statuses) {
  _town_entry = TownEntryScan{};
  const EntryRules rules(names, statuses, any_state, disallow_statuses);
  const std::vector<std::string> wanted_tabs = preferred_tabs(names, tab);

  if (!_ensure_town_view()) return false;
  if (!ch->click(BTN_SIDE_TRIANGLE)) return false;
  auto opened = wait_screen(SIDEBAR_SCREENS, 4);
  if (!opened) return false;
  OcrLines lines = *opened;
  const bool three_tabs = is_three_tab_sidebar(lines);
  const std::vector<std::string> tabs = three_tabs ? wanted_tabs : std::vector<std::string>{"town"};

  for (const auto& target_tab : tabs) {
    if (three_tabs) {
      auto switched = _switch_queue_tab(target_tab, lines);
      if (!switched) return false;
      lines = _reset_queue_tab_top(target_tab, *switched).first.value_or(OcrLines{});
    } else {
      if (!ch->click(BTN_TAB_TOWN) || !sleep(0.5)) return false;
    }
    bool back = false;
    int back_pages = 0;
    std::optional<std::vector<std::string>> previous_layout;
    for (int page = 0; page <= MAX_SCROLL + MAX_SCROLL_BACK; ++page) {
      if (!(three_tabs && page == 0)) lines = ocr().value_or(OcrLines{});
      if (!has_queue_tabs(lines)) return false;
      if (three_tabs && target_tab == "daily" && page == 0) {
        const bool hide = sidebar_hide_completed_checked(lines, _last_frame.value_or(common::Frame{}));
        _sidebar_hide_completed = hide;
        if (on_progress) on_progress(nlohmann::json{{"sidebar_hide_completed", hide}});
      }
      const OcrRows rows = _as_rows(lines);
      const auto layout = rules.layout(rows);
      const bool stuck = previous_layout && *previous_layout == layout;
      previous_layout = layout;
      for (const auto& row : rows) {
        const std::string compact = compact_text(row.text);
        if (is_hide_completed_row(compact)) continue;
        const bool cave_ready = rules.cave_entry && compact.find("可扫荡") != std::string::npos;
        if (!rules.in_column(row.x, row.y) || !(cave_ready || rules.name_in_row(compact))) continue;
        _town_entry.seen = true;
        if (cave_ready) return _cave_tap(row.y, rules);
        if (rules.cave_entry) continue;
        const std::string state = rules.entry_state(rows, row.y, compact);
        _town_entry.last_state = state;
        if (rules.journey_entry) {
          if (auto secs = positive_countdown(state)) {
            _town_entry.countdown = secs;
            return false;
          }
        }
        if (rules.tree_entry && !sidebar_full(state)) return false;
        if (rules.arena_entry && rules.state_disallowed(state)) return false;
        if (!rules.status_ready(state, rules.tree_entry)) continue;
        return _confirm_and_tap_entry(row.text, compact, row.y, rules);
      }
      if (back && (stuck || back_pages >= MAX_SCROLL_BACK)) break;
      if (!back && (stuck || page >= MAX_SCROLL)) {
        back = true;
        log("侧边栏往下未找到目标，往回滑动补查");
      }
      if (back) ++back_pages;
      if (!_queue_swipe(back)) return false;
      if (!settle(1.8)) return false;
    }
  }
  _town_entry.scanned = true;
  return false;
}

bool SessionCore::_confirm_and_tap_entry(const std::string& text, const std::string& compact, double y,
                                         const EntryRules& rules) {
  std::optional<double> stable_y;
  OcrRows fresh_rows;
  for (int i = 0; i < 3; ++i) {
    if (!sleep(1.2)) return false;
    auto fresh = ocr().value_or(OcrLines{});
    if (!has_queue_tabs(fresh)) return false;
    fresh_rows = _as_rows(fresh);
    std::vector<double> matches;
    for (const auto& r : fresh_rows)
      if (compact_text(r.text) == compact && rules.in_column(r.x, r.y)) matches.push_back(r.y);
    if (matches.size() != 1) break;
    if (std::abs(matches[0] - y) <= STILL_DY) {
      stable_y = matches[0];
      break;
    }
    log("侧边栏仍在移动，等待停稳后重新定位");
    y = matches[0];
  }
  if (!stable_y) {
    _town_entry.unsettled = true;
    log("侧边栏未停稳或目标已滚出，本轮不按旧坐标点击");
    return false;
  }
  y = *stable_y;
  const std::string state = rules.entry_state(fresh_rows, y, compact);
  _town_entry.last_state = state;
  if (rules.journey_entry) {
    if (auto secs = positive_countdown(state)) {
      _town_entry.countdown = secs;
      return false;
    }
  }
  if (rules.tree_entry && !sidebar_full(state)) return false;
  if (!rules.status_ready(state, rules.tree_entry)) return false;
  _town_entry.name = text;
  _town_entry.state = state;
  log("侧边栏：" + text + " · " + state);
  if (!ch->click({BUTTON_X, y + BUTTON_DY})) return false;
  return settle(1.5);
}

bool SessionCore::_cave_tap(double y, const EntryRules& rules) {
  if (!sleep(0.45)) return false;
  auto fresh = ocr().value_or(OcrLines{});
  std::vector<OcrRow> candidates;
  for (const auto& r : _as_rows(fresh)) {
    const std::string c = compact_text(r.text);
    if (c.find("可扫荡") != std::string::npos && rules.left <= r.x && r.x <= rules.right &&
        std::abs(r.y - y) <= STILL_DY)
      candidates.push_back({c, r.x, r.y});
  }
  if (!has_queue_tabs(fresh) || candidates.size() != 1) return false;
  const auto& c = candidates[0];
  const double btn_y = c.text == "可扫荡" ? c.y + CAVE_LABEL_DY : c.y;
  return side_chores::tap(*this, FracPoint{BUTTON_X, btn_y});
}

}  // namespace autopilot
