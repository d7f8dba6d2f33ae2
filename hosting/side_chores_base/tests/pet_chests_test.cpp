#include "side_chores/pet_chests.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "side_chores/detail/town_hud.h"
#include "side_chores/templates.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace side_chores {
namespace {

cv::Mat chest() {
  cv::Mat c(22, 24, CV_8UC3, cv::Scalar(120, 60, 20));
  cv::rectangle(c, cv::Rect(3, 6, 18, 12), cv::Scalar(230, 160, 40), -1);
  cv::rectangle(c, cv::Rect(3, 6, 18, 4), cv::Scalar(250, 230, 200), -1);
  cv::circle(c, cv::Point(12, 13), 2, cv::Scalar(40, 200, 240), -1);
  return c;
}

class PetChestsTest : public ::testing::Test {
 protected:
  void SetUp() override { detail::set_town_assets_dir(dir_.path()); }
  void TearDown() override { detail::set_town_assets_dir(std::nullopt); }
  void write_template() { cv::imwrite((dir_.path() / PET_CHEST_TEMPLATE).string(), chest()); }
  static void paste(cv::Mat& f, common::FracPoint centre) {
    const cv::Mat c = chest();
    c.copyTo(f(cv::Rect(static_cast<int>(centre.x * f.cols) - c.cols / 2,
                        static_cast<int>(centre.y * f.rows) - c.rows / 2, c.cols, c.rows)));
  }
  testkit::TempDir dir_;
};

TEST_F(PetChestsTest, EachChestOnceStrongestFirst) {
  write_template();
  cv::Mat f = testkit::blank(407, 724, testkit::Color(60, 110, 70));
  testkit::noise(f, 20);
  paste(f, {0.3, 0.4});
  paste(f, {0.7, 0.6});
  // Above the band: never searched.
  paste(f, {0.5, 0.1});
  const auto found = pet_blue_chests(f);
  ASSERT_EQ(found.size(), 2u);
  for (const auto& p : found) {
    const bool first = std::abs(p.x - 0.3) < 0.02 && std::abs(p.y - 0.4) < 0.02;
    const bool second = std::abs(p.x - 0.7) < 0.02 && std::abs(p.y - 0.6) < 0.02;
    EXPECT_TRUE(first || second) << p.x << "," << p.y;
  }
}

TEST_F(PetChestsTest, NoTemplateNoFrameNothing) {
  cv::Mat f = testkit::blank(407, 724);
  paste(f, {0.3, 0.4});
  EXPECT_TRUE(pet_blue_chests(f).empty());
  write_template();
  // A template put in later counts from the next start only.
  EXPECT_TRUE(pet_blue_chests(f).empty());
  detail::reset_templates();
  EXPECT_EQ(pet_blue_chests(f).size(), 1u);
  EXPECT_TRUE(pet_blue_chests(std::nullopt).empty());
  EXPECT_TRUE(pet_blue_chests(cv::Mat()).empty());
}

}  // namespace
}  // namespace side_chores
