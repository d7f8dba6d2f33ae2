#include "borough_route/borough_router.h"

#include <fstream>
#include <iterator>

#include "common/json_parse.h"

namespace borough_route {

namespace {

nlohmann::json read_routes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nlohmann::json::object();
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse_routes(text);
}

}  // namespace

nlohmann::json parse_routes(std::string_view text) {
  auto doc = common::parse_json(text);
  if (!doc || !doc->is_object()) return nlohmann::json::object();
  auto it = doc->find("buildings");
  if (it == doc->end() || !it->is_object()) return nlohmann::json::object();
  return *it;
}

std::filesystem::path default_routes_path() { return std::filesystem::path("assets") / "town_buildings.json"; }

BoroughRouter::BoroughRouter(SessionHooks session, std::optional<nlohmann::json> routes,
                             std::optional<std::filesystem::path> learned, std::optional<std::filesystem::path> ref_dir)
    : session_(std::move(session)),
      routes_(routes && routes->is_object() ? *routes : read_routes(default_routes_path())),
      learned_(std::move(learned)),
      ref_dir_(std::move(ref_dir)) {}

std::pair<bool, std::string> BoroughRouter::go(const std::string& key) {
  if (!routes_.contains(key)) return {false, "建筑导航：没有「" + key + "」的路线，请先标定"};
  if (session_.alive && !session_.alive()) return {false, "建筑导航已停止"};
  // Route replay and picture alignment are not part of this build yet.
  return {false, "建筑导航：未能进入「" + key + "」：按路线滑动失败"};
}

std::pair<std::optional<common::FracPoint>, std::string> BoroughRouter::locate(const std::string& key) {
  last_aligned = false;
  if (!routes_.contains(key)) return {std::nullopt, "建筑导航：没有「" + key + "」的路线，请先标定"};
  return {std::nullopt, "建筑导航：按路线滑动失败"};
}

}  // namespace borough_route
