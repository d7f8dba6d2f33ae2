// The recharge centre's free chests: only tabs with a red dot are entered,
// hidden ones are reached by the red marks at the ends of the tab bar, the
// cards page is scrolled, and the fund tab is never claimed on.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "autopilot/recognition.h"
#include "bounty_chores/bounty_mixin.h"
#include "common/tally.h"
#include "common/text.h"

namespace bounty_chores {
namespace {

constexpr FracPoint CARD_SWIPE_FROM{0.52, 0.78};
constexpr FracPoint CARD_SWIPE_TO{0.52, 0.38};
constexpr double TAB_LABEL_Y = 0.112;

// The first texts under the tab bar name a page that has no title.
std::string signature_key(const OcrRows& rows) {
  std::vector<std::string> sig;
  for (const auto& r : rows) {
    if (sig.size() == 4) break;
    if (0.14 < r.y && r.y < 0.36) sig.push_back(common::remove_spaces(r.text));
  }
  std::string out = "page:(";
  for (std::size_t i = 0; i < sig.size(); ++i) {
    if (i > 0) out += ", ";
    out.append("'").append(common::replace_all(common::replace_all(sig[i], "\\", "\\\\"), "'", "\\'")).append("'");
  }
  if (sig.size() == 1) out += ",";
  return out + ")";
}

std::vector<std::string> tab_strip(const OcrRows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    if (0.075 < r.y && r.y < 0.145) out.push_back(common::remove_spaces(r.text));
  return out;
}

std::vector<std::string> page_content(const OcrRows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    if (r.y > 0.16) out.push_back(r.text);
  return out;
}

bool fund_page(const OcrRows& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const common::OcrLine& r) {
    return 0.14 < r.y && r.y < 0.27 && common::contains(common::remove_spaces(r.text), "曙光基金");
  });
}

bool filled(const std::optional<std::string>& s) { return s && !s->empty(); }

}  // namespace

std::string slot_key(double tab_x) { return "slot:" + common::python_float_text(common::round_places(tab_x, 4)); }

bool BountyChoresMixin::_claim_recharge_gifts() {
  if (!_gift_home()) return false;
  if (!ch->click(BTN_RECHARGE_ENTRY)) return false;
  std::optional<OcrRows> settled = _gift_settle("shop");
  if (!settled) {
    if (!alive()) return false;
    const auto cur = ocr();
    // Only a screen still at home gets a second tap.
    if (!cur || autopilot::classify(*cur) != "home") return false;
    log("储值中心：首次点击未进入页面，重新点击右上角入口");
    if (!ch->click(BTN_RECHARGE_ENTRY)) return false;
    settled = _gift_settle("shop");
    if (!settled) return false;
  }
  OcrRows rows = std::move(*settled);
  std::set<std::string> visited;
  std::set<char> exhausted_edges;
  int edge_clicks = 0;
  bool need_check_active = true;
  bool entered_via_badge = false;
  std::optional<std::string> pending_tab_name;
  std::optional<char> last_edge_side;
  _shop_claimed = 0;

  // The bar as the last reading saw it.
  auto bar_frame = [&]() -> common::Frame {
    if (_last_frame) return *_last_frame;
    return ch->grab().value_or(common::Frame{});
  };

  for (int round = 0; round < RECHARGE_ROUNDS; ++round) {
    if (!alive()) return false;
    const ShopBadges badges = _shop_tab_badges(bar_frame());
    const ShopDot* active_dot = nullptr;
    for (const auto& d : badges.dots) {
      if (d.active) {
        active_dot = &d;
        break;
      }
    }
    const std::optional<std::string> active_title = _gift_shop_title(rows);

    // The page on screen.
    if (need_check_active || active_dot) {
      std::optional<std::string> cur_tab;
      if (filled(pending_tab_name)) {
        cur_tab = pending_tab_name;
      } else if (active_dot) {
        cur_tab = _gift_tab_name(rows, active_dot->tab_x);
      }
      const bool cards = _shop_cards_page(rows, cur_tab);
      std::vector<std::string> keys;
      if (filled(cur_tab)) keys.push_back(*cur_tab);
      if (filled(active_title)) keys.push_back(*active_title);
      if (cards) keys.push_back("周卡月卡");
      if (keys.empty()) keys.push_back(active_dot ? slot_key(active_dot->tab_x) : signature_key(rows));
      const bool already_visited =
          std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return visited.count(k) > 0; });
      // A jump from that side led back to a page already checked.
      if (already_visited && last_edge_side) exhausted_edges.insert(*last_edge_side);
      need_check_active = false;
      pending_tab_name.reset();
      last_edge_side.reset();
      if (already_visited) {
        entered_via_badge = false;
      } else {
        visited.insert(keys.begin(), keys.end());
        const bool had_dot = active_dot != nullptr;
        const bool allow_card_scroll = had_dot || entered_via_badge;
        entered_via_badge = false;
        if (fund_page(rows)) {
          log("储值中心：跳过曙光基金，不点击免费栏目");
        } else {
          bool acted = false;
          if (!_gift_targets(rows, "shop", cards).empty()) {
            if (!_gift_claim_visible("shop", cards)) return false;
            acted = true;
          }
          if (cards && allow_card_scroll) {
            std::vector<std::string> last_content = page_content(rows);
            for (int pass = 0; pass < RECHARGE_CARD_SWIPES; ++pass) {
              if (had_dot) {
                // The card tab's dot going away means nothing is left below.
                const auto cur_dots = _shop_tab_badges(bar_frame()).dots;
                if (std::none_of(cur_dots.begin(), cur_dots.end(), [](const ShopDot& d) { return d.active; })) break;
              }
              if (!_gift_fast_swipe(CARD_SWIPE_FROM, CARD_SWIPE_TO)) return false;
              auto after = _gift_settle("shop");
              if (!after) return false;
              rows = std::move(*after);
              acted = true;
              auto content = page_content(rows);
              if (content == last_content) break;
              last_content = std::move(content);
              if (!_gift_targets(rows, "shop", true).empty() && !_gift_claim_visible("shop", true)) return false;
            }
          }
          if (acted) {
            auto after = _gift_settle("shop");
            if (!after) return false;
            rows = std::move(*after);
            exhausted_edges.clear();
            continue;
          }
        }
      }
    }

    // The leftmost red-dot tab not yet visited; never a tab without a dot.
    std::vector<std::pair<const ShopDot*, std::optional<std::string>>> pending;
    for (const auto& d : badges.dots) {
      if (d.active) continue;
      auto name = _gift_tab_name(rows, d.tab_x);
      if (filled(name) ? visited.count(*name) > 0 : visited.count(slot_key(d.tab_x)) > 0) continue;
      pending.emplace_back(&d, std::move(name));
    }
    if (!pending.empty()) {
      const auto& [dot, tab_name] = pending.front();
      const std::string label = filled(tab_name) ? *tab_name : fmt::format("({:.2f})", dot->tab_x);
      log("储值中心：点击红点选项卡 " + label);
      if (!ch->click({dot->tab_x, TAB_LABEL_Y})) return false;
      auto after = _gift_settle("shop");
      if (!after) return false;
      rows = std::move(*after);
      need_check_active = true;
      entered_via_badge = true;
      pending_tab_name = tab_name;
      exhausted_edges.clear();
      continue;
    }

    // A jump to the hidden tabs behind an edge mark.
    const ShopEdge* next_edge = nullptr;
    for (const auto& e : badges.edges) {
      if (!exhausted_edges.count(e.side)) {
        next_edge = &e;
        break;
      }
    }
    if (next_edge && edge_clicks < RECHARGE_EDGE_JUMPS) {
      const auto before_strip = tab_strip(rows);
      const char side = next_edge->side;
      log(std::string("储值中心：") + (badges.dots.empty() ? "当前屏无待领红点" : "当前屏红点已检查") + "，点击" +
          (side == 'R' ? "右侧" : "左侧") + "感叹号快速跳转");
      if (!ch->click({next_edge->x, next_edge->y})) return false;
      settle(0.7);
      auto new_rows = _gift_settle("shop");
      if (!new_rows) return false;
      ++edge_clicks;
      if (tab_strip(*new_rows) == before_strip && _gift_shop_title(*new_rows) == active_title) {
        exhausted_edges.insert(side);
      } else {
        need_check_active = true;
        entered_via_badge = true;
        last_edge_side = side;
      }
      rows = std::move(*new_rows);
      continue;
    }

    // Nothing left to enter. A chest mark seen on a staying label this run is
    // never reported as "no mark".
    if (_shop_claimed == 0 && badges.dots.empty() && badges.edges.empty() && !_gift_unconfirmed) {
      log("储值中心：未检测到红点与宝箱标志，视为今日已领完");
    } else {
      log(fmt::format("储值中心：无剩余可领取项，本次领取 {} 项", _shop_claimed));
    }
    return _gift_home();
  }
  log("储值中心：达到本轮检查上限，安全返回");
  return _gift_home();
}

ShopRun BountyChoresMixin::claim_recharge_gifts() {
  _gift_unconfirmed = false;
  _shop_claimed = 0;
  autopilot::DailyTally tally;
  if (on_state) on_state(autopilot::RunState::running, "储值中心 · 领取每日免费宝箱");
  const bool ok = _claim_recharge_gifts();
  tally.done = _shop_claimed;
  if (!alive()) return {false, "储值中心宝箱已停止", tally};
  if (!ok) _capture_error_snapshot();
  if (!_gift_home()) {
    return {false, "储值中心宝箱：领取后未能安全返回主界面，停止后续调度", tally};
  }
  const long long n = tally.done;
  if (!ok) return {false, "储值中心宝箱：页面未确认，请查看日志", tally};
  if (_gift_unconfirmed) {
    tally.pending = true;
    return {true,
            n != 0 ? fmt::format("储值中心宝箱：已领取 {} 个免费宝箱（仍有未确认项，稍后重试）", n)
                   : std::string("储值中心宝箱：存在未确认免费宝箱，稍后重试"),
            tally};
  }
  return {
      true,
      n != 0 ? fmt::format("储值中心宝箱：已领取 {} 个免费宝箱", n) : std::string("储值中心宝箱：今日免费宝箱已领完"),
      tally};
}

}  // namespace bounty_chores
