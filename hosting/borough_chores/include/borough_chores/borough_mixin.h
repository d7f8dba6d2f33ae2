#pragma once
// The town chores of the hosting session (crystal lab, academy, arena, town claims).

#include <optional>
#include <string_view>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "autopilot/feature_pages_arena.h"
#include "autopilot/recognition.h"
#include "autopilot/session.h"
#include "common/frame.h"
#include "diurnal_board/daily_page.h"
#include "common/geometry.h"
#include "common/ocr_line.h"
#include "common/task_result.h"

namespace borough_chores {

using common::FracPoint;
using common::FracRegion;
using common::OcrLines;

// What the chores with a tally return: a retry is due and the refines the
// count read back proved (lab); a retry is due and the deep-exploration
// claims plus steel exchanges made (academy).
using ArenaRun = autopilot::Tallied<autopilot::ArenaTally>;
using FeastRun = autopilot::Tallied<autopilot::FeastTally>;
using LabRun = autopilot::Tallied<autopilot::DailyTally>;
using AcademyRun = autopilot::Tallied<autopilot::DailyTally>;

class BoroughChoresMixin : public virtual autopilot::SessionCore {
 public:
  static constexpr std::string_view SUPPLY_CAN_PICTURE = "supply_can.png";
  static constexpr std::string_view SUPPLY_CHEST_PICTURE = "supply_chest.png";
  static constexpr int FEAST_MAX_CLAIMS = 4;
  static constexpr int ARENA_MAX_FIGHTS = 8;
  static constexpr int ARENA_MAX_REFRESH = 5;
  static constexpr double ARENA_SKIP_DELAY = 4.0;

  // ---- arena chest and snapshot -------------------------------------------------------
  static constexpr FracRegion ARENA_CHEST_LABEL_REGION{0.0, 0.7, 0.4, 0.86};
  static constexpr FracPoint ARENA_CHEST_CLOSE{0.5, 0.92};
  // Claims the full daily challenge chest; the note says what became of it.
  std::string _claim_arena_chest(const OcrLines& lines);
  void _save_arena_snapshot(const std::string& reason);

  // ---- arena daily run ------------------------------------------------------------------
  // Leaves home again on every way out but a stop.
  ArenaRun arena_daily();
  // 00:02 of the day after `now` (local midnight plus 86520 s).
  static double _next_midnight_ts(std::optional<double> now = std::nullopt);
  // The "挑战" button at the foot of the arena home page, read from its row
  // (digits and punctuation cleaned off); the fixed point when none reads so.
  static FracPoint _arena_challenge_point(const OcrLines& lines, double max_x = 1.0);

  // ---- arena fight and list recovery -----------------------------------------------------
  struct ArenaPoll {
    std::optional<std::string> page;
    std::optional<OcrLines> lines;  // none only when no read was made or captured
  };
  ArenaPoll _arena_wait(const std::set<std::string>& wants, double timeout = 5.0);
  // "胜利", "失败", "" (over, outcome unread) or none (not played through).
  std::optional<std::string> _arena_fight(const autopilot::ArenaOpponent& opponent);
  // The lines of the challenge list once it shows again; none when it does not.
  std::optional<OcrLines> _arena_recover_list();
  static std::string _arena_outcome(const OcrLines& lines);

  // ---- daily task list access --------------------------------------------------------
  struct DailyPage {
    std::optional<OcrLines> lines;  // none on failure
    std::string error;
  };
  DailyPage _open_daily_page();
  // The first card whose name holds `word`, claiming the one-tap rewards first
  // and swiping down the list; none when the list ends without it.
  std::optional<diurnal_board::DailyTaskItem> _find_daily_task(OcrLines lines, const std::string& word);

  // ---- recruit page readers ------------------------------------------------------------
  // The free single-recruit buttons, the upper section's first; at most one each.
  static std::vector<FracPoint> _free_recruit_buttons(const OcrLines& lines);
  // Reports the countdowns to the next free recruits as due times.
  void _read_recruit_timers(const OcrLines& lines);

  // ---- warehouse supply and town claims -----------------------------------------------
  static constexpr FracPoint TOWN_CENTER{0.5, 0.43};
  static constexpr FracPoint SUPPLY_BLANK{0.7, 0.8};
  static constexpr FracPoint FEAST_CLAIM_DEFAULT{0.505, 0.746};
  static constexpr FracPoint FEAST_AFTER_CLAIM{0.5, 0.89};
  static constexpr FracRegion SUPPLY_CAN_REGION{0.32, 0.25, 0.7, 0.6};
  static constexpr double SUPPLY_CAN_SCORE = 0.88;

  // What one read of a claim layer shows: the feast can popup with its claim
  // buttons, and any mention of a stamina can.
  struct SupplyLayer {
    bool feast = false;
    bool can_word = false;
    std::vector<FracPoint> buttons;
  };
  static SupplyLayer _supply_layer(const autopilot::OcrRows& rows);

  // Set by each popup dismissal when its reads showed a stamina can.
  bool _supply_can_seen = false;

  common::TaskResult claim_supply();
  // Closes claim layers (claiming a feast can popup on the way) until the
  // town home screen reads clean twice in a row.
  bool _dismiss_supply_popup();
  // The stamina-can icon over the warehouse, as a ratio point. Virtual so
  // that flows can be tested without the template picture.
  virtual std::optional<FracPoint> _find_supply_can(const common::Frame& frame);

  common::TaskResult claim_life_tree();

  // The dawn gift page: its title band and its claim buttons.
  static bool _dawn_title(const autopilot::OcrRows& rows);
  static std::vector<FracPoint> _dawn_buttons(const autopilot::OcrRows& rows);
  common::TaskResult claim_dawn_gift();

  // ---- free hero recruit -------------------------------------------------------------
  static constexpr FracPoint RECRUIT_BLANK{0.15, 0.15};
  // How to close one layer over the recruit page: kind "exit_confirm", "esc"
  // or "click" (with its point).
  struct RecruitDismiss {
    std::string kind;
    std::optional<FracPoint> point;
    bool operator==(const RecruitDismiss&) const = default;
  };
  static RecruitDismiss _recruit_dismiss_action(const OcrLines& lines, int blank_tries = 0);
  // Free single recruits of both sections, never with keys or diamonds.
  common::TaskResult recruit_free();
  // The sidebar after `count` free recruits: a countdown is done (and an alarm),
  // "免费" still showing is a recruit not taken.
  common::TaskResult _recruit_check_sidebar(int count);

  // ---- feast stamina cans at the warehouse ------------------------------------------
  enum class FeastIcon { SupplyChest, Can };
  // Where the warehouse's icons are searched, around its point.
  static FracRegion _feast_search_box(FracPoint warehouse);
  // The icon inside `box` (ratios), as a ratio point. Virtual so that flows
  // can be tested without the template pictures.
  virtual std::optional<FracPoint> _find_feast_icon(const common::Frame& frame, FeastIcon icon, const FracRegion& box);
  FeastRun claim_feast_can();

  // A missing entry means "not seen" for every town claim; an entry not seen
  // is finished for the day only when the sidebar was read to its end.
  bool _entry_gone_for_today() const { return !town_entry().seen && town_entry().scanned; }
  // The sidebar read again and its lists handed to the controller once more
  // after the reading's own report; a reading that stopped early reported
  // nothing, and its two empty lists are not reported either.
  std::pair<autopilot::QueueItems, autopilot::QueueItems> _read_and_report_queues();

  // ---- crystal lab ---------------------------------------------------------------------
  static constexpr FracPoint LAB_BUTTON{0.5, 0.91};
  static constexpr int LAB_MAX_REFINES = 30;
  // Closes the refine result that covers the page.
  static constexpr FracPoint LAB_RESULT_CLOSE{0.5, 0.78};

  static bool _is_lab_page(const std::optional<OcrLines>& lines);
  struct LabReading {
    bool in_lab = false;
    std::optional<int> remaining;
  };
  LabReading _lab_read();
  LabRun refine_crystal_lab();
  void _save_lab_snapshot(const std::string& reason);

  // ---- war academy -----------------------------------------------------------------------
  static constexpr int ACADEMY_DAILY_MAX = 20;

  // "explore", "research" or none.
  static std::optional<std::string> _academy_page(const std::optional<OcrLines>& lines);
  static bool _is_exchange_window(const std::optional<OcrLines>& lines);
  // A window that sells or shows a price (a purchase, diamonds, a top-up, a
  // currency sign): nothing on it is tapped, as the switch allows steel only.
  static bool _is_priced_prompt(const std::optional<OcrLines>& lines);
  bool _tap_wait(FracPoint point, double wait = 1.2);
  std::optional<int> _academy_remaining();
  void _save_academy_snapshot(const std::string& reason);

  // Green "领取" buttons of the deep-exploration list, by x, then y.
  static std::vector<FracPoint> _explore_claim_buttons(const autopilot::OcrRows& rows);
  struct ExploreClaims {
    int claimed = 0;
    bool stopped = false;
  };
  ExploreClaims _claim_deep_explore();
  AcademyRun war_academy();

 protected:
  // Keeps the last frame as a diagnostic picture "<prefix>…" and logs it
  // under the chore's title.
  void _save_chore_frame(std::string_view prefix, const std::string& title, const std::string& reason);

  // The composed session builds the core; this is used only when the mixin
  // is the most derived class.
  explicit BoroughChoresMixin(const autopilot::SessionArgs& args) : SessionCore(args) {}
};

}  // namespace borough_chores
