// The daily tab of the task page and its one-tap claim, shared by the claim
// chore and the daily list scan.

#include "autopilot/chores_daily.h"

#include <cmath>

#include "autopilot/session.h"
#include "common/clock.h"
#include "common/text.h"

namespace autopilot {

namespace {

constexpr FracPoint DAILY_REWARD_CLOSE{0.5, 0.9};
constexpr int REWARD_CLOSE_ROUNDS = 16;
constexpr int DAILY_TAB_STREAK = 3;
constexpr int TAB_READS = 3;
constexpr std::array<std::string_view, 3> DAILY_REWARD_WORDS = {"点击空白", "点击任意", "恭喜获得"};

nlohmann::json opt_int(const std::optional<long long>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); }

bool inside_tab_band(double x, double y) {
  const FracRegion b = DAILY_TAB_BAND;
  return x > b.x1 && x < b.x2 && y > b.y1 && y < b.y2;
}

std::string kind_of(const std::optional<OcrLines>& lines) { return lines ? classify(*lines) : "unknown"; }

// Anywhere on the screen, so matched as read: unlike the reward test's low
// hint, a word split by a blank is not the overlay.
bool shows_daily_overlay_word(const std::optional<OcrLines>& lines) {
  if (!lines) return false;
  for (const auto& row : _as_rows(*lines))
    if (common::contains_any(row.text, DAILY_REWARD_WORDS)) return true;
  return false;
}

}  // namespace

std::optional<FracPoint> daily_claim_button(const std::optional<OcrLines>& lines) {
  if (!lines) return std::nullopt;
  return find_text_center(*lines, {std::string(DAILY_CLAIM_WORD)}, DAILY_CLAIM_REGION);
}

std::optional<long long> daily_points(const std::string& current) {
  if (!common::is_decimal(current)) return std::nullopt;
  return common::parse_int(current);
}

bool daily_complete(const std::string& current) {
  auto points = daily_points(current);
  return points && *points >= DAILY_FULL_POINTS;
}

nlohmann::json daily_task_json(const diurnal_board::DailyTaskItem& item) {
  nlohmann::json j = nlohmann::json::object();
  j["name"] = item.name;
  j["cur"] = opt_int(item.cur);
  j["total"] = opt_int(item.total);
  j["state"] = item.state;
  j["at"] = item.at ? nlohmann::json::array({item.at->first, item.at->second}) : nlohmann::json();
  return j;
}

nlohmann::json daily_tasks_json(const diurnal_board::DailyTaskItems& items) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& item : items) out.push_back(daily_task_json(item));
  return out;
}

diurnal_board::DailyTaskItems daily_tasks_from_json(const nlohmann::json& record) {
  diurnal_board::DailyTaskItems out;
  if (!record.is_array()) return out;
  for (const auto& j : record) {
    if (!j.is_object()) continue;
    diurnal_board::DailyTaskItem item;
    if (auto it = j.find("name"); it != j.end() && it->is_string()) item.name = it->get<std::string>();
    if (auto it = j.find("state"); it != j.end() && it->is_string()) item.state = it->get<std::string>();
    if (auto it = j.find("cur"); it != j.end() && it->is_number_integer()) item.cur = it->get<long long>();
    if (auto it = j.find("total"); it != j.end() && it->is_number_integer()) item.total = it->get<long long>();
    if (auto it = j.find("at");
        it != j.end() && it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number())
      item.at = diurnal_board::Point{(*it)[0].get<double>(), (*it)[1].get<double>()};
    out.push_back(std::move(item));
  }
  return out;
}

nlohmann::json daily_progress_json(const diurnal_board::DailyProgress& progress) {
  return {
      {"refresh", progress.refresh}, {"current", progress.current}, {"marks", progress.marks}, {"raw", progress.raw}};
}

bool _is_intel_reward(const common::OcrLines& lines) {
  for (const auto& row : _as_rows(lines)) {
    if (row.y < 0.38 && (common::contains(row.text, "获得奖励") || common::contains(row.text, "恭喜获得"))) return true;
    if (row.y > 0.75 &&
        common::contains_any(common::remove_spaces(row.text), {"点击任意位置退出", "点击任意", "点击空白"}))
      return true;
  }
  return false;
}

bool _is_intel_reward(const std::optional<common::OcrLines>& lines) { return lines && _is_intel_reward(*lines); }

bool _rows_hold_any(const std::optional<common::OcrLines>& lines, std::span<const std::string_view> words) {
  if (!lines) return false;
  for (const auto& row : _as_rows(*lines))
    if (common::contains_any(common::remove_spaces(row.text), words)) return true;
  return false;
}

void SessionCore::_report_daily(const nlohmann::json& record) {
  if (record.contains("daily_checked_at")) result.daily_checked_at = record["daily_checked_at"].get<double>();
  if (record.contains("daily_done_until")) result.daily_done_until = record["daily_done_until"].get<double>();
  on_progress(record);
}

SessionCore::DailyTabEntry SessionCore::_enter_daily_tab(const std::optional<OcrLines>& lines) {
  const std::string kind = kind_of(lines);
  if (kind != "chapter" && kind != "growth") return {true, lines, ""};
  std::optional<OcrLines> read = lines;
  std::optional<FracPoint> tab;
  for (int attempt = 0; attempt < TAB_READS && !tab; ++attempt) {
    if (attempt > 0) {
      if (!sleep(0.5)) return {false, std::nullopt, "每日任务页签识别已停止"};
      read = ocr();
    }
    // A banner or title that also says "每日任务" makes the tab ambiguous:
    // no guess, and never a fixed coordinate.
    std::vector<FracPoint> hits;
    for (const auto& row : _as_rows(read))
      if (common::remove_spaces(row.text) == "每日任务" && inside_tab_band(row.x, row.y))
        hits.push_back({row.x, row.y});
    if (hits.size() == 1) tab = hits.front();
  }
  if (!tab) return {false, std::nullopt, "未唯一识别底部每日任务页签，不按固定坐标点击"};
  if (!ch->click(*tab)) return {false, std::nullopt, "每日任务页签点击失败"};
  if (!sleep(0.35)) return {false, std::nullopt, "每日任务页签等待已停止"};
  if (auto daily = wait_screen("daily", 4.0)) return {true, daily, ""};
  if (alive()) {
    auto again = ocr();
    if (kind_of(again) == "daily") return {true, again, ""};
  }
  return {true, std::nullopt, ""};
}

bool SessionCore::_close_daily_reward() {
  int streak = 0;
  for (int round = 0; round < REWARD_CLOSE_ROUNDS; ++round) {
    if (!alive()) return false;
    const auto lines = ocr();
    if (_is_intel_reward(lines) || shows_daily_overlay_word(lines)) {
      streak = 0;
      if (!ch->click(DAILY_REWARD_CLOSE)) return false;
      log("每日任务：点击奖励界面空白处退出");
    } else if (lines && !lines->empty() && classify(*lines) == "daily") {
      if (++streak >= DAILY_TAB_STREAK) return true;
    } else {
      streak = 0;
    }
    if (!sleep(0.5)) return false;
  }
  return false;
}

std::optional<std::string> SessionCore::_claim_daily_tap(FracPoint claim_at) {
  log("每日任务：发现一键领取，正在领取");
  if (!ch->click(claim_at) || !settle(0.8)) return "每日任务一键领取失败或已停止";
  if (!_close_daily_reward()) return "每日任务奖励弹窗未关闭或未返回每日任务页";
  return std::nullopt;
}

common::TaskResult SessionCore::claim_daily_rewards() {
  if (!back_home()) return {false, "没回到玩家主界面"};
  auto entry = _open_entry_screen(board_point(diurnal_board::BTN_SCROLL_HOME), "每日任务入口", TASK_PAGE_SCREENS,
                                  "任务界面未打开，仍在主界面，重新点击每日任务入口", 4.0, false);
  if (!entry.tapped) return {false, "每日任务入口点击失败"};
  if (!entry.lines) return {false, "没打开任务界面"};
  auto tab = _enter_daily_tab(entry.lines);
  if (!tab.ok) return {false, tab.error};
  if (kind_of(tab.lines) != "daily") return {false, "没进入每日任务页: " + summarize(tab.lines.value_or(OcrLines{}))};
  const OcrLines& lines = *tab.lines;

  const auto progress = diurnal_board::parse_daily_progress(lines);
  const bool completed = daily_complete(progress.current);
  nlohmann::json first = daily_progress_json(progress);
  first["daily_complete"] = completed;
  _report_daily(first);
  if (completed) log("每日任务进度 " + progress.current + "/325，已完成");

  const auto claim_at = daily_claim_button(lines);
  _report_daily({{"claimable", claim_at.has_value()}});
  std::string done_text;
  if (claim_at) {
    if (auto failed = _claim_daily_tap(*claim_at)) return {false, *failed};
    const auto after_lines = ocr();
    const bool still = daily_claim_button(after_lines).has_value();
    const auto after = diurnal_board::parse_daily_progress(after_lines.value_or(OcrLines{}));
    const bool after_complete = daily_complete(after.current);
    nlohmann::json report = daily_progress_json(after);
    report["daily_complete"] = after_complete;
    report["claimable"] = still;
    report["daily_checked_at"] = common::now();
    _report_daily(report);
    if (after_complete) log("每日任务进度 " + after.current + "/325，已完成");
    if (!after_lines || after_lines->empty() || classify(*after_lines) != "daily")
      return {false, "领取后未确认每日任务页"};
    if (still) return {false, "领取后仍检测到可领取奖励"};
    log("每日任务：一键领取完成；未扫描任务列表");
    done_text = "每日任务奖励已一键领取，未扫描任务列表";
  } else {
    _report_daily({{"daily_complete", completed}, {"claimable", false}, {"daily_checked_at", common::now()}});
    log("每日任务：当前无一键领取奖励，跳过任务扫描");
    done_text = "每日任务暂无可一键领取奖励，未扫描任务列表";
  }
  if (!back_home()) return {false, "每日任务领取后未返回主界面"};
  return {true, done_text};
}

}  // namespace autopilot
