#include "side_chores/templates.h"

#include <fstream>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "side_chores/detail/town_hud.h"
#include "testing/temp_dir.h"

namespace side_chores {
namespace {

class TemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    detail::set_town_assets_dir(dir_.path());
    detail::reset_templates();
  }
  void TearDown() override {
    detail::set_town_assets_dir(std::nullopt);
    detail::reset_templates();
  }
  void write_png(const std::string& name) {
    cv::imwrite((dir_.path() / name).string(), cv::Mat(4, 5, CV_8UC3, cv::Scalar(1, 2, 3)));
  }
  testkit::TempDir dir_;
};

TEST_F(TemplatesTest, MissingIsNotFoundAndPickedUpOnceItAppears) {
  EXPECT_FALSE(template_image("cave_badge.png"));
  EXPECT_FALSE(template_image("cave_badge.png"));
  write_png("cave_badge.png");
  const auto img = template_image("cave_badge.png");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->size(), cv::Size(5, 4));
  EXPECT_EQ(template_image("cave_badge.png", cv::IMREAD_GRAYSCALE)->channels(), 1);
}

// Bytes that do not decode give none, and that none stays cached.
TEST_F(TemplatesTest, UndecodableStaysNotFound) {
  dir_.write("broken.png", "not a picture");
  EXPECT_FALSE(template_image("broken.png"));
  write_png("broken.png");
  EXPECT_FALSE(template_image("broken.png"));
  EXPECT_EQ(detail::template_reads(), 1);
  detail::reset_templates();
  EXPECT_TRUE(template_image("broken.png"));
}

TEST_F(TemplatesTest, FifthPairDropsTheLeastRecentlyUsed) {
  for (const char* n : {"a.png", "b.png", "c.png", "d.png", "e.png"}) write_png(n);
  for (const char* n : {"a.png", "b.png", "c.png", "d.png"}) template_image(n);
  template_image("a.png");  // b is now the oldest
  EXPECT_EQ(detail::template_reads(), 4);
  template_image("e.png");
  template_image("a.png");
  EXPECT_EQ(detail::template_reads(), 5);
  template_image("b.png");
  EXPECT_EQ(detail::template_reads(), 6);
}

TEST_F(TemplatesTest, NamesStayInsideTheAssetsFolder) {
  EXPECT_FALSE(template_path("../secret.png"));
  EXPECT_FALSE(template_path("/etc/passwd"));
  EXPECT_FALSE(template_path(""));
  EXPECT_EQ(*template_path("x/y.png"), dir_.path() / "x" / "y.png");
}

}  // namespace
}  // namespace side_chores
