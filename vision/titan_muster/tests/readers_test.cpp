#include <gtest/gtest.h>

#include <limits>

#include "testing/synthetic.h"
#include "titan_muster/buttons.h"
#include "titan_muster/levels.h"
#include "titan_muster/march_queue.h"
#include "titan_muster/ocr_frame.h"
#include "titan_muster/stamina.h"

namespace {

using common::OcrLines;
using Json = nlohmann::json;
namespace tm = titan_muster;

TEST(ReadStaminaTest, Table) {
  struct Case {
    const char* what;
    OcrLines lines;
    std::optional<int> want;
  };
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt},
      {"plain", {{"85", 0.07, 0.12}}, 85},
      {"nearer x wins", {{"120", 0.12, 0.12}, {"85", 0.07, 0.12}}, 85},
      {"longer at equal distance", {{"5", 0.06, 0.1}, {"15", 0.07, 0.1}}, 15},
      {"first of a full tie", {{"15", 0.06, 0.1}, {"16", 0.07, 0.1}}, 15},
      {"look-alike S", {{"S", 0.06, 0.1}}, 5},
      {"look-alike O", {{"O", 0.06, 0.1}}, 0},
      {"space removed", {{"1 2", 0.06, 0.1}}, 12},
      {"leading zero", {{"085", 0.06, 0.1}}, 85},
      {"three chars not translated", {{"1O5", 0.06, 0.1}}, std::nullopt},
      {"six digits", {{"123456", 0.06, 0.1}}, std::nullopt},
      {"below march label", {{"行军", 0.05, 0.15}, {"40", 0.06, 0.145}}, std::nullopt},
      {"above march label", {{"行军", 0.05, 0.15}, {"40", 0.06, 0.139}}, 40},
      {"strict cut-off", {{"40", 0.06, 0.2}}, std::nullopt},
      {"inclusive region", {{"40", 0.16, 0.04}}, 40},
      {"outside x", {{"40", 0.17, 0.1}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tm::read_stamina(c.lines), c.want) << c.what;
  EXPECT_EQ(tm::stamina_runs(std::nullopt), std::nullopt);
  for (auto [s, runs] : std::vector<std::pair<int, int>>{{0, 0}, {24, 0}, {25, 1}, {74, 2}, {75, 3}})
    EXPECT_EQ(tm::stamina_runs(s), runs) << s;
}

TEST(ReadStaminaCropTest, TooSmallFramesGiveNothing) {
  EXPECT_EQ(tm::read_stamina_crop(common::Frame()), std::nullopt);
  EXPECT_EQ(tm::read_stamina_crop(testkit::blank(7, 100)), std::nullopt);
  EXPECT_EQ(tm::read_stamina_crop(testkit::blank(100, 4)), std::nullopt);
}

TEST(ReadLevelTest, Table) {
  struct Case {
    const char* what;
    OcrLines lines;
    std::optional<int> want;
  };
  const std::vector<Case> cases = {
      {"label band", {{"等级4级", 0.5, 0.80}}, 4},
      {"below label band", {{"4级", 0.5, 0.90}}, std::nullopt},
      {"box digits", {{"6", 0.75, 0.82}}, 6},
      {"box digits left of box", {{"6", 0.69, 0.82}}, std::nullopt},
      {"bare three digits", {{"123", 0.75, 0.82}}, std::nullopt},
      // The match may start inside a longer number: its last two digits.
      {"three digits before level", {{"120级", 0.5, 0.8}}, 20},
      {"three digits ending in a level", {{"105级", 0.5, 0.8}}, 5},
      // As read: no range is applied.
      {"above the beast levels", {{"9级", 0.5, 0.8}}, 9},
      {"two-digit box", {{"12", 0.75, 0.82}}, 12},
      {"box digits with a sign", {{"+1", 0.75, 0.82}}, std::nullopt},
      {"full-width digit", {{"７级", 0.5, 0.8}}, 7},
      {"the first level text wins", {{"9级", 0.5, 0.8}, {"5级", 0.5, 0.81}}, 9},
      {"label band before the box", {{"12", 0.75, 0.82}, {"3级", 0.5, 0.8}}, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(tm::read_level(c.lines), c.want) << c.what;
}

TEST(ButtonsTest, FixedPointsWhenNothingIsRead) {
  const OcrLines none;
  EXPECT_EQ(tm::find_ice_beast_tab(none), tm::TAB_ICE_BEAST);
  EXPECT_EQ(tm::find_popup_rally(none), tm::BTN_POPUP_RALLY);
  EXPECT_EQ(tm::find_launch_button(none), tm::BTN_LAUNCH);
  EXPECT_EQ(tm::find_shield_plus(none), tm::BTN_SHIELD_PLUS);
  EXPECT_EQ(tm::find_recall_all(none), tm::BTN_RECALL_ALL);
  EXPECT_EQ(tm::find_march_button(none), tm::BTN_MARCH);
  EXPECT_EQ(tm::find_minute_option(none, 10), (common::FracPoint{0.181, 0.525}));
  EXPECT_EQ(tm::find_minute_option(none, 7), (common::FracPoint{0.181, 0.466}));
  EXPECT_EQ(tm::summarize(none), "");
}

TEST(ButtonsTest, LabelsMoveOntoButtons) {
  auto near = [](common::FracPoint a, common::FracPoint b) {
    return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9;
  };
  EXPECT_TRUE(near(tm::find_ice_beast_tab({{"巨兽", 0.3, 0.75}}), {0.3, 0.725}));
  EXPECT_EQ(tm::find_ice_beast_tab({{"巨兽", 0.3, 0.85}}), tm::TAB_ICE_BEAST);
  EXPECT_TRUE(near(tm::find_popup_rally({{"推荐实力", 0.5, 0.35}, {"集结", 0.5, 0.40}}), {0.5, 0.40}));
  EXPECT_EQ(tm::find_popup_rally({{"推荐实力", 0.5, 0.35}, {"集结", 0.5, 0.50}}), tm::BTN_POPUP_RALLY);
  EXPECT_EQ(tm::find_popup_rally({{"集结中", 0.5, 0.40}}), tm::BTN_POPUP_RALLY);
  EXPECT_EQ(tm::find_popup_rally({{"集结巨兽吧", 0.5, 0.40}}), tm::BTN_POPUP_RALLY);
  EXPECT_TRUE(near(tm::find_minute_option({{"15分钟", 0.7, 0.5}, {"5分钟", 0.6, 0.466}}, 5), {0.6 - 0.088, 0.466}));
  EXPECT_EQ(tm::find_minute_option({{"5分钟", 0.6, 0.61}}, 5), (common::FracPoint{0.59, 0.466}));
  EXPECT_TRUE(near(tm::find_minute_option({{"5分钟", 0.6, 0.6}}, 5), {0.6 - 0.088, 0.6}));
  EXPECT_TRUE(near(tm::find_minute_option({{"3分钟", 0.05, 0.4}}, 3), {0.0, 0.4}));
  EXPECT_TRUE(near(tm::find_launch_button({{"发起集结", 0.5, 0.30}, {"发起集结", 0.5, 0.65}}), {0.5, 0.65}));
  EXPECT_TRUE(near(tm::find_launch_button({{"发起集结", 0.4, 0.70}, {"发起集结", 0.6, 0.70}}), {0.4, 0.70}));
  EXPECT_EQ(tm::find_launch_button({{"发起集结", 0.5, 0.30}}), tm::BTN_LAUNCH);
  EXPECT_TRUE(near(tm::find_shield_plus({{"盾兵", 0.2, 0.5}}), {0.916, 0.543}));
  EXPECT_TRUE(near(tm::find_recall_all({{"全部撤回", 0.1, 0.97}}), {0.1, 0.915}));
  EXPECT_TRUE(near(tm::find_march_button({{"出征", 0.8, 0.95}}), {0.8, 0.95}));
  OcrLines many;
  for (int i = 0; i < 20; ++i) many.push_back({std::to_string(i), 0.5, 0.5});
  EXPECT_EQ(tm::summarize(many), "0 | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11");
}

TEST(RegionBoxTest, Table) {
  struct Case {
    common::FracRegion region;
    tm::PixelBox want;
  };
  const std::vector<Case> cases = {
      {{0, 0, 1, 1}, {0, 0, 454, 807}},
      {{0.0, 0.12, 0.42, 0.56}, {0, 97, 191, 452}},
      {{0.5, 0.5, 0.5, 0.5}, {227, 404, 228, 405}},
      {{1, 1, 1, 1}, {453, 806, 454, 807}},
      {{-0.2, 0.1, 0.3, 1.5}, {0, 81, 136, 807}},
      {{0.6, 0.2, 0.4, 0.3}, {272, 161, 273, 242}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tm::region_box(454, 807, c.region), c.want) << c.region.x1 << "," << c.region.y1;
  EXPECT_TRUE(tm::ocr_region(common::Frame(), {0, 0, 1, 1}).empty());
}

TEST(LevelsTest, ClampLevel) {
  const std::vector<std::pair<Json, int>> cases = {{7, 7},
                                                   {7.9, 7},
                                                   {" 5 ", 5},
                                                   {"0", 1},
                                                   {-3, 1},
                                                   {99, 8},
                                                   {Json(), 8},
                                                   {"7级", 8},
                                                   {"", 8},
                                                   {"6.5", 8},
                                                   {"７", 7},
                                                   {true, 1},
                                                   {false, 1},
                                                   {"0_6", 6},
                                                   {"6__0", 8},
                                                   // Far out of range, however long: clamped.
                                                   {"99999999999999999999", 8},
                                                   {"-99999999999999999999", 1},
                                                   {1e20, 8},
                                                   {-1e20, 1}};
  for (const auto& [v, want] : cases) EXPECT_EQ(tm::clamp_level(v), want) << v.dump();
  EXPECT_EQ(tm::clamp_level("abc", 3), 3);
  EXPECT_EQ(tm::clamp_level("abc", 99), 99);
}

// A number longer than the integer holds is still a number: it clamps, and a
// list refuses it with the range message, never as "not a number".
TEST(LevelsTest, NumbersPastTheIntegersRangeClampAndAreRefusedByRange) {
  const std::vector<std::pair<Json, int>> clamped = {
      {"99999999999999999999", 8},
      {" +99999999999999999999 ", 8},
      {"-99999999999999999999", 1},
      {Json(18446744073709551615ULL), 8},
      {Json(1e30), 8},
      {Json(-1e30), 1},
  };
  for (const auto& [v, want] : clamped) {
    EXPECT_EQ(tm::clamp_level(v, 3), want) << v.dump();
    EXPECT_EQ(tm::level_order({{"level", v}}), std::vector<int>{want}) << v.dump();
  }
  EXPECT_EQ(tm::clamp_level("- 5", 3), 3);
  const auto message = [](const Json& v) {
    try {
      tm::parse_levels(v);
    } catch (const tm::LevelError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  for (const Json& v : {Json("99999999999999999999"), Json("7,99999999999999999999"), Json("-99999999999999999999"),
                        Json::array({"99999999999999999999"})})
    EXPECT_EQ(message(v), "巨兽等级只能是 1~8") << v.dump();
  EXPECT_EQ(message("9999999999999999999a"), "备选等级「9999999999999999999a」不是数字");
}

TEST(LevelsTest, ParseLevels) {
  const std::vector<std::pair<Json, std::vector<int>>> ok = {
      {"7,6", {7, 6}},
      {"7 6", {7, 6}},
      {"7、6", {7, 6}},
      {"7，6", {7, 6}},
      {"7/6;5；4", {7, 6, 5, 4}},
      {"7,,6", {7, 6}},
      {",7", {7}},
      {"7,7,6,7", {7, 6}},
      {"７，６", {7, 6}},
      {"", {}},
      {Json(), {}},
      {Json::array({7, "6", " 5 "}), {7, 6, 5}},
      {Json::object(), {}},
  };
  for (const auto& [v, want] : ok) EXPECT_EQ(tm::parse_levels(v), want) << v.dump();
  const auto message = [](const Json& v) {
    try {
      tm::parse_levels(v);
    } catch (const tm::LevelError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message("7a"), "备选等级「7a」不是数字");
  EXPECT_EQ(message("9"), "巨兽等级只能是 1~8");
  EXPECT_EQ(message("0"), "巨兽等级只能是 1~8");
  EXPECT_EQ(message(0), "巨兽等级只能是 1~8") << "zero is a level out of range, not an empty value";
  EXPECT_EQ(message("7,9,6"), "巨兽等级只能是 1~8");
  EXPECT_EQ(message("99999999999999999999"), "巨兽等级只能是 1~8") << "a level of any length is out of range";
  EXPECT_EQ(message("7,-99999999999999999999"), "巨兽等级只能是 1~8");
  EXPECT_EQ(message("9999999999999999999x"), "备选等级「9999999999999999999x」不是数字");
  // A list item is one piece, refused by its own text; a null item is no
  // empty piece, and true and false are no levels.
  const std::vector<std::pair<Json, std::string>> refused_items = {
      {Json::array({"7,6"}), "7,6"},
      {Json::array({7.0}), "7.0"},
      {Json::array({7, nullptr}), "None"},
      {Json::array({true}), "True"},
      {Json::array({false}), "False"},
      {Json(true), "True"},
      {Json(false), "False"},
      {Json::array({Json::array({"a"})}), "['a']"},
      {Json(0.0), "0.0"},
      {Json(1e16), "1e+16"},
      // A map is one text, split at its blanks like any other.
      {Json{{"k", 1}}, "{'k':"},
  };
  for (const auto& [v, piece] : refused_items) EXPECT_EQ(message(v), "备选等级「" + piece + "」不是数字") << v.dump();
}

TEST(LevelsTest, LevelOrder) {
  EXPECT_EQ(tm::level_order({{"level", 7}, {"fallback", {6, 7, 5}}}), (std::vector<int>{7, 6, 5}));
  EXPECT_EQ(tm::level_order({{"level", "9"}, {"fallback", "8"}}), (std::vector<int>{8}));
  EXPECT_EQ(tm::level_order(Json::object()), (std::vector<int>{8}));
  EXPECT_EQ(tm::level_order({{"level", 3}, {"fallback", "3,2"}}), (std::vector<int>{3, 2}));
  EXPECT_THROW(tm::level_order({{"fallback", "x"}}), tm::LevelError);
}

TEST(LevelsTest, ProfileKey) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"title", "T"},
        {"app_slot", 1},
        {"package", "com.gof.global"},
        {"role", {{"name", "Lord A"}, {"kingdom", " #1234 "}}}},
       "T@com.gof.global#1234:LordA"},
      {{{"title", "T"}, {"package", "p"}}, "T"},
      {{{"title", "T"}, {"app_slot", 2}, {"package", ""}}, "T"},
      {{{"title", "T"}, {"role", {{"kingdom", 77}, {"name", ""}}}}, "T"},
      {{{"title", "T"}, {"role", {{"name", "A"}}}}, "T#:A"},
      {{{"title", "T"}, {"role", {{"name", "A"}, {"kingdom", "##5"}}}}, "T#5:A"},
      {{{"role", {{"name", "A"}, {"kingdom", 3}}}}, "#3:A"},
      // Each part is the stored value's text; a stored null is a value.
      {{{"title", nullptr}, {"role", {{"name", "A"}, {"kingdom", nullptr}}}}, "None#None:A"},
      {{{"title", 5}, {"app_slot", true}, {"package", true}, {"role", {{"name", 7}, {"kingdom", 3.0}}}},
       "5@True#3.0:7"},
      {{{"title", "T"}, {"role", {{"name", Json::array({"a b"})}, {"kingdom", "#1e5"}}}}, "T#1e5:['ab']"},
  };
  for (const auto& [acc, want] : cases) EXPECT_EQ(tm::profile_key(acc), want) << acc.dump();
  EXPECT_THROW(tm::profile_key({{"title", "T"}, {"role", "x"}}), std::invalid_argument);
}

TEST(LevelsTest, DailyBeastRemaining) {
  const auto beast = [](Json more) {
    Json e = {{"name", "集结巨兽"}};
    e.update(more);
    return e;
  };
  const std::vector<std::pair<Json, std::optional<int>>> cases = {
      {Json::array({beast({{"state", "已完成"}})}), 0},
      {Json::array({Json{{"name", "集结 巨兽"}, {"state", "可领取"}}}), 0},
      {Json::array({Json{{"name", "集结\t巨\u3000兽"}, {"state", "已完成"}}}), 0},
      {Json::array({beast({{"cur", 1}, {"total", 3}})}), 2},
      {Json::array({beast({{"cur", 0}, {"total", 5}})}), 5},
      {Json::array({beast({{"cur", 5}, {"total", 3}})}), 0},
      {Json::array({beast({{"total", 3}})}), 1},
      {Json::array({beast({{"cur", 2}, {"total", 0}})}), 1},
      {Json::array({beast({{"cur", 2}})}), 1},
      {Json::array({beast({{"cur", "1"}, {"total", "4"}})}), 3},
      {Json::array({beast({{"cur", 0}, {"total", 3'000'000}})}), 3'000'000},
      // Counts past the integer's range are still counts.
      {Json::array({beast({{"cur", 1}, {"total", "99999999999999999999"}})}), std::numeric_limits<int>::max()},
      {Json::array({beast({{"cur", "-99999999999999999999"}, {"total", 5}})}), std::numeric_limits<int>::max()},
      {Json::array({beast({{"cur", "99999999999999999999"}, {"total", 5}})}), 0},
      {Json::array({Json{{"name", "采集"}}, beast({{"state", "已完成"}})}), 0},
      {Json::array({Json{{"state", "已完成"}}, beast({{"cur", 1}, {"total", 3}})}), 2},
      {Json::array({beast({{"state", "已完成"}}), beast({{"cur", 0}, {"total", 5}})}), 0},
      {Json::array(), std::nullopt},
      {Json(), std::nullopt},
      {Json::array({Json{{"name", "采集"}}}), std::nullopt},
  };
  for (const auto& [items, want] : cases) EXPECT_EQ(tm::daily_beast_remaining(items), want) << items.dump();
}

}  // namespace
