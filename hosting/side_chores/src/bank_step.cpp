#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "autopilot/session.h"
#include "common/clock.h"
#include "side_chores/bank.h"
#include "side_chores/steps.h"
#include "side_chores/toolkit.h"

namespace side_chores {
namespace {

constexpr std::pair<double, double> BOX_BUTTON_HALF{0.12, 0.018};
constexpr std::pair<double, double> DIALOG_BUTTON_HALF{0.125, 0.018};
constexpr std::pair<int, int> GREEN{40, 85};
constexpr std::pair<int, int> BLUE{88, 115};
constexpr double LIT = 0.45;
constexpr common::FracPoint MAX_CONTROL{0.866, 0.592};
constexpr long long MIN_FULL = 100;
constexpr int LONG_POLLS = 8;
constexpr long long COUNTDOWN_MARGIN = 600;
constexpr double NEXT_CHECK_MARGIN = 30.0;

bool lit(Session& s, common::FracPoint at, std::pair<double, double> half, std::pair<int, int> hue) {
  return color_at(visual(s), at, half, hue) >= LIT;
}

bool ready_to_store(const common::OcrLines& r) { return !reward_page(r) && bank_status(r).state == "ready"; }

autopilot::BankTally next_check_in(long long seconds) {
  return {common::now() + static_cast<double>(seconds) + NEXT_CHECK_MARGIN};
}

}  // namespace

Withdrawal bank_withdraw(Session& s, common::FracPoint button) {
  if (!lit(s, button, BOX_BUTTON_HALF, GREEN)) {
    capture_session_error(s);
    s.back_home();
    return {std::nullopt, "银行：未确认首个 5% 宝箱的绿色取出钻石按钮，未操作"};
  }
  if (!tap(s, button)) return {std::nullopt, "银行：取出钻石操作未完成，不重复点击"};
  auto rows = read_until(
      s, [](const common::OcrLines& r) { return ready_to_store(r) || reward_page(r); }, LONG_POLLS);
  if (rows && !ready_to_store(*rows)) {
    rows = tap(s, REWARD_CLOSE) ? read_until(s, ready_to_store, LONG_POLLS) : std::nullopt;
  }
  if (rows) return {rows, ""};
  capture_session_error(s);
  s.back_home();
  return {std::nullopt, "银行：点击取出钻石后未确认首个宝箱恢复可存储，不重复点击"};
}

BankRun bank_deposit(Session& s) {
  const auto fail = [&s](const std::string& message, const std::optional<common::OcrLines>& rows = std::nullopt) {
    capture_session_error(s, rows);
    s.back_home();
    return common::TaskResult{false, message};
  };
  const std::string entry = open_value_event(s, "银行");
  // No event entry or no bank tab: nothing to do today once home again.
  if (entry != "ready") {
    capture_session_error(s);
    const bool home = s.back_home();
    return {home && entry == "absent", "银行：未确认活动入口或页面"};
  }

  auto rows = read_until(s, [](const common::OcrLines& r) { return bank_status(r).state.has_value(); });
  if (!rows) return fail("银行：未能识别银行页面或首个 5% 宝箱状态");
  BankStatus st = bank_status(*rows);
  const bool withdrew = st.state == "completed";
  if (withdrew) {
    Withdrawal w = bank_withdraw(s, *st.button);
    if (!w.rows) return {false, w.error};
    s.log("银行：已取出到期钻石，确认首个 5% 宝箱恢复可存储");
    rows = std::move(w.rows);
    st = bank_status(*rows);
  }
  if (st.state == "active" || st.state == "locked") {
    const bool active = st.state == "active";
    const autopilot::BankTally next =
        active && st.seconds && *st.seconds != 0 ? next_check_in(*st.seconds) : autopilot::BankTally{};
    return {s.back_home(), std::string("银行：首个宝箱") + (active ? "存储中，跳过" : "未解锁，跳过"), next};
  }
  const int hours = bank_short_cycle_hours(*rows, BANK_TERM_REGION).value_or(24);
  if (st.state != "ready" || !st.button || !lit(s, *st.button, BOX_BUTTON_HALF, BLUE) || !tap(s, *st.button)) {
    return fail("银行：未确认首个 5% 蓝色存储按钮，未操作", rows);
  }
  const auto dialog = [](const common::OcrLines& r) { return bank_amount(r).has_value(); };
  if (!read_until(s, dialog) || !tap(s, MAX_CONTROL)) {
    return fail("银行：未确认 1 天 5% 存储弹窗或未点到拉满，未存储");
  }
  const auto full = read_until(s, [](const common::OcrLines& r) {
    const auto a = bank_amount(r);
    return a && a->current == a->maximum && a->maximum >= MIN_FULL;
  });
  if (!full) return fail("银行：未确认已拉满，或存储点击未完成");
  const common::FracPoint store = bank_amount(*full)->store;
  if (!lit(s, store, DIALOG_BUTTON_HALF, BLUE) || !tap(s, store))
    return fail("银行：未确认已拉满，或存储点击未完成", full);

  const long long least = std::max(1, hours) * 3600LL - COUNTDOWN_MARGIN;
  const auto counting = read_until(
      s,
      [least](const common::OcrLines& r) {
        const BankStatus b = bank_status(r);
        return b.state == "active" && b.seconds && *b.seconds != 0 && *b.seconds >= least;
      },
      LONG_POLLS);
  if (!counting) return fail("银行：点击存储后未确认倒计时，不重复提交");
  const bool home = s.back_home();
  return {home,
          fmt::format("银行：{}首个 5% 宝箱已拉满存储，确认 {} 小时倒计时", withdrew ? "已取出到期钻石并续存，" : "",
                      hours),
          next_check_in(*bank_status(*counting).seconds)};
}

}  // namespace side_chores
