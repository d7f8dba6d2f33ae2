// Which gift page is showing, and which of its claim words are free to tap.
#include <array>
#include <cmath>
#include <optional>

#include "bounty_chores/bounty_mixin.h"
#include "common/text.h"

namespace bounty_chores {
namespace {

constexpr std::array<std::string_view, 5> REWARD_WORDS = {"恭喜获得", "领取成功", "点击空白", "点击任意", "获得奖励"};
constexpr std::array<std::string_view, 29> SHOP_TAB_WORDS = {
    "储值",     "每日特惠",   "周卡月卡", "工匠的宝库",   "火晶微粒跃升",   "火晶周卡", "超值月卡", "宠物周卡",
    "战地医生", "曙光基金",   "特惠礼包", "超值礼包",     "自选礼包",       "定制礼包", "强化特惠", "专属装备",
    "萌宠定制", "冰原征服者", "新手助力", "活动期间剩余", "每日登录可领取", "每日限购", "周卡",     "月卡",
    "基金",     "累充",       "首充",     "限购",         "超值特惠"};
constexpr std::array<std::string_view, 6> SHOP_CUE_WORDS = {"礼包", "特惠", "定制", "免费", "可领取", "已领完"};
constexpr std::array<std::string_view, 3> SIGN_IN_WORDS = {"签到", "累计登录", "连续登录"};
constexpr std::array<std::string_view, 4> CLAIM_WORDS = {"领取", "可领取", "免费", "免费领取"};
constexpr std::array<std::string_view, 3> FREE_CLAIM_WORDS = {"免费", "免费领取", "可领取"};
constexpr std::array<std::string_view, 4> PURCHASE_WORDS = {"购买", "充值", "续费", "支付"};

// Only whether a sign occurs is asked, so each pattern stops at the least it
// needs (one digit before a point, one after a clock's second colon) and never
// gives characters back: a row of a million digits is read in one pass, where
// a search cut short would read as "no price" beside a claim word.

bool has_price(const std::string& compact) {
  static const common::Regex re(R"((?:￥|¥|\$)\s*+\d)");
  return re.contains(compact);
}

bool has_price_mark(const std::string& text) {
  static const common::Regex re(R"(¥|￥|\d[.．]\d{2})");
  return re.contains(text);
}

bool has_countdown(const std::string& text) {
  static const common::Regex re(R"(\d\s*+[:：]\s*+\d++\s*+[:：]\s*+\d)");
  return re.contains(text);
}

template <std::size_t N>
bool is_one_of(std::string_view s, const std::array<std::string_view, N>& words) {
  for (auto w : words)
    if (s == w) return true;
  return false;
}

std::string top_band(const OcrRows& rows) {
  std::string top;
  for (const auto& r : rows)
    if (r.y < 0.09) top += common::remove_spaces(r.text);
  return top;
}

bool shop_page(const OcrRows& rows, const std::string& top) {
  if (common::contains(top, "储值中心")) return true;
  if (autopilot::classify(rows) == "home") return false;
  std::vector<std::pair<std::string, double>> compact;
  for (const auto& r : rows) compact.emplace_back(common::remove_spaces(r.text), r.y);
  for (const auto& [t, y] : compact)
    if (common::contains_any(t, REWARD_WORDS)) return false;
  for (const auto& [t, y] : compact)
    if (common::contains_any(t, SHOP_TAB_WORDS)) return true;
  bool price = false;
  bool cue = false;
  for (const auto& [t, y] : compact) {
    if (y >= 0.25 && has_price(t)) price = true;
    if (y >= 0.12 && common::contains_any(t, SHOP_CUE_WORDS)) cue = true;
  }
  return price && cue;
}

bool in_window(std::string_view word, const common::OcrLine& r, std::string_view page, bool cards) {
  if (page == "commander") return word == "领取" && 0.65 < r.x && r.x < 0.94 && 0.59 < r.y && r.y < 0.69;
  if (page == "calendar") return 0.15 < r.x && r.x < 0.85 && 0.2 < r.y && r.y < 0.9;
  if (cards) return 0.08 < r.x && r.x < 0.92 && 0.16 < r.y && r.y < 0.94;
  return is_one_of(word, FREE_CLAIM_WORDS) && 0.05 < r.x && r.x < 0.94 && 0.16 < r.y && r.y < 0.91;
}

}  // namespace

bool BountyChoresMixin::_gift_page(const OcrRows& rows, std::string_view page) {
  const std::string top = top_band(rows);
  if (page == "commander") {
    if (!common::contains(top, "统帅")) return false;
    for (const auto& r : rows)
      if (common::contains(r.text, "特权")) return true;
    return false;
  }
  if (page == "shop") return shop_page(rows, top);
  if (page == "events") return common::contains(top, "超值活动");
  if (page == "hall_free") return common::contains(top, "英勇的见证");
  if (common::contains(top, "储值中心")) return false;
  for (const auto& r : rows)
    if (r.y < 0.4 && common::contains_any(r.text, SIGN_IN_WORDS)) return true;
  return false;
}

std::vector<FracPoint> BountyChoresMixin::_gift_targets(const OcrRows& rows, std::string_view page, bool cards) {
  if (page == "shop") {
    for (const auto& r : rows)
      if (0.14 < r.y && r.y < 0.27 && common::contains(common::remove_spaces(r.text), "曙光基金")) return {};
  }
  // Each row's marks are read at most once, however many claim words stand
  // beside it: a long misread row then costs one pass, not one per word.
  std::vector<std::optional<bool>> priced(rows.size());
  std::vector<std::optional<bool>> clocked(rows.size());
  std::vector<FracPoint> targets;
  for (const auto& r : rows) {
    const std::string word = common::remove_spaces(r.text);
    if (!is_one_of(word, CLAIM_WORDS) || !in_window(word, r, page, cards)) continue;
    bool paid = false;
    bool cooling = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& n = rows[i];
      const double dx = std::abs(n.x - r.x);
      const double dy = std::abs(n.y - r.y);
      if (dx < 0.18 && dy < 0.05) {
        if (!priced[i]) priced[i] = has_price_mark(n.text) || common::contains_any(n.text, PURCHASE_WORDS);
        if (*priced[i]) paid = true;
      }
      if (dx < 0.07 && dy < 0.045) {
        if (!clocked[i]) clocked[i] = has_countdown(n.text);
        if (*clocked[i]) cooling = true;
      }
    }
    if (!paid && !cooling) targets.push_back({r.x, r.y});
  }
  return targets;
}

}  // namespace bounty_chores
