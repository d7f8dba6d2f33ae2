#include "matcher/template_matcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "matcher/assets.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace {

// A small icon with enough structure that only its own place correlates well.
cv::Mat make_icon(int w, int h) {
  cv::Mat icon(h, w, CV_8UC3, cv::Scalar(40, 40, 40));
  cv::rectangle(icon, cv::Rect(w / 6, h / 6, w / 3, h / 2), cv::Scalar(30, 200, 240), -1);
  cv::circle(icon, cv::Point(w * 2 / 3, h / 2), std::max(2, w / 6), cv::Scalar(200, 60, 20), -1);
  cv::line(icon, cv::Point(0, h - 2), cv::Point(w - 1, h / 3), cv::Scalar(250, 250, 250), 2);
  return icon;
}

// A busy background so that flat areas never win.
cv::Mat make_frame(int w, int h) {
  cv::Mat f = testkit::blank(w, h, cv::Scalar(90, 110, 70));
  testkit::noise(f, 30, 11);
  return f;
}

void paste(cv::Mat& frame, const cv::Mat& icon, cv::Point at, double scale) {
  cv::Mat scaled;
  cv::resize(icon, scaled, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
  scaled.copyTo(frame(cv::Rect(at, scaled.size())));
}

class MatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    icon_ = make_icon(36, 30);
    path_ = (dir_.path() / "icon.png").string();
    ASSERT_TRUE(cv::imwrite(path_, icon_));
  }
  testkit::TempDir dir_;
  cv::Mat icon_;
  std::string path_;
};

TEST_F(MatcherTest, MissingOrBrokenTemplateIsNotOkAndFindsNothing) {
  matcher::TemplateMatcher missing((dir_.path() / "nope.png").string());
  EXPECT_FALSE(missing.ok());
  const cv::Mat frame = make_frame(540, 960);
  const auto r = missing.match_in_region(frame, 0, 0, 540, 960, 0.0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.score, 0.0);
  EXPECT_FALSE(r.box.has_value());

  const auto broken = (dir_.path() / "broken.png").string();
  { std::ofstream(broken) << "not a picture"; }
  EXPECT_FALSE(matcher::NormalizedTemplateMatcher(broken, 540).ok());
  EXPECT_FALSE(matcher::ViewportTemplateMatcher(broken, cv::Size(540, 960)).supports(540, 960));
}

TEST_F(MatcherTest, FindsTheIconAtSeveralScalesInFramePixels) {
  matcher::TemplateMatcher m(path_, 0.75, 1.35, 13);
  ASSERT_TRUE(m.ok());
  for (double scale : {0.8, 1.0, 1.25}) {
    cv::Mat frame = make_frame(540, 960);
    paste(frame, icon_, cv::Point(300, 500), scale);
    const auto r = m.match_in_region(frame, 250, 450, 420, 620, 0.8);
    EXPECT_TRUE(r.ok) << scale;
    EXPECT_GT(r.score, 0.9) << scale;
    EXPECT_NEAR(r.cx, 300 + icon_.cols * scale / 2, 3.0) << scale;
    EXPECT_NEAR(r.cy, 500 + icon_.rows * scale / 2, 3.0) << scale;
    EXPECT_NEAR(r.scale, scale, 0.06) << scale;
  }
}

TEST_F(MatcherTest, SearchesOnlyTheRegionAndReportsBelowThreshold) {
  matcher::TemplateMatcher m(path_, 1.0, 1.0, 1);
  cv::Mat frame = make_frame(540, 960);
  paste(frame, icon_, cv::Point(40, 40), 1.0);
  const auto far = m.match_in_region(frame, 300, 300, 500, 500, 0.8);
  EXPECT_FALSE(far.ok);
  EXPECT_LT(far.score, 0.8);
  // Threshold 0 still gives the best score.
  const auto zero = m.match_in_region(frame, 300, 300, 500, 500, 0.0);
  EXPECT_TRUE(zero.ok);
  EXPECT_EQ(zero.score, far.score);
  // Fractional bounds widen to whole pixels; a box past the frame is clipped.
  const auto edge = m.match_in_region(frame, 39.6, 39.2, 76.1, 70.4, 0.9);
  EXPECT_TRUE(edge.ok);
  EXPECT_FALSE(m.match_in_region(frame, 600, 0, 900, 100, 0.0).box.has_value());
  // A box smaller than the template matches nothing.
  EXPECT_FALSE(m.match_in_region(frame, 40, 40, 60, 60, 0.0).box.has_value());
}

TEST_F(MatcherTest, NormalizedMatcherScalesByFrameWidth) {
  // Cut at width 270: on a 540-wide frame the icon shows twice as large.
  matcher::NormalizedTemplateMatcher m(path_, 270, 0.9, 1.1, 3);
  cv::Mat frame = make_frame(540, 960);
  paste(frame, icon_, cv::Point(100, 700), 2.0);
  const auto r = m.match_in_region(frame, 0, 600, 540, 960, 0.85);
  EXPECT_TRUE(r.ok);
  EXPECT_NEAR(r.scale, 2.0, 1e-9);
  EXPECT_NEAR(r.cx, 100 + icon_.cols, 2.0);
  // The plain matcher with the same steps cannot reach that size.
  matcher::TemplateMatcher plain(path_, 0.9, 1.1, 3);
  EXPECT_FALSE(plain.match_in_region(frame, 0, 600, 540, 960, 0.85).ok);
}

TEST_F(MatcherTest, ViewportMatcherChecksAspectAndSearchesWholeFrame) {
  matcher::ViewportTemplateMatcher m(path_, cv::Size(270, 480));
  EXPECT_TRUE(m.supports(540, 960));
  EXPECT_FALSE(m.supports(960, 540));
  EXPECT_FALSE(m.supports(0, 0));
  cv::Mat frame = make_frame(540, 960);
  paste(frame, icon_, cv::Point(420, 80), 2.0);
  const auto r = m.match(frame, 0.85);
  EXPECT_TRUE(r.ok);
  EXPECT_NEAR(r.cy, 80 + icon_.rows, 3.0);
  EXPECT_FALSE(m.match(make_frame(960, 540), 0.0).ok);
}

TEST_F(MatcherTest, SharedMatchersAreKeyedByEverySetting) {
  auto a = matcher::NormalizedTemplateMatcher::shared(path_, 400, 0.8, 1.2, 5);
  auto b = matcher::NormalizedTemplateMatcher::shared(path_, 400, 0.8, 1.2, 5);
  auto c = matcher::NormalizedTemplateMatcher::shared(path_, 440, 0.8, 1.2, 5);
  auto d = matcher::NormalizedTemplateMatcher::shared(path_, 400, 0.8, 1.2, 7);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a, d);
  EXPECT_NE(matcher::TemplateMatcher::shared(path_, 0.8, 1.2, 5), matcher::TemplateMatcher::shared(path_, 0.8, 1.3, 5));
  // A matcher of a missing file is kept like any other: a file that appears
  // later is not read while the process runs.
  for (int kind = 0; kind < 2; ++kind) {
    const auto later = (dir_.path() / ("later" + std::to_string(kind) + ".png")).string();
    auto get = [&]() -> std::shared_ptr<matcher::TemplateMatcher> {
      if (kind == 0) return matcher::TemplateMatcher::shared(later);
      return matcher::NormalizedTemplateMatcher::shared(later, 400, 0.8, 1.2, 5);
    };
    const auto missing = get();
    EXPECT_FALSE(missing->ok());
    ASSERT_TRUE(cv::imwrite(later, icon_));
    EXPECT_EQ(get(), missing);
    EXPECT_FALSE(get()->ok());
  }
}

TEST_F(MatcherTest, ReplacedTemplateDropsPreparedScales) {
  matcher::TemplateMatcher m(path_, 1.0, 1.0, 1);
  cv::Mat frame = make_frame(540, 960);
  paste(frame, icon_, cv::Point(200, 200), 1.0);
  ASSERT_TRUE(m.match_in_region(frame, 150, 150, 300, 300, 0.9).ok);
  const int top_h = 12;
  m.set_template(icon_(cv::Rect(0, 0, icon_.cols, top_h)).clone());
  EXPECT_EQ(m.base_h(), top_h);
  const auto head = m.match_in_region(frame, 150, 150, 300, 300, 0.9);
  ASSERT_TRUE(head.ok);
  ASSERT_TRUE(head.box.has_value());
  EXPECT_EQ(head.box->height, top_h);
  EXPECT_NEAR(head.cy, 200 + top_h / 2.0, 1.0);
}

TEST_F(MatcherTest, AcceptsGreyAndFourChannelFrames) {
  matcher::TemplateMatcher m(path_, 1.0, 1.0, 1);
  cv::Mat frame = make_frame(200, 200);
  paste(frame, icon_, cv::Point(50, 60), 1.0);
  cv::Mat bgra;
  cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
  EXPECT_TRUE(m.match_in_region(bgra, 0, 0, 200, 200, 0.9).ok);
  EXPECT_FALSE(m.match_in_region(cv::Mat(), 0, 0, 200, 200, 0.0).ok);
}

}  // namespace

namespace {

TEST_F(MatcherTest, OneSharedMatcherServesSeveralThreads) {
  auto m = matcher::NormalizedTemplateMatcher::shared(path_, 540, 0.9, 1.1, 3);
  cv::Mat frame = make_frame(540, 960);
  paste(frame, icon_, cv::Point(100, 100), 1.0);
  std::atomic<int> found{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 3; ++i) found += m->match_in_region(frame, 50, 50, 250, 250, 0.9).ok ? 1 : 0;
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(found.load(), 12);
}

}  // namespace

namespace {

TEST_F(MatcherTest, BoundsFarOutsideTheFrameAreClippedNotOverflowed) {
  matcher::TemplateMatcher m(path_, 1.0, 1.0, 1);
  cv::Mat frame = make_frame(200, 200);
  paste(frame, icon_, cv::Point(50, 60), 1.0);
  const auto r = m.match_in_region(frame, -1e300, -1e300, 1e300, 1e300, 0.9);
  EXPECT_TRUE(r.ok);
  EXPECT_NEAR(r.cx, 50 + icon_.cols / 2.0, 1.0);
  EXPECT_FALSE(m.match_in_region(frame, std::nan(""), 0, 200, 200, 0.0).box.has_value());
}

TEST_F(MatcherTest, EachFrameSizeGetsItsOwnScales) {
  // Plans are kept per frame size; going back to a size seen before must not
  // reuse the scales of another.
  matcher::NormalizedTemplateMatcher m(path_, 300, 1.0, 1.0, 1);
  for (int width : {300, 360, 420, 480, 540, 600, 300, 600}) {
    cv::Mat frame = make_frame(width, 700);
    const double k = width / 300.0;
    paste(frame, icon_, cv::Point(20, 30), k);
    const auto r = m.match_in_region(frame, 0, 0, width, 300, 0.9);
    ASSERT_TRUE(r.box.has_value()) << width;
    EXPECT_TRUE(r.ok) << width;
    EXPECT_EQ(r.box->width, static_cast<int>(std::lround(icon_.cols * k))) << width;
  }
}

TEST_F(MatcherTest, FrameScaledMatcherStretchesEachAxisAndSkipsTinySizes) {
  // Cut on a 270x480 picture; a 540x720 frame shows it twice as wide and 1.5 times as high.
  const std::vector<double> factors = {1.0, 0.9, 1.1};
  matcher::FrameScaledTemplateMatcher m(path_, cv::Size(270, 480), factors, 8);
  cv::Mat frame = make_frame(540, 720);
  cv::Mat stretched;
  cv::resize(icon_, stretched, cv::Size(icon_.cols * 2, icon_.rows * 3 / 2));
  stretched.copyTo(frame(cv::Rect(cv::Point(100, 200), stretched.size())));
  const auto r = m.match_in_region(frame, 50, 150, 300, 350, 0.85);
  ASSERT_TRUE(r.ok) << r.score;
  ASSERT_TRUE(r.box.has_value());
  EXPECT_EQ(r.box->width, icon_.cols * 2);
  EXPECT_EQ(r.box->height, icon_.rows * 3 / 2);
  EXPECT_EQ(r.scale, 1.0);
  EXPECT_NEAR(r.cx, 100 + icon_.cols, 1.0);
  // Half pixels round to even: 30 * 117 / 540 = 6.5 -> 6 rows, below a minimum of 7.
  matcher::FrameScaledTemplateMatcher half(path_, cv::Size(540, 540), {1.0}, 7);
  EXPECT_FALSE(half.match_in_region(make_frame(117, 117), 0, 0, 117, 117, 0.0).box.has_value());
  // 36 * 90 / 540 = 6 columns, 30 * 90 / 540 = 5 rows: tried with a minimum of 5, not of 6.
  matcher::FrameScaledTemplateMatcher five(path_, cv::Size(540, 540), {1.0}, 5);
  matcher::FrameScaledTemplateMatcher six(path_, cv::Size(540, 540), {1.0}, 6);
  EXPECT_TRUE(five.match_in_region(make_frame(90, 90), 0, 0, 90, 90, 0.0).box.has_value());
  EXPECT_FALSE(six.match_in_region(make_frame(90, 90), 0, 0, 90, 90, 0.0).box.has_value());
  // Shared per path, reference size, factors and minimum side.
  using FS = matcher::FrameScaledTemplateMatcher;
  EXPECT_EQ(FS::shared(path_, {270, 480}, factors, 8), FS::shared(path_, {270, 480}, factors, 8));
  EXPECT_NE(FS::shared(path_, {270, 480}, factors, 8), FS::shared(path_, {270, 481}, factors, 8));
  EXPECT_NE(FS::shared(path_, {270, 480}, factors, 8), FS::shared(path_, {270, 480}, {1.0, 0.9}, 8));
  EXPECT_NE(FS::shared(path_, {270, 480}, factors, 8), FS::shared(path_, {270, 480}, factors, 9));
}

TEST(AssetsDirTest, IsTheFolderBesideTheMatcherLibrary) {
  // Looked up from another working folder, so a fallback to it would show.
  testkit::TempDir elsewhere;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path());
  const auto dir = matcher::assets_dir();
  std::filesystem::current_path(before);
  EXPECT_EQ(dir.filename(), "assets");
  bool beside = false;
  for (const auto& e : std::filesystem::directory_iterator(dir.parent_path())) {
    beside = beside || e.path().filename().string().rfind("libmatcher", 0) == 0;
  }
  EXPECT_TRUE(beside) << dir;
}

}  // namespace
