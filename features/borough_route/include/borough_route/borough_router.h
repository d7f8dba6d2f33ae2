#pragma once
// Entry into town buildings that have no sidebar entry: open an anchor
// building through the sidebar (the game centres the camera on it), replay
// the recorded camera moves, align the live frame to the building's
// reference picture, then tap the calibrated point (plus a learned offset and
// small nudges) until the screen's text confirms the building.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "autopilot/town_router.h"
#include "borough_route/learned.h"
#include "borough_route/routes.h"
#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"

namespace borough_route {

// What the navigator needs of the session that drives it.
using SessionHooks = autopilot::TownRouterHooks;

// Whether any of `texts` occurs in the lines joined together, white space
// removed everywhere (a name the OCR split over two lines still matches).
bool text_matches(const std::optional<common::OcrLines>& lines, const std::vector<std::string>& texts);

class BoroughRouter : public autopilot::TownRouter {
 public:
  // With no routes given, reads them from the routes file at once; a missing
  // or unreadable file gives no routes. `learned` is the learned-offsets file
  // (none: the per-user default), `ref_dir` a folder of reference pictures
  // (none: the assets folder).
  explicit BoroughRouter(SessionHooks session, std::optional<nlohmann::json> routes = std::nullopt,
                         std::optional<std::filesystem::path> learned = std::nullopt,
                         std::optional<std::filesystem::path> ref_dir = std::nullopt);

  // Both throw, before touching the game, for a route that cannot be
  // navigated (no usable tap, a move of more than ten screens).
  std::pair<bool, std::string> go(const std::string& key) override;
  std::pair<std::optional<common::FracPoint>, std::string> locate(const std::string& key) override;

  const nlohmann::json& routes() const { return routes_; }
  Learned& learned() { return learned_; }

  // ---- the steps of a navigation ----
  // Opens the route's anchor through the sidebar and comes back home.
  bool go_anchor(const nlohmann::json& route);
  // (point of `tap` in the live frame, aligned), correcting the camera while
  // the point lies outside SAFE_TAP; none when a capture or a corrective
  // swipe failed.
  std::pair<std::optional<common::FracPoint>, bool> _locate(const std::optional<cv::Mat>& reference,
                                                            common::FracPoint tap);
  // true: a verify text showed; false: none did; none: the tap was not sent
  // or the session stopped.
  std::optional<bool> _try_tap(common::FracPoint point, const std::vector<std::string>& verify);
  // The camera move as slow raw swipes, each let settle.
  bool _swipe(common::FracPoint move);

 private:
  const nlohmann::json* route_of(const std::string& key) const;
  // The route's moves, each read when its turn comes; a move no replay could
  // finish throws.
  bool replay(const nlohmann::json& route, const std::string& key);
  void log(const std::string& line) const;

  SessionHooks session_;
  nlohmann::json routes_;
  Learned learned_;
  std::optional<std::filesystem::path> ref_dir_;
};

}  // namespace borough_route
