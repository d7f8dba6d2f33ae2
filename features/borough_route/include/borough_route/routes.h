#pragma once
// Calibration data of the town navigator: the routes file
// "assets/town_buildings.json" (its "buildings" map: building key -> route
// {anchor, drag, reference, tap, verify}) and one small grey reference
// picture per building in "assets/town_ref". A developer tool writes both;
// the running program only reads them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "common/geometry.h"

namespace borough_route {

// Width of the grey pictures alignment works on; references are stored so.
inline constexpr int ALIGN_WIDTH = 540;
// Fewest keypoints per picture, ratio-test matches and RANSAC inliers.
inline constexpr int MIN_INLIERS = 12;
// Where the town shows; the game's interface strips lie outside.
inline constexpr common::FracRegion UI_MASK{0.08, 0.1, 0.8, 0.86};
// Where a located building may be tapped.
inline constexpr common::FracRegion SAFE_TAP{0.08, 0.14, 0.8, 0.84};
// Where route swipes start and end.
inline constexpr common::FracRegion SWIPE_AREA{0.12, 0.18, 0.76, 0.8};
// Longest finger move of one route swipe along either axis.
inline constexpr double MAX_SEGMENT = 0.35;
// Route swipes are slow so that the camera carries no momentum.
inline constexpr double SWIPE_DURATION = 0.9;
// Nudges tried around a located point: none, right, left, down, up.
inline constexpr common::FracPoint GRID[] = {{0.0, 0.0}, {0.03, 0.0}, {-0.03, 0.0}, {0.0, 0.03}, {0.0, -0.03}};
inline constexpr int MAX_ROUNDS = 2;
// Locating makes MAX_CORRECTIONS + 1 passes, each of which may swipe.
inline constexpr int MAX_CORRECTIONS = 2;
// Successful tap offsets kept per building.
inline constexpr int LEARN_KEEP = 10;

// The "assets" folder of the program, which holds the routes file and "town_ref".
std::filesystem::path assets_dir();
std::filesystem::path default_routes_path();
std::filesystem::path default_ref_dir();

// The "buildings" map of a routes file's text; empty for a text that does not
// parse (a leading byte-order mark included), nests too deep or holds no such map.
nlohmann::json parse_routes(std::string_view text);
// The routes of a file (none or empty: the default file); empty when it
// cannot be read.
nlohmann::json load_routes(const std::optional<std::filesystem::path>& path = std::nullopt);
// Sets one building's route, keeping the file's other keys in their order.
// Throws when the file holds a top level or a "buildings" that is no object,
// and on folder or write errors.
void save_route(const std::string& key, const nlohmann::ordered_json& route,
                const std::optional<std::filesystem::path>& path = std::nullopt);

// "仓库.png", "a_b_c.png" for "a b/c": runs of path-special and white-space
// characters become one "_".
std::string reference_file_name(std::string_view key);
// Stores the frame (BGR or grey) prepared for alignment as a grey PNG and
// returns the route's "reference" text ("town_ref/<file>", whatever folder).
std::string save_reference(const std::string& key, const cv::Mat& frame,
                           const std::optional<std::filesystem::path>& ref_dir = std::nullopt);
// The route's reference picture as 8-bit grey; none for a route without one,
// a missing or undecodable file, or a path that leaves the assets folder.
std::optional<cv::Mat> load_reference(const nlohmann::json& route,
                                      const std::optional<std::filesystem::path>& ref_dir = std::nullopt);

}  // namespace borough_route
