#pragma once
// Entry into town buildings that have no sidebar entry, by recorded routes
// kept in "assets/town_buildings.json" (its "buildings" map: key -> route).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/geometry.h"
#include "common/ocr_line.h"

namespace borough_route {

// What the navigator needs of the hosting session that drives it.
struct SessionHooks {
  std::function<bool()> alive;
  std::function<bool(double)> sleep;
  std::function<bool(double)> settle;
  std::function<std::optional<common::OcrLines>()> ocr;
  std::function<bool(common::FracPoint)> click;
  std::function<void(const std::string&)> log;
  std::function<bool()> back_home;
  // names, statuses -> tapped
  std::function<bool(const std::vector<std::string>&, const std::vector<std::string>&)> click_town_entry;
};

// The routes file the navigator reads when it is given no routes.
std::filesystem::path default_routes_path();
// The "buildings" map of a routes file's text; empty for a text that does not
// parse, nests too deep or holds no such map.
nlohmann::json parse_routes(std::string_view text);

class BoroughRouter {
 public:
  // With no routes given, reads them from the routes file at once; a missing
  // or unreadable file gives no routes.
  explicit BoroughRouter(SessionHooks session, std::optional<nlohmann::json> routes = std::nullopt,
                         std::optional<std::filesystem::path> learned = std::nullopt,
                         std::optional<std::filesystem::path> ref_dir = std::nullopt);

  virtual ~BoroughRouter() = default;

  // (ok, message): true leaves the building's view or menu open.
  virtual std::pair<bool, std::string> go(const std::string& key);
  // Brings the building into view without tapping it: (its point in the
  // current picture, message); no point on failure.
  virtual std::pair<std::optional<common::FracPoint>, std::string> locate(const std::string& key);

  // Whether the last locate matched the building's reference picture.
  bool last_aligned = false;

  const nlohmann::json& routes() const { return routes_; }

 private:
  SessionHooks session_;
  nlohmann::json routes_;
  std::optional<std::filesystem::path> learned_;
  std::optional<std::filesystem::path> ref_dir_;
};

}  // namespace borough_route
