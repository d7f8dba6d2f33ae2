#pragma once
// The purchase state machine of the wandering merchant: it enters the tab,
// buys the resource-priced goods (and, when allowed, commander experience),
// refreshes for free and then for diamonds while each refresh's price stays
// within the cap, and closes or stops on anything it does not expect. It sees
// the game only through the callables it is given.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/frame.h"
#include "common/geometry.h"
#include "market_runner/shop_vision.h"

namespace market_runner {

struct RunnerOptions {
  std::function<std::optional<common::Frame>()> grab;
  std::function<bool(common::FracPoint)> click;
  std::function<void(const std::string&)> log;
  std::function<bool()> is_active;
  std::function<void(const nlohmann::ordered_json&)> on_stats;
  std::function<void(int)> on_teleport;
  std::function<void(double)> sleep_fn;  // none: the program clock's sleep
  bool is_slow_backend = false;
  OcrFn ocr_fn;
};

struct MerchantRunParams {
  nlohmann::json buy_teleport = true;
  nlohmann::json buy_commander_exp = false;
  nlohmann::json max_diamond_tier = 0;
  nlohmann::json step_delay;  // none: DEFAULT_STEP_DELAY
};

class WanderingMerchantRunner {
 public:
  static constexpr int MAX_GRAB_ERRORS = 5;
  static constexpr int MAX_STUCK_CLICKS = 3;
  static constexpr std::size_t HISTORY_KEEP = 200;

  explicit WanderingMerchantRunner(RunnerOptions options);

  // One visit to the merchant; the statistics record (also kept in stats()).
  nlohmann::ordered_json run(const MerchantRunParams& params);
  const std::optional<nlohmann::ordered_json>& stats() const { return stats_; }

  // ---- steps (public for their tests)
  void _emit_stats();
  void _record_history(const std::string& kind, const std::string& text);
  std::optional<common::Frame> _grab_retry();

  struct Seen {
    std::optional<common::Frame> frame;
    DialogInfo dialog;
  };
  std::tuple<common::Frame, std::optional<DialogInfo>, bool> _wait_slot_or_dialog(
      const common::Frame& before, int slot_index, std::optional<double> timeout = std::nullopt);
  Seen _wait_dialog(std::optional<double> timeout = std::nullopt);
  Seen _wait_dialog_gone(std::optional<double> timeout = std::nullopt);
  Seen _wait_buy_item_transition(std::optional<double> timeout = std::nullopt);
  // The frame, the reading after the taps and the cost read before them.
  // `most`: the amount the settled dialog may ask for the first tap, and a
  // dialog still waiting after it for the second; none: any. A settled
  // dialog that asks more is returned untapped, with its amount as the cost.
  std::tuple<std::optional<common::Frame>, DialogInfo, std::optional<long long>> _click_buy_confirm(
      const DialogInfo& dlg, std::optional<double> timeout = std::nullopt,
      std::optional<long long> most = std::nullopt);
  Seen _close_dialog_safely(const std::optional<common::Frame>& frame, const DialogInfo& dlg);

  std::optional<common::Frame> _ensure_wandering_merchant();

  using Skips = std::set<int>;
  using Stuck = std::map<int, int>;
  std::pair<std::optional<common::Frame>, bool> _handle_resource_slot(const common::Frame& frame, const SlotInfo& slot,
                                                                      bool buy_commander_exp, Skips& skip_set,
                                                                      Stuck& stuck_counts);
  std::pair<std::optional<common::Frame>, bool> _confirm_commander_exp_dialog(const common::Frame& before, int idx,
                                                                              DialogInfo dlg, Skips& skip_set);
  std::pair<std::optional<common::Frame>, bool> _handle_commander_exp_slot(const common::Frame& frame,
                                                                           const SlotInfo& slot, Skips& skip_set,
                                                                           Stuck& stuck_counts);
  struct RefreshOutcome {
    std::optional<common::Frame> frame;
    bool ok = false;
    std::string message;
  };
  RefreshOutcome _execute_refresh(const common::Frame& before, const std::string& action, const RefreshInfo& ref_info,
                                  int max_diamond_tier);
  // After a confirmed payment: looks until `limit` has passed, never taps.
  RefreshOutcome _watch_paid_refresh(const common::Frame& before, std::optional<common::Frame> cur, double limit,
                                     double poll, long long cost);

  // The diamond cap of the run in progress, for the refreshes.
  int max_tier() const { return max_tier_; }
  void set_max_tier(int tier) { max_tier_ = tier; }

 private:
  void pause(double seconds);
  bool active();
  void say(const std::string& text);
  // Grabs and reads frames until `done` holds for one, the deadline passes,
  // the runner stops or `cap` looks were made; the last frame seen.
  Seen watch(double limit, double poll, std::optional<int> cap,
             const std::function<bool(const common::Frame&, const DialogInfo&)>& done);
  std::pair<std::optional<common::Frame>, bool> close_and_skip(const std::optional<common::Frame>& frame,
                                                               const DialogInfo& dlg, int idx, Skips& skip_set);

  RunnerOptions o_;
  std::optional<nlohmann::ordered_json> stats_;
  int max_tier_ = 0;
};

}  // namespace market_runner
