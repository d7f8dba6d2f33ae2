#pragma once
// The gift and supply chores of the hosting session.

#include <optional>
#include <string>
#include <string_view>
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
  // a settled reading no longer shows it. True when no free target is left
  // that was neither claimed nor skipped; false on a stop, a failed tap, a
  // lost page, or a target that stays on a page other than the recharge centre.
  bool _gift_claim_visible(std::string_view page, bool cards = false);
  // Every page is worked to its end, also one with more free items than
  // a screen of rounds; this bounds a page that keeps offering new ones.
  static constexpr int GIFT_CLAIM_ROUNDS = 40;
  bool _gift_home();
  bool _gift_slow_swipe(FracPoint start, FracPoint end);
  bool _gift_fast_swipe(FracPoint start, FracPoint end);

  // The commander gifts task: only the free rewards of the commander page and
  // its calendar; it never enters the recharge centre or the events.
  common::TaskResult claim_daily_gifts();
  bool _claim_commander_gifts();
  static constexpr FracPoint BTN_COMMANDER_CALENDAR{0.88, 0.215};
  // What the last commander gifts run confirmed, and whether it failed to
  // get safely home (never cleared here).
  int gifts_claimed = 0;
  bool gifts_unsafe = false;

  // Targets confirmed claimed since the running task reset it.
  int _shop_claimed = 0;
  // A recharge-centre target stayed that could not be told claimed.
  bool _gift_unconfirmed = false;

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
  // The recharge-centre chest task ("shop").
  common::TaskResult claim_recharge_gifts();
  // A chest stayed unconfirmed in the last run: the controller retries later.
  bool shop_pending = false;

 protected:
  // The composed session builds the core; this is used only when the mixin
  // is the most derived class.
  explicit BountyChoresMixin(const autopilot::SessionArgs& args) : SessionCore(args) {}
};

}  // namespace bounty_chores
