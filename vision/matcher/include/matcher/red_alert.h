#pragma once
// The game's red alert, seen where the thin edge test of the attack detectors
// is blind: the pulsing glow in its dim phase (the edges tinted red but not
// bright), and a glow with one edge hidden behind a panel or a sidebar.

#include "common/frame.h"

namespace matcher {

// Wider edge bands than the thin strips of the edge test: the side bands are
// this share of the width, the top and bottom ones this share of the height.
inline constexpr double ALERT_SIDE_BAND = 0.04;
inline constexpr double ALERT_END_BAND = 0.03;
// A pixel is tinted red at this brightness and this lead of red over green and
// blue (green may not rise far over blue: that is orange or yellow).
inline constexpr int ALERT_MIN_RED = 70;
inline constexpr int ALERT_RED_LEAD = 25;
inline constexpr int ALERT_MAX_GREEN_OVER_BLUE = 40;
// Share of red-tinted pixels that makes a band glow, and how many of the four
// bands must glow.
inline constexpr double ALERT_BAND_SHARE = 0.35;
inline constexpr int ALERT_BANDS_NEEDED = 3;
// The middle of the picture stays below this share, and below half the mean
// share of the glowing bands: a red page is no alert.
inline constexpr double ALERT_CENTRE_SHARE = 0.15;

// True when three of the four edge bands are tinted red while the middle is
// not. False for anything that is not an 8-bit BGR or BGRA picture of at
// least 20 x 20 pixels. Never throws.
bool red_alert(const common::Frame& frame);

}  // namespace matcher
