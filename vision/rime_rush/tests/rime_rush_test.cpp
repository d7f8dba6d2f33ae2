#include <gtest/gtest.h>

#include "rime_rush/rime_rush.h"
#include "testing/button_art.h"
#include "testing/march_art.h"
#include "testing/temp_dir.h"

namespace {

using rime_rush::Frame;
using rime_rush::Settings;

std::string failure(const Settings& in) {
  try {
    rime_rush::validate(in);
  } catch (const rime_rush::ValueError& e) {
    return std::string("V:") + e.what();
  } catch (const rime_rush::TypeError& e) {
    return std::string("T:") + e.what();
  }
  return "";
}

TEST(FrostSettings, DefaultsMigrationAndChecks) {
  EXPECT_EQ(rime_rush::validate(Settings()), rime_rush::defaults());
  EXPECT_EQ(
      rime_rush::defaults().dump(),
      R"({"confirm_wait":0.03,"march_wait":0.03,"queue_wait":0.05,"tier2_wait":0.11,"count":12,"interval":0.06,"queue_row":1,"closed_loop_v":2})");
  auto v = [](Settings in) { return rime_rush::validate(in); };
  EXPECT_DOUBLE_EQ(v({{"confirm_wait", 0.13}})["confirm_wait"].get<double>(), 0.03);
  EXPECT_DOUBLE_EQ(v({{"confirm_wait", 0.1300005}})["confirm_wait"].get<double>(), 0.03);
  EXPECT_DOUBLE_EQ(v({{"confirm_wait", 0.131}})["confirm_wait"].get<double>(), 0.131);
  EXPECT_DOUBLE_EQ(v({{"confirm_wait", 0.13}, {"closed_loop_v", "2"}})["confirm_wait"].get<double>(), 0.13);
  EXPECT_DOUBLE_EQ(v({{"confirm_wait", 0.13}, {"closed_loop_v", 1.9}})["confirm_wait"].get<double>(), 0.03);
  EXPECT_DOUBLE_EQ(v({{"confirm", {0, 0, 0.2}}})["confirm_wait"].get<double>(), 0.2);
  EXPECT_DOUBLE_EQ(v({{"confirm", {0, 0, 0.13}}})["confirm_wait"].get<double>(), 0.03);
  EXPECT_DOUBLE_EQ(v({{"confirm", {0, 0.2}}})["confirm_wait"].get<double>(), 0.03);
  EXPECT_DOUBLE_EQ(v({{"confirm", {0, 0, 0.2}}, {"confirm_wait", 0.4}})["confirm_wait"].get<double>(), 0.4);
  EXPECT_FALSE(v({{"confirm", {0, 0, 0.2}}}).contains("confirm"));
  EXPECT_EQ(v({{"closed_loop_v", 5}, {"march_wait", 0.16}})["march_wait"].get<double>(), 0.16);
  EXPECT_EQ(v({{"count", 12.9}})["count"], 12);
  EXPECT_EQ(v({{"count", true}})["count"], 1);
  EXPECT_EQ(v({{"queue_row", 3.7}})["queue_row"], 3);
  for (Settings row : {Settings(nullptr), Settings(""), Settings(0), Settings(0.0), Settings(false), Settings("0")})
    EXPECT_EQ(v({{"queue_row", row}})["queue_row"], 1);
  // A key of an older build's record (its tier-two switch) is not carried over.
  for (Settings flag : {Settings(true), Settings(false)})
    EXPECT_EQ(v({{"tier2_enabled", flag}, {"count", 8}}), v({{"count", 8}})) << flag;
  struct Case {
    Settings in;
    std::string want;
  } cases[] = {
      {{{"confirm_wait", 5.000001}}, "V:确认：等待须在 0～5 秒内"},
      {{{"march_wait", -0.000001}}, "V:出征：等待须在 0～5 秒内"},
      {{{"queue_wait", "nan"}}, "V:队列加速：等待须在 0～5 秒内"},
      {{{"tier2_wait", "inf"}, {"count", 0}}, "V:二阶加速：等待须在 0～5 秒内"},
      {{{"march_wait", 9}, {"tier2_wait", 9}}, "V:出征：等待须在 0～5 秒内"},
      {{{"count", 0}}, "V:二阶加速须设置为 1～60 次"},
      {{{"count", 61}}, "V:二阶加速须设置为 1～60 次"},
      {{{"count", " 99999999999999999999 "}}, "V:二阶加速须设置为 1～60 次"},
      {{{"count", 0}, {"interval", 10}}, "V:二阶加速须设置为 1～60 次"},
      {{{"interval", 0.029}}, "V:二阶加速间隔须在 0.03～5 秒内"},
      {{{"queue_row", 0.5}}, "V:加速队列行号须为 1～6"},
      {{{"queue_row", 7}}, "V:加速队列行号须为 1～6"},
      {{{"confirm_wait", 0}, {"tier2_wait", 5}, {"count", 1}, {"interval", 5}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.in), c.want) << c.in.dump();
  EXPECT_EQ(failure({{"count", "12.5"}}).substr(0, 2), "V:");
  EXPECT_EQ(failure({{"count", 0}, {"interval", "abc"}}).find("二阶加速须"), std::string::npos);
  EXPECT_EQ(failure({{"queue_row", "x"}}).substr(0, 2), "V:");
  EXPECT_EQ(failure({{"march_wait", nullptr}}).substr(0, 2), "T:");
}

TEST(FrostPages, MarchPagesConfirmDialogAndQueueRows) {
  const cv::Mat page = testkit::frost_march_page();
  EXPECT_TRUE(rime_rush::is_frost_march_page(page));
  EXPECT_EQ(rime_rush::detect_march_button(page), rime_rush::MARCH_POS);
  EXPECT_EQ(rime_rush::detect_march_button(testkit::dim_march_page()), sortie_rush::MARCH_BTN_POS);
  EXPECT_FALSE(rime_rush::detect_march_button(testkit::world_map()));
  EXPECT_FALSE(rime_rush::is_frost_march_page(std::nullopt));
  EXPECT_FALSE(rime_rush::is_frost_march_page(testkit::frost_march_page(60, 119)));
  cv::Mat four;
  cv::cvtColor(page, four, cv::COLOR_BGR2BGRA);
  EXPECT_TRUE(rime_rush::is_frost_march_page(four));
  // B 120 G 80 R 40 buttons: only the darkened thresholds accept them.
  cv::Mat dim = page.clone();
  dim(testkit::frac_rect(dim, 0.3, 0.92, 0.7, 0.97)).setTo(cv::Scalar(120, 80, 40));
  dim(testkit::frac_rect(dim, 0.0, 0.92, 0.3, 0.97)).setTo(cv::Scalar(80, 60, 50));
  dim(testkit::frac_rect(dim, 0.7, 0.92, 1.0, 0.97)).setTo(cv::Scalar(80, 60, 50));
  EXPECT_FALSE(rime_rush::is_frost_march_page(dim));
  EXPECT_TRUE(rime_rush::is_frost_march_page(dim, true));
  // Panels as blue as the button: no contrast.
  cv::Mat flat = page.clone();
  flat(testkit::frac_rect(flat, 0.0, 0.92, 1.0, 0.97)).setTo(cv::Scalar(190, 150, 50));
  EXPECT_FALSE(rime_rush::is_frost_march_page(flat, true));
  EXPECT_TRUE(rime_rush::is_frost_confirm_dialog(testkit::confirm_dialog()));
  EXPECT_FALSE(rime_rush::is_frost_confirm_dialog(page));

  using P = common::FracPoint;
  EXPECT_EQ(rime_rush::frost_queue_pos(1), (P{0.311, 0.215}));
  EXPECT_EQ(rime_rush::frost_queue_pos(0), rime_rush::frost_queue_pos(1));
  EXPECT_EQ(rime_rush::frost_queue_pos(7), rime_rush::frost_queue_pos(6));
  EXPECT_EQ(rime_rush::frost_queue_pos(3.7), rime_rush::frost_queue_pos(3));
  cv::Mat map = testkit::world_map();
  testkit::draw_queue_rows(map, 2, 0.215, 0.285);
  EXPECT_TRUE(rime_rush::has_frost_queue_row(map, 1));
  EXPECT_TRUE(rime_rush::has_frost_queue_row(map, 2));
  EXPECT_FALSE(rime_rush::has_frost_queue_row(map, 3));
  EXPECT_TRUE(rime_rush::has_frost_queue_row(map, 0));
  // A blue button without its dark march bar is no row.
  cv::Mat bare = testkit::world_map();
  bare(testkit::frac_rect(bare, 0.285, 0.19, 0.36, 0.24)).setTo(cv::Scalar(230, 140, 30));
  EXPECT_FALSE(rime_rush::has_frost_queue_row(bare, 1));
  cv::Mat orange = testkit::world_map();
  testkit::draw_queue_rows(orange, 1, 0.215, 0.285);
  orange(testkit::frac_rect(orange, 0.285, 0.19, 0.36, 0.24)).setTo(cv::Scalar(30, 140, 230));
  EXPECT_FALSE(rime_rush::has_frost_queue_row(orange, 1));
  // The button's hue runs from 90 to 125, both ends counted.
  auto of_hue = [](int hue) {
    for (int v = 0; v <= 255; ++v)
      for (cv::Vec3b c : {cv::Vec3b(255, static_cast<uchar>(v), 0), cv::Vec3b(255, 0, static_cast<uchar>(v)),
                          cv::Vec3b(static_cast<uchar>(v), 255, 0)}) {
        cv::Mat px(1, 1, CV_8UC3, cv::Scalar(c[0], c[1], c[2])), hsv;
        cv::cvtColor(px, hsv, cv::COLOR_BGR2HSV);
        if (hsv.at<cv::Vec3b>(0, 0)[0] == hue) return cv::Scalar(c[0], c[1], c[2]);
      }
    ADD_FAILURE() << "no colour of hue " << hue;
    return cv::Scalar();
  };
  for (int hue : {89, 90, 125, 126}) {
    cv::Mat m = testkit::world_map();
    testkit::draw_queue_rows(m, 1, 0.215, 0.285);
    m(testkit::frac_rect(m, 0.285, 0.19, 0.36, 0.24)).setTo(of_hue(hue));
    EXPECT_EQ(rime_rush::has_frost_queue_row(m, 1), hue == 90 || hue == 125) << hue;
  }
  cv::Mat grey;
  cv::cvtColor(map, grey, cv::COLOR_BGR2GRAY);
  EXPECT_FALSE(rime_rush::has_frost_queue_row(grey, 1));
}

TEST(FrostPages, ContrastPanelAndTitleLimits) {
  auto page = [](cv::Scalar panel, cv::Scalar title) {
    cv::Mat f = testkit::frost_march_page();
    f(testkit::frac_rect(f, 0.0, 0.92, 0.3, 0.97)).setTo(panel);
    f(testkit::frac_rect(f, 0.7, 0.92, 1.0, 0.97)).setTo(panel);
    f(testkit::frac_rect(f, 0.0, 0.0, 1.0, 0.06)).setTo(title);
    return f;
  };
  const cv::Scalar title(120, 70, 30), panel(120, 80, 50);
  // Button blue 235: a panel of 185 is exactly 50 darker and passes, 186 does not.
  EXPECT_TRUE(rime_rush::is_frost_march_page(page({185, 80, 50}, title)));
  EXPECT_FALSE(rime_rush::is_frost_march_page(page({186, 80, 50}, title)));
  // A panel pixel of B 195 still counts, 196 does not (darkened limits: contrast 25).
  EXPECT_TRUE(rime_rush::is_frost_march_page(page({195, 80, 50}, title), true));
  EXPECT_FALSE(rime_rush::is_frost_march_page(page({196, 80, 50}, title), true));
  // A title-bar pixel needs R below 65.
  EXPECT_TRUE(rime_rush::is_frost_march_page(page(panel, {150, 70, 64})));
  EXPECT_FALSE(rime_rush::is_frost_march_page(page(panel, {150, 70, 65})));
}

TEST(FrostPages, TheMarchPagesSharesMustBeAboveTheirBounds) {
  // A share of exactly 78 % (button), 70 % (panel) or 65 % (title) is not the
  // page; one pixel more is. The colours swapped in keep each box's mean blue,
  // so the contrast stays as it was.
  struct Case {
    double x1, y1, x2, y2;
    int num, den;
    cv::Scalar other;
  } cases[] = {{0.33, 0.925, 0.44, 0.968, 39, 50, {235, 50, 50}},
               {0.76, 0.925, 0.96, 0.968, 7, 10, {120, 80, 120}},
               {0.15, 0.015, 0.75, 0.05, 13, 20, {120, 70, 65}}};
  for (const auto& c : cases) {
    const cv::Mat page = testkit::frost_march_page(400, 600);
    ASSERT_TRUE(rime_rush::is_frost_march_page(page));
    const cv::Rect box = sortie_rush::ratio_box(page, c.x1, c.y1, c.x2, c.y2);
    const int keep = box.area() * c.num / c.den;
    ASSERT_EQ(keep * c.den, box.area() * c.num);
    for (int extra : {0, 1}) {
      cv::Mat f = page.clone();
      testkit::paint_first(f, box, box.area() - keep - extra, c.other);
      EXPECT_EQ(rime_rush::is_frost_march_page(f), extra == 1) << c.x1 << "," << c.y1 << " +" << extra;
    }
  }
}

TEST(FrostPages, AQueueRowHoldsItsSharesAtTheirEdges) {
  // 25 % of the button box blue and bright and 20 % of the bar box dark make a
  // row, both bounds included; one pixel under either does not.
  const cv::Mat grey(1000, 1000, CV_8UC3, cv::Scalar(200, 200, 200));
  const double fy = rime_rush::frost_queue_pos(1).y;
  auto at = [](double r, int size) { return static_cast<int>(r * size); };
  const cv::Rect button(at(0.285, 1000), at(fy - 0.016, 1000), at(0.345, 1000) - at(0.285, 1000),
                        at(fy + 0.016, 1000) - at(fy - 0.016, 1000));
  const cv::Rect bar(at(0.04, 1000), at(fy - 0.015, 1000), at(0.27, 1000) - at(0.04, 1000),
                     at(fy + 0.015, 1000) - at(fy - 0.015, 1000));
  const int button_edge = button.area() / 4, bar_edge = bar.area() / 5;
  ASSERT_EQ(button_edge * 4, button.area());
  ASSERT_EQ(bar_edge * 5, bar.area());
  struct Case {
    int button, bar;
    bool row;
  } cases[] = {{button_edge, bar_edge, true}, {button_edge - 1, bar_edge, false}, {button_edge, bar_edge - 1, false}};
  for (const auto& c : cases) {
    cv::Mat f = grey.clone();
    testkit::paint_first(f, button, c.button, cv::Scalar(230, 140, 30));
    testkit::paint_first(f, bar, c.bar, cv::Scalar(40, 35, 30));
    EXPECT_EQ(rime_rush::has_frost_queue_row(f, 1), c.row) << c.button << " " << c.bar;
  }
}

TEST(FrostPages, OccupationMatcherIsOrangeOnA640Canvas) {
  testkit::TempDir dir;
  auto p = testkit::write_button_template(dir / "o.png", 150, 56, testkit::BUTTON_ORANGE);
  rime_rush::OccupationMatcher m(p.string());
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m.canvas_size, (std::pair<int, int>{355, 640}));
  cv::Mat f = testkit::game_backdrop(540, 960);
  testkit::draw_button(f, testkit::scaled_rect(220, 500, 150, 56, 592, 1067, 540, 960), testkit::BUTTON_ORANGE);
  EXPECT_TRUE(m.match(f, rime_rush::CONFIDENCE_MIN).ok);
  EXPECT_FALSE(rime_rush::OccupationMatcher((dir / "none.png").string()).ok());
}

// The frost-burn screens in order, each tap moving the game on.
struct Game {
  double t = 10.0;
  std::vector<std::pair<double, Frame>> timeline;
  std::vector<std::tuple<double, double, double>> taps;
  std::vector<std::string> events, retries, lines, keys;
  std::optional<double> stop_at;
  std::function<void(Game&, double, double)> on_tap;
  std::function<void(Game&, const std::string&)> on_key;
  void show(double from, Frame f) {
    timeline.emplace_back(from, std::move(f));
    std::stable_sort(timeline.begin(), timeline.end(), [](auto& a, auto& b) { return a.first < b.first; });
  }
  Frame current() const {
    Frame out;
    for (const auto& [from, f] : timeline)
      if (from <= t) out = f;
    return out;
  }
  // A run that never ends on its own (a deadline that keeps moving) is stopped
  // a minute of game time in.
  bool stopped() const { return (stop_at && t >= *stop_at) || t > 70.0; }
  rime_rush::LoopIo io() {
    rime_rush::LoopIo io;
    io.grab = [this]() -> Frame {
      t += 0.004;
      return current();
    };
    io.click_frac = [this](double x, double y) {
      if (stopped()) return false;
      taps.emplace_back(t, x, y);
      if (on_tap) on_tap(*this, x, y);
      return true;
    };
    io.wait = [this](double s) {
      if (stopped()) return true;
      t += std::max(0.0, s);
      return stopped();
    };
    io.key = [this](const std::string& k) {
      keys.push_back(k);
      if (on_key) on_key(*this, k);
    };
    io.log = [this](const std::string& l) { lines.push_back(l); };
    io.on_event = [this](const std::string& s, std::optional<common::FracPoint>) { events.push_back(s); };
    io.on_retry = [this](const std::string& s) { retries.push_back(s); };
    io.clock = [this] { return t; };
    return io;
  }
  int taps_at(common::FracPoint p) const {
    return static_cast<int>(std::count_if(taps.begin(), taps.end(),
                                          [&](auto& tp) { return std::get<1>(tp) == p.x && std::get<2>(tp) == p.y; }));
  }
};

cv::Mat frost_map() {
  cv::Mat m = testkit::world_map();
  testkit::draw_queue_rows(m, 1, 0.215, 0.285);
  return m;
}

// occupation -> dialog -> march page -> map with its queue row.
Game full_game() {
  Game g;
  g.show(0, testkit::world_map());
  g.on_tap = [](Game& gm, double x, double y) {
    if (x == 0.4 && y == 0.5) gm.show(gm.t + 0.05, testkit::confirm_dialog());
    if (x == rime_rush::CONFIRM_POS.x && y == rime_rush::CONFIRM_POS.y)
      gm.show(gm.t + 0.06, testkit::frost_march_page());
    if (x == rime_rush::MARCH_POS.x && y == rime_rush::MARCH_POS.y) gm.show(gm.t + 0.05, frost_map());
  };
  return g;
}

TEST(FrostLoop, OccupationConfirmMarchQueueAndTierTwo) {
  Game g = full_game();
  EXPECT_TRUE(rime_rush::run_closed_loop({{"count", 3}}, {0.4, 0.5}, g.io()));
  std::vector<std::string> want = {"confirm_seen",  "confirm_clicked", "march",
                                   "march_clicked", "march_closed",    "queue_clicked"};
  EXPECT_EQ(g.events, want);
  EXPECT_EQ(g.taps_at(rime_rush::TIER2_POS), 3);
  EXPECT_EQ(g.taps_at(rime_rush::frost_queue_pos(1)), 1);
  EXPECT_TRUE(g.retries.empty());
}

// An empty config runs with the defaults: 12 tier-two taps 0.06 s apart, the
// first one the tier-two wait after the queue tap; a key of an older build's
// record that said off changes nothing.
TEST(FrostLoop, AnEmptyConfigEndsInTwelveTierTwoTaps) {
  for (Settings cfg : {Settings(), Settings{{"tier2_enabled", false}}}) {
    Game g = full_game();
    EXPECT_TRUE(rime_rush::run_closed_loop(cfg, {0.4, 0.5}, g.io())) << cfg.dump();
    ASSERT_EQ(g.taps_at(rime_rush::frost_queue_pos(1)), 1);
    EXPECT_EQ(g.taps_at(rime_rush::TIER2_POS), 12) << cfg.dump();
    ASSERT_GE(g.taps.size(), 13u);
    const std::size_t queue = g.taps.size() - 13;
    EXPECT_EQ(std::get<2>(g.taps[queue]), rime_rush::frost_queue_pos(1).y);
    EXPECT_NEAR(std::get<0>(g.taps[queue + 1]) - std::get<0>(g.taps[queue]), 0.11, 1e-9);
    for (std::size_t i = queue + 2; i < g.taps.size(); ++i)
      EXPECT_NEAR(std::get<0>(g.taps[i]) - std::get<0>(g.taps[i - 1]), 0.06, 1e-9);
  }
}

TEST(FrostLoop, RetapsOnlyWhatIsStillShownAndTheQueueRowIsTappedSeenOrNot) {
  {
    Game g = full_game();  // the dialog stays: confirm re-tapped, then the deadline
    g.on_tap = [](Game& gm, double x, double y) {
      if (x == 0.4 && y == 0.5) gm.show(gm.t + 0.05, testkit::confirm_dialog());
    };
    EXPECT_FALSE(rime_rush::run_closed_loop(Settings(), {0.4, 0.5}, g.io()));
    ASSERT_FALSE(g.lines.empty());
    EXPECT_EQ(g.lines.back(), "[燃霜] 超时未识别到出征页面");
    EXPECT_GE(std::count(g.retries.begin(), g.retries.end(), "confirm"), 10);
    // Re-taps never move the deadline: it counts from the first confirm tap.
    const auto first = std::find_if(g.taps.begin(), g.taps.end(),
                                    [](auto& tp) { return std::get<1>(tp) == rime_rush::CONFIRM_POS.x; });
    ASSERT_NE(first, g.taps.end());
    EXPECT_NEAR(g.t - std::get<0>(*first), 2.5, 0.03);
    for (auto it = first + 1; it != g.taps.end(); ++it)
      EXPECT_GE(std::get<0>(*it) - std::get<0>(*(it - 1)), rime_rush::RETRY_INTERVAL - 1e-9);
  }
  {
    Game g = full_game();  // the map never shows the row: its place is tapped after the wait
    auto base = g.on_tap;
    g.on_tap = [base](Game& gm, double x, double y) {
      base(gm, x, y);
      if (x == rime_rush::MARCH_POS.x) gm.show(gm.t + 0.05, testkit::world_map());
    };
    EXPECT_TRUE(rime_rush::run_closed_loop(Settings(), {0.4, 0.5}, g.io()));
    EXPECT_EQ(g.taps_at(rime_rush::frost_queue_pos(1)), 1);
    EXPECT_EQ(g.taps_at(rime_rush::TIER2_POS), rime_rush::DEFAULT_COUNT);
  }
  {
    Game g;  // nothing comes: deadline after the open timeout
    g.show(0, std::nullopt);
    EXPECT_FALSE(rime_rush::run_closed_loop(Settings(), {0.4, 0.5}, g.io()));
    ASSERT_FALSE(g.lines.empty());
    EXPECT_EQ(g.lines.back(), "[燃霜] 超时未识别到确认弹窗或出征页面");
    EXPECT_NEAR(g.t, 10.0 + 2.5, 0.03);
  }
  {
    Game g;  // the march page shows at once (no dialog) and stays: re-tapped, then the leave deadline
    g.show(0, testkit::frost_march_page());
    EXPECT_FALSE(rime_rush::run_closed_loop(Settings(), {0.4, 0.5}, g.io(), nullptr, 1.0));
    EXPECT_EQ(g.events.front(), "march_direct");
    EXPECT_GE(std::count(g.retries.begin(), g.retries.end(), "march"), 4);
    ASSERT_FALSE(g.lines.empty());
    EXPECT_EQ(g.lines.back(), "[燃霜] 出征页面超时未关闭，已停止后续加速点击");
  }
}

// A matcher that finds the occupation button wherever the test says.
struct FakeOccupation : warp_finder::ButtonMatcher {
  bool fits = true, found = true;
  mutable int matches = 0;
  bool ok() const override { return true; }
  bool supports(int, int) const override { return fits; }
  warp_finder::MatchResult match(const cv::Mat&, double conf) const override {
    ++matches;
    EXPECT_EQ(conf, rime_rush::CONFIDENCE_MIN);
    warp_finder::MatchResult r;
    r.ok = found;
    r.score = 0.9;
    r.cx = 270;
    r.cy = 240;
    return r;
  }
};

TEST(FrostLoop, OccupationIsRetappedWhereTheMatcherFindsItAtItsInterval) {
  {
    Game g;  // the first tap is lost; the re-tap at the matched point opens the dialog
    g.show(0, testkit::world_map());
    g.on_tap = [](Game& gm, double x, double y) {
      if (x == 0.5 && y == 0.25) gm.show(gm.t + 0.05, testkit::confirm_dialog());
    };
    FakeOccupation m;
    EXPECT_FALSE(rime_rush::run_closed_loop(Settings(), {0.4, 0.5}, g.io(), &m, 0.6));
    EXPECT_EQ(g.retries.front(), "occupation");
    EXPECT_EQ(std::count(g.retries.begin(), g.retries.end(), "occupation"), 1);
    ASSERT_GE(g.taps.size(), 2u);
    EXPECT_EQ(std::get<1>(g.taps[1]), 0.5);
    EXPECT_EQ(std::get<2>(g.taps[1]), 0.25);
    EXPECT_GE(std::get<0>(g.taps[1]) - std::get<0>(g.taps[0]), rime_rush::RETRY_INTERVAL);
    EXPECT_LT(std::get<0>(g.taps[1]) - std::get<0>(g.taps[0]), rime_rush::RETRY_INTERVAL + 0.02);
    EXPECT_EQ(g.events.front(), "confirm_seen");
  }
  {
    Game g;  // re-taps that never help: one per interval, and the deadline stays
    g.show(0, testkit::world_map());
    FakeOccupation m;
    EXPECT_FALSE(rime_rush::run_closed_loop(Settings(), {0.4, 0.5}, g.io(), &m));
    EXPECT_EQ(g.lines.back(), "[燃霜] 超时未识别到确认弹窗或出征页面");
    EXPECT_NEAR(g.t - std::get<0>(g.taps[0]), 2.5, 0.03);
    const auto n = std::count(g.retries.begin(), g.retries.end(), "occupation");
    EXPECT_GE(n, 13);
    EXPECT_LE(n, 15);
    EXPECT_EQ(m.matches, n);
    for (std::size_t i = 1; i < g.taps.size(); ++i)
      EXPECT_GE(std::get<0>(g.taps[i]) - std::get<0>(g.taps[i - 1]), rime_rush::RETRY_INTERVAL);
  }
  // A frame the matcher cannot take, a miss, or no matcher: no re-tap.
  for (int c = 0; c < 3; ++c) {
    Game g;
    g.show(0, testkit::world_map());
    FakeOccupation m;
    m.fits = c != 0;
    m.found = c != 1;
    EXPECT_FALSE(rime_rush::run_closed_loop(Settings(), {0.4, 0.5}, g.io(), c == 2 ? nullptr : &m)) << c;
    EXPECT_EQ(g.taps.size(), 1u) << c;
    EXPECT_TRUE(g.retries.empty()) << c;
    if (c == 0) {
      EXPECT_EQ(m.matches, 0);
    }
  }
}

TEST(FrostLoop, MarchPageWithTheDialogGoesStraightToTheMarchTap) {
  Game g = full_game();
  g.on_tap = [](Game& gm, double x, double y) {
    if (x == 0.4 && y == 0.5) {
      cv::Mat both = testkit::frost_march_page();
      both(testkit::frac_rect(both, 0.33, 0.585, 0.67, 0.65)).setTo(cv::Scalar(0, 160, 255));
      ASSERT_TRUE(rime_rush::is_frost_confirm_dialog(both));
      gm.show(gm.t + 0.05, both);
    }
    if (x == rime_rush::MARCH_POS.x && y == rime_rush::MARCH_POS.y) gm.show(gm.t + 0.05, frost_map());
  };
  EXPECT_TRUE(rime_rush::run_closed_loop(Settings(), {0.4, 0.5}, g.io()));
  const std::vector<std::string> want = {"march_direct", "march_clicked", "march_closed", "queue_clicked"};
  EXPECT_EQ(g.events, want);
  EXPECT_EQ(g.taps_at(rime_rush::CONFIRM_POS), 0);
}

TEST(FrostLoop, AWronglyOpenedSubpageIsLeftOnceBeforeTheQueueRow) {
  auto game = [](bool with_esc) {
    Game g = full_game();
    auto base = g.on_tap;
    g.on_tap = [base](Game& gm, double x, double y) {
      base(gm, x, y);
      if (x == rime_rush::MARCH_POS.x) gm.show(gm.t + 0.05, testkit::subpage());
    };
    if (with_esc) g.on_key = [](Game& gm, const std::string&) { gm.show(gm.t, frost_map()); };
    return g;
  };
  {
    Game g = game(true);
    EXPECT_TRUE(rime_rush::run_closed_loop(Settings(), {0.4, 0.5}, g.io()));
    EXPECT_EQ(g.keys, std::vector<std::string>{"esc"});
    EXPECT_NE(std::find(g.lines.begin(), g.lines.end(), "[燃霜] 检测到误入二级界面，自动返回大地图"), g.lines.end());
    EXPECT_EQ(g.taps_at(rime_rush::frost_queue_pos(1)), 1);
  }
  {
    Game g = game(false);  // no key function: no escape; the row's place is tapped after the wait
    auto io = g.io();
    io.key = nullptr;
    EXPECT_TRUE(rime_rush::run_closed_loop(Settings(), {0.4, 0.5}, io));
    EXPECT_TRUE(g.keys.empty());
    EXPECT_EQ(g.taps_at(rime_rush::frost_queue_pos(1)), 1);
  }
}

// The open-loop form in screen pixels: claim, then each step after its wait.
TEST(FrostFixedOrder, StepsInPixelsWithTheirWaits) {
  struct Run {
    std::vector<std::pair<int, int>> taps;
    std::vector<double> waits;
    bool result = false;
  };
  auto go = [](Settings cfg, common::Rect rect, bool claim_ok = true) {
    Run r;
    auto click = [&](int x, int y) {
      r.taps.emplace_back(x, y);
      return claim_ok || r.taps.size() > 1;
    };
    auto wait = [&](double s) {
      r.waits.push_back(s);
      return false;
    };
    r.result = rime_rush::run(cfg, {7, 9}, rect, click, wait);
    return r;
  };
  // The tier-two taps come in every case, an older build's switch ignored.
  for (const char* flag : {"on", "off", "missing"}) {
    Settings cfg = rime_rush::defaults();
    cfg["count"] = 3;
    if (std::string(flag) != "missing") cfg["tier2_enabled"] = std::string(flag) == "on";
    // 0.8192567567567568 x 296 is 242.5: to the even 242; 0.215 x 100 is 21.5: to 22.
    Run r = go(cfg, {10, 20, 296, 100});
    EXPECT_TRUE(r.result) << flag;
    const std::vector<std::pair<int, int>> want = {{7, 9},     {160, 82},  {160, 115}, {102, 42},
                                                   {252, 113}, {252, 113}, {252, 113}};
    EXPECT_EQ(r.taps, want) << flag;
    EXPECT_EQ(r.waits, (std::vector<double>{0.03, 0.03, 0.05, 0.11, 0.06, 0.06})) << flag;
  }
  Settings on = rime_rush::defaults();
  Run r;
  // One tier-two tap: no interval pause.
  on["count"] = 1;
  r = go(on, {10, 20, 296, 100});
  EXPECT_EQ(r.waits, (std::vector<double>{0.03, 0.03, 0.05, 0.11}));
  EXPECT_EQ(r.taps.size(), 5u);
  // Points past the last pixel are pulled back inside the rectangle.
  r = go(on, {5, 6, 1, 1});
  for (std::size_t i = 1; i < r.taps.size(); ++i) EXPECT_EQ(r.taps[i], (std::pair<int, int>{5, 6}));
  // A row that is missing, none, empty or 0 is row 1.
  for (Settings row : {Settings(nullptr), Settings(""), Settings(0), Settings("0"), Settings(false)}) {
    Settings cfg = on;
    if (row.is_null()) {
      cfg.erase("queue_row");
    } else {
      cfg["queue_row"] = row;
    }
    EXPECT_EQ(go(cfg, {0, 0, 1000, 1000}).taps[3], (std::pair<int, int>{311, 215})) << row.dump();
  }
  Settings third = on;
  third["queue_row"] = "3";
  EXPECT_EQ(go(third, {0, 0, 1000, 1000}).taps[3].second, 310);
  // The claim tap not sent: no pause and no further tap.
  r = go(on, {0, 0, 100, 100}, false);
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.taps.size(), 1u);
  EXPECT_TRUE(r.waits.empty());
}

TEST(FrostLoop, AStopAtAnyStepSendsNoFurtherTap) {
  for (double at : {10.0, 10.03, 10.08, 10.15, 10.2, 10.3, 10.4, 10.6}) {
    Game g = full_game();
    g.stop_at = at;
    EXPECT_FALSE(rime_rush::run_closed_loop(Settings(), {0.4, 0.5}, g.io())) << at;
    for (const auto& tp : g.taps) EXPECT_LT(std::get<0>(tp), at) << at;
  }
}

}  // namespace
