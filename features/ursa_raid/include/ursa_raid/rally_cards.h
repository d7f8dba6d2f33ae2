#pragma once
// Pure recognisers of the bear hunt: the green plus buttons of the alliance
// rally list, each card's header strip with its countdown and leader, and how
// much the list moved between two frames. The march page test is in
// sortie_rush, which the march acceleration shares.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/frame.h"
#include "common/geometry.h"

namespace ursa_raid {

using common::FracPoint;
using common::FracRegion;
using common::Frame;

// Centres of the green plus buttons, top to bottom; close ones merged.
std::vector<FracPoint> plus_centers(const std::optional<Frame>& frame);
// The header strip of the card that owns `plus`; never above the card above.
FracRegion card_header_box(FracPoint plus, std::optional<FracPoint> prev_plus = std::nullopt);
// Seconds of the first countdown in the header texts.
std::optional<long long> countdown_seconds(const std::vector<std::string>& texts);
// A name without its alliance tag (and whatever OCR read in front of it).
std::string _key(const std::optional<std::string>& name);
// The rally leader's name from the header texts.
std::optional<std::string> car_leader(const std::vector<std::string>& texts);
// Mean absolute difference (0..255) of the list band of two frames; 255 when
// one is missing or their shapes differ.
double list_diff(const std::optional<Frame>& a, const std::optional<Frame>& b);

}  // namespace ursa_raid
