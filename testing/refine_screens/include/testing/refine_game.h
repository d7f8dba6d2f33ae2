#pragma once
// A refine screen that plays: the refine and re-roll buttons show the next
// scripted roll and spend a stone, the replace button keeps the shown
// changes (tiers follow the values), and a confirm dialog may follow a
// replacement. Draws with the refine screen generator; safe across threads.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/frame.h"
#include "common/geometry.h"
#include "testing/refine_screens.h"

namespace testkit::refine {

class RefineGame {
 public:
  // `full`: each row's full-orange cap; `cur`: its value now.
  RefineGame(std::vector<double> full, std::vector<double> cur, std::optional<long long> stones);

  // The changes of each roll, one per row (none: no change shown); after the
  // last, every roll shows -0.01 on every row.
  std::vector<std::vector<std::optional<double>>> rolls;
  bool dead = false;             // taps change nothing
  bool replace_ignored = false;  // the replace button does nothing
  // The initial page's button; Tesseract reads "高级洗炼" more surely than
  // the two-character "洗炼" at 540 x 960.
  Buttons initial = Buttons::Advanced;
  bool hide_stones_at_zero = false;   // a count of 0 is not drawn
  bool dialog_after_replace = false;  // the replace confirm follows each replacement

  // Puts the replace confirm over the screen.
  void show_dialog();
  // Shows the next roll as a late refine tap would, without a tap.
  void show_roll();
  bool dialog() const;
  common::Frame frame();
  void tap(common::FracPoint p);

  std::string page() const;
  int refine_taps() const;
  int reroll_taps() const;
  int replace_taps() const;
  int rolls_shown() const;
  int replacements() const;
  std::optional<long long> stones() const;
  std::vector<double> values() const;
  std::string tier_of(int row) const;

 private:
  Screen screen_locked() const;
  void next_roll_locked();

  mutable std::mutex mutex_;
  std::vector<double> full_, cur_;
  std::optional<long long> stones_;
  std::string page_ = "initial";
  bool dialog_ = false;
  std::vector<std::optional<double>> shown_;
  int roll_ = 0, refine_taps_ = 0, reroll_taps_ = 0, replace_taps_ = 0, replaced_ = 0;
  int version_ = 0, drawn_version_ = -1;
  common::Frame cache_;
};

// The tier a value has on a row whose full-orange cap is `full`, and its cap.
std::pair<std::string, double> tier_and_cap(double full, double cur);

}  // namespace testkit::refine
