#pragma once
// The gift and supply chores of the hosting session.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autopilot/recognition.h"
#include "autopilot/session.h"
#include "common/geometry.h"
#include "common/task_result.h"

namespace bounty_chores {

using autopilot::OcrRows;
using common::FracPoint;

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

 protected:
  // The composed session builds the core; this is used only when the mixin
  // is the most derived class.
  explicit BountyChoresMixin(const autopilot::SessionArgs& args) : SessionCore(args) {}
};

}  // namespace bounty_chores
