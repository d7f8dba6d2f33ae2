#pragma once
// The shared means of the add-on steps: one text inside a box, colour shares,
// the reward page, a frame scaled to the layout of the pixel constants, and
// the session helpers (OCR poll, last frame, closing a reward page). The
// session helpers are templates over any session with alive(), sleep(),
// ocr(), settle(), ch and _last_frame, so this needs no link to the session.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"
#include "side_chores/session_tap.h"

namespace side_chores {

using Words = std::vector<std::string_view>;

// The layout the pixel constants of the steps refer to.
inline const cv::Size LAYOUT{403, 716};
inline constexpr common::FracPoint REWARD_CLOSE{0.5, 0.9};

// The text without any white space.
std::string clean(std::string_view text);

// Strictly inside on all four sides.
inline bool inside(const common::OcrLine& l, common::FracRegion box) {
  return box.x1 < l.x && l.x < box.x2 && box.y1 < l.y && l.y < box.y2;
}

// The point of the one line inside the box whose cleaned text equals (exact)
// or contains one of the words; none for no such line or several.
std::optional<common::FracPoint> point(const common::OcrLines& rows, const Words& words, common::FracRegion box,
                                       bool exact = true);
inline std::optional<common::FracPoint> point(const std::optional<common::OcrLines>& rows, const Words& words,
                                              common::FracRegion box, bool exact = true) {
  return rows ? point(*rows, words, box, exact) : std::nullopt;
}

// The frame scaled to `size` (area interpolation); none for no pixels.
std::optional<common::Frame> resize(const std::optional<common::Frame>& frame, cv::Size size);

// Share (0..1) of the pixels of a window around `pos` (half sizes `radius`,
// ratios) whose HSV lies in hue [lo, hi], saturation and value at least the
// floors; 0 for no frame or an empty window.
double color_at(const std::optional<common::Frame>& frame, common::FracPoint pos, std::pair<double, double> radius,
                std::pair<int, int> hue, int saturation = 85, int value = 120);

// The reward layer: its title or its tap-anywhere hint.
bool reward_page(const common::OcrLines& rows);

// Up to `tries` OCR readings of the session, 0.4 s apart, until `predicate`
// holds for one; those lines, or none (also when the session stops).
template <class Session, class Predicate>
std::optional<common::OcrLines> read_until(Session& session, Predicate&& predicate, int tries = 5) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (!session.alive()) return std::nullopt;
    if (attempt > 0 && !session.sleep(0.4)) return std::nullopt;
    auto read = session.ocr();
    common::OcrLines rows = read ? std::move(*read) : common::OcrLines{};
    if (static_cast<bool>(predicate(rows))) return rows;
  }
  return std::nullopt;
}

// The frame of the session's latest OCR reading; never grabs.
template <class Session>
std::optional<common::Frame> visual(const Session& session) {
  return session._last_frame;
}

// The reward page seen, closed with one tap, and the page `returned` back
// with some text on it.
template <class Session, class Predicate>
bool close_reward(Session& session, Predicate&& returned) {
  if (!read_until(session, [](const common::OcrLines& r) { return reward_page(r); })) return false;
  if (!tap(session, REWARD_CLOSE)) return false;
  const auto back = read_until(session, returned);
  return back && !back->empty();
}

}  // namespace side_chores
