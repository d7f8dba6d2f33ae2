// The coarse-to-fine search against the exhaustive colour search over
// generated frames: same finds, same places, scores a little lower at most.
#include <gtest/gtest.h>

#include <random>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "matcher/detail/exhaustive.h"
#include "matcher/template_matcher.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace {

// Lowest score a hit may have below the exhaustive one.
constexpr double SCORE_MARGIN = 0.04;
// Largest distance of the two centres, frame pixels.
constexpr double PLACE_MARGIN = 2.0;
constexpr double THRESHOLD = 0.8;
// A correlation over a small window and one over the whole region differ in
// their rounding by this much.
constexpr double ROUNDING = 1e-4;

enum class Kind { Structured, Thin, LowContrast, HueOnly };

cv::Scalar bright(std::mt19937& rng) {
  std::uniform_int_distribution<int> c(0, 255);
  return cv::Scalar(c(rng), c(rng), c(rng));
}

cv::Mat structured(cv::Size size, std::mt19937& rng) {
  std::uniform_int_distribution<int> dark(10, 70);
  cv::Mat m(size, CV_8UC3, cv::Scalar(dark(rng), dark(rng), dark(rng)));
  const int w = size.width, h = size.height;
  std::uniform_int_distribution<int> x(0, w - 1), y(0, h - 1);
  for (int i = 0; i < 3; ++i) {
    const cv::Point a(x(rng), y(rng)), b(x(rng), y(rng));
    if (i == 1) {
      cv::circle(m, a, std::max(3, std::min(w, h) / 5), bright(rng), -1);
    } else {
      cv::rectangle(m, a, cv::Point(a.x + w / 3, a.y + h / 3), bright(rng), -1);
    }
    cv::line(m, a, b, bright(rng), 2);
  }
  return m;
}

cv::Mat make_template(Kind kind, std::mt19937& rng) {
  std::uniform_int_distribution<int> side(26, 64);
  switch (kind) {
    case Kind::Structured:
      return structured(cv::Size(side(rng), side(rng)), rng);
    case Kind::Thin: {
      // A strip of narrow blocks (a tab row, a progress bar): a scale step
      // off and its blocks no longer line up.
      std::uniform_int_distribution<int> w(50, 90), h(6, 8);
      cv::Mat m(h(rng), w(rng), CV_8UC3, cv::Scalar(30, 30, 30));
      for (int x = 0; x < m.cols; x += 4) cv::rectangle(m, cv::Rect(x, 1, 2, m.rows - 2), bright(rng), -1);
      return m;
    }
    case Kind::LowContrast: {
      // Shapes a few levels off a mid-grey plate.
      cv::Mat m(side(rng), side(rng), CV_8UC3, cv::Scalar(110, 110, 110));
      cv::rectangle(m, cv::Rect(m.cols / 6, m.rows / 5, m.cols / 3, m.rows / 2), cv::Scalar(128, 128, 128), -1);
      cv::circle(m, cv::Point(m.cols * 2 / 3, m.rows / 2), m.cols / 5, cv::Scalar(94, 94, 94), -1);
      cv::line(m, cv::Point(0, m.rows - 3), cv::Point(m.cols - 1, 2), cv::Scalar(126, 126, 126), 2);
      return m;
    }
    case Kind::HueOnly: {
      // Red and green of one brightness: nothing in grey.
      cv::Mat m(side(rng), side(rng), CV_8UC3, cv::Scalar(0, 0, 200));
      cv::rectangle(m, cv::Rect(m.cols / 5, m.rows / 5, m.cols / 3, m.rows / 2), cv::Scalar(0, 102, 0), -1);
      cv::circle(m, cv::Point(m.cols * 2 / 3, m.rows * 2 / 3), m.cols / 6, cv::Scalar(0, 102, 0), -1);
      return m;
    }
  }
  return {};
}

// The scale settings the callers use; ref_width 0 is the plain matcher.
struct Settings {
  int ref_width;
  double lo, hi;
  int steps;
};
constexpr Settings SETTINGS[] = {{540, 0.55, 1.35, 17}, {450, 0.7, 1.5, 15}, {540, 0.76, 1.32, 9}, {0, 0.8, 1.3, 7}};

struct Trial {
  cv::Mat frame;
  cv::Rect region;
};

// A noisy frame with decoy icons, and the icon at a random in-range factor
// when `with_icon`; the region holds it with random margins.
Trial make_trial(const cv::Mat& templ, const Settings& s, bool with_icon, bool on_step, std::mt19937& rng) {
  std::uniform_int_distribution<int> level(40, 200);
  Trial t;
  t.frame = testkit::blank(540, 960, cv::Scalar(level(rng), level(rng), level(rng)));
  testkit::noise(t.frame, 30, static_cast<unsigned>(rng()));
  std::uniform_int_distribution<int> px(0, 460), py(0, 880);
  for (int i = 0; i < 4; ++i) {
    const cv::Mat decoy = structured(cv::Size(40, 40), rng);
    decoy.copyTo(t.frame(cv::Rect(px(rng), py(rng), decoy.cols, decoy.rows)));
  }
  const double k = s.ref_width > 0 ? 540.0 / s.ref_width : 1.0;
  // A strip a fraction of a step off matches at no scale, so strips are shown
  // at one of the matcher's own scales.
  const int step = std::uniform_int_distribution<int>(0, s.steps - 1)(rng);
  const double f = (on_step ? s.lo + (s.hi - s.lo) * step / (s.steps - 1)
                            : std::uniform_real_distribution<double>(s.lo, s.hi)(rng)) *
                   k;
  cv::Mat shown;
  cv::resize(templ, shown, cv::Size(), f, f, f < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
  const cv::Point at(std::uniform_int_distribution<int>(0, 540 - shown.cols)(rng),
                     std::uniform_int_distribution<int>(0, 960 - shown.rows)(rng));
  if (with_icon) shown.copyTo(t.frame(cv::Rect(at, shown.size())));
  // Room for the largest scale whatever the margins.
  const int big_w = static_cast<int>(templ.cols * s.hi * k) + 2, big_h = static_cast<int>(templ.rows * s.hi * k) + 2;
  std::uniform_int_distribution<int> margin(10, 150);
  t.region = cv::Rect(cv::Point(at.x - margin(rng), at.y - margin(rng)),
                      cv::Point(at.x + std::max(shown.cols, big_w) + margin(rng),
                                at.y + std::max(shown.rows, big_h) + margin(rng))) &
             cv::Rect(0, 0, 540, 960);
  return t;
}

std::unique_ptr<matcher::TemplateMatcher> matcher_for(const std::string& path, const Settings& s) {
  if (s.ref_width > 0)
    return std::make_unique<matcher::NormalizedTemplateMatcher>(path, s.ref_width, s.lo, s.hi, s.steps);
  return std::make_unique<matcher::TemplateMatcher>(path, s.lo, s.hi, s.steps);
}

struct Searched {
  matcher::MatchResult fast, full;
};
Searched both(const matcher::TemplateMatcher& m, const Trial& t) {
  const cv::Rect r = t.region;
  return {m.match_in_region(t.frame, r.x, r.y, r.br().x, r.br().y, THRESHOLD),
          matcher::detail::exhaustive_match_in_region(m, t.frame, r.x, r.y, r.br().x, r.br().y, THRESHOLD)};
}

TEST(CoarseToFineTest, FindsWhatTheExhaustiveSearchFindsWhereItFindsIt) {
  testkit::TempDir dir;
  std::mt19937 rng(20240611);
  const Kind kinds[] = {Kind::Structured, Kind::Structured,  Kind::Structured,
                        Kind::Thin,       Kind::LowContrast, Kind::HueOnly};
  int n = 0;
  for (int round = 0; round < 4; ++round) {
    for (Kind kind : kinds) {
      const Settings& s = SETTINGS[n % 4];
      const cv::Mat templ = make_template(kind, rng);
      const std::string path = (dir.path() / ("t" + std::to_string(n) + ".png")).string();
      ASSERT_TRUE(cv::imwrite(path, templ));
      const auto m = matcher_for(path, s);
      const Trial t = make_trial(templ, s, true, kind == Kind::Thin, rng);
      const auto [fast, full] = both(*m, t);
      SCOPED_TRACE("trial " + std::to_string(n) + " kind " + std::to_string(static_cast<int>(kind)));
      ASSERT_TRUE(full.ok) << "the generated icon must be findable at all: " << full.score;
      EXPECT_TRUE(fast.ok) << fast.score;
      EXPECT_NEAR(fast.cx, full.cx, PLACE_MARGIN);
      EXPECT_NEAR(fast.cy, full.cy, PLACE_MARGIN);
      EXPECT_GE(fast.score, full.score - SCORE_MARGIN) << "factors " << fast.scale << " and " << full.scale;
      // The fast score is a colour score at a place the exhaustive search also saw.
      EXPECT_LE(fast.score, full.score + ROUNDING);
      ++n;
    }
  }
}

TEST(CoarseToFineTest, FramesWithoutTheIconStayBelowTheThreshold) {
  testkit::TempDir dir;
  std::mt19937 rng(77);
  const Kind kinds[] = {Kind::Structured, Kind::Thin, Kind::LowContrast, Kind::HueOnly};
  for (int n = 0; n < 12; ++n) {
    const Settings& s = SETTINGS[n % 4];
    const cv::Mat templ = make_template(kinds[n % 4], rng);
    const std::string path = (dir.path() / ("a" + std::to_string(n) + ".png")).string();
    ASSERT_TRUE(cv::imwrite(path, templ));
    const auto m = matcher_for(path, s);
    const auto [fast, full] = both(*m, make_trial(templ, s, false, false, rng));
    SCOPED_TRACE("absent " + std::to_string(n));
    EXPECT_FALSE(fast.ok) << fast.score;
    EXPECT_LE(fast.score, full.score + ROUNDING);
  }
}

}  // namespace

namespace {

TEST(CoarseToFineTest, AGreyTwinDoesNotHideTheIcon) {
  // The twin is the icon's own grey picture: it wins every grey pass, and
  // only the colour score tells the icon, which grey sees a little worse.
  testkit::TempDir dir;
  std::mt19937 rng(5);
  const cv::Mat templ = structured(cv::Size(44, 40), rng);
  const std::string path = (dir.path() / "icon.png").string();
  ASSERT_TRUE(cv::imwrite(path, templ));
  matcher::TemplateMatcher m(path, 0.8, 1.3, 7);
  cv::Mat frame = testkit::blank(540, 960, cv::Scalar(90, 110, 70));
  testkit::noise(frame, 30, 9);
  cv::Mat grey, twin, worn = templ.clone();
  cv::cvtColor(templ, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(grey, twin, cv::COLOR_GRAY2BGR);
  twin.copyTo(frame(cv::Rect(cv::Point(300, 520), twin.size())));
  testkit::noise(worn, 6, 4);
  worn.copyTo(frame(cv::Rect(cv::Point(120, 200), worn.size())));
  const auto fast = m.match_in_region(frame, 0, 0, 540, 960, THRESHOLD);
  const auto full = matcher::detail::exhaustive_match_in_region(m, frame, 0, 0, 540, 960, THRESHOLD);
  ASSERT_NEAR(full.cx, 120 + templ.cols / 2.0, 1.0);
  EXPECT_NEAR(fast.cx, full.cx, PLACE_MARGIN);
  EXPECT_NEAR(fast.cy, full.cy, PLACE_MARGIN);
  EXPECT_GE(fast.score, full.score - SCORE_MARGIN);
}

}  // namespace
