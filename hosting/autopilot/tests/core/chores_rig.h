#pragma once
// A session over a screen script that records what the built-in chores
// report, and the daily task page as OCR reads it.

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/session.h"
#include "session_rig.h"

namespace common {
// Readable failures of result comparisons.
inline void PrintTo(const TaskResult& r, std::ostream* os) { *os << "{" << r.ok << ", \"" << r.message << "\"}"; }
}  // namespace common

namespace autopilot::test {

struct ChoreRig : SessionRig {
  std::vector<nlohmann::json> progress;
  std::vector<nlohmann::json> tasks;
  std::vector<ClaimRecord> claims;
  std::vector<std::pair<std::string, std::string>> states;

  ChoreRig() {
    s->on_progress = [this](const nlohmann::json& p) { progress.push_back(p); };
    s->on_tasks = [this](const nlohmann::json& t) { tasks.push_back(t); };
    s->on_claim = [this](const ClaimRecord& c) { claims.push_back(c); };
    s->on_state = [this](const std::string& st, const std::string& m) { states.emplace_back(st, m); };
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
