#pragma once
// The bear hunt step of one hosted account: free a march queue, enter the
// alliance rally page, join the lowest open rally with the bear squad and
// confirm in the queue sidebar that the march really left.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/bear_runner.h"
#include "autopilot/session.h"
#include "common/frame.h"
#include "common/input_channel.h"
#include "common/ocr_line.h"
#include "common/task_result.h"
#include "ursa_raid/constants.h"
#include "ursa_raid/sidebar_slots.h"

namespace ursa_raid {

using common::OcrLines;

// What the hunter uses of the account's hosting session.
class RaidSession {
 public:
  virtual ~RaidSession() = default;
  // The humanised channel, for navigation taps whose success matters.
  virtual bool click(common::FracPoint p) = 0;
  // The exact channel, for time-critical captures, taps, keys and drags.
  virtual common::InputChannel& fast() = 0;
  virtual void log(const std::string& text) = 0;
  virtual bool alive() = 0;
  virtual bool _wait(double sec) = 0;
  virtual bool sleep(double sec) = 0;
  virtual bool settle(double max_wait) = 0;
  virtual std::optional<OcrLines> ocr() = 0;
  virtual std::optional<OcrLines> wait_screen(const autopilot::ScreenKinds& wants, double timeout) = 0;
  virtual std::optional<OcrLines> wait_screen_text(const std::string& word, common::FracRegion region,
                                                   double timeout) = 0;
  virtual bool back_home() = 0;
  virtual bool _ensure_town_view(bool quiet) = 0;
  using RecallFinder = std::function<std::optional<RecallPick>(const OcrLines&)>;
  virtual bool _recall_intel_gatherer(const RecallPick& pick, const std::string& tag, const RecallFinder& finder) = 0;
  virtual void _close_intel_queue_panel() = 0;
  // Reads one cut-out picture (a card's header strip).
  virtual OcrLines ocr_frame(const common::Frame& patch) = 0;
};

// The composed hosting session behind that interface.
std::unique_ptr<RaidSession> session_link(autopilot::HostingSession& session);

struct Hit {
  std::string leader;
  common::FracPoint plus;
  std::optional<long long> countdown;
};

class UrsaRaider : public autopilot::BearRunner {
 public:
  // `cfg`: {"groups": [{slot, delay}, ...], "end": Unix seconds}; both optional.
  UrsaRaider(std::unique_ptr<RaidSession> session, nlohmann::json cfg);

  common::TaskResult run() override;
  common::TaskResult prepare() override;
  // Frees one march queue if it can; false only when the session stopped.
  // What it found is left in `free_check`.
  bool ensure_free();

  void log(const std::string& msg);
  bool done() const { return !joined.empty(); }

  // ---- rally page and list
  bool open_rally();
  bool on_rally_page(const std::optional<OcrLines>& lines = std::nullopt);
  bool _rally_tab();
  bool _back_to_rally();
  std::optional<common::Frame> stable_frame(double timeout = 0.6);
  std::optional<common::Frame> to_bottom(int max_swipes = 8, double duration = RALLY_SWIPE_TIME);

  // ---- cards
  std::vector<std::string> card_texts(const common::Frame& frame, common::FracPoint plus,
                                      std::optional<common::FracPoint> prev);
  std::optional<Hit> find_target(const std::optional<common::Frame>& frame, double now);

  // ---- march queues
  std::optional<std::pair<SlotCounts, OcrLines>> read_sidebar();
  void _close_sidebar();

  // ---- joining
  bool _wait_march_page(double timeout);
  std::optional<common::FracPoint> _still_there(const std::string& leader, common::FracPoint plus);
  bool join(const std::string& leader, common::FracPoint plus, std::optional<long long> countdown);
  bool _dismiss_no_time(const std::string& leader, std::optional<long long> countdown);
  std::pair<bool, std::optional<SlotCounts>> confirm_joined(const std::string& leader,
                                                            std::optional<long long> countdown,
                                                            const std::optional<SlotCounts>& before);

  // ---- state
  std::unique_ptr<RaidSession> owned;
  RaidSession& s;
  nlohmann::json cfg;
  common::InputChannel& fast;
  nlohmann::json group;
  std::map<std::string, double> retry_at;
  std::vector<std::pair<std::string, std::string>> joined;  // (time of day, leader)
  std::optional<SlotCounts> slots;
  // How the last ensure_free ended.
  enum class FreeCheck { stopped, idle, returning, recalled, unread, full, recall_failed };
  FreeCheck free_check = FreeCheck::stopped;
  struct CardReading {
    cv::Mat thumb;  // every 4th row and column, signed 16-bit
    std::vector<std::string> texts;
    double read_at = 0;  // monotonic
  };
  std::map<long long, CardReading> _ocr_cache;  // keyed by the plus's y in hundredths
};

// The formation slot and the formation-to-march delay of a squad group.
std::string group_slot(const nlohmann::json& group);
double group_delay(const nlohmann::json& group);

// Installs the hunter as the hosting session's bear runner.
void install_bear_hunter();

}  // namespace ursa_raid
