#include <gtest/gtest.h>

#include "autopilot/feature_pages_town.h"
#include "feature_pages_fake_ocr.h"
#include "testing/synthetic.h"

namespace autopilot {
namespace {

using common::FracPoint;
using test::FakeLine;
using test::FakeOcr;

const testkit::Color YELLOW{0, 200, 255};
const testkit::Color GREEN{60, 200, 60};
const testkit::Color BLUE_BUTTON{230, 120, 30};

common::Frame page() { return testkit::blank(540, 960, {70, 60, 50}); }

TEST(LabRemaining, WholeTextMustBeTheCount) {
  struct Case {
    std::vector<FakeLine> lines;
    std::optional<int> count;
  } cases[] = {
      {{{"今日剩余次数：", 0.3}, {"5", 0.8}}, 5},
      {{{"今日剩余次数：5", 0.5}}, std::nullopt},
      {{{"x3", 0.8}}, 3},
      {{{"×12", 0.8}}, 12},
      {{{"Ｘ3", 0.8}}, std::nullopt},
      {{{"123", 0.8}}, std::nullopt},
      {{{"3", 0.5}, {"7", 0.8}, {"9", 0.6}}, 7},
      {{{"3", 0.5}, {"7", 0.5}}, 3},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeOcr ocr;
    ocr.detect(c.lines);
    EXPECT_EQ(read_lab_remaining(page()), c.count) << (c.lines.empty() ? "" : c.lines[0].text);
  }
}

TEST(LabRemaining, ReadsTheEnlargedRowOnly) {
  FakeOcr ocr;
  read_lab_remaining(page());
  const std::vector<cv::Mat> patches = ocr.detect_patches();
  ASSERT_EQ(patches.size(), 1u);
  // Columns 162..388 and rows 801..840, enlarged four times, then shrunk to 720 wide for the OCR.
  EXPECT_EQ(patches[0].cols, 720);
  EXPECT_NEAR(patches[0].rows, 39.0 * 4 * 720 / (226.0 * 4), 1.0);
}

TEST(CropDigits, JoinsLinesAndTakesTheLastMatch) {
  FakeOcr ocr;
  ocr.detect({{"剩余"}, {"次数：1　2"}});
  EXPECT_EQ(_crop_digits(page(), ACADEMY_STEEL_ROW, R"((\d{1,3}))"), 12);
  ocr.detect({{"5/10"}});
  EXPECT_EQ(_crop_digits(page(), ACADEMY_STEEL_ROW, R"((\d{1,3}))"), 10);
  ocr.detect({{"剩余次数：０７"}});
  EXPECT_EQ(_crop_digits(page(), ACADEMY_STEEL_ROW, R"((\d{1,3}))"), 7);
  ocr.detect({{"剩余次数"}});
  EXPECT_EQ(_crop_digits(page(), ACADEMY_STEEL_ROW, R"((\d{1,3}))"), std::nullopt);
}

// A steel button whose mean saturation is 70 over its box, less `grey_pixels` * 70 / area.
common::Frame steel_button(int grey_pixels) {
  common::Frame f = page();
  f(cv::Rect(345, 369, 141, 53)).setTo(cv::Scalar(185, 185, 255));  // saturation exactly 70
  f(cv::Rect(345, 369, grey_pixels, 1)).setTo(cv::Scalar(200, 200, 200));
  return f;
}

TEST(AcademyRemaining, LettersAfterAColonAndTheGreyButton) {
  struct Case {
    const char* text;
    common::Frame frame;
    std::optional<int> left;
  } cases[] = {
      {"剩余次数：O", page(), 0},
      {"剩余次数:〇", page(), 0},
      {"剩余次数：OO", page(), 0},
      {"剩余次数O", page(), std::nullopt},
      {"剩余次数O", steel_button(11), 0},  // mean saturation 69.9
      {"剩余次数O", steel_button(0), std::nullopt},
      {"剩余次数：3", steel_button(141), 3},
  };
  for (const Case& c : cases) {
    FakeOcr ocr;
    ocr.detect({{c.text}});
    EXPECT_EQ(read_academy_remaining(c.frame), c.left) << c.text;
  }
  EXPECT_TRUE(_steel_button_grey(steel_button(11)));
  EXPECT_FALSE(_steel_button_grey(steel_button(0)));
  EXPECT_FALSE(_steel_button_grey(page()));
}

TEST(AcademyQuantity, NoLettersAsZero) {
  FakeOcr ocr;
  ocr.detect({{"数量：O"}});
  EXPECT_EQ(read_academy_quantity(page()), std::nullopt);
  ocr.detect({{"数量：25"}});
  EXPECT_EQ(read_academy_quantity(page()), 25);
}

TEST(TownCounters, NoPicture) {
  FakeOcr ocr;
  for (const common::Frame& f : {common::Frame(), common::Frame(0, 540, CV_8UC3), common::Frame(960, 0, CV_8UC3)}) {
    EXPECT_EQ(read_lab_remaining(f), std::nullopt);
    EXPECT_EQ(read_academy_remaining(f), std::nullopt);
    EXPECT_EQ(read_academy_quantity(f), std::nullopt);
    EXPECT_FALSE(_steel_button_grey(f));
    EXPECT_EQ(academy_progress(f), std::nullopt);
  }
  EXPECT_TRUE(ocr.detect_patches().empty());
}

// The bar band is rows 415..425 at 540 x 960; columns 0..last are yellow.
common::Frame bar_to(int last_col, int rows = 10) {
  common::Frame f = page();
  f(cv::Rect(0, 415, last_col + 1, rows)).setTo(YELLOW);
  return f;
}

TEST(AcademyProgress, BadgeFirstThenTheFill) {
  FakeOcr ocr;
  ocr.detect({{"12"}});
  EXPECT_EQ(academy_progress(bar_to(275)), 12);
  struct Case {
    common::Frame frame;
    std::optional<int> progress;
  } cases[] = {
      {bar_to(275), 4},            // ends at 0.509
      {bar_to(156), 2},            // 0.289 + 0.02 reaches the tick at 0.3
      {bar_to(145), 0},            // 0.269 does not
      {bar_to(64), std::nullopt},  // only the left 12 %
      {page(), std::nullopt},
      {bar_to(539), 8},
      {bar_to(300, 6), std::nullopt},  // a share of exactly 0.6 is not filled
      {bar_to(300, 7), 4},
  };
  for (const Case& c : cases) EXPECT_EQ(academy_progress(c.frame), c.progress);
}

TEST(GreenCheck, ShareAboveEightPercent) {
  // Window around (0.5, 0.5) of 1000 x 1000: rows 460..540, columns 440..560, 9600 pixels.
  for (auto [n, seen] : {std::pair{768, false}, std::pair{769, true}}) {
    common::Frame f = testkit::blank(1000, 1000);
    f(cv::Rect(440, 460, 120, 6)).setTo(GREEN);
    f(cv::Rect(440, 466, n - 720, 1)).setTo(GREEN);
    EXPECT_EQ(_has_green_check(f, 0.5, 0.5), seen) << n;
  }
  common::Frame corner = page();
  corner(cv::Rect(0, 0, 20, 20)).setTo(GREEN);
  EXPECT_TRUE(_has_green_check(corner, 0.03, 0.02));
}

TEST(ClaimableTicks, ReachedAndUnchecked) {
  FakeOcr ocr;
  common::Frame f = page();
  testkit::fill(f, {0.28, 0.375, 0.32, 0.4}, GREEN);  // tick 2 is claimed
  EXPECT_EQ(academy_claimable_ticks(f, 5), (std::vector<FracPoint>{{0.5, 0.388}}));
  EXPECT_EQ(academy_claimable_ticks(page(), 12),
            (std::vector<FracPoint>{{0.3, 0.388}, {0.5, 0.388}, {0.69, 0.388}, {0.89, 0.388}}));
  EXPECT_TRUE(academy_claimable_ticks(page(), 0).empty());
  EXPECT_TRUE(academy_claimable_ticks(page()).empty());  // nothing readable
  // Progress read from the page when none is given.
  EXPECT_EQ(academy_claimable_ticks(bar_to(275)), (std::vector<FracPoint>{{0.3, 0.388}, {0.5, 0.388}}));
}

// Without a picture no check mark is seen: every reached tick is left to claim.
TEST(ClaimableTicks, NoPictureShowsNoCheckMark) {
  FakeOcr ocr;
  EXPECT_EQ(academy_claimable_ticks(common::Frame(), 5), (std::vector<FracPoint>{{0.3, 0.388}, {0.5, 0.388}}));
  EXPECT_TRUE(academy_claimable_ticks(common::Frame()).empty());
}

}  // namespace
}  // namespace autopilot
