#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "legion_chores/war_call.h"
#include "legion_rig.h"
#include "side_chores/detail/town_hud.h"
#include "side_chores/templates.h"
#include "testing/scoped_env.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"

namespace legion_chores::test {
namespace {

using M = LegionChoresMixin;

// A warm bubble with a white glyph whose top and bottom differ, so the head
// alone is a template of its own.
cv::Mat icon_template() {
  cv::Mat t(52, 48, CV_8UC3, cv::Scalar(40, 60, 70));
  cv::circle(t, {24, 22}, 20, cv::Scalar(20, 110, 235), -1);
  cv::rectangle(t, {16, 10}, {32, 18}, cv::Scalar(250, 250, 250), -1);
  cv::circle(t, {24, 28}, 5, cv::Scalar(30, 30, 30), -1);
  cv::line(t, {10, 48}, {38, 44}, cv::Scalar(200, 200, 90), 3);
  return t;
}

// The icon as the matcher sees it at factor 1 on a frame `frame_w` wide.
cv::Mat icon_at(int frame_w) {
  const cv::Mat t = icon_template();
  const double f = static_cast<double>(frame_w) / M::WAR_CALL_REF_WIDTH;
  cv::Mat out;
  cv::resize(t, out, {static_cast<int>(std::lround(t.cols * f)), static_cast<int>(std::lround(t.rows * f))}, 0, 0,
             cv::INTER_AREA);
  return out;
}

void paint_icon(common::Frame& f, FracPoint centre) {
  const cv::Mat icon = icon_at(f.cols);
  const int x = static_cast<int>(centre.x * f.cols) - icon.cols / 2;
  const int y = static_cast<int>(centre.y * f.rows) - icon.rows / 2;
  icon.copyTo(f(cv::Rect(x, y, icon.cols, icon.rows)));
}

// The icon template in a folder of its own for the life of the object; the
// diagnostics go to another one.
struct WarCallAssets {
  testkit::TempDir dir;
  testkit::TempDir logs;
  testkit::ScopedEnv env{"LOCALAPPDATA", logs.path().string()};
  explicit WarCallAssets(bool with_template = true) {
    if (with_template) cv::imwrite((dir / "war_call_icon.png").string(), icon_template());
    side_chores::detail::set_town_assets_dir(dir.path());
    side_chores::detail::reset_templates();
    detail::reset_war_call_matchers();
  }
  ~WarCallAssets() {
    side_chores::detail::set_town_assets_dir(std::nullopt);
    detail::reset_war_call_matchers();
  }
};

common::Frame map_frame() { return testkit::blank(540, 960, testkit::Color(70, 90, 60)); }

TEST(WarCallSearch, FindsTheIconInItsRegionOnly) {
  WarCallAssets assets;
  LegionRig rig;
  auto& l = *rig.l;
  EXPECT_FALSE(l._find_war_call_icon(std::nullopt));
  EXPECT_FALSE(l._find_war_call_icon(common::Frame()));
  EXPECT_FALSE(M::_war_call_probe_score(std::nullopt));
  EXPECT_FALSE(M::_war_call_probe_score(common::Frame()));

  common::Frame f = map_frame();
  paint_icon(f, {0.5, 0.4});
  const auto hit = l._find_war_call_icon(f);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->x, 0.5, 0.01);
  EXPECT_NEAR(hit->y, 0.4, 0.01);
  EXPECT_GE(hit->score, M::WAR_CALL_THRESH);
  // An empty region is the default one; the loyalty region lies left of it.
  EXPECT_TRUE(l._find_war_call_icon(f, FracRegion{0, 0, 0, 0}));
  EXPECT_FALSE(l._find_war_call_icon(f, M::WAR_CALL_LOYALTY_REGION));

  common::Frame left = map_frame();
  paint_icon(left, {0.2, 0.3});
  EXPECT_FALSE(l._find_war_call_icon(left));
  EXPECT_TRUE(l._find_war_call_icon(left, M::WAR_CALL_LOYALTY_REGION));

  const auto probe = M::_war_call_probe_score(f);
  ASSERT_TRUE(probe);
  EXPECT_NEAR(probe->score, hit->score, 1e-9);
  EXPECT_NEAR(probe->x, hit->x, 1e-9);
  // Below every threshold the probe still tells the best score.
  const auto weak = M::_war_call_probe_score(map_frame());
  if (weak) {
    EXPECT_LT(weak->score, M::WAR_CALL_THRESH);
  }
}

TEST(WarCallSearch, AHiddenFootIsFoundByTheWarmHead) {
  WarCallAssets assets;
  LegionRig rig;
  common::Frame f = map_frame();
  paint_icon(f, {0.5, 0.4});
  const cv::Mat icon = icon_at(f.cols);
  // A white name label over the lower half of the icon.
  const int top = static_cast<int>(0.4 * f.rows) - icon.rows / 2 + static_cast<int>(0.68 * icon.rows);
  cv::rectangle(f, {200, top}, {340, top + icon.rows}, cv::Scalar(255, 255, 255), -1);
  ASSERT_LT(M::_war_call_matcher()->match_in_region(f, 0, 0, 540, 960, 0.01).score, M::WAR_CALL_THRESH);
  const auto hit = rig.l->_find_war_call_icon(f);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->x, 0.5, 0.01);
  EXPECT_GE(hit->score, M::WAR_CALL_HEAD_THRESH);
  // The head's centre moved down to the whole icon's: by 0.35 / 1.3 of the
  // head's height, about 10 pixels here, where the icon's centre lies.
  const auto head = M::_war_call_head_matcher()->match_in_region(f, 0.22 * 540, 0.18 * 960, 0.78 * 540, 0.62 * 960,
                                                                 M::WAR_CALL_HEAD_THRESH);
  ASSERT_TRUE(head.ok && head.box);
  EXPECT_NEAR(hit->y * f.rows - head.cy, head.box->height * 0.35 / 1.3, 1e-6);
  EXPECT_NEAR(hit->y, 0.4, 0.004);

  // A grey picture has no warmth to tell.
  cv::Mat grey;
  cv::cvtColor(f, grey, cv::COLOR_BGR2GRAY);
  EXPECT_FALSE(M::_match_war_call_head(grey, M::WAR_CALL_REGION, M::WAR_CALL_HEAD_THRESH));
  // The same head turned cold is no war call.
  common::Frame cold = f.clone();
  std::vector<cv::Mat> ch;
  cv::split(cold, ch);
  std::swap(ch[0], ch[2]);
  cv::merge(ch, cold);
  EXPECT_FALSE(M::_match_war_call_head(cold, M::WAR_CALL_REGION, 0.01));
}

// The head's box brought to a warmth (mean red less mean blue) of exactly
// `warmth` by raising its blue, which leaves the match itself as it was.
common::Frame with_head_warmth(const common::Frame& f, const common::Rect& b, long long warmth) {
  common::Frame out = f.clone();
  cv::Mat patch = out(cv::Rect(b.left, b.top, b.width, b.height));
  const long long n = static_cast<long long>(patch.total());
  auto excess = [&] {
    const cv::Scalar sum = cv::sum(patch);
    return static_cast<long long>(sum[2] - sum[0]) - warmth * n;
  };
  const int shift = static_cast<int>(excess() / n);
  patch.forEach<cv::Vec3b>([&](cv::Vec3b& p, const int*) { p[0] = cv::saturate_cast<uchar>(p[0] + shift); });
  // Pixels that saturated take the rest one step at a time.
  for (int pass = 0; pass < 256 && excess() != 0; ++pass) {
    long long left = excess();
    for (auto it = patch.begin<cv::Vec3b>(); it != patch.end<cv::Vec3b>() && left != 0; ++it) {
      if (left > 0 && (*it)[0] < 255) {
        ++(*it)[0];
        --left;
      } else if (left < 0 && (*it)[0] > 0) {
        --(*it)[0];
        ++left;
      }
    }
  }
  return out;
}

TEST(WarCallSearch, AHeadWarmExactlyToTheFloorPassesAndJustBelowDoesNot) {
  WarCallAssets assets;
  LegionRig rig;
  common::Frame f = map_frame();
  paint_icon(f, {0.5, 0.4});
  const cv::Mat icon = icon_at(f.cols);
  const int top = static_cast<int>(0.4 * f.rows) - icon.rows / 2 + static_cast<int>(0.68 * icon.rows);
  cv::rectangle(f, {200, top}, {340, top + icon.rows}, cv::Scalar(255, 255, 255), -1);
  const auto first = M::_war_call_head_matcher()->match_in_region(f, 0.22 * 540, 0.18 * 960, 0.78 * 540, 0.62 * 960,
                                                                  M::WAR_CALL_HEAD_THRESH);
  ASSERT_TRUE(first.ok && first.box);
  const auto warmth_of = [](const common::Frame& g, const common::Rect& b) {
    const cv::Scalar mean = cv::mean(g(cv::Rect(b.left, b.top, b.width, b.height)));
    return mean[2] - mean[0];
  };
  const common::Frame at_floor = with_head_warmth(f, *first.box, 35);
  const auto again = M::_war_call_head_matcher()->match_in_region(at_floor, 0.22 * 540, 0.18 * 960, 0.78 * 540,
                                                                  0.62 * 960, M::WAR_CALL_HEAD_THRESH);
  ASSERT_TRUE(again.ok && again.box);
  ASSERT_EQ(*again.box, *first.box);
  ASSERT_DOUBLE_EQ(warmth_of(at_floor, *first.box), 35.0);
  EXPECT_TRUE(M::_match_war_call_head(at_floor, M::WAR_CALL_REGION, M::WAR_CALL_HEAD_THRESH));
  const common::Frame below = with_head_warmth(f, *first.box, 34);
  ASSERT_LT(warmth_of(below, *first.box), 35.0);
  EXPECT_FALSE(M::_match_war_call_head(below, M::WAR_CALL_REGION, M::WAR_CALL_HEAD_THRESH));
}

TEST(WarCallSearch, AMissingTemplateFindsNothingWithoutThrowing) {
  WarCallAssets assets(false);
  LegionRig rig;
  common::Frame f = map_frame();
  paint_icon(f, {0.5, 0.4});
  EXPECT_FALSE(rig.l->_find_war_call_icon(f));
  EXPECT_FALSE(M::_war_call_probe_score(f));
  EXPECT_FALSE(M::_war_call_matcher()->ok());
  // Nothing to save for an absent frame, and nothing logged.
  rig.l->_save_war_call_snapshot(std::nullopt);
  EXPECT_TRUE(rig.logs.empty());
}

// ---- flows ------------------------------------------------------------------------

constexpr FracPoint BARRACKS_ICON{0.5, 0.4};
constexpr FracPoint TOKEN_ICON{0.25, 0.3};

// A session whose infirmary positioning and survivors flow the test decides.
struct WarCallSession : LegionChoresMixin {
  explicit WarCallSession(const autopilot::SessionArgs& a) : SessionCore(a), LegionChoresMixin(a) {}
  std::function<common::TaskResult()> focus = [] { return common::TaskResult{true, ""}; };
  std::function<bool(const std::optional<common::Frame>&)> survivors_shown = [](const auto&) { return false; };
  std::function<std::pair<bool, bool>()> survivors_flow = [] { return std::pair{true, true}; };
  int focuses = 0;
  int flows = 0;
  int loyalty_searches = 0;
  common::TaskResult _focus_infirmary_map() override {
    ++focuses;
    return focus();
  }
  bool _war_call_survivors_shown(const std::optional<common::Frame>& f) override { return survivors_shown(f); }
  std::pair<bool, bool> _war_call_survivors_flow(const std::optional<common::Frame>&) override {
    ++flows;
    return survivors_flow();
  }
  std::optional<WarCallHit> _find_war_call_icon(const std::optional<common::Frame>& f,
                                                std::optional<FracRegion> region) override {
    if (region == WAR_CALL_LOYALTY_REGION) ++loyalty_searches;
    return LegionChoresMixin::_find_war_call_icon(f, region);
  }
};

// Home; the sidebar's shield barracks entry centres "town", whose icon a tap
// takes away ("town_clear"); the infirmary view "inf" with the loyalty token.
struct WarCallFlow {
  WarCallAssets assets;
  LegionRig rig;
  WarCallSession* w = nullptr;
  // `taps`: the icons go with one tap each; without, the test sets the taps.
  explicit WarCallFlow(const std::string& entry = "盾兵营", bool taps = true) {
    autopilot::SessionArgs a;
    a.channel = rig.script.channel();
    a.log = [this](const std::string& m) { rig.logs.push_back(m); };
    auto fresh = std::make_unique<WarCallSession>(a);
    w = fresh.get();
    rig.s = std::move(fresh);
    rig.home_by_esc({"side", "town", "town_clear", "inf", "inf_clear", "side2"});
    rig.sidebar({{entry, 0.3, 0.4}, {"空闲", 0.3, 0.42}});
    rig.on_entry(0.4, "town");
    map("town", BARRACKS_ICON);
    map("town_clear", std::nullopt);
    map("inf", TOKEN_ICON);
    map("inf_clear", std::nullopt);
    if (taps) {
      rig.script.on_tap("town", ChoreRig::near(BARRACKS_ICON, 0.02), "town_clear");
      rig.script.on_tap("inf", ChoreRig::near(TOKEN_ICON, 0.02), "inf_clear");
    }
    w->focus = [this] {
      rig.script.go(token ? "inf" : "inf_clear");
      return common::TaskResult{true, ""};
    };
    rig.script.start("home");
  }
  bool token = true;
  CallRun run;
  void map(const std::string& name, std::optional<FracPoint> icon) {
    rig.script.screen(name, autopilot::test::home_rows(), [icon](common::Frame& f) {
      f.setTo(cv::Scalar(70, 90, 60));
      if (icon) paint_icon(f, *icon);
    });
  }
  int logged_count(const std::string& m) const {
    return static_cast<int>(std::count(rig.logs.begin(), rig.logs.end(), m));
  }
};

TEST(WarCallTask, ClaimsBothRewardsEachSeenGone) {
  WarCallFlow f;
  const auto run = f.w->claim_war_call();
  EXPECT_EQ(run, (TaskResult{true, "战火的呼唤：已领取盾兵兵营奖励；已领取忠诚令牌"}));
  EXPECT_EQ(run.tally.claimed, 2);
  EXPECT_EQ(f.rig.taps_near(BARRACKS_ICON, 0.02), 1);
  EXPECT_EQ(f.rig.taps_near(TOKEN_ICON, 0.02), 1);
  EXPECT_TRUE(f.rig.logged("战火的呼唤：已领取盾兵兵营奖励（图标已确认消失）"));
  EXPECT_TRUE(f.rig.logged("战火的呼唤：已领取忠诚令牌（图标已确认消失）"));
  // A second run starts its count afresh.
  f.rig.script.go("home");
  f.token = false;
  EXPECT_TRUE(f.w->claim_war_call().ok);
}

TEST(WarCallTask, NoIconsAnywhereIsASuccessWithNothingCounted) {
  WarCallFlow f;
  f.map("town", std::nullopt);
  f.token = false;
  // The label clearing opens the queue sidebar from the centred map.
  f.rig.script.on_tap("town", {0.0, 0.42, 0.05, 0.46}, "side");
  const auto run = f.w->claim_war_call();
  EXPECT_EQ(run, (TaskResult{true, "战火的呼唤：盾兵兵营当前无奖励图标；忠诚令牌当前无奖励图标"}));
  EXPECT_EQ(run.tally.claimed, 0);
  EXPECT_TRUE(f.rig.logged("战火的呼唤：未直接检测到图标，开关一次侧边栏清除建筑名称遮挡"));
  EXPECT_TRUE(f.rig.logged_start("战火的呼唤：盾兵兵营上方未检测到图标（今日可能已领取或未刷新"));
  EXPECT_TRUE(f.rig.logged_start("战火的呼唤：军医所左侧未检测到忠诚令牌图标（今日可能已领取或未刷新"));
  // No survivors flow: exactly three pictures searched for the token.
  EXPECT_EQ(f.w->loyalty_searches, 3);
  EXPECT_EQ(f.w->flows, 0);
}

TEST(WarCallTask, AFailedBarracksClaimEndsTheTaskUnprefixed) {
  WarCallFlow f("农场");
  EXPECT_EQ(f.w->claim_war_call(), (TaskResult{false, "战火的呼唤：侧栏未找到盾兵"}));
  EXPECT_EQ(f.w->focuses, 0);
  // A failed token claim still carries the barracks message.
  WarCallFlow g;
  g.w->focus = [] { return common::TaskResult{false, "忠诚令牌：未记录路线"}; };
  const auto run = g.w->claim_war_call();
  EXPECT_EQ(run, (TaskResult{false, "战火的呼唤：已领取盾兵兵营奖励；忠诚令牌：未记录路线"}));
  EXPECT_EQ(run.tally.claimed, 1);
}

TEST(BarracksWarCall, TroopChoiceNamesTheEntryAndTheMessages) {
  const std::vector<std::tuple<std::optional<std::string>, std::string, std::string>> cases = {
      {std::nullopt, "盾兵营", "盾兵"},
      {"弓兵", "步兵营", "盾兵"},
      {"射手", "射手营", "射手"},
      {"矛兵", "矛兵营", "矛兵"}};
  for (const auto& [choice, entry, troop] : cases) {
    WarCallFlow f(entry);
    f.w->options.call_troop = choice;
    EXPECT_EQ(f.w->_claim_barracks_war_call(), (TaskResult{true, "已领取" + troop + "兵营奖励"})) << entry;
  }
  WarCallFlow f("盾兵营");
  f.w->options.call_troop = "射手";
  EXPECT_EQ(f.w->_claim_barracks_war_call(), (TaskResult{false, "战火的呼唤：侧栏未找到射手"}));
}

TEST(BarracksWarCall, NoMapAfterTheJumpIsNoTap) {
  WarCallFlow f;
  f.rig.script.screen("town", {{"盾兵营", 0.5, 0.05}}, [](common::Frame& fr) { paint_icon(fr, BARRACKS_ICON); });
  EXPECT_EQ(f.w->_claim_barracks_war_call(), (TaskResult{false, "战火的呼唤：跳转后未回到地图，不点击图标位置"}));
  EXPECT_EQ(f.rig.taps_near(BARRACKS_ICON, 0.02), 0);
}

TEST(BarracksWarCall, RetriesOnceThenSavesTheScene) {
  {
    WarCallFlow f("盾兵营", false);
    f.map("town_still", BARRACKS_ICON);
    f.rig.script.on_tap("town", ChoreRig::near(BARRACKS_ICON, 0.02), "town_still");
    f.rig.script.on_tap("town_still", ChoreRig::near(BARRACKS_ICON, 0.02), "town_clear");
    const auto run = f.w->_claim_barracks_war_call();
    EXPECT_EQ(run, (TaskResult{true, "已领取盾兵兵营奖励"}));
    EXPECT_EQ(f.logged_count("战火的呼唤：首次点击后图标仍在，重试一次"), 1);
    EXPECT_EQ(run.tally, 1);
  }
  {
    WarCallFlow f("盾兵营", false);
    f.rig.script.on_tap("town", ChoreRig::near(BARRACKS_ICON, 0.02), "town");
    const auto run = f.w->_claim_barracks_war_call();
    EXPECT_EQ(run, (TaskResult{false, "战火的呼唤：点击盾兵兵营图标后未确认消失，稍后重试"}));
    EXPECT_EQ(f.logged_count("战火的呼唤：首次点击后图标仍在，重试一次"), 1);
    EXPECT_TRUE(f.rig.logged_start("战火的呼唤：未确认领取，现场截图已保存："));
    EXPECT_EQ(f.rig.taps_near(BARRACKS_ICON, 0.02), 2);
    EXPECT_EQ(run.tally, 0);
  }
}

// The icon's tap on `from` brings up a notice over the map, which the way
// home leaves by the back key; without `picture` the one capture after the
// tap fails. The home seen before is stale by then, so the way home looks.
void notice_after_tap(WarCallFlow& f, const std::string& from, FracPoint icon, bool picture) {
  f.rig.script.screen("notice", {{"奖励详情", 0.5, 0.3}});
  f.rig.script.on_key("notice", "esc", "home");
  f.rig.script.on_tap(from, ChoreRig::near(icon, 0.02), "notice");
  auto flaky = std::make_shared<FlakyChannel>();
  flaky->fail_grab = [&f, picture] { return !picture && f.rig.script.current() == "notice"; };
  flaky->fail_click = [&f, icon](FracPoint p) {
    if (std::abs(p.x - icon.x) < 0.02 && std::abs(p.y - icon.y) < 0.02) f.rig.clock->advance(5);
    return false;
  };
  f.rig.use(flaky);
}

// One tap either way, no retry, no picture saved, and home again; the line
// of a confirmed claim only with a picture.
void expect_one_tap_home_again(WarCallFlow& f, FracPoint icon, const std::string& confirmed, const std::string& retry,
                               bool picture) {
  EXPECT_EQ(f.rig.logged(confirmed), picture) << picture;
  EXPECT_EQ(f.rig.taps_near(icon, 0.02), 1) << picture;
  EXPECT_FALSE(f.rig.logged(retry)) << picture;
  EXPECT_FALSE(f.rig.logged_start("战火的呼唤：未确认领取，现场截图已保存：")) << picture;
  EXPECT_EQ(f.rig.script.current(), "home") << picture;
}

// Without a picture after the tap there is no confirmation; with one that no
// longer shows the icon, the claim counts.
TEST(BarracksWarCall, NoPictureAfterTheTapIsNoConfirmation) {
  for (const bool picture : {false, true}) {
    WarCallFlow f("盾兵营", false);
    notice_after_tap(f, "town", BARRACKS_ICON, picture);
    const auto run = f.w->_claim_barracks_war_call();
    EXPECT_EQ(run, (picture ? TaskResult{true, "已领取盾兵兵营奖励"}
                            : TaskResult{false, "战火的呼唤：点击盾兵兵营图标后未确认消失，稍后重试"}));
    EXPECT_EQ(run.tally, picture ? 1 : 0) << picture;
    expect_one_tap_home_again(f, BARRACKS_ICON, "战火的呼唤：已领取盾兵兵营奖励（图标已确认消失）",
                              "战火的呼唤：首次点击后图标仍在，重试一次", picture);
  }
}

TEST(BarracksWarCall, AStopDuringTheWaitAfterTheTap) {
  WarCallFlow f;
  f.rig.script.on_enter([&](const std::string& n) {
    if (n == "town_clear") f.rig.s->stop();
  });
  const auto run = f.w->_claim_barracks_war_call();
  EXPECT_EQ(run.ok, false);
  EXPECT_EQ(run.tally, 0);
}

// A stop in the wait after the settling is a stop, not a tap that failed:
// that wait is the one spell after the tap with no capture for 0.3 s.
TEST(BarracksWarCall, AStopInTheWaitAfterTheSettlingIsAStop) {
  WarCallFlow f;
  int seen = 0;
  double last_capture = 0.0;
  bool stopped = false;
  f.rig.clock->on_advance([&](double now) {
    const int grabs = f.rig.script.grabs_of("town_clear");
    if (grabs != seen) {
      seen = grabs;
      last_capture = now;
    } else if (!stopped && seen > 0 && now - last_capture > 0.3) {
      stopped = true;
      f.rig.s->stop();
    }
  });
  const auto run = f.w->_claim_barracks_war_call();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(run, (TaskResult{false, "战火的呼唤已停止"}));
  EXPECT_EQ(run.tally, 0);
  EXPECT_EQ(f.rig.taps_near(BARRACKS_ICON, 0.02), 1);
}

TEST(LoyaltyWarCall, RetriesTwiceThenClaims) {
  WarCallFlow f("盾兵营", false);
  f.map("inf2", TOKEN_ICON);
  f.map("inf3", TOKEN_ICON);
  f.rig.script.on_tap("inf", ChoreRig::near(TOKEN_ICON, 0.02), "inf2");
  f.rig.script.on_tap("inf2", ChoreRig::near(TOKEN_ICON, 0.02), "inf3");
  f.rig.script.on_tap("inf3", ChoreRig::near(TOKEN_ICON, 0.02), "inf_clear");
  f.rig.script.on_key("inf2", "esc", "home");
  f.rig.script.on_key("inf3", "esc", "home");
  const auto run = f.w->_claim_loyalty_war_call();
  EXPECT_EQ(run, (TaskResult{true, "已领取忠诚令牌"}));
  EXPECT_EQ(f.logged_count("战火的呼唤：点击忠诚令牌后图标仍在，重试一次"), 2);
  EXPECT_EQ(run.tally, 1);
}

TEST(LoyaltyWarCall, NoPictureAfterTheTapIsNoConfirmation) {
  for (const bool picture : {false, true}) {
    WarCallFlow f("盾兵营", false);
    notice_after_tap(f, "inf", TOKEN_ICON, picture);
    const auto run = f.w->_claim_loyalty_war_call();
    EXPECT_EQ(run, (picture ? TaskResult{true, "已领取忠诚令牌"}
                            : TaskResult{false, "忠诚令牌：点击图标后未确认消失，稍后重试"}));
    EXPECT_EQ(run.tally, picture ? 1 : 0) << picture;
    expect_one_tap_home_again(f, TOKEN_ICON, "战火的呼唤：已领取忠诚令牌（图标已确认消失）",
                              "战火的呼唤：点击忠诚令牌后图标仍在，重试一次", picture);
  }
}

TEST(LoyaltyWarCall, ASurvivorsFlowThatTappedGivesTenPicturesThenARepositioning) {
  WarCallFlow f;
  f.token = false;
  bool shown = true;
  f.w->survivors_shown = [&](const auto&) { return shown; };
  f.w->survivors_flow = [&] {
    shown = false;
    return std::pair{true, true};
  };
  EXPECT_EQ(f.w->_claim_loyalty_war_call(), (TaskResult{true, "忠诚令牌当前无奖励图标"}));
  EXPECT_EQ(f.w->flows, 1);
  EXPECT_EQ(f.w->loyalty_searches, 13);
  EXPECT_EQ(f.w->focuses, 2);
  EXPECT_TRUE(f.rig.logged("战火的呼唤：处理幸存者后镜头可能偏移，重新定位军医所"));
}

TEST(LoyaltyWarCall, ASurvivorsFlowThatNeverTapsIsBounded) {
  WarCallFlow f;
  f.token = false;
  f.w->survivors_shown = [](const auto&) { return true; };
  f.w->survivors_flow = [] { return std::pair{true, false}; };
  EXPECT_EQ(f.w->_claim_loyalty_war_call(), (TaskResult{false, "忠诚令牌：幸存者界面仍遮挡左侧图标，稍后重试"}));
  EXPECT_EQ(f.w->flows, 1 + M::WAR_CALL_SURVIVOR_RESTARTS);
  EXPECT_FALSE(f.rig.logged_start("战火的呼唤：军医所左侧未检测到忠诚令牌图标"));
  // A failing flow ends the claim at once.
  WarCallFlow g;
  g.w->survivors_shown = [](const auto&) { return true; };
  g.w->survivors_flow = [] { return std::pair{false, false}; };
  EXPECT_EQ(g.w->_claim_loyalty_war_call(), (TaskResult{false, "忠诚令牌：处理幸存者后未确认回到城镇界面"}));
}

TEST(LoyaltyWarCall, SurvivorsInTheThirdPictureStartATenPictureSeries) {
  WarCallFlow f;
  f.token = false;
  int seen = 0;
  bool cleared = false;
  f.w->survivors_shown = [&](const auto&) { return !cleared && ++seen == 4; };
  f.w->survivors_flow = [&] {
    cleared = true;
    return std::pair{true, true};
  };
  EXPECT_EQ(f.w->_claim_loyalty_war_call(), (TaskResult{true, "忠诚令牌当前无奖励图标"}));
  // Three, then ten after the flow, then three after the repositioning.
  EXPECT_EQ(f.w->loyalty_searches, 16);
}

// Without the icon's picture the claim runs its steps as with a picture that
// matches nothing: home, the sidebar jump, three searches with the label
// clearing between them, home again. Only what would then be untrue (the
// "maybe claimed today" line and the success "no reward now") names the
// file, and the failure ends the task before the token.
TEST(WarCallTask, AMissingIconPictureRunsTheStepsAndNamesItInTheEnd) {
  const auto run_without_icons = [](bool picture) {
    auto f = std::make_unique<WarCallFlow>();
    if (!picture) {
      std::filesystem::remove(f->assets.dir / "war_call_icon.png");
      side_chores::detail::reset_templates();
      detail::reset_war_call_matchers();
    }
    f->map("town", std::nullopt);
    f->token = false;
    f->rig.script.on_tap("town", {0.0, 0.42, 0.05, 0.46}, "side");
    f->run = f->w->claim_war_call();
    return f;
  };
  const auto shipped = run_without_icons(true);
  const auto missing = run_without_icons(false);
  EXPECT_EQ(missing->run,
            (TaskResult{false, "战火的呼唤：缺少图片 war_call_icon.png，未确认盾兵兵营有无奖励，稍后重试"}));
  EXPECT_EQ(missing->run.tally.claimed, 0);
  // The barracks' lines, the one that would be untrue replaced.
  std::vector<std::string> barracks(shipped->rig.logs.begin(),
                                    shipped->rig.logs.begin() + static_cast<long>(missing->rig.logs.size()));
  for (auto& l : barracks)
    if (l.rfind("战火的呼唤：盾兵兵营上方未检测到图标", 0) == 0)
      l = "战火的呼唤：缺少图片 war_call_icon.png，盾兵兵营上方的奖励图标无法识别";
  EXPECT_EQ(missing->rig.logs, barracks);
  EXPECT_TRUE(missing->rig.logged("战火的呼唤：未直接检测到图标，开关一次侧边栏清除建筑名称遮挡"));
  EXPECT_TRUE(missing->rig.logged("战火的呼唤：缺少图片 war_call_icon.png，盾兵兵营上方的奖励图标无法识别"));
  EXPECT_FALSE(missing->rig.logged_start("战火的呼唤：盾兵兵营上方未检测到图标"));
  EXPECT_EQ(missing->rig.ch().clicks().size(), shipped->rig.ch().clicks().size());
  EXPECT_EQ(missing->rig.script.current(), "home");
  EXPECT_EQ(missing->w->focuses, 0) << "a failed barracks claim ends the task";
  // Where the picture is on file the same screens are a true success.
  EXPECT_EQ(shipped->run.message, "战火的呼唤：盾兵兵营当前无奖励图标；忠诚令牌当前无奖励图标");
  EXPECT_TRUE(shipped->rig.logged_start("战火的呼唤：盾兵兵营上方未检测到图标（今日可能已领取或未刷新"));
}

// The token's own steps, reached alone, run as with a picture that matches
// nothing: positioned once, three pictures searched.
TEST(LoyaltyWarCall, WithoutTheIconPictureItsStepsStillRun) {
  WarCallFlow f;
  std::filesystem::remove(f.assets.dir / "war_call_icon.png");
  side_chores::detail::reset_templates();
  detail::reset_war_call_matchers();
  EXPECT_EQ(f.w->_claim_loyalty_war_call().message, "忠诚令牌当前无奖励图标");
  EXPECT_EQ(f.w->focuses, 1);
  EXPECT_EQ(f.w->loyalty_searches, 3);
  for (const auto& l : f.rig.logs) EXPECT_EQ(l.rfind("缺少图片", 0), std::string::npos) << l;
}

}  // namespace
}  // namespace legion_chores::test
