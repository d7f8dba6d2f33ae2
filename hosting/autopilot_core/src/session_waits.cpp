#include <stdexcept>

#include "autopilot/session.h"
#include "common/clock.h"

namespace autopilot {

std::optional<OcrLines> SessionCore::wait_screen(const ScreenKinds& wants, double timeout) {
  _welcome_dismissed_in_wait = false;
  const WaitBudget budget = _wait_budget(timeout);
  std::string last = "unknown";
  int polls = 0;
  while (alive() && (polls < budget.min_polls || common::monotonic() < budget.deadline)) {
    ++polls;
    auto read = ocr();
    if (read) {
      last = read->empty() ? _recovery_state(*read) : classify(*read);
      if (wants.contains(last)) return read;
      if (last == "welcome_back") {
        _close_welcome_back(*read);
        _welcome_dismissed_in_wait = true;
        sleep(0.6);
        continue;
      }
      if (last == "liked") {
        _close_liked(*read);
        continue;
      }
      if (last == "exit_confirm") {
        _cancel_exit_confirm(*read);
        continue;
      }
      if (_welcome_dismissed_in_wait && last == "home") {
        log("关闭「欢迎回来」弹窗后已回到主界面，将重新点击入口");
        return std::nullopt;
      }
    }
    if (polls >= budget.min_polls && common::monotonic() >= budget.deadline) break;
    sleep(0.35);
  }
  if (!_welcome_dismissed_in_wait) log("等待 " + wants.joined() + " 超时，当前识别为「" + last + "」");
  return std::nullopt;
}

void SessionCore::_click_scan_entry(FracPoint position, const std::string& label) {
  if (!ch->click(position)) throw std::runtime_error(label + "点击未执行：请检查模拟器前台激活、窗口可见性及权限级别");
}

SessionCore::EntryResult SessionCore::_open_entry_screen(FracPoint pos, const std::string& label,
                                                         const ScreenKinds& wants, const std::string& retry_log,
                                                         double timeout, bool raise_on_click) {
  auto tap = [&]() {
    if (!raise_on_click) return ch->click(pos);
    _click_scan_entry(pos, label);
    return true;
  };
  if (!tap()) return {false, std::nullopt};
  if (!sleep(0.35)) return {true, std::nullopt};
  if (auto read = wait_screen(wants, timeout)) return {true, read};
  if (!alive()) return {true, std::nullopt};
  auto fresh = ocr();
  const std::string cur = fresh ? classify(*fresh) : "unknown";
  if (wants.contains(cur)) return {true, fresh};
  if (cur != "home") return {true, std::nullopt};
  log(retry_log);
  if (!tap()) return {false, std::nullopt};
  if (!sleep(0.45)) return {true, std::nullopt};
  return {true, wait_screen(wants, timeout + 1)};
}

std::optional<OcrLines> SessionCore::wait_screen_text(const std::string& word, FracRegion region, double timeout) {
  const double interval = _urgent_mode ? 0.18 : 0.35;
  const WaitBudget budget = _wait_budget(timeout);
  int polls = 0;
  while (alive() && (polls < budget.min_polls || common::monotonic() < budget.deadline)) {
    ++polls;
    auto read = ocr();
    if (read && !read->empty()) {
      for (const auto& row : _as_rows(*read))
        if (row.text.find(word) != std::string::npos && region.contains({row.x, row.y})) return read;
    }
    if (polls >= budget.min_polls && common::monotonic() >= budget.deadline) break;
    sleep(interval);
  }
  return std::nullopt;
}

}  // namespace autopilot
