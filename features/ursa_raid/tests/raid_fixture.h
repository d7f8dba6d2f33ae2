#pragma once
// A scripted account for the bear hunter: a few screens (home, alliance page,
// rally list, march page, no-time dialog, queue sidebar) that the hunter's taps
// move between, the rally cards' header texts, and queue sidebar readings
// handed out one per sidebar visit. Waits run on the fake clock.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "autopilot/recognition.h"
#include "common/clock.h"
#include "testing/fake_clock.h"
#include "testing/scripted_channel.h"
#include "testing/sidebar_model.h"
#include "testing/synthetic.h"
#include "ursa_raid/constants.h"
#include "ursa_raid/rally_cards.h"
#include "ursa_raid/ursa_raider.h"

namespace ursa_raid::test {

inline constexpr int W = 405, H = 720;

struct Card {
  double y;  // the plus's centre
  std::vector<std::string> texts;
};

// The wild tab with one row per (label, status) pair.
inline common::OcrLines wild_tab(const std::vector<std::pair<std::string, std::string>>& rows) {
  common::OcrLines lines = testkit::SidebarModel::tab_strip(true);
  lines.push_back({"行军队列 1/3", 0.09, 0.25});
  double y = 0.3;
  for (const auto& [name, status] : rows) {
    lines.push_back({name, 0.3, y});
    lines.push_back({status, 0.3, y + 0.02});
    y += 0.08;
  }
  return lines;
}

class FakeRaid : public RaidSession {
 public:
  std::shared_ptr<testkit::ScriptedChannel> chan = std::make_shared<testkit::ScriptedChannel>();
  std::string screen = "home";
  bool stopped = false;
  std::vector<Card> cards;
  // What a sidebar visit reads; none: the sidebar does not show. The last stays.
  std::deque<std::optional<common::OcrLines>> sidebar_reads;
  // Where the march tap leads: "home" (the march left), "march", "notime".
  std::string after_march = "home";
  // The plus tap opens the march page.
  bool plus_opens = true;
  // The alliance page lists its war entry.
  bool alliance_has_entry = true;
  // The rally page's tab label is read by OCR.
  bool tab_read = true;
  // The rally list changes on every capture (new cars keep arriving).
  bool moving = false;
  mutable int grabs = 0;
  std::vector<double> ocr_at;  // monotonic time of each whole-frame read
  std::function<void(const testkit::InputEvent&)> on_fast_input;
  std::vector<std::string> logs;
  std::vector<std::string> calls;  // navigation, in order
  int strip_reads = 0;
  int recalls = 0;
  bool recall_ok = false;

  FakeRaid() {
    chan->set_frame_source([this] { return frame(); });
    chan->set_on_input([this](const testkit::InputEvent& e) { fast_input(e); });
  }

  common::Frame frame() const {
    // A moving list: every capture differs in size from all others.
    const int w = moving && screen == "rally" ? W + ++grabs : W;
    common::Frame f = testkit::blank(w, H, testkit::Color(60, 50, 45));
    if (screen == "rally")
      for (const auto& c : cards) {
        const int cx = static_cast<int>(0.9 * W), cy = static_cast<int>(c.y * H);
        f(cv::Rect(cx - 10, cy - 10, 20, 20)) = cv::Scalar(60, 200, 60);
      }
    if (screen == "march") {
      testkit::fill(f, {0.55, 0.91, 0.97, 0.98}, testkit::Color(230, 140, 40));
    }
    return f;
  }

  void fast_input(const testkit::InputEvent& e) {
    if (on_fast_input) on_fast_input(e);
    if (e.kind == testkit::InputEvent::Kind::Key && e.key == "esc") {
      if (screen == "march" || screen == "notime") screen = "rally";
      return;
    }
    if (e.kind != testkit::InputEvent::Kind::Click) return;
    if (screen == "rally" && e.point.x > 0.8 && plus_opens)
      screen = "march";
    else if (screen == "march" && e.point == BEAR_MARCH_POS)
      screen = after_march;
    else if (screen == "notime" && e.point.y > 0.5)
      screen = "rally";
  }

  bool click(common::FracPoint p) override {
    calls.push_back("click");
    if (stopped) return false;
    if (p == autopilot::SessionCore::BTN_ALLIANCE && screen == "home")
      screen = "alliance";
    else if (screen == "alliance" && p.y > 0.3)
      screen = "rally";
    else if (p == autopilot::BTN_SIDE_TRIANGLE && screen == "home")
      screen = "sidebar";
    return true;
  }
  common::InputChannel& fast() override { return *chan; }
  void log(const std::string& text) override { logs.push_back(text); }
  bool alive() override { return !stopped; }
  bool _wait(double sec) override {
    common::sleep(sec);
    return !stopped;
  }
  bool sleep(double sec) override { return _wait(sec); }
  bool settle(double) override { return !stopped; }
  std::optional<common::OcrLines> ocr() override {
    ocr_at.push_back(common::monotonic());
    if (screen == "rally" && !tab_read) return common::OcrLines{{"联盟战争", 0.5, 0.04}};
    if (screen == "rally") return common::OcrLines{{"联盟战争", 0.5, 0.04}, {"集结", 0.17, 0.09}};
    if (screen == "alliance" && !alliance_has_entry) return common::OcrLines{{"联盟", 0.3, 0.05}};
    if (screen == "alliance") return common::OcrLines{{"联盟", 0.3, 0.05}, {"联盟战争", 0.3, 0.5}};
    if (screen == "notime")
      return common::OcrLines{{"时间不够，必须", 0.5, 0.4}, {"加速", 0.5, 0.44}, {"取消", 0.3, 0.62}};
    return common::OcrLines{};
  }
  std::optional<common::OcrLines> wait_screen(const autopilot::ScreenKinds&, double timeout) override {
    common::sleep(timeout);
    if (screen != "sidebar" || sidebar_reads.empty()) return std::nullopt;
    auto r = sidebar_reads.front();
    if (sidebar_reads.size() > 1) sidebar_reads.pop_front();
    return r;
  }
  std::optional<common::OcrLines> wait_screen_text(const std::string&, common::FracRegion, double) override {
    if (screen == "alliance") return ocr();
    return std::nullopt;
  }
  bool back_home() override {
    calls.push_back("back_home");
    if (stopped) return false;
    screen = "home";
    return true;
  }
  bool _ensure_town_view(bool) override {
    calls.push_back("town_view");
    return back_home();
  }
  bool _recall_intel_gatherer(const RecallPick&, const std::string& tag, const RecallFinder&) override {
    calls.push_back("recall:" + tag);
    ++recalls;
    return recall_ok;
  }
  void _close_intel_queue_panel() override {
    calls.push_back("close_panel");
    if (screen == "sidebar") screen = "home";
  }
  common::OcrLines ocr_frame(const common::Frame& patch) override {
    ++strip_reads;
    cv::Size whole;
    cv::Point ofs;
    patch.locateROI(whole, ofs);
    const double plus_y = static_cast<double>(ofs.y + patch.rows) / H + 0.035;
    for (const auto& c : cards)
      if (std::abs(c.y - plus_y) < 0.01) {
        common::OcrLines out;
        for (const auto& t : c.texts) out.push_back({t, 0.5, 0.5});
        return out;
      }
    return {};
  }

  // Inputs of the exact channel after the first click at `p`.
  int inputs_after(common::FracPoint p) const {
    const auto ev = chan->events();
    for (std::size_t i = 0; i < ev.size(); ++i)
      if (ev[i].kind == testkit::InputEvent::Kind::Click && ev[i].point == p)
        return static_cast<int>(ev.size() - i - 1);
    return -1;
  }
  bool logged(const std::string& part) const {
    for (const auto& l : logs)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// A hunter over a scripted account; the fake owns nothing the test needs later.
struct Hunt {
  testkit::ScopedTimeZone tz{"UTC"};
  testkit::ScopedFakeClock clock{1'780'000'000.0};
  FakeRaid* raid = nullptr;
  std::unique_ptr<UrsaRaider> hunter;

  explicit Hunt(nlohmann::json cfg = nlohmann::json::object(), std::function<void(FakeRaid&)> setup = {}) {
    auto fake = std::make_unique<FakeRaid>();
    raid = fake.get();
    if (setup) setup(*raid);
    if (!cfg.contains("end")) cfg["end"] = clock->now() + 120;
    hunter = std::make_unique<UrsaRaider>(std::move(fake), std::move(cfg));
  }
};

}  // namespace ursa_raid::test
