#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bounty_rig.h"
#include "testing/synthetic.h"

namespace bounty_chores::test {
namespace {

const OcrLines STRIP = {{"英雄集结", 0.19, 0.11}, {"征程的宝藏", 0.47, 0.11}, {"新活动", 0.74, 0.11}};

// Claim buttons of the event pages are painted lit across their band.
void lit(common::Frame& f) { testkit::fill(f, {0.6, 0.52, 1.0, 0.96}, testkit::Color(0, 200, 0)); }

// An event page: the page's top bar, the tab strip, the event's title and
// `rows`; each tab tap leads to its event's first screen.
void event_screen(BountyRig& rig, const std::string& name, const std::string& title, OcrLines rows,
                  const OcrLines& strip = STRIP) {
  OcrLines lines = {{"超值活动", 0.2, 0.03}};
  lines.insert(lines.end(), strip.begin(), strip.end());
  if (!title.empty()) lines.push_back({title, 0.5, 0.2});
  lines.insert(lines.end(), rows.begin(), rows.end());
  rig.script.screen(name, lines, lit);
  rig.script.on_tap(name, ChoreRig::near({0.19, 0.11}), "gather0");
  rig.script.on_tap(name, ChoreRig::near({0.47, 0.11}), strip == STRIP ? "treasure0" : "gather0");
  rig.script.on_tap(name, ChoreRig::near({0.74, 0.11}), "other");
}

struct EventFlow {
  BountyRig rig;
  EventFlow() {
    OcrLines home = autopilot::test::home_rows();
    home.push_back({"超值 活动", 0.9, 0.2});
    rig.script.screen("home", home);
    rig.script.on_tap("home", ChoreRig::near({0.9, 0.2}), "gather0");
    event_screen(rig, "gather0", "英雄集结", {{"奖励一", 0.3, 0.6}, {"领取", 0.85, 0.6}, {"12:05", 0.5, 0.7}});
    event_screen(rig, "gather1", "英雄集结", {{"奖励一", 0.3, 0.6}, {"已领取", 0.85, 0.6}, {"12:04", 0.5, 0.7}});
    rig.script.on_tap("gather0", ChoreRig::near({0.85, 0.6}), "gather1");
    event_screen(rig, "treasure0", "征程的宝藏", {{"可领取", 0.15, 0.3}});
    event_screen(rig, "treasure1", "征程的宝藏", {{"宝箱", 0.15, 0.3}});
    rig.script.on_tap("treasure0", ChoreRig::near({0.15, 0.3}), "treasure1");
    event_screen(rig, "other", "", {{"别的活动", 0.5, 0.5}});
    rig.home_by_esc({"gather0", "gather1", "treasure0", "treasure1", "other"});
    rig.script.screen("home", home);
    rig.script.start("home");
  }
};

TEST(ClaimValueEvents, ServesEachEventOnceAndEndsWhenTheStripStands) {
  EventFlow f;
  EXPECT_TRUE(f.rig.b->_claim_value_events());
  EXPECT_EQ(f.rig.b->_event_claimed, 2);
  EXPECT_FALSE(f.rig.b->_gift_unconfirmed);
  EXPECT_EQ(f.rig.taps_near({0.85, 0.6}), 1);
  EXPECT_EQ(f.rig.taps_near({0.15, 0.3}), 1);
  // Each tab once: read labels are never tapped again in later passes.
  EXPECT_EQ(f.rig.taps_near({0.19, 0.11}), 1);
  EXPECT_EQ(f.rig.taps_near({0.47, 0.11}), 1);
  EXPECT_EQ(f.rig.taps_near({0.74, 0.11}), 1);
  // The skipped page is logged with its lines as (text, x, y).
  EXPECT_EQ(f.rig.logs_starting("超值活动：未支持活动，保守跳过：[('超值活动', 0.2, "), 1);
  EXPECT_TRUE(f.rig.logged("超值活动：英雄集结 领取 (0.85, 0.6)"));
  // The strip is moved left by one slow swipe along its own height (each end
  // within the humanised swipe's spread).
  int strip_swipes = 0;
  for (const auto& e : f.rig.ch().events()) {
    if (e.kind == testkit::InputEvent::Kind::Click || e.kind == testkit::InputEvent::Kind::Key) continue;
    if (std::abs(e.point.y - 0.11) > 0.02) continue;
    ++strip_swipes;
    EXPECT_NEAR(e.point.x, 0.72, 0.0035);
    EXPECT_NEAR(e.to.x, 0.46, 0.0035);
    EXPECT_NEAR(e.to.y, 0.11, 0.0035);
    EXPECT_EQ(e.path.size(), 24u + 1);
  }
  EXPECT_GE(strip_swipes, 1);
}

// A tab labelled with the title of an event already served is not opened.
TEST(ClaimValueEvents, ALabelServedAsATitleIsNotTapped) {
  BountyRig rig;
  const OcrLines strip = {{"集结", 0.19, 0.11}, {"英雄集结", 0.47, 0.11}};
  OcrLines home = autopilot::test::home_rows();
  home.push_back({"超值活动", 0.9, 0.2});
  rig.script.screen("home", home);
  rig.script.on_tap("home", ChoreRig::near({0.9, 0.2}), "gather0");
  event_screen(rig, "gather0", "英雄集结", {{"奖励一", 0.3, 0.6}}, strip);
  // The third place holds no label: it is opened in every pass.
  event_screen(rig, "other", "", {{"别的活动", 0.5, 0.5}}, strip);
  rig.script.start("home");
  EXPECT_TRUE(rig.b->_claim_value_events());
  EXPECT_EQ(rig.taps_near({0.19, 0.11}), 1);
  EXPECT_EQ(rig.taps_near({0.47, 0.11}), 0);
  EXPECT_EQ(rig.taps_near({0.74, 0.11}), 2);
}

TEST(ClaimValueEvents, NoEntryIsASkipAndTwoAreUnclear) {
  {
    BountyRig rig;
    OcrLines home = autopilot::test::home_rows();
    home.push_back({"超值活动", 0.8, 0.2});
    rig.script.screen("home", home);
    rig.script.start("home");
    EXPECT_TRUE(rig.b->_claim_value_events());
    EXPECT_TRUE(rig.logged("超值活动：主界面入口未出现或未识别，本轮跳过"));
    EXPECT_EQ(rig.clicks(), 0);
  }
  BountyRig rig;
  OcrLines home = autopilot::test::home_rows();
  home.push_back({"超值活动", 0.85, 0.2});
  home.push_back({"超值活动", 0.95, 0.25});
  rig.script.screen("home", home);
  rig.script.start("home");
  EXPECT_FALSE(rig.b->_claim_value_events());
  EXPECT_EQ(rig.clicks(), 0);
}

// A strip whose labels change on every swipe is walked for 32 passes, one
// strip swipe each, and the pass then ends unconfirmed; a page without a
// strip ends it at once, unswiped.
TEST(ClaimValueEvents, AStripThatKeepsMovingEndsThePassAfterThirtyTwoSwipes) {
  auto strip_swipes = [](BountyRig& rig) {
    int n = 0;
    for (const auto& e : rig.ch().events())
      if (e.kind != testkit::InputEvent::Kind::Click && e.kind != testkit::InputEvent::Kind::Key &&
          std::abs(e.point.y - 0.11) < 0.02)
        ++n;
    return n;
  };
  {
    BountyRig rig;
    OcrLines home = autopilot::test::home_rows();
    home.push_back({"超值活动", 0.9, 0.2});
    rig.script.screen("home", home);
    rig.script.on_tap("home", ChoreRig::near({0.9, 0.2}), "strip0");
    for (int i = 0; i <= 34; ++i) {
      const std::string n = std::to_string(i);
      const std::string name = "strip" + n;
      rig.script.screen(name, {{"超值活动", 0.2, 0.03},
                               {"甲" + n, 0.19, 0.11},
                               {"乙" + n, 0.47, 0.11},
                               {"丙" + n, 0.74, 0.11},
                               {"别的活动", 0.5, 0.5}});
      rig.script.on_swipe(name, "strip" + std::to_string(i + 1));
    }
    rig.script.start("home");
    EXPECT_FALSE(rig.b->_claim_value_events());
    EXPECT_EQ(strip_swipes(rig), 32);
    EXPECT_EQ(rig.b->_event_claimed, 0);
  }
  BountyRig rig;
  OcrLines home = autopilot::test::home_rows();
  home.push_back({"超值活动", 0.9, 0.2});
  rig.script.screen("home", home);
  rig.script.on_tap("home", ChoreRig::near({0.9, 0.2}), "bare");
  rig.script.screen("bare", {{"超值活动", 0.2, 0.03}, {"别的活动", 0.5, 0.5}});
  rig.script.start("home");
  EXPECT_FALSE(rig.b->_claim_value_events());
  EXPECT_EQ(strip_swipes(rig), 0);
  // The three places of the strip are opened all the same, unlabelled.
  EXPECT_EQ(rig.taps_near({0.19, 0.11}) + rig.taps_near({0.47, 0.11}) + rig.taps_near({0.74, 0.11}), 3);
}

TEST(ClaimValueEvents, AnUnconfirmedClaimFailsThePassAtItsEnd) {
  EventFlow f;
  // The gathering's claim word stays where it was after the tap.
  event_screen(f.rig, "gather1", "英雄集结", {{"奖励一", 0.3, 0.6}, {"领取", 0.85, 0.6}});
  event_screen(f.rig, "gather0", "英雄集结", {{"奖励一", 0.3, 0.6}, {"领取", 0.85, 0.6}});
  EXPECT_FALSE(f.rig.b->_claim_value_events());
  EXPECT_TRUE(f.rig.b->_gift_unconfirmed);
  EXPECT_EQ(f.rig.taps_near({0.85, 0.6}), 1);
  EXPECT_EQ(f.rig.logs_starting("超值活动：英雄集结 点击后未确认领取状态变化"), 1);
  // The treasure's claim only.
  EXPECT_EQ(f.rig.b->_event_claimed, 1);
}

TEST(ClaimValueEvents, AStopEndsThePassAtTheNextTab) {
  EventFlow f;
  f.rig.script.on_enter([&](const std::string& n) {
    if (n == "treasure1") f.rig.s->stop();
  });
  EXPECT_FALSE(f.rig.b->_claim_value_events());
  EXPECT_EQ(f.rig.taps_near({0.74, 0.11}), 0);
  EXPECT_EQ(f.rig.b->_event_claimed, 1);
}

// A card event is scanned once on each tier page, each tier first proved by
// both tier words standing whole in their band; a tier page without them
// ends the pass.
TEST(ClaimValueEvents, ACardEventIsScannedOnEachProvedTier) {
  for (const bool legend_whole : {true, false}) {
    BountyRig rig;
    const OcrLines strip = {{"特惠周卡", 0.19, 0.11}};
    const OcrLines tiers = {{"史诗", 0.26, 0.175}, {"传说", 0.74, 0.175}};
    OcrLines home = autopilot::test::home_rows();
    home.push_back({"超值活动", 0.9, 0.2});
    rig.script.screen("home", home);
    rig.script.on_tap("home", ChoreRig::near({0.9, 0.2}), "gather0");
    event_screen(rig, "gather0", "特惠周卡", tiers, strip);
    event_screen(rig, "epic", "特惠周卡", tiers, strip);
    event_screen(rig, "legend", "特惠周卡",
                 legend_whole ? tiers : OcrLines{{"史诗", 0.26, 0.175}, {"传说礼包", 0.74, 0.175}}, strip);
    for (const char* from : {"gather0", "epic", "legend"}) {
      rig.script.on_tap(from, ChoreRig::near({0.26, 0.175}), "epic");
      rig.script.on_tap(from, ChoreRig::near({0.74, 0.175}), "legend");
    }
    event_screen(rig, "other", "", {{"别的活动", 0.5, 0.5}}, strip);
    rig.script.start("home");
    EXPECT_EQ(rig.b->_claim_value_events(), legend_whole);
    EXPECT_TRUE(rig.logged("超值活动：特惠周卡 · 史诗"));
    EXPECT_EQ(rig.logged("超值活动：特惠周卡 · 传说"), legend_whole);
    EXPECT_EQ(rig.taps_near({0.26, 0.175}), 1);
    EXPECT_EQ(rig.taps_near({0.74, 0.175}), 1);
  }
}

// A page of `buttons` lit claim words in two columns; each tap takes one away.
void many_buttons(BountyRig& rig, int buttons) {
  std::vector<FracPoint> at;
  for (int i = 0; i < buttons; ++i) at.push_back({i % 2 ? 0.9 : 0.75, 0.55 + 0.035 * (i / 2)});
  for (int k = 0; k <= buttons; ++k) {
    OcrLines rows;
    for (int i = k; i < buttons; ++i) rows.push_back({"领取", at[i].x, at[i].y});
    const std::string name = "p" + std::to_string(k);
    event_screen(rig, name, "英雄集结", rows);
    if (k < buttons) rig.script.on_tap(name, ChoreRig::near(at[k]), "p" + std::to_string(k + 1));
  }
  rig.script.start("p0");
}

// A page whose counted rows change after every scroll is scanned ten times,
// scrolled after each, and then given up with its line, once.
TEST(EventScan, TenPassesOfAPageThatKeepsChangingEndTheScanWithItsLine) {
  BountyRig rig;
  for (int i = 0; i <= 12; ++i) {
    const std::string name = "page" + std::to_string(i);
    event_screen(rig, name, "英雄集结", {{"奖励" + std::to_string(i), 0.3, 0.6}});
    rig.script.on_swipe(name, "page" + std::to_string(i + 1));
  }
  rig.script.start("page0");
  EXPECT_FALSE(rig.b->_event_scan("英雄集结"));
  EXPECT_EQ(rig.swipes(), 10);
  EXPECT_EQ(rig.clicks(), 0);
  EXPECT_EQ(std::count(rig.logs.begin(), rig.logs.end(), "超值活动：英雄集结 达到扫描上限，未确认全部完成"), 1);
  // A page that holds still at its ninth scroll is seen again in the tenth
  // pass, which ends the scan as done.
  BountyRig still;
  for (int i = 0; i <= 8; ++i) {
    const std::string name = "page" + std::to_string(i);
    event_screen(still, name, "英雄集结", {{"奖励" + std::to_string(i), 0.3, 0.6}});
    if (i < 8) still.script.on_swipe(name, "page" + std::to_string(i + 1));
  }
  still.script.start("page0");
  EXPECT_TRUE(still.b->_event_scan("英雄集结"));
  EXPECT_EQ(still.swipes(), 9);
  EXPECT_EQ(still.logs_starting("超值活动：英雄集结 达到扫描上限"), 0);
}

// A row stands when its place agrees to two decimals, rounded on the value
// the double holds: 0.495 lies just below its half and is not 0.4999's
// place, while 0.494 and 0.4949 are one place.
TEST(EventScan, ARowStandsWhenItsPlaceAgreesToTwoDecimals) {
  struct Case {
    double before, after;
    int swipes;
  };
  for (const Case& c : {Case{0.495, 0.4999, 2}, Case{0.494, 0.4949, 1}, Case{0.6, 0.6, 1}}) {
    BountyRig rig;
    event_screen(rig, "page0", "英雄集结", {{"奖励", c.before, 0.6}});
    event_screen(rig, "page1", "英雄集结", {{"奖励", c.after, 0.6}});
    rig.script.on_swipe("page0", "page1");
    rig.script.start("page0");
    EXPECT_TRUE(rig.b->_event_scan("英雄集结")) << c.before;
    EXPECT_EQ(rig.swipes(), c.swipes) << c.before << " then " << c.after;
  }
}

TEST(EventScan, SixteenTapsInAPassEndTheScanSilently) {
  BountyRig rig;
  many_buttons(rig, 18);
  const auto logs_before = rig.logs.size();
  EXPECT_FALSE(rig.b->_event_scan("英雄集结"));
  EXPECT_EQ(rig.clicks(), 16);
  EXPECT_EQ(rig.b->_event_claimed, 16);
  // One line for each tap, and none for the limit.
  EXPECT_EQ(rig.logs.size() - logs_before, 16u);
  EXPECT_EQ(rig.swipes(), 0);
}

TEST(EventScan, FifteenTapsAreNoLimit) {
  BountyRig rig;
  many_buttons(rig, 15);
  EXPECT_TRUE(rig.b->_event_scan("英雄集结"));
  EXPECT_EQ(rig.b->_event_claimed, 15);
}

// A button that stays after its tap is unconfirmed when its trimmed text still
// reads as the claim word; one read with a blank inside (one the OCR keeps)
// never does, so its tap counts as taken.
TEST(EventScan, AStayingButtonIsUnconfirmedOnlyWhenItsTrimmedTextIsTheClaimWord) {
  struct Case {
    std::string text;
    bool unconfirmed;
  };
  const Case cases[] = {{"领取", true}, {" 领取\u3000", true}, {"领\u3000取", false}};
  for (const auto& c : cases) {
    BountyRig rig;
    event_screen(rig, "page", "英雄集结", {{c.text, 0.85, 0.6}});
    rig.script.start("page");
    EXPECT_TRUE(rig.b->_event_scan("英雄集结")) << c.text;
    EXPECT_EQ(rig.taps_near({0.85, 0.6}), 1) << c.text;
    EXPECT_EQ(rig.b->_gift_unconfirmed, c.unconfirmed) << c.text;
    EXPECT_EQ(rig.b->_event_claimed, c.unconfirmed ? 0 : 1) << c.text;
  }
}

// The journey treasure is worked in one pass and never scrolled, also when a
// claim there stays unconfirmed.
TEST(EventScan, TheJourneyTreasureIsNeverScrolled) {
  for (const bool taken : {true, false}) {
    BountyRig rig;
    event_screen(rig, "treasure", "征程的宝藏", {{"可领取", 0.15, 0.3}});
    event_screen(rig, "treasure_done", "征程的宝藏", {{"已领取", 0.15, 0.3}});
    if (taken) rig.script.on_tap("treasure", ChoreRig::near({0.15, 0.3}), "treasure_done");
    rig.script.start("treasure");
    EXPECT_TRUE(rig.b->_event_scan("征程的宝藏")) << taken;
    EXPECT_EQ(rig.clicks(), 1) << taken;
    EXPECT_EQ(rig.swipes(), 0) << taken;
    EXPECT_EQ(rig.b->_gift_unconfirmed, !taken);
  }
}

// Only the page's own claim word inside its window is tapped: "领取" lit
// green at the right of the list, "可领取" top left on the journey treasure.
TEST(EventScan, TheClaimWordAndItsWindowPerPage) {
  struct Case {
    std::string title;
    std::string text;
    FracPoint at;
    int taps;
  };
  const std::vector<Case> cases = {
      {"英雄集结", "领取", {0.85, 0.6}, 1},      {"英雄集结", "领取", {0.7, 0.6}, 0},
      {"英雄集结", "领取", {0.65, 0.6}, 0},      {"英雄集结", "领取", {0.95, 0.6}, 0},
      {"英雄集结", "领取", {0.85, 0.53}, 0},     {"英雄集结", "领取", {0.85, 0.95}, 0},
      {"英雄集结", "可领取", {0.85, 0.6}, 0},    {"征程的宝藏", "可领取", {0.15, 0.3}, 1},
      {"征程的宝藏", "可领取", {0.25, 0.3}, 0},  {"征程的宝藏", "可领取", {0.3, 0.3}, 0},
      {"征程的宝藏", "可领取", {0.05, 0.3}, 0},  {"征程的宝藏", "可领取", {0.15, 0.22}, 0},
      {"征程的宝藏", "可领取", {0.15, 0.35}, 0}, {"征程的宝藏", "领取", {0.15, 0.3}, 0},
  };
  // A claim word in the window that is not lit is not tapped either.
  {
    BountyRig rig;
    rig.script.screen("page", {{"超值活动", 0.2, 0.03}, {"英雄集结", 0.5, 0.2}, {"领取", 0.85, 0.6}});
    rig.script.start("page");
    EXPECT_TRUE(rig.b->_event_scan("英雄集结"));
    EXPECT_EQ(rig.clicks(), 0);
  }
  for (const auto& c : cases) {
    BountyRig rig;
    event_screen(rig, "page", c.title, {{c.text, c.at.x, c.at.y}});
    rig.script.start("page");
    EXPECT_TRUE(rig.b->_event_scan(c.title)) << c.title << c.text << c.at.x << "," << c.at.y;
    EXPECT_EQ(rig.taps_near(c.at), c.taps) << c.title << c.text << c.at.x << "," << c.at.y;
  }
}

// Once a button is tapped, one within 0.04 across and 0.03 down of it is no
// target in that pass; one farther down is. The list is scrolled from
// (0.5, 0.88) up to (0.5, 0.6).
TEST(EventScan, AButtonNearATappedOneWaitsForTheNextPass) {
  BountyRig rig;
  event_screen(rig, "page", "英雄集结", {{"领取", 0.8, 0.6}, {"领取", 0.83, 0.62}, {"领取", 0.84, 0.7}});
  rig.script.start("page");
  autopilot::SessionCore::UrgentScope exact(*rig.s);
  EXPECT_TRUE(rig.b->_event_scan("英雄集结"));
  EXPECT_EQ(rig.taps_near({0.8, 0.6}, 0.005), 1);
  EXPECT_EQ(rig.taps_near({0.83, 0.62}, 0.005), 0);
  EXPECT_EQ(rig.taps_near({0.84, 0.7}, 0.005), 1);
  int swipes = 0;
  for (const auto& e : rig.ch().events()) {
    if (e.kind != testkit::InputEvent::Kind::Swipe) continue;
    ++swipes;
    EXPECT_NEAR(e.point.x, 0.5, 1e-9);
    EXPECT_NEAR(e.point.y, 0.88, 1e-9);
    EXPECT_NEAR(e.to.x, 0.5, 1e-9);
    EXPECT_NEAR(e.to.y, 0.6, 1e-9);
  }
  EXPECT_EQ(swipes, 1);
}

TEST(EventScan, AnotherEventAfterATapEndsTheScan) {
  BountyRig rig;
  event_screen(rig, "page", "英雄集结", {{"领取", 0.85, 0.6}, {"领取", 0.85, 0.8}});
  rig.script.on_tap("page", ChoreRig::near({0.85, 0.6}), "treasure0");
  event_screen(rig, "treasure0", "征程的宝藏", {{"可领取", 0.15, 0.3}});
  rig.script.start("page");
  EXPECT_FALSE(rig.b->_event_scan("英雄集结"));
  EXPECT_EQ(rig.clicks(), 1);
}

// The hero hall: its free page behind (0.37, 0.397) with one free button.
struct HallFlow {
  BountyRig rig;
  explicit HallFlow(OcrLines free_rows = {{"免 费", 0.7, 0.18}}, bool green = true,
                    common::FracRegion lit = {0.6, 0.16, 0.8, 0.2}) {
    event_screen(rig, "hall", "英雄殿堂", {});
    rig.script.on_tap("hall", ChoreRig::near({0.37, 0.397}), "free");
    OcrLines lines = {{"英勇的见证", 0.5, 0.04}};
    lines.insert(lines.end(), free_rows.begin(), free_rows.end());
    rig.script.screen("free", lines, [green, lit](common::Frame& f) {
      testkit::fill(f, lit, green ? testkit::Color(0, 200, 0) : testkit::Color(90, 90, 90));
    });
    rig.script.screen("free_done", {{"英勇的见证", 0.5, 0.04}, {"已领取", 0.7, 0.18}});
    rig.script.on_tap("free", ChoreRig::near({0.7, 0.18}), "free_done");
    rig.script.on_key("free", "esc", "hall");
    rig.script.on_key("free_done", "esc", "hall");
    rig.script.start("hall");
  }
};

TEST(EventHall, ClaimsTheOneGreenFreeButton) {
  HallFlow f;
  EXPECT_TRUE(f.rig.b->_event_hall());
  EXPECT_EQ(f.rig.taps_near({0.7, 0.18}), 1);
  EXPECT_FALSE(f.rig.b->_gift_unconfirmed);
  EXPECT_EQ(f.rig.b->_event_claimed, 1);
  EXPECT_EQ(f.rig.script.current(), "hall");
}

TEST(EventHall, AnUnlitButtonOrTwoAreNotTapped) {
  HallFlow grey({{"免费", 0.7, 0.18}}, false);
  EXPECT_FALSE(grey.rig.b->_event_hall());
  EXPECT_EQ(grey.rig.taps_near({0.7, 0.18}), 0);

  HallFlow two({{"免费", 0.62, 0.18}, {"免费", 0.8, 0.18}});
  EXPECT_TRUE(two.rig.b->_event_hall());
  EXPECT_EQ(two.rig.clicks(), 1);  // the free page's button only
  EXPECT_TRUE(two.rig.b->_gift_unconfirmed);
}

// Without one free button only a done mark in 0.1 < y < 0.23 leaves the
// claim confirmed: "已领取" as read, or a countdown of three groups.
TEST(EventHall, TheDoneMarkIsReadAsWrittenInsideItsBand) {
  struct Case {
    const char* what;
    common::OcrLine mark;
    bool unconfirmed;
  };
  const Case cases[] = {
      {"full-width colons", {"12：30：05", 0.5, 0.15}, false},
      {"ASCII colons", {"12:30:05", 0.5, 0.15}, false},
      {"a countdown inside a text", {"剩余12:30:05后刷新", 0.5, 0.15}, false},
      {"two groups only", {"12:30", 0.5, 0.15}, true},
      {"claimed", {"已领取", 0.5, 0.225}, false},
      // The read drops ASCII blanks; a full-width one stays and is not removed here.
      {"claimed with a full-width blank inside", {"已\u3000领取", 0.5, 0.15}, true},
      {"claimed at y 0.23", {"已领取", 0.5, 0.23}, true},
      {"claimed at y 0.1", {"已领取", 0.5, 0.1}, true},
      {"a countdown at y 0.23", {"12:30:05", 0.5, 0.23}, true},
  };
  for (const Case& c : cases) {
    HallFlow f({{"免费", 0.62, 0.18}, {"免费", 0.8, 0.18}, c.mark});
    EXPECT_TRUE(f.rig.b->_event_hall()) << c.what;
    EXPECT_EQ(f.rig.clicks(), 1) << c.what;  // the free page's button only
    EXPECT_EQ(f.rig.b->_gift_unconfirmed, c.unconfirmed) << c.what;
    EXPECT_EQ(f.rig.script.current(), "hall") << c.what;
  }
}

// A free button is a line that reads "免费" once its blanks are gone, strictly
// inside 0.58 < x < 0.85 and 0.14 < y < 0.22; any other line lit green there
// is no button: nothing is tapped and, with no done mark, the claim is
// unconfirmed.
TEST(EventHall, OnlyFreeInsideTheButtonBandIsTheButton) {
  struct Case {
    const char* what;
    common::OcrLine line;
    bool tapped;
  };
  const Case cases[] = {
      {"a full-width blank inside", {"免\u3000费", 0.7, 0.18}, true},
      {"inside every bound", {"免费", 0.59, 0.145}, true},
      {"more than the word", {"免费领取", 0.7, 0.18}, false},
      {"at x 0.58", {"免费", 0.58, 0.18}, false},
      {"at x 0.85", {"免费", 0.85, 0.18}, false},
      {"at y 0.14", {"免费", 0.7, 0.14}, false},
      {"at y 0.22", {"免费", 0.7, 0.22}, false},
  };
  for (const Case& c : cases) {
    // Lit green all round the band, so that only the bounds decide.
    HallFlow f({c.line}, true, {0.5, 0.1, 0.95, 0.26});
    f.rig.script.on_tap("free", ChoreRig::near({c.line.x, c.line.y}), "free_done");
    EXPECT_TRUE(f.rig.b->_event_hall()) << c.what;
    EXPECT_EQ(f.rig.taps_near({c.line.x, c.line.y}), c.tapped ? 1 : 0) << c.what;
    EXPECT_EQ(f.rig.clicks(), c.tapped ? 2 : 1) << c.what;
    EXPECT_EQ(f.rig.b->_gift_unconfirmed, !c.tapped) << c.what;
    EXPECT_EQ(f.rig.b->_event_claimed, c.tapped ? 1 : 0) << c.what;
  }
}

// The one button tapped, and "免费" still in the band after the page settled
// again: the claim is unconfirmed, which is no failure of the hall.
TEST(EventHall, AButtonStillShownAfterItsTapLeavesTheClaimUnconfirmed) {
  HallFlow f;
  f.rig.script.screen("free_done", {{"英勇的见证", 0.5, 0.04}, {"免费", 0.7, 0.18}});
  EXPECT_TRUE(f.rig.b->_event_hall());
  EXPECT_EQ(f.rig.taps_near({0.7, 0.18}), 1);
  EXPECT_TRUE(f.rig.b->_gift_unconfirmed);
  EXPECT_EQ(f.rig.b->_event_claimed, 0);
  EXPECT_EQ(f.rig.script.current(), "hall");
}

// An Escape that reports failure is the hall's result: false, and the value
// event page is not looked at again.
TEST(EventHall, AFailedEscapeIsAFailureAndTheEventPageIsNotSettledAgain) {
  HallFlow f;
  int hall_reads = -1;
  f.rig.script.on_enter([&f, &hall_reads](const std::string& name) {
    if (name == "free") hall_reads = f.rig.script.reads_of("hall");
  });
  // The key is sent (the page goes back) but reports failure.
  auto flaky = std::make_shared<autopilot::test::FlakyChannel>();
  flaky->fail_key = [&flaky](const std::string& key) {
    if (key != "esc") return false;
    flaky->inner->key(key);
    return true;
  };
  f.rig.use(flaky);
  EXPECT_FALSE(f.rig.b->_event_hall());
  EXPECT_EQ(f.rig.keys("esc"), 1);
  EXPECT_EQ(f.rig.script.current(), "hall");
  ASSERT_GT(hall_reads, 0);
  EXPECT_EQ(f.rig.script.reads_of("hall"), hall_reads);
  EXPECT_FALSE(f.rig.b->_gift_unconfirmed);
}

}  // namespace
}  // namespace bounty_chores::test
