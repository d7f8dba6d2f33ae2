#pragma once
// The gift and supply chores of the hosting session.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "autopilot/recognition.h"
#include "autopilot/session.h"
#include "common/frame.h"
#include "common/geometry.h"
#include "common/task_result.h"

namespace bounty_chores {

using autopilot::OcrRows;
using common::FracPoint;

// ---- recharge-centre chests: tab-bar marks --------------------------------------
// A red claim dot on a tab of the recharge centre's bar, in frame ratios.
struct ShopDot {
  double dot_x = 0.0;
  double dot_y = 0.0;
  // Where the tab under the dot is tapped (its label's centre).
  double tab_x = 0.0;
  // The dot sits on the selected tab.
  bool active = false;
};
// A red exclamation circle at an end of the bar: claimable tabs lie beyond it.
struct ShopEdge {
  char side = 'R';  // 'L' or 'R'
  double x = 0.0;
  double y = 0.0;
};
struct ShopBadges {
  std::vector<ShopDot> dots;    // by dot_x
  std::vector<ShopEdge> edges;  // the right mark before the left one
};
// The key a page without a name is remembered by: "slot:" and its tab's x to
// four places, as the page check and the dot step both write it.
std::string slot_key(double tab_x);

using GiftRun = autopilot::Tallied<autopilot::GiftTally>;
using JourneyRun = autopilot::Tallied<autopilot::JourneyTally>;
using ShopRun = autopilot::Tallied<autopilot::DailyTally>;

class BountyChoresMixin : public virtual autopilot::SessionCore {
 public:
  // ---- gift pages -----------------------------------------------------------------
  // Whether the rows show the gift page of kind `page` ("commander", "shop",
  // "events", "hall_free"; any other kind is the commander calendar).
  static bool _gift_page(const OcrRows& rows, std::string_view page);
  // The free claim words of a settled gift page that may be tapped: inside the
  // page's claim window, with no price, purchase word or countdown beside them;
  // none at all on the recharge centre's fund tab. `cards`: the tab shows
  // weekly and monthly card packs.
  static std::vector<FracPoint> _gift_targets(const OcrRows& rows, std::string_view page, bool cards = false);
  // Polls until the page of kind `page` is confirmed and still, closing
  // popups and reward layers on the way: its rows, or none (not confirmed, or
  // stopped), after which nothing more is tapped.
  std::optional<OcrRows> _gift_settle(std::string_view page);

  // Each free target a page of that kind shows is tapped and counted only once
  // a settled reading no longer shows it. True when a round finds no free
  // target left that was neither claimed nor skipped; false on a stop, a
  // failed tap, a lost page, a target that stays on a page other than the
  // recharge centre, or once the rounds are used up.
  bool _gift_claim_visible(std::string_view page, bool cards = false);
  static constexpr int GIFT_CLAIM_ROUNDS = 10;
  bool _gift_home();
  bool _gift_slow_swipe(FracPoint start, FracPoint end);
  bool _gift_fast_swipe(FracPoint start, FracPoint end);

  // The commander gifts task: only the free rewards of the commander page and
  // its calendar; it never enters the recharge centre or the events.
  // Its tally: what it confirmed claimed, and whether it failed to confirm
  // the home screen at its end.
  GiftRun claim_daily_gifts();
  bool _claim_commander_gifts();
  static constexpr FracPoint BTN_COMMANDER_CALENDAR{0.88, 0.215};

  // Targets confirmed claimed since the running task reset it.
  int _shop_claimed = 0;
  // A recharge-centre target stayed that could not be told claimed.
  bool _gift_unconfirmed = false;

  // ---- value events -----------------------------------------------------------------
  // The claim pass over the value-event page and its event tabs; no task key
  // reaches it yet. True when the strip was walked to its end with every
  // claim confirmed, or when the home screen shows no entry.
  bool _claim_value_events();
  // The hero hall's free reward, then back to the value-event page.
  bool _event_hall();
  // Every free reward of the open event page `title`, scrolling to its end.
  bool _event_scan(const std::string& title);
  // The known event whose title the page's title band shows.
  static std::optional<std::string> _event_title(const OcrRows& rows);
  // Whether the claim button at `point` is lit green, on a fresh capture.
  bool _event_green(FracPoint point);
  static bool _event_green_in(const common::Frame& frame, FracPoint point);
  // The login-gift boxes still to claim, top first, on a fresh capture.
  std::vector<FracPoint> _event_login_targets();
  static std::vector<FracPoint> _event_login_targets_in(const common::Frame& frame);
  static constexpr int EVENT_PASSES = 32;
  static constexpr int EVENT_SCAN_PASSES = 10;
  static constexpr int EVENT_TAPS_PER_PASS = 16;
  // Claims the value-event pass confirmed since it started.
  int _event_claimed = 0;

  // ---- journey supply ---------------------------------------------------------------
  // The free journey supply of the town sidebar, then the idle run when the
  // journey count stands above 100.
  // Its tally: the supply's cool-down in seconds when the sidebar showed
  // one, and whether this run confirmed its own claim.
  JourneyRun claim_journey_supply();
  common::TaskResult _journey_after_supply(const std::string& message,
                                           const std::optional<OcrRows>& popup_rows = std::nullopt);
  // Whether the popup's free supply row reads as already claimed.
  static bool _journey_supply_claimed(const OcrRows& rows, const std::optional<common::Frame>& frame = std::nullopt);
  // The journey counts (N of N/100) in the top band, in row order.
  static std::vector<std::pair<long long, FracPoint>> _journey_counts(const OcrRows& rows);
  // What the idle-run dialog offers: its amounts, the numbers on its confirm
  // button, and whether it mentions diamonds, buying or a shortage.
  struct IdleRunDialog {
    std::vector<long long> amounts;
    std::vector<FracPoint> buttons;
    bool purchase = false;
  };
  static IdleRunDialog _journey_idle_dialog(const OcrRows& rows);

  // ---- recharge-centre chests -------------------------------------------------------
  // The red dots and edge marks of the recharge centre's tab bar; an empty
  // frame (none captured) shows none.
  static ShopBadges _shop_tab_badges(const common::Frame& frame);
  // Whether a chest picture stands above a free label; flat or empty
  // ground, an empty frame or no target is no chest.
  static bool _has_shop_chest_icon(const common::Frame& frame, std::optional<FracPoint> target);
  // The tab label nearest to `x` in the tab bar, without white space.
  static std::optional<std::string> _gift_tab_name(const OcrRows& rows, double x);
  // The title of the recharge-centre page showing, without white space.
  static std::optional<std::string> _gift_shop_title(const OcrRows& rows);
  // The weekly and monthly cards page, by its tab name or its card words.
  static bool _shop_cards_page(const OcrRows& rows, const std::optional<std::string>& tab);
  // Walks the tabs with a red dot (and those behind the edge marks),
  // claiming the free chests; false on a stop, a failed tap or a lost page.
  bool _claim_recharge_gifts();
  static constexpr FracPoint BTN_RECHARGE_ENTRY{0.955, 0.055};
  static constexpr int RECHARGE_ROUNDS = 24;
  static constexpr int RECHARGE_EDGE_JUMPS = 10;
  static constexpr int RECHARGE_CARD_SWIPES = 6;
  // The recharge-centre chest task ("shop"); its tally is pending when a
  // chest stayed unconfirmed, and counts the chests claimed.
  ShopRun claim_recharge_gifts();

 protected:
  // The composed session builds the core; this is used only when the mixin
  // is the most derived class.
  explicit BountyChoresMixin(const autopilot::SessionArgs& args) : SessionCore(args) {}
};

}  // namespace bounty_chores
