// The composed hosting session as the bear hunter sees it, and the factory
// that makes the hunter for the session's bear modes.
#include "autopilot/hosting_session.h"
#include "titan_muster/ocr_frame.h"
#include "ursa_raid/ursa_raider.h"

namespace ursa_raid {

namespace {

class SessionLink final : public RaidSession {
 public:
  explicit SessionLink(autopilot::HostingSession& s) : s_(s) {}
  bool click(common::FracPoint p) override { return s_.ch->click(p); }
  common::InputChannel& fast() override { return s_.ch->inner(); }
  void log(const std::string& text) override {
    if (s_.log) s_.log(text);
  }
  bool alive() override { return s_.alive(); }
  bool _wait(double sec) override { return s_._wait(sec); }
  bool sleep(double sec) override { return s_.sleep(sec); }
  bool settle(double max_wait) override { return s_.settle(max_wait); }
  std::optional<OcrLines> ocr() override { return s_.ocr(); }
  std::optional<OcrLines> wait_screen(const autopilot::ScreenKinds& wants, double timeout) override {
    return s_.wait_screen(wants, timeout);
  }
  std::optional<OcrLines> wait_screen_text(const std::string& word, common::FracRegion region,
                                           double timeout) override {
    return s_.wait_screen_text(word, region, timeout);
  }
  bool back_home() override { return s_.back_home(); }
  bool _ensure_town_view(bool quiet) override { return s_._ensure_town_view(quiet); }
  bool _recall_intel_gatherer(const RecallPick& pick, const std::string& tag, const RecallFinder& finder) override {
    const auto as_candidate = [](const RecallPick& p) { return scout_chores::RecallCandidate{p.seconds, p.point}; };
    scout_chores::HostingIntelMixin::RecallFinder inner;
    if (finder)
      inner = [finder, as_candidate](const OcrLines& lines) -> std::optional<scout_chores::RecallCandidate> {
        const auto p = finder(lines);
        if (!p) return std::nullopt;
        return as_candidate(*p);
      };
    return s_._recall_intel_gatherer(as_candidate(pick), std::nullopt, tag, inner);
  }
  void _close_intel_queue_panel() override { s_._close_intel_queue_panel(); }
  OcrLines ocr_frame(const common::Frame& patch) override { return titan_muster::ocr_frame(patch); }

 private:
  autopilot::HostingSession& s_;
};

}  // namespace

std::unique_ptr<RaidSession> session_link(autopilot::HostingSession& session) {
  return std::make_unique<SessionLink>(session);
}

void install_bear_hunter() {
  autopilot::set_bear_runner_factory(
      [](autopilot::HostingSession& session, const nlohmann::json& cfg) -> std::shared_ptr<autopilot::BearRunner> {
        return std::make_shared<UrsaRaider>(session_link(session), cfg);
      });
}

}  // namespace ursa_raid
