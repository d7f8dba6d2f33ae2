#pragma once
// Multi-scale template search on OpenCV's normalised correlation coefficient.
// Four kinds share one search: a plain matcher tries fixed factors of the
// template's own size, the normalised one first scales the template by the
// frame width over the width it was cut at, the viewport one scales by the
// whole game-picture size it was cut at and searches the whole frame, and the
// frame-scaled one stretches each axis by the frame's over the picture's.
//
// A matcher that could not load its template has ok() false and finds nothing;
// building one never throws for a missing or unreadable file.
//
// Scales that round to one pixel size are searched once. The search runs
// coarse to fine: a grey pass over every second (or third) scale on a shrunk
// region finds the likely places, a grey pass at full resolution over the
// neighbouring scales settles each, and the reported score is the colour
// correlation at the winner, so thresholds mean what they would for a colour
// search over every scale and place. Templates too thin or with too little
// grey contrast for that are searched exhaustively.

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "common/geometry.h"

namespace matcher {

namespace detail {
struct SearchPlan;
struct SearchAccess;
}  // namespace detail

// One size the template is tried at, with the factor reported for it.
struct TemplateScale {
  double factor = 0.0;
  cv::Size size;
};

struct MatchResult {
  bool ok = false;     // the best match reached the threshold
  double score = 0.0;  // best score over all scales, 0 when nothing could be matched
  double cx = 0.0;     // centre of the best match, frame pixels
  double cy = 0.0;
  std::optional<common::Rect> box;  // the best match in frame pixels; none when nothing was matched
  double scale = 0.0;               // template factor of the best match
};

class TemplateMatcher {
 public:
  static constexpr double DEFAULT_SCALE_MIN = 0.75;
  static constexpr double DEFAULT_SCALE_MAX = 1.35;
  static constexpr int DEFAULT_SCALE_STEPS = 9;

  explicit TemplateMatcher(std::string path, double scale_min = DEFAULT_SCALE_MIN, double scale_max = DEFAULT_SCALE_MAX,
                           int scale_steps = DEFAULT_SCALE_STEPS);
  virtual ~TemplateMatcher() = default;
  TemplateMatcher(const TemplateMatcher&) = delete;
  TemplateMatcher& operator=(const TemplateMatcher&) = delete;

  // The matcher shared by every caller for these settings; built on first use.
  // A matcher whose template did not load is handed out but not kept, so a file
  // that appears later is picked up.
  static std::shared_ptr<TemplateMatcher> shared(const std::string& path, double scale_min = DEFAULT_SCALE_MIN,
                                                 double scale_max = DEFAULT_SCALE_MAX,
                                                 int scale_steps = DEFAULT_SCALE_STEPS);

  bool ok() const;
  const std::string& path() const { return path_; }
  double scale_min() const { return scale_min_; }
  double scale_max() const { return scale_max_; }
  int scale_steps() const { return scale_steps_; }
  int base_w() const;
  int base_h() const;
  // A copy of the template picture (BGR), empty when none loaded.
  cv::Mat base_bgr() const;
  // Replaces the template (a cut of it, say) and drops every prepared scale.
  void set_template(const cv::Mat& bgr);

  // Searches the pixel box (x1, y1)-(x2, y2) of the frame; fractional bounds
  // widen to whole pixels and are clipped to the frame. Safe to call from
  // several threads on one matcher.
  MatchResult match_in_region(const cv::Mat& frame, double x1, double y1, double x2, double y2, double threshold) const;

  // The template factors tried on a frame of this size, in search order.
  virtual std::vector<double> factors_for(cv::Size frame) const;

 protected:
  std::vector<double> steps() const;
  // The template sizes tried on a frame of this size, in search order; by
  // default each factor times the template's own size.
  virtual std::vector<TemplateScale> scales_for(cv::Size frame, cv::Size base) const;

 private:
  friend struct detail::SearchAccess;
  std::shared_ptr<const detail::SearchPlan> plan_for(cv::Size frame) const;
  MatchResult search(const cv::Mat& frame, double x1, double y1, double x2, double y2, double threshold,
                     bool exhaustive) const;

  std::string path_;
  double scale_min_;
  double scale_max_;
  int scale_steps_;
  mutable std::mutex mutex_;
  cv::Mat base_;
  // Prepared scales per frame size, most recent first; a few sizes at most.
  mutable std::list<std::pair<cv::Size, std::shared_ptr<const detail::SearchPlan>>> plans_;
};

class NormalizedTemplateMatcher : public TemplateMatcher {
 public:
  NormalizedTemplateMatcher(std::string path, int ref_width, double scale_min = DEFAULT_SCALE_MIN,
                            double scale_max = DEFAULT_SCALE_MAX, int scale_steps = DEFAULT_SCALE_STEPS);

  static std::shared_ptr<NormalizedTemplateMatcher> shared(const std::string& path, int ref_width,
                                                           double scale_min = DEFAULT_SCALE_MIN,
                                                           double scale_max = DEFAULT_SCALE_MAX,
                                                           int scale_steps = DEFAULT_SCALE_STEPS);

  int ref_width() const { return ref_width_; }
  std::vector<double> factors_for(cv::Size frame) const override;

 private:
  int ref_width_;
};

class ViewportTemplateMatcher : public TemplateMatcher {
 public:
  static constexpr double DEFAULT_VIEWPORT_MIN = 0.9;
  static constexpr double DEFAULT_VIEWPORT_MAX = 1.1;
  static constexpr int DEFAULT_VIEWPORT_STEPS = 5;
  // Largest relative difference of a frame's aspect from the reference one.
  static constexpr double ASPECT_TOLERANCE = 0.06;

  ViewportTemplateMatcher(std::string path, cv::Size reference_size, double scale_min = DEFAULT_VIEWPORT_MIN,
                          double scale_max = DEFAULT_VIEWPORT_MAX, int scale_steps = DEFAULT_VIEWPORT_STEPS);

  static std::shared_ptr<ViewportTemplateMatcher> shared(const std::string& path, cv::Size reference_size,
                                                         double scale_min = DEFAULT_VIEWPORT_MIN,
                                                         double scale_max = DEFAULT_VIEWPORT_MAX,
                                                         int scale_steps = DEFAULT_VIEWPORT_STEPS);

  cv::Size reference_size() const { return reference_; }
  // Whether frames of this size can be matched: a usable reference size, an
  // aspect close to it and room for the scaled template.
  bool supports(int width, int height) const;
  // The whole frame searched; a frame that supports() rejects gives ok false.
  MatchResult match(const cv::Mat& frame, double min_score) const;
  std::vector<double> factors_for(cv::Size frame) const override;

 private:
  cv::Size reference_;
};

// Scales the template on each axis by the frame's size over the game-picture
// size it was cut at, then by each factor in turn (in that order; on equal
// scores the earlier factor wins). Sizes below `min_side` are not tried.
class FrameScaledTemplateMatcher : public TemplateMatcher {
 public:
  FrameScaledTemplateMatcher(std::string path, cv::Size reference_size, std::vector<double> factors, int min_side);

  static std::shared_ptr<FrameScaledTemplateMatcher> shared(const std::string& path, cv::Size reference_size,
                                                            const std::vector<double>& factors, int min_side);

  cv::Size reference_size() const { return reference_; }
  std::vector<double> factors_for(cv::Size frame) const override;

 protected:
  std::vector<TemplateScale> scales_for(cv::Size frame, cv::Size base) const override;

 private:
  cv::Size reference_;
  std::vector<double> factors_;
  int min_side_;
};

}  // namespace matcher
