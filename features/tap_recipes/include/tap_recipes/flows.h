#pragma once
// Recorded flows: "assets/flows/flows.json" maps a flow name to its steps
// ({"steps": {name: step}, "order": [names]}) and each step's button picture
// lies under "assets/flows/<flow>/<step>.png". A developer recorder writes
// them; the program only reads them.
//
//   step: {"tap": [x, y], "template": "日常/领取.png", "region": [l, t, r, b],
//          "expect": [...], "reject": [...], "back_on_miss": [x, y]}

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "common/geometry.h"

namespace tap_recipes {

// The program folder: the one that holds this deliverable and its "assets".
std::filesystem::path program_dir();
std::filesystem::path flows_dir();
std::filesystem::path flows_file();

// The "flows" map of a flow file's text; empty for a text that does not
// parse, nests too deep, is no object or whose "flows" is no object.
nlohmann::ordered_json parse_flows(std::string_view text);
// The flows of a file (none or empty: the default file); empty when unreadable.
nlohmann::ordered_json load_flows(const std::optional<std::filesystem::path>& path = std::nullopt);
// Sets one step of a flow, keeping the recording order. Throws when an
// existing level is no object, and on folder or write errors.
void save_step(const std::string& flow, const std::string& name, const nlohmann::ordered_json& step,
               const std::optional<std::filesystem::path>& path = std::nullopt);

// Runs of \ / : * ? " < > | and white space become one "_".
std::string safe_name(std::string_view text);
// Cuts the ratio box out of the frame, stores it as the step's picture and
// returns its path relative to the flows folder ("<flow>/<step>.png").
// Throws std::invalid_argument "框选区域为空" for an empty cut and
// std::runtime_error "模板编码失败" when it cannot be encoded.
std::string save_template(const std::string& flow, const std::string& name, const cv::Mat& frame,
                          common::FracRegion box, const std::optional<std::filesystem::path>& dir = std::nullopt);

// The file a step's "template" names under the flows folder; none when it is
// missing, empty, absolute or steps out of the folder (the file can be edited
// by hand).
std::optional<std::filesystem::path> template_file(const nlohmann::ordered_json& step,
                                                   const std::optional<std::filesystem::path>& dir = std::nullopt);

namespace detail {
// Points the program folder elsewhere (tests); none: the real one.
void set_program_dir(std::optional<std::filesystem::path> dir);
}  // namespace detail

}  // namespace tap_recipes
