#include "side_chores/pet_chests.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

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

// A fine random texture: resized by any other factor it no longer matches,
// so only the search's own scale finds it.
cv::Mat texture(int seed = 7) {
  cv::Mat c(22, 24, CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(c, cv::RNG::UNIFORM, 0, 256);
  return c;
}

class PetChestsTest : public ::testing::Test {
 protected:
  void SetUp() override { detail::set_town_assets_dir(dir_.path()); }
  void TearDown() override { detail::set_town_assets_dir(std::nullopt); }
  void write_template(const cv::Mat& c = chest()) { cv::imwrite((dir_.path() / PET_CHEST_TEMPLATE).string(), c); }
  static void paste(cv::Mat& f, common::FracPoint centre, const cv::Mat& c = chest()) {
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

// Each scale gives six peaks at most.
TEST_F(PetChestsTest, SixPeaksAScaleAtMost) {
  write_template(texture());
  for (const int chests : {6, 7}) {
    cv::Mat f = testkit::blank(407, 724, testkit::Color(60, 110, 70));
    testkit::noise(f, 20);
    const common::FracPoint at[] = {{0.2, 0.25}, {0.5, 0.25}, {0.8, 0.25}, {0.2, 0.5},
                                    {0.5, 0.5},  {0.8, 0.5},  {0.5, 0.75}};
    for (int i = 0; i < chests; ++i) paste(f, at[i], texture());
    EXPECT_EQ(pet_blue_chests(f).size(), 6u) << chests;
  }
}

// Two finds count as one chest while they lie 0.065 or less apart (across
// plus down): 0.06 apart is one chest, 0.07 two.
TEST_F(PetChestsTest, FindsCloserThanTheChestsSizeAreOneChest) {
  write_template(texture());
  for (const auto& [gap, count] : {std::pair{0.06, 1u}, std::pair{0.07, 2u}}) {
    cv::Mat f = testkit::blank(407, 724, testkit::Color(60, 110, 70));
    testkit::noise(f, 20);
    paste(f, {0.5, 0.4}, texture());
    paste(f, {0.5, 0.4 + gap}, texture());
    EXPECT_EQ(pet_blue_chests(f).size(), count) << gap;
  }
}

// A chest is found from a score of 0.82: a blend of the chest with another
// texture just below that is not, one just above is. Each blend's score is
// measured here at the search's own scale.
TEST_F(PetChestsTest, AScoreOfPointEightTwoIsTheFloor) {
  const cv::Mat tpl = texture();
  write_template(tpl);
  auto blend_of = [&](double a) {
    cv::Mat blend;
    cv::addWeighted(tpl, 1.0 - a, texture(11), a, 0.0, blend);
    return blend;
  };
  auto frame_with = [&](double a) {
    cv::Mat f = testkit::blank(407, 724, testkit::Color(60, 110, 70));
    testkit::noise(f, 20);
    paste(f, {0.5, 0.5}, blend_of(a));
    return f;
  };
  // The score where the blend lies, as the search's own scale gives it.
  auto score_of = [&](double a) {
    cv::Mat score;
    cv::matchTemplate(blend_of(a), tpl, score, cv::TM_CCOEFF_NORMED);
    return static_cast<double>(score.at<float>(0, 0));
  };
  std::optional<double> below, above;
  for (double a = 0.0; a < 0.6 && (!below || !above); a += 0.002) {
    const double s = score_of(a);
    if (!above && s >= 0.82 && s < 0.826) above = a;
    if (!below && s >= 0.814 && s < 0.82) below = a;
  }
  ASSERT_TRUE(below && above);
  EXPECT_EQ(pet_blue_chests(frame_with(*above)).size(), 1u) << score_of(*above);
  EXPECT_TRUE(pet_blue_chests(frame_with(*below)).empty()) << score_of(*below);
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
