#pragma once
// Replays one recorded tap step: tries the learned, template-matched,
// recorded and nudged points in turn until an expected text shows, remembers
// the offset that worked and keeps a picture of the screen when all miss.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/frame.h"
#include "common/geometry.h"
#include "common/ocr_line.h"
#include "common/task_result.h"
#include "tap_recipes/learned.h"

namespace tap_recipes {

inline constexpr double MATCH_THRESHOLD = 0.8;
inline constexpr common::FracPoint NUDGES[] = {{0.0, 0.0}, {0.0, -0.025}, {0.0, 0.025}, {-0.025, 0.0}, {0.025, 0.0}};
inline constexpr double CLAMP_LO = 0.01;
inline constexpr double CLAMP_HI = 0.99;
inline constexpr double SAME_POINT = 0.008;

// What the runner needs of its host (a hosting session offers all of it).
struct FlowHost {
  std::function<std::optional<common::Frame>()> grab;
  std::function<bool(common::FracPoint)> click;
  std::function<std::optional<common::OcrLines>()> ocr;
  std::function<bool(double max_wait)> settle;
  std::function<bool(double seconds)> sleep;
  std::function<bool()> alive;
  std::function<void(const std::string&)> log;
  // The picture of the host's latest OCR read; may be empty.
  std::function<std::optional<common::Frame>()> last_frame;
};

struct Candidate {
  common::FracPoint point;
  std::string source;  // "经验", "模板", "标定" or "偏移"
  bool operator==(const Candidate&) const = default;
};

std::string norm(std::string_view text);
std::string joined_text(const std::optional<common::OcrLines>& lines);
bool text_hit(const std::optional<common::OcrLines>& lines, const std::vector<std::string>& words);

// The step's picture found in its region: the ratio centre and the score;
// no point for a step without a usable picture or below the threshold.
std::pair<std::optional<common::FracPoint>, double> match_template(
    const std::optional<common::Frame>& frame, const nlohmann::ordered_json& step,
    const std::optional<std::filesystem::path>& dir = std::nullopt, double threshold = MATCH_THRESHOLD);
// The points to try, best first, without near duplicates.
std::vector<Candidate> candidates(const std::optional<common::Frame>& frame, const nlohmann::ordered_json& step,
                                  common::FracPoint learned = {},
                                  const std::optional<std::filesystem::path>& dir = std::nullopt);

class FlowRunner {
 public:
  FlowRunner(FlowHost host, std::optional<nlohmann::ordered_json> flows = std::nullopt,
             std::optional<Learned> learned = std::nullopt,
             std::optional<std::filesystem::path> flows_dir = std::nullopt);

  std::optional<nlohmann::ordered_json> step(const std::string& flow, const std::string& name) const;
  bool has(const std::string& flow, const std::string& name) const { return step(flow, name).has_value(); }
  // true: an expected text showed; false: a rejected one or the reads ran
  // out; none: stopped or no picture.
  std::pair<std::optional<bool>, std::optional<common::OcrLines>> _confirm(const nlohmann::ordered_json& step,
                                                                           int waits = 5);
  common::TaskResult tap(const std::string& flow, const std::string& name,
                         const std::optional<std::vector<std::string>>& expect = std::nullopt, double settle = 1.5);
  // Keeps the host's last picture in the "diagnostics" folder beside the
  // program, where the flows themselves live.
  std::optional<std::filesystem::path> snapshot(const std::string& flow, const std::string& name);

  const Learned& learned() const { return learned_; }
  const nlohmann::ordered_json& flows() const { return flows_; }

 private:
  FlowHost s_;
  nlohmann::ordered_json flows_;
  Learned learned_;
  std::optional<std::filesystem::path> flows_dir_;
};

}  // namespace tap_recipes
