#pragma once
// The button matcher of one watched target. The frost and fortress buttons
// get the acceleration loops' own fast matcher (one loaded template for both),
// a quick-claim button cut at a known game-picture size the whole-picture
// matcher, every other target the plain template search over the scale range.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "matcher/template_matcher.h"
#include "tools/target_file.h"
#include "warp_finder/fast_matcher.h"

namespace frontdesk::tools {

class AccelMatchers;

struct ScaleRange {
  double min = 1.0;
  double max = 1.0;
  bool operator==(const ScaleRange&) const = default;
};

// The two stored scale texts as a range; (1, 1) when either is missing, no
// number, not above 0, or the pair is reversed.
ScaleRange _scale_range(const std::optional<std::string>& min_text, const std::optional<std::string>& max_text);

inline constexpr std::string_view LABEL_FAST = "内置极速识别";
inline constexpr std::string_view LABEL_VIEWPORT = "自适应模板 · 整屏匹配";
inline constexpr std::string_view LABEL_PLAIN = "图片匹配";

class ImageMatcher {
 public:
  enum class Family { fast_button, viewport, plain };
  explicit ImageMatcher(std::shared_ptr<warp_finder::FastButtonMatcher> m);
  explicit ImageMatcher(std::shared_ptr<matcher::ViewportTemplateMatcher> m);
  explicit ImageMatcher(std::shared_ptr<matcher::TemplateMatcher> m);

  Family family() const { return family_; }
  bool ok() const;
  // Searches the whole game picture: frames come from the game area and the
  // matcher may refuse a frame size.
  bool adaptive() const { return family_ != Family::plain; }
  bool supports(int width, int height) const;
  matcher::MatchResult match(const cv::Mat& frame_bgr, double min_score) const;
  // How the monitor's start line names the method.
  std::string label() const;
  const std::shared_ptr<warp_finder::FastButtonMatcher>& fast() const { return fast_; }
  const std::shared_ptr<matcher::TemplateMatcher>& templ() const { return templ_; }

 private:
  Family family_;
  std::shared_ptr<warp_finder::FastButtonMatcher> fast_;
  std::shared_ptr<matcher::TemplateMatcher> templ_;
  std::shared_ptr<matcher::ViewportTemplateMatcher> viewport_;
};

// The matcher for a target and the template path chosen for it; `shared`
// (may be none) holds the acceleration loops' cached fast matchers. Template
// matchers are built anew, so an edited screenshot counts at the next start.
std::shared_ptr<ImageMatcher> make_image_matcher(const TargetRecord& t, const std::string& path, AccelMatchers* shared,
                                                 ScaleRange scales);

// A stored `reference_size` ([width, height], whole positive numbers) as a
// size; (0, 0) for anything else, which no frame supports.
cv::Size reference_size_of(const TargetRecord& value);

using ImageTemplates = std::map<std::string, std::shared_ptr<ImageMatcher>>;

}  // namespace frontdesk::tools
