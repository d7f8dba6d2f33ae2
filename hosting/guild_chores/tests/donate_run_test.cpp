#include <gtest/gtest.h>

#include <cmath>

#include "../src/donate_rows.h"
#include "decimal_comma.h"
#include "guild_rig.h"

namespace guild_chores::test {
namespace {

using testkit::InputEvent;

const common::OcrLine LIST_TITLE{"联盟科技", 0.5, 0.05};
// One technology of the list: its icon at ICON, its level and its name under it.
const FracPoint ICON{0.3, 0.455};
const OcrLines TECH = {{"3/10", 0.3, 0.5}, {"城建加速", 0.3, 0.53}};
const FracPoint CLOSE{0.888, 0.154};
const FracPoint BUTTON{0.75, 0.8};

void paint_list(common::Frame& f) { f.setTo(cv::Scalar(90, 60, 40)); }
void paint_detail(common::Frame& f) {
  f.setTo(cv::Scalar(40, 40, 40));
  testkit::fill(f, {0.6, 0.78, 0.9, 0.84}, testkit::Color(255, 128, 0));
}

testkit::Screen list_screen(const std::string& name, OcrLines rows) {
  testkit::Screen s;
  s.name = name;
  s.lines = {LIST_TITLE};
  s.lines.insert(s.lines.end(), rows.begin(), rows.end());
  s.paint = paint_list;
  s.replace_background = true;
  return s;
}

OcrLines detail_rows(int left) {
  return {{"捐献奖励", 0.5, 0.3}, {std::to_string(left) + "/25", 0.75, 0.75}, {"捐献", BUTTON.x, BUTTON.y}};
}

// The alliance tech list with one technology whose detail ("d3") counts down
// by one per long press to "d0"; the close point of "d0" goes back to the list.
struct DonateFlow {
  GuildRig rig;
  explicit DonateFlow(const testkit::Screen& list, bool drops = true) {
    rig.home_by_esc({"alliance", "list", "d0", "d1", "d2", "d3"});
    rig.script.screen("alliance", alliance_rows());
    rig.script.on_tap("home", ChoreRig::near(BTN_ALLIANCE), "alliance");
    rig.script.on_tap("alliance", ChoreRig::near({0.73, 0.7}), list.name);
    rig.script.screen(list);
    rig.script.on_tap(list.name, ChoreRig::near(ICON), "d3");
    for (int n = 0; n <= 3; ++n) {
      testkit::Screen d;
      d.name = "d" + std::to_string(n);
      d.lines = detail_rows(n);
      d.paint = paint_detail;
      d.replace_background = true;
      rig.script.screen(d);
      if (n > 0 && drops) rig.script.on_swipe(d.name, "d" + std::to_string(n - 1));
    }
    rig.script.on_tap("d0", ChoreRig::near(CLOSE), list.name);
    rig.script.start("home");
    rig.g->sidebar_donation = CountPair{3, 25};
  }
  std::vector<InputEvent> presses() {
    std::vector<InputEvent> out;
    for (const auto& e : rig.ch().events())
      if (e.kind == InputEvent::Kind::Swipe && e.point == e.to) out.push_back(e);
    return out;
  }
  int swipes() {
    int n = 0;
    for (const auto& e : rig.ch().events()) n += e.kind == InputEvent::Kind::Swipe;
    return n;
  }
};

nlohmann::ordered_json record(nlohmann::ordered_json tab, nlohmann::ordered_json swipes, const std::string& name,
                              FracPoint pos) {
  nlohmann::ordered_json r = nlohmann::ordered_json::object();
  r["tab"] = tab;
  r["swipes"] = swipes;
  r["name"] = name;
  r["pos"] = nlohmann::ordered_json::array({pos.x, pos.y});
  return r;
}

// The record's keys in their order, its point to the OCR's precision.
void expect_record(const nlohmann::ordered_json& got, const nlohmann::ordered_json& want) {
  ASSERT_TRUE(got.is_object()) << got.dump();
  std::vector<std::string> keys;
  for (const auto& [k, v] : got.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"tab", "swipes", "name", "pos"}));
  EXPECT_EQ(got["tab"], want["tab"]);
  EXPECT_EQ(got["swipes"], want["swipes"]);
  EXPECT_EQ(got["name"], want["name"]);
  ASSERT_TRUE(got["pos"].is_array() && got["pos"].size() == 2) << got.dump();
  EXPECT_NEAR(got["pos"][0].get<double>(), want["pos"][0].get<double>(), 2e-3);
  EXPECT_NEAR(got["pos"][1].get<double>(), want["pos"][1].get<double>(), 2e-3);
}

TEST(DonateRun, TheButtonLineIgnoresADecimalCommaLocale) {
  autopilot::test::DecimalCommaLocale comma;
  ASSERT_NE(comma.name(), nullptr) << "no decimal-comma locale (the build makes one)";
  DonateFlow f(list_screen("list", TECH));
  EXPECT_TRUE(f.rig.g->donate_alliance().ok);
  EXPECT_TRUE(f.rig.logged("联盟资源捐献：剩余 3 次，右侧按钮 (0.750, 0.800)"));
}

TEST(DonateRun, SidebarAtZeroTouchesNothing) {
  DonateFlow f(list_screen("list", TECH));
  f.rig.g->sidebar_donation = CountPair{0, 25};
  const auto run = f.rig.g->donate_alliance();
  EXPECT_EQ(run, (TaskResult{true, "侧栏联盟捐献剩余0次，跳过"}));
  EXPECT_TRUE(run.tally.exhausted);
  EXPECT_TRUE(f.rig.ch().events().empty());
  EXPECT_EQ(f.rig.script.ocr_calls(), 0);
}

TEST(DonateRun, SearchFindsTheFirstDonatableTechAndPressesUntilZero) {
  DonateFlow f(list_screen("list", TECH));
  const auto run = f.rig.g->donate_alliance();
  EXPECT_EQ(run, (TaskResult{true, "联盟资源捐献完成，剩余次数 0"}));
  EXPECT_TRUE(run.tally.exhausted);
  EXPECT_TRUE(f.rig.logged("联盟捐献：使用侧栏次数 3/25，开始资源捐献"));
  EXPECT_TRUE(f.rig.logged("联盟科技：已确认可用资源捐献详情（城建加速）"));
  EXPECT_TRUE(f.rig.logged("联盟资源捐献：剩余 3 次，右侧按钮 (0.750, 0.800)"));
  // Raw input: the icon is tapped exactly, and each press is a straight hold.
  EXPECT_EQ(f.rig.taps_near(ICON, 0.002), 1);
  const auto presses = f.presses();
  ASSERT_EQ(presses.size(), 3u);
  for (const auto& p : presses) {
    EXPECT_NEAR(p.point.x, BUTTON.x, 2e-3);
    EXPECT_NEAR(p.point.y, BUTTON.y, 2e-3);
    EXPECT_DOUBLE_EQ(p.duration, 1.2);
    EXPECT_EQ(p.steps, 12);
  }
  expect_record(f.rig.g->donate_tech, record(0, 0, "城建加速", ICON));
  EXPECT_EQ(f.rig.taps_near(CLOSE), 1);
  EXPECT_EQ(f.rig.script.current(), "home");
}

TEST(DonateRun, CountThatStopsDroppingEndsAfterOnePress) {
  DonateFlow f(list_screen("list", TECH), false);
  const auto run = f.rig.g->donate_alliance();
  EXPECT_EQ(run, (TaskResult{false, "资源不足、科技锁定或次数未减少，停止捐献"}));
  EXPECT_EQ(f.presses().size(), 1u);
  EXPECT_FALSE(run.tally.exhausted);
}

// The count is read beside the one button: without it nothing is pressed,
// and no fixed point stands in for the button.
TEST(DonateRun, NoSingleDonateButtonMeansNoPressAtAll) {
  DonateFlow f(list_screen("list", TECH));
  testkit::Screen d3;
  d3.name = "d3";
  d3.lines = detail_rows(3);
  d3.paint = paint_detail;
  d3.replace_background = true;
  OcrLines two = detail_rows(3);
  two.push_back({"捐献", 0.7, 0.68});
  d3.reads = {d3.lines, two};
  f.rig.script.screen(d3);
  EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{false, "捐献详情或剩余次数识别不清，未继续点击"}));
  EXPECT_TRUE(f.presses().empty());
  EXPECT_EQ(f.swipes(), 3);  // the search's list reset only
}

TEST(DonateRun, RememberedTechOnItsTabAndPage) {
  DonateFlow f(list_screen("list", TECH));
  f.rig.g->donate_tech = record(1, 2, "城建加速", {0.3, 0.45});
  EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{true, "联盟资源捐献完成，剩余次数 0"}));
  EXPECT_EQ(f.rig.taps_near({0.5, 0.22}), 1);
  // Three resets, two page swipes, three presses.
  EXPECT_EQ(f.swipes(), 8);
  expect_record(f.rig.g->donate_tech, record(1, 2, "城建加速", ICON));
  EXPECT_TRUE(f.rig.logged("联盟科技：已确认可用资源捐献详情（城建加速）"));
}

// A remembered tab is tapped when it equals 0, 1 or 2 as a number and
// another tab is lit: true is tab 1, false tab 0 and 2.0 tab 2. The record
// keeps the tab as it was remembered.
TEST(DonateRun, ARememberedTabIsTheTabItEqualsAsANumber) {
  struct Case {
    nlohmann::ordered_json tab;
    std::optional<int> lit;
    std::optional<double> tapped;  // the tab tap's x, none for no tab tap
    nlohmann::ordered_json kept;
  };
  const nlohmann::ordered_json big = nlohmann::ordered_json::parse("18446744073709551616");
  const Case cases[] = {
      {true, std::nullopt, 0.5, true},
      {true, 0, 0.5, true},
      {true, 1, std::nullopt, true},
      {false, 1, 0.18, false},
      {false, 0, std::nullopt, false},
      {1, std::nullopt, 0.5, 1},
      {2, 0, 0.82, 2},
      {3, 0, std::nullopt, 0},
      {1.0, 0, 0.5, 1.0},
      {1.0, 1, std::nullopt, 1.0},
      {2.0, 0, 0.82, 2.0},
      {0.5, 1, std::nullopt, 1},
      {big, 2, std::nullopt, 2},
      {big, std::nullopt, std::nullopt, nullptr},
      {"1", 0, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab.dump() + (c.lit ? " lit " + std::to_string(*c.lit) : " none lit"));
    testkit::Screen list = list_screen("list", TECH);
    if (c.lit) {
      const double x = autopilot::ALLIANCE_TECH_TABS[static_cast<size_t>(*c.lit)];
      list.paint = [x](common::Frame& f) {
        paint_list(f);
        testkit::fill(f, {x - 0.08, 0.19, x + 0.08, 0.245}, testkit::Color(235, 235, 235));
      };
    }
    DonateFlow f(list);
    f.rig.g->donate_tech = record(c.tab, 2, "城建加速", {0.3, 0.45});
    EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{true, "联盟资源捐献完成，剩余次数 0"}));
    int tab_taps = 0;
    for (const double x : autopilot::ALLIANCE_TECH_TABS) {
      const int n = f.rig.taps_near({x, 0.22});
      tab_taps += n;
      EXPECT_EQ(n, c.tapped && *c.tapped == x ? 1 : 0) << x;
    }
    EXPECT_EQ(tab_taps, c.tapped ? 1 : 0);
    EXPECT_EQ(f.swipes(), 3 + 2 + 3);  // the reset, the page swipes, the presses
    expect_record(f.rig.g->donate_tech, record(c.kept, 2, "城建加速", ICON));
    EXPECT_EQ(f.rig.g->donate_tech["tab"].type(), c.kept.type());
  }
}

TEST(DonateRun, RememberedTechWithoutSwipesIsLookedForWhereTheListIs) {
  DonateFlow f(list_screen("list", TECH));
  f.rig.g->donate_tech = record(nullptr, nullptr, "城建加速", {0.3, 0.45});
  EXPECT_TRUE(f.rig.g->donate_alliance().ok);
  EXPECT_EQ(f.swipes(), 3);  // the presses only
}

// A remembered tech that is not on the screen, is not donatable or shows
// full level is forgotten before the search; a search that finds nothing
// leaves no record.
TEST(DonateRun, RememberedTechThatCannotBeUsedIsForgotten) {
  const FracPoint old_icon{0.6, 0.555};
  struct Case {
    const char* what;
    OcrLines list;
  };
  const Case cases[] = {
      {"not seen", {{"10/10", 0.3, 0.5}, {"城建加速", 0.3, 0.53}}},
      {"not donatable", {{"3/10", 0.6, 0.6}, {"旧科技", 0.6, 0.63}}},
  };
  for (const auto& c : cases) {
    DonateFlow f(list_screen("list", c.list));
    f.rig.script.screen("locked", {{"捐献奖励", 0.5, 0.3}, {"未解锁", 0.5, 0.5}, {"捐献", BUTTON.x, BUTTON.y}});
    f.rig.script.on_tap("list", ChoreRig::near(old_icon), "locked");
    f.rig.script.on_tap("locked", ChoreRig::near(CLOSE), "list");
    f.rig.g->donate_tech = record(0, nullptr, "旧科技", {0.6, 0.6});
    EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{false, "未找到可资源捐献的科技"})) << c.what;
    EXPECT_TRUE(f.rig.logged("联盟科技：上次记忆科技「旧科技」当前不可用，重新搜索科技列表")) << c.what;
    EXPECT_EQ(f.rig.g->donate_tech, nlohmann::ordered_json::object()) << c.what;
  }
}

TEST(DonateRun, RememberedTechNotSeenIsReplacedByTheSearchResult) {
  DonateFlow f(list_screen("list", TECH));
  f.rig.g->donate_tech = record(0, nullptr, "旧科技", {0.6, 0.6});
  EXPECT_TRUE(f.rig.g->donate_alliance().ok);
  expect_record(f.rig.g->donate_tech, record(0, 0, "城建加速", ICON));
}

TEST(DonateRun, MaxedRememberedTechIsForgotten) {
  DonateFlow f(list_screen("list", {{"满级", 0.6, 0.57}, {"旧科技", 0.6, 0.6}}));
  f.rig.g->donate_tech = record(0, nullptr, "旧科技", {0.6, 0.55});
  EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{false, "未找到可资源捐献的科技"}));
  EXPECT_TRUE(f.rig.logged("联盟科技：上次捐献科技「旧科技」已满级，清除记录并重新查找"));
  EXPECT_TRUE(f.rig.logged("联盟科技：上次记忆科技「旧科技」当前不可用，重新搜索科技列表"));
  EXPECT_EQ(f.rig.g->donate_tech, nlohmann::ordered_json::object());
}

TEST(DonateRun, RecommendedTechIsOpenedFirstAndRemembered) {
  testkit::Screen list = list_screen("list", {});
  list.paint = [](common::Frame& f) {
    paint_list(f);
    f(cv::Rect(162 - 12, 384 - 12, 24, 24)).setTo(cv::Scalar(60, 200, 60));
    f(cv::Rect(162 - 4, 384 - 5, 8, 10)).setTo(cv::Scalar(255, 255, 255));
  };
  auto r4 = [](double v) { return std::nearbyint(v * 10000.0) / 10000.0; };
  const FracPoint pos{r4(161.5 / 540 + 0.06), r4(383.5 / 960 + 0.032)};
  DonateFlow f(list);
  f.rig.script.on_tap("list", ChoreRig::near(pos), "d3");
  EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{true, "联盟资源捐献完成，剩余次数 0"}));
  EXPECT_TRUE(f.rig.logged("联盟科技：检测到绿色大拇指推荐科技，直接点击捐献"));
  EXPECT_TRUE(f.rig.logged("联盟科技：已确认可用资源捐献详情（绿色大拇指推荐）"));
  expect_record(f.rig.g->donate_tech, record(f.rig.g->donate_tech["tab"], nullptr, "", pos));
}

// A recommendation whose first tap opened nothing donatable gets one more tap,
// at the spot the list shows for its name, only when that spot lies more
// than 0.02 away on one axis.
TEST(ThumbTech, ASecondTapGoesToTheNamesOwnSpotOnlyWhenItLiesElsewhere) {
  const FracPoint thumb{0.3, 0.4};
  struct Case {
    double name_y;  // the name's spot lies 0.075 above its row
    bool second;
  };
  for (const Case c : {Case{0.49, false}, Case{0.505, true}}) {
    SCOPED_TRACE(c.name_y);
    const FracPoint alt{0.3, c.name_y - 0.075};
    const testkit::Screen list = list_screen("list", {{"城建加速", 0.3, c.name_y}});
    DonateFlow f(list);
    f.rig.script.on_tap("list", ChoreRig::near(alt, 0.005), "d3");
    f.rig.script.start("list");
    const auto before = f.rig.g->donate_tech;
    const TechOpen got = f.rig.g->_open_thumb_tech(autopilot::ThumbTech{thumb, thumb, "城建加速"}, list.lines, 1, 2);
    EXPECT_EQ(f.rig.taps_near(thumb, 0.005), 1);
    EXPECT_EQ(f.rig.taps_near(alt, 0.005), c.second ? 1 : 0);
    if (c.second) {
      EXPECT_EQ(got.state, TechOpen::State::opened);
      ASSERT_TRUE(got.point);
      EXPECT_NEAR(got.point->y, alt.y, 1e-9);
      expect_record(f.rig.g->donate_tech, record(1, 2, "城建加速", alt));
    } else {
      EXPECT_EQ(got.state, TechOpen::State::skipped);
      EXPECT_EQ(f.rig.g->donate_tech, before);
    }
  }
}

// The record keeps the opened point to four places, rounded from the value
// as held (0.12345 lies just above the tie); the caller gets it unrounded.
TEST(ThumbTech, TheRememberedPointIsRoundedToFourPlaces) {
  const FracPoint thumb{0.12345, 0.123456};
  const testkit::Screen list = list_screen("list", {});
  DonateFlow f(list);
  f.rig.script.on_tap("list", ChoreRig::near(thumb, 0.005), "d3");
  f.rig.script.start("list");
  const TechOpen got = f.rig.g->_open_thumb_tech(autopilot::ThumbTech{thumb, thumb, "城建加速"}, list.lines, 0, 1);
  ASSERT_EQ(got.state, TechOpen::State::opened);
  ASSERT_TRUE(got.point);
  EXPECT_EQ(got.point->x, thumb.x);
  EXPECT_EQ(got.point->y, thumb.y);
  const auto pos = f.rig.g->donate_tech.at("pos");
  EXPECT_EQ(pos.at(0).get<double>(), 0.1235);
  EXPECT_EQ(pos.at(1).get<double>(), 0.1235);
}

TEST(DonateRun, NoTechEntryKeepsASnapshot) {
  DonateFlow f(list_screen("list", TECH));
  f.rig.script.screen("alliance", {{"联盟", 0.3, 0.05}, {"成员", 0.7, 0.6}});
  EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{false, "未识别到联盟科技入口"}));
  ASSERT_TRUE(f.rig.s->result._error_snapshot);
  EXPECT_EQ(f.rig.s->result._error_snapshot->lines.size(), 2u);
}

TEST(DonateRun, LockedDetailIsSkippedAndClosed) {
  for (const char* lock : {"未解锁", "尚未开放", "解锁条件"}) {
    DonateFlow f(list_screen("list", TECH));
    testkit::Screen d3;
    d3.name = "d3";
    d3.lines = detail_rows(3);
    d3.lines.push_back({lock, 0.5, 0.5});
    d3.paint = paint_detail;
    d3.replace_background = true;
    f.rig.script.screen(d3);
    f.rig.script.on_tap("d3", ChoreRig::near(CLOSE), "list");
    EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{false, "未找到可资源捐献的科技"})) << lock;
    EXPECT_TRUE(f.rig.logged("联盟科技：跳过锁定或资源捐献不可用的科技")) << lock;
    EXPECT_TRUE(f.presses().empty()) << lock;
  }
}

// A prompt that covers the list, neither a detail nor the list, is closed
// with the back key; the search goes on only once the list shows again.
TEST(DonateRun, APromptOverTheListIsLeftByTheBackKeyAndTheListMustShowAgain) {
  for (const bool back : {true, false}) {
    SCOPED_TRACE(back ? "the list again" : "the prompt stays");
    DonateFlow f(list_screen("list", {{"3/10", 0.6, 0.5}, {"城建加速", 0.6, 0.53}}));
    f.rig.script.on_tap("list", ChoreRig::near({0.6, 0.455}), "prompt");
    f.rig.script.screen("prompt", {{"尚未开放", 0.5, 0.5}});
    f.rig.script.on_key("prompt", "esc", back ? "list" : "prompt");
    const auto run = f.rig.g->donate_alliance();
    if (back) {
      EXPECT_EQ(run, (TaskResult{false, "未找到可资源捐献的科技"}));
      EXPECT_TRUE(f.rig.logged("联盟科技：跳过锁定或资源捐献不可用的科技"));
    } else {
      EXPECT_EQ(run, (TaskResult{false, "跳过不可捐献科技后未返回列表"}));
      EXPECT_FALSE(f.rig.logged("联盟科技：跳过锁定或资源捐献不可用的科技"));
    }
    EXPECT_TRUE(f.presses().empty());
  }
}

TEST(DonateRun, SidebarCountUnknownAndUnreadable) {
  DonateFlow f(list_screen("list", TECH));
  f.rig.g->sidebar_donation.reset();
  EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{false, "侧栏捐献次数未读清，不进入联盟科技查次数"}));
  EXPECT_EQ(f.rig.taps_near(BTN_ALLIANCE), 0);
}

// Each tab is searched down to the page that looks like the one before it,
// and never past its fourteenth page.
TEST(DonateRun, TheSearchLeavesATabWhenThePageStaysOrAfterFourteenPages) {
  {
    DonateFlow f(list_screen("list", {{"10/10", 0.3, 0.5}, {"城建加速", 0.3, 0.53}}));
    EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{false, "未找到可资源捐献的科技"}));
    // Per tab: the list reset, then one page swipe before the page repeats.
    EXPECT_EQ(f.swipes(), 3 * (3 + 1));
  }
  {
    testkit::Screen moving = list_screen("list", {});
    for (int page = 0; page < 100; ++page)
      moving.reads.push_back({LIST_TITLE, {"10/10", 0.3, 0.5}, {"第" + std::to_string(page) + "页", 0.3, 0.6}});
    DonateFlow f(moving);
    EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{false, "未找到可资源捐献的科技"}));
    EXPECT_EQ(f.swipes(), 3 * (3 + 14));
  }
}

// Two pages are the same when each row of the band holds the same text at
// the same x and y in hundredths, rounded from the value the double holds,
// an exact half to the even digit: a tab then ends after one page swipe.
TEST(DonateRun, PagesThatRoundToTheSameHundredthsEndTheTab) {
  const struct {
    FracPoint first, second;
    bool same;
  } cases[] = {
      {{0.3, 0.625}, {0.3, 0.6249}, true},   // the half itself goes down to 0.62
      {{0.3, 0.6251}, {0.3, 0.625}, false},  // 0.63 and 0.62
      {{0.3, 0.415}, {0.3, 0.411}, true},    // 0.415 is held a little below its half
      {{0.3, 0.415}, {0.3, 0.418}, false},   // 0.41 and 0.42
      {{0.645, 0.5}, {0.649, 0.5}, true},    // 0.645 is held a little above its half
      {{0.415, 0.5}, {0.418, 0.5}, false},
  };
  for (const auto& c : cases) {
    testkit::Screen list = list_screen("list", {});
    for (int read = 0; read < 100; ++read) {
      const FracPoint p = read % 2 ? c.second : c.first;
      list.reads.push_back({LIST_TITLE, {"城建加速", p.x, p.y}});
    }
    DonateFlow f(list);
    EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{false, "未找到可资源捐献的科技"}));
    EXPECT_EQ(f.swipes(), 3 * (3 + (c.same ? 1 : 14))) << c.first.x << " " << c.first.y;
  }
}

// A remembered count of page swipes is replayed as stored, at least 0; a
// value that is no whole number leaves the list where it is, unreset.
TEST(DonateRun, RememberedSwipesAreReplayedAsStored) {
  struct Case {
    nlohmann::ordered_json swipes;
    int made;  // reset and page swipes
  } cases[] = {{20, 3 + 20},
               {13, 3 + 13},
               {0, 3},
               {-5, 3},
               {true, 3 + 1},
               {false, 3},
               {nlohmann::ordered_json::parse("-18446744073709551616"), 3},
               {nullptr, 0},
               {"3", 0},
               {3.0, 0}};
  for (const auto& c : cases) {
    DonateFlow f(list_screen("list", TECH));
    f.rig.g->donate_tech = record(0, c.swipes, "城建加速", {0.3, 0.45});
    EXPECT_TRUE(f.rig.g->donate_alliance().ok) << c.swipes.dump();
    EXPECT_EQ(f.swipes(), c.made + 3) << c.swipes.dump();
    EXPECT_TRUE(f.rig.logged("联盟科技：已确认可用资源捐献详情（城建加速）")) << c.swipes.dump();
  }
}

// A count past a day's drags (only a hand edit writes one) is still a count:
// the list is reset and dragged page by page like any other.
TEST(DonateRun, AHugeRememberedSwipeCountResetsAndDragsTheList) {
  const nlohmann::ordered_json huge[] = {1000000, 18446744073709551615ULL,
                                         nlohmann::ordered_json::parse("18446744073709551616"),
                                         nlohmann::ordered_json::parse("100000000000000000000000000000")};
  for (const auto& swipes : huge) {
    DonateFlow f(list_screen("list", TECH));
    f.rig.script.on_swipe("list", "list");
    int seen = 0;
    // The list is entered once by its entry, then once a drag.
    f.rig.script.on_enter([&](const std::string& name) {
      if (name == "list" && ++seen == 1 + 3 + 20) f.rig.s->stop();
    });
    f.rig.g->donate_tech = record(0, swipes, "城建加速", {0.3, 0.45});
    EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{false, "已停止"})) << swipes.dump();
    std::vector<InputEvent> drags;
    for (const auto& e : f.rig.ch().events())
      if (e.kind == InputEvent::Kind::Swipe) drags.push_back(e);
    ASSERT_EQ(drags.size(), 3u + 20u) << swipes.dump();
    for (size_t i = 0; i < drags.size(); ++i) {
      const bool reset = i < 3;
      EXPECT_DOUBLE_EQ(drags[i].point.y, reset ? 0.3 : 0.86) << i;
      EXPECT_DOUBLE_EQ(drags[i].to.y, reset ? 0.86 : 0.4) << i;
    }
  }
}

TEST(ReplayedSwipes, WholeNumbersUpToADaysDrags) {
  using detail::REPLAY_SWIPES_MAX;
  EXPECT_EQ(REPLAY_SWIPES_MAX, 54000);
  const std::pair<nlohmann::ordered_json, std::optional<long long>> cases[] = {
      {54000, 54000},
      {54001, 54000},
      {18446744073709551615ULL, 54000},
      {-3, 0},
      {nullptr, std::nullopt},
      {"3", std::nullopt},
      {3.0, std::nullopt},
      {-9223372036854775807LL - 1, 0},
      {true, 1},
      {false, 0},
      // Past 64 bits the JSON library holds a whole number as a real; below
      // 2^64 a real is a fraction's kind, as 3.0 is.
      {nlohmann::ordered_json::parse("18446744073709551616"), 54000},
      {nlohmann::ordered_json::parse("-9223372036854775809"), 0},
      {1e19, std::nullopt},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(detail::replayed_swipes(v), want) << v.dump();
}

// Every input of the run passes through unchanged, also that of the sidebar
// reading and of the way home: taps where they are aimed, drags straight.
// The channel humanises again once the run is over, however it ended.
TEST(DonateRun, TheSidebarReadAndTheWayHomeAreRawToo) {
  DonateFlow f(list_screen("list", TECH));
  f.rig.g->sidebar_donation.reset();
  testkit::SidebarModel m;
  m.pages["town"] = {{{"建筑队列", 0.09, 0.26}, {"兵营", 0.3, 0.3}, {"空闲", 0.3, 0.32}}};
  m.pages["daily"] = {{{"联盟捐献", 0.3, 0.3}, {"可捐献 3/25", 0.3, 0.32}}};
  m.wild = {{"行军队列 0/3", 0.09, 0.25}, {"行军队列1", 0.3, 0.3}, {"空闲", 0.3, 0.32}};
  m.install(f.rig.script);
  f.rig.script.start("home");
  EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{true, "联盟资源捐献完成，剩余次数 0"}));
  int taps = 0;
  for (const auto& e : f.rig.ch().events()) {
    EXPECT_NE(e.kind, InputEvent::Kind::SwipePath);
    if (e.kind == InputEvent::Kind::Click) ++taps;
  }
  // The sidebar's triangle first, the technology's icon and the detail's
  // close point later: each exactly.
  EXPECT_EQ(f.rig.ch().clicks().front(), autopilot::BTN_SIDE_TRIANGLE);
  EXPECT_EQ(f.rig.taps_near(ICON, 0.0), 1);
  EXPECT_EQ(f.rig.taps_near(CLOSE, 0.0), 1);
  EXPECT_GE(taps, 4);
  EXPECT_FALSE(f.rig.g->ch->urgent());
}

// A remembered position that cannot be read passes its error to the caller,
// which reports the run as failed; the record is kept, the channel restored.
TEST(DonateRun, AnUnreadableRememberedPositionEndsTheRunWithItsError) {
  DonateFlow f(list_screen("list", TECH));
  nlohmann::ordered_json saved = nlohmann::ordered_json::object();
  saved["tab"] = 0;
  saved["swipes"] = nullptr;
  saved["name"] = "旧科技";
  saved["pos"] = nlohmann::ordered_json::array({"a", 0.5});
  f.rig.g->donate_tech = saved;
  EXPECT_THROW(f.rig.g->donate_alliance(), std::invalid_argument);
  EXPECT_EQ(f.rig.g->donate_tech, saved);
  EXPECT_FALSE(f.rig.logged("联盟科技：上次记忆科技「旧科技」当前不可用，重新搜索科技列表"));
  // The remembered tab only: no search.
  EXPECT_EQ(f.rig.taps_near({0.18, 0.22}), 1);
  EXPECT_EQ(f.swipes(), 0);
  EXPECT_FALSE(f.rig.g->ch->urgent());
}

// A read that got no picture keeps the frame with the session's last lines.
TEST(DonateRun, AnEntryReadWithoutAPictureKeepsTheLastLines) {
  testkit::Screen list = list_screen("list", TECH);
  list.no_frame = true;
  DonateFlow f(list);
  EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{false, "未进入联盟科技，停止捐献"}));
  ASSERT_TRUE(f.rig.s->result._error_snapshot);
  std::vector<std::string> kept;
  for (const auto& l : f.rig.s->result._error_snapshot->lines) kept.push_back(l.text);
  EXPECT_EQ(kept, (std::vector<std::string>{"联盟", "联盟宝箱", "联盟科技", "激励"}));
}

// A level whose target is too long for the integer is still below it: the
// technology is probed like any other not at full level.
TEST(DonateRun, ALevelPastTheIntegersRangeIsNotFullLevel) {
  DonateFlow f(list_screen("list", {{"3/99999999999999999999", 0.3, 0.5}, {"城建加速", 0.3, 0.53}}));
  EXPECT_EQ(f.rig.g->donate_alliance(), (TaskResult{true, "联盟资源捐献完成，剩余次数 0"}));
  EXPECT_EQ(f.rig.taps_near(ICON, 0.002), 1);
}

}  // namespace
}  // namespace guild_chores::test
