#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "decimal_comma.h"
#include "warp_finder/teleport.h"

namespace {

using warp_finder::MatchResult;
using warp_finder::Settings;

TEST(TeleportSettings, DefaultsAndChecks) {
  EXPECT_EQ(warp_finder::validate(Settings::object()), warp_finder::defaults());
  EXPECT_EQ(warp_finder::validate(Settings()), warp_finder::defaults());
  Settings in = {{"confirm_wait", "0.2"}, {"timeout", "4"}, {"other", 1}};
  Settings before = in;
  Settings out = warp_finder::validate(in);
  EXPECT_EQ(in, before);
  EXPECT_DOUBLE_EQ(out["confirm_wait"].get<double>(), 0.2);
  EXPECT_DOUBLE_EQ(out["timeout"].get<double>(), 4.0);
  EXPECT_FALSE(out.contains("other"));
  const std::string cw = "确认点前等待须在 0～5 秒内", to = "识别超时须在 0.5～15 秒内";
  struct Case {
    Settings in;
    std::string message;  // empty: accepted
  } cases[] = {
      {{{"confirm_wait", 0}}, ""},
      {{{"confirm_wait", 5}}, ""},
      {{{"confirm_wait", 5.01}}, cw},
      {{{"confirm_wait", -0.01}}, cw},
      {{{"timeout", 0.5}}, ""},
      {{{"timeout", 15}}, ""},
      {{{"timeout", 0.49}}, to},
      {{{"timeout", 15.5}}, to},
      {{{"timeout", "nan"}}, to},
      {{{"confirm_wait", "inf"}}, cw},
      {{{"confirm_wait", 9}, {"timeout", 99}}, cw},
  };
  for (const auto& c : cases) {
    if (c.message.empty()) {
      EXPECT_NO_THROW(warp_finder::validate(c.in)) << c.in.dump();
    } else {
      try {
        warp_finder::validate(c.in);
        ADD_FAILURE() << c.in.dump();
      } catch (const warp_finder::ValueError& e) {
        EXPECT_EQ(e.what(), c.message) << c.in.dump();
      }
    }
  }
  // The conversion fails before any range check.
  EXPECT_THROW(warp_finder::validate({{"confirm_wait", 9}, {"timeout", "abc"}}), warp_finder::ValueError);
  try {
    warp_finder::validate({{"confirm_wait", 9}, {"timeout", "abc"}});
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()), cw);
  }
  EXPECT_THROW(warp_finder::validate({{"timeout", nullptr}}), warp_finder::TypeError);
  Settings d = warp_finder::defaults();
  d["timeout"] = 9.0;
  EXPECT_DOUBLE_EQ(warp_finder::defaults()["timeout"].get<double>(), 3.0);
}

// Qt takes the user's locale for the C library off Windows: a typed "0.2"
// must not read as 0 where the decimal mark is a comma.
TEST(TeleportSettings, TypedNumbersReadTheSameUnderADecimalCommaLocale) {
  autopilot::test::DecimalCommaLocale comma;
  ASSERT_NE(comma.name(), nullptr) << "no decimal-comma locale (the build makes one under VEXO_TEST_LOCALES)";
  Settings out = warp_finder::validate({{"confirm_wait", " 0.25 "}, {"timeout", "1.5e1"}});
  EXPECT_DOUBLE_EQ(out["confirm_wait"].get<double>(), 0.25);
  EXPECT_DOUBLE_EQ(out["timeout"].get<double>(), 15.0);
  EXPECT_DOUBLE_EQ(warp_finder::to_real(Settings("-.5"), "x"), -0.5);
  EXPECT_DOUBLE_EQ(warp_finder::to_real(Settings("+2."), "x"), 2.0);
  // Past the double's range as a float reader reads it.
  EXPECT_TRUE(std::isinf(warp_finder::to_real(Settings("1e400"), "x")));
  EXPECT_EQ(warp_finder::to_real(Settings("-1e-400"), "x"), 0.0);
  // A comma is no decimal mark in these texts.
  EXPECT_THROW(warp_finder::to_real(Settings("0,25"), "x"), warp_finder::ValueError);
}

// A stored wait of any length in either case is the number it spells; the
// range check answers one past the double's range.
TEST(TeleportSettings, AWaitTextOfAnyLengthIsTheNumberItSpells) {
  const std::string zeros(400, '0');
  struct Case {
    std::string text;
    std::optional<double> confirm_wait;  // none: refused
  } cases[] = {
      {"2.5E-1", 0.25},
      {"1E-400", 0.0},
      {"-1E-400", -0.0},
      {"0." + zeros + "1", 0.0},
      {"1" + zeros + "E-400", 1.0},
      {"0." + zeros + "2E401", 2.0},
      {"1E400", std::nullopt},
      {"1" + zeros, std::nullopt},
      {"INF", std::nullopt},
      {"1e", std::nullopt},
      {"0x1", std::nullopt},
  };
  for (const auto& c : cases) {
    const Settings in{{"confirm_wait", c.text}};
    if (c.confirm_wait) {
      EXPECT_EQ(warp_finder::validate(in)["confirm_wait"].get<double>(), *c.confirm_wait) << c.text.substr(0, 30);
    } else {
      EXPECT_THROW(warp_finder::validate(in), warp_finder::ValueError) << c.text.substr(0, 30);
    }
  }
}

TEST(TeleportConfirm, PointRoundsHalvesToEvenAndStaysInside) {
  using P = std::pair<int, int>;
  EXPECT_EQ(warp_finder::confirm_point({100, 50, 400, 700}), (P{300, 482}));
  EXPECT_EQ(warp_finder::confirm_point({0, 0, 435, 773}), (P{218, 478}));
  EXPECT_EQ(warp_finder::confirm_point({0, 0, 401, 10}).first, 200);
  EXPECT_EQ(warp_finder::confirm_point({10, 20, 1, 1}), (P{10, 20}));
}

cv::Mat with_band(int w, int h, cv::Scalar colour, double share = 1.0) {
  cv::Mat f(h, w, CV_8UC3, cv::Scalar(30, 30, 30));
  const int x1 = static_cast<int>(w * 0.34), x2 = static_cast<int>(w * 0.66);
  const int y1 = static_cast<int>(h * 0.592), y2 = static_cast<int>(h * 0.642);
  const int cols = static_cast<int>(std::lround((x2 - x1) * share));
  f(cv::Rect(x1, y1, cols, y2 - y1)).setTo(colour);
  return f;
}

// Each bound of the orange-yellow range counts, the next step past it does not.
TEST(TeleportConfirm, TheOrangeRangeHoldsBothOfItsBounds) {
  struct Case {
    const char* what;
    cv::Scalar bgr;
    bool inside;
  };
  const Case cases[] = {
      {"hue 12", {0, 102, 255}, true},           {"hue 11", {0, 93, 255}, false},
      {"hue 32", {0, 255, 238}, true},           {"hue 33", {0, 255, 229}, false},
      {"saturation 130", {125, 190, 255}, true}, {"saturation 129", {126, 190, 255}, false},
      {"value 150", {0, 90, 150}, true},         {"value 149", {0, 90, 149}, false},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(warp_finder::confirm_orange_ratio(with_band(435, 773, c.bgr)), c.inside ? 1.0 : 0.0) << c.what;
}

TEST(TeleportConfirm, OrangeShareOfTheConfirmBand) {
  const cv::Scalar orange(0, 160, 255);  // hue about 19
  EXPECT_DOUBLE_EQ(warp_finder::confirm_orange_ratio(with_band(435, 773, orange)), 1.0);
  EXPECT_TRUE(warp_finder::is_confirm_dialog_present(with_band(435, 773, orange)));
  EXPECT_DOUBLE_EQ(warp_finder::confirm_orange_ratio(with_band(435, 773, cv::Scalar(255, 0, 0))), 0.0);
  EXPECT_EQ(warp_finder::confirm_orange_ratio(cv::Mat()), 0.0);
  cv::Mat grey(773, 435, CV_8UC1, cv::Scalar(200));
  EXPECT_EQ(warp_finder::confirm_orange_ratio(grey), 0.0);
  for (int h : {9, 12, 14, 17}) EXPECT_EQ(warp_finder::confirm_orange_ratio(cv::Mat(h, 40, CV_8UC3, orange)), 0.0) << h;
  EXPECT_EQ(warp_finder::confirm_orange_ratio(cv::Mat(40, 9, CV_8UC3, orange)), 0.0);
  // 10 x 10: one row (5), columns 3 to 5.
  cv::Mat small(10, 10, CV_8UC3, cv::Scalar(30, 30, 30));
  small(cv::Rect(3, 5, 3, 1)).setTo(orange);
  EXPECT_DOUBLE_EQ(warp_finder::confirm_orange_ratio(small), 1.0);
  // Band of 773 x 435: rows 457..495, columns 147..286 (140 columns); 63 of them is 0.45.
  cv::Mat edge(773, 435, CV_8UC3, cv::Scalar(30, 30, 30));
  edge(cv::Rect(147, 457, 63, 39)).setTo(orange);
  EXPECT_DOUBLE_EQ(warp_finder::confirm_orange_ratio(edge), 0.45);
  EXPECT_TRUE(warp_finder::is_confirm_dialog_present(edge));
  edge(cv::Rect(209, 457, 1, 1)).setTo(cv::Scalar(30, 30, 30));
  EXPECT_FALSE(warp_finder::is_confirm_dialog_present(edge));
}

TEST(TeleportRun, HitPointScalesClampsAndRoundsToEven) {
  using P = std::pair<int, int>;
  auto hit = [](double x, double y) {
    MatchResult r;
    r.ok = true;
    r.cx = x;
    r.cy = y;
    return r;
  };
  EXPECT_EQ(warp_finder::_hit_point({100, 50, 400, 700}, 200, 350, hit(100, 175)), (P{300, 400}));
  EXPECT_EQ(warp_finder::_hit_point({100, 50, 400, 700}, 200, 350, hit(200, 350)), (P{499, 749}));
  EXPECT_EQ(warp_finder::_hit_point({100, 50, 400, 700}, 200, 350, hit(-3, -1)), (P{100, 50}));
  EXPECT_EQ(warp_finder::_hit_point({0, 0, 300, 300}, 200, 200, hit(3, 5)), (P{4, 8}));
}

// One scripted picture: which buttons it shows and whether the dialog is up.
struct Scene {
  std::optional<std::pair<double, double>> move, adv;
  bool dialog = false;
  bool blank = false;   // the grab gives no picture
  bool narrow = false;  // a shape no matcher supports
};

struct World;

// A matcher that answers from the scene the world is showing.
struct ScriptedMatcher : warp_finder::ButtonMatcher {
  World* world;
  bool advanced;
  ScriptedMatcher(World* w, bool adv) : world(w), advanced(adv) {}
  bool ok() const override { return true; }
  bool supports(int width, int height) const override { return width > 20 && height > 20; }
  MatchResult match(const cv::Mat& frame, double conf) const override;
};

struct World {
  std::vector<Scene> scenes;  // the last one stays
  std::size_t shown = 0;
  double t = 100.0;
  double frame_cost = 0.01;
  std::vector<std::string> log;  // taps, events, retries, waits
  std::vector<std::pair<int, int>> taps;
  std::function<bool(double)> stop_when;  // true: wait reports a stop
  bool click_result = true;
  ScriptedMatcher move{this, false}, adv{this, true};
  const Scene& current() const { return scenes[std::min(shown, scenes.size() - 1)]; }

  warp_finder::TeleportIo io() {
    warp_finder::TeleportIo io;
    io.grab = [this]() -> warp_finder::Grabbed {
      t += frame_cost;
      shown = grabs++;
      const Scene& s = current();
      if (s.blank) return {};
      cv::Mat f = s.dialog ? with_band(435, 773, cv::Scalar(0, 160, 255)) : cv::Mat(773, 435, CV_8UC3, cv::Scalar(9));
      if (s.narrow) f = cv::Mat(10, 10, CV_8UC3, cv::Scalar(9));
      return {f, common::Rect{0, 0, 435, 773}};
    };
    io.click = [this](int x, int y, const common::Rect&) {
      taps.emplace_back(x, y);
      log.push_back("tap");
      return click_result;
    };
    io.wait = [this](double s) {
      if (s > 0) log.push_back("wait " + std::to_string(s).substr(0, 5));
      if (stop_when && stop_when(t)) return true;
      t += s;
      return false;
    };
    io.clock = [this] { return t; };
    io.on_event = [this](const std::string& kind, const MatchResult*, std::optional<std::pair<int, int>>) {
      log.push_back("event " + kind);
    };
    io.on_retry = [this](const std::string& stage) { log.push_back("retry " + stage); };
    return io;
  }
  std::size_t grabs = 0;
  std::string run(const Settings& cfg = Settings::object()) { return warp_finder::run(cfg, move, adv, io()); }
  int count(const std::string& what) const { return static_cast<int>(std::count(log.begin(), log.end(), what)); }
};

MatchResult ScriptedMatcher::match(const cv::Mat& frame, double) const {
  if (!supports(frame.cols, frame.rows)) world->log.push_back("match unsupported");
  const Scene& s = world->current();
  const auto& where = advanced ? s.adv : s.move;
  MatchResult r;
  if (!where) return r;
  r.ok = true;
  r.score = 0.9;
  r.cx = where->first;
  r.cy = where->second;
  return r;
}

Scene move_at(double x = 200, double y = 600) { return {std::make_pair(x, y), std::nullopt}; }
Scene adv_at(double x = 220, double y = 500) { return {std::nullopt, std::make_pair(x, y)}; }
Scene dialog() { return {std::nullopt, std::nullopt, true}; }
Scene nothing() { return {}; }

TEST(TeleportRun, ThreeTapsWithTheAdvancedButtonSettledAndTheDialogConfirmed) {
  World w;
  w.scenes = {move_at(), adv_at(), adv_at(), dialog()};
  EXPECT_EQ(w.run(), "ok");
  ASSERT_EQ(w.taps.size(), 3u);
  EXPECT_EQ(w.taps[0], (std::pair<int, int>{200, 600}));
  EXPECT_EQ(w.taps[1], (std::pair<int, int>{220, 500}));
  EXPECT_EQ(w.taps[2], warp_finder::confirm_point({0, 0, 435, 773}));
  // The first sighting alone never taps; the event comes before each tap.
  std::vector<std::string> want = {"event move", "tap",        "wait 0.016", "event advanced",
                                   "tap",        "wait 0.050", "tap",        "event confirm"};
  EXPECT_EQ(w.log, want);
}

TEST(TeleportRun, AMovingButtonIsTappedOnceItStopsOrAtTheSettleLimit) {
  {
    World w;  // moves 0.02 of the height once, then stands
    w.scenes = {move_at(), adv_at(220, 500), adv_at(220, 515.46), adv_at(220, 515.46), dialog()};
    EXPECT_EQ(w.run(), "ok");
    EXPECT_EQ(w.count("wait 0.016"), 2);
    EXPECT_EQ(w.taps[1], (std::pair<int, int>{220, 515}));
  }
  {
    World w;  // moves by just under the tolerance: still
    w.scenes = {move_at(), adv_at(220, 500), adv_at(220, 500 + 0.0119 * 773), dialog()};
    EXPECT_EQ(w.run(), "ok");
    EXPECT_EQ(w.count("wait 0.016"), 1);
  }
  {
    World w;  // keeps moving: tapped once 0.18 s have passed since the first sighting
    w.scenes = {move_at()};
    for (int i = 0; i < 40; ++i) w.scenes.push_back(adv_at(100 + 20 * (i % 2), 500));
    w.scenes.push_back(dialog());
    w.frame_cost = 0.0;
    int passes = 0;
    auto io = w.io();
    auto grab = io.grab;
    io.grab = [&] {
      ++passes;
      return grab();
    };
    EXPECT_EQ(warp_finder::run(Settings::object(), w.move, w.adv, io), "ok");
    // 0.016 s per settle pause: the 12th sighting is the first at or past 0.18 s.
    EXPECT_EQ(w.count("wait 0.016"), 12);
  }
}

TEST(TeleportRun, MissingAdvancedButtonRetapsRelocationEveryIntervalWithoutMovingTheDeadline) {
  World w;
  w.scenes = {move_at()};
  for (int i = 0; i < 1000; ++i) w.scenes.push_back(move_at());
  EXPECT_EQ(w.run(), "timeout_advanced");
  // First tap at t≈100.01; deadline 3 s later; re-taps every 0.18 s or more.
  const int retries = w.count("retry move");
  EXPECT_GE(retries, 15);
  EXPECT_LE(retries, 16);
  EXPECT_EQ(static_cast<int>(w.taps.size()), retries + 1);
  EXPECT_NEAR(w.t, 100.01 + 3.0, 0.011);
}

TEST(TeleportRun, StageThreeRetapsTheAdvancedButtonAndEndsOkWhenItVanishesWithoutADialog) {
  {
    World w;
    w.scenes = {move_at(), adv_at(), adv_at()};
    for (int i = 0; i < 20; ++i) w.scenes.push_back(adv_at());
    for (int i = 0; i < 100; ++i) w.scenes.push_back(nothing());
    w.frame_cost = 0.02;
    EXPECT_EQ(w.run(), "ok");
    EXPECT_GE(w.count("retry advanced"), 1);
    EXPECT_EQ(w.count("event no_confirm"), 1);
    EXPECT_EQ(w.count("event confirm"), 0);
  }
  {
    // A sighting during the grace starts it over.
    World w;
    w.frame_cost = 0.05;
    w.scenes = {move_at(), adv_at(),  adv_at(),  nothing(), nothing(), nothing(),
                nothing(), nothing(), nothing(), adv_at(),  nothing()};
    EXPECT_EQ(w.run(), "ok");
    // vanished first at about the 4th stage-3 frame, seen again, so the run lasts past one grace.
    EXPECT_GT(w.t, 100.0 + 0.05 * 10 + 0.35);
  }
  {
    World w;  // the advanced button never goes and no dialog comes
    w.scenes = {move_at(), adv_at(), adv_at()};
    w.frame_cost = 0.02;
    EXPECT_EQ(w.run({{"timeout", 1.0}}), "timeout_confirm");
  }
}

TEST(TeleportRun, EveryOrderlyEnd) {
  {
    World w;
    w.scenes = {nothing()};
    EXPECT_EQ(w.run({{"timeout", 0.5}}), "timeout_move");
    EXPECT_TRUE(w.taps.empty());
  }
  {
    World w;
    Scene blank;
    blank.blank = true;
    w.scenes = {blank};
    EXPECT_EQ(w.run({{"timeout", 0.5}}), "timeout_move");
    EXPECT_GE(w.count("wait 0.020"), 15);
  }
  {
    World w;
    Scene narrow;
    narrow.narrow = true;
    w.scenes = {narrow};
    EXPECT_EQ(w.run(), "bad_aspect");
    EXPECT_EQ(w.count("event bad_aspect"), 1);
    EXPECT_TRUE(w.taps.empty());
  }
  {
    World w;
    Scene narrow;
    narrow.narrow = true;
    w.scenes = {move_at(), narrow};
    EXPECT_EQ(w.run(), "bad_aspect");
    EXPECT_EQ(w.taps.size(), 1u);
  }
  {
    World w;
    w.scenes = {move_at()};
    w.click_result = false;
    EXPECT_EQ(w.run(), "click_failed");
    EXPECT_EQ(w.taps.size(), 1u);
  }
  {
    World w;
    w.scenes = {move_at()};
    EXPECT_THROW(w.run({{"timeout", 99}}), warp_finder::ValueError);
    EXPECT_EQ(w.grabs, 0u);
  }
}

TEST(TeleportRun, AStopAtAnyPointSendsNoFurtherTap) {
  // Stop after each possible number of taps: no tap may follow the stop.
  for (double stop_at : {100.0, 100.01, 100.03, 100.05, 100.07}) {
    World w;
    w.scenes = {move_at(), adv_at(), adv_at(), nothing(), nothing(), dialog()};
    bool stopped = false;
    std::size_t taps_at_stop = 0;
    w.stop_when = [&](double t) {
      if (!stopped && t >= stop_at) {
        stopped = true;
        taps_at_stop = w.taps.size();
      }
      return stopped;
    };
    EXPECT_EQ(w.run(), "cancelled") << stop_at;
    EXPECT_EQ(w.taps.size(), taps_at_stop) << stop_at;
  }
}

// Every limit is tested after what the picture shows: a button or dialog seen
// at or past the deadline is still tapped, and the first sighting of the
// advanced button taps at once then.
TEST(TeleportRun, WhatAPictureShowsWinsOverAPassedDeadline) {
  World w;
  w.frame_cost = 0.6;  // each picture comes after the half-second limit
  w.scenes = {move_at(), adv_at(), dialog()};
  EXPECT_EQ(w.run({{"timeout", 0.5}}), "ok");
  EXPECT_EQ(w.taps.size(), 3u);
  EXPECT_EQ(w.count("wait 0.016"), 0);
  EXPECT_EQ(w.count("event confirm"), 1);
}

TEST(TeleportRun, AMissAtTheDeadlineItselfEndsTheStage) {
  World w;
  w.frame_cost = 0.5;  // the first picture comes exactly at the limit
  w.scenes = {nothing(), move_at()};
  EXPECT_EQ(w.run({{"timeout", 0.5}}), "timeout_move");
  EXPECT_TRUE(w.taps.empty());
}

TEST(TeleportRun, AMissBetweenTwoSightingsStartsTheSettlingOver) {
  World w;
  w.scenes = {move_at(), adv_at(), nothing(), adv_at(), adv_at(), dialog()};
  EXPECT_EQ(w.run(), "ok");
  // Two first sightings, each with its pause; the second one alone is not tapped.
  EXPECT_EQ(w.count("wait 0.016"), 2);
  EXPECT_EQ(w.taps.size(), 3u);
  EXPECT_EQ(w.grabs, 6u);
}

TEST(TeleportRun, TheRelocationButtonIsTappedAgainOnlyWhenThePictureShowsIt) {
  World w;
  w.scenes = {move_at(), nothing()};
  EXPECT_EQ(w.run({{"timeout", 1.0}}), "timeout_advanced");
  EXPECT_EQ(w.taps.size(), 1u);
  EXPECT_EQ(w.count("retry move"), 0);
}

TEST(TeleportRun, TheRelocationButtonIsTappedAgainOnceTheIntervalHasPassedExactly) {
  // A clock of 0.18 s a picture: the first look in stage 2 comes exactly one
  // interval after the relocation tap.
  World w;
  w.t = 0.0;
  w.frame_cost = warp_finder::RETRY_INTERVAL;
  w.scenes = {move_at(), move_at(210, 610)};
  w.stop_when = [](double t) { return t > 0.3; };
  EXPECT_EQ(w.run(), "cancelled");
  EXPECT_EQ(w.count("retry move"), 1);
  ASSERT_EQ(w.taps.size(), 2u);
  EXPECT_EQ(w.taps[1], std::make_pair(210, 610));
}

TEST(TeleportRun, StageThreeGraceWinsOverTheDeadlineDueInTheSamePass) {
  World w;
  // Stage three: the advanced button missed at 0.2 s (re-check due), again
  // at 0.4 s, and at 0.6 s both the grace and the half-second limit are due.
  w.frame_cost = 0.2;
  w.scenes = {move_at(), adv_at(), adv_at(), nothing()};
  EXPECT_EQ(w.run({{"timeout", 0.5}}), "ok");
  EXPECT_EQ(w.count("event no_confirm"), 1);
  EXPECT_EQ(w.taps.size(), 2u);
}

TEST(TeleportRun, AnUnsupportedPictureInStageThreeCountsAsTheButtonGone) {
  World w;
  Scene narrow;
  narrow.narrow = true;
  w.scenes = {move_at(), adv_at(), adv_at(), narrow};
  EXPECT_EQ(w.run(), "ok");
  EXPECT_EQ(w.count("event no_confirm"), 1);
  EXPECT_EQ(w.count("event bad_aspect"), 0);
  EXPECT_EQ(w.count("match unsupported"), 0);
  EXPECT_EQ(w.taps.size(), 2u);
}

TEST(TeleportRun, PicturesWaitsAndPayloadsAsTheCallerSeesThem) {
  // Half a capture is no capture; a stop at the first poll grabs nothing.
  for (int half : {0, 1}) {
    World w;
    w.scenes = {move_at()};
    auto io = w.io();
    auto grab = io.grab;
    io.grab = [&, grab] {
      warp_finder::Grabbed g = grab();
      if (half == 0) g.rect.reset();
      if (half == 1) g.frame.reset();
      return g;
    };
    EXPECT_EQ(warp_finder::run({{"timeout", 0.5}}, w.move, w.adv, io), "timeout_move") << half;
    EXPECT_TRUE(w.taps.empty()) << half;
    EXPECT_GE(w.count("wait 0.020"), 10) << half;
  }
  {
    World w;
    w.stop_when = [](double) { return true; };
    EXPECT_EQ(w.run(), "cancelled");
    EXPECT_EQ(w.grabs, 0u);
  }
  // Every wait in order (the polls too), and the payloads of the events.
  for (double confirm_wait : {0.0, 0.05}) {
    World w;
    w.scenes = {move_at(), adv_at(), adv_at(), dialog()};
    std::vector<std::string> seen;
    std::optional<std::pair<int, int>> confirmed;
    auto io = w.io();
    auto wait = io.wait;
    io.wait = [&, wait](double s) {
      seen.push_back("wait " + std::to_string(s).substr(0, 5));
      return wait(s);
    };
    auto click = io.click;
    io.click = [&, click](int x, int y, const common::Rect& r) {
      seen.push_back("tap");
      return click(x, y, r);
    };
    io.on_event = [&](const std::string& kind, const MatchResult* hit, std::optional<std::pair<int, int>> pt) {
      seen.push_back("event " + kind);
      if (kind == "move" || kind == "advanced") {
        EXPECT_TRUE(hit && hit->ok) << kind;
      }
      if (kind == "confirm") confirmed = pt;
    };
    EXPECT_EQ(warp_finder::run({{"confirm_wait", confirm_wait}}, w.move, w.adv, io), "ok");
    std::vector<std::string> want = {"wait 0.000", "event move",     "tap", "wait 0.000", "wait 0.016",
                                     "wait 0.000", "event advanced", "tap", "wait 0.000"};
    if (confirm_wait > 0) want.push_back("wait 0.050");
    want.insert(want.end(), {"tap", "event confirm"});
    EXPECT_EQ(seen, want) << confirm_wait;
    EXPECT_EQ(confirmed, warp_finder::confirm_point({0, 0, 435, 773}));
  }
  {
    World w;
    Scene narrow;
    narrow.narrow = true;
    w.scenes = {narrow};
    std::optional<std::pair<int, int>> size;
    auto io = w.io();
    io.on_event = [&](const std::string& kind, const MatchResult*, std::optional<std::pair<int, int>> pt) {
      if (kind == "bad_aspect") size = pt;
    };
    EXPECT_EQ(warp_finder::run(Settings::object(), w.move, w.adv, io), "bad_aspect");
    EXPECT_EQ(size, (std::pair<int, int>{10, 10}));
  }
}

}  // namespace
