#pragma once
// The four pet cards of a pet dispatch page, read from one frame and the
// page's OCR rows.

#include <string>
#include <vector>

#include "autopilot/recognition.h"
#include "common/frame.h"
#include "common/geometry.h"

namespace legion_chores {

struct PetCard {
  double x = 0.0;  // the card's centre
  bool busy = false;
  bool weak = false;
  bool empty_slot = false;
  double red_ratio = 1.0;
  bool roi_pixels = false;
  std::string log;  // empty for a fourth card that is an empty slot
};

struct PetCardReading {
  std::vector<PetCard> cards;
  // Cards without a red mark first, then the others, each left to right.
  std::vector<common::FracPoint> picks;
  bool any_busy_seen = false;
};

// `weak_seen`: the page holds a weak-pet hint (it tags every card's log line).
PetCardReading read_pet_cards(const common::Frame& frame, const autopilot::OcrRows& pets, bool weak_seen);

// Rows written as text@(x,y) with two decimals, joined with " | ".
std::string positioned_texts(const autopilot::OcrRows& rows);
// Rows' texts joined with " | ".
std::string joined_texts(const autopilot::OcrRows& rows);

}  // namespace legion_chores
