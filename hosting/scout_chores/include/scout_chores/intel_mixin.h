#pragma once
// The intel chores of the hosting session: the intel map and its markers, the
// one-tap quick intel, the march queue waits and gathering recall, the intel
// detail actions, the stamina popup and the home stamina.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "autopilot/feature_pages_intel.h"
#include "autopilot/session.h"
#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"
#include "common/task_result.h"
#include "scout_chores/intel_lit.h"
#include "common/countdown.h"

namespace matcher {
class NormalizedTemplateMatcher;
}

namespace scout_chores {

using common::FracPoint;
using common::FracRegion;
using common::OcrLines;

// One marker of the intel map, positions as ratios of the picture.
struct IntelMarker {
  double x = 0.0;
  double y = 0.0;
  bool done = false;
  bool operator==(const IntelMarker&) const = default;
};
using IntelMarkers = std::vector<IntelMarker>;

// A 25 x 25 grid cell of the picture; markers in one cell are one item.
using MarkerKey = std::pair<int, int>;
MarkerKey marker_key(double x, double y);
// |dx| < 0.03 and |dy| < 0.025.
bool near_ghost(double x, double y, double gx, double gy);
// |dx| < 0.025 and |dy| < 0.018.
bool near_target(double x, double y, double tx, double ty);

struct GhostTry {
  double x = 0.0;
  double y = 0.0;
  int misses = 0;
};

// What one intel run knows; made fresh by every run.
struct IntelRunState {
  std::set<MarkerKey> visited;
  std::set<MarkerKey> bounties;
  bool failed = false;
  int completed = 0;
  std::map<MarkerKey, int> attempts;
  int empty_checks = 0;
  int remaining_checks = 0;
  std::vector<GhostTry> ghost_tries;
  std::vector<FracPoint> ghosts;
  bool expert_checked = false;
  bool auto_claim = true;
  // Not done, or any marker while claiming.
  bool eligible(const IntelMarker& m) const { return !m.done || auto_claim; }
};

// The first ghost try near (x, y), in the order they were made.
GhostTry* matching_ghost_try(std::vector<GhostTry>& tries, double x, double y);
// The first intel kind the detail text holds, in the order 击败野兽, 营救幸存者,
// 英雄之旅; none when it holds none of them.
std::optional<std::string> intel_kind(const std::string& text);

// A gathering team to recall: its seconds left and the arrow to tap.
struct RecallCandidate {
  long long seconds = 0;
  FracPoint pos;
  bool operator==(const RecallCandidate&) const = default;
};

// How the wait after the execute-all tap ended.
enum class QuickExec { executed, partial, unchanged, timeout, stopped, retry, error };

// The state texts of the march slot wait.
inline constexpr const char* SLOT_TOWN_TEXT = "情报 · 未能切回城镇地图，等待重新识别行军队列";
inline constexpr const char* SLOT_NO_PAGE_TEXT = "情报等待队列 · 未能打开或识别野外队列，每10秒复扫";
inline constexpr const char* SLOT_NO_CANDIDATE_TEXT = "情报等待队列 · 野外队列未识别到可召回采集行，每10秒复扫";
inline constexpr const char* SLOT_RECALLED_TEXT = "情报等待队列 · 已召回一支采集队，等待出征队返回，每10秒复扫";

// Regions of the detail action.
inline constexpr FracRegion INTEL_DETAIL_REGION{0.08, 0.2, 0.95, 0.9};
inline constexpr FracRegion INTEL_FORMATION_REGION{0.35, 0.85, 0.98, 0.99};
inline constexpr FracRegion INTEL_BATTLE_REGION{0.45, 0.87, 0.98, 0.99};

// The intel pictures, read from the chores' assets folder.
inline constexpr const char* INTEL_BUTTON_PICTURE = "intel_button.png";
inline constexpr const char* INTEL_DONE_PICTURE = "intel_done.png";
inline constexpr const char* INTEL_EXPERT_PICTURE = "intel_expert.png";

using IntelRun = autopilot::Tallied<autopilot::ClaimTally>;

class HostingIntelMixin : public virtual autopilot::SessionCore {
 public:
  // ---- session state the intel chores keep ----------------------------------------
  // Why the last intel run stopped for stamina: "claimed" or "wait".
  std::optional<std::string> _intel_stamina;
  std::string _intel_action_reason;
  bool _intel_queue_blocked = false;
  // Unix time of the latest gathering recall made for intel.
  std::optional<double> _intel_recalled_at;
  bool _intel_recalled_for_task = false;
  // Seconds until stamina suffices, as the stamina handling last worked out.
  long long stamina_wait = 0;

  static constexpr double WILD_LIST_ARROW_X = 0.3;

  // ---- intel map ------------------------------------------------------------------
  static IntelMarkers _intel_markers(const std::optional<common::Frame>& frame);
  std::optional<OcrLines> _open_intel();
  bool _close_intel_reward();
  static bool _intel_exec_lit(const common::Frame& frame, FracPoint pos) {
    return scout_chores::_intel_exec_lit(frame, pos);
  }
  static bool _intel_claim_lit(const common::Frame& frame, FracPoint pos) {
    return scout_chores::_intel_claim_lit(frame, pos);
  }

  // ---- stamina ----------------------------------------------------------------------
  std::optional<std::string> _handle_stamina_popup(const OcrLines& lines,
                                                   std::optional<double> required_stamina = std::nullopt);
  bool _close_stamina_popup();
  std::optional<int> read_home_stamina(const std::optional<OcrLines>& lines);
  void read_home_stamina() override { static_cast<void>(read_home_stamina(std::nullopt)); }

  // ---- the intel run ------------------------------------------------------------------
  // Its tally: the items it handled.
  IntelRun auto_intel();
  QuickExec _wait_intel_quick_exec(const autopilot::IntelQuickBar& before_bar);
  // The intel-expert icon's matcher, built once for the process whatever its
  // picture held: a session asking while another builds it waits for that one.
  static std::shared_ptr<matcher::NormalizedTemplateMatcher> _intel_expert_matcher();
  static std::optional<FracPoint> _find_intel_expert(const std::optional<common::Frame>& frame);
  std::optional<bool> _activate_intel_expert(std::optional<common::Frame> frame = std::nullopt);
  IntelRun _auto_intel_quick(common::Frame frame, OcrLines lines, autopilot::IntelQuickBar bar);
  void _intel_stamina_defer(const std::string& kind);
  common::TaskResult _intel_queue_defer(const std::string& reason);

  // ---- march queue waits and gathering recall ---------------------------------------
  static std::optional<long long> _queue_seconds(std::string_view text) { return common::_queue_seconds(text); }
  bool _wait_intel_queue_slot();
  static std::optional<RecallCandidate> _intel_gather_recall_candidate(const OcrLines& lines, std::optional<int> total,
                                                                       double wait_seconds = 120);
  static std::optional<RecallCandidate> _wild_list_recall_candidate(const OcrLines& lines, double wait_seconds = 120);
  bool _recall_from_wild_list();
  using RecallFinder = std::function<std::optional<RecallCandidate>(const OcrLines&)>;
  bool _recall_intel_gatherer(const RecallCandidate& candidate, std::optional<int> total,
                              const std::string& tag = "情报", const RecallFinder& finder = {});
  bool _close_intel_queue_panel();
  bool _wait_intel_march_slot(bool allow_recall = false);

  // ---- intel detail actions and the hero journey --------------------------------------
  static bool _battle_orange(const common::Frame& frame, FracRegion region);
  bool _wait_intel_battle();
  static bool _intel_queue_full(const std::optional<OcrLines>& lines);
  bool _dismiss_intel_queue(const std::optional<OcrLines>& lines);
  static bool _intel_button_text(const std::string& text, const std::string& label);
  std::optional<FracPoint> _intel_rescue_button(const OcrLines& lines);
  std::optional<FracPoint> _intel_journey_button(const OcrLines& lines);
  std::optional<FracPoint> _intel_title_button(const OcrLines& lines, const std::string& title,
                                               const cv::Scalar& hsv_low, const cv::Scalar& hsv_high);
  bool _intel_stamina_stop(const OcrLines& lines, std::optional<double> required_stamina = std::nullopt);
  bool _intel_action(const std::string& label, FracRegion region);

 private:
  // The runs themselves; each writes what it handled on every way out.
  common::TaskResult _auto_intel(int& handled_out);
  common::TaskResult _intel_quick(common::Frame frame, OcrLines lines, autopilot::IntelQuickBar bar, int& handled_out);

 protected:
  // The composed session builds the core; this is used only when the mixin
  // is the most derived class.
  explicit HostingIntelMixin(const autopilot::SessionArgs& args) : SessionCore(args) {}

  // The next step of the run, or its final result.
  std::optional<common::TaskResult> _visit_intel_marker(IntelRunState& st, double x, double y);
  // One pass of the end review; none: go on with the next step.
  std::optional<common::TaskResult> _intel_end_review(IntelRunState& st, const IntelMarkers& markers);
  // Cancels the exit-game prompt on `lines`: the read "取消", else the
  // prompt's usual cancel point.
  bool _cancel_intel_exit_prompt(const OcrLines& lines);
  // Reads and arms the recall gate of this window; true when a recall may go.
  bool _take_recall_gate();
  void _note_recall();

  // Process-wide: window handle to the Unix time before which no recall is
  // tried for that window.
  static std::map<common::Hwnd, double> _intel_recall_checks;
  static std::mutex _intel_recall_mutex;
};

}  // namespace scout_chores
