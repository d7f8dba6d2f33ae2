#include <algorithm>

#include "autopilot/session.h"
#include "common/clock.h"
#include "common/text.h"

namespace autopilot {

namespace {

constexpr double LIST_SWIPE_DURATION = 1.0;
constexpr int LIST_SWIPE_STEPS = 18;
constexpr double NUDGE_BELOW = 0.77;
constexpr FracPoint NUDGE_FROM{0.5, 0.72};
constexpr FracPoint NUDGE_TO{0.5, 0.52};
constexpr double CARD_MIN_X = 0.45;
constexpr FracRegion CONFIRM_REGION{0.5, 0.5, 0.95, 0.75};
constexpr FracPoint CONFIRM_FALLBACK{0.69, 0.62};
constexpr FracRegion TOWN_TOGGLE_REGION{0.8, 0.9, 1.0, 1.0};
constexpr FracRegion SKIP_REGION{0.15, 0.88, 0.85, 1.0};
constexpr int MAX_SKIP_TAPS = 3;

std::string text_of(const std::optional<std::string>& v) { return v.value_or(""); }
bool has(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace

std::optional<RoleRecord> SessionCore::_relocate_card(const RoleRecord& card, int steps, bool back) {
  const auto [down_from, down_to] = ROLE_LIST_SWIPE;
  const FracPoint from = back ? down_to : down_from, to = back ? down_from : down_to;
  for (int i = 0; i < steps; ++i) {
    if (!ch->swipe(from, to, LIST_SWIPE_DURATION, LIST_SWIPE_STEPS)) return std::nullopt;
    settle(0.8);
  }
  auto lines = ocr();
  if (!lines) return std::nullopt;
  RoleList page = _role_page(lines, 200);
  for (auto& r : page)
    if (!has(r.kingdom)) r.kingdom = card.kingdom;
  auto at = find_role_card(power_target(card.kingdom, card.power), page);
  if (!at) return std::nullopt;
  return page[*at];
}

std::optional<RoleRecord> SessionCore::_back_to_card(const RoleRecord& card, int steps) {
  if (steps <= 0) return card;
  return _relocate_card(card, steps, true);
}

common::TaskResult SessionCore::switch_role(const RoleTarget& target) {
  const std::string name = text_of(target.name);
  auto profile_lines = _open_profile_for_roles();
  const ProfileRecord prof = _scan_profile.value_or(ProfileRecord{});
  std::optional<OcrLines> manager;
  if (profile_lines) {
    if (has(prof.name) || has(prof.account)) {
      if (identify_role(target, prof).ok) {
        result.verified_name = prof.name;
        result.verified_profile = prof;
        on_profile(prof);
        log("角色核对通过：当前已登录「" + text_of(prof.name) + "」，无需进入角色管理");
        ch->key("esc");
        sleep(0.5);
        back_home();
        return {true, "「" + name + "」已是当前角色，核对通过"};
      }
    }
    manager = role_manager_from_profile(*profile_lines);
  }
  if (!manager) {
    back_home();
    return {false, "没进入角色管理页"};
  }

  auto pick_named = [&](const RoleList& page) -> std::optional<RoleRecord> {
    std::vector<const RoleRecord*> named;
    for (const auto& r : page)
      if (kingdom_same(r.kingdom, target.kingdom) && names_match(r.name, target.name)) named.push_back(&r);
    if (named.empty()) return std::nullopt;
    if (has(prof.name))
      for (const auto* r : named)
        if (!r->current.value_or(false)) return *r;
    return *named.front();
  };

  const auto [down_from, down_to] = ROLE_LIST_SWIPE;
  settle(0.6);
  OcrLines lines = *manager;
  if (auto fresh = ocr(); fresh && !fresh->empty()) lines = *fresh;
  std::vector<std::pair<int, RoleRecord>> scan;
  std::optional<RoleRecord> card;
  int shown = 0;
  for (int i = 0; i < ROLE_SCAN_SCREENS; ++i) {
    shown = i;
    const RoleList page = _role_page(lines, i);
    if ((card = pick_named(page))) break;
    for (const auto& r : page) scan.emplace_back(i, r);
    if (i == ROLE_SCAN_SCREENS - 1) break;
    if (!ch->swipe(down_from, down_to, LIST_SWIPE_DURATION, LIST_SWIPE_STEPS)) break;
    settle(0.8);
    auto next = ocr();
    if (!next) break;
    lines = *next;
  }
  if (!card && shown > 0) {
    const int n = shown;
    for (int step = 0; step < n; ++step) {
      if (!ch->swipe(down_to, down_from, LIST_SWIPE_DURATION, LIST_SWIPE_STEPS)) break;
      settle(0.8);
      auto back = ocr();
      if (!back) break;
      shown = n - 1 - step;
      const RoleList page = _role_page(back, 100 + step);
      if ((card = pick_named(page))) break;
      for (const auto& r : page) scan.emplace_back(shown, r);
    }
  }
  if (!card) {
    RoleTarget unnamed = target;
    unnamed.name.reset();
    RoleList records;
    for (const auto& [screen, r] : scan) records.push_back(r);
    if (auto at = find_role_card(unnamed, records)) {
      const RoleRecord guess = records[*at];
      const int count = shown - scan[*at].first;
      // After a full way back the list stands above the guess's screen: a
      // position read there lies on another card here, so the list goes
      // forward to it and the card is read again.
      card = count >= 0 ? _back_to_card(guess, count) : _relocate_card(guess, -count, false);
      if (card) log("角色列表里没有「" + name + "」，同区服战力相近的是「" + text_of(card->name) + "」，按改名处理");
    }
  }
  if (!card) {
    back_home();
    return {false, "角色列表里没找到「" + name + "」(王国" + (has(target.kingdom) ? *target.kingdom : "?") + ")"};
  }
  if (card->current.value_or(false)) {
    ch->key("esc");
    sleep(0.5);
    back_home();
    auto verdict = _verify_role(target);
    if (verdict.ok) return {true, "「" + name + "」已是当前角色，核对通过"};
    return {false, verdict.message};
  }

  const std::optional<std::string> kingdom = has(card->kingdom) ? card->kingdom : target.kingdom;
  if (card->y.value_or(0.0) > NUDGE_BELOW && ch->swipe(NUDGE_FROM, NUDGE_TO, 0.8, 14)) {
    settle(0.8);
    auto moved = ocr();
    RoleList page;
    if (moved && !moved->empty()) page = _role_page(moved, 201);
    std::optional<RoleRecord> fresh = pick_named(page);
    if (!fresh && !page.empty())
      if (auto at = find_role_card(power_target(kingdom, card->power), page)) fresh = page[*at];
    if (fresh) card = fresh;
  }
  _click_scan_entry({std::max(card->x.value_or(0.0), CARD_MIN_X), card->y.value_or(0.0)}, "角色卡");
  auto dialog = wait_screen("role_login", 4.0);
  if (!dialog) {
    auto again = ocr();
    if (again && classify(*again) == "role_manager") {
      const RoleList page = _role_page(again, 202);
      std::optional<RoleRecord> second = pick_named(page);
      if (!second && !page.empty())
        if (auto at = find_role_card(power_target(kingdom, card->power), page)) second = page[*at];
      if (second && !second->current.value_or(false)) {
        _click_scan_entry({0.5, second->y.value_or(0.0)}, "角色卡");
        dialog = wait_screen("role_login", 4.0);
      }
    }
  }
  if (!dialog) return {false, "没出现「登录该角色」确认框"};
  const FracPoint confirm = find_text_center(*dialog, {"确定", "确认"}, CONFIRM_REGION).value_or(CONFIRM_FALLBACK);
  _click_scan_entry(confirm, "登录确认");
  log("已确认登录，等待进入城镇（约 5-10 秒），并清理登录后的弹窗…");
  if (!_finish_login()) return {false, "登录后超时仍未进入主界面"};
  auto verdict = _verify_role(target);
  if (!verdict.ok) return {false, verdict.message};
  return {true, "已切换到「" + name + "」，核对通过"};
}

bool SessionCore::_finish_login() {
  const double deadline = common::monotonic() + ROLE_LOGIN_TIMEOUT;
  sleep(3.0);
  int skips = 0;
  while (alive() && common::monotonic() < deadline) {
    auto lines = ocr();
    if (!lines || lines->empty()) {
      sleep(1.0);
      continue;
    }
    if (classify(*lines) == "home") {
      if (!find_text_center(*lines, {"野外"}, TOWN_TOGGLE_REGION)) {
        log("登录后：右下角显示「城镇」，尝试切回城镇");
        if (!_ensure_town_view()) {
          sleep(1.0);
          continue;
        }
      }
      return true;
    }
    if (skips < MAX_SKIP_TAPS) {
      if (auto skip = find_text_center(*lines, {"跳过切换动画", "跳过动画"}, SKIP_REGION)) {
        ++skips;
        log("登录后：点击「跳过切换动画」");
        ch->click(*skip);
        sleep(1.0);
        continue;
      }
    }
    if (dismiss_popups().ok) return true;
    sleep(1.0);
  }
  return false;
}

common::TaskResult SessionCore::_verify_role(const RoleTarget& target) {
  result.verified_name.reset();
  result.verified_profile.reset();
  std::optional<ProfileRecord> reading;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    reading = read_profile();
    if (reading || !alive()) break;
    log("核对角色：第" + std::to_string(attempt) + "次没打开领主档案，等一会儿重试");
    sleep(2.0);
    back_home();
  }
  if (!reading) return {false, "读不到领主档案，无法确认当前是哪个角色"};
  result.verified_name = reading->name;
  result.verified_profile = reading;
  // Nothing recorded to compare: the reading is left for the controller.
  if (!has(target.name) && !has(target.account)) return {true, ""};
  auto verdict = identify_role(target, *reading);
  if (!verdict.ok) return {false, "角色核对不符：" + verdict.message};
  const std::string reason = verdict.message == "account" ? "账号ID一致"
                             : verdict.message == "name"  ? "名字一致"
                                                          : "名字不同但区服、战力一致，按改名处理";
  log("角色核对通过（" + reason + "）：当前登录「" + text_of(reading->name) + "」，王国" +
      (has(reading->kingdom) ? *reading->kingdom : "未读到") + "，账号ID " +
      (has(reading->account) ? *reading->account : "未读到"));
  return {true, ""};
}

}  // namespace autopilot
