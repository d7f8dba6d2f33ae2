#include <gtest/gtest.h>

#include "autopilot/feature_pages_alliance.h"
#include "deep_json.h"
#include "common/tally.h"
#include "testing/synthetic.h"

namespace autopilot {
namespace {

using common::FracPoint;
using common::OcrLines;
using nlohmann::json;

const testkit::Color DARK_BLUE{120, 60, 20};
const testkit::Color BRIGHT{230, 230, 230};
const testkit::Color GREEN{60, 200, 60};
const testkit::Color WHITE{255, 255, 255};

// At 540 x 960 the tab band is rows 182..235; tab 0 columns 53..140 ((0.18 - 0.08) * 540
// truncates to 53), tab 1 226..313, tab 2 399..486.
common::Frame tabs(std::initializer_list<int> lit) {
  common::Frame f = testkit::blank(540, 960, DARK_BLUE);
  const cv::Rect patch[] = {{53, 182, 87, 53}, {226, 182, 87, 53}, {399, 182, 87, 53}};
  for (int i : lit) f(patch[i]).setTo(BRIGHT);
  return f;
}

TEST(AllianceTechTab, OneBrightColourlessPatch) {
  EXPECT_EQ(alliance_tech_active_tab(tabs({1})), 1);
  EXPECT_EQ(alliance_tech_active_tab(tabs({2})), 2);
  EXPECT_EQ(alliance_tech_active_tab(tabs({})), std::nullopt);
  EXPECT_EQ(alliance_tech_active_tab(tabs({0, 1, 2})), std::nullopt);
  EXPECT_EQ(alliance_tech_active_tab(tabs({0, 2})), std::nullopt);
  EXPECT_EQ(alliance_tech_active_tab(common::Frame()), std::nullopt);
  EXPECT_EQ(alliance_tech_active_tab(common::Frame(0, 540, CV_8UC3)), std::nullopt);
}

TEST(AllianceTechTab, StrictThresholds) {
  struct Case {
    testkit::Color colour;
    bool lit;
  } cases[] = {{{190, 190, 255}, false},  // saturation exactly 65
               {{191, 191, 255}, true},
               {{195, 195, 195}, false},  // value exactly 195
               {{196, 196, 196}, true}};
  for (const Case& c : cases) {
    common::Frame f = tabs({});
    f(cv::Rect(53, 182, 87, 53)).setTo(c.colour);
    EXPECT_EQ(alliance_tech_active_tab(f) == 0, c.lit) << c.colour;
  }
}

TEST(AllianceTechTab, PatchColumnsTruncate) {
  // Saturation 63 over the patch; one fully saturated column adds 2.9 to the mean
  // when it lies inside (column 53), nothing when it lies outside (52, 140).
  for (auto [col, lit] : {std::pair{53, false}, std::pair{52, true}, std::pair{140, true}}) {
    common::Frame f = tabs({});
    f(cv::Rect(53, 182, 87, 53)).setTo(cv::Scalar(192, 192, 255));
    f(cv::Rect(col, 182, 1, 53)).setTo(cv::Scalar(0, 0, 255));
    EXPECT_EQ(alliance_tech_active_tab(f) == 0, lit) << col;
  }
}

TEST(TechNameNear, BelowTheIconOnly) {
  const double hx = 0.5, hy = 0.5;
  auto near = [&](OcrRows rows) { return _tech_name_near(rows, hx, hy); };
  EXPECT_EQ(near({{"城建加速 ", 0.5, 0.582}}), "城建加速");
  EXPECT_EQ(near({{" 城建 加速", 0.5, 0.582}}), "城建 加速");
  for (const char* not_name : {"满级", "12/20", "12／20", "7", "１２"}) EXPECT_EQ(near({{not_name, 0.5, 0.582}}), "");
  EXPECT_EQ(near({{"城建加速", 0.5, 0.55}}), "");
  EXPECT_EQ(near({{"城建加速", 0.5, 0.63}}), "");
  EXPECT_EQ(near({{"城建加速", 0.5, 0.45}}), "");
  EXPECT_EQ(near({{"城建加速", 0.62, 0.582}}), "");
  EXPECT_EQ(near({{"城建加速", 0.5, hy + 0.055}}), "城建加速");
  EXPECT_EQ(near({{"城建加速", 0.5, hy + 0.125}}), "城建加速");
  EXPECT_EQ(near({{"远一点", 0.5, 0.61}, {"近的", 0.5, 0.585}}), "近的");
  EXPECT_EQ(near({{"先来的", 0.45, 0.582}, {"后来的", 0.55, 0.582}}), "先来的");
  EXPECT_EQ(near({}), "");
}

TEST(SavedTech, NameSearch) {
  const json saved = {{"name", "城建加速"}, {"pos", {0.3, 0.5}}};
  struct Case {
    OcrLines lines;
    SavedTechPos result;
  } cases[] = {
      {{{"城建加速", 0.50, 0.43}, {"3/10", 0.51, 0.40}}, {FracPoint{0.51, 0.40 - 0.045}, false}},
      {{{"城建加速", 0.50, 0.43}, {"10/10", 0.51, 0.40}}, {std::nullopt, true}},
      {{{"城建加速", 0.50, 0.43}, {"10 ／ 10", 0.51, 0.40}}, {std::nullopt, true}},
      {{{"城建加速", 0.50, 0.43}, {"12/10", 0.51, 0.40}}, {std::nullopt, true}},
      {{{"城建加速", 0.50, 0.43}, {"满级", 0.51, 0.40}}, {std::nullopt, true}},
      {{{"城建加速", 0.50, 0.43}}, {FracPoint{0.50, 0.43 - 0.075}, false}},
      {{{"城建加速", 0.50, 0.43}, {"Lv", 0.51, 0.40}}, {FracPoint{0.50, 0.43 - 0.075}, false}},
      {{{"城建 加速", 0.50, 0.43}}, {FracPoint{0.50, 0.43 - 0.075}, false}},
      // An exact match below a partial one wins.
      {{{"城建加速二", 0.2, 0.3}, {"城建加速", 0.50, 0.43}}, {FracPoint{0.50, 0.43 - 0.075}, false}},
      {{{"城建加速二", 0.2, 0.3}}, {FracPoint{0.2, 0.3 - 0.075}, false}},
      // Only the first of the badges nearest to 0.028 above the name counts.
      {{{"城建加速", 0.50, 0.43}, {"满级", 0.5, 0.415}, {"3/10", 0.51, 0.40}}, {FracPoint{0.51, 0.40 - 0.045}, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(_find_saved_tech_pos(c.lines, saved), c.result) << c.lines.back().text;
}

TEST(SavedTech, NameBandAndShortNames) {
  // At the band's edges the name does not match and the remembered position is tried.
  const json saved = {{"name", "城建加速"}, {"pos", {0.3, 0.5}}};
  EXPECT_EQ(_find_saved_tech_pos({{"城建加速", 0.5, 0.26}, {"2/5", 0.31, 0.55}}, saved),
            (SavedTechPos{FracPoint{0.31, 0.505}, false}));
  EXPECT_EQ(_find_saved_tech_pos({{"城建加速", 0.5, 0.95}}, saved), SavedTechPos{});
  const json one = {{"name", "城"}};
  EXPECT_EQ(_find_saved_tech_pos({{"城建", 0.5, 0.5}}, one), SavedTechPos{});
  EXPECT_EQ(_find_saved_tech_pos({{"城", 0.5, 0.5}}, one), (SavedTechPos{FracPoint{0.5, 0.5 - 0.075}, false}));
}

TEST(SavedTech, PositionNeedsAConfirmingBadge) {
  auto at = [](json pos, OcrLines lines) { return _find_saved_tech_pos(lines, json{{"name", ""}, {"pos", pos}}); };
  EXPECT_EQ(at({0.30, 0.50}, {{"2/5", 0.31, 0.55}}), (SavedTechPos{FracPoint{0.31, 0.505}, false}));
  EXPECT_EQ(at({"0.30", "0.50"}, {{"2/5", 0.31, 0.55}}), (SavedTechPos{FracPoint{0.31, 0.505}, false}));
  EXPECT_EQ(at({0.30, 0.50}, {{"5/5", 0.31, 0.55}}), (SavedTechPos{std::nullopt, true}));
  EXPECT_EQ(at({0.30, 0.50}, {}), SavedTechPos{});
  EXPECT_EQ(at({0.30, 0.50}, {{"城建", 0.31, 0.55}}), SavedTechPos{});
  EXPECT_EQ(at({0.30, 0.50}, {{"2/5", 0.40, 0.55}}), SavedTechPos{});
  EXPECT_EQ(at({0.3, 0.5, 0.1}, {{"2/5", 0.31, 0.55}}), SavedTechPos{});
  EXPECT_EQ(at("0.3,0.5", {{"2/5", 0.31, 0.55}}), SavedTechPos{});
  // The words for no number are numbers no badge lies near.
  EXPECT_EQ(at({"nan", 0.5}, {{"2/5", 0.31, 0.55}}), SavedTechPos{});
  EXPECT_EQ(at({0.3, "-Infinity"}, {{"2/5", 0.31, 0.55}}), SavedTechPos{});
  // A text of any length in either case is the number it spells.
  const std::string zeros(400, '0');
  const SavedTechPos found{FracPoint{0.31, 0.505}, false};
  EXPECT_EQ(at({"3E-1", "+0.50"}, {{"2/5", 0.31, 0.55}}), found);
  EXPECT_EQ(at({"3" + zeros + "E-401", "0." + zeros + "5E400"}, {{"2/5", 0.31, 0.55}}), found);
  EXPECT_EQ(at({"1E-400", 0.5}, {{"2/5", 0.31, 0.55}}), SavedTechPos{});
  EXPECT_EQ(at({"1E-400", 0.5}, {{"2/5", 0.01, 0.55}}), (SavedTechPos{FracPoint{0.01, 0.505}, false}));
  EXPECT_EQ(at({"1E400", 0.5}, {{"2/5", 0.31, 0.55}}), SavedTechPos{});
  EXPECT_THROW(at({"0x1", 0.5}, {{"2/5", 0.31, 0.55}}), std::invalid_argument);
  // Underscores between digits are part of the number; anywhere else the
  // text is none.
  EXPECT_EQ(at({"0.3_0", "0.5_0"}, {{"2/5", 0.31, 0.55}}), found);
  EXPECT_EQ(at({"1_000", "0.5"}, {{"2/5", 0.31, 0.55}}), SavedTechPos{});
  EXPECT_THROW(at({"1__000", "0.5"}, {{"2/5", 0.31, 0.55}}), std::invalid_argument);
  EXPECT_THROW(at({"0.3_", "0.5"}, {{"2/5", 0.31, 0.55}}), std::invalid_argument);
  // True and false are the numbers 1 and 0.
  EXPECT_EQ(at({false, 0.5}, {{"2/5", 0.01, 0.55}}), (SavedTechPos{FracPoint{0.01, 0.505}, false}));
  EXPECT_EQ(at({true, 0.5}, {{"2/5", 0.99, 0.55}}), (SavedTechPos{FracPoint{0.99, 0.505}, false}));
  // A matching name is never second-guessed by the remembered position.
  EXPECT_EQ(_find_saved_tech_pos({{"城建加速", 0.7, 0.7}, {"2/5", 0.31, 0.55}},
                                 json{{"name", "城建加速"}, {"pos", {0.3, 0.5}}}),
            (SavedTechPos{FracPoint{0.7, 0.7 - 0.075}, false}));
}

TEST(SavedTech, NothingRememberedAndBadRecords) {
  EXPECT_EQ(_find_saved_tech_pos({{"2/5", 0.31, 0.55}}, json()), SavedTechPos{});
  EXPECT_EQ(_find_saved_tech_pos({{"2/5", 0.31, 0.55}}, json::object()), SavedTechPos{});
  EXPECT_THROW(_find_saved_tech_pos({}, json("城建加速")), std::invalid_argument);
  EXPECT_THROW(_find_saved_tech_pos({}, json{{"pos", {"a", 0.5}}}), std::invalid_argument);
  // A name that is no text is matched in the text Python writes of it; an
  // empty one is no name.
  EXPECT_EQ(_find_saved_tech_pos({{"[[7]]", 0.5, 0.5}}, json{{"name", test::nested_arrays(2, 7)}}),
            (SavedTechPos{FracPoint{0.5, 0.5 - 0.075}, false}));
  EXPECT_EQ(_find_saved_tech_pos({{"True", 0.5, 0.5}}, json{{"name", true}}),
            (SavedTechPos{FracPoint{0.5, 0.5 - 0.075}, false}));
  EXPECT_EQ(_find_saved_tech_pos({{"['城建', 1.5, None]", 0.5, 0.5}}, json{{"name", {"城建", 1.5, nullptr}}}),
            (SavedTechPos{FracPoint{0.5, 0.5 - 0.075}, false}));
  EXPECT_EQ(_find_saved_tech_pos({{"{'a': \"it's\"}", 0.5, 0.5}}, json{{"name", {{"a", "it's"}}}}),
            (SavedTechPos{FracPoint{0.5, 0.5 - 0.075}, false}));
  EXPECT_EQ(_find_saved_tech_pos({{"[]", 0.5, 0.5}}, json{{"name", json::array()}}), SavedTechPos{});
  // False and 0 are not empty: they are the texts Python prints of them.
  EXPECT_EQ(_find_saved_tech_pos({{"False", 0.5, 0.5}}, json{{"name", false}}),
            (SavedTechPos{FracPoint{0.5, 0.5 - 0.075}, false}));
  EXPECT_EQ(_find_saved_tech_pos({{"0", 0.5, 0.5}}, json{{"name", 0}}),
            (SavedTechPos{FracPoint{0.5, 0.5 - 0.075}, false}));
  EXPECT_EQ(_find_saved_tech_pos({{"None", 0.5, 0.5}}, json{{"name", nullptr}}), SavedTechPos{});
}

// A green badge of w x h px centred on the pixel (cx, cy) with a white glyph
// of `glyph` x 10 px in it.
void badge(common::Frame& f, int cx, int cy, int w, int h, int glyph = 8) {
  f(cv::Rect(cx - w / 2, cy - h / 2, w, h)).setTo(GREEN);
  if (glyph > 0) f(cv::Rect(cx - glyph / 2, cy - 5, glyph, 10)).setTo(WHITE);
}

common::Frame tech_page() { return testkit::blank(540, 960, {90, 60, 40}); }

double r4(double v) { return common::round4(v); }

TEST(ThumbTech, BadgeAloneGivesTheOffsetIcon) {
  common::Frame f = tech_page();
  badge(f, 162, 384, 24, 24);
  auto t = find_alliance_thumb_tech(f);
  ASSERT_TRUE(t);
  const double tx = 161.5 / 540, ty = 383.5 / 960;
  EXPECT_EQ(t->thumb, (FracPoint{r4(tx), r4(ty)}));
  EXPECT_EQ(t->pos, (FracPoint{r4(tx + 0.06), r4(ty + 0.032)}));
  EXPECT_EQ(t->name, "");
}

TEST(ThumbTech, BlobsThatAreNoBadge) {
  struct Case {
    const char* what;
    int w, h, glyph;
  } cases[] = {
      {"too few pixels", 10, 10, 2},  // 80 green pixels < 103
      {"too many pixels", 54, 54, 8}, {"too narrow", 8, 20, 2},       {"too flat", 40, 12, 4}, {"too tall", 12, 30, 4},
      {"no glyph", 24, 24, 0},        {"glyph too small", 24, 24, 6},  // 60 white of 1024 in the padded box
  };
  for (const Case& c : cases) {
    common::Frame f = tech_page();
    badge(f, 162, 384, c.w, c.h, c.glyph);
    EXPECT_FALSE(find_alliance_thumb_tech(f)) << c.what;
  }
  EXPECT_FALSE(find_alliance_thumb_tech(common::Frame()));
  EXPECT_FALSE(find_alliance_thumb_tech(tech_page()));
  // Outside the search region (below 0.93 of the height).
  common::Frame low = tech_page();
  badge(low, 162, 940, 24, 24);
  EXPECT_FALSE(find_alliance_thumb_tech(low));
}

TEST(ThumbTech, LargerBadgeWins) {
  common::Frame f = tech_page();
  badge(f, 162, 384, 24, 24);
  badge(f, 400, 600, 30, 30, 12);
  auto t = find_alliance_thumb_tech(f);
  ASSERT_TRUE(t);
  EXPECT_NEAR(t->thumb.x, 399.5 / 540, 1e-4);
}

TEST(ThumbTech, LevelAndNameRows) {
  common::Frame f = tech_page();
  badge(f, 162, 384, 24, 24);
  const double tx = 161.5 / 540, ty = 383.5 / 960;
  const double lx = tx + 0.06, ly = ty + 0.08;
  // A level row moves the icon 0.045 above it; the name is read under that icon.
  auto t = find_alliance_thumb_tech(f, {{"3/10", lx, ly}, {"城建加速", lx, ly - 0.045 + 0.082}});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->pos, (FracPoint{r4(lx), r4(ly - 0.045)}));
  EXPECT_EQ(t->name, "城建加速");
  EXPECT_EQ(find_alliance_thumb_tech(f, {{"3／10", lx, ly}})->pos, (FracPoint{r4(lx), r4(ly - 0.045)}));
  // Without a name under the icon the name stays empty: no direct search after a level row.
  EXPECT_EQ(find_alliance_thumb_tech(f, {{"3/10", lx, ly}, {"城建加速", tx, ty + 0.045}})->name, "");
  // Maxed: only the nearest level row counts.
  EXPECT_FALSE(find_alliance_thumb_tech(f, {{"10/10", lx, ly}}));
  EXPECT_FALSE(find_alliance_thumb_tech(f, {{"满级", lx, ly}, {"3/10", lx + 0.05, ly + 0.05}}));
  EXPECT_TRUE(find_alliance_thumb_tech(f, {{"3/10", lx, ly}, {"满级", lx + 0.05, ly + 0.05}}));
}

TEST(ThumbTech, DirectNameSearch) {
  common::Frame f = tech_page();
  badge(f, 162, 384, 24, 24);
  const double tx = 161.5 / 540, ty = 383.5 / 960;
  auto t = find_alliance_thumb_tech(f, {{"12:30", tx, ty + 0.045},
                                        {"45%", tx, ty + 0.046},
                                        {"X", tx, ty + 0.047},
                                        {" 城建 加速 ", tx + 0.01, ty + 0.05}});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name, "城建 加速");
  EXPECT_EQ(t->pos, (FracPoint{r4(tx + 0.01), r4(ty + 0.05 - 0.075)}));
  // Near the top of the list the icon stays at 0.25 or below.
  common::Frame top = tech_page();
  badge(top, 162, 260, 24, 24);
  auto high = find_alliance_thumb_tech(top, {{"城建加速", 161.5 / 540, 259.5 / 960 + 0.05}});
  ASSERT_TRUE(high);
  EXPECT_EQ(high->pos.y, 0.25);
}

}  // namespace
}  // namespace autopilot
