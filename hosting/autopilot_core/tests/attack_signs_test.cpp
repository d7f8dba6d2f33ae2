#include "autopilot/attack_signs.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <set>

#include "common/clock.h"
#include "common/paths.h"
#include "badge_frames.h"
#include "duty_health/diag_files.h"
#include "matcher/red_alert.h"
#include "testing/fake_clock.h"
#include "testing/scoped_env.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace autopilot {
namespace {

using testkit::Color;
namespace fs = std::filesystem;
using test::FLAG_AT;
using test::flag_icon;
using test::map_frame;
using test::TOWER_AT;

// ---- red edge glow ----------------------------------------------------------------

common::Frame edges(int w, int h, bool left, bool right, bool top, bool bottom, Color c = Color(0, 0, 255)) {
  common::Frame f = testkit::blank(w, h, Color(40, 40, 40));
  const int ew = std::max(1, static_cast<int>(0.02 * w));
  const int eh = std::max(1, static_cast<int>(0.015 * h));
  if (left) f(cv::Rect(0, 0, ew, h)).setTo(c);
  if (right) f(cv::Rect(w - ew, 0, ew, h)).setTo(c);
  if (top) f(cv::Rect(0, 0, w, eh)).setTo(c);
  if (bottom) f(cv::Rect(0, h - eh, w, eh)).setTo(c);
  return f;
}

TEST(ScreenRedGlow, Table) {
  // Both sides red over their upper `rows` share only.
  auto partial_sides = [](double share, bool top, bool bottom) {
    common::Frame f = edges(540, 960, false, false, top, bottom);
    const int y1 = static_cast<int>(0.12 * 960);
    const int lh = static_cast<int>(0.88 * 960) - y1;
    const int rows = static_cast<int>(lh * share);
    f(cv::Rect(0, y1, 10, rows)).setTo(Color(0, 0, 255));
    f(cv::Rect(530, y1, 10, rows)).setTo(Color(0, 0, 255));
    return f;
  };
  struct Case {
    const char* what;
    common::Frame frame;
    bool glow;
  };
  cv::Mat grey(960, 540, CV_8UC1, cv::Scalar(255));
  const Case cases[] = {
      {"missing", common::Frame(), false},
      {"grey", grey, false},
      {"19 wide", edges(19, 400, true, true, true, true), false},
      {"19 high", edges(400, 19, true, true, true, true), false},
      {"20 x 20 all red", edges(20, 20, true, true, true, true), true},
      {"all four edges", edges(540, 960, true, true, true, true), true},
      {"sides only", edges(540, 960, true, true, false, false), false},
      {"left and top only", edges(540, 960, true, false, true, false), false},
      {"sides red in four slices", partial_sides(4.0 / 8.0, true, false), false},
      {"sides red in five slices", partial_sides(5.0 / 8.0 + 0.01, false, true), true},
      {"(0,0,119) is no red", edges(540, 960, true, true, true, true, Color(0, 0, 119)), false},
      {"(0,0,120) is red", edges(540, 960, true, true, true, true, Color(0, 0, 120)), true},
      {"(100,60,140) is red", edges(540, 960, true, true, true, true, Color(100, 60, 140)), true},
      {"(30,80,130) is orange", edges(540, 960, true, true, true, true, Color(30, 80, 130)), false},
      {"(90,90,129) leads by 39", edges(540, 960, true, true, true, true, Color(90, 90, 129)), false},
  };
  for (const Case& c : cases) EXPECT_EQ(screen_red_glow(c.frame), c.glow) << c.what;
}

// The shares at exactly their thresholds: a side strip of 0.4 and an end
// strip of 0.25 pass, a slice of 0.25 does not count.
TEST(ScreenRedGlow, SharesAtTheirBounds) {
  const cv::Scalar red(0, 0, 255);
  struct Case {
    const char* what;
    common::Frame frame;
    bool glow;
  };
  // 540 x 960: side strips of 10 columns over rows 115..843, ends of 14 rows over columns 108..431.
  common::Frame sides_at_04 = testkit::blank(540, 960, Color(40, 40, 40));
  sides_at_04(cv::Rect(0, 115, 4, 729)).setTo(red);
  sides_at_04(cv::Rect(530, 115, 4, 729)).setTo(red);
  sides_at_04(cv::Rect(108, 0, 324, 14)).setTo(red);
  common::Frame top_at_025 = testkit::blank(540, 960, Color(40, 40, 40));
  top_at_025(cv::Rect(0, 115, 10, 729)).setTo(red);
  top_at_025(cv::Rect(530, 115, 10, 729)).setTo(red);
  top_at_025(cv::Rect(108, 0, 81, 14)).setTo(red);
  // 200 x 960: side strips of 4 columns; slices 0-4 (rows 115..569) one
  // column red, a share of exactly 0.25, slices 5-7 all red.
  common::Frame slices_at_025 = testkit::blank(200, 960, Color(40, 40, 40));
  slices_at_025(cv::Rect(0, 115, 1, 455)).setTo(red);
  slices_at_025(cv::Rect(196, 115, 1, 455)).setTo(red);
  slices_at_025(cv::Rect(0, 570, 4, 274)).setTo(red);
  slices_at_025(cv::Rect(196, 570, 4, 274)).setTo(red);
  slices_at_025(cv::Rect(40, 0, 120, 14)).setTo(red);
  // The same with the left slices all red: the right ones at 0.25 still fail.
  common::Frame right_at_025 = slices_at_025.clone();
  right_at_025(cv::Rect(0, 115, 4, 455)).setTo(red);
  const Case cases[] = {
      {"side strips at 0.4", sides_at_04, true},
      {"top strip at 0.25", top_at_025, true},
      {"five slices at 0.25", slices_at_025, false},
      {"five right slices at 0.25", right_at_025, false},
  };
  for (const Case& c : cases) EXPECT_EQ(screen_red_glow(c.frame), c.glow) << c.what;
}

TEST(ScreenRedGlow, FourChannelsReadLikeTheirColourPart) {
  cv::Mat bgra;
  cv::cvtColor(edges(540, 960, true, true, true, true), bgra, cv::COLOR_BGR2BGRA);
  EXPECT_TRUE(screen_red_glow(bgra));
}

TEST(RedAlertSeen, TheMiningTestCatchesTheDimFlash) {
  const common::Frame dim = edges(540, 960, true, true, true, true, Color(40, 35, 105));
  // The dim flash is wider than the thin strips in the game; the stand-in
  // frame is thin, so widen it to the alert's bands.
  common::Frame wide = dim.clone();
  testkit::fill(wide, {0.0, 0.0, 0.06, 1.0}, Color(40, 35, 105));
  testkit::fill(wide, {0.94, 0.0, 1.0, 1.0}, Color(40, 35, 105));
  testkit::fill(wide, {0.0, 0.0, 1.0, 0.05}, Color(40, 35, 105));
  EXPECT_FALSE(screen_red_glow(wide));
  EXPECT_TRUE(matcher::red_alert(wide));
  EXPECT_TRUE(red_alert_seen(wide));
  EXPECT_FALSE(red_alert_seen(testkit::blank(540, 960, Color(90, 70, 60))));
}

// ---- badge column and white mask ---------------------------------------------------

TEST(BadgeRegion, Sizes) {
  EXPECT_EQ(_badge_region(testkit::blank(540, 960)), (PixelBox{432, 96, 540, 787}));
  EXPECT_EQ(_badge_region(testkit::blank(720, 1280)), (PixelBox{576, 128, 720, 1049}));
}

// A one-row picture of grey pixels of these values.
cv::Mat greys(const std::vector<int>& values) {
  cv::Mat m(1, static_cast<int>(values.size()), CV_8UC3);
  for (size_t i = 0; i < values.size(); ++i) m.at<cv::Vec3b>(0, static_cast<int>(i)) = cv::Vec3b::all(values[i]);
  return m;
}

TEST(WhiteMask, ThresholdFollowsThePicture) {
  // Saturated pixels only: threshold 215, nothing white.
  cv::Mat blue(4, 4, CV_8UC3, cv::Scalar(255, 0, 0));
  EXPECT_EQ(cv::countNonZero(_white_mask(blue)), 0);

  struct Case {
    const char* what;
    std::vector<int> values;
    int probe_white;
    int probe_dark;
  };
  std::vector<int> p150(99, 150), p255(99, 255), p100(99, 100);
  const Case cases[] = {
      // 99th percentile 150: threshold 129.0; a pixel equal to it is not white.
      {"percentile 150", p150, 130, 129},
      // 255: threshold capped at 215, not 219.3.
      {"percentile 255", p255, 216, 215},
      // 100: threshold raised to 120, not 86.
      {"percentile 100", p100, 121, 120},
  };
  for (const Case& c : cases) {
    std::vector<int> v = c.values;
    v.push_back(c.probe_white);
    v.push_back(c.probe_dark);
    const cv::Mat mask = _white_mask(greys(v));
    EXPECT_EQ(mask.type(), CV_32F) << c.what;
    EXPECT_EQ(mask.at<float>(0, static_cast<int>(v.size()) - 2), 1.0f) << c.what;
    EXPECT_EQ(mask.at<float>(0, static_cast<int>(v.size()) - 1), 0.0f) << c.what;
  }
  // Two values: the percentile interpolates linearly, 100 + 0.99 * 100 = 199,
  // so the threshold is 171.14.
  const cv::Mat two = _white_mask(greys({100, 200, 171, 172}));
  EXPECT_EQ(two.at<float>(0, 2), 0.0f);
  EXPECT_EQ(two.at<float>(0, 3), 1.0f);
}

// ---- badges on synthetic frames ----------------------------------------------------

class Badges : public ::testing::Test {
 protected:
  void write(const std::string& name, const cv::Mat& img) { ASSERT_TRUE(templates_.write(name, img)); }
  static common::Frame with_both() { return test::badge_frame(); }
  test::ShieldTemplates templates_;
};

TEST_F(Badges, GlyphFindsTheTowerBelowTheFlag) {
  const auto hit = _find_tower(with_both());
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->x * 540, TOWER_AT.x, 2);
  EXPECT_NEAR(hit->y * 960, TOWER_AT.y, 2);
  EXPECT_GE(hit->score, SHIELD_GLYPH_SCORE);
  EXPECT_TRUE(incoming_badge_candidate(with_both()));
}

TEST_F(Badges, ADarkenedFrameStillShowsTheWhiteTower) {
  common::Frame dark;
  with_both().convertTo(dark, -1, 0.6);
  const PixelBox b = _badge_region(dark);
  const cv::Mat column = dark(cv::Range(b.y1, b.y2), cv::Range(b.x1, b.x2));
  // The glyph itself decides, not the icon template behind it.
  const GlyphMatch m = _glyph_match(_white_mask(column), TOWER_GLYPH);
  EXPECT_GE(m.score, SHIELD_GLYPH_SCORE);
  EXPECT_NEAR(b.y1 + m.cy, TOWER_AT.y, 2);
  const auto hit = _find_tower(dark);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->y * 960, TOWER_AT.y, 2);
}

TEST_F(Badges, NoTowerNoHit) {
  common::Frame flag_only = map_frame();
  flag_icon(flag_only, FLAG_AT);
  EXPECT_FALSE(_find_tower(flag_only));
  EXPECT_FALSE(_find_tower(map_frame()));
  EXPECT_FALSE(_find_tower(common::Frame()));
  EXPECT_FALSE(incoming_badge_candidate(common::Frame()));
  EXPECT_FALSE(incoming_badge(common::Frame(), {{"00:05:07", 0.9, 0.45}}));
  // A picture too small to hold the badge column fails the colour conversion,
  // and the error reaches the caller.
  EXPECT_ANY_THROW(_find_tower(testkit::blank(40, 1)));
}

TEST_F(Badges, MissingTemplatesFindNothing) {
  testkit::TempDir empty;
  detail::set_shield_assets_dir(empty.path());
  EXPECT_FALSE(_find_tower(with_both()));
  EXPECT_EQ(_glyph_match(_white_mask(with_both()), TOWER_GLYPH), GlyphMatch{});
  EXPECT_FALSE(_glyph(TOWER_GLYPH));
}

TEST_F(Badges, GlyphMatchEdges) {
  EXPECT_EQ(_glyph_match(cv::Mat(), TOWER_GLYPH), GlyphMatch{});
  // Every scale of the 40-pixel glyph is larger than this mask.
  EXPECT_EQ(_glyph_match(cv::Mat(20, 20, CV_32F, cv::Scalar(0.0f)), TOWER_GLYPH), GlyphMatch{});
  // Fewer than 10 white pixels: no scales.
  cv::Mat speck(20, 20, CV_8UC3, cv::Scalar(160, 60, 30));
  speck(cv::Rect(5, 5, 3, 3)).setTo(cv::Scalar(255, 255, 255));
  write("speck.png", speck);
  EXPECT_TRUE(_glyph_scaled("speck.png").empty());
  EXPECT_EQ(_glyph_scaled(TOWER_GLYPH).size(), 6u);
}

TEST_F(Badges, GlyphCentreIsTheCornerPlusHalfTheTemplate) {
  // A 15 x 15 figure whose best placement starts at (3, 7).
  cv::Mat glyph(15, 15, CV_8UC3, cv::Scalar(160, 60, 30));
  cv::rectangle(glyph, cv::Rect(2, 2, 6, 11), cv::Scalar(255, 255, 255), -1);
  cv::rectangle(glyph, cv::Rect(8, 2, 5, 4), cv::Scalar(255, 255, 255), -1);
  write("corner.png", glyph);
  cv::Mat area(40, 40, CV_8UC3, cv::Scalar(160, 60, 30));
  glyph.copyTo(area(cv::Rect(3, 7, 15, 15)));
  const GlyphMatch m = _glyph_match(_white_mask(area), "corner.png");
  EXPECT_NEAR(m.score, 1.0, 1e-4);
  EXPECT_EQ(m.cx, 10);
  EXPECT_EQ(m.cy, 14);
}

TEST_F(Badges, CountdownBelowTheTower) {
  const common::Frame f = with_both();
  const auto hit = _find_tower(f);
  ASSERT_TRUE(hit);
  const double x = hit->x;
  const double y = hit->y;
  struct Case {
    const char* what;
    common::OcrLines lines;
    std::optional<long long> seconds;
  };
  const Case cases[] = {
      {"plain", {{"00:05:07", x + 0.02, y + 0.05}}, 307},
      {"one hour digit", {{"1:02:03", x, y + 0.05}}, 3723},
      {"full-width colons", {{"01：02：03", x, y + 0.05}}, 3723},
      {"spaced", {{"0 1 : 2 0 : 0 0", x, y + 0.05}}, 4800},
      {"largest", {{"99:59:59", x, y + 0.05}}, 99 * 3600 + 59 * 60 + 59},
      {"minutes over 59", {{"01:60:00", x, y + 0.05}}, std::nullopt},
      {"three hour digits", {{"123:00:00", x, y + 0.05}}, std::nullopt},
      {"no hours", {{"05:07", x, y + 0.05}}, std::nullopt},
      {"trailing text", {{"01:02:03秒", x, y + 0.05}}, std::nullopt},
      {"too low", {{"00:05:07", x, y + 0.1}}, std::nullopt},
      {"too far aside", {{"00:05:07", x + 0.08, y + 0.05}}, std::nullopt},
      {"above", {{"00:05:07", x, y - 0.05}}, std::nullopt},
      {"first qualifying wins", {{"oops", x, y + 0.05}, {"00:00:09", x, y + 0.05}, {"00:00:08", x, y + 0.05}}, 9},
      {"no lines", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto b = incoming_badge(f, c.lines);
    if (!c.seconds) {
      EXPECT_FALSE(b) << c.what;
      continue;
    }
    ASSERT_TRUE(b) << c.what;
    EXPECT_EQ(*b, (BadgeReading{x, y, *c.seconds})) << c.what;
  }
}

// ---- the two stages' decisions ----------------------------------------------------

TEST(TowerStages, GlyphStage) {
  struct Case {
    GlyphMatch tower, flag;
    bool decides;
  };
  const Case cases[] = {
      {{0.75, 0, 200}, {0.70, 0, 203}, false},  // ambiguous: the template decides
      {{0.75, 0, 200}, {0.70, 0, 150}, true},  {{0.75, 0, 200}, {0.63, 0, 200}, true},  // 0.63 is not above 0.75 - 0.12
      {{0.60, 0, 200}, {0.0, 0, 0}, true},     {{0.59, 0, 200}, {0.0, 0, 0}, false},
      {{0.75, 0, 200}, {0.70, 0, 212}, true},  // 12 pixels is another row
  };
  for (const Case& c : cases)
    EXPECT_EQ(_glyph_stage_decides(c.tower, c.flag), c.decides) << c.tower.score << " " << c.flag.cy;
}

TEST(TowerStages, TemplateStage) {
  auto hit = [](bool ok, double score, double cy) {
    matcher::MatchResult r;
    r.ok = ok;
    r.score = score;
    r.cy = cy;
    return r;
  };
  EXPECT_FALSE(_template_stage_keeps(hit(false, 0.8, 300), hit(false, 0, 0)));
  EXPECT_TRUE(_template_stage_keeps(hit(true, 0.8, 300), hit(false, 0.9, 300)));
  EXPECT_FALSE(_template_stage_keeps(hit(true, 0.8, 300), hit(true, 0.8, 311)));
  EXPECT_TRUE(_template_stage_keeps(hit(true, 0.8, 300), hit(true, 0.8, 312)));
  EXPECT_TRUE(_template_stage_keeps(hit(true, 0.8, 300), hit(true, 0.79, 300)));
}

// While the red alert shows, the icon templates need only 0.65; else 0.82.
// The mining test's dim flash counts as an alert too.
TEST(TowerStages, TheIconThresholdDropsWhileTheAlertShows) {
  common::Frame dim = edges(540, 960, true, true, true, true, Color(40, 35, 105));
  testkit::fill(dim, {0.0, 0.0, 0.06, 1.0}, Color(40, 35, 105));
  testkit::fill(dim, {0.94, 0.0, 1.0, 1.0}, Color(40, 35, 105));
  testkit::fill(dim, {0.0, 0.0, 1.0, 0.05}, Color(40, 35, 105));
  ASSERT_FALSE(screen_red_glow(dim));
  EXPECT_DOUBLE_EQ(_tower_score_threshold(map_frame()), 0.82);
  EXPECT_DOUBLE_EQ(_tower_score_threshold(edges(540, 960, true, true, true, true)), 0.65);
  EXPECT_DOUBLE_EQ(_tower_score_threshold(dim), 0.65);
}

// ---- badge-miss captures ------------------------------------------------------------

class BadgeMiss : public ::testing::Test {
 protected:
  void SetUp() override { detail::reset_badge_misses(); }
  void TearDown() override {
    detail::set_miss_writer({});
    detail::reset_badge_misses();
  }
  std::vector<fs::path> pictures() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home_.path() / "VexoAssistant" / "logs" / "shield_miss", ec))
      out.push_back(e.path());
    return out;
  }
  fs::path folder() const { return home_.path() / "VexoAssistant" / "logs" / "shield_miss"; }
  // A file of `bytes` in the capture folder, last written `ago` seconds
  // before the clock's now.
  fs::path put(const std::string& name, double ago, std::uintmax_t bytes = 1) const {
    fs::create_directories(folder());
    const fs::path p = folder() / name;
    std::ofstream(p, std::ios::binary) << 'x';
    fs::resize_file(p, bytes);
    const auto when =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(common::now() - ago)));
    fs::last_write_time(p, std::chrono::file_clock::from_sys(when));
    return p;
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& p : pictures()) out.insert(p.filename().string());
    return out;
  }
  testkit::TempDir home_;
  testkit::ScopedEnv env_{"LOCALAPPDATA", home_.path().string()};
  testkit::ScopedFakeClock clock_;
  std::vector<std::string> logs_;
  std::function<void(const std::string&)> log_ = [this](const std::string& m) { logs_.push_back(m); };
};

TEST_F(BadgeMiss, NoAlertNoCapture) {
  log_badge_miss(map_frame(), "w1", log_);
  EXPECT_TRUE(logs_.empty());
  EXPECT_TRUE(pictures().empty());
}

TEST_F(BadgeMiss, OncePerKeyEveryTenMinutes) {
  const common::Frame glow = edges(540, 960, true, true, true, true);
  log_badge_miss(glow, "w1", log_);
  ASSERT_EQ(logs_.size(), 1u);
  ASSERT_EQ(pictures().size(), 1u);
  EXPECT_EQ(logs_[0],
            "自动开罩：屏幕红光闪烁但没认出来袭徽标(塔图标最高分 0.00)，截图已存 " + common::path_utf8(pictures()[0]));
  // Another window in the same second keeps its own file.
  log_badge_miss(glow, "w2", log_);
  EXPECT_EQ(logs_.size(), 2u);
  EXPECT_EQ(pictures().size(), 2u);
  clock_->advance(599);
  log_badge_miss(glow, "w1", log_);
  EXPECT_EQ(logs_.size(), 2u);
  clock_->advance(1);
  log_badge_miss(glow, "w1", log_);
  EXPECT_EQ(logs_.size(), 3u);
  EXPECT_EQ(pictures().size(), 3u);
}

// A capture is named by its local time and then prunes its folder: the 60
// newest pictures of the last 14 days stay; files of other kinds are left.
TEST_F(BadgeMiss, ACaptureKeepsSixtyPicturesOfTwoWeeksAndLeavesOtherFiles) {
  for (int i = 1; i <= 60; ++i) put("old_" + std::to_string(i) + ".png", 3600.0 * i);
  put("notes.txt", 20 * 86400.0);
  const common::Frame glow = edges(540, 960, true, true, true, true);
  log_badge_miss(glow, "w1", log_);
  const std::tm tm = common::local_tm(common::now());
  char stamp[32];
  ASSERT_GT(std::strftime(stamp, sizeof stamp, "shield_miss_%Y%m%d_%H%M%S.png", &tm), 0u);
  auto now = names();
  EXPECT_TRUE(now.count(stamp)) << stamp;
  // shield_miss_YYYYMMDD_HHMMSS.png
  const std::string name(stamp);
  const std::string shape = "shield_miss_########_######.png";
  ASSERT_EQ(name.size(), shape.size()) << name;
  for (std::size_t i = 0; i < shape.size(); ++i)
    EXPECT_TRUE(shape[i] == '#' ? std::isdigit(static_cast<unsigned char>(name[i])) != 0 : name[i] == shape[i]) << name;
  EXPECT_EQ(now.size(), 61u);  // 60 pictures and the notes
  EXPECT_FALSE(now.count("old_60.png")) << "the oldest picture stays past sixty";
  EXPECT_TRUE(now.count("old_59.png"));
  EXPECT_TRUE(now.count("notes.txt"));
  // Well under sixty: a picture fourteen days and a little old is gone at
  // the next capture, one a little younger stays.
  for (int i = 3; i <= 12; ++i) fs::remove(folder() / ("old_" + std::to_string(i) + ".png"));
  clock_->advance(600);
  put("old_1.png", 14 * 86400.0 + 60);
  put("old_2.png", 14 * 86400.0 - 60);
  log_badge_miss(glow, "w1", log_);
  now = names();
  EXPECT_FALSE(now.count("old_1.png"));
  EXPECT_TRUE(now.count("old_2.png"));
  EXPECT_TRUE(now.count("old_59.png"));
  EXPECT_EQ(now.size(), 51u);  // 50 pictures and the notes
}

// The pictures may hold 30 MiB together, the newest kept first: with the
// oldest one byte is one too many.
TEST_F(BadgeMiss, ACaptureKeepsThirtyMebibytesOfPictures) {
  const common::Frame glow = edges(540, 960, true, true, true, true);
  for (const std::uintmax_t over : {0, 1}) {
    SCOPED_TRACE(over);
    std::error_code ec;
    fs::remove_all(folder(), ec);
    detail::reset_badge_misses();
    log_badge_miss(glow, "w1", log_);
    ASSERT_EQ(pictures().size(), 1u);
    const std::uintmax_t one = fs::file_size(pictures()[0]);
    put("big.png", 300, 31457280 - 2 * one - 1 + over);
    put("small.png", 3600);
    clock_->advance(600);
    log_badge_miss(glow, "w1", log_);
    const auto now = names();
    EXPECT_EQ(now.size(), over ? 3u : 4u);
    EXPECT_TRUE(now.count("big.png"));
    EXPECT_EQ(now.count("small.png"), over ? 0u : 1u);
    clock_->advance(600);
  }
}

TEST_F(BadgeMiss, AFailedWriteSaysSoAndStillWaits) {
  detail::set_miss_writer([](const fs::path&, const cv::Mat&) { return false; });
  const common::Frame glow = edges(540, 960, true, true, true, true);
  log_badge_miss(glow, "w1", log_);
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_NE(logs_[0].find("截图保存失败"), std::string::npos) << logs_[0];
  EXPECT_EQ(logs_[0].find("截图已存"), std::string::npos);
  detail::set_miss_writer({});
  clock_->advance(100);
  log_badge_miss(glow, "w1", log_);
  EXPECT_EQ(logs_.size(), 1u);
}

}  // namespace
}  // namespace autopilot
