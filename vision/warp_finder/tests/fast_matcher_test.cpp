#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "testing/button_art.h"
#include "testing/temp_dir.h"
#include "warp_finder/fast_matcher.h"

namespace {

using warp_finder::FastButtonMatcher;
using warp_finder::FastButtonOptions;
using warp_finder::TeleportConfirmMatcher;

// The button as cut from the 435 x 773 reference picture.
constexpr int BX = 150, BY = 600, BW = 120, BH = 44;

struct Art : ::testing::Test {
  testkit::TempDir dir;
  std::string tpl(const std::string& name, cv::Scalar fill, int glyphs = 3, int w = BW, int h = BH) {
    return testkit::write_button_template(dir / name, w, h, fill, glyphs).string();
  }
  static cv::Mat frame_with(int fw, int fh, cv::Scalar fill, int glyphs = 3, int x = BX, int y = BY) {
    cv::Mat f = testkit::game_backdrop(fw, fh);
    testkit::draw_button(f, testkit::scaled_rect(x, y, BW, BH, 435, 773, fw, fh), fill, glyphs);
    return f;
  }
};

TEST_F(Art, CanvasFollowsTheReferenceAndTheLongerSideLimit) {
  const std::string p = tpl("b.png", testkit::BUTTON_BLUE);
  struct Case {
    std::pair<double, double> ref;
    int max_side;
    std::pair<int, int> canvas;
  } cases[] = {{{435, 773}, 560, {315, 560}},
               {{300, 500}, 560, {300, 500}},
               {{446, 793}, 446, {251, 446}},
               {{592, 1067}, 640, {355, 640}}};
  for (const auto& c : cases) {
    FastButtonMatcher m(p, c.ref, {0.0, true, std::nullopt, c.max_side});
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.canvas_size, c.canvas) << c.ref.first;
  }
}

TEST_F(Art, BadTemplatesAndReferencesLeaveTheMatcherNotReady) {
  const std::string good = tpl("b.png", testkit::BUTTON_BLUE);
  const std::string narrow = tpl("n.png", testkit::BUTTON_BLUE, 3, 15, 20);  // 11 px wide on the canvas
  const std::string least = tpl("l.png", testkit::BUTTON_BLUE, 3, 17, 11);   // 12 x 8 on the canvas
  cv::Mat flat(20, 40, CV_8UC3, cv::Scalar(200, 100, 50));
  cv::imwrite((dir / "flat.png").string(), flat);
  EXPECT_FALSE(FastButtonMatcher((dir / "none.png").string(), {435, 773}).ok());
  EXPECT_FALSE(FastButtonMatcher(good, {BW, 773}).ok());
  EXPECT_FALSE(FastButtonMatcher(good, {435, BH}).ok());
  EXPECT_FALSE(FastButtonMatcher(good, {std::numeric_limits<double>::quiet_NaN(), 773}).ok());
  EXPECT_FALSE(FastButtonMatcher(narrow, {435, 773}).ok());
  EXPECT_TRUE(FastButtonMatcher(least, {435, 773}).ok());
  EXPECT_FALSE(FastButtonMatcher((dir / "flat.png").string(), {435, 773}).ok());
  FastButtonMatcher not_ready(good, {BW, 773});
  EXPECT_FALSE(not_ready.supports(435, 773));
  cv::Mat f = frame_with(435, 773, testkit::BUTTON_BLUE);
  EXPECT_FALSE(not_ready.match(f).ok);
  EXPECT_EQ(not_ready.match(f).score, 0.0);
}

TEST_F(Art, SupportsOnlyFramesOfTheReferenceShape) {
  FastButtonMatcher m(tpl("b.png", testkit::BUTTON_BLUE), {435, 773});
  ASSERT_TRUE(m.ok());
  // aspect = (w * 773) / (h * 435)
  EXPECT_TRUE(m.supports(435, 773));
  EXPECT_TRUE(m.supports(540, 960));
  EXPECT_TRUE(m.supports(1080, 1920));
  EXPECT_FALSE(m.supports(960, 540));
  EXPECT_TRUE(m.supports(400, 659));   // aspect 1.0786
  EXPECT_FALSE(m.supports(400, 658));  // 1.0802
  EXPECT_TRUE(m.supports(400, 772));   // 0.9207
  EXPECT_FALSE(m.supports(400, 773));  // 0.9195
  EXPECT_FALSE(m.supports(0, 773));
  // The template would fall under 8 pixels high.
  EXPECT_FALSE(m.supports(60, 107));
}

TEST_F(Art, FindsTheButtonAtEveryFrameSizeWithItsClickPointInFramePixels) {
  FastButtonMatcher m(tpl("b.png", testkit::BUTTON_BLUE), {435, 773});
  ASSERT_TRUE(m.ok());
  for (auto [fw, fh] : {std::pair{315, 560}, {435, 773}, {540, 960}, {870, 1546}, {300, 533}}) {
    cv::Mat f = frame_with(fw, fh, testkit::BUTTON_BLUE);
    auto r = m.match(f, 0.8);
    ASSERT_TRUE(r.ok) << fw << " score " << r.score;
    const double sx = fw / 435.0, sy = fh / 773.0;
    EXPECT_NEAR(r.cx, (BX + BW / 2.0) * sx, 2.5 * sx) << fw;
    EXPECT_NEAR(r.cy, (BY + BH / 2.0) * sy, 2.5 * sy) << fw;
    EXPECT_NEAR(r.scale, fh / 773.0, 1e-9);
    ASSERT_TRUE(r.box);
    EXPECT_NEAR(r.box->width, BW * sx, 2.0 * sx);
  }
}

TEST_F(Art, ColourGatesRejectAButtonOfTheWrongColour) {
  const std::string blue = tpl("b.png", testkit::BUTTON_BLUE);
  const std::string orange = tpl("o.png", testkit::BUTTON_ORANGE);
  FastButtonMatcher blue_m(blue, {435, 773});
  FastButtonMatcher orange_m(orange, {435, 773}, {0.0, false, std::string("orange"), 560});
  FastButtonMatcher no_gate(blue, {435, 773}, {0.0, false, std::nullopt, 560});
  EXPECT_EQ(orange_m.color_mode, "orange");
  EXPECT_FALSE(orange_m.require_blue);
  EXPECT_EQ(no_gate.color_mode, "");
  cv::Mat blue_f = frame_with(540, 960, testkit::BUTTON_BLUE);
  cv::Mat orange_f = frame_with(540, 960, testkit::BUTTON_ORANGE);
  EXPECT_TRUE(blue_m.match(blue_f).ok);
  EXPECT_TRUE(orange_m.match(orange_f).ok);
  // The same shape in the other colour passes the grey stage and fails the gate.
  auto r = FastButtonMatcher(orange, {435, 773}).match(orange_f);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.score, 0.0);
  cv::Mat grey;
  cv::cvtColor(blue_f, grey, cv::COLOR_BGR2GRAY);
  EXPECT_FALSE(blue_m.match(grey).ok);
  // Dim orange (mean red under 70) fails whatever its difference.
  cv::Mat dim = frame_with(540, 960, cv::Scalar(5, 30, 75), 0);
  FastButtonMatcher dim_m(tpl("d.png", cv::Scalar(5, 30, 75), 0), {435, 773}, {0.0, false, std::string("orange"), 560});
  ASSERT_TRUE(dim_m.ok());
  EXPECT_FALSE(dim_m.match(dim).ok);
}

// A two-tone button whose patch means are exact: the frame is the canvas and
// shows the template unscaled. The first `low` pixels get one less red.
TEST_F(Art, ColourGatesRejectOnlyBelowTheirLimits) {
  // Checkered, so that no place half off the button correlates as well.
  auto two_tone = [](cv::Scalar left, cv::Scalar right, int low) {
    cv::Mat t(20, 40, CV_8UC3, right);
    t(cv::Rect(0, 0, 20, 10)).setTo(left);
    t(cv::Rect(20, 10, 20, 10)).setTo(left);
    for (int i = 0; i < low; ++i) t.at<cv::Vec3b>(i / 40, i % 40)[2] -= 1;
    return t;
  };
  struct Case {
    std::string mode;
    cv::Scalar left, right;
    int low;  // of 800 pixels
    bool hit;
  } cases[] = {
      {"blue", {130, 60, 100}, {130, 110, 100}, 0, true},     // B - R = 30.0
      {"blue", {130, 60, 101}, {130, 110, 101}, 720, false},  // B - R = 29.9 (R = 100.1)
      {"orange", {40, 60, 70}, {40, 110, 70}, 0, true},       // R = 70.0, R - B = 30.0
      {"orange", {39, 60, 70}, {39, 110, 70}, 80, false},     // R = 69.9, R - B = 30.9
      {"orange", {71, 60, 101}, {71, 110, 101}, 80, false},   // R = 100.9, R - B = 29.9
      {"orange", {70, 60, 100}, {70, 110, 100}, 0, true},     // R - B = 30.0
  };
  int n = 0;
  for (const Case& c : cases) {
    cv::Mat t = two_tone(c.left, c.right, c.low);
    const std::string path = (dir / ("tone" + std::to_string(n++) + ".png")).string();
    ASSERT_TRUE(cv::imwrite(path, t));
    FastButtonMatcher m(path, {315, 560}, {0.0, false, c.mode, 560});
    ASSERT_TRUE(m.ok());
    ASSERT_EQ(m.canvas_size, (std::pair<int, int>{315, 560}));
    cv::Mat f(560, 315, CV_8UC3, cv::Scalar(0, 0, 0));
    t.copyTo(f(cv::Rect(100, 300, 40, 20)));
    const auto r = m.match(f, 0.7);
    EXPECT_EQ(r.ok, c.hit) << n << " " << c.mode << " score " << r.score;
    if (!c.hit) {
      EXPECT_EQ(r.score, 0.0) << n;
    }
  }
}

TEST_F(Art, ThresholdsOutsideTheUnitRangeMissWithoutScore) {
  FastButtonMatcher m(tpl("b.png", testkit::BUTTON_BLUE), {435, 773});
  cv::Mat f = frame_with(540, 960, testkit::BUTTON_BLUE);
  for (double t :
       {0.0, -0.5, 1.01, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    auto r = m.match(f, t);
    EXPECT_FALSE(r.ok) << t;
    EXPECT_EQ(r.score, 0.0) << t;
  }
  EXPECT_FALSE(m.match(cv::Mat(), 0.7).ok);
  EXPECT_FALSE(m.match(frame_with(960, 540, testkit::BUTTON_BLUE), 0.7).ok);
  // 1.0 is a legal threshold: a perfect copy of the canvas reaches it or misses with its score.
  auto r = m.match(f, 1.0);
  EXPECT_GT(r.score, 0.5);
}

TEST_F(Art, AlphaAndGreyTemplatesMatchLikeTheirColourCopy) {
  const std::string colour = tpl("b.png", testkit::BUTTON_BLUE);
  cv::Mat t = cv::imread(colour), bgra, grey;
  cv::cvtColor(t, bgra, cv::COLOR_BGR2BGRA);
  cv::imwrite((dir / "a.png").string(), bgra);
  cv::cvtColor(t, grey, cv::COLOR_BGR2GRAY);
  cv::imwrite((dir / "g.png").string(), grey);
  cv::Mat f = frame_with(540, 960, testkit::BUTTON_BLUE);
  auto base = FastButtonMatcher(colour, {435, 773}).match(f);
  auto alpha = FastButtonMatcher((dir / "a.png").string(), {435, 773}).match(f);
  EXPECT_TRUE(alpha.ok);
  EXPECT_DOUBLE_EQ(alpha.score, base.score);
  FastButtonMatcher g((dir / "g.png").string(), {435, 773}, {0.0, false, std::nullopt, 560});
  EXPECT_TRUE(g.ok());
  cv::Mat gf;
  cv::cvtColor(f, gf, cv::COLOR_BGR2GRAY);
  cv::cvtColor(gf, gf, cv::COLOR_GRAY2BGR);
  EXPECT_TRUE(g.match(gf, 0.8).ok);
}

TEST_F(Art, ASixteenBitTemplateIsReadyAndMissesEveryFrameWithoutScore) {
  cv::Mat t = cv::imread(tpl("b.png", testkit::BUTTON_BLUE)), deep;
  t.convertTo(deep, CV_16UC3, 257.0);
  ASSERT_TRUE(cv::imwrite((dir / "deep.png").string(), deep));
  FastButtonMatcher m((dir / "deep.png").string(), {435, 773});
  EXPECT_TRUE(m.ok());
  EXPECT_EQ(m.base_w, BW);
  EXPECT_TRUE(m.supports(540, 960));
  const auto r = m.match(frame_with(540, 960, testkit::BUTTON_BLUE));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.score, 0.0);
}

TEST_F(Art, ClickPointStaysInsideTheFrame) {
  FastButtonMatcher up(tpl("b.png", testkit::BUTTON_BLUE), {435, 773}, {-50.0, true, std::nullopt, 560});
  FastButtonMatcher down(tpl("b.png", testkit::BUTTON_BLUE), {435, 773}, {50.0, true, std::nullopt, 560});
  cv::Mat f = frame_with(540, 960, testkit::BUTTON_BLUE, 3, 435 - BW, 773 - BH);
  auto a = up.match(f), b = down.match(f);
  ASSERT_TRUE(a.ok);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(a.cy, 0.0);
  EXPECT_EQ(b.cy, 959.0);
  EXPECT_LE(b.cx, 539.0);
}

TEST_F(Art, ConfirmMatcherTakesTheBetterButtonAndRemembersIt) {
  // Two buttons told apart by their glyphs.
  const std::string adv = tpl("adv.png", testkit::BUTTON_BLUE, 3);
  const std::string ter = tpl("ter.png", testkit::BUTTON_BLUE, 4);
  TeleportConfirmMatcher m(adv, ter);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m.last_kind(), "advanced");
  cv::Mat ter_f = frame_with(540, 960, testkit::BUTTON_BLUE, 4);
  auto r = m.match(ter_f, 0.9);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(m.last_kind(), "territory");
  EXPECT_EQ(m.last_label(), "领地迁城");
  auto none = m.match(testkit::game_backdrop(540, 960), 0.9);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(m.last_kind(), "territory");
  ASSERT_TRUE(m.match(frame_with(540, 960, testkit::BUTTON_BLUE, 3), 0.9).ok);
  EXPECT_EQ(m.last_label(), "高级迁城");

  TeleportConfirmMatcher alone(adv, "");
  EXPECT_TRUE(alone.ok());
  EXPECT_FALSE(alone.territory);
  TeleportConfirmMatcher missing(adv, (dir / "gone.png").string());
  EXPECT_FALSE(missing.ok());
  EXPECT_TRUE(missing.supports(540, 960));
  EXPECT_FALSE(missing.match(frame_with(540, 960, testkit::BUTTON_BLUE, 3)).ok);
  EXPECT_FALSE(m.match(ter_f, 0.0).ok);
  EXPECT_FALSE(m.match(frame_with(960, 540, testkit::BUTTON_BLUE), 0.7).ok);
}

TEST_F(Art, ConfirmMatcherGivesEqualScoresToTheAdvancedButton) {
  // One picture for both buttons: every frame scores them alike.
  const std::string same = tpl("same.png", testkit::BUTTON_BLUE, 4);
  TeleportConfirmMatcher m(same, same);
  ASSERT_TRUE(m.ok());
  ASSERT_TRUE(m.match(frame_with(540, 960, testkit::BUTTON_BLUE, 4), 0.9).ok);
  EXPECT_EQ(m.last_kind(), "advanced");
  EXPECT_EQ(m.last_label(), "高级迁城");
  const auto lone = m.advanced->match(frame_with(540, 960, testkit::BUTTON_BLUE, 4), 0.9);
  EXPECT_DOUBLE_EQ(m.match(frame_with(540, 960, testkit::BUTTON_BLUE, 4), 0.9).score, lone.score);
}

}  // namespace

namespace {

// The grey peak of one pass over the whole canvas: the frame as it is at the
// canvas size, enlarged bicubically, or shrunk by area.
std::pair<cv::Point, double> full_canvas_peak(const cv::Mat& frame, const std::string& tpl_path,
                                              const FastButtonMatcher& m) {
  const cv::Size canvas_size(m.canvas_size.first, m.canvas_size.second);
  cv::Mat canvas = frame, gray, t, tg, res;
  if (frame.size() != canvas_size) {
    const bool enlarge = frame.cols < canvas_size.width || frame.rows < canvas_size.height;
    cv::resize(frame, canvas, canvas_size, 0, 0, enlarge ? cv::INTER_CUBIC : cv::INTER_AREA);
  }
  cv::cvtColor(canvas, gray, cv::COLOR_BGR2GRAY);
  cv::Mat img = cv::imread(tpl_path, cv::IMREAD_COLOR);
  const int tw =
      static_cast<int>(std::lround(static_cast<double>(img.cols) * m.canvas_size.first / m.reference_size.first));
  const int th =
      static_cast<int>(std::lround(static_cast<double>(img.rows) * m.canvas_size.second / m.reference_size.second));
  cv::resize(img, t, cv::Size(tw, th), 0, 0, cv::INTER_AREA);
  cv::cvtColor(t, tg, cv::COLOR_BGR2GRAY);
  cv::matchTemplate(gray, tg, res, cv::TM_CCOEFF_NORMED);
  double best = 0;
  cv::Point at;
  cv::minMaxLoc(res, nullptr, &best, nullptr, &at);
  return {at, best};
}

}  // namespace

// The match is the peak of one grey pass over the whole canvas, at the
// canvas edges too, beside a look-alike, and on frames the canvas equals,
// enlarges or shrinks; its score is never above that peak's.
TEST_F(Art, OneGreyPassOverTheWholeCanvasFindsItsPeak) {
  const std::string p = tpl("b.png", testkit::BUTTON_BLUE);
  FastButtonMatcher m(p, {435, 773});
  ASSERT_TRUE(m.ok());
  struct Case {
    int fw, fh, x, y;
    bool decoy;
  } cases[] = {{540, 960, BX, BY, false}, {540, 960, 0, 0, false},     {540, 960, 435 - BW, 773 - BH, false},
               {315, 560, 7, 729, false}, {870, 1546, 300, 20, false}, {540, 960, BX, BY, true},
               {300, 533, BX, BY, false}, {315, 560, BX, BY, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fw) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
    cv::Mat f = frame_with(c.fw, c.fh, testkit::BUTTON_BLUE, 3, c.x, c.y);
    // A button of the same shape with other glyphs, higher up.
    if (c.decoy)
      testkit::draw_button(f, testkit::scaled_rect(BX + 40, 200, BW, BH, 435, 773, c.fw, c.fh), testkit::BUTTON_BLUE,
                           1);
    auto [at, best] = full_canvas_peak(f, p, m);
    auto r = m.match(f, 0.8);
    ASSERT_TRUE(r.ok) << " score " << r.score;
    ASSERT_TRUE(r.box);
    const double kx = static_cast<double>(c.fw) / m.canvas_size.first,
                 ky = static_cast<double>(c.fh) / m.canvas_size.second;
    EXPECT_EQ(r.box->left, static_cast<int>(std::nearbyint(at.x * kx)));
    EXPECT_EQ(r.box->top, static_cast<int>(std::nearbyint(at.y * ky)));
    EXPECT_LE(r.score, best + 1e-6);
    EXPECT_GE(r.score, 0.8);
  }
}
