#pragma once
// The alliance chores of the hosting session: the daily-activity incentive,
// the alliance chests and the resource donation to an alliance technology.
// They see the game only through the session's captures and act only through
// its channel; no priced offer is ever tapped.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "autopilot/session.h"
#include "common/frame.h"
#include "common/geometry.h"
#include "common/input_channel.h"
#include "common/ocr_line.h"
#include "common/task_result.h"

namespace guild_chores {

using common::FracPoint;
using common::FracRegion;
using common::OcrLines;

// (current, required) of a progress text, or (remaining, total) of a count.
using CountPair = std::pair<long long, long long>;

// The personal incentive chest: the tap point only when it may be claimed;
// `progress` whenever exactly one progress text was read; `detail` is that
// pair as "a/b", or "未识别进度".
struct IncentiveChest {
  std::optional<FracPoint> point;
  std::optional<CountPair> progress;
  std::string detail;
  bool operator==(const IncentiveChest&) const = default;
};

// What one chest tab gave.
enum class TabClaim {
  claimed,      // the one-tap claim was tapped and settled
  nothing,      // the tab shows no one-tap claim
  interrupted,  // a stop, a tap not carried out or no frame
};

// An attempt to open a technology's donation detail: `opened` leaves the
// detail open (`point` is where it was opened), `skipped` leaves the list
// showing, `failed` carries the message (empty when there was nothing to try).
struct TechOpen {
  enum class State { opened, skipped, failed };
  State state = State::failed;
  std::optional<FracPoint> point;
  std::string message;
};

using DonateRun = autopilot::Tallied<autopilot::DonationTally>;

class HostingAllianceMixin : public virtual autopilot::SessionCore {
 public:
  // ---- what the hosting controller sets before a donate run and reads after ----
  // (remaining, total) of the sidebar's alliance donation; none when unknown.
  std::optional<CountPair> sidebar_donation;
  // The remembered technology {tab, swipes, name, pos}; an empty object for none.
  nlohmann::ordered_json donate_tech = nlohmann::ordered_json::object();

  // ---- the chores -----------------------------------------------------------------
  common::TaskResult claim_alliance_incentive();
  common::TaskResult claim_alliance_chests();
  // The donation on the raw channel; the humanised one is back on every way out.
  // Its tally is exhausted when a count of 0 was seen, on the sidebar or in
  // the detail window.
  DonateRun donate_alliance();

  // ---- readers of one frame or one reading ----------------------------------------
  // A red round badge near `center` (half width and height of the box as ratios).
  static bool _red_badge(const common::Frame& frame, FracPoint center, FracPoint half = {0.055, 0.03});
  // The first plain number of one to three digits inside `region`.
  static std::optional<int> _badge_number(const std::optional<OcrLines>& lines, FracRegion region);
  // The white chest bubble on the alliance page's incentive button.
  static bool _incentive_badge(const common::Frame& frame);
  static std::optional<CountPair> _parse_incentive_ratio(std::string_view text);
  static IncentiveChest _personal_incentive_chest_target(const std::optional<OcrLines>& page);
  // The one resource-donate label of a detail window; none for none or several.
  static std::optional<FracPoint> _resource_donate_button(const std::optional<OcrLines>& lines);
  // The button at `position` is blue; an empty frame is no picture.
  static bool _resource_donate_lit(const common::Frame& frame, FracPoint position);
  // The n of "n/25" just above the button of a donation detail window.
  static std::optional<int> _donation_remaining(const std::optional<OcrLines>& lines);
  // A reward layer: the intel reward test, or a reward word in any row.
  static bool _is_reward_layer(const std::optional<OcrLines>& lines);

 protected:
  // The composed session builds the core; this is used only when the mixin
  // is the most derived class.
  explicit HostingAllianceMixin(const autopilot::SessionArgs& args) : SessionCore(args) {}

  // From the home screen to the alliance page: (its lines, "") or (none, message).
  std::pair<std::optional<OcrLines>, std::string> _enter_alliance_page(const std::string& task_label);
  std::optional<bool> _claim_incentive_page(OcrLines page);
  bool _open_incentive_chest(const OcrLines& alliance);
  TabClaim _claim_chest_tab(const std::string& label, FracPoint tab_pos);
  TechOpen _try_open_donate_tech(FracPoint pos, const std::string& label = "");
  // `tab_idx` and `swipes` are remembered as given (a tab of none is null).
  TechOpen _open_thumb_tech(const std::optional<autopilot::ThumbTech>& thumb, const OcrLines& lines,
                            const nlohmann::ordered_json& tab_idx, const nlohmann::ordered_json& swipes);
  DonateRun _donate_alliance();

  // The frame of the latest read, else a new capture (empty when none).
  common::Frame _frame_now();
  // Keeps the scene of the first failure of the session only.
  void _keep_first_snapshot(const std::optional<OcrLines>& lines);

 private:
  enum class Found { target, none, failed };
  struct Step {
    Found found = Found::none;
    common::TaskResult failure;
  };
  Step _donate_remembered(const nlohmann::ordered_json& saved, const common::Frame& frame,
                          std::optional<FracPoint>& target);
  Step _donate_search(std::optional<FracPoint>& target);
  bool _reset_tech_list(common::TaskResult& failure);
  DonateRun _donate_presses();
  void _remember_tech(const nlohmann::ordered_json& tab, const nlohmann::ordered_json& swipes, const std::string& name,
                      FracPoint pos);
};

}  // namespace guild_chores
