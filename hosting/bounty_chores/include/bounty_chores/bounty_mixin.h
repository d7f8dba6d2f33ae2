#pragma once
// The gift and supply chores of the hosting session.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autopilot/recognition.h"
#include "autopilot/session.h"
#include "common/geometry.h"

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

 protected:
  // The composed session builds the core; this is used only when the mixin
  // is the most derived class.
  explicit BountyChoresMixin(const autopilot::SessionArgs& args) : SessionCore(args) {}
};

}  // namespace bounty_chores
