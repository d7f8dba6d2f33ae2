#pragma once
// Synthetic incoming-attack badges: a white watch tower and, above it, a white
// rally flag, each in a red circle on a saturated map, and shield templates
// cut from them into a temporary folder.

#include <string>

#include <opencv2/imgproc.hpp>

#include "autopilot/attack_signs.h"
#include "duty_health/diag_files.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace autopilot::test {

// Only the white figures are low-saturation here.
inline common::Frame map_frame() { return testkit::blank(540, 960, testkit::Color(160, 60, 30)); }

inline void tower_icon(common::Frame& f, cv::Point c) {
  const cv::Scalar white(255, 255, 255);
  cv::circle(f, c, 24, cv::Scalar(30, 30, 220), -1);
  cv::rectangle(f, cv::Rect(c.x - 5, c.y - 6, 11, 18), white, -1);
  const std::vector<cv::Point> roof = {{c.x - 10, c.y - 6}, {c.x + 10, c.y - 6}, {c.x, c.y - 16}};
  cv::fillConvexPoly(f, roof, white);
  cv::rectangle(f, cv::Rect(c.x - 9, c.y + 12, 19, 4), white, -1);
}

inline void flag_icon(common::Frame& f, cv::Point c) {
  const cv::Scalar white(255, 255, 255);
  cv::circle(f, c, 24, cv::Scalar(30, 30, 220), -1);
  cv::rectangle(f, cv::Rect(c.x - 10, c.y - 15, 3, 30), white, -1);
  cv::rectangle(f, cv::Rect(c.x - 7, c.y - 15, 17, 12), white, -1);
}

inline const cv::Point TOWER_AT{486, 384};  // (0.9, 0.4) of 540 x 960
inline const cv::Point FLAG_AT{486, 269};   // (0.9, 0.28)

// The map with both badges.
inline common::Frame badge_frame() {
  common::Frame f = map_frame();
  tower_icon(f, TOWER_AT);
  flag_icon(f, FLAG_AT);
  return f;
}

inline cv::Mat cut(const common::Frame& f, cv::Point c, int half) {
  return f(cv::Rect(c.x - half, c.y - half, 2 * half, 2 * half)).clone();
}

// The three shield templates in a folder of their own, installed as the
// shield assets for the life of the object.
class ShieldTemplates {
 public:
  ShieldTemplates() {
    const common::Frame both = badge_frame();
    write(TOWER_GLYPH, cut(both, TOWER_AT, 20));
    write(TOWER_ICON, cut(both, TOWER_AT, 26));
    write(RALLY_FLAG, cut(both, FLAG_AT, 26));
    detail::set_shield_assets_dir(dir_.path());
  }
  ~ShieldTemplates() { detail::set_shield_assets_dir(std::nullopt); }
  ShieldTemplates(const ShieldTemplates&) = delete;
  ShieldTemplates& operator=(const ShieldTemplates&) = delete;
  bool write(const std::string& name, const cv::Mat& img) const {
    return duty_health::imwrite_unicode(dir_.path() / name, img);
  }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  testkit::TempDir dir_;
};

}  // namespace autopilot::test
