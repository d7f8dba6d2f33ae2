#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

#include "autopilot/session.h"
#include "common/text.h"

namespace autopilot {

namespace {

constexpr double CARD_BAND_ABOVE = 0.025;
constexpr double CARD_BAND_BELOW = 0.045;
constexpr double CARD_PATCH_LEFT = 0.55;
constexpr double CARD_PATCH_RIGHT = 0.92;
constexpr long long CARD_SHARE_PERCENT = 35;
constexpr int DIGEST_LINES = 40;
constexpr double LIST_SWIPE_DURATION = 1.0;
constexpr int LIST_SWIPE_STEPS = 18;

std::string text_of(const std::optional<std::string>& v) { return v.value_or(""); }
bool has(const std::optional<std::string>& v) { return v && !v->empty(); }

// fmt ignores the C locale, which Qt sets from the user's on Linux.
std::string two_decimals(double v) { return fmt::format("{:.2f}", v); }

}  // namespace

std::optional<OcrLines> SessionCore::_open_profile_for_roles() {
  _scan_profile.reset();
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) {
      if (!alive()) return std::nullopt;
      log("打开领主档案：第" + std::to_string(attempt) + "次未响应，返回主界面后重试");
      options._home_at = 0.0;
      if (!sleep(1.2)) return std::nullopt;
    }
    if (!back_home()) return std::nullopt;
    _click_scan_entry(BTN_AVATAR, "领主档案入口");
    if (!settle(attempt == 0 ? 0.9 : 1.2)) return std::nullopt;
    auto lines = wait_screen("profile", 5.0);
    if (!lines) continue;
    _scan_profile = parse_profile(*lines);
    return lines;
  }
  return std::nullopt;
}

std::optional<OcrLines> SessionCore::open_role_manager() {
  auto profile = _open_profile_for_roles();
  if (!profile) return std::nullopt;
  return role_manager_from_profile(*profile);
}

bool SessionCore::_is_current_card(double y) {
  if (!_last_frame || _last_frame->empty()) return false;
  const cv::Mat& f = *_last_frame;
  const int h = f.rows, w = f.cols;
  const int top = std::max(0, static_cast<int>((y - CARD_BAND_ABOVE) * h));
  const int bottom = std::min(h, static_cast<int>((y + CARD_BAND_BELOW) * h));
  const int left = static_cast<int>(CARD_PATCH_LEFT * w), right = static_cast<int>(CARD_PATCH_RIGHT * w);
  if (bottom <= top || right <= left) return false;
  cv::Mat hsv, mask;
  cv::cvtColor(f(cv::Range(top, bottom), cv::Range(left, right)), hsv, cv::COLOR_BGR2HSV);
  cv::inRange(hsv, cv::Scalar(10, 140, 180), cv::Scalar(28, 255, 255), mask);
  // In whole numbers: a share of exactly 35 % is not enough.
  return static_cast<long long>(cv::countNonZero(mask)) * 100 >
         CARD_SHARE_PERCENT * static_cast<long long>(mask.total());
}

RoleList SessionCore::_role_page(const std::optional<OcrLines>& lines, int screen) {
  const OcrLines read = lines.value_or(OcrLines{});
  RoleList roles = parse_roles(read);
  for (auto& r : roles) r.current = _is_current_card(r.y.value_or(0.0));
  OcrLines by_y = read;
  std::stable_sort(by_y.begin(), by_y.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
  if (by_y.size() > DIGEST_LINES) by_y.resize(DIGEST_LINES);
  std::vector<std::string> digest;
  for (const auto& l : by_y) digest.push_back(l.text + "@" + two_decimals(l.y));
  log("多号：角色管理第" + std::to_string(screen + 1) + "屏 识别 " + std::to_string(roles.size()) +
      " 个角色，原始文字：" + common::join(digest, " | "));
  return roles;
}

RoleList SessionCore::_read_role_list(const OcrLines& first) {
  RoleList found;
  auto absorb = [&](const OcrLines& page_lines, int screen) {
    if (!_looks_like_role_manager_page(page_lines)) {
      log("多号：角色管理第" + std::to_string(screen + 1) + "屏已不在角色管理页，跳过本屏解析");
      return 0;
    }
    const RoleList page = _role_page(page_lines, screen);
    int fresh = 0;
    // Two roles can show the same power: two cards of one screen are never
    // one role, and of kept roles the role test takes alike, the reading goes
    // to the one of its name.
    std::set<std::size_t> taken;
    auto kept_for = [&](const RoleRecord& reading, bool by_name) -> std::optional<std::size_t> {
      for (std::size_t i = 0; i < found.size(); ++i)
        if (!taken.count(i) && same_role(found[i], reading) && (!by_name || names_match(found[i].name, reading.name)))
          return i;
      return std::nullopt;
    };
    for (const auto& reading : page) {
      std::optional<std::size_t> at = kept_for(reading, true);
      if (!at) at = kept_for(reading, false);
      if (!at) {
        taken.insert(found.size());
        found.push_back(reading);
        ++fresh;
        continue;
      }
      taken.insert(*at);
      RoleRecord* dup = &found[*at];
      if (has(reading.power)) dup->power = _better_power(text_of(dup->power), text_of(reading.power));
      if (!has(dup->kingdom) && has(reading.kingdom)) dup->kingdom = reading.kingdom;
      if (reading.current.value_or(false)) dup->current = true;
      const std::string a = role_key_name(reading.name), b = role_key_name(dup->name);
      if (common::cp_len(a) > common::cp_len(b) ||
          (a == b && common::cp_len(text_of(reading.name)) > common::cp_len(text_of(dup->name))))
        dup->name = reading.name;
    }
    return fresh;
  };

  OcrLines lines = first;
  settle(0.6);
  if (auto fresh = ocr(); fresh && !fresh->empty()) lines = *fresh;
  const auto [down_from, down_to] = ROLE_LIST_SWIPE;
  int screens = 0;
  for (int screen = 0; screen < ROLE_SCAN_SCREENS; ++screen) {
    const int fresh = absorb(lines, screen);
    screens = screen;
    if (screen != 0 && fresh == 0) break;
    if (!ch->swipe(down_from, down_to, LIST_SWIPE_DURATION, LIST_SWIPE_STEPS)) break;
    settle(0.8);
    auto next = ocr();
    if (!next) break;
    lines = *next;
  }
  for (int step = 0; step < screens; ++step) {
    if (!ch->swipe(down_to, down_from, LIST_SWIPE_DURATION, LIST_SWIPE_STEPS)) break;
    settle(0.8);
    auto page = ocr();
    if (!page) break;
    if (!_looks_like_role_manager_page(*page)) {
      log("多号：返程第" + std::to_string(step + 1) + "屏已离开角色管理页，停止继续回扫");
      break;
    }
    absorb(*page, 100 + step);
  }
  for (auto& r : found) r.x.reset(), r.y.reset();
  return dedupe_roles(found);
}

SessionCore::RoleScan SessionCore::scan_roles() {
  auto lines = open_role_manager();
  const std::optional<ProfileRecord> prof = _scan_profile;
  if (!lines) return {false, "没进入角色管理页", {}};
  RoleList found = _read_role_list(*lines);
  ch->key("esc");
  sleep(0.5);
  back_home();
  if (!found.empty() && prof) {
    auto fits = [&](const RoleRecord& r, bool need_current) {
      if (need_current && !r.current.value_or(false)) return false;
      if (has(prof->kingdom) && !kingdom_same(r.kingdom, prof->kingdom)) return false;
      return !has(prof->name) || names_match(r.name, prof->name);
    };
    std::vector<std::size_t> matched;
    for (std::size_t i = 0; i < found.size(); ++i)
      if (fits(found[i], true)) matched.push_back(i);
    const bool any_current =
        std::any_of(found.begin(), found.end(), [](const RoleRecord& r) { return r.current.value_or(false); });
    if (matched.empty() && !any_current && has(prof->name)) {
      for (std::size_t i = 0; i < found.size(); ++i)
        if (fits(found[i], false)) matched.push_back(i);
      if (matched.size() == 1) found[matched[0]].current = true;
    }
    if (matched.size() == 1 && has(prof->account)) found[matched[0]].account = prof->account;
  }
  found = dedupe_roles(found);
  if (found.empty() && prof && has(prof->name)) {
    RoleRecord r;
    r.name = prof->name;
    r.kingdom = text_of(prof->kingdom);
    r.power = text_of(prof->power);
    r.account = text_of(prof->account);
    r.current = true;
    found.push_back(std::move(r));
    log("角色管理页未识别到列表，已按领主档案记录当前角色");
  }
  if (found.empty()) return {false, "角色管理页没识别到角色", {}};
  return {true, "扫描到 " + std::to_string(found.size()) + " 个角色", found};
}

}  // namespace autopilot
