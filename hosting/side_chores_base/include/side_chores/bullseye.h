#pragma once
// The sign-in panel of the bullseye event ("正中靶心"): the panel itself, the
// check marks of the twelve day cards and the highlighted next card.

#include <array>
#include <optional>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"

namespace side_chores {

struct SignCard {
  int x;    // horizontal centre
  int y;    // row of the check marks and of the tap point
  int top;  // upper edge
};
// Day cards in day order, pixels of the 403x716 layout.
inline constexpr std::array<SignCard, 12> SIGN_CARDS = {{{70, 232, 197},
                                                         {158, 232, 197},
                                                         {245, 232, 197},
                                                         {331, 232, 197},
                                                         {70, 335, 301},
                                                         {158, 335, 301},
                                                         {257, 335, 301},
                                                         {70, 440, 405},
                                                         {158, 440, 405},
                                                         {245, 440, 405},
                                                         {331, 440, 405},
                                                         {143, 544, 509}}};
inline constexpr const char* SIGN_CHECK_TEMPLATE = "bullseye_sign_check.png";

// The panel "签到奖励" with at least five distinct day labels.
bool sign_panel(const common::OcrLines& rows);

// Whether card `day` carries every check mark, on the 403x716 HSV picture.
// Throws std::runtime_error, naming the file, when the check-mark picture
// cannot be read or is larger than the patch it is matched in.
bool sign_checked(const cv::Mat& hsv, int day);

struct SignChoice {
  // The first card without its check marks; none when all carry them.
  std::optional<int> day;
  // Its tap point when it is highlighted.
  std::optional<common::FracPoint> point;
};
// Throws as sign_checked does, once a usable frame is there.
SignChoice sign_choice(const std::optional<common::Frame>& frame);

// Highlight pixel counts of a card's left, right and top edges.
bool sign_highlighted(int left, int right, int top);

}  // namespace side_chores
