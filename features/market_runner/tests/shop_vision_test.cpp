#include "market_runner/shop_vision.h"

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/paths.h"
#include "market_runner/shop_config.h"
#include "shop_game.h"
#include "testing/scripted_ocr.h"
#include "testing/temp_dir.h"

namespace market_runner {
namespace {

using namespace shoptest;

TEST(ShopCrop, EdgesRoundHalfToEvenAndTinyRegionsGiveNothing) {
  const common::Frame f = testkit::blank(1000, 500);
  Crop c = _crop_frac(f, {0.1, 0.2, 0.5, 0.6});
  EXPECT_EQ(c.patch.size(), cv::Size(400, 200));
  EXPECT_EQ(c.px1, 100);
  EXPECT_EQ(c.py1, 100);
  c = _crop_frac(f, BOTTOM_BAR_REGION);
  EXPECT_EQ(c.py1, 460);
  EXPECT_EQ(c.patch.rows, 40);
  EXPECT_EQ(_crop_frac(testkit::blank(441, 10), {0.5, 0, 1, 1}).px1, 220);
  EXPECT_EQ(_crop_frac(testkit::blank(443, 10), {0.5, 0, 1, 1}).px1, 222);
  EXPECT_TRUE(_crop_frac(f, {0.1, 0, 0.101, 1}).patch.empty());
  EXPECT_EQ(_crop_frac(f, {0.1, 0, 0.102, 1}).patch.cols, 2);
  EXPECT_TRUE(_crop_frac(f, {0.5, 0, 0.4, 1}).patch.empty());
  EXPECT_TRUE(_crop_frac(f, {1.0, 0, 1.2, 1}).patch.empty());
  EXPECT_EQ(_crop_frac(f, {-0.5, -0.5, 0.5, 0.5}).px1, 0);
  EXPECT_TRUE(_crop_frac(testkit::blank(100, 1), {0, 0, 1, 1}).patch.empty());
  EXPECT_TRUE(_crop_frac(cv::Mat(), {0, 0, 1, 1}).patch.empty());
}

TEST(ShopScan, CallerOcrFormsAndTheBuiltInPath) {
  const common::Frame f = testkit::blank(1000, 500);
  const FracRegion r{0.1, 0.2, 0.5, 0.6};
  OcrFn fn;
  fn.region = [](const common::Frame&, FracRegion) {
    return std::vector<ScanItem>{{"a", common::FracPoint{0.5, 0.6}, std::nullopt},
                                 {"b", std::nullopt, std::vector<cv::Point2d>{{9, 0.4}, {11, 0.6}}},
                                 {"c", std::nullopt, std::vector<cv::Point2d>{{0.4, 0.4}, {0.6, 0.6}}},
                                 {"d", std::nullopt, std::vector<cv::Point2d>{}},
                                 {"e", std::nullopt, std::nullopt}};
  };
  const auto lines = _scan_region(f, r, fn);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], (common::OcrLine{"a", 0.5, 0.6}));
  EXPECT_NEAR(lines[1].x, 0.11, 1e-9);
  EXPECT_NEAR(lines[1].y, 0.201, 1e-9);
  EXPECT_EQ(lines[2], (common::OcrLine{"c", 0.5, 0.5}));
  EXPECT_EQ(lines[3], (common::OcrLine{"d", 0.0, 0.0}));
  EXPECT_NEAR(lines[4].x, 0.3, 1e-9);
  EXPECT_NEAR(lines[4].y, 0.4, 1e-9);
  OcrFn patch_only;
  cv::Size seen;
  patch_only.patch = [&seen](const cv::Mat& p) {
    seen = p.size();
    return std::vector<ScanItem>{};
  };
  EXPECT_TRUE(_scan_region(f, r, patch_only).empty());
  EXPECT_EQ(seen, cv::Size(400, 200));

  cv::Size read;
  testkit::ScopedScriptedOcr ocr([&read](const cv::Mat& p) {
    read = p.size();
    return common::OcrLines{{"统 帅 1", 0.1, 0.1}, {" ", 0.5, 0.5}};
  });
  auto built = _scan_region(f, r);
  EXPECT_EQ(read, cv::Size(800, 400));
  // The engine's texts pass unchanged, blanks and all.
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[0].text, "统 帅 1");
  EXPECT_EQ(built[1].text, " ");
  EXPECT_NEAR(built[0].x, 0.14, 1e-6);
  EXPECT_NEAR(built[0].y, 0.24, 1e-6);
  built = _scan_region(f, r, {}, 1.0);
  EXPECT_EQ(read, cv::Size(400, 200));
  EXPECT_NEAR(built[0].x, 0.14, 1e-6);
  const int calls = ocr.calls();
  EXPECT_TRUE(_scan_region(cv::Mat(), r).empty());
  EXPECT_TRUE(_scan_region(f, {0.1, 0.2, 0.1001, 0.6}).empty());
  EXPECT_EQ(ocr.calls(), calls);
}

TEST(ShopDialogs, CloseButtonByGlyphByColourOrFallback) {
  common::Frame f = testkit::blank(1000, 500, DARK);
  EXPECT_EQ(_compact(" 游荡\u3000商 人\u00a0"), "游荡商人");
  EXPECT_EQ(_find_dialog_close_xy(f, {}), DIALOG_CLOSE_FALLBACK);
  EXPECT_EQ(_find_dialog_close_xy(f, {{" x ", 0.85, 0.30}}), (common::FracPoint{0.85, 0.30}));
  const std::pair<common::OcrLine, bool> window[] = {{{"×", 0.8, 0.25}, true},     {{"✕", 0.9, 0.45}, true},
                                                     {{"X", 0.79, 0.3}, false},    {{"X", 0.9, 0.46}, false},
                                                     {{"X关闭", 0.9, 0.3}, false}, {{"XX", 0.9, 0.3}, false}};
  for (const auto& [line, taken] : window)
    EXPECT_EQ((_find_dialog_close_xy(f, {line}) == common::FracPoint{line.x, line.y}), taken) << line.text;
  EXPECT_EQ(_find_dialog_close_xy(f, {{"X", 0.5, 0.3}, {"X", 0.9, 0.3}, {"×", 0.95, 0.4}}),
            (common::FracPoint{0.9, 0.3}));
  // A light blob in the colour box; 11 pixels are too few, 12 enough.
  common::Frame g = f.clone();
  g(cv::Rect(900, 165, 12, 1)).setTo(cv::Scalar(230, 230, 230));
  const auto p = _find_dialog_close_xy(g, {{"X", 0.5, 0.3}});
  EXPECT_NEAR(p.x, (900 + 5.5) / 1000.0, 1e-9);
  EXPECT_NEAR(p.y, 165 / 500.0, 1e-9);
  g = f.clone();
  g(cv::Rect(900, 165, 11, 1)).setTo(cv::Scalar(230, 230, 230));
  EXPECT_EQ(_find_dialog_close_xy(g, {}), DIALOG_CLOSE_FALLBACK);
  // Light means saturation below 95 and value above 165: (160, 255, 255) has
  // saturation 95, (161, 255, 255) 94.
  const std::pair<cv::Scalar, bool> light[] = {{cv::Scalar(165, 165, 165), false},
                                               {cv::Scalar(166, 166, 166), true},
                                               {cv::Scalar(160, 255, 255), false},
                                               {cv::Scalar(161, 255, 255), true}};
  for (const auto& [colour, taken] : light) {
    g = f.clone();
    g(cv::Rect(900, 165, 12, 1)).setTo(colour);
    EXPECT_EQ(_find_dialog_close_xy(g, {}) != DIALOG_CLOSE_FALLBACK, taken) << colour;
  }
  // Of two equal largest blobs the first found stays; a larger later one wins.
  g = f.clone();
  g(cv::Rect(870, 165, 12, 1)).setTo(cv::Scalar(230, 230, 230));
  g(cv::Rect(900, 170, 12, 1)).setTo(cv::Scalar(230, 230, 230));
  EXPECT_NEAR(_find_dialog_close_xy(g, {}).x, (870 + 5.5) / 1000.0, 1e-9);
  g(cv::Rect(900, 170, 13, 1)).setTo(cv::Scalar(230, 230, 230));
  EXPECT_NEAR(_find_dialog_close_xy(g, {}).x, (900 + 6.0) / 1000.0, 1e-9);
}

TEST(ShopDialogs, ColourGateKindsAndCosts) {
  const common::Frame page = merchant_page(std::vector<Slot>(6), Refresh::free);
  EXPECT_FALSE(detect_dialog(page, ocr_of(common::OcrLines{{"确定购买", 0.5, 0.5}})).present);
  const DialogInfo none = detect_dialog(cv::Mat());
  EXPECT_EQ(none.kind, "none");
  EXPECT_EQ(none.close_xy, DIALOG_CLOSE_FALLBACK);
  const common::Frame dlg = dialog_over(page);
  struct Case {
    common::OcrLines lines;
    const char* kind;
    std::optional<long long> cost;
  };
  const Case cases[] = {
      {{{"钻石不足", 0.5, 0.4}, {"购买确认", 0.5, 0.45}}, "insufficient", std::nullopt},
      // The refresh count is a shortage word, ahead of the refresh confirmation.
      {{{"确认刷新", 0.5, 0.4}, {"今日刷新次数 3/10", 0.5, 0.45}, {"花费 100 钻石", 0.5, 0.5}}, "insufficient", 100},
      {{{"是否要花费100钻石购买", 0.5, 0.45}}, "buy_confirm", 100},
      {{{"次数1次100钻石", 0.5, 0.45}}, "buy_item", 100},
      {{{"钻石", 0.5, 0.45}, {"200", 0.5, 0.62}}, "buy_item", 200},
      {{{"200", 0.5, 0.50}}, "buy_item", std::nullopt},
      {{{"200", 0.5, 0.54}}, "buy_item", 200},
      {{{"确定200", 0.5, 0.62}}, "buy_item", std::nullopt},
      {{{"0钻石", 0.5, 0.45}}, "buy_item", 0},
      {{{"×１２０", 0.5, 0.6}}, "buy_item", 120},
      {{{"确定购买", 0.5, 0.45}}, "buy_item", std::nullopt},
  };
  for (const auto& c : cases) {
    const DialogInfo d = detect_dialog(dlg, ocr_of(c.lines));
    EXPECT_TRUE(d.present);
    EXPECT_EQ(d.kind, c.kind) << c.lines[0].text;
    EXPECT_EQ(d.cost, c.cost) << c.lines[0].text;
  }
  // Without the yellow button and without a keyword the panel is "unknown".
  EXPECT_EQ(detect_dialog(dialog_over(page, false), ocr_of(common::OcrLines{})).kind, "unknown");
  EXPECT_TRUE(
      detect_dialog(dlg, ocr_of(common::OcrLines{{"统帅经验", 0.5, 0.4}, {"确定购买", 0.5, 0.5}})).is_commander_exp);
  EXPECT_FALSE(
      detect_dialog(dlg, ocr_of(common::OcrLines{{"统帅经验", 0.5, 0.4}, {"购买确认", 0.5, 0.5}})).is_commander_exp);
}

TEST(ShopDialogs, EveryKeywordNamesItsKind) {
  // No yellow button: the kind comes from the text alone.
  const common::Frame dlg = dialog_over(merchant_page(std::vector<Slot>(6), Refresh::free), false);
  const std::pair<const char*, const char*> cases[] = {
      {"钻石不足", "insufficient"},  {"资源不足", "insufficient"},   {"无法刷新", "insufficient"},
      {"已达上限", "insufficient"},  {"次数已用完", "insufficient"}, {"刷新次数", "insufficient"},
      {"前往储值", "insufficient"},  {"钻石不够", "insufficient"},   {"购买确认", "buy_confirm"},
      {"是否要花费", "buy_confirm"}, {"确定消耗", "buy_confirm"},    {"确认刷新", "buy_confirm"},
      {"不再提示", "buy_confirm"},   {"确定购买", "buy_item"},       {"使用后可获得", "buy_item"},
      {"可用于提升", "buy_item"},    {"欢迎光临", "unknown"}};
  for (const auto& [word, kind] : cases) {
    const DialogInfo d = detect_dialog(dlg, ocr_of(common::OcrLines{{std::string("请 ") + word + " 吧", 0.5, 0.45}}));
    EXPECT_EQ(d.kind, kind) << word;
    EXPECT_EQ(d.text, std::string("请") + word + "吧") << word;
  }
}

// The colour gate on a 540 x 960 frame: the tab strip is x 22..129, y
// 902..949; the body band x 54..485, y 365..556 (192 rows); the button band
// x 135..404, y 518..690 (270 x 173 pixels).
TEST(ShopDialogs, TheColourGateAtItsBounds) {
  auto frame = [](int tab_v, int light_rows, int yellow_rows) {
    common::Frame f = testkit::blank(540, 960, {30, 30, 30});
    f(cv::Rect(22, 902, 108, 48)).setTo(cv::Scalar(tab_v, tab_v, tab_v));
    f(cv::Rect(54, 365, 432, light_rows)).setTo(cv::Scalar(255, 255, 255));
    if (yellow_rows > 0) f(cv::Rect(135, 600, 270, yellow_rows)).setTo(cv::Scalar(0, 200, 255));
    return f;
  };
  struct Case {
    int tab_v, light_rows, yellow_rows;
    bool present;
  };
  const Case cases[] = {
      {155, 192, 0, false},                       // a dark tab strip must be strictly darker than 155
      {154, 192, 0, true},   {154, 87, 0, true},  // 87 of 192 rows: 0.453
      {154, 86, 0, false},                        // 0.448
      {200, 192, 14, true},                       // yellow 3780 of 46710: 0.081
      {200, 192, 13, false},                      // 0.075
      {200, 106, 30, true},                       // light 0.552
      {200, 105, 30, false},                      // light 0.547
  };
  for (const auto& c : cases)
    EXPECT_EQ(detect_dialog(frame(c.tab_v, c.light_rows, c.yellow_rows), ocr_of(common::OcrLines{})).present, c.present)
        << c.tab_v << " " << c.light_rows << " " << c.yellow_rows;
}

TEST(ShopDialogs, EightyYellowPixelsMakeAConfirmPointAtTheirBoxCentre) {
  // A panel over a dark tab strip; a yellow patch of 10 x 8 pixels in the button band.
  common::Frame f = testkit::blank(540, 960, {30, 30, 30});
  f(cv::Rect(22, 902, 108, 48)).setTo(cv::Scalar(100, 100, 100));
  f(cv::Rect(54, 365, 432, 192)).setTo(cv::Scalar(255, 255, 255));
  f(cv::Rect(200, 600, 10, 8)).setTo(cv::Scalar(0, 200, 255));
  const auto d = detect_dialog(f, ocr_of(common::OcrLines{}));
  ASSERT_TRUE(d.present);
  ASSERT_TRUE(d.confirm_xy);
  EXPECT_DOUBLE_EQ(d.confirm_xy->x, 204.5 / 540);
  EXPECT_DOUBLE_EQ(d.confirm_xy->y, 603.5 / 960);
  f.at<cv::Vec3b>(607, 209) = cv::Vec3b(30, 30, 30);
  EXPECT_FALSE(detect_dialog(f, ocr_of(common::OcrLines{})).confirm_xy);
}

// The box of every yellow pixel: a speck beside the button widens it, and
// yellow split into small pieces still gives the point.
TEST(ShopDialogs, ConfirmPointIsTheCentreOfAllYellowPixels) {
  common::Frame f = testkit::blank(540, 960, {30, 30, 30});
  f(cv::Rect(22, 902, 108, 48)).setTo(cv::Scalar(100, 100, 100));
  f(cv::Rect(54, 365, 432, 192)).setTo(cv::Scalar(255, 255, 255));
  // Twenty separate 2 x 2 specks: no piece reaches 80 pixels, all of them do.
  for (int i = 0; i < 20; ++i) f(cv::Rect(200 + 4 * i, 600, 2, 2)).setTo(cv::Scalar(0, 200, 255));
  const auto d = detect_dialog(f, ocr_of(common::OcrLines{}));
  ASSERT_TRUE(d.confirm_xy);
  EXPECT_DOUBLE_EQ(d.confirm_xy->x, (200 + 277) / 2.0 / 540);
  EXPECT_DOUBLE_EQ(d.confirm_xy->y, 600.5 / 960);
  // A speck far left of the button pulls the point toward it.
  common::Frame dlg = dialog_over(merchant_page(std::vector<Slot>(6), Refresh::free));
  const auto plain = detect_dialog(dlg, ocr_of(common::OcrLines{}));
  ASSERT_TRUE(plain.confirm_xy);
  EXPECT_NEAR(plain.confirm_xy->x, 0.5, 0.005);
  testkit::fill(dlg, {0.26, 0.55, 0.29, 0.57}, YELLOW);
  const auto e = detect_dialog(dlg, ocr_of(common::OcrLines{}));
  ASSERT_TRUE(e.confirm_xy);
  EXPECT_LT(e.confirm_xy->x, plain.confirm_xy->x - 0.05);
}

TEST(ShopPages, KeywordTestsAndPageKinds) {
  EXPECT_FALSE(_has_shop_tab({}));
  EXPECT_FALSE(_has_home_peer({}));
  EXPECT_FALSE(_find_shop_entry_xy({}));
  EXPECT_TRUE(_has_shop_tab({{"游荡", 0, 0}}));
  EXPECT_TRUE(_has_shop_tab({{"统帅市", 0, 0}}));
  EXPECT_FALSE(_has_shop_tab({{"商人", 0, 0}}));
  EXPECT_TRUE(_has_home_peer({{"我的背包栏", 0, 0}}));
  EXPECT_EQ(_find_shop_entry_xy({{"x", 0, 0}, {"神秘商店", 0.2, 0.3}, {"商店", 0.5, 0.9}}),
            (common::FracPoint{0.2, 0.3}));

  const common::Frame page = merchant_page(std::vector<Slot>(6), Refresh::free);
  EXPECT_EQ(detect_page(cv::Mat()).page, "unknown");
  PageInfo p = detect_page(page, ocr_of(common::OcrLines{{"游 荡 商人", 0.15, 0.97}}));
  EXPECT_EQ(p.page, "wandering_merchant");
  EXPECT_EQ(p.tab_xy, (common::FracPoint{0.15, 0.97}));
  p = detect_page(merchant_page(std::vector<Slot>(6), Refresh::free, false),
                  ocr_of(common::OcrLines{{"神秘商店", 0.35, 0.97}}));
  EXPECT_EQ(p.page, "shop_other");
  EXPECT_EQ(p.tab_xy, WANDERING_TAB_FALLBACK);
  EXPECT_EQ(detect_page(dialog_over(page), ocr_of(MERCHANT_BAR)).page, "dialog");
  const std::pair<double, double> shop_y[] = {{0.99, 0.966}, {0.95, 0.935}, {1.0, 0.975}};
  for (const auto& [y, want] : shop_y) {
    p = detect_page(home_page(), ocr_of(common::OcrLines{{"城镇", 0.1, 0.97}, {"商店", 0.58, y}}));
    EXPECT_EQ(p.page, "home");
    ASSERT_TRUE(p.shop_xy);
    EXPECT_NEAR(p.shop_xy->y, want, 1e-9);
    EXPECT_EQ(p.shop_xy->x, 0.58);
  }
  EXPECT_EQ(detect_page(home_page(), ocr_of(common::OcrLines{{"商店", 0.58, 0.97}})).page, "unknown");
  EXPECT_EQ(detect_page(home_page(), ocr_of(common::OcrLines{{"城镇", 0.58, 0.97}})).page, "unknown");
}

// The first tab is the selected one when its patch is bright (mean V at least
// 185) and nearly colourless (mean S at most 55), both bounds included.
TEST(ShopPages, TheMerchantTabIsSelectedAtItsBrightnessAndSaturationBounds) {
  struct Case {
    Color bgr;
    double v, s;
    const char* page;
  };
  const Case cases[] = {
      {{185, 145, 145}, 185, 55, "wandering_merchant"},
      {{184, 144, 144}, 184, 55, "shop_other"},
      {{185, 144, 144}, 185, 57, "shop_other"},
      {{250, 250, 250}, 250, 0, "wandering_merchant"},
  };
  for (const auto& c : cases) {
    common::Frame f = merchant_page(std::vector<Slot>(6), Refresh::free, false);
    testkit::fill(f, {TAB_PATCH.x1 - 0.01, TAB_PATCH.y1 - 0.01, TAB_PATCH.x2 + 0.01, 1.0}, c.bgr);
    cv::Mat hsv;
    cv::cvtColor(_crop_frac(f, TAB_PATCH).patch, hsv, cv::COLOR_BGR2HSV);
    const cv::Scalar m = cv::mean(hsv);
    ASSERT_EQ(m[2], c.v);
    ASSERT_EQ(m[1], c.s);
    const PageInfo p = detect_page(f, ocr_of(common::OcrLines{{"神秘商店", 0.35, 0.97}}));
    EXPECT_EQ(p.page, c.page) << m[2] << " " << m[1];
    EXPECT_EQ(p.tab_xy, WANDERING_TAB_FALLBACK);
  }
}

// Where slot 4 sits, and the two tier tables in one order.
TEST(ShopLayout, SlotFourAndTheTierTables) {
  EXPECT_EQ(PILL_CLICK_CENTERS[4], (common::FracPoint{0.5, 0.739}));
  EXPECT_EQ(pill_region(4), (FracRegion{0.375, 0.724, 0.625, 0.754}));
  EXPECT_EQ(card_region(4), (FracRegion{0.354, 0.561, 0.646, 0.768}));
  EXPECT_EQ(icon_region(4), (FracRegion{0.415, 0.588, 0.589, 0.688}));
  EXPECT_EQ(BOTTOM_BAR_REGION, (FracRegion{0.0, 0.92, 1.0, 1.0}));
  ASSERT_EQ(DIAMOND_REFRESH_LABELS.size(), DIAMOND_REFRESH_TIERS.size());
  for (std::size_t i = 0; i < DIAMOND_REFRESH_TIERS.size(); ++i)
    EXPECT_EQ(DIAMOND_REFRESH_LABELS[i].first, DIAMOND_REFRESH_TIERS[i]);
  EXPECT_EQ(DIAMOND_REFRESH_LABELS[0].second, "仅免费");
}

// Template pictures cut from a drawn page, in a folder of the test's own.
struct Templates {
  testkit::TempDir dir;
  Templates() { set_shop_assets_dir(dir.path()); }
  ~Templates() { set_shop_assets_dir(std::nullopt); }
  void cut(const char* name, const common::Frame& f, FracRegion r) {
    ASSERT_TRUE(cv::imwrite((dir / name).string(), _crop_frac(f, r).patch.clone()));
  }
};

TEST(ShopDialogs, AnItemDialogSellsCommanderExperienceByTheIconInItsIconBox) {
  common::Frame shelf = merchant_page(std::vector<Slot>(6), Refresh::free);
  draw_commander_icon(shelf, 0);
  Templates t;
  t.cut(COMMANDER_EXP_ICON, shelf, icon_region(0));
  const cv::Mat icon = _crop_frac(shelf, icon_region(0)).patch;
  const common::Frame dlg = dialog_over(merchant_page(std::vector<Slot>(6), Refresh::free));
  // The icon box of a 540 x 960 frame is x 38..140, y 355..461.
  auto with_icon_at = [&](int x, int y) {
    common::Frame f = dlg.clone();
    icon.copyTo(f(cv::Rect(x, y, icon.cols, icon.rows)));
    return f;
  };
  const auto item = ocr_of(common::OcrLines{{"确定购买", 0.5, 0.5}});
  EXPECT_TRUE(detect_dialog(with_icon_at(40, 357), item).is_commander_exp);
  EXPECT_FALSE(detect_dialog(dlg, item).is_commander_exp);
  EXPECT_FALSE(detect_dialog(with_icon_at(300, 357), item).is_commander_exp);
  // Only an item dialog sells it.
  EXPECT_FALSE(detect_dialog(with_icon_at(40, 357), ocr_of(common::OcrLines{{"购买确认", 0.5, 0.5}})).is_commander_exp);
}

TEST(ShopSlots, FlagsFromPillColoursAndIcons) {
  std::vector<Slot> slots = {{Pill::resource},     {Pill::diamond},  {Pill::sold_out},
                             {Pill::red_resource}, {Pill::resource}, {Pill::resource}};
  common::Frame f = merchant_page(slots, Refresh::free);
  draw_teleport_icon(f, 4);
  Templates t;
  t.cut(TELEPORT_ICON, f, icon_region(4));
  const auto all = inspect_all_slots(f);
  ASSERT_EQ(all.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(all[i].index, i);
    EXPECT_EQ(all[i].click_xy, PILL_CLICK_CENTERS[i]);
  }
  EXPECT_FALSE(all[0].sold_out);
  EXPECT_FALSE(all[0].is_diamond);
  EXPECT_TRUE(all[0].affordable);
  EXPECT_TRUE(all[1].is_diamond);
  EXPECT_TRUE(all[2].sold_out);
  EXPECT_FALSE(all[2].affordable);
  EXPECT_FALSE(all[3].affordable);
  EXPECT_TRUE(all[4].is_teleport);
  EXPECT_FALSE(all[5].is_teleport);
  EXPECT_FALSE(all[0].is_commander_exp);
  EXPECT_TRUE(_get_matcher(TELEPORT_ICON)->ok());
  EXPECT_FALSE(_get_matcher(COMMANDER_EXP_ICON)->ok());
  EXPECT_FALSE(_get_matcher(DIAMOND_ICON)->ok());
  // A picture that appears later counts from the next start only: the
  // matcher built without it stays.
  t.cut(COMMANDER_EXP_ICON, f, icon_region(4));
  EXPECT_FALSE(inspect_slot(f, 4).is_commander_exp);
  EXPECT_FALSE(_get_matcher(COMMANDER_EXP_ICON)->ok());
  EXPECT_THROW(inspect_slot(f, 6), std::invalid_argument);
  try {
    inspect_slot(f, -1);
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid slot_index: -1");
  }
  const SlotInfo empty = inspect_slot(cv::Mat(), 5);
  EXPECT_TRUE(empty.sold_out);
  EXPECT_EQ(empty.click_xy, (common::FracPoint{0.806, 0.739}));
}

SlotInfo slot(int i, bool diamond = false, bool tp = false, bool cmd = false, bool sold = false, bool afford = true) {
  SlotInfo s;
  s.index = i;
  s.sold_out = sold;
  s.is_diamond = diamond;
  s.is_teleport = tp;
  s.is_commander_exp = cmd;
  s.affordable = afford && !sold;
  return s;
}

TEST(ShopSlots, NextPurchaseNeverADiamondPriceButAllowedCommanderExperience) {
  struct Case {
    std::vector<SlotInfo> slots;
    bool tp, cmd;
    std::set<int> skip;
    std::optional<int> index;
    const char* action;
  };
  const Case cases[] = {
      {{}, true, true, {}, std::nullopt, ""},
      {{slot(0, false, false, false, true)}, true, true, {}, std::nullopt, ""},
      {{slot(0), slot(1)}, false, false, {}, std::nullopt, ""},
      {{slot(0, false, true), slot(1)}, true, false, {0}, 1, "resource"},
      {{slot(0, false, false, false, false, false)}, true, true, {}, std::nullopt, ""},
      {{slot(0, true), slot(1)}, true, false, {}, 1, "resource"},
      {{slot(0, true, false, true), slot(3)}, true, true, {}, 3, "resource"},
      {{slot(0, true, false, true), slot(3, false, false, false, true)}, true, true, {}, 0, "commander_exp_diamond"},
      {{slot(0, true, false, true)}, true, false, {}, std::nullopt, ""},
      {{slot(0), slot(1, false, false, true)}, false, true, {}, 1, "commander_exp_res"},
      {{slot(0, false, false, true)}, true, false, {}, 0, "commander_exp_res"},
      {{slot(0, false, true, true)}, true, false, {}, 0, "teleport"},
      {{slot(0, true, true)}, true, true, {}, std::nullopt, ""},
      {{slot(0, true, false, true, false, false)}, true, true, {}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto pick = select_next_slot(c.slots, c.tp, c.cmd, c.skip);
    EXPECT_EQ(pick ? std::optional<int>(pick->index) : std::nullopt, c.index);
    if (pick) {
      EXPECT_EQ(pick->action, c.action);
    }
  }
  const std::vector<SlotInfo> in = {slot(2)};
  EXPECT_TRUE(in[0].action.empty());
  EXPECT_EQ(select_next_slot(in)->click_xy, in[0].click_xy);
}

TEST(ShopRefresh, ButtonReadingsAndDecisions) {
  const std::vector<Slot> slots(6);
  EXPECT_EQ(inspect_refresh_button(cv::Mat()).kind, "unavailable");
  EXPECT_EQ(inspect_refresh_button(merchant_page(slots, Refresh::free), ocr_of(common::OcrLines{})).kind, "free");
  const auto yellow_free =
      inspect_refresh_button(merchant_page(slots, Refresh::diamond), ocr_of(common::OcrLines{{"免费刷新", 0.83, 0.2}}));
  EXPECT_EQ(yellow_free.kind, "free");
  EXPECT_EQ(yellow_free.cost, 0);
  const auto priced = inspect_refresh_button(merchant_page(slots, Refresh::diamond),
                                             ocr_of(common::OcrLines{{"刷新 1 20", 0.83, 0.2}}));
  EXPECT_EQ(priced.kind, "diamond");
  EXPECT_EQ(priced.cost, 120);
  EXPECT_TRUE(priced.affordable);
  EXPECT_FALSE(
      inspect_refresh_button(merchant_page(slots, Refresh::diamond_red), ocr_of(common::OcrLines{})).affordable);
  EXPECT_EQ(
      inspect_refresh_button(merchant_page(slots, Refresh::none), ocr_of(common::OcrLines{{"50", 0.83, 0.2}})).kind,
      "unavailable");

  auto diamond = [](std::optional<long long> cost, bool afford = true) {
    RefreshInfo r;
    r.kind = "diamond";
    r.cost = cost;
    r.affordable = afford;
    return r;
  };
  RefreshInfo free;
  free.kind = "free";
  struct Case {
    std::optional<RefreshInfo> info;
    nlohmann::json cap;
    const char* action;
    std::string reason;
  };
  const Case cases[] = {
      {std::nullopt, 0, "stop", "已无法继续刷新（可能已达今日上限）"},
      {free, 0, "refresh_free", "免费刷新"},
      {diamond(50), 50, "refresh_diamond", "钻石刷新 (50 钻)"},
      {diamond(50), "50钻", "refresh_diamond", "钻石刷新 (50 钻)"},
      {diamond(50), 60, "stop", "免费刷新已全部完成"},
      {diamond(100), 50, "stop", "当前刷新需 100 钻，已超过设定上限 50 钻"},
      {diamond(std::nullopt, false), 100, "stop", "钻石不足，无法继续刷新"},
      {diamond(std::nullopt), 0, "stop", "免费刷新已全部完成"},
      {diamond(std::nullopt), 100, "stop", "未能识别刷新所需钻石数，保守停止"},
  };
  for (const auto& c : cases) {
    const auto d = decide_refresh(c.info, c.cap);
    EXPECT_EQ(d.action, c.action) << c.reason;
    EXPECT_EQ(d.reason, c.reason);
  }
}

TEST(ShopChanges, CardGridAndButtonThresholds) {
  const common::Frame a = merchant_page(std::vector<Slot>(6), Refresh::free);
  EXPECT_FALSE(refresh_changed(a, a.clone()));
  EXPECT_EQ(grid_patch_diff(a, cv::Mat()), 0.0);
  EXPECT_FALSE(refresh_changed(a, testkit::blank(600, 960)));
  common::Frame b = a.clone();
  testkit::fill(b, card_region(5), {250, 250, 250});
  EXPECT_GE(slot_patch_diff(a, b, 5), 4.0);
  EXPECT_EQ(slot_patch_diff(a, b, 4), 0.0);
  EXPECT_TRUE(refresh_changed(a, b));
  common::Frame c = a.clone();
  draw_refresh(c, Refresh::diamond);
  EXPECT_EQ(grid_patch_diff(a, c), 0.0);
  EXPECT_TRUE(refresh_changed(a, c));
  // A faint change of the button alone stays below its threshold.
  common::Frame d = a.clone();
  cv::Mat btn = _crop_frac(d, REFRESH_BTN_REGION).patch;
  btn += cv::Scalar(7, 7, 7);
  EXPECT_FALSE(refresh_changed(a, d));
}

// Pixel columns of one colour inside a box of a 1000 x 1000 frame.
void paint_cols(common::Frame& f, cv::Rect box, int from, int count, Color c, int row_from = 0) {
  f(cv::Rect(box.x + from, box.y + row_from, count, box.height - row_from)) = cv::Scalar(c[0], c[1], c[2]);
}

TEST(ShopSlots, SharesOfThePillDecideAtTheirThresholds) {
  Templates none;  // no template: the colour shares alone decide
  // Slot 0's pill: columns 68..319, rows 498..527; its number part starts at column 105 of it.
  const cv::Rect pill(68, 498, 252, 30);
  struct Case {
    int white, blue, red;
    bool red_left;
    bool sold_out, diamond, affordable;
  };
  const Case cases[] = {
      {71, 0, 0, false, false, false, true},  // white 0.2817
      {70, 0, 0, false, true, false, false},  // white 0.2778: sold out
      {100, 9, 0, false, false, true, true},  // blue 0.0357
      {100, 8, 0, false, false, false, true},
      {100, 0, 9, false, false, false, false},  // red 9/147 of the number part
      {100, 0, 8, false, false, false, true},
      {100, 0, 60, true, false, false, true},  // red left of the number part does not count
  };
  for (const auto& c : cases) {
    common::Frame f = testkit::blank(1000, 1000, DARK);
    const int white_from = c.red_left ? 60 : 0;
    paint_cols(f, pill, white_from, c.white, WHITE);
    if (c.blue) paint_cols(f, pill, 180, c.blue, BLUE);
    if (c.red) paint_cols(f, pill, c.red_left ? 0 : 200, c.red, RED);
    const SlotInfo s = inspect_slot(f, 0);
    const std::string what = std::to_string(c.white) + "/" + std::to_string(c.blue) + "/" + std::to_string(c.red);
    EXPECT_NEAR(s.white_ratio, c.white / 252.0, 1e-9) << what;
    EXPECT_EQ(s.sold_out, c.sold_out) << what;
    EXPECT_EQ(s.is_diamond, c.diamond) << what;
    EXPECT_EQ(s.affordable, c.affordable) << what;
    if (!c.red_left) {
      EXPECT_NEAR(s.red_ratio, c.red / 147.0, 1e-9) << what;
    }
  }
}

TEST(ShopSlots, ADiamondIconWithoutBlueMakesADiamondPriceUnlessSoldOut) {
  Templates t;
  const FracRegion icon{0.39, 0.5, 0.45, 0.526};  // inside slot 1's pill, left of its number
  auto page = [&icon](Pill pill) {
    common::Frame f = merchant_page({{}, {pill}, {}, {}, {}, {}}, Refresh::free);
    testkit::fill(f, icon, {200, 80, 160});
    testkit::fill(f, {icon.x1 + 0.01, icon.y1 + 0.006, icon.x1 + 0.03, icon.y1 + 0.018}, {30, 220, 250});
    return f;
  };
  t.cut(DIAMOND_ICON, page(Pill::resource), icon);
  const SlotInfo priced = inspect_slot(page(Pill::resource), 1);
  EXPECT_LT(priced.blue_ratio, 0.035);
  EXPECT_GE(priced.diamond_score, 0.72);
  EXPECT_TRUE(priced.is_diamond);
  const SlotInfo plain = inspect_slot(merchant_page(std::vector<Slot>(6), Refresh::free), 1);
  EXPECT_LT(plain.diamond_score, 0.72);
  EXPECT_FALSE(plain.is_diamond);
  common::Frame sold = page(Pill::resource);
  testkit::fill(sold, pill_region(1), GREY);
  testkit::fill(sold, icon, {200, 80, 160});
  const SlotInfo gone = inspect_slot(sold, 1);
  EXPECT_TRUE(gone.sold_out);
  EXPECT_EQ(gone.diamond_score, 0.0);
  EXPECT_FALSE(gone.is_diamond);
}

TEST(ShopRefresh, ButtonSharesDecideAtTheirThresholds) {
  // The button: columns 690..969, rows 172..237; its lower half is rows 33..65 of it.
  const cv::Rect button(690, 172, 280, 66);
  struct Case {
    int green, yellow, red;
    const char* text;
    const char* kind;
    bool affordable;
  };
  const Case cases[] = {
      {98, 0, 0, "", "free", true},  // green exactly 0.35
      {97, 0, 0, "", "unavailable", false},
      {97, 0, 0, "免费", "free", true},
      {0, 84, 0, "50", "diamond", true},  // yellow exactly 0.3
      {0, 83, 0, "50", "unavailable", false},
      {0, 100, 14, "50", "diamond", false},  // red exactly 5 % of the lower half
      {0, 100, 13, "50", "diamond", true},
  };
  for (const auto& c : cases) {
    common::Frame f = testkit::blank(1000, 1000, DARK);
    if (c.green) paint_cols(f, button, 0, c.green, GREEN);
    if (c.yellow) paint_cols(f, button, 0, c.yellow, YELLOW);
    if (c.red) paint_cols(f, button, 150, c.red, RED, 33);
    common::OcrLines lines;
    if (*c.text) lines.push_back({c.text, 0.83, 0.2});
    const RefreshInfo r = inspect_refresh_button(f, ocr_of(lines));
    const std::string what = std::to_string(c.green) + "/" + std::to_string(c.yellow) + "/" + std::to_string(c.red);
    EXPECT_EQ(r.kind, c.kind) << what;
    EXPECT_EQ(r.affordable, c.affordable) << what;
    if (r.kind == std::string("diamond")) {
      EXPECT_EQ(r.cost, 50) << what;
    }
  }
  // Full-width digits are digits too.
  common::Frame f = testkit::blank(1000, 1000, DARK);
  paint_cols(f, button, 0, 100, YELLOW);
  EXPECT_EQ(inspect_refresh_button(f, ocr_of(common::OcrLines{{"刷新 １２０", 0.83, 0.2}})).cost, 120);
}

TEST(ShopChanges, EachTestMeetsItsThresholdExactly) {
  const common::Frame a = testkit::blank(1000, 1000, GREY);
  auto shifted = [&a](FracRegion r, int by) {
    common::Frame b = a.clone();
    _crop_frac(b, r).patch += cv::Scalar(by, by, by);
    return b;
  };
  struct Case {
    FracRegion region;
    int by;
    bool changed;
  };
  const Case cases[] = {
      {CARD_GRID, 3, true},                                   // the grid mean 3.0; each card's 3.0 alone would not do
      {CARD_GRID, 2, false},      {card_region(5), 4, true},  // one card at 4.0, the grid far under 2.5
      {card_region(5), 3, false}, {REFRESH_BTN_REGION, 8, true}, {REFRESH_BTN_REGION, 7, false},
  };
  for (const auto& c : cases) {
    const common::Frame b = shifted(c.region, c.by);
    EXPECT_EQ(refresh_changed(a, b), c.changed) << c.by;
  }
  EXPECT_DOUBLE_EQ(slot_patch_diff(a, shifted(card_region(5), 4), 5), 4.0);
  EXPECT_LT(grid_patch_diff(a, shifted(card_region(5), 4)), 2.5);
}

TEST(ShopTemplates, OneMatcherPerNameAcrossThreads) {
  Templates t;
  t.cut("x.png", merchant_page(std::vector<Slot>(6), Refresh::free), {0.1, 0.1, 0.3, 0.3});
  std::shared_ptr<matcher::NormalizedTemplateMatcher> m1, m2;
  std::thread a([&] { m1 = _get_matcher("x.png"); });
  std::thread b([&] { m2 = _get_matcher("x.png"); });
  a.join();
  b.join();
  EXPECT_EQ(m1, m2);
  EXPECT_EQ(_get_matcher("x.png"), m1);
  EXPECT_EQ(_shop_asset_path("x.png"), t.dir / "x.png");
}

}  // namespace
}  // namespace market_runner
