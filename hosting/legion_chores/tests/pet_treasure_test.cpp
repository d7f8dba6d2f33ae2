#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "autopilot/hosting_deferred.h"
#include "common/clock.h"
#include "legion_rig.h"
#include "picture_shelf.h"
#include "side_chores/pet_chests.h"
#include "testing/synthetic.h"

namespace legion_chores::test {
namespace {

const FracPoint P{0.5, 0.5};   // a treasure point
const FracPoint G{0.3, 0.35};  // a finished hunt's green marker
const FracPoint START{0.5, 0.78};

OcrLines map_lines(int remaining, OcrLines extra = {}) {
  OcrLines l = {{"宠物寻宝", 0.5, 0.05}, {"今日剩余寻宝次数：" + std::to_string(remaining), 0.5, 0.12}};
  l.insert(l.end(), extra.begin(), extra.end());
  return l;
}

testkit::Screen painted(const std::string& name, OcrLines lines, std::vector<FracPoint> blue,
                        std::vector<FracPoint> green = {}, int shade = 40) {
  testkit::Screen s;
  s.name = name;
  s.lines = std::move(lines);
  s.replace_background = true;
  s.paint = [blue, green, shade](common::Frame& f) {
    f.setTo(cv::Scalar(shade, shade, shade));
    for (const auto& p : blue)
      testkit::fill(f, {p.x - 0.075, p.y - 0.05, p.x + 0.075, p.y + 0.05}, testkit::Color(230, 140, 20));
    for (const auto& p : green)
      testkit::fill(f, {p.x - 0.02, p.y - 0.0125, p.x + 0.02, p.y + 0.0125}, testkit::Color(30, 200, 30));
  };
  return s;
}

const OcrLines DISPATCH_DETAIL = {{"藏宝点", 0.5, 0.2}, {"寻宝派遣", 0.51, 0.8}};
const OcrLines DISPATCH_PAGE = {
    {"寻宝派遣", 0.5, 0.1}, {"X", 0.9, 0.1}, {"宠物列表", 0.5, 0.4}, {"开始寻宝", 0.5, 0.78}};

struct PetFlow {
  autopilot::test::PictureShelf pictures{side_chores::PET_CHEST_TEMPLATE};
  LegionRig rig;
  explicit PetFlow(const std::string& after_start = "map2") {
    rig.home_by_esc({"map", "map2", "map_claimed", "dispatch", "detail"});
    rig.script.screen(painted("map", map_lines(2), {P}));
    rig.script.on_tap("map", ChoreRig::near(P, 0.02), "detail");
    rig.script.screen("detail", DISPATCH_DETAIL);
    rig.script.on_tap("detail", ChoreRig::near({0.505, 0.8}), "dispatch");
    rig.script.screen(painted("dispatch", DISPATCH_PAGE, {}, {}, 90));
    rig.script.on_tap("dispatch", ChoreRig::near(START), after_start);
    rig.script.on_tap("dispatch", ChoreRig::near({0.9, 0.1}), "map");
    // After the start: one hunt fewer, the point's countdown right under it.
    rig.script.screen(painted("map2", map_lines(1, {{"03:00:00", 0.5, 0.58}}), {P}));
    rig.script.start("map");
  }
  int card_taps() { return rig.taps_near({0.2, 0.515}) + rig.taps_near({0.4, 0.515}) + rig.taps_near({0.6, 0.515}); }
};

TEST(PetTreasure, DispatchesAnIdlePetAndConfirmsByTheHuntCount) {
  PetFlow f;
  auto& rig = f.rig;
  const double now = common::now();
  EXPECT_EQ(rig.l->pet_treasure(),
            (TaskResult{true, "宠物藏宝点已逐个检查，本轮派遣1次，今日剩余1次，等待倒计时完成后复查"}));
  EXPECT_EQ(rig.taps_near({0.2, 0.515}), 1);
  EXPECT_EQ(rig.taps_near(START), 1);
  EXPECT_TRUE(rig.logged("宠物寻宝：已确认派遣，今日剩余1次，重新扫描整张地图"));
  EXPECT_EQ(rig.last("pet_remaining"), nlohmann::json(1));
  // The probe: two minutes, and no further probe before the hunt ends.
  ASSERT_TRUE(rig.last("pet_probe_until"));
  EXPECT_NEAR(rig.last("pet_probe_until")->get<double>(), now + 10800, 60);
  EXPECT_TRUE(rig.logged("宠物寻宝：还剩1次，暂未见新派遣点，2分钟后额外复查一次"));
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(PetTreasure, WithoutTheChestPictureHuntsLeftAreNoProofThatTheMapWasSeenWhole) {
  PetFlow f;
  auto& rig = f.rig;
  std::filesystem::remove(f.pictures.dir / side_chores::PET_CHEST_TEMPLATE);
  EXPECT_EQ(rig.l->pet_treasure(),
            (TaskResult{false, "宠物寻宝：缺少图片 pet_map_blue_chest.png，藏宝点可能未看全，稍后重试"}));
  // What the colours showed was still dispatched.
  EXPECT_EQ(rig.taps_near(START), 1);
  // Only the result names the picture: no line of its own.
  for (const auto& l : rig.logs) EXPECT_EQ(l.find("pet_map_blue_chest.png"), std::string::npos) << l;
  EXPECT_EQ(rig.script.current(), "home");
}

// Only the close's word that every point was checked changes without the
// chest picture: the alliance treasure is still handed on and the probe
// still set; with no hunt left the picture changes nothing.
TEST(PetTreasure, WithoutTheChestPictureTheCloseStillRunsItsSteps) {
  {
    PetFlow f;
    auto& rig = f.rig;
    std::filesystem::remove(f.pictures.dir / side_chores::PET_CHEST_TEMPLATE);
    rig.script.screen(painted("map2", map_lines(1, {{"03:00:00", 0.5, 0.58}, {"联盟宝藏", 0.85, 0.96}}), {P}));
    std::vector<FracPoint> alliance;
    rig.l->pet_alliance_step = [&](FracPoint entry) {
      alliance.push_back(entry);
      return true;
    };
    EXPECT_EQ(rig.l->pet_treasure(),
              (TaskResult{false, "宠物寻宝：缺少图片 pet_map_blue_chest.png，藏宝点可能未看全，稍后重试"}));
    ASSERT_EQ(alliance.size(), 1u);
    EXPECT_NEAR(alliance[0].x, 0.85, 1e-9);
    EXPECT_NEAR(alliance[0].y, 0.96 - 0.045, 1e-9);
    EXPECT_TRUE(rig.last("pet_probe_until"));
    EXPECT_TRUE(rig.logged("宠物寻宝：还剩1次，暂未见新派遣点，2分钟后额外复查一次"));
    EXPECT_EQ(rig.script.current(), "home");
  }
  {
    PetFlow f;
    auto& rig = f.rig;
    std::filesystem::remove(f.pictures.dir / side_chores::PET_CHEST_TEMPLATE);
    rig.script.screen(painted("map", map_lines(0), {}));
    EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{true, "宠物藏宝点已全部完成，本轮派遣0次，今日剩余0次"}));
    for (const auto& l : rig.logs) EXPECT_EQ(l.find("pet_map_blue_chest.png"), std::string::npos) << l;
  }
}

TEST(PetTreasure, ClaimsAFinishedChestAndSeesItsMarkerGone) {
  PetFlow f;
  auto& rig = f.rig;
  rig.script.screen(painted("map", map_lines(0), {}, {G}));
  rig.script.on_tap("map", ChoreRig::near(G, 0.02), "chest");
  rig.script.screen("chest", {{"藏宝点", 0.5, 0.2}, {"寻宝完成", 0.5, 0.25}, {"领取", 0.5, 0.7}});
  rig.script.on_tap("chest", ChoreRig::near({0.5, 0.7}), "reward");
  rig.script.screen("reward", {{"恭喜获得", 0.5, 0.3}, {"点击空白处关闭", 0.5, 0.9}});
  rig.script.on_tap("reward", ChoreRig::near({0.5, 0.88}), "map_claimed");
  rig.script.screen(painted("map_claimed", map_lines(0), {}));
  EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{true, "宠物藏宝点已全部完成，本轮派遣0次，今日剩余0次"}));
  EXPECT_TRUE(rig.logged("宠物完成宝箱：第1次点击 (0.500, 0.700)"));
  EXPECT_TRUE(rig.logged("宠物寻宝：已领取一个完成宝箱，继续检查其他箱子"));
}

// A capture that fails after the claim shows nothing: the chest is not
// counted as claimed, and the run says so rather than report it done.
// No picture after a claim shows no marker: the chest counts as claimed.
TEST(PetTreasure, AFailedCaptureAfterAClaimCountsTheChestClaimed) {
  PetFlow f;
  auto& rig = f.rig;
  rig.script.screen(painted("map", map_lines(0), {}, {G}));
  rig.script.on_tap("map", ChoreRig::near(G, 0.02), "chest");
  rig.script.screen("chest", {{"藏宝点", 0.5, 0.2}, {"寻宝完成", 0.5, 0.25}, {"领取", 0.5, 0.7}});
  rig.script.on_tap("chest", ChoreRig::near({0.5, 0.7}), "map_claimed");
  rig.script.screen(painted("map_claimed", map_lines(0), {}));
  auto flaky = std::make_shared<FlakyChannel>();
  flaky->inner = rig.script.channel();
  // Reads of the claimed map: the claim's poll, the read after it, the
  // return's read; the marker check's capture fails.
  flaky->fail_grab = [&] { return rig.script.current() == "map_claimed" && rig.script.grabs_of("map_claimed") == 3; };
  rig.use(flaky);
  const auto r = rig.l->pet_treasure();
  EXPECT_TRUE(flaky->failed);
  EXPECT_TRUE(rig.logged("宠物寻宝：已领取一个完成宝箱，继续检查其他箱子"));
  EXPECT_FALSE(rig.logged("宠物宝箱标记仍在，暂时跳过该点并检查其他箱子"));
  EXPECT_EQ(r.message, "宠物藏宝点已全部完成，本轮派遣0次，今日剩余0次");
}

TEST(PetTreasure, PointsWithoutACountdownBelowComeFirstAndOneRightUnderIsNoTarget) {
  const FracPoint A{0.5, 0.3};
  const FracPoint B{0.5, 0.7};
  struct Case {
    FracPoint countdown;
    bool a_tried;
  } cases[] = {
      {{0.5, 0.45}, true},    // 0.15 below A: near it, not right under it
      {{0.52, 0.38}, false},  // 0.08 below A: A's hunt runs
  };
  for (const Case& c : cases) {
    LegionRig rig;
    rig.home_by_esc({"map"});
    rig.script.screen(painted("map", map_lines(2, {{"01:00:00", c.countdown.x, c.countdown.y}}), {A, B}));
    rig.script.start("map");
    // Neither point opens a page: each is left unconfirmed in turn.
    EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{false, "宠物藏宝点存在未确认项目，保留地图等待检查"}));
    const auto clicks = rig.ch().clicks();
    const auto first_near = [&](FracPoint p) {
      return std::find_if(clicks.begin(), clicks.end(),
                          [&](FracPoint t) { return std::abs(t.x - p.x) + std::abs(t.y - p.y) < 0.02; });
    };
    ASSERT_NE(first_near(B), clicks.end());
    if (c.a_tried) {
      ASSERT_NE(first_near(A), clicks.end());
      EXPECT_LT(first_near(B), first_near(A));
    } else {
      EXPECT_EQ(first_near(A), clicks.end());
    }
    ASSERT_TRUE(rig.last("pet_deadline"));
  }
}

TEST(PetTreasure, ARunningHuntRecordsItsEndAndSkipsThePoint) {
  PetFlow f;
  auto& rig = f.rig;
  rig.script.screen("detail", {{"藏宝点", 0.5, 0.15}, {"寻宝中", 0.5, 0.2}, {"01:23:45", 0.5, 0.45}});
  rig.script.on_tap("detail", ChoreRig::near({0.9, 0.15}), "map");
  const double now = common::now();
  EXPECT_EQ(rig.l->pet_treasure(),
            (TaskResult{true, "宠物藏宝点已逐个检查，本轮派遣0次，今日剩余2次，等待倒计时完成后复查"}));
  EXPECT_TRUE(rig.logged("宠物藏宝点：倒计时5025秒，跳过，等待完成后领取"));
  ASSERT_TRUE(rig.last("pet_deadline"));
  EXPECT_NEAR(rig.last("pet_deadline")->get<double>(), now + 5025, 60);
  // The point was opened once and not dispatched.
  EXPECT_EQ(rig.taps_near(P, 0.02), 1);
  EXPECT_EQ(rig.taps_near({0.505, 0.8}), 0);
}

TEST(PetTreasure, WeakPetsSkipThePointForTwoHours) {
  PetFlow f;
  auto& rig = f.rig;
  OcrLines page = DISPATCH_PAGE;
  for (double x : {0.2, 0.4, 0.6}) page.push_back({"寻宝中", x, 0.6});
  page.push_back({"实力不足", 0.5, 0.7});
  rig.script.screen(painted("dispatch", page, {}, {}, 90));
  const double now = common::now();
  EXPECT_EQ(
      rig.l->pet_treasure(),
      (TaskResult{true,
                  "宠物藏宝点已逐个检查，本轮派遣0次，剩余1处藏宝点提示宠物实力不足（今日剩余2次），2小时后再复查"}));
  EXPECT_TRUE(rig.logged("宠物藏宝点：当前藏宝点无可满足实力的空闲宠物（实力不足），跳过该点检查其他藏宝点"));
  EXPECT_NEAR(rig.last("pet_weak_until")->get<double>(), now + 7200, 60);
  EXPECT_EQ(f.card_taps(), 0);
  EXPECT_EQ(rig.taps_near(START), 0);
}

TEST(PetTreasure, NoFreePetIsABusyPointOrAnUnexplainedFailure) {
  {
    // Three pets out hunting, the fourth slot empty: the point waits.
    PetFlow f;
    auto& rig = f.rig;
    OcrLines page = DISPATCH_PAGE;
    for (double x : {0.2, 0.4, 0.6}) page.push_back({"寻宝中", x, 0.6});
    rig.script.screen(painted("dispatch", page, {}, {}, 90));
    EXPECT_EQ(rig.l->pet_treasure(),
              (TaskResult{true, "宠物藏宝点已逐个检查，本轮派遣0次，今日剩余2次，等待倒计时完成后复查"}));
    EXPECT_TRUE(rig.logged("宠物藏宝点：当前无空闲可用宠物，跳过该点等待寻宝完成后复查"));
    EXPECT_EQ(f.card_taps(), 0);
    EXPECT_EQ(rig.taps_near(START), 0);
    // A busy point holds off the extra look.
    EXPECT_FALSE(rig.last("pet_probe_until"));
  }
  {
    // Every slot flat (the list band varies between them): nothing free,
    // nothing busy, no hunt running and none sent.
    PetFlow f;
    auto& rig = f.rig;
    testkit::Screen dispatch;
    dispatch.name = "dispatch";
    dispatch.lines = DISPATCH_PAGE;
    dispatch.replace_background = true;
    dispatch.paint = [](common::Frame& fr) {
      fr.setTo(cv::Scalar(90, 90, 90));
      for (int i = 0; i < 4; ++i) {
        const double x = 0.2 + 0.2 * i;
        const int v = 30 + 60 * i;
        testkit::fill(fr, {x - 0.1, 0.44, x + 0.1, 0.62}, testkit::Color(v, v, v));
      }
    };
    rig.script.screen(dispatch);
    EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{false, "宠物寻宝：未识别到可用宠物，不能确认宠物均忙碌"}));
    EXPECT_TRUE(rig.logged("宠物列表识别文字：寻宝派遣 | X | 宠物列表 | 开始寻宝"));
    EXPECT_EQ(f.card_taps() + rig.taps_near({0.8, 0.515}), 0);
    EXPECT_EQ(rig.taps_near(START), 0);
    EXPECT_EQ(rig.script.current(), "home");
  }
}

TEST(PetTreasure, NoHuntLeftSkipsADispatchableDetailWithoutTappingItsButton) {
  PetFlow f;
  auto& rig = f.rig;
  rig.script.screen(painted("map", map_lines(0), {P}));
  rig.script.on_tap("detail", ChoreRig::near({0.9, 0.2}), "map");
  EXPECT_EQ(rig.l->pet_treasure(),
            (TaskResult{true, "宠物藏宝点已逐个检查，本轮派遣0次，今日剩余0次，等待倒计时完成后复查"}));
  EXPECT_TRUE(rig.logged("宠物藏宝点：今日剩余0次，跳过派遣或寻宝中详情，继续检查其他宝箱奖励"));
  EXPECT_EQ(rig.taps_near({0.505, 0.8}), 0);
  EXPECT_EQ(rig.taps_near({0.9, 0.2}), 1);
  // The point was opened once; the skip keeps it out of later rounds.
  EXPECT_EQ(rig.taps_near(P, 0.02), 1);
}

// What an opened point's page decides before any dispatch: a hunt running
// there (its word above y 0.3 under the title), no hunts left on a page or
// on the map the tap left, a page that is no dispatch page. Nothing but the
// point itself, and the close of a page, is tapped.
TEST(PetTreasure, TheOpenedPointsPageDecidesBeforeAnyDispatch) {
  struct Case {
    const char* what;
    int remaining;
    OcrLines detail;
    bool is_map;        // the tap left the map on screen
    bool back_by_time;  // the page closes by itself a while later
    TaskResult want;
    const char* line;
    int closes;  // taps at the right of the title
  };
  const TaskResult unconfirmed{false, "宠物藏宝点存在未确认项目，保留地图等待检查"};
  const TaskResult none_left{true, "宠物藏宝点已逐个检查，本轮派遣0次，今日剩余0次，等待倒计时完成后复查"};
  const Case cases[] = {
      {"a hunt running without its countdown",
       2,
       {{"藏宝点", 0.5, 0.15}, {"寻宝中", 0.5, 0.29}},
       false,
       false,
       {false, "宠物藏宝点显示寻宝中，但倒计时未识别，保留页面"},
       nullptr,
       0},
      {"the running word at y 0.3 is no hunt",
       2,
       {{"藏宝点", 0.5, 0.15}, {"寻宝中", 0.5, 0.3}},
       false,
       false,
       unconfirmed,
       "宠物藏宝点：未确认寻宝派遣按钮，跳过；识别文字：藏宝点 | 寻宝中",
       1},
      {"no hunts left, the map still shown", 0, map_lines(0), true, false, none_left,
       "宠物藏宝点：今日剩余0次，点击未打开可领宝箱详情，跳过该点", 0},
      {"no hunts left, a page without its title or button",
       0,
       {{"藏宝点", 0.5, 0.3}, {"奖励预览", 0.5, 0.5}},
       false,
       true,
       unconfirmed,
       "宠物藏宝点：未确认寻宝派遣按钮，跳过；识别文字：藏宝点 | 奖励预览",
       0},
      // The title test reads the text as it is, the button's finder without
      // its blanks: a title with a full-width blank is a dispatch page
      // without its title.
      {"no hunts left, a dispatch page without its title",
       0,
       {{"藏\u3000宝点", 0.5, 0.2}, {"藏宝点奖励", 0.5, 0.5}, {"寻宝派遣", 0.51, 0.8}},
       false,
       true,
       none_left,
       "宠物藏宝点：可派遣，但今日剩余0次，继续检查其他宝箱奖励",
       0},
  };
  for (const Case& c : cases) {
    PetFlow f;
    auto& rig = f.rig;
    rig.script.screen(painted("map", map_lines(c.remaining), {P}));
    if (c.is_map) {
      rig.script.screen(painted("detail", c.detail, {P}));
    } else {
      rig.script.screen("detail", c.detail);
    }
    rig.script.on_tap("detail", ChoreRig::near({0.9, 0.15}), "map");
    if (c.back_by_time) rig.script.after("detail", 3.0, "map");
    EXPECT_EQ(rig.l->pet_treasure(), c.want) << c.what;
    if (c.line) {
      EXPECT_TRUE(rig.logged(c.line)) << c.what;
    }
    EXPECT_EQ(rig.taps_near(P, 0.02), 1) << c.what;
    EXPECT_EQ(rig.taps_near({0.505, 0.8}), 0) << c.what;
    EXPECT_EQ(rig.taps_near({0.9, 0.15}), c.closes) << c.what;
    EXPECT_EQ(rig.ch().clicks().size(), static_cast<std::size_t>(1 + c.closes)) << c.what;
    EXPECT_FALSE(rig.logged("宠物藏宝点：今日剩余0次，跳过派遣或寻宝中详情，继续检查其他宝箱奖励")) << c.what;
  }
}

// No hunts left and the tap left the map on screen, read this time with a
// blank inside its title: the point is skipped and nothing is closed, so the
// next look at the map is the scan's own, which takes the title as read and
// gives up on it. A close would look for the map itself first, with lines
// of its own and its own failure.
TEST(PetTreasure, NoHuntsLeftOnTheMapTheTapLeftSkipsThePointClosingNothing) {
  PetFlow f;
  auto& rig = f.rig;
  rig.script.screen(painted("map", map_lines(0), {P}));
  rig.script.screen(painted("detail", {{"宠物\u3000寻宝", 0.5, 0.05}, {"今日剩余寻宝次数：0", 0.5, 0.12}}, {P}));
  EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{false, "宠物地图标题或今日次数连续识别失败，未派遣"}));
  const auto skip = std::find(rig.logs.begin(), rig.logs.end(),
                              std::string("宠物藏宝点：今日剩余0次，点击未打开可领宝箱详情，跳过该点"));
  ASSERT_NE(skip, rig.logs.end());
  ASSERT_NE(skip + 1, rig.logs.end());
  // The next line is the scan's, over the same map the tap left.
  EXPECT_EQ(skip[1].rfind("宠物地图识别失败时的文字：", 0), 0u) << skip[1];
  EXPECT_NE(skip[1].find("宠物\u3000寻宝"), std::string::npos) << skip[1];
  EXPECT_FALSE(rig.logged_start("宠物领取后"));
  EXPECT_EQ(rig.taps_near(P, 0.02), 1);
  EXPECT_EQ(rig.ch().clicks().size(), 1u);
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(PetTreasure, AMapNotConfirmedInThreeChecksGoesHomeWithoutDispatching) {
  PetFlow f;
  auto& rig = f.rig;
  testkit::Screen map = painted("map", map_lines(2), {P});
  // The entry sees the map; every later read misses its title.
  map.reads = {map_lines(2), {{"今日剩余寻宝次数：2", 0.5, 0.12}}};
  rig.script.screen(map);
  const double t0 = common::monotonic();
  EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{false, "宠物地图标题或今日次数连续识别失败，未派遣"}));
  EXPECT_TRUE(rig.logged("宠物地图识别失败时的文字：今日剩余寻宝次数：2"));
  // The entry's read, then the round's: its first, two re-reads and the one
  // after the third check; then the way home's.
  EXPECT_EQ(rig.script.reads_of("map"), 1 + 4 + 1);
  EXPECT_GE(common::monotonic() - t0, (0.7 + 3 * 0.6) * 0.75);
  EXPECT_EQ(rig.taps_near(P, 0.02), 0);
  EXPECT_FALSE(rig.reported("pet_remaining"));
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(PetTreasure, TheRunningDetailAfterAStartGivesTheDeadlineAndIsClosedOnce) {
  PetFlow f("running");
  auto& rig = f.rig;
  rig.script.screen("running", {{"藏宝点", 0.5, 0.2}, {"寻宝中", 0.5, 0.25}, {"00:30:00", 0.5, 0.45}});
  rig.script.on_tap("running", ChoreRig::near({0.5, 0.91}), "map2");
  const double now = common::now();
  EXPECT_EQ(rig.l->pet_treasure(),
            (TaskResult{true, "宠物藏宝点已逐个检查，本轮派遣1次，今日剩余1次，等待倒计时完成后复查"}));
  EXPECT_EQ(rig.taps_near({0.5, 0.91}), 1);
  EXPECT_TRUE(rig.logged_start("宠物寻宝：已记录完成时间 "));
  bool half_hour = false;
  for (const auto& p : rig.progress)
    if (p.contains("pet_deadline") && std::abs(p["pet_deadline"].get<double>() - (now + 1800)) < 60) half_hour = true;
  EXPECT_TRUE(half_hour);
  EXPECT_TRUE(rig.logged("宠物寻宝：已确认派遣，今日剩余1次，重新扫描整张地图"));
}

TEST(PetTreasure, AWeakHintThatStaysAfterEveryStartSkipsThePoint) {
  PetFlow f("dispatch_weak");
  auto& rig = f.rig;
  OcrLines weak = DISPATCH_PAGE;
  weak.push_back({"实力不足", 0.5, 0.7});
  rig.script.screen(painted("dispatch_weak", weak, {}, {}, 90));
  rig.script.on_tap("dispatch_weak", ChoreRig::near({0.9, 0.1}), "map");
  rig.home_by_esc({"dispatch_weak"});
  EXPECT_EQ(
      rig.l->pet_treasure(),
      (TaskResult{true,
                  "宠物藏宝点已逐个检查，本轮派遣0次，剩余1处藏宝点提示宠物实力不足（今日剩余2次），2小时后再复查"}));
  EXPECT_TRUE(rig.logged("宠物藏宝点：当前藏宝点提示「实力不足」，无法派遣，跳过该点检查其他藏宝点"));
  // Each of the three pets once, each followed by the start button.
  EXPECT_EQ(rig.taps_near({0.2, 0.515}), 1);
  EXPECT_EQ(rig.taps_near({0.4, 0.515}), 1);
  EXPECT_EQ(rig.taps_near({0.6, 0.515}), 1);
  EXPECT_EQ(rig.taps_near(START), 3);
  EXPECT_EQ(rig.last("pet_remaining"), nlohmann::json(2));
}

TEST(PetTreasure, AFinishedMarkWithoutOneClaimButtonIsLeftByTheBackKeyAndStaysUnconfirmed) {
  autopilot::test::PictureShelf pictures{side_chores::PET_CHEST_TEMPLATE};
  LegionRig rig;
  rig.home_by_esc({"map"});
  rig.script.screen(painted("map", map_lines(2), {P}));
  rig.script.on_tap("map", ChoreRig::near(P, 0.02), "done");
  // The title above the finished-detail band, no claim button, no count line.
  rig.script.screen("done", {{"藏宝点", 0.5, 0.12}, {"寻宝完成", 0.5, 0.3}});
  rig.script.on_key("done", "esc", "map");
  rig.script.start("map");
  EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{false, "宠物藏宝点存在未确认项目，保留地图等待检查"}));
  EXPECT_TRUE(rig.logged("宠物寻宝：标记未确认完成奖励，跳过并继续检查可派遣点"));
  EXPECT_EQ(rig.ch().keys(), (std::vector<std::string>{"esc"}));
  // Only the point itself was tapped, once.
  EXPECT_EQ(rig.ch().clicks().size(), 1u);
  EXPECT_EQ(rig.taps_near(P, 0.02), 1);
}

TEST(PetTreasure, EighteenRoundsAtMostThenTheRunStops) {
  // The point opens a reward layer every time; each close counts as a
  // claim, so the point is never left out.
  autopilot::test::PictureShelf pictures{side_chores::PET_CHEST_TEMPLATE};
  LegionRig rig;
  rig.home_by_esc({"map"});
  rig.script.screen(painted("map", map_lines(2), {P}));
  rig.script.on_tap("map", ChoreRig::near(P, 0.02), "reward");
  rig.script.screen("reward", {{"恭喜获得", 0.5, 0.3}, {"点击空白处关闭", 0.5, 0.9}});
  rig.script.on_tap("reward", ChoreRig::near({0.5, 0.85}), "map");
  rig.script.start("map");
  EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{false, "宠物寻宝达到检查上限，停止本轮操作"}));
  EXPECT_EQ(rig.taps_near(P, 0.02), 18);
  EXPECT_EQ(rig.taps_near({0.5, 0.85}), 18);
  EXPECT_EQ(rig.script.current(), "home");
}

TEST(PetTreasure, AnEntrySeenButNotReadyKeepsThePage) {
  autopilot::test::PictureShelf pictures{side_chores::PET_CHEST_TEMPLATE};
  LegionRig rig;
  rig.home_by_esc({"side"});
  rig.sidebar({{"宠物寻宝", 0.3, 0.4}, {"冷却", 0.3, 0.42}});
  rig.script.start("home");
  EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{false, "未定位宠物寻宝侧栏入口，保留页面等待检查"}));
  EXPECT_TRUE(rig.logged_start("宠物入口未确认，当前识别："));
}

TEST(PetTreasure, NoStaminaDefersWithoutBuying) {
  {
    PetFlow f;
    auto& rig = f.rig;
    rig.script.screen(painted("dispatch", {{"体力不足", 0.5, 0.4}, {"购买", 0.5, 0.7}}, {}));
    try {
      rig.l->pet_treasure();
      FAIL() << "no deferral";
    } catch (const autopilot::HostingDeferred& d) {
      EXPECT_STREQ(d.what(), "体力不足，宠物派遣先不做，等丰盛的招待/心灵伴侣");
      ASSERT_TRUE(rig.last("stamina_wait_until"));
      EXPECT_NEAR(rig.last("stamina_wait_until")->get<double>(), common::now() + d.delay, 1);
    }
    EXPECT_EQ(rig.taps_near({0.5, 0.7}), 0);
  }
  {
    PetFlow f;
    auto& rig = f.rig;
    rig.script.screen(painted("dispatch", {{"体力不足", 0.5, 0.4}}, {}));
    rig.l->stamina_popup_handler = [](const autopilot::OcrRows&) { return StaminaOutcome{"claimed", std::nullopt}; };
    try {
      rig.l->pet_treasure();
      FAIL() << "no deferral";
    } catch (const autopilot::HostingDeferred& d) {
      EXPECT_EQ(d.delay, 5.0);
    }
  }
}

// After the start only the next pet and the start button, read again, are
// tapped: a purchase or shortage prompt over the dispatch page gets no tap,
// and only the hunt count decides.
TEST(PetTreasure, APurchasePromptAfterTheStartIsNeverTappedAndTheCountDecides) {
  OcrLines prompt = DISPATCH_PAGE;
  prompt.push_back({"钻石不足，是否购买", 0.5, 0.5});
  prompt.push_back({"购买", 0.6, 0.6});
  {
    // The count stays: every pet is tried once, and nothing confirms.
    PetFlow f("prompt");
    auto& rig = f.rig;
    rig.script.screen(painted("prompt", prompt, {}, {}, 90));
    rig.script.on_key("prompt", "esc", "home");
    EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{false, "宠物寻宝次数未确认减少，不重复派遣或购买"}));
    EXPECT_EQ(rig.taps_near({0.6, 0.6}), 0);
    EXPECT_EQ(f.card_taps(), 3);
    EXPECT_EQ(rig.taps_near(START), 3);
    ASSERT_TRUE(rig.s->result._error_snapshot);
    EXPECT_EQ(rig.script.current(), "home");
  }
  {
    // The count dropped by one under the same words: the dispatch counts.
    PetFlow f("prompt");
    auto& rig = f.rig;
    OcrLines counted = prompt;
    counted.push_back({"今日剩余寻宝次数：1", 0.5, 0.14});
    rig.script.screen(painted("prompt", counted, {}, {}, 90));
    rig.script.on_tap("prompt", ChoreRig::near({0.9, 0.1}), "map2");
    EXPECT_EQ(rig.l->pet_treasure(),
              (TaskResult{true, "宠物藏宝点已逐个检查，本轮派遣1次，今日剩余1次，等待倒计时完成后复查"}));
    EXPECT_TRUE(rig.logged("宠物寻宝：已确认派遣，今日剩余1次，重新扫描整张地图"));
    EXPECT_EQ(rig.taps_near({0.6, 0.6}), 0);
    EXPECT_EQ(f.card_taps(), 1);
  }
}

TEST(PetTreasure, ADiamondRewardNamedOnTheRunningDetailIsNoCostPrompt) {
  PetFlow f("running");
  auto& rig = f.rig;
  rig.script.screen("running", {{"藏宝点", 0.5, 0.2}, {"寻宝中", 0.5, 0.25}, {"奖励：钻石 x50", 0.5, 0.6}});
  rig.script.on_tap("running", ChoreRig::near({0.5, 0.91}), "map2");
  EXPECT_EQ(rig.l->pet_treasure(),
            (TaskResult{true, "宠物藏宝点已逐个检查，本轮派遣1次，今日剩余1次，等待倒计时完成后复查"}));
  EXPECT_EQ(rig.taps_near({0.5, 0.91}), 1);
  EXPECT_TRUE(rig.logged("宠物寻宝：已确认派遣，今日剩余1次，重新扫描整张地图"));
}

TEST(PetTreasure, ACostPromptOnTheDispatchPageBuysNothing) {
  PetFlow f;
  auto& rig = f.rig;
  OcrLines page = DISPATCH_PAGE;
  page.push_back({"道具不足，前往补充", 0.5, 0.6});
  rig.script.screen(painted("dispatch", page, {}, {}, 90));
  EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{false, "未确认宠物列表、开始按钮或道具不足，未购买补充"}));
  EXPECT_EQ(rig.taps_near(START), 0);
  EXPECT_EQ(f.card_taps(), 0);
  EXPECT_EQ(rig.taps_near({0.5, 0.6}), 0);
  ASSERT_TRUE(rig.s->result._error_snapshot);
}

TEST(PetTreasure, StopDuringTheRoundWaitTapsNothing) {
  PetFlow f;
  auto& rig = f.rig;
  rig.script.screen(painted("map_stop", map_lines(2), {P}));
  rig.script.after("map", 0.2, "map_stop");
  rig.script.on_enter([&](const std::string& n) {
    if (n == "map_stop") rig.s->stop();
  });
  EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{false, "宠物寻宝已停止"}));
  EXPECT_TRUE(rig.ch().clicks().empty());
}

TEST(PetTreasure, NoEntryInTheSidebarIsNothingToDoOnlyWhenTheSidebarWasRead) {
  {
    LegionRig rig;
    rig.home_by_esc({"side"});
    rig.sidebar({{"建筑队列", 0.3, 0.4}});
    rig.script.start("home");
    EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{true, "侧栏已没有宠物寻宝入口（次数用完且宝箱已领完），无需处理"}));
  }
  {
    // The sidebar never opens: the entry was never looked for.
    LegionRig rig;
    rig.home_by_esc({});
    rig.script.start("home");
    EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{false, "侧栏未读完，未确认宠物寻宝入口"}));
    EXPECT_EQ(rig.script.current(), "home");
  }
}

TEST(PetReturnToMap, TapsOnlyWhatItRecognises) {
  {
    LegionRig rig;
    rig.script.screen("map", map_lines(2));
    rig.script.start("map");
    EXPECT_TRUE(rig.l->_return_pet_map_after_claim());
    EXPECT_TRUE(rig.ch().clicks().empty());
  }
  {
    LegionRig rig;
    rig.script.screen("map", map_lines(2));
    rig.script.screen("page", {{"寻宝派遣", 0.5, 0.1}, {" ✕ ", 0.85, 0.12}});
    rig.script.on_tap("page", ChoreRig::near({0.85, 0.12}), "map");
    rig.script.start("page");
    EXPECT_TRUE(rig.l->_return_pet_map_after_claim());
    EXPECT_EQ(rig.ch().clicks().size(), 1u);
  }
  {
    // A row holding "获得" is a reward layer, closed by a tap near the bottom.
    LegionRig rig;
    rig.script.screen("map", map_lines(2));
    rig.script.screen("page", {{"获得道具", 0.5, 0.5}});
    rig.script.on_tap("page", ChoreRig::near({0.5, 0.88}), "map");
    rig.script.start("page");
    EXPECT_TRUE(rig.l->_return_pet_map_after_claim());
    EXPECT_EQ(rig.taps_near({0.5, 0.88}), 1);
  }
  {
    // A layer that never closes: one tap per attempt, ten in all.
    LegionRig rig;
    rig.script.screen("page", {{"获得道具", 0.5, 0.5}});
    rig.script.start("page");
    EXPECT_FALSE(rig.l->_return_pet_map_after_claim());
    EXPECT_EQ(rig.taps_near({0.5, 0.88}), 10);
    EXPECT_TRUE(rig.logged("宠物领取后仍未确认寻宝地图，保留当前页面，避免连续返回退出"));
  }
  {
    // Nothing recognised: nothing tapped, two diagnostic lines.
    LegionRig rig;
    rig.script.screen("page", {{"道具", 0.5, 0.5}});
    rig.script.start("page");
    EXPECT_FALSE(rig.l->_return_pet_map_after_claim());
    EXPECT_TRUE(rig.ch().clicks().empty());
    EXPECT_TRUE(rig.logged("宠物领取后仍未确认寻宝地图，保留当前页面，避免连续返回退出"));
    int diag = 0;
    for (const auto& m : rig.logs) diag += m.rfind("宠物领取后等待寻宝地图，当前识别：", 0) == 0;
    EXPECT_EQ(diag, 2);
    EXPECT_TRUE(rig.logged("宠物领取后等待寻宝地图，当前识别：道具"));
  }
}

// The waiting line comes with the fourth and the eighth read only: a map that
// shows at the fourth read leaves none, one that shows at the fifth leaves one.
TEST(PetReturnToMap, TheWaitingLineComesWithTheFourthRead) {
  for (const int map_at : {4, 5}) {
    LegionRig rig;
    rig.script.screen("map", map_lines(2));
    rig.script.screen("page", {{"道具", 0.5, 0.5}});
    rig.script.start("page");
    auto flaky = std::make_shared<FlakyChannel>();
    flaky->inner = rig.script.channel();
    flaky->fail_grab = [&rig, map_at] {
      if (rig.script.current() == "page" && rig.script.grabs_of("page") == map_at - 1) rig.script.go("map");
      return false;
    };
    rig.use(flaky);
    EXPECT_TRUE(rig.l->_return_pet_map_after_claim());
    EXPECT_EQ(rig.script.ocr_calls(), map_at);
    int diag = 0;
    for (const auto& m : rig.logs) diag += m.rfind("宠物领取后等待寻宝地图，当前识别：", 0) == 0;
    EXPECT_EQ(diag, map_at == 4 ? 0 : 1) << map_at;
  }
}

// Two rounds without a target do not end the run: the third round's map, with
// a point on it, is handled as always.
TEST(PetTreasure, TwoEmptyRoundsThenATargetGoOn) {
  PetFlow f;
  auto& rig = f.rig;
  rig.script.screen(painted("empty", map_lines(2), {}));
  rig.script.start("empty");
  auto flaky = std::make_shared<FlakyChannel>();
  flaky->inner = rig.script.channel();
  // Captures of the empty map: the entry's read, then a read and a marker
  // capture in each of two rounds; the third round reads the map with P.
  flaky->fail_grab = [&rig] {
    if (rig.script.current() == "empty" && rig.script.grabs_of("empty") == 5) rig.script.go("map");
    return false;
  };
  rig.use(flaky);
  EXPECT_EQ(rig.l->pet_treasure(),
            (TaskResult{true, "宠物藏宝点已逐个检查，本轮派遣1次，今日剩余1次，等待倒计时完成后复查"}));
  EXPECT_EQ(rig.script.grabs_of("empty"), 5);
  EXPECT_EQ(rig.taps_near(START), 1);
}

TEST(PetTreasure, ARewardWordBesideOneClaimButtonIsClosedAsARewardLayer) {
  PetFlow f;
  auto& rig = f.rig;
  rig.script.screen(painted("map", map_lines(0), {P}));
  rig.script.screen("detail", {{"获得宝物", 0.5, 0.5}, {"领取", 0.5, 0.7}});
  rig.script.on_tap("detail", ChoreRig::near({0.5, 0.85}), "map_claimed");
  rig.script.screen(painted("map_claimed", map_lines(0), {}));
  EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{true, "宠物藏宝点已全部完成，本轮派遣0次，今日剩余0次"}));
  EXPECT_EQ(rig.taps_near({0.5, 0.85}), 1);
  EXPECT_EQ(rig.taps_near({0.5, 0.7}), 0);
}

TEST(PetTreasure, ASingleClaimButtonIsTappedThenTheLayerBelowItBlind) {
  PetFlow f;
  auto& rig = f.rig;
  rig.script.screen(painted("map", map_lines(0), {P}));
  rig.script.screen("detail", {{" 领取 ", 0.5, 0.7}});
  rig.script.on_tap("detail", ChoreRig::near({0.5, 0.7}, 0.02), "reward");
  rig.script.screen("reward", {{"物品", 0.5, 0.5}});
  rig.script.on_tap("reward", ChoreRig::near({0.5, 0.85}, 0.02), "map_claimed");
  rig.script.screen(painted("map_claimed", map_lines(0), {}));
  EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{true, "宠物藏宝点已全部完成，本轮派遣0次，今日剩余0次"}));
  // Three reads of the unknown detail, then the button and the close tap.
  EXPECT_EQ(rig.script.reads_of("detail"), 3);
  EXPECT_EQ(rig.taps_near({0.5, 0.7}, 0.02), 1);
  EXPECT_EQ(rig.taps_near({0.5, 0.85}, 0.02), 1);
  EXPECT_TRUE(rig.logged("宠物寻宝：已领取一个完成宝箱，继续检查其他箱子"));
}

TEST(PetClaimChest, FixedPointsAndAnUnreadablePage) {
  LegionRig rig;
  rig.script.screen("chest", {{"藏宝点", 0.5, 0.2}, {"寻宝完成", 0.5, 0.25}});
  rig.script.start("chest");
  EXPECT_FALSE(rig.l->_claim_pet_completed_chest({}));
  EXPECT_TRUE(rig.logged("宠物完成宝箱：第3次点击 (0.500, 0.670)"));
  EXPECT_TRUE(rig.logged_start("宠物完成宝箱：仍停留寻宝完成详情；识别文字："));
  LegionRig other;
  other.script.screen("chest", {{"藏宝点", 0.5, 0.26}});
  other.script.start("chest");
  EXPECT_FALSE(other.l->_claim_pet_completed_chest({{0.42, 0.71}}));
  EXPECT_TRUE(other.logged("宠物完成宝箱：第1次点击 (0.420, 0.710)"));
  EXPECT_TRUE(other.logged_start("宠物完成宝箱：页面状态未读清，停止重试；识别文字："));
}

// Only the eighth poll after a tap counts: a finished hunt read on the first
// seven and gone from the eighth is an unreadable page, and no further point
// is tried.
// The first read after the start tap never counts as the dispatch page still
// showing: a weak hint seen there, with the page gone from the next read on and
// the count unchanged, ends in the unconfirmed count, not in the weak verdict.
TEST(PetTreasure, TheFirstReadAfterTheStartIsNoStayingDispatchPage) {
  PetFlow f("dispatch_weak");
  auto& rig = f.rig;
  OcrLines weak = DISPATCH_PAGE;
  weak.push_back({"实力不足", 0.5, 0.6});
  rig.script.screen(painted("dispatch_weak", weak, {}, {}, 90));
  rig.script.screen("limbo", {{"加载中", 0.5, 0.5}});
  auto flaky = std::make_shared<FlakyChannel>();
  flaky->inner = rig.script.channel();
  int reads_on_arrival = -1;
  flaky->fail_grab = [&rig, &reads_on_arrival] {
    if (rig.script.current() != "dispatch_weak") return false;
    if (reads_on_arrival < 0) reads_on_arrival = rig.script.ocr_calls();
    // The start's own read has been made: the page goes.
    if (rig.script.ocr_calls() > reads_on_arrival) rig.script.go("limbo");
    return false;
  };
  rig.use(flaky);
  EXPECT_EQ(rig.l->pet_treasure(), (TaskResult{false, "宠物寻宝次数未确认减少，不重复派遣或购买"}));
  EXPECT_EQ(rig.taps_near(START), 1);
  EXPECT_FALSE(rig.logged("宠物藏宝点：当前藏宝点提示「实力不足」，无法派遣，跳过该点检查其他藏宝点"));
}

TEST(PetClaimChest, OnlyTheLastPollSaysTheHuntIsStillFinished) {
  LegionRig rig;
  rig.script.screen("chest", {{"藏宝点", 0.5, 0.2}, {"寻宝完成", 0.5, 0.25}});
  rig.script.screen("unclear", {{"藏宝点", 0.5, 0.2}});
  rig.script.start("chest");
  auto flaky = std::make_shared<FlakyChannel>();
  flaky->inner = rig.script.channel();
  flaky->fail_grab = [&rig] {
    if (rig.script.current() == "chest" && rig.script.grabs_of("chest") == 7) rig.script.go("unclear");
    return false;
  };
  rig.use(flaky);
  EXPECT_FALSE(rig.l->_claim_pet_completed_chest({}));
  EXPECT_EQ(rig.script.grabs_of("chest"), 7);
  EXPECT_TRUE(rig.logged_start("宠物完成宝箱：页面状态未读清，停止重试；识别文字："));
  EXPECT_FALSE(rig.logged_start("宠物完成宝箱：仍停留寻宝完成详情"));
  EXPECT_FALSE(rig.logged("宠物完成宝箱：第2次点击 (0.500, 0.600)"));
}

TEST(PetClaimChest, AClaimIsConfirmedByTheRewardLayerOrByTheDetailsNewState) {
  {
    // A tap-anywhere prompt is the reward layer: closed at (0.5, 0.88).
    LegionRig rig;
    rig.script.screen("chest", {{"藏宝点", 0.5, 0.2}, {"寻宝完成", 0.5, 0.25}});
    rig.script.on_tap("chest", ChoreRig::near({0.42, 0.71}), "reward");
    rig.script.screen("reward", {{"点击空白处关闭", 0.5, 0.8}});
    rig.script.start("chest");
    EXPECT_TRUE(rig.l->_claim_pet_completed_chest({{0.42, 0.71}}));
    EXPECT_TRUE(rig.logged("宠物完成宝箱：已确认奖励弹层，点击空白关闭"));
    EXPECT_EQ(rig.taps_near({0.5, 0.88}), 1);
    EXPECT_EQ(rig.ch().clicks().size(), 2u);
  }
  {
    // The detail now shows a running hunt: the claim went through, no close tap.
    LegionRig rig;
    rig.script.screen("chest", {{"藏宝点", 0.5, 0.2}, {"寻宝完成", 0.5, 0.25}});
    rig.script.on_tap("chest", ChoreRig::near({0.5, 0.6}), "next");
    rig.script.screen("next", {{"藏宝点", 0.5, 0.2}, {"寻宝中", 0.5, 0.25}});
    rig.script.start("chest");
    EXPECT_TRUE(rig.l->_claim_pet_completed_chest({}));
    EXPECT_TRUE(rig.logged("宠物完成宝箱：第2次点击 (0.500, 0.600)"));
    EXPECT_FALSE(rig.logged("宠物完成宝箱：第3次点击 (0.500, 0.670)"));
    EXPECT_EQ(rig.taps_near({0.5, 0.88}), 0);
  }
}

TEST(PetReturnToMap, ADetailOrADispatchPageWithoutItsGlyphIsClosedAtTheRightOfItsTitle) {
  for (const std::string title : {"藏宝点", "寻宝派遣"}) {
    LegionRig rig;
    rig.script.screen("map", map_lines(2));
    // A glyph left of 0.78 is not the close glyph.
    rig.script.screen("page", {{title, 0.5, 0.2}, {"X", 0.7, 0.2}});
    rig.script.on_tap("page", ChoreRig::near({0.9, 0.2}), "map");
    rig.script.start("page");
    EXPECT_TRUE(rig.l->_return_pet_map_after_claim()) << title;
    EXPECT_EQ(rig.taps_near({0.9, 0.2}), 1) << title;
    EXPECT_EQ(rig.ch().clicks().size(), 1u) << title;
  }
}

}  // namespace
}  // namespace legion_chores::test
