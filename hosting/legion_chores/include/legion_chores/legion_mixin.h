#pragma once
// The troop and journey chores of the hosting session (training, war call, snow journey, pet treasure).

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "autopilot/session.h"
#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"
#include "common/task_result.h"

namespace matcher {
class NormalizedTemplateMatcher;
}

namespace legion_chores {

using autopilot::OcrRows;
using common::FracPoint;
using common::FracRegion;
using common::OcrLines;

// The idle-run helmet counter N/M of the home screen and where to tap it.
struct SnowHelmet {
  int done = 0;
  int total = 0;
  FracPoint pos;
  bool operator==(const SnowHelmet&) const = default;
};

// A treasure point rounded to two decimals; the skip sets hold these.
using PointKey = std::pair<double, double>;
PointKey point_key(FracPoint p);

// What the stamina popup handler did: "claimed", "wait" or none, and the wait
// it worked out (seconds), if any.
struct StaminaOutcome {
  std::optional<std::string> result;
  std::optional<double> wait;
};

struct BarracksTab {
  std::string_view troop;
  std::string_view label;
  FracPoint point;
};

struct WarCallHit {
  double x = 0.0;
  double y = 0.0;
  double score = 0.0;
};

// The best war-call score seen, even below the thresholds, for log lines.
struct WarCallProbe {
  double score = 0.0;
  double x = 0.0;
  double y = 0.0;
};

struct PixelPoint {
  int x = 0;
  int y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// A war-call run, and one of its two rewards with the rewards it confirmed
// claimed (0 or 1).
using CallRun = autopilot::Tallied<autopilot::ClaimTally>;
using CallClaim = autopilot::Tallied<int>;

class LegionChoresMixin : public virtual autopilot::SessionCore {
 public:
  // ---- snow journey ---------------------------------------------------------------
  static constexpr FracRegion SNOW_HELMET_REGION{0.55, 0.68, 0.99, 0.95};

  static std::optional<SnowHelmet> _snow_helmet(const OcrRows& rows);
  // The helmet region of the last frame read again, enlarged three times.
  std::optional<SnowHelmet> _snow_helmet_zoom();
  // A stop during a pause ends the search with no reading; the next service
  // the caller uses reports the stop.
  std::optional<SnowHelmet> _snow_find_helmet(int tries = 3);
  common::TaskResult snow_journey();
  common::TaskResult _snow_finish(FracPoint pos);

  // ---- pet treasure -----------------------------------------------------------------
  static constexpr std::array<std::string_view, 6> PET_WEAK_WORDS = {"实力不足", "等级不足", "品质不足",
                                                                     "战力不足", "阶数不足", "条件不足"};
  using ChestFinder = std::function<std::vector<FracPoint>(const common::Frame&)>;
  // Markers of finished hunts (completed) or of treasure points and chests,
  // top first; `chests` finds the cold-colour chests (none: no chests).
  static std::vector<FracPoint> _pet_map_targets(const std::optional<common::Frame>& frame, bool completed = false,
                                                 const ChestFinder& chests = {});
  static std::optional<int> _pet_remaining(const OcrRows& rows);
  static bool _pet_has_weak_hint(const OcrRows& rows);
  static bool _pet_has_cost_prompt(const OcrRows& rows);
  // The pet treasure map: a readable hunt count and its title above y 0.1;
  // `compact` removes white space from the title row first.
  static bool _pet_map_shown(const OcrRows& rows, bool compact);
  bool _return_pet_map_after_claim();
  bool _claim_pet_completed_chest(const std::vector<FracPoint>& claims);
  std::optional<FracPoint> _pet_dispatch_button(const OcrRows& rows);
  common::TaskResult pet_treasure();

  // Steps of sibling chore libraries that this one cannot link; the composed
  // session sets them. Unset: no cold-colour chests, no alliance treasure
  // step (logged once per run), and a stamina popup that nothing claims.
  ChestFinder pet_chest_finder;
  std::function<bool(FracPoint entry)> pet_alliance_step;
  std::function<StaminaOutcome(const OcrRows& rows)> stamina_popup_handler;

  // ---- barracks training --------------------------------------------------------------
  static constexpr std::array<BarracksTab, 3> BARRACKS_TABS = {{
      {"盾兵", "盾兵营", {0.186, 0.965}},
      {"矛兵", "矛兵营", {0.501, 0.965}},
      {"射手", "射手营", {0.814, 0.965}},
  }};
  static constexpr std::array<std::string_view, 5> BARRACKS_READY_STATUSES = {"空闲", "可领取", "已完成", "完成",
                                                                              "领取"};
  static constexpr FracPoint BARRACKS_CENTER{0.5, 0.46};
  static constexpr std::array<std::string_view, 4> BARRACKS_CLAIM_STATUSES = {"已完成", "可领取", "完成", "领取"};
  static constexpr std::array<std::string_view, 3> TRAIN_TROOPS_DEFAULT = {"盾兵", "矛兵", "射手"};
  // The session's own choice when the controller gave one, else the default.
  std::vector<std::string> train_troops() const;

  static bool _is_training_page(const OcrLines& lines);
  static std::map<std::string, FracPoint> _barracks_tab_positions(const OcrLines& lines);
  static std::optional<std::string> _active_barracks_tab(const OcrLines& lines,
                                                         const std::optional<common::Frame>& frame = std::nullopt);
  static bool _is_training_in_progress(const OcrLines& lines);
  static std::optional<long long> _training_remaining_seconds(const OcrLines& lines);
  static std::optional<FracPoint> _training_button(const OcrLines& lines);
  common::TaskResult train_idle_soldiers();
  // The orange hand marker of a barracks view, in frame pixels. Nothing calls
  // it yet. Throws cv::Exception for a frame it cannot process.
  static std::optional<PixelPoint> _find_barracks_hand(const common::Frame& frame);

  // ---- war call ----------------------------------------------------------------------
  static constexpr FracRegion WAR_CALL_REGION{0.22, 0.18, 0.78, 0.62};
  static constexpr double WAR_CALL_THRESH = 0.76;
  static constexpr double WAR_CALL_HEAD_RATIO = 0.65;
  static constexpr double WAR_CALL_HEAD_THRESH = 0.78;
  static constexpr double WAR_CALL_HEAD_WARMTH = 35.0;
  static constexpr int WAR_CALL_REF_WIDTH = 467;
  static constexpr std::string_view WAR_CALL_TEMPLATE = "war_call_icon.png";
  static constexpr FracRegion WAR_CALL_LOYALTY_REGION{0.01, 0.08, 0.54, 0.52};
  static constexpr int WAR_CALL_LOYALTY_WAIT_POLLS = 10;
  static constexpr int WAR_CALL_LOYALTY_IDLE_POLLS = 3;
  static constexpr double WAR_CALL_LOYALTY_POLL_INTERVAL = 0.6;
  // A survivors flow that answers without tapping while its icon stays would
  // restart the polling for ever; this many restarts at most.
  static constexpr int WAR_CALL_SURVIVOR_RESTARTS = 3;

  // Built on first use and kept for the process, also when the template is
  // missing (then nothing is found; the loader notes the name once).
  static std::shared_ptr<matcher::NormalizedTemplateMatcher> _war_call_matcher();
  static std::shared_ptr<matcher::NormalizedTemplateMatcher> _war_call_head_matcher();
  // The icon's top part only, for an icon whose foot a building label hides.
  static std::optional<WarCallHit> _match_war_call_head(const common::Frame& frame, FracRegion roi, double thresh);
  // The war-call reward icon in `region` (empty or none: WAR_CALL_REGION).
  virtual std::optional<WarCallHit> _find_war_call_icon(const std::optional<common::Frame>& frame,
                                                        std::optional<FracRegion> region = std::nullopt);
  static std::optional<WarCallProbe> _war_call_probe_score(const std::optional<common::Frame>& frame,
                                                           std::optional<FracRegion> region = std::nullopt);
  void _save_war_call_snapshot(const std::optional<common::Frame>& frame);

  // Its tally: the rewards it confirmed claimed.
  CallRun claim_war_call();
  CallClaim _claim_barracks_war_call();
  bool _clear_building_label_via_sidebar();
  CallClaim _claim_loyalty_war_call();
  // The town map centred on the infirmary by its recorded route.
  virtual common::TaskResult _focus_infirmary_map();
  // The survivors-arrival icon shown in the frame, and its flow (ok, tapped).
  virtual bool _war_call_survivors_shown(const std::optional<common::Frame>& frame);
  virtual std::pair<bool, bool> _war_call_survivors_flow(const std::optional<common::Frame>& frame);

  // March slots the mining worker keeps free when the controller set nothing.
  static int mining_reserve() { return 0; }

  StaminaOutcome _pet_stamina(const OcrRows& rows);
  void _training_snapshot(const std::optional<OcrLines>& lines);

 protected:
  // The composed session builds the core; this is used only when the mixin
  // is the most derived class.
  explicit LegionChoresMixin(const autopilot::SessionArgs& args) : SessionCore(args) {}
};

}  // namespace legion_chores
