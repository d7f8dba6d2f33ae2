#pragma once
// A session over a screen script that records what the built-in chores
// report, and the daily task page as OCR reads it.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/session.h"
#include "humanize/human_channel.h"
#include "testing/scripted_channel.h"
#include "testing/sidebar_model.h"
#include "session_rig.h"

namespace common {
// Readable failures of result comparisons.
inline void PrintTo(const TaskResult& r, std::ostream* os) { *os << "{" << r.ok << ", \"" << r.message << "\"}"; }
}  // namespace common

namespace autopilot::test {

// The script's channel with chosen captures or taps failing; each failing
// capture still moves the script, as a real one would have been taken.
struct FlakyChannel : common::InputChannel {
  FlakyChannel() : common::InputChannel(1001, {}) {}
  std::shared_ptr<testkit::ScriptedChannel> inner;
  std::function<bool()> fail_grab;
  std::function<bool(common::FracPoint)> fail_click;
  std::function<bool(const std::string&)> fail_key;
  bool failed = false;
  std::optional<common::Rect> rect() override { return inner->rect(); }
  std::optional<common::Frame> grab() override {
    if (!failed && fail_grab && fail_grab()) {
      failed = true;
      inner->grab();
      return std::nullopt;
    }
    return inner->grab();
  }
  bool click(common::FracPoint p) override {
    if (fail_click && fail_click(p)) {
      failed = true;
      return false;
    }
    return inner->click(p);
  }
  bool key(const std::string& k) override {
    if (fail_key && fail_key(k)) {
      failed = true;
      return false;
    }
    return inner->key(k);
  }
  bool swipe(common::FracPoint a, common::FracPoint b, double d, int s) override { return inner->swipe(a, b, d, s); }
  bool swipe_path(const std::vector<common::FracPoint>& p, double d) override { return inner->swipe_path(p, d); }
  void close() override { inner->close(); }
};

struct ChoreRig : SessionRig {
  std::vector<nlohmann::json> progress;
  std::vector<nlohmann::json> tasks;
  std::vector<ClaimRecord> claims;
  std::vector<std::pair<std::string, std::string>> states;

  ChoreRig() {
    s->on_progress = [this](const nlohmann::json& p) { progress.push_back(p); };
    s->on_tasks = [this](const nlohmann::json& t) { tasks.push_back(t); };
    s->on_claim = [this](const ClaimRecord& c) { claims.push_back(c); };
    s->on_state = [this](autopilot::RunState st, const std::string& m) {
      states.emplace_back(autopilot::run_state_name(st), m);
    };
  }
  // The session's input through `flaky` (over the script's channel).
  void use(const std::shared_ptr<FlakyChannel>& flaky) {
    flaky->inner = script.channel();
    s->ch = std::make_shared<humanize::HumanChannel>(flaky, [this](double sec) { return s->_wait(sec); });
  }
  // The two-tab sidebar, opened from the home screen's triangle, with `rows`.
  void sidebar(const common::OcrLines& rows) {
    common::OcrLines lines = {{"城镇", 0.168, 0.211}, {"野外", 0.471, 0.211}};
    lines.insert(lines.end(), rows.begin(), rows.end());
    script.screen("side", lines);
    script.on_tap("home", testkit::SidebarModel::TRIANGLE, "side");
    script.on_key("side", "esc", "home");
    script.on_tap("side", testkit::SidebarModel::CLOSE, "home");
  }
  // The home screen, left from any other screen by the back key.
  void home_by_esc(const std::vector<std::string>& from) {
    script.screen("home", home_rows());
    for (const auto& f : from) script.on_key(f, "esc", "home");
  }
  // Taps near `p` (the humanised tap lands within 0.003 of it).
  static FracRegion near(FracPoint p, double r = 0.01) { return {p.x - r, p.y - r, p.x + r, p.y + r}; }
  int taps_near(FracPoint p, double r = 0.01) {
    const auto clicks = ch().clicks();
    return static_cast<int>(std::count_if(clicks.begin(), clicks.end(), [&](const FracPoint& c) {
      return std::abs(c.x - p.x) <= r && std::abs(c.y - p.y) <= r;
    }));
  }
  bool reported(const std::string& key) const {
    return std::any_of(progress.begin(), progress.end(), [&](const nlohmann::json& p) { return p.contains(key); });
  }
};

// A daily task card: its title above its button.
struct Card {
  std::string title;
  std::string button;  // "领取", "前往", or empty for a finished card
  double y;            // the button's height
};

// The daily tab: top bar with the refresh countdown, the progress bar (value
// left, milestones right), the optional one-tap claim and the cards.
inline common::OcrLines daily_page(const std::string& current, const std::vector<std::string>& marks,
                                   const std::vector<Card>& cards, bool claim_button,
                                   const std::string& refresh = "05:00:00") {
  common::OcrLines lines = {{"每日任务", 0.5, 0.05}, {"下次刷新", 0.3, 0.1}};
  if (!refresh.empty()) lines.push_back({refresh, 0.5, 0.1});
  if (!current.empty()) lines.push_back({current, 0.1, 0.25});
  for (std::size_t i = 0; i < marks.size(); ++i) lines.push_back({marks[i], 0.35 + 0.15 * i, 0.27});
  for (const auto& c : cards) {
    if (c.button.empty()) {
      lines.push_back({c.title, 0.3, c.y});
    } else {
      lines.push_back({c.title, 0.3, c.y - 0.05});
      lines.push_back({c.button, 0.85, c.y});
    }
  }
  if (claim_button) lines.push_back({"一键领取", 0.5, 0.85});
  return lines;
}

inline const std::vector<std::string> FULL_MARKS = {"100", "200", "325"};

}  // namespace autopilot::test
