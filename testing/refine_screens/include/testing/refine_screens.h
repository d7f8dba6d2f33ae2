#pragma once
// Refine screens drawn as the game draws them: six attribute cards tinted by
// their tier, white value text on a coloured bar (plain or outlined), green
// and red change texts with arrows, the two stone counters, the button row
// and the two confirm dialogs. Each screen also says what it truly shows.

#include <optional>
#include <string>
#include <vector>

#include "common/frame.h"

namespace testkit::refine {

struct Row {
  std::string name;
  double cur = 0.0;
  double cap = 0.0;
  std::string tier = "blue";    // white, green, blue, purple, orange, orange_max
  std::optional<double> delta;  // signed change shown; none: no change shown
};

enum class Buttons { None, Initial, Advanced, Result };
enum class Dialog { None, Replace, Reroll };
enum class ValueInk { Plain, Outlined };

struct Screen {
  int width = 540;
  int height = 960;
  std::vector<Row> rows;  // top to bottom, normally six
  std::optional<long long> low_stones;
  std::optional<long long> high_stones;
  Buttons buttons = Buttons::Result;
  Dialog dialog = Dialog::None;
  bool no_remind = false;         // the dialog offers "今日不再提示！"
  bool no_remind_ticked = false;  // and its box is already ticked
  ValueInk ink = ValueInk::Plain;
  double shift_y = 0.0;      // the whole panel moved down by this ratio
  std::vector<int> covered;  // rows hidden under a floating banner
  int noise = 0;             // amplitude of pixel noise
};

// Six rows of one pet: caps shared by tier, some changes up, some down.
Screen sample_screen(int index);
common::Frame draw(const Screen& s);

// Where the screen's rows and texts are, in ratios of the frame.
double row_centre(const Screen& s, int row);
// The text a row's value bar and change show ("8.15%/13.41%", "+0.03%").
std::string value_text(const Row& r);
std::string delta_text(double delta);

}  // namespace testkit::refine
