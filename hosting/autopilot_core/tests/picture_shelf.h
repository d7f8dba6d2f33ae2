#pragma once
// A folder of stand-in template pictures the chores read for the life of the
// object: each file a small patterned picture that matches nothing on the
// test frames, so a step can tell "looked and found nothing" from "could not
// look".

#include <initializer_list>
#include <string>
#include <string_view>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "side_chores/detail/town_hud.h"
#include "side_chores/templates.h"
#include "testing/temp_dir.h"

namespace autopilot::test {

struct PictureShelf {
  testkit::TempDir dir;
  explicit PictureShelf(std::initializer_list<std::string_view> files = {}) {
    for (const auto f : files) put(f);
    side_chores::detail::set_town_assets_dir(dir.path());
    side_chores::detail::reset_templates();
  }
  ~PictureShelf() {
    side_chores::detail::set_town_assets_dir(std::nullopt);
    side_chores::detail::reset_templates();
  }
  PictureShelf(const PictureShelf&) = delete;
  PictureShelf& operator=(const PictureShelf&) = delete;
  void put(std::string_view file) const {
    cv::Mat m(14, 12, CV_8UC3, cv::Scalar(10, 200, 240));
    cv::line(m, {0, 0}, {11, 13}, cv::Scalar(250, 20, 90), 2);
    cv::circle(m, {3, 10}, 2, cv::Scalar(0, 0, 0), -1);
    cv::imwrite((dir / std::string(file)).string(), m);
  }
};

}  // namespace autopilot::test
