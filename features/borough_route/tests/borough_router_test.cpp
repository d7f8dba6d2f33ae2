#include "borough_route/borough_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "borough_route/align.h"
#include "common/paths.h"
#include "common/text.h"
#include "testing/fake_clock.h"
#include "testing/screen_script.h"
#include "testing/temp_dir.h"
#include "town_frames.h"

namespace {

using borough_route::BoroughRouter;
using common::FracPoint;
using testkit::InputEvent;

constexpr const char* LAB = "炼晶实验室";

// The town over a screen script: "home" shows the town through a camera
// that sidebar taps put on the anchor and raw swipes move; a tap inside
// `door` enters the building, any other tap opens something else.
struct Town {
  testkit::ScopedFakeClock clock;
  testkit::ScreenScript script{&*clock};
  testkit::TempDir dir;
  cv::Mat canvas = town_test::canvas();
  // Camera position (pixels from the calibrated view).
  cv::Point camera{0, 0};
  // Where a sidebar tap puts the camera.
  cv::Point anchor_camera{-100, 0};
  std::set<std::string> sidebar{"盾兵"};
  bool back_home_ok = true;
  bool swipes_ok = true;
  bool swipes_move = true;
  // A stop once this many waits have been made; negative: never.
  int stop_after_waits = -1;
  int waits = 0;
  bool stopped = false;
  int back_homes = 0;
  std::vector<std::vector<std::string>> entries;
  std::vector<std::string> logs;
  std::vector<std::pair<std::string, double>> pauses;

  explicit Town(common::FracRegion door = {0.45, 0.45, 0.55, 0.55}) {
    testkit::Screen home;
    home.name = "home";
    home.replace_background = true;
    home.paint = [this](common::Frame& f) { town_test::view(canvas, camera.x, camera.y).copyTo(f); };
    script.screen(home);
    script.screen("inside", {{LAB, 0.5, 0.08}, {"升级", 0.5, 0.9}});
    script.screen("other", {{"兵营", 0.5, 0.08}});
    script.on_tap("home", door, "inside");
    script.on_any_tap("home", "other");
    script.start("home");
  }

  bool wait(const std::string& what, double s) {
    pauses.emplace_back(what, s);
    clock->advance(s);
    if (stop_after_waits >= 0 && ++waits > stop_after_waits) stopped = true;
    return !stopped;
  }

  borough_route::SessionHooks hooks() {
    borough_route::SessionHooks h;
    h.alive = [this] { return !stopped; };
    h.sleep = [this](double s) { return wait("sleep", s); };
    h.settle = [this](double s) { return wait("settle", s); };
    h.ocr = [this]() -> std::optional<common::OcrLines> {
      script.channel()->grab();
      for (const auto& s : script.screens())
        if (s.name == script.current()) return s.lines;
      return std::nullopt;
    };
    h.click = [this](FracPoint p) { return script.channel()->click(p); };
    h.log = [this](const std::string& m) { logs.push_back(m); };
    h.back_home = [this] {
      ++back_homes;
      script.go("home");
      return back_home_ok;
    };
    h.click_town_entry = [this](const std::vector<std::string>& names, const std::vector<std::string>&) {
      entries.push_back(names);
      if (!sidebar.contains(names.at(0))) return false;
      camera = anchor_camera;
      return true;
    };
    h.grab = [this] { return script.channel()->grab(); };
    h.swipe = [this](FracPoint from, FracPoint to, double duration, int steps) {
      script.channel()->swipe(from, to, duration, steps);
      if (!swipes_ok) return false;
      // The content follows the finger: the camera moves the other way.
      if (swipes_move)
        camera -= cv::Point(int(std::lround((to.x - from.x) * 540)), int(std::lround((to.y - from.y) * 960)));
      return true;
    };
    return h;
  }

  // The calibrated view's picture, stored as the building's reference.
  std::string reference(const std::string& key) {
    return borough_route::save_reference(key, town_test::view(canvas), dir / "refs");
  }

  nlohmann::json routes(nlohmann::json route, const std::string& key = LAB) { return {{key, std::move(route)}}; }

  BoroughRouter router(nlohmann::json routes) {
    return BoroughRouter(hooks(), std::move(routes), dir / "learned.json", dir / "refs");
  }

  std::vector<InputEvent> events(InputEvent::Kind kind) const {
    std::vector<InputEvent> out;
    for (const auto& e : script.channel()->events())
      if (e.kind == kind) out.push_back(e);
    return out;
  }
  int count_logs(const std::string& part) const {
    return int(std::count_if(logs.begin(), logs.end(), [&](const auto& l) { return common::contains(l, part); }));
  }
};

// The route: the anchor's view is 100 px left of the calibrated one, so one
// move of the content 100 px to the left brings the camera there.
// The town's captures fail.
void blind(Town& t) {
  testkit::Screen s;
  s.name = "home";
  s.no_frame = true;
  t.script.screen(s);
}

nlohmann::json lab_route(Town& t, bool with_reference = true) {
  nlohmann::json r{{"anchor", "盾兵"}, {"drag", {{-100.0 / 540, 0.0}}}, {"tap", {0.5, 0.5}}, {"verify", {LAB}}};
  if (with_reference) r["reference"] = t.reference(LAB);
  return r;
}

TEST(TextMatches, JoinedLinesWithoutWhiteSpace) {
  using L = common::OcrLines;
  struct Case {
    std::optional<L> lines;
    std::vector<std::string> texts;
    bool want;
  };
  const Case cases[] = {
      {L{{"炼晶", 0, 0}, {"实验室", 0, 0}}, {"炼晶实验室"}, true},
      {L{{"炼 晶 实\u3000验 室", 0, 0}}, {"炼晶实验室"}, true},
      {L{{"兵营", 0, 0}}, {"", "仓库"}, false},
      // A text of white space alone names nothing: it confirms no screen.
      {L{{"兵营", 0, 0}}, {" \u3000"}, false},
      {L{{"仓库", 0, 0}}, {" ", "仓库"}, true},
      {L{{"兵营", 0, 0}}, {}, false},
      {std::nullopt, {"兵营"}, false},
      {L{}, {"兵营"}, false},
      {L{{"前往仓 库", 0, 0}}, {"军医所", "仓 库"}, true},
      {L{{"ABC", 0, 0}}, {"abc"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(borough_route::text_matches(c.lines, c.texts), c.want);
}

TEST(TryTap, ReadsUpToFourTimesForTheVerifyText) {
  Town t;
  auto h = t.hooks();
  int reads = 0;
  h.ocr = [&]() -> std::optional<common::OcrLines> {
    ++reads;
    return reads < 3 ? common::OcrLines{{"加载中", 0.5, 0.5}} : common::OcrLines{{LAB, 0.5, 0.1}};
  };
  BoroughRouter r(h, nlohmann::json::object(), t.dir / "l.json");
  EXPECT_EQ(r._try_tap({0.5, 0.5}, {LAB}), std::optional<bool>(true));
  EXPECT_EQ(reads, 3);
  const auto sleeps = std::count(t.pauses.begin(), t.pauses.end(), std::pair<std::string, double>{"sleep", 0.4});
  EXPECT_EQ(sleeps, 2);
  EXPECT_EQ(t.pauses.front(), (std::pair<std::string, double>{"settle", 1.5}));

  t.pauses.clear();
  reads = 0;
  EXPECT_EQ(r._try_tap({0.5, 0.5}, {"军医所"}), std::optional<bool>(false));
  EXPECT_EQ(reads, 4);
  EXPECT_EQ(t.pauses.size(), 5u);  // the settle and a wait after every read

  reads = 0;
  t.script.channel()->set_fail_inputs(true);
  EXPECT_EQ(r._try_tap({0.5, 0.5}, {LAB}), std::nullopt);
  EXPECT_EQ(reads, 0);
}

TEST(Go, NoRouteTouchesNothing) {
  Town t;
  auto r = t.router(t.routes(nlohmann::json::object(), "军医所"));
  EXPECT_EQ(r.go("军医所"), (std::pair<bool, std::string>{false, "建筑导航：没有「军医所」的路线，请先标定"}));
  EXPECT_EQ(r.go(LAB), (std::pair<bool, std::string>{false, "建筑导航：没有「炼晶实验室」的路线，请先标定"}));
  for (const auto& empty :
       {nlohmann::json(), nlohmann::json::array(), nlohmann::json(""), nlohmann::json(0), nlohmann::json(false)})
    EXPECT_EQ(t.router(t.routes(empty)).go(LAB).second, "建筑导航：没有「炼晶实验室」的路线，请先标定") << empty;
  // A record of the wrong kind is a calibration fault, not a silent "no route".
  EXPECT_THROW(t.router(t.routes("军医所")).go(LAB), std::invalid_argument);
  EXPECT_THROW(t.router(t.routes({{"anchor", "盾兵"}})).go(LAB), nlohmann::json::exception);
  EXPECT_TRUE(t.script.channel()->events().empty());
  EXPECT_EQ(t.back_homes, 0);
  EXPECT_FALSE(std::filesystem::exists(t.dir / "learned.json"));
}

TEST(Go, AlignsAfterTheRouteAndTapsWhereTheBuildingIsSeen) {
  // The sidebar leaves the camera 30 px off its calibrated anchor view: the
  // building is seen 30 px left of its calibrated point, outside the door
  // region around the calibrated point's right half.
  Town t({0.43, 0.45, 0.46, 0.55});
  t.anchor_camera = {-70, 0};
  auto r = t.router(t.routes(lab_route(t)));
  const auto [ok, message] = r.go(LAB);
  EXPECT_TRUE(ok) << message;
  EXPECT_EQ(message, "建筑导航：已进入「炼晶实验室」(第 1 轮)");
  EXPECT_EQ(t.script.current(), "inside");
  const auto swipes = t.events(InputEvent::Kind::Swipe);
  ASSERT_EQ(swipes.size(), 1u);
  EXPECT_DOUBLE_EQ(swipes[0].duration, 0.9);
  EXPECT_EQ(swipes[0].steps, 18);
  // The camera's travel to the anchor, the swipe's rest, the tap's rest; the
  // building's name shows at the first read.
  EXPECT_EQ(t.pauses, (std::vector<std::pair<std::string, double>>{{"sleep", 0.8}, {"settle", 1.0}, {"settle", 1.5}}));
  const auto clicks = t.script.channel()->clicks();
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_NEAR(clicks[0].x, 0.5 - 30.0 / 540, 0.004);
  EXPECT_NEAR(clicks[0].y, 0.5, 0.004);
  EXPECT_EQ(t.count_logs("建筑导航：对位成功(匹配点 "), 1);
  EXPECT_EQ(t.count_logs("，偏差 -0.05"), 1);
  EXPECT_EQ(t.entries, (std::vector<std::vector<std::string>>{{"盾兵"}}));
  EXPECT_EQ(r.learned().data().at(LAB).at("ok"), 1);
  EXPECT_EQ(r.learned().data().at(LAB).at("hits"), nlohmann::ordered_json::parse("[[0.0, 0.0]]"));
  EXPECT_FALSE(r.last_aligned);  // go leaves it alone
}

TEST(Go, ASecondNudgeThatWorksIsLearnedWithTheOffsetUsed) {
  Town t({0.53, 0.45, 0.55, 0.55});
  // An offset learned before: every tap starts 0.01 right of the calibrated point.
  const auto learned =
      t.dir.write("learned.json", R"({"炼晶实验室": {"ok": 1, "fail": 0, "hits": [[0.0, 0.0], [0.02, 0.0]]}})");
  auto route = lab_route(t, false);
  auto r = t.router(t.routes(route));
  const auto [ok, message] = r.go(LAB);
  EXPECT_TRUE(ok) << message;
  EXPECT_EQ(message, "建筑导航：已进入「炼晶实验室」(第 1 轮，偏移 +0.03,+0.00)");
  const auto clicks = t.script.channel()->clicks();
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_NEAR(clicks[0].x, 0.51, 1e-9);
  EXPECT_NEAR(clicks[1].x, 0.54, 1e-9);
  EXPECT_EQ(t.count_logs("建筑导航：点击后未看到核对文字 炼晶实验室，换个位置再试"), 1);
  EXPECT_EQ(t.count_logs("建筑导航：画面对位失败，按标定位置直接点击"), 1);
  // Two before the anchor and after it, one after the wrong tap.
  EXPECT_EQ(t.back_homes, 3);
  const auto hits = nlohmann::json::parse(testkit::read_file(learned))[LAB]["hits"];
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_DOUBLE_EQ(hits[2][0].get<double>(), 0.04);
}

TEST(Go, AVerticalNudgeIsNamedInTheMessage) {
  Town t({0.49, 0.525, 0.51, 0.535});
  auto r = t.router(t.routes(lab_route(t, false)));
  EXPECT_EQ(r.go(LAB),
            (std::pair<bool, std::string>{true, "建筑导航：已进入「炼晶实验室」(第 1 轮，偏移 +0.00,+0.03)"}));
  EXPECT_EQ(t.script.channel()->clicks().size(), 4u);
}

TEST(Go, EveryTapFailingWithoutAlignmentFailsBothRounds) {
  Town t({0.0, 0.0, 0.01, 0.01});
  auto r = t.router(t.routes(lab_route(t, false)));
  const auto [ok, message] = r.go(LAB);
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, "建筑导航：未能进入「炼晶实验室」：附近都试过仍未核对到文字（对位未成功）");
  EXPECT_EQ(t.script.channel()->clicks().size(), 10u);
  EXPECT_EQ(t.count_logs("建筑导航：画面对位失败，按标定位置直接点击"), 2);
  EXPECT_EQ(t.count_logs("点击后未看到核对文字"), 10);
  const auto rec = r.learned().data().at(LAB);
  EXPECT_EQ(rec.at("fail"), 1);
  EXPECT_EQ(rec.at("ok"), 0);
  EXPECT_EQ(rec.at("last_fail"), "附近都试过仍未核对到文字（对位未成功）");
  // Each round: home, home after the anchor, five after wrong taps; then home once.
  EXPECT_EQ(t.back_homes, 2 * 7 + 1);
}

TEST(Go, RoundReasons) {
  struct Case {
    std::string name;
    std::function<void(Town&)> arrange;
    std::string reason;
  };
  const Case cases[] = {
      {"anchor missing", [](Town& t) { t.sidebar.clear(); }, "回到起点失败"},
      {"drag failing", [](Town& t) { t.swipes_ok = false; }, "按路线滑动失败"},
      {"no picture", blind, "截图失败"},
      {"home not reached", [](Town& t) { t.back_home_ok = false; }, "回到起点失败"},
  };
  for (const auto& c : cases) {
    Town t({0.0, 0.0, 0.01, 0.01});
    c.arrange(t);
    auto r = t.router(t.routes(lab_route(t)));
    EXPECT_EQ(r.go(LAB), (std::pair<bool, std::string>{false, "建筑导航：未能进入「炼晶实验室」：" + c.reason}))
        << c.name;
    EXPECT_EQ(r.learned().data().at(LAB).at("last_fail"), c.reason) << c.name;
  }
}

TEST(Go, AWrongTapThatCannotGetHomeEndsTheRound) {
  Town t({0.0, 0.0, 0.01, 0.01});
  auto h = t.hooks();
  int homes = 0;
  h.back_home = [&] {
    ++homes;
    t.script.go("home");
    return homes % 3 != 0;  // the two of the anchor pass, the one after the wrong tap fails
  };
  BoroughRouter r(h, t.routes(lab_route(t)), t.dir / "l.json", t.dir / "refs");
  EXPECT_EQ(r.go(LAB).second, "建筑导航：未能进入「炼晶实验室」：点错后无法回到城镇");
  EXPECT_EQ(t.script.channel()->clicks().size(), 2u);
}

TEST(Go, TheShieldAnchorFallsBackToInfantryOtherAnchorsDoNot) {
  Town t;
  t.sidebar = {"步兵"};
  auto route = lab_route(t);
  route.erase("anchor");
  auto r = t.router(t.routes(route));
  EXPECT_TRUE(r.go(LAB).first);
  EXPECT_EQ(t.entries, (std::vector<std::vector<std::string>>{{"盾兵"}, {"步兵"}}));

  Town u;
  u.sidebar = {"步兵"};
  auto other = lab_route(u);
  other["anchor"] = "弓兵";
  auto r2 = u.router(u.routes(other));
  EXPECT_FALSE(r2.go(LAB).first);
  EXPECT_EQ(u.entries, (std::vector<std::vector<std::string>>{{"弓兵"}, {"弓兵"}}));
  EXPECT_EQ(u.count_logs("建筑导航：侧栏没找到起点「弓兵」"), 2);
}

TEST(Go, ASecondRoundThatWorksAtOnceNamesItsRoundAndNoNudge) {
  Town t;
  auto h = t.hooks();
  int clicks = 0;
  // The five taps of round 1 land beside the building.
  h.click = [&](FracPoint p) { return t.script.channel()->click(++clicks <= 5 ? FracPoint{0.01, 0.01} : p); };
  BoroughRouter r(h, t.routes(lab_route(t)), t.dir / "l.json", t.dir / "refs");
  EXPECT_EQ(r.go(LAB), (std::pair<bool, std::string>{true, "建筑导航：已进入「炼晶实验室」(第 2 轮)"}));
  EXPECT_EQ(clicks, 6);
  EXPECT_EQ(t.entries.size(), 2u);
  EXPECT_EQ(r.learned().data().at(LAB).at("ok"), 1);
  EXPECT_EQ(r.learned().data().at(LAB).at("fail"), 0);
}

TEST(Go, ARouteWithoutMovesAlignsRightAfterTheAnchor) {
  Town t;
  t.anchor_camera = {0, 0};
  auto route = lab_route(t);
  route.erase("drag");
  auto r = t.router(t.routes(route));
  EXPECT_TRUE(r.go(LAB).first);
  EXPECT_TRUE(t.events(InputEvent::Kind::Swipe).empty());
  EXPECT_EQ(t.count_logs("建筑导航：对位成功(匹配点 "), 1);
}

// A recorded move of more than ten screens is a calibration fault when its
// turn comes: the moves before it are made, it and the rest are not.
// A recorded move is replayed however long, up to the swipes whose drags
// would outlast a day; one beyond that (or no number) is a calibration fault
// when its turn comes.
TEST(Go, AMoveNoReplayCouldFinishIsACalibrationFaultWhenItsTurnComes) {
  // Either way along either axis, and a move that is no number.
  for (const bool along_y : {false, true})
    for (const double d : {33600.2, -33600.2, -1e300, std::nan("")}) {
      const std::string which = std::string(along_y ? "y " : "x ") + std::to_string(d);
      for (const bool entering : {true, false}) {
        Town t;
        auto route = lab_route(t);
        route["drag"] = {{0.1, 0.0}, along_y ? nlohmann::json{0.0, d} : nlohmann::json{d, 0.0}, {0.1, 0.0}};
        auto r = t.router(t.routes(route));
        if (entering)
          EXPECT_THROW(r.go(LAB), std::invalid_argument) << which;
        else
          EXPECT_THROW(r.locate(LAB), std::invalid_argument) << which;
        EXPECT_EQ(t.events(InputEvent::Kind::Swipe).size(), 1u) << which << ": the first move only";
        EXPECT_TRUE(t.script.channel()->clicks().empty()) << which;
        EXPECT_EQ(t.entries.size(), 1u) << which << ": the anchor was opened";
      }
    }
  // Ten and a half screens are a move of 30 swipes, well short of the bound.
  Town t;
  auto route = lab_route(t);
  route["drag"] = {{-10.5, 0.0}};
  t.swipes_move = false;
  auto r = t.router(t.routes(route));
  EXPECT_TRUE(r.locate(LAB).first);
  EXPECT_EQ(t.events(InputEvent::Kind::Swipe).size(), 30u);
}

TEST(Go, AStopEndsWithoutRecordOrReturn) {
  {
    // Stopped during the route swipe's settle of round 1: round 2 sees it.
    Town t;
    t.stop_after_waits = 1;  // the anchor's travel wait passes, the swipe's settle stops
    auto r = t.router(t.routes(lab_route(t)));
    EXPECT_EQ(r.go(LAB), (std::pair<bool, std::string>{false, "建筑导航已停止"}));
    EXPECT_TRUE(r.learned().data().empty());
    EXPECT_TRUE(t.script.channel()->clicks().empty());
  }
  {
    // Stopped while a tap settles.
    Town t;
    t.stop_after_waits = 2;
    auto r = t.router(t.routes(lab_route(t)));
    const int homes_before = t.back_homes;
    EXPECT_EQ(r.go(LAB), (std::pair<bool, std::string>{false, "建筑导航已停止或点击失败"}));
    EXPECT_TRUE(r.learned().data().empty());
    EXPECT_EQ(t.back_homes, homes_before + 2);  // only the anchor's two
  }
}

TEST(Locate, AlignedBringsTheBuildingIntoViewWithoutTapping) {
  Town t;
  t.anchor_camera = {-80, 24};
  auto route = lab_route(t);
  route["verify"] = {"仓库"};
  auto r = t.router(t.routes(route, "仓库"));
  const auto [point, message] = r.locate("仓库");
  ASSERT_TRUE(point);
  EXPECT_EQ(message, "建筑导航：已移到「仓库」");
  EXPECT_TRUE(r.last_aligned);
  EXPECT_NEAR(point->x, 0.5 - 20.0 / 540, 0.004);
  EXPECT_NEAR(point->y, 0.5 - 24.0 / 960, 0.004);
  EXPECT_TRUE(t.script.channel()->clicks().empty());
  EXPECT_EQ(t.script.current(), "home");
  EXPECT_FALSE(std::filesystem::exists(t.dir / "learned.json"));
}

TEST(Locate, WithoutAlignmentTheCalibratedPointWithANote) {
  Town t;
  auto route = lab_route(t);
  // A reference of somewhere else entirely.
  route["reference"] = borough_route::save_reference("别处", town_test::view(town_test::canvas(97)), t.dir / "refs");
  auto r = t.router(t.routes(route, "仓库"));
  r.last_aligned = true;
  const auto [point, message] = r.locate("仓库");
  EXPECT_EQ(point, (std::optional<FracPoint>{FracPoint{0.5, 0.5}}));
  EXPECT_EQ(message, "建筑导航：已移到「仓库」（对位未成功，按标定位置）");
  EXPECT_FALSE(r.last_aligned);
  EXPECT_EQ(t.count_logs("建筑导航：画面对位失败，按标定位置直接点击"), 1);
}

// A stored false or true in the tap point is the number 0 or 1; a text is no number.
TEST(Locate, AStoredTruthInTheTapPointIsANumber) {
  Town t;
  auto route = lab_route(t);
  route.erase("reference");
  route["tap"] = {false, 0.5};
  auto r = t.router(t.routes(route, "仓库"));
  EXPECT_EQ(r.locate("仓库").first, (std::optional<FracPoint>{FracPoint{0.0, 0.5}}));
  route["tap"] = {"0.5", 0.5};
  auto texts = t.router(t.routes(route, "仓库"));
  EXPECT_THROW(texts.locate("仓库"), nlohmann::json::type_error);
}

// A route whose picture did not ship runs as one without alignment: the
// router's own lines only, which are true of it.
TEST(Go, AMissingReferencePictureTriesTheCalibratedPointWithTheRoutersOwnLines) {
  Town t({0.0, 0.0, 0.01, 0.01});
  auto route = lab_route(t);
  // The assets folder as the package leaves it: the route without its picture.
  ASSERT_TRUE(std::filesystem::remove(t.dir / "refs" / common::utf8_path(borough_route::reference_file_name(LAB))));
  auto r = t.router(t.routes(route));
  const auto [ok, message] = r.go(LAB);
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, "建筑导航：未能进入「炼晶实验室」：附近都试过仍未核对到文字（对位未成功）");
  const auto [point, moved] = r.locate(LAB);
  EXPECT_TRUE(point);
  EXPECT_EQ(moved, "建筑导航：已移到「炼晶实验室」（对位未成功，按标定位置）");
  EXPECT_FALSE(r.last_aligned);
  EXPECT_EQ(t.count_logs("缺少图片"), 0);
  EXPECT_EQ(t.count_logs("建筑导航：画面对位失败，按标定位置直接点击"), 3);
  for (const auto& l : t.logs) EXPECT_TRUE(l.starts_with("建筑导航")) << l;
}

TEST(Locate, FailuresBeforeLocatingLeaveLastAlignedFalse) {
  struct Case {
    std::string name;
    std::function<void(Town&)> arrange;
    std::string message;
  };
  const Case cases[] = {
      {"no route", [](Town&) {}, "建筑导航：没有「军医所」的路线，请先标定"},
      {"anchor", [](Town& t) { t.sidebar.clear(); }, "建筑导航：回到起点失败"},
      {"drag", [](Town& t) { t.swipes_ok = false; }, "建筑导航：按路线滑动失败"},
      {"capture", blind, "建筑导航：截图失败"},
  };
  for (const auto& c : cases) {
    Town t;
    c.arrange(t);
    auto r = t.router(t.routes(lab_route(t), c.name == "no route" ? LAB : "军医所"));
    r.last_aligned = true;
    const auto [point, message] = r.locate("军医所");
    EXPECT_FALSE(point) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_FALSE(r.last_aligned) << c.name;
    EXPECT_TRUE(t.script.channel()->clicks().empty()) << c.name;
  }
}

TEST(LocatePoint, ATargetOutsideTheTappableBoxIsSwipedBack) {
  Town t;
  t.camera = {-60, 0};
  const auto ref = borough_route::load_reference({{"reference", t.reference("x")}}, t.dir / "refs");
  BoroughRouter r(t.hooks(), nlohmann::json::object(), t.dir / "l.json");
  // Seen at 0.75 + 60/540 = 0.861: right of the box.
  const auto [point, aligned] = r._locate(ref, {0.75, 0.5});
  ASSERT_TRUE(point);
  EXPECT_TRUE(aligned);
  EXPECT_NEAR(point->x, 0.75, 0.004);
  EXPECT_EQ(t.count_logs("建筑导航：目标偏出可点区域，补滑一次"), 1);
  const auto swipes = t.events(InputEvent::Kind::Swipe);
  ASSERT_EQ(swipes.size(), 1u);
  EXPECT_NEAR(swipes[0].to.x - swipes[0].point.x, -60.0 / 540, 0.004);
}

TEST(LocatePoint, ThreeCorrectionsThatDoNotHelpGiveTheCalibratedPoint) {
  Town t;
  t.camera = {-60, 0};
  t.swipes_move = false;
  const auto ref = borough_route::load_reference({{"reference", t.reference("x")}}, t.dir / "refs");
  BoroughRouter r(t.hooks(), nlohmann::json::object(), t.dir / "l.json");
  EXPECT_EQ(r._locate(ref, {0.75, 0.5}), (std::pair<std::optional<FracPoint>, bool>{FracPoint{0.75, 0.5}, false}));
  EXPECT_EQ(t.events(InputEvent::Kind::Swipe).size(), 3u);
  EXPECT_EQ(t.count_logs("建筑导航：目标偏出可点区域，补滑一次"), 3);

  t.swipes_ok = false;
  EXPECT_EQ(r._locate(ref, {0.75, 0.5}).first, std::nullopt);
}

TEST(LocatePoint, AnAlignmentLostAfterACorrectionGivesTheCalibratedPoint) {
  Town t;
  t.camera = {-60, 0};
  const auto ref = borough_route::load_reference({{"reference", t.reference("x")}}, t.dir / "refs");
  auto h = t.hooks();
  const auto swipe = h.swipe;
  // The corrective swipe ends somewhere the reference does not show.
  h.swipe = [&](FracPoint from, FracPoint to, double duration, int steps) {
    t.canvas = town_test::canvas(97);
    return swipe(from, to, duration, steps);
  };
  BoroughRouter r(h, nlohmann::json::object(), t.dir / "l.json");
  EXPECT_EQ(r._locate(ref, {0.75, 0.5}), (std::pair<std::optional<FracPoint>, bool>{FracPoint{0.75, 0.5}, false}));
  EXPECT_EQ(t.events(InputEvent::Kind::Swipe).size(), 1u);
  EXPECT_EQ(t.count_logs("建筑导航：目标偏出可点区域，补滑一次"), 1);
  EXPECT_EQ(t.count_logs("建筑导航：画面对位失败，按标定位置直接点击"), 1);
}

TEST(Swipe, AStopDuringASettleEndsThePlan) {
  Town t;
  t.stop_after_waits = 1;
  BoroughRouter r(t.hooks(), nlohmann::json::object(), t.dir / "l.json");
  EXPECT_FALSE(r._swipe({0.8, 0.0}));
  EXPECT_EQ(t.events(InputEvent::Kind::Swipe).size(), 2u);
}

}  // namespace
