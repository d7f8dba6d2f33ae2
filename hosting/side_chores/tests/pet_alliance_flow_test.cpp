#include <gtest/gtest.h>

#include <tuple>

#include "side_chores/steps.h"
#include "side_rig.h"

namespace side_chores::test {
namespace {

const FracPoint ENTRY{0.87, 0.92};
const OcrLines PANEL = {{"联盟宝藏", 0.5, 0.11}, {"我的分享", 0.27, 0.18}, {"盟友分享", 0.73, 0.18}};

// The tab strip of the selected tab painted white in the 403x716 layout
// (rows 143..149; own tab columns 81..144, allies' 261..325).
testkit::Painter tab(bool own, std::vector<std::pair<FracPoint, testkit::Color>> spots = {}) {
  return [own, spots](common::Frame& f) {
    f.setTo(cv::Scalar(70, 60, 50));
    const FracRegion strip = own ? FracRegion{80.0 / 403, 142.0 / 716, 146.0 / 403, 151.0 / 716}
                                 : FracRegion{260.0 / 403, 142.0 / 716, 327.0 / 403, 151.0 / 716};
    testkit::fill(f, strip, testkit::Color(250, 250, 250));
    for (const auto& [p, c] : spots) testkit::fill(f, {p.x - 0.13, p.y - 0.024, p.x + 0.13, p.y + 0.024}, c);
  };
}

OcrLines own_page(int shared, int chests) {
  OcrLines rows = PANEL;
  for (int i = 0; i < chests; ++i) {
    const double y = 0.3 + 0.1 * i;
    rows.push_back({"宝箱" + std::to_string(i + 1), 0.3, y});
    rows.push_back({i < shared ? "已分享" : "分享", 0.8, y});
  }
  return rows;
}

// `chests` to share on one page; each share turns its button into "已分享"
// (or, when shares do not take, leaves the page as it was).
struct PetFlow {
  SideRig rig;
  explicit PetFlow(int chests, bool claim_lit = true, bool shares_take = true) {
    rig.script.screen("map", {{"联盟宝藏", 0.87, 0.96}});
    std::vector<std::pair<FracPoint, testkit::Color>> lit;
    if (claim_lit) lit.push_back({{0.5, 0.85}, GREEN});
    rig.script.screen(
        testkit::Screen{"ally", with(PANEL, {{"一键领取", 0.5, 0.85}}), {}, {}, tab(false, lit), true, false});
    rig.script.screen(testkit::Screen{"ally_done", PANEL, {}, {}, tab(false), true, false});
    rig.script.screen("reward", {{"恭喜获得", 0.5, 0.3}});
    rig.script.on_tap("map", ChoreRig::near(ENTRY), "ally");
    rig.script.on_tap("ally", ChoreRig::near({0.73, 0.18}), "ally");
    rig.script.on_tap("ally", ChoreRig::near({0.5, 0.85}), "reward");
    rig.script.on_tap("reward", ChoreRig::near({0.5, 0.9}), "ally_done");
    rig.script.on_tap("ally_done", ChoreRig::near({0.27, 0.18}), "own0");
    rig.script.on_tap("ally", ChoreRig::near({0.27, 0.18}), "own0");
    for (int k = 0; k <= chests; ++k) {
      const std::string n = "own" + std::to_string(k);
      rig.script.screen(testkit::Screen{n, own_page(k, chests), {}, {}, tab(true), true, false});
      if (k < chests) {
        rig.script.on_tap(n, ChoreRig::near({0.8, 0.3 + 0.1 * k}), shares_take ? "own" + std::to_string(k + 1) : n);
      }
    }
    rig.script.start("map");
  }
};

TEST(PetAlliance, ClaimsThenSharesEveryChest) {
  PetFlow f(3);
  EXPECT_TRUE(pet_alliance(*f.rig.s, ENTRY));
  EXPECT_TRUE(f.rig.logged("宠物联盟宝藏：已一键领取盟友分享"));
  EXPECT_TRUE(f.rig.logged("宠物联盟宝藏：本轮分享 3 个宝箱"));
  // After the last share one more swipe shows the list did not move.
  EXPECT_EQ(swipes(f.rig).size(), 1u);
}

TEST(PetAlliance, AnOwnPageWithNothingInTheListEndsAtOnce) {
  PetFlow f(0);
  EXPECT_TRUE(pet_alliance(*f.rig.s, ENTRY));
  EXPECT_TRUE(f.rig.logged("宠物联盟宝藏：本轮分享 0 个宝箱"));
  EXPECT_TRUE(swipes(f.rig).empty());
}

// A 403x716 picture whose own-tab strip (448 pixels) has its first `white`
// pixels set to `value`.
common::Frame own_strip(int white, unsigned char value) {
  common::Frame f(716, 403, CV_8UC3, cv::Scalar(40, 40, 40));
  for (int i = 0; i < white; ++i) f.at<cv::Vec3b>(143 + i / 64, 81 + i % 64) = cv::Vec3b(value, value, value);
  return f;
}

TEST(PetTabSelected, MoreThanHalfTheStripNearWhite) {
  SideRig rig;
  const OcrLines rows = PANEL;
  for (auto [white, value, selected] : std::vector<std::tuple<int, int, bool>>{
           {247, 250, true}, {246, 250, false}, {448, 195, false}, {448, 196, true}}) {
    rig.s->_last_frame = own_strip(white, static_cast<unsigned char>(value));
    EXPECT_EQ(pet_tab_selected(*rig.s, rows, true), selected) << white << " " << value;
  }
  rig.s->_last_frame.reset();
  EXPECT_FALSE(pet_tab_selected(*rig.s, rows, true));
  // Without the panel title no tab is selected.
  rig.s->_last_frame = own_strip(448, 250);
  EXPECT_FALSE(pet_tab_selected(*rig.s, OcrLines{{"我的分享", 0.27, 0.18}}, true));
}

TEST(PetTabSelected, TheAlliesHintStandsForTheAlliesTabOnly) {
  SideRig rig;
  rig.s->_last_frame = own_strip(0, 0);
  const OcrLines rows = with(PANEL, {{"今日剩余领取次数：3", 0.5, 0.235}});
  EXPECT_TRUE(pet_tab_selected(*rig.s, rows, false));
  EXPECT_FALSE(pet_tab_selected(*rig.s, rows, true));
  EXPECT_FALSE(pet_tab_selected(*rig.s, PANEL, false));
}

TEST(PetAlliance, UnlitClaimIsNotTapped) {
  PetFlow f(1, false);
  EXPECT_TRUE(pet_alliance(*f.rig.s, ENTRY));
  EXPECT_EQ(f.rig.taps_near({0.5, 0.85}), 0);
  EXPECT_FALSE(f.rig.logged("宠物联盟宝藏：已一键领取盟友分享"));
}

TEST(PetAlliance, ShareThatDoesNotTakeIsNotRepeated) {
  PetFlow f(2, true, false);
  EXPECT_FALSE(pet_alliance(*f.rig.s, ENTRY));
  EXPECT_TRUE(f.rig.logged("宠物联盟宝藏：分享后未确认按钮变化，不重复点击"));
  EXPECT_EQ(f.rig.taps_near({0.8, 0.3}), 1);
}

TEST(PetAlliance, TheTopmostShareGoesFirstAndTheLeftOneAtEqualHeight) {
  PetFlow f(1);
  // Two buttons at one height (the right one listed first), a lower one above
  // them in the list.
  f.rig.script.screen(testkit::Screen{"own0",
                                      with(PANEL, {{"分享", 0.88, 0.3}, {"分享", 0.7, 0.5}, {"分享", 0.72, 0.3}}),
                                      {},
                                      {},
                                      tab(true),
                                      true,
                                      false});
  f.rig.script.on_tap("own0", ChoreRig::near({0.72, 0.3}), "own1");
  EXPECT_TRUE(pet_alliance(*f.rig.s, ENTRY));
  EXPECT_EQ(f.rig.taps_near({0.72, 0.3}), 1);
  EXPECT_EQ(f.rig.taps_near({0.88, 0.3}) + f.rig.taps_near({0.7, 0.5}), 0);
}

// Every share and every swipe is a pass; twelve of them end the step as a
// failure, without a log line, the chests shared staying shared.
TEST(PetAlliance, RunningOutOfPassesIsAFailure) {
  // Five shares, then a list that keeps scrolling to new text: the passes run out.
  PetFlow f(5);
  f.rig.script.screen(testkit::Screen{"more", with(PANEL, {{"宝箱六", 0.3, 0.5}}), {}, {}, tab(true), true, false});
  f.rig.script.screen(testkit::Screen{"more2", with(PANEL, {{"宝箱七", 0.3, 0.5}}), {}, {}, tab(true), true, false});
  f.rig.script.on_swipe("own5", "more");
  f.rig.script.on_swipe("more", "more2");
  f.rig.script.on_swipe("more2", "more");
  EXPECT_FALSE(pet_alliance(*f.rig.s, ENTRY));
  for (const auto& l : f.rig.logs) EXPECT_EQ(l.find("本轮分享"), std::string::npos) << l;
  EXPECT_EQ(swipes(f.rig).size(), 7u);
}

// A row's height is compared in hundredths, rounded from the value the
// double holds, an exact half to the even digit: rows that round alike are
// the same page and one swipe ends the list; otherwise the list moved and a
// second swipe shows the page unchanged.
TEST(PetAlliance, RowsThatRoundToTheSameHundredthAreTheSamePage) {
  const struct {
    double before, after;
    size_t swipes;
  } cases[] = {
      {0.625, 0.6249, 1},  // the half itself goes down to 0.62
      {0.6251, 0.625, 2},  // 0.63 and 0.62
      {0.415, 0.411, 1},   // 0.415 is held a little below its half: 0.41
      {0.415, 0.418, 2},   // 0.41 and 0.42
      {0.645, 0.649, 1},   // 0.645 is held a little above its half: 0.65
  };
  for (const auto& c : cases) {
    PetFlow f(0);
    f.rig.script.screen(
        testkit::Screen{"own0", with(PANEL, {{"宝箱一", 0.3, c.before}}), {}, {}, tab(true), true, false});
    f.rig.script.screen(
        testkit::Screen{"moved", with(PANEL, {{"宝箱一", 0.3, c.after}}), {}, {}, tab(true), true, false});
    f.rig.script.on_swipe("own0", "moved");
    EXPECT_TRUE(pet_alliance(*f.rig.s, ENTRY)) << c.before << " " << c.after;
    EXPECT_EQ(swipes(f.rig).size(), c.swipes) << c.before << " " << c.after;
  }
}

TEST(PetAlliance, StopMidStepGivesFalse) {
  PetFlow f(3);
  f.rig.script.on_enter([&](const std::string& s) {
    if (s == "own1") f.rig.s->stop();
  });
  EXPECT_FALSE(pet_alliance(*f.rig.s, ENTRY));
  EXPECT_EQ(f.rig.taps_near({0.8, 0.4}), 0);
}

}  // namespace
}  // namespace side_chores::test
