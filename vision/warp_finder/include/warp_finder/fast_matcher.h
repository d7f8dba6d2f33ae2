#pragma once
// The one-scale button matcher of the acceleration loops: a grey match over
// the whole frame shrunk to a small canvas, then a colour check at the peak.
// Fast enough for every frame of a closed loop: one resize, one grey
// correlation over the canvas, and the colour correlation of one patch.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "matcher/template_matcher.h"

namespace warp_finder {

using matcher::MatchResult;

inline constexpr double CONFIDENCE_MIN = 0.7;

// What the loops and the image monitor ask of any button matcher.
class ButtonMatcher {
 public:
  virtual ~ButtonMatcher() = default;
  virtual bool ok() const = 0;
  virtual bool supports(int width, int height) const = 0;
  virtual MatchResult match(const cv::Mat& screen_bgr, double conf_thresh = CONFIDENCE_MIN) const = 0;
};

struct FastButtonOptions {
  double click_y_offset_ratio = 0.0;
  bool require_blue = true;
  std::optional<std::string> color_mode;  // "blue", "orange"; none: by require_blue
  int max_side = 560;                     // longer canvas side of this kind of matcher
};

class FastButtonMatcher : public ButtonMatcher {
 public:
  static constexpr int MAX_SIDE = 560;
  static constexpr double MAX_ASPECT_CHANGE = 0.08;
  static constexpr int MIN_BUTTON_W = 12;
  static constexpr int MIN_BUTTON_H = 8;
  static constexpr double MIN_BLUE_DIFF = 30.0;
  static constexpr double MIN_ORANGE_DIFF = 30.0;
  static constexpr double MIN_ORANGE_RED = 70.0;

  // reference_size: (width, height) of the game picture the template was cut from.
  FastButtonMatcher(std::string image_path, std::pair<double, double> reference_size, FastButtonOptions options = {});

  bool ok() const override { return ok_; }
  bool supports(int width, int height) const override;
  MatchResult match(const cv::Mat& screen_bgr, double conf_thresh = CONFIDENCE_MIN) const override;

  // The frame at canvas size, in colour and in grey: one pair serves every
  // matcher of the same canvas size.
  struct Prepared {
    cv::Mat bgr;
    cv::Mat gray;
  };
  Prepared _prepare(const cv::Mat& screen_bgr) const;
  // Both stages on a prepared frame; w, h: size of the frame that was prepared.
  MatchResult _match_prepared(const Prepared& prepared, int w, int h, double conf_thresh) const;

  const std::string image_path;
  int base_w = 0;
  int base_h = 0;
  const double click_y_offset_ratio;
  const std::string color_mode;  // "" for no colour test
  const bool require_blue;
  const int max_side;
  std::pair<int, int> reference_size{0, 0};
  std::pair<int, int> canvas_size{0, 0};

 private:
  bool ok_ = false;
  cv::Mat tpl_bgr_;
  cv::Mat tpl_gray_;
};

// ---- the relocation buttons
inline constexpr const char* MOVE_TEMPLATE = "assets/teleport_move.png";
inline constexpr const char* ADVANCED_TEMPLATE = "assets/teleport_advanced.png";
inline constexpr const char* TERRITORY_TEMPLATE = "assets/teleport_territory.png";
inline constexpr std::pair<double, double> MOVE_REFERENCE_SIZE{435, 773};
inline constexpr std::pair<double, double> ADVANCED_REFERENCE_SIZE{435, 773};
inline constexpr std::pair<double, double> TERRITORY_REFERENCE_SIZE{435, 773};
inline constexpr double ADVANCED_CLICK_Y_OFFSET = 0.38;
inline constexpr double TERRITORY_CLICK_Y_OFFSET = 0.38;

class MoveMatcher : public FastButtonMatcher {
 public:
  explicit MoveMatcher(std::string path = MOVE_TEMPLATE);
};

class AdvancedMatcher : public FastButtonMatcher {
 public:
  explicit AdvancedMatcher(std::string path = ADVANCED_TEMPLATE);
};

class TerritoryMatcher : public FastButtonMatcher {
 public:
  explicit TerritoryMatcher(std::string path = TERRITORY_TEMPLATE);
};

// The advanced and the territory relocation button on one shared canvas;
// the better hit wins and is remembered. One run at a time.
class TeleportConfirmMatcher : public ButtonMatcher {
 public:
  explicit TeleportConfirmMatcher(std::string advanced_path = ADVANCED_TEMPLATE,
                                  std::string territory_path = TERRITORY_TEMPLATE);

  bool ok() const override { return ok_; }
  bool supports(int width, int height) const override;
  MatchResult match(const cv::Mat& screen_bgr, double conf_thresh = CONFIDENCE_MIN) const override;

  std::shared_ptr<AdvancedMatcher> advanced;
  std::shared_ptr<TerritoryMatcher> territory;  // none without a territory path
  std::string last_kind() const { return last_kind_; }
  std::string last_label() const { return last_label_; }

 private:
  struct Entry {
    std::string kind;
    std::string label;
    const FastButtonMatcher* matcher;
  };
  std::vector<Entry> _entries;
  bool ok_ = false;
  mutable std::string last_kind_ = "advanced";
  mutable std::string last_label_ = "高级迁城";
};

}  // namespace warp_finder
