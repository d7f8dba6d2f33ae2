#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.h"
#include "sortie_rush/runs.h"
#include "testing/march_art.h"

namespace {

using sortie_rush::Frame;
using sortie_rush::Settings;

// What the game shows from a time on; taps and keys may change it.
struct Screen {
  double t = 50.0;
  double frame_cost = 0.004;
  std::vector<std::pair<double, Frame>> timeline;  // (from time, picture), in order
  std::function<void(Screen&, double, double)> on_tap;
  std::function<void(Screen&, const std::string&)> on_key;
  std::vector<std::tuple<double, double, double>> taps;  // (time, x, y)
  std::vector<std::string> keys, lines;
  std::optional<double> stop_at;
  bool stopped = false;
  int grabs = 0;

  void show_from(double from, Frame f) {
    timeline.emplace_back(from, std::move(f));
    std::stable_sort(timeline.begin(), timeline.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  void show_now(Frame f) { show_from(t, std::move(f)); }
  Frame current() const {
    Frame out;
    for (const auto& [from, f] : timeline)
      if (from <= t) out = f;
    return out;
  }
  bool stop_due() {
    // A run that never ends on its own is stopped some minutes of game time in.
    if ((stop_at && t >= *stop_at) || t > 400.0) stopped = true;
    return stopped;
  }
  sortie_rush::RunIo io(bool with_key = true) {
    sortie_rush::RunIo io;
    io.grab = [this]() -> Frame {
      if (stop_due()) return std::nullopt;
      ++grabs;
      t += frame_cost;
      return current();
    };
    io.click_frac = [this](double x, double y) {
      if (stop_due()) return false;
      taps.emplace_back(t, x, y);
      if (on_tap) on_tap(*this, x, y);
      return true;
    };
    io.wait = [this](double s) {
      if (stop_due()) return true;
      if (s > 0) t += s;
      return stop_due();
    };
    if (with_key)
      io.key = [this](const std::string& k) {
        keys.push_back(k);
        if (on_key) on_key(*this, k);
      };
    io.log = [this](const std::string& l) { lines.push_back(l); };
    io.clock = [this] { return t; };
    return io;
  }
  int taps_at(common::FracPoint p) const {
    return static_cast<int>(std::count_if(
        taps.begin(), taps.end(), [&](const auto& tp) { return std::get<1>(tp) == p.x && std::get<2>(tp) == p.y; }));
  }
  bool logged(const std::string& l) const { return std::find(lines.begin(), lines.end(), l) != lines.end(); }
};

Settings fortress(Settings over = Settings::object()) { return sortie_rush::validate_fortress(over); }

cv::Mat map_with_rows() {
  cv::Mat m = testkit::world_map();
  testkit::draw_queue_rows(m, 1);
  return m;
}

TEST(AccelTail, QueueRowThenTierTwoTapsAtTheirInterval) {
  Screen s;
  s.show_now(map_with_rows());
  Settings cfg = fortress({{"count", 3}, {"queue_row", 2}});
  ASSERT_TRUE(sortie_rush::run_accel_tail(cfg, s.io()));
  ASSERT_EQ(s.taps.size(), 4u);
  EXPECT_EQ(std::get<2>(s.taps[0]), sortie_rush::queue_pos(2).y);
  EXPECT_EQ(s.taps_at(sortie_rush::TIER2_POS), 3);
  EXPECT_NEAR(std::get<0>(s.taps[3]) - std::get<0>(s.taps[1]), 2 * 0.06, 1e-9);
  EXPECT_EQ(s.grabs, 0);  // no frame without recovery
  Screen one;
  one.show_now(map_with_rows());
  ASSERT_TRUE(sortie_rush::run_accel_tail(fortress({{"count", 1}}), one.io()));
  EXPECT_EQ(one.taps.size(), 2u);
}

// The fortress run ends in the tier-two taps with the checked settings as
// they are: a new target's defaults, and a record stored with a switch of an
// older build that said off, tap `count` times after the tier-two wait.
TEST(AccelTail, TheFortressRunTapsTierTwoAfterItsWait) {
  for (Settings over : {Settings::object(), Settings{{"tier2_enabled", false}}}) {
    Screen s;
    s.show_now(testkit::world_map());
    s.on_tap = [](Screen& sc, double x, double y) {
      if (x == 0.5 && y == 0.6) sc.show_from(sc.t + 0.05, testkit::dim_march_page());
      if (x == sortie_rush::MARCH_BTN_POS.x && y == sortie_rush::MARCH_BTN_POS.y)
        sc.show_from(sc.t + 0.03, map_with_rows());
    };
    over["count"] = 3;
    over["queue_row"] = 2;
    over["tier2_wait"] = 0.4;
    EXPECT_TRUE(sortie_rush::run_fortress(fortress(over), {0.5, 0.6}, s.io())) << over.dump();
    ASSERT_EQ(s.taps_at(sortie_rush::queue_pos(2)), 1) << over.dump();
    EXPECT_EQ(s.taps_at(sortie_rush::TIER2_POS), 3) << over.dump();
    ASSERT_GE(s.taps.size(), 4u);
    const auto& queue_tap = s.taps[s.taps.size() - 4];
    EXPECT_EQ(std::get<2>(queue_tap), sortie_rush::queue_pos(2).y);
    EXPECT_NEAR(std::get<0>(s.taps[s.taps.size() - 3]) - std::get<0>(queue_tap), 0.4, 1e-9) << over.dump();
  }
}

TEST(AccelTail, PanelOnlyStopsAfterTheQueueTap) {
  Screen s;
  s.show_now(map_with_rows());
  sortie_rush::TailOptions o;
  o.tag = "[王城]";
  o.open_panel_only = true;
  EXPECT_TRUE(sortie_rush::run_accel_tail(fortress({{"queue_row", 3}}), s.io(), o));
  EXPECT_EQ(s.taps.size(), 1u);
  EXPECT_TRUE(s.logged("[王城] 测试模式：已打开第 3 行加速页面（未点加速）"));
}

TEST(AccelTail, MarchPageThatStaysOpenSkipsTheQueueTap) {
  Screen s;
  s.show_now(testkit::march_page());
  sortie_rush::TailOptions o;
  o.recover_subpage = true;
  EXPECT_FALSE(sortie_rush::run_accel_tail(fortress(), s.io(), o));
  EXPECT_TRUE(s.taps.empty());
  EXPECT_TRUE(s.logged("[加速] 出征页面仍未关闭，已跳过队列点击以防误触英雄"));
}

TEST(AccelTail, SubpageIsLeftWithEscAndTheQueueTapFollowsUnlooked) {
  {
    Screen s;  // esc brings the map back
    s.show_now(testkit::subpage());
    s.on_key = [](Screen& sc, const std::string&) { sc.show_now(map_with_rows()); };
    sortie_rush::TailOptions o;
    o.recover_subpage = true;
    EXPECT_TRUE(sortie_rush::run_accel_tail(fortress({{"count", 1}}), s.io(), o));
    EXPECT_EQ(s.keys, std::vector<std::string>{"esc"});
    EXPECT_TRUE(s.logged("[加速] 检测到误入二级界面，自动返回大地图"));
    EXPECT_EQ(s.taps.size(), 2u);
  }
  {
    Screen s;  // no frame confirms the map: the queue tap goes out 0.14 s after esc
    s.show_now(testkit::subpage());
    sortie_rush::TailOptions o;
    o.recover_subpage = true;
    EXPECT_TRUE(sortie_rush::run_accel_tail(fortress({{"count", 1}}), s.io(), o));
    EXPECT_EQ(s.keys, std::vector<std::string>{"esc"});
    EXPECT_EQ(s.grabs, 1);
    ASSERT_FALSE(s.taps.empty());
    const common::FracPoint row1 = sortie_rush::queue_pos(1);
    EXPECT_EQ(std::get<1>(s.taps[0]), row1.x);
    EXPECT_EQ(std::get<2>(s.taps[0]), row1.y);
  }
  {
    Screen s;  // no key function: no recovery, the close wait alone
    s.show_now(testkit::subpage());
    sortie_rush::TailOptions o;
    o.recover_subpage = true;
    EXPECT_TRUE(sortie_rush::run_accel_tail(fortress({{"count", 1}}), s.io(false), o));
    EXPECT_TRUE(s.keys.empty());
  }
}

TEST(AccelTail, RecoveryLooksOnlyAtAFrameItHas) {
  {
    Screen s;  // no frame: no close wait, no escape, the queue tap at once
    s.show_now(std::nullopt);
    sortie_rush::TailOptions o;
    o.recover_subpage = true;
    EXPECT_TRUE(sortie_rush::run_accel_tail(fortress({{"count", 1}}), s.io(), o));
    EXPECT_EQ(s.grabs, 1);
    ASSERT_EQ(s.taps.size(), 2u);
    EXPECT_EQ(std::get<2>(s.taps[0]), sortie_rush::queue_pos(1).y);
    EXPECT_TRUE(s.keys.empty());
  }
  {
    Screen s;  // a sub-page header under a march page still open: no esc
    cv::Mat both = testkit::march_page();
    both(testkit::frac_rect(both, 0.0, 0.0, 1.0, 0.055)).setTo(cv::Scalar(110, 60, 25));
    ASSERT_TRUE(sortie_rush::is_subpage_header(both));
    s.show_now(both);
    sortie_rush::TailOptions o;
    o.recover_subpage = true;
    EXPECT_FALSE(sortie_rush::run_accel_tail(fortress(), s.io(), o));
    EXPECT_TRUE(s.keys.empty());
    EXPECT_TRUE(s.taps.empty());
    EXPECT_NEAR(s.t - 50.0, 0.05 + 0.35, 0.02);
  }
}

TEST(FortressRun, HitMarchPageMarchTapThenTheTail) {
  Screen s;
  s.show_now(testkit::world_map());
  s.on_tap = [](Screen& sc, double x, double y) {
    if (x == 0.5 && y == 0.6) sc.show_from(sc.t + 0.05, testkit::dim_march_page());
    if (x == sortie_rush::MARCH_BTN_POS.x && y == sortie_rush::MARCH_BTN_POS.y)
      sc.show_from(sc.t + 0.03, map_with_rows());
  };
  EXPECT_TRUE(sortie_rush::run_fortress(fortress({{"count", 2}}), {0.5, 0.6}, s.io()));
  EXPECT_EQ(s.taps_at(sortie_rush::MARCH_BTN_POS), 1);
  EXPECT_EQ(s.taps_at(sortie_rush::TIER2_POS), 2);
  EXPECT_EQ(s.taps.size(), 5u);
}

// The march page not seen to go within 0.18 s gets the march tap once more,
// also when every frame after the first tap was missing; a page seen gone
// gets none.
TEST(FortressRun, ASecondMarchTapUnlessThePageWasSeenToGo) {
  {
    Screen s;  // the page stays past 0.18 s: one more tap
    s.show_now(testkit::dim_march_page());
    s.on_tap = [](Screen& sc, double x, double) {
      if (x == sortie_rush::MARCH_BTN_POS.x && sc.taps_at(sortie_rush::MARCH_BTN_POS) == 2)
        sc.show_from(sc.t + 0.01, map_with_rows());
    };
    EXPECT_TRUE(sortie_rush::run_fortress(fortress({{"count", 1}, {"march_wait", 0}}), {0.5, 0.6}, s.io()));
    EXPECT_EQ(s.taps_at(sortie_rush::MARCH_BTN_POS), 2);
  }
  {
    Screen s;  // only missing frames after the march tap: the second tap all the same
    s.show_now(testkit::dim_march_page());
    s.on_tap = [](Screen& sc, double x, double) {
      if (x == sortie_rush::MARCH_BTN_POS.x) sc.show_now(std::nullopt);
    };
    sortie_rush::run_fortress(fortress({{"count", 1}}), {0.5, 0.6}, s.io(false));
    EXPECT_EQ(s.taps_at(sortie_rush::MARCH_BTN_POS), 2);
  }
  {
    Screen s;  // the page goes at once: no second tap
    s.show_now(testkit::dim_march_page());
    s.on_tap = [](Screen& sc, double x, double) {
      if (x == sortie_rush::MARCH_BTN_POS.x) sc.show_now(map_with_rows());
    };
    sortie_rush::run_fortress(fortress({{"count", 1}, {"march_wait", 0}}), {0.5, 0.6}, s.io());
    EXPECT_EQ(s.taps_at(sortie_rush::MARCH_BTN_POS), 1);
  }
}

TEST(FortressRun, OpenDeadlineAndStops) {
  {
    Screen s;
    s.show_now(testkit::world_map());
    EXPECT_FALSE(sortie_rush::run_fortress(fortress({{"march_wait", 0}}), {0.5, 0.6}, s.io()));
    EXPECT_TRUE(s.logged("[堡垒] 超时未识别到出征页面"));
    EXPECT_EQ(s.taps.size(), 1u);
    EXPECT_NEAR(s.t, 50.0 + 1.5, 0.03);
  }
  {
    Screen s;
    s.show_now(testkit::world_map());
    EXPECT_FALSE(sortie_rush::run_fortress(fortress(), {0.5, 0.6}, s.io(), 2.5));
    EXPECT_NEAR(s.t, 50.0 + 2.5, 0.03);
  }
  // A stop at any moment: nothing is tapped after it.
  for (double at : {50.0, 50.02, 50.1, 50.2, 50.3, 50.45, 50.6}) {
    Screen s;
    s.show_now(testkit::world_map());
    s.show_from(50.05, testkit::dim_march_page());
    s.show_from(50.2, map_with_rows());
    s.stop_at = at;
    std::size_t before = 0;
    auto io = s.io();
    auto click = io.click_frac;
    io.click_frac = [&](double x, double y) {
      if (s.t >= at) before = before ? before : s.taps.size() + 1;
      return click(x, y);
    };
    EXPECT_FALSE(sortie_rush::run_fortress(fortress(), {0.5, 0.6}, io)) << at;
    for (const auto& tp : s.taps) EXPECT_LT(std::get<0>(tp), at) << at;
  }
}

// The royal-city page that closes `after` seconds after the n-th tap.
struct Castle : Screen {
  Castle(int close_on_tap, double after) {
    show_now(testkit::march_page());
    on_tap = [close_on_tap, after](Screen& sc, double x, double) {
      if (x == sortie_rush::MARCH_BTN_POS.x && sc.taps_at(sortie_rush::MARCH_BTN_POS) == close_on_tap) {
        cv::Mat closing = testkit::march_page();
        closing(testkit::frac_rect(closing, 0.0, 0.0, 1.0, 0.055)).setTo(cv::Scalar(20, 20, 20));
        sc.show_from(sc.t + after, closing);
        sc.show_from(sc.t + after + 0.15, map_with_rows());
      }
    };
  }
};

TEST(CastleRun, TapsEveryIntervalAndStopsTheMomentThePageChanges) {
  Castle s(3, 0.04);
  std::vector<nlohmann::ordered_json> trace;
  sortie_rush::CastleOptions o;
  o.on_trace = [&](const nlohmann::ordered_json& r) { trace.push_back(r); };
  Settings cfg = sortie_rush::validate_castle({{"count", 2}});
  EXPECT_TRUE(sortie_rush::run_castle(cfg, s.io(), o));
  EXPECT_EQ(s.taps_at(sortie_rush::MARCH_BTN_POS), 3);
  EXPECT_EQ(s.taps_at(sortie_rush::TIER2_POS), 2);
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[0]["event"], "click");
  EXPECT_FALSE(trace[0].contains("detect_dt_ms"));
  EXPECT_EQ(trace[3]["event"], "stop");
  EXPECT_EQ(trace[3]["reason"].get<std::string>().rfind("obs:header_changed(", 0), 0u);
  EXPECT_NEAR(trace[3]["detect_dt_ms"].get<double>(), 40.0, 6.0);
  // Taps about tap_interval apart.
  EXPECT_NEAR(std::get<0>(s.taps[1]) - std::get<0>(s.taps[0]), 0.22, 0.02);
  // No stop line in the plain run.
  for (const auto& l : s.lines) EXPECT_EQ(l.find("已急停"), std::string::npos);
}

TEST(CastleRun, GuardedPressAbortsWhenThePageChangesDuringTheHold) {
  Castle s(2, 0.01);
  sortie_rush::CastleOptions o;
  std::vector<nlohmann::ordered_json> trace;
  o.on_trace = [&](const nlohmann::ordered_json& r) { trace.push_back(r); };
  int presses = 0;
  o.guarded_click = [&](common::FracPoint p, const std::function<bool()>& should_abort) -> std::string {
    ++presses;
    s.taps.emplace_back(s.t, p.x, p.y);
    if (s.on_tap) s.on_tap(s, p.x, p.y);
    for (int i = 0; i < 18; ++i) {
      s.t += 0.004;
      if (should_abort()) return "aborted";
    }
    return "clicked";
  };
  o.skip_tail = true;
  EXPECT_TRUE(sortie_rush::run_castle(sortie_rush::validate_castle({}), s.io(), o));
  EXPECT_EQ(presses, 2);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back()["event"], "aborted");
  EXPECT_EQ(trace.back()["reason"].get<std::string>().rfind("mid_hold_aborted:header_changed(", 0), 0u);
  EXPECT_EQ(trace.back()["tap_count"], 2);
  EXPECT_EQ(s.taps_at(sortie_rush::TIER2_POS), 0);
  ASSERT_FALSE(s.lines.empty());
  EXPECT_EQ(s.lines.back().rfind("[王城] 已急停：共点击 2 次，末次点击后 0.0ms 检测到页面变化(mid_hold_aborted:", 0),
            0u);
}

TEST(CastleRun, EmergencyStopHoldsItsDeadlineAndNoTapFollowsIt) {
  // The page changes right after a tap: it must be seen within a few ms
  // and no march tap may come after the change.
  for (int close_on : {1, 2, 5}) {
    Castle s(close_on, 0.0);
    double changed_at = -1;
    auto prev = s.on_tap;
    s.on_tap = [&](Screen& sc, double x, double y) {
      prev(sc, x, y);
      if (changed_at < 0 && sc.taps_at(sortie_rush::MARCH_BTN_POS) == close_on) changed_at = sc.t;
    };
    std::vector<nlohmann::ordered_json> trace;
    sortie_rush::CastleOptions o;
    o.on_trace = [&](const nlohmann::ordered_json& r) { trace.push_back(r); };
    EXPECT_TRUE(sortie_rush::run_castle(sortie_rush::validate_castle({{"count", 1}}), s.io(), o));
    EXPECT_EQ(s.taps_at(sortie_rush::MARCH_BTN_POS), close_on);
    ASSERT_FALSE(trace.empty());
    EXPECT_LE(trace.back()["detect_dt_ms"].get<double>(), 10.0) << close_on;
    for (const auto& tp : s.taps) {
      if (std::get<1>(tp) == sortie_rush::MARCH_BTN_POS.x) {
        EXPECT_LE(std::get<0>(tp), changed_at);
      }
    }
  }
}

// Each record holds its keys in order, times and differences to two
// decimals, the point to four, each the decimal nearest the value itself
// (0.00125 lies above its half and 0.27235 below it, 0.03125 and 0.15625
// are halves and go to the even digit); only the last record
// says when the change was seen.
TEST(CastleRun, TraceRecordsInTheirKeyOrderAndRounding) {
  const struct {
    common::FracPoint at;
    std::vector<double> shown;
  } points[] = {{{0.76, 0.94912}, {0.76, 0.9491}},
                {{0.00125, 0.27235}, {0.0013, 0.2723}},
                {{0.03125, 0.15625}, {0.0312, 0.1562}}};
  for (const auto& point : points) {
    SCOPED_TRACE(point.at.x);
    Castle s(2, 0.0413);
    // The point function's taps land beside the button; the page closes after the second.
    const auto closing = s.on_tap;
    s.on_tap = [closing](Screen& sc, double, double) { closing(sc, sortie_rush::MARCH_BTN_POS.x, 0.0); };
    auto io = s.io();
    io.click_frac = [&s](double x, double y) {
      s.taps.emplace_back(s.t, sortie_rush::MARCH_BTN_POS.x, sortie_rush::MARCH_BTN_POS.y);
      s.on_tap(s, x, y);
      return true;
    };
    std::vector<nlohmann::ordered_json> trace;
    sortie_rush::CastleOptions o;
    o.on_trace = [&](const nlohmann::ordered_json& r) { trace.push_back(r); };
    o.target_pos_fn = [&point] { return std::optional<common::FracPoint>(point.at); };
    ASSERT_TRUE(sortie_rush::run_castle(sortie_rush::validate_castle({}), io, o));
    ASSERT_EQ(trace.size(), 3u);
    auto keys = [](const nlohmann::ordered_json& r) {
      std::vector<std::string> k;
      for (auto it = r.begin(); it != r.end(); ++it) k.push_back(it.key());
      return k;
    };
    const std::vector<std::string> click_keys = {"t_ms", "event", "pos", "tap_count", "hdr_diff", "reason"};
    EXPECT_EQ(keys(trace[0]), click_keys);
    EXPECT_EQ(trace[0]["pos"], nlohmann::ordered_json(point.shown));
    EXPECT_EQ(trace[0]["tap_count"], 1);
    EXPECT_EQ(trace[1]["tap_count"], 2);
    EXPECT_EQ(trace[0]["hdr_diff"], 0.0);
    EXPECT_EQ(trace[0]["reason"], "ok");
    std::vector<std::string> stop_keys = click_keys;
    stop_keys.push_back("detect_dt_ms");
    EXPECT_EQ(keys(trace[2]), stop_keys);
    EXPECT_EQ(trace[2]["event"], "stop");
    for (const auto& r : trace)
      for (const char* k : {"t_ms", "hdr_diff", "detect_dt_ms"})
        if (r.contains(k)) {
          const double v = r[k].get<double>();
          EXPECT_EQ(common::round_half_even(v * 100.0) / 100.0, v) << k << " " << v;
        }
    const double diff = trace[2]["hdr_diff"].get<double>();
    EXPECT_GT(diff, sortie_rush::CASTLE_DIFF_THRESH);
    EXPECT_EQ(trace[2]["reason"], "obs:header_changed(" + common::format_fixed(diff, 1) + ")");
    // The stop line of a run with a point function names the count, the time and the reason.
    EXPECT_EQ(s.lines.front(), "[王城] 已急停：共点击 2 次，末次点击后 " +
                                   common::format_fixed(trace[2]["detect_dt_ms"].get<double>(), 1) +
                                   "ms 检测到页面变化(obs:header_changed(" + common::format_fixed(diff, 1) + "))");
    EXPECT_NEAR(trace[2]["detect_dt_ms"].get<double>(), 41.3, 4.5);
  }
}

TEST(CastleRun, PageNeverComesOrNeverChanges) {
  {
    Screen s;
    s.show_now(testkit::world_map());
    EXPECT_FALSE(sortie_rush::run_castle(sortie_rush::validate_castle({{"timeout", 1}}), s.io()));
    EXPECT_TRUE(s.logged("[王城] 超时未检测到出征页面"));
    EXPECT_TRUE(s.taps.empty());
  }
  {
    Screen s;
    s.show_now(testkit::march_page());
    EXPECT_FALSE(sortie_rush::run_castle(sortie_rush::validate_castle({{"timeout", 1}}), s.io()));
    EXPECT_TRUE(s.logged("[王城] 出征超时，已停止"));
    EXPECT_GE(s.taps.size(), 4u);
    // The last window closes at the deadline, not a whole interval later.
    EXPECT_GE(s.t, 51.0);
    EXPECT_LE(s.t, 51.0 + 0.012);
    for (const auto& tp : s.taps) EXPECT_LT(std::get<0>(tp), 51.0);
  }
  {
    Screen s;  // follow-mouse with the pointer away: pre-checks only
    s.show_now(testkit::march_page());
    s.show_from(50.3, testkit::world_map());
    sortie_rush::CastleOptions o;
    o.target_pos_fn = [] { return std::optional<common::FracPoint>(); };
    o.skip_tail = true;
    std::vector<nlohmann::ordered_json> trace;
    o.on_trace = [&](const nlohmann::ordered_json& r) { trace.push_back(r); };
    EXPECT_TRUE(sortie_rush::run_castle(sortie_rush::validate_castle({}), s.io(), o));
    EXPECT_TRUE(s.taps.empty());
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_TRUE(trace[0]["pos"].is_null());
    EXPECT_EQ(trace[0]["tap_count"], 0);
    EXPECT_EQ(trace[0]["detect_dt_ms"], 0.0);
    EXPECT_EQ(trace[0]["reason"], "pre_down:march_btn_gone");
    EXPECT_EQ(s.lines.back(), "[王城] 已急停：共点击 0 次，末次点击后 0.0ms 检测到页面变化(pre_down:march_btn_gone)");
  }
  // Stopped at any moment: no tap after the stop.
  for (double at : {50.0, 50.1, 50.25, 50.5}) {
    Castle s(3, 0.02);
    s.stop_at = at;
    EXPECT_FALSE(sortie_rush::run_castle(sortie_rush::validate_castle({}), s.io()));
    for (const auto& tp : s.taps) EXPECT_LT(std::get<0>(tp), at);
  }
}

}  // namespace
