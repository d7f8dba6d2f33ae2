#pragma once
// The session's navigator to town buildings that have no sidebar entry. It
// lives in a library above the session core, which installs its maker here
// at start-up; without one an entry throws NO_TOWN_ROUTER to its caller and
// nothing is tapped.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"

namespace autopilot {

// What the navigator needs of the session that drives it. A hook that is not
// set acts as a failed step.
struct TownRouterHooks {
  std::function<bool()> alive;
  std::function<bool(double)> sleep;
  std::function<bool(double)> settle;
  std::function<std::optional<common::OcrLines>()> ocr;
  std::function<bool(common::FracPoint)> click;
  std::function<void(const std::string&)> log;
  std::function<bool()> back_home;
  // names, statuses -> tapped; the session taps the named town entry
  // whatever its status.
  std::function<bool(const std::vector<std::string>&, const std::vector<std::string>&)> click_town_entry;
  // The current game picture, none when the capture failed.
  std::function<std::optional<common::Frame>()> grab;
  // An exact straight drag (from, to, seconds, steps) through the raw
  // channel: the humanised swipe would not travel the planned distance.
  std::function<bool(common::FracPoint, common::FracPoint, double, int)> swipe;
};

class TownRouter {
 public:
  virtual ~TownRouter() = default;
  // (ok, message): true leaves the building's view or menu open.
  virtual std::pair<bool, std::string> go(const std::string& key) = 0;
  // Brings the building into view without tapping it: (its point in the
  // current picture, message); no point on failure.
  virtual std::pair<std::optional<common::FracPoint>, std::string> locate(const std::string& key) = 0;

  // Whether the last locate matched the building's reference picture.
  bool last_aligned = false;
};

using TownRouterMaker = std::function<std::unique_ptr<TownRouter>(TownRouterHooks)>;

// Installs the navigator library's maker; returns the one it replaces.
TownRouterMaker set_town_router_maker(TownRouterMaker maker);
TownRouterMaker town_router_maker();

inline constexpr std::string_view NO_TOWN_ROUTER = "建筑导航：城镇导航未安装，无法进入城镇建筑";

}  // namespace autopilot
