#include <gtest/gtest.h>

#include "autopilot/feature_pages.h"

namespace autopilot {
namespace {

using common::FracPoint;
using common::OcrLines;

TEST(FindTextCenter, RegionBoundsAreInclusive) {
  const common::FracRegion region{0.2, 0.5, 0.8, 0.8};
  for (FracPoint p : {FracPoint{0.2, 0.6}, FracPoint{0.8, 0.6}, FracPoint{0.5, 0.5}, FracPoint{0.5, 0.8}}) {
    auto hit = find_text_center({{"太棒", p.x, p.y}}, {"太棒"}, region);
    ASSERT_TRUE(hit) << p.x << "," << p.y;
    EXPECT_EQ(*hit, p);
  }
  EXPECT_FALSE(find_text_center({{"太棒", 0.19, 0.6}}, {"太棒"}, region));
  EXPECT_FALSE(find_text_center({{"太棒", 0.5, 0.81}}, {"太棒"}, region));
}

TEST(FindTextCenter, FirstRowInOrderWinsAndRowsOutsideAreSkipped) {
  const OcrLines lines = {{"确定", 0.9, 0.1}, {"请点确定", 0.3, 0.72}, {"确定", 0.5, 0.8}};
  EXPECT_EQ(find_text_center(lines, {"确定"}, {0.25, 0.7, 0.75, 0.9}), (FracPoint{0.3, 0.72}));
  EXPECT_EQ(find_text_center(lines, {"确定"}), (FracPoint{0.9, 0.1}));
  // Either word, whichever row comes first.
  const OcrLines liked = {{"太棒", 0.4, 0.6}, {"太棒啦", 0.5, 0.6}};
  EXPECT_EQ(find_text_center(liked, {"太棒啦", "太棒"}), (FracPoint{0.4, 0.6}));
}

TEST(FindTextCenter, MatchIsExact) {
  EXPECT_FALSE(find_text_center({{"ok", 0.5, 0.5}}, {"OK"}));
  EXPECT_FALSE(find_text_center({{"跳过 动画", 0.5, 0.9}}, {"跳过动画"}));
  EXPECT_FALSE(find_text_center({}, {"确定"}));
  EXPECT_FALSE(find_text_center({{"确定", 0.5, 0.5}}, {}));
}

TEST(Summarize, JoinsTheFirstRows) {
  OcrLines twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back({std::to_string(i), 0.5, 0.5});
  EXPECT_EQ(summarize(twelve), "0 / 1 / 2 / 3 / 4 / 5 / 6 / 7 / 8 / 9");
  EXPECT_EQ(summarize(twelve, 2), "0 / 1");
  EXPECT_EQ(summarize({}), "(没识别到文字)");
  EXPECT_EQ(summarize(twelve, 0), "(没识别到文字)");
  EXPECT_EQ(summarize({{"", 0.1, 0.1}}), "(没识别到文字)");
  EXPECT_EQ(summarize({{"", 0.1, 0.1}, {"", 0.2, 0.2}}), " / ");
  EXPECT_EQ(summarize({{" 领取 ", 0.1, 0.1}}), " 领取 ");
}

// A profile page as the game lays it out.
OcrLines profile_page() {
  return {{"[ABC]Lina", 0.4, 0.672},     {"账号：12345678", 0.4, 0.717}, {"2045.3 万", 0.3, 0.749},
          {"25级", 0.8, 0.749},          {"击败 1234", 0.3, 0.779},      {"0级", 0.8, 0.838},
          {"所在王国：1234", 0.5, 0.842}};
}

TEST(ParseProfile, ReadsTheWholePage) {
  const ProfileRecord p = parse_profile(profile_page());
  EXPECT_EQ(p.name, "[ABC]Lina");
  EXPECT_EQ(p.account, "12345678");
  EXPECT_EQ(p.power, "2045.3万");
  EXPECT_EQ(p.furnace, "25级");
  EXPECT_EQ(p.kingdom, "1234");
  EXPECT_EQ(p.fire_crystal, std::nullopt);
  EXPECT_EQ(
      profile_json(p).dump(),
      R"({"name":"[ABC]Lina","power":"2045.3万","account":"12345678","furnace":"25级","fire_crystal":null,"kingdom":"1234"})");
}

TEST(ParseProfile, EmptyPageGivesSixNoValues) {
  const ProfileRecord p = parse_profile({});
  EXPECT_EQ(p, ProfileRecord{});
  EXPECT_EQ(profile_json(p).size(), 6u);
  for (const auto& [key, label] : PROFILE_FIELDS) EXPECT_FALSE(p.get(key));
}

TEST(ParseProfile, AccountRules) {
  EXPECT_EQ(parse_profile({{"账号：12345", 0.4, 0.717}}).account, "12345");
  EXPECT_EQ(parse_profile({{"账 号 : 12345", 0.4, 0.717}}).account, "12345");
  EXPECT_EQ(parse_profile({{"账号:1234", 0.4, 0.717}}).account, std::nullopt);
  // A bare long number wins when it comes first.
  EXPECT_EQ(parse_profile({{"87654321", 0.4, 0.3}, {"账号：12345", 0.4, 0.717}}).account, "87654321");
  // Label and digits apart: the nearest digits strictly below, the label's y as anchor.
  const ProfileRecord apart =
      parse_profile({{"Lina Wong", 0.4, 0.68}, {"账号", 0.3, 0.717}, {"7654321", 0.5, 0.757}, {"1234567", 0.5, 0.737}});
  EXPECT_EQ(apart.account, "1234567");
  EXPECT_EQ(apart.name, "Lina Wong");
  EXPECT_EQ(parse_profile({{"账号", 0.3, 0.717}, {"1234567", 0.5, 0.717}}).account, std::nullopt);
  EXPECT_EQ(parse_profile({{"账号", 0.3, 0.717}, {"1234567", 0.5, 0.70}}).account, std::nullopt);
  EXPECT_EQ(parse_profile({{"账号", 0.3, 0.717}, {"1234567", 0.5, 0.767}}).account, std::nullopt);
}

TEST(ParseProfile, ALabelWithoutDigitsStillAnchorsTheName) {
  // The digits below the label were not read (or lie too far below): no
  // account, but the name above the label row is read all the same.
  const OcrLines cases[] = {
      {{"[ABC]Lina", 0.4, 0.672}, {"账号", 0.3, 0.717}},
      {{"[ABC]Lina", 0.4, 0.672}, {"账号", 0.3, 0.717}, {"1234567", 0.5, 0.767}},
      {{"[ABC]Lina", 0.4, 0.672}, {"账号:1234", 0.3, 0.717}},
  };
  for (const OcrLines& lines : cases) {
    const ProfileRecord p = parse_profile(lines);
    EXPECT_EQ(p.account, std::nullopt) << lines[1].text;
    EXPECT_EQ(p.name, "[ABC]Lina") << lines[1].text;
  }
  // Only the first label row anchors: a name above a later label is not read.
  EXPECT_EQ(parse_profile({{"账号", 0.3, 0.5}, {"[ABC]Lina", 0.4, 0.672}, {"账号", 0.3, 0.717}}).name, std::nullopt);
  // No label at all: nothing anchors the name.
  EXPECT_EQ(parse_profile({{"[ABC]Lina", 0.4, 0.672}, {"击败 1234", 0.3, 0.717}}).name, std::nullopt);
}

TEST(ParseProfile, PowerBandAndFurnace) {
  struct Case {
    double y;
    bool read;
  } cases[] = {{0.70, true}, {0.79, true}, {0.795, false}, {0.69, false}};
  for (const Case& c : cases) {
    const ProfileRecord p = parse_profile({{"541.5万", 0.3, c.y}, {"25级", 0.8, c.y}});
    EXPECT_EQ(p.power.has_value(), c.read) << c.y;
    EXPECT_EQ(p.furnace.has_value(), c.read) << c.y;
  }
  EXPECT_EQ(parse_profile({{"541万", 0.3, 0.749}, {"125级", 0.8, 0.749}}).furnace, "25级");
  // Only an ASCII point is a decimal point.
  EXPECT_EQ(parse_profile({{"战力 １２３．５万", 0.3, 0.749}}).power, "５万");
  EXPECT_EQ(parse_profile({{"战力 123。5 万", 0.3, 0.749}}).power, "5万");
  EXPECT_EQ(parse_profile({{"541万", 0.3, 0.749}, {"25级", 0.6, 0.749}}).furnace, std::nullopt);
  EXPECT_EQ(parse_profile({{"541万", 0.3, 0.749}, {"0级", 0.8, 0.838}}).furnace, std::nullopt);
  EXPECT_EQ(parse_profile({{"25级", 0.8, 0.749}}).furnace, std::nullopt);
}

TEST(ParseProfile, KingdomRules) {
  EXPECT_EQ(parse_profile({{"所在王国：123", 0.5, 0.3}}).kingdom, "123");
  EXPECT_EQ(parse_profile({{"1234", 0.5, 0.85}}).kingdom, "1234");
  EXPECT_EQ(parse_profile({{"1234", 0.5, 0.8}}).kingdom, std::nullopt);
  EXPECT_EQ(parse_profile({{"123456", 0.5, 0.85}}).kingdom, std::nullopt);
}

TEST(ParseProfile, NameRules) {
  auto name = [](OcrLines above) {
    above.push_back({"账号：12345", 0.4, 0.717});
    return parse_profile(above).name;
  };
  EXPECT_EQ(name({{"[ABC]Lina", 0.4, 0.672}}), "[ABC]Lina");
  EXPECT_EQ(name({{"[ABC]Lina", 0.4, 0.712}}), std::nullopt);
  EXPECT_EQ(name({{"Lin", 0.4, 0.672}}), std::nullopt);
  EXPECT_EQ(name({{"123456", 0.4, 0.672}}), std::nullopt);
  EXPECT_EQ(name({{"  Zoe Ray  ", 0.4, 0.672}, {"Anna Bell", 0.6, 0.672}}), "Anna Bell");
  EXPECT_EQ(name({{"Far Away", 0.4, 0.64}, {"Near Row", 0.4, 0.68}}), "Near Row");
}

}  // namespace
}  // namespace autopilot
