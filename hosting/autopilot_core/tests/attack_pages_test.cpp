#include "autopilot/attack_pages.h"

#include <gtest/gtest.h>

#include <limits>

namespace autopilot {
namespace {

using common::OcrLines;
using P = common::FracPoint;

// ---- intel list -------------------------------------------------------------------

TEST(ParseThreats, ReadsEntriesTopToBottom) {
  const OcrLines lines = {
      {"军情", 0.25, 0.04},
      {"个人", 0.2, 0.09},
      {"活动", 0.5, 0.09},
      {"抵达时间 0 0 : 0 5 : 0 7", 0.5, 0.45},
      {"出征中 目标 512,388", 0.45, 0.41},
      {"[ABC]冰雪骑士", 0.3, 0.37},
      {"侦察中 目标：100．200", 0.45, 0.61},
      {"全部忽略", 0.5, 0.93},
  };
  const auto t = parse_threats(lines);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], (ThreatEntry{"[ABC]冰雪骑士", "出征", TileCoord{512, 388}, 307, 0.41}));
  // "．" is no separator of the target: no coordinates, and no name line above.
  EXPECT_EQ(t[1], (ThreatEntry{std::nullopt, "侦查", std::nullopt, std::nullopt, 0.61}));
}

TEST(ParseThreats, Table) {
  struct Case {
    const char* what;
    OcrLines lines;
    std::vector<ThreatEntry> want;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"tabs only", {{"军情", 0.2, 0.04}, {"个人", 0.2, 0.09}, {"全部忽略", 0.5, 0.93}}, {}},
      {"status at the band's edges",
       {{"出征中", 0.4, 0.1}, {"集结中", 0.4, 0.88}, {"出征中", 0.4, 0.09}, {"出征中", 0.4, 0.885}},
       {{std::nullopt, "出征", std::nullopt, std::nullopt, 0.1},
        {std::nullopt, "出征", std::nullopt, std::nullopt, 0.88}}},
      {"scout and march words together",
       {{"侦查 出征", 0.4, 0.5}},
       {{std::nullopt, "出征", std::nullopt, std::nullopt, 0.5}}},
      {"target 0.04 below is not taken, the arrival is",
       {{"出征中", 0.4, 0.5}, {"目标 1,2 抵达时间 01:00:00", 0.4, 0.54}},
       {{std::nullopt, "出征", std::nullopt, 3600, 0.5}}},
      {"five digits give no target, digits of Y past four are dropped",
       {{"出征中 目标12345,6", 0.4, 0.3}, {"出征中 目标1,234567", 0.4, 0.6}},
       {{std::nullopt, "出征", std::nullopt, std::nullopt, 0.3},
        {std::nullopt, "出征", TileCoord{1, 2345}, std::nullopt, 0.6}}},
      {"full-width digits and comma",
       {{"出征中 目标：５１２，３８８", 0.4, 0.3}},
       {{std::nullopt, "出征", TileCoord{512, 388}, std::nullopt, 0.3}}},
      {"arrival without hours is none",
       {{"出征中", 0.4, 0.3}, {"抵达时间 05:07", 0.4, 0.33}},
       {{std::nullopt, "出征", std::nullopt, std::nullopt, 0.3}}},
      {"name bounds",
       {{"出征中", 0.4, 0.5}, {"平排名字", 0.2, 0.5}, {"靠右名字", 0.7, 0.45}, {"太远名字", 0.2, 0.42}},
       {{std::nullopt, "出征", std::nullopt, std::nullopt, 0.5}}},
      {"name at 0.07 above, left of 0.7",
       {{"出征中", 0.4, 0.5}, {"正好名字", 0.69, 0.43}},
       {{"正好名字", "出征", std::nullopt, std::nullopt, 0.5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_threats(c.lines), c.want) << c.what;
}

TEST(ParseThreats, AnArrivalJustAboveTheNextEntryIsItsToo) {
  // Entry one ends with its arrival bar just above entry two's status row:
  // the topmost arrival in each entry's window is that entry's.
  const OcrLines lines = {
      {"出征中 目标 10,20", 0.45, 0.30},
      {"抵达时间 00:02:00", 0.5, 0.35},
      {"出征中 目标 30,40", 0.45, 0.40},
  };
  const auto t = parse_threats(lines);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].arrive, 120);
  EXPECT_EQ(t[1].arrive, 120);
}

TEST(IsIntelList, NeedsTitleAndTabs) {
  EXPECT_TRUE(is_intel_list({{"军情", 0.2, 0.04}, {"全部忽略", 0.5, 0.93}}));
  EXPECT_FALSE(is_intel_list({{"军情", 0.2, 0.04}}));
  EXPECT_FALSE(is_intel_list({{"来自 军情", 0.2, 0.04}, {"个人", 0.2, 0.09}}));
  EXPECT_FALSE(is_intel_list({{"军情", 0.2, 0.2}, {"个人", 0.2, 0.09}}));
}

// ---- troop total ------------------------------------------------------------------

TEST(ParseTroopTotal, Table) {
  struct Case {
    const char* what;
    OcrLines lines;
    std::optional<long long> want;
  };
  const Case cases[] = {
      {"nothing", {}, std::nullopt},
      {"label and number", {{"部队总计：12,345", 0.5, 0.2}}, 12345},
      {"spaces, no colon", {{"兵力 总计 1 000", 0.5, 0.2}}, 1000},
      {"band edges", {{"总兵力:5", 0.5, 0.14}, {"总兵力:6", 0.5, 0.35}}, 5},
      {"outside the band", {{"总兵力:5", 0.5, 0.13}, {"总兵力:6", 0.5, 0.36}, {"7", 0.8, 0.35}}, std::nullopt},
      {"number then question marks", {{"部队总计:88???", 0.5, 0.2}}, 88},
      {"hidden in the label row", {{"部队总计：？？？", 0.5, 0.2}}, std::nullopt},
      {"hidden in the cell", {{"部队总计", 0.3, 0.2}, {"???", 0.6, 0.2}}, std::nullopt},
      {"text cell, then a number cell", {{"部队总计", 0.3, 0.2}, {"9,000", 0.8, 0.21}, {"约", 0.5, 0.2}}, 9000},
      {"decimal in the label row", {{"部队总计:12.5万", 0.5, 0.2}}, 12},
      {"decimal as a cell is passed over", {{"部队总计", 0.3, 0.2}, {"12.5", 0.6, 0.2}}, std::nullopt},
      {"separators alone are no number", {{"部队总计：，，", 0.5, 0.2}}, std::nullopt},
      {"a separator cell is no number", {{"部队总计", 0.3, 0.2}, {"，", 0.6, 0.2}, {"42", 0.7, 0.2}}, 42},
      // A total too long for the number is the largest count, far above any threshold.
      {"too many digits", {{"部队总计:99999999999999999999999", 0.5, 0.2}}, std::numeric_limits<long long>::max()},
      {"too many digits in a cell",
       {{"部队总计", 0.3, 0.2}, {"99,999,999,999,999,999,999", 0.6, 0.2}},
       std::numeric_limits<long long>::max()},
      {"first label row decides", {{"部队总计?", 0.3, 0.2}, {"部队总计:5", 0.3, 0.3}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_troop_total(c.lines), c.want) << c.what;
}

// ---- attack detail target ---------------------------------------------------------

TEST(ParseDetailTarget, Table) {
  struct Case {
    const char* what;
    OcrLines lines;
    std::optional<DetailTarget> want;
  };
  const Case cases[] = {
      {"nothing", {}, std::nullopt},
      {"direct", {{"目标：512,288", 0.6, 0.12}}, DetailTarget{{512, 288}, P{0.65, 0.12}}},
      {"tap capped", {{"目标：512,288", 0.93, 0.12}}, DetailTarget{{512, 288}, P{0.95, 0.12}}},
      {"spaces, full-width digits and comma",
       {{"目 标 ５１２ ，２８８", 0.6, 0.12}},
       DetailTarget{{512, 288}, P{0.65, 0.12}}},
      {"period between", {{"目标512.288", 0.6, 0.12}}, DetailTarget{{512, 288}, P{0.65, 0.12}}},
      {"below the band", {{"目标：512,288", 0.6, 0.3}}, std::nullopt},
      {"split: nearest on the right",
       {{"目标", 0.55, 0.10}, {"12,34", 0.85, 0.10}, {"512,288", 0.70, 0.11}},
       DetailTarget{{512, 288}, P{0.70, 0.11}}},
      {"split: too far up, or level with the label",
       {{"目标", 0.55, 0.10}, {"1,1", 0.7, 0.126}, {"2,2", 0.55, 0.10}},
       std::nullopt},
      {"five digits after the label, unanchored candidate",
       {{"目标:12345,678", 0.4, 0.1}, {"12345,678", 0.7, 0.1}},
       DetailTarget{{2345, 678}, P{0.7, 0.1}}},
      {"any text holding the label", {{"攻击目标：512,288", 0.5, 0.2}}, DetailTarget{{512, 288}, P{0.55, 0.2}}},
      {"a later row still reads", {{"目标", 0.5, 0.1}, {"目标 7,8", 0.5, 0.2}}, DetailTarget{{7, 8}, P{0.55, 0.2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_detail_target(c.lines), c.want) << c.what;
}

// ---- tile popup -------------------------------------------------------------------

TEST(ParseTownPopup, OwnTown) {
  const auto info = parse_town_popup({
      {"#123 (500, 600)", 0.5, 0.836},
      {"（512 ， 388)", 0.5, 0.40},
      {"冰雪骑士", 0.5, 0.45},
      {"城镇增益", 0.6, 0.7},
      {"详情", 0.3, 0.7},
  });
  EXPECT_EQ(info, (TownPopupInfo{TileCoord{512, 388}, "冰雪骑士", P{0.6, 0.7}, std::nullopt, false, true}));
}

TEST(ParseTownPopup, Table) {
  struct Case {
    const char* what;
    OcrLines lines;
    TownPopupInfo want;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"search bar in the band is skipped", {{"＃1 (5,6)", 0.5, 0.5}}, {}},
      {"band edges",
       {{"(1,2)", 0.5, 0.17}, {"(3,4)", 0.5, 0.18}},
       {TileCoord{3, 4}, std::nullopt, std::nullopt, std::nullopt, false, true}},
      {"no brackets, or a period", {{"1,2", 0.5, 0.5}, {"(3.4)", 0.5, 0.5}}, {}},
      {"first in input order wins",
       {{"(9,9)", 0.5, 0.7}, {"(1,1)", 0.5, 0.3}},
       {TileCoord{9, 9}, std::nullopt, std::nullopt, std::nullopt, false, true}},
      {"name bounds",
       {{"(1,1)", 0.5, 0.3},
        {"平排", 0.5, 0.3},
        {"太远", 0.5, 0.4},
        {"靠边", 0.2, 0.33},
        {"123,.", 0.5, 0.32},
        {"ｶﾀｶﾅ", 0.5, 0.33},
        {"名字", 0.5, 0.35}},
       {TileCoord{1, 1}, "名字", std::nullopt, std::nullopt, false, true}},
      {"no name without coordinates", {{"名字", 0.5, 0.35}}, {}},
      {"spaced boost word", {{"城镇 增益", 0.6, 0.7}}, {}},
      {"boost out of region", {{"城镇增益", 0.6, 0.54}, {"城镇增益", 0.99, 0.7}}, {}},
      {"recall word alone",
       {{"召回部队", 0.5, 0.8}},
       {std::nullopt, std::nullopt, std::nullopt, P{0.5, 0.8}, false, true}},
      {"recall inside a longer text",
       {{"立即召回部队", 0.5, 0.8}},
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, true}},
      {"two recalls, one in the narrow band",
       {{"召回", 0.5, 0.65}, {"撤回", 0.5, 0.8}},
       {std::nullopt, std::nullopt, std::nullopt, P{0.5, 0.8}, false, true}},
      {"two recalls in the narrow band",
       {{"召回", 0.5, 0.75}, {"撤回", 0.5, 0.8}},
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, true}},
      {"two recalls, none narrow",
       {{"召回", 0.5, 0.65}, {"撤回", 0.5, 0.92}},
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, true}},
      {"gather below the mine region",
       {{"采集", 0.5, 0.93}},
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, true}},
      {"gather inside", {{"采集", 0.5, 0.6}}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, true}},
      {"chat below the search bar",
       {{"攻击他", 0.5, 0.9}},
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_town_popup(c.lines), c.want) << c.what;
}

// ---- shield items -----------------------------------------------------------------

TEST(ShieldRows, Table) {
  struct Case {
    const char* what;
    OcrLines lines;
    std::vector<ShieldItemRow> want;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"spaced charge label alone",
       {{"充能型 防 护 罩", 0.3, 0.4}},
       {{"充能型防护罩", std::nullopt, true, std::nullopt, std::nullopt, 0.4}}},
      {"label bounds",
       {{"8小时防护罩", 0.3, 0.14},
        {"8小时防护罩", 0.3, 0.95},
        {"8小时防护罩", 0.71, 0.5},
        {"使用", 0.85, 0.5},
        {"使用", 0.85, 0.14}},
       {}},
      {"timed row",
       {{"8小时防护罩", 0.3, 0.5}, {"使用", 0.85, 0.52}},
       {{"8小时防护罩", P{0.85, 0.52}, false, "8", std::nullopt, 0.5}}},
      {"lower of two use buttons",
       {{"24小时防护罩", 0.3, 0.5}, {"使用", 0.85, 0.55}, {"使用", 0.85, 0.46}},
       {{"24小时防护罩", P{0.85, 0.55}, false, "24", std::nullopt, 0.5}}},
      {"timed row without a button", {{"12小时防护罩", 0.3, 0.5}}, {}},
      {"charge count",
       {{"充能型防护罩", 0.3, 0.4}, {"剩余：2/3", 0.86, 0.40}},
       {{"充能型防护罩", P{0.86, 0.40}, true, std::nullopt, 2, 0.4}}},
      {"charge count split in two",
       {{"充能型防护罩", 0.3, 0.4}, {"剩余", 0.75, 0.375}, {"2／3", 0.875, 0.4375}},
       {{"充能型防护罩", P{0.8125, 0.40625}, true, std::nullopt, 2, 0.4}}},
      {"used up",
       {{"充能型防护罩", 0.3, 0.4}, {"剩余0/3", 0.86, 0.4}},
       {{"充能型防护罩", P{0.86, 0.4}, true, std::nullopt, 0, 0.4}}},
      // A count too long for the number is the most charges, not no count.
      {"a count past the largest number",
       {{"充能型防护罩", 0.3, 0.4}, {"剩余99999999999999999999/3", 0.86, 0.4}},
       {{"充能型防护罩", P{0.86, 0.4}, true, std::nullopt, std::numeric_limits<long long>::max(), 0.4}}},
      {"the largest count itself",
       {{"充能型防护罩", 0.3, 0.4}, {"剩余9223372036854775807/3", 0.86, 0.4}},
       {{"充能型防护罩", P{0.86, 0.4}, true, std::nullopt, std::numeric_limits<long long>::max(), 0.4}}},
      {"charge row never has hours",
       {{"充能型8小时防护罩", 0.3, 0.4}, {"使用", 0.85, 0.4}},
       {{"充能型8小时防护罩", P{0.85, 0.4}, true, std::nullopt, std::nullopt, 0.4}}},
      {"piece reach", {{"2小时防护罩", 0.3, 0.5}, {"使用", 0.85, 0.57}}, {}},
      {"a right-side shield word is a piece, never a label",
       {{"2小时防护罩", 0.3, 0.5}, {"使用防护罩", 0.8, 0.55}},
       {{"2小时防护罩", P{0.8, 0.55}, false, "2", std::nullopt, 0.5}}},
      {"a label needs the whole word",
       {{"充能型防护四", 0.3, 0.4}, {"剩余：2/3", 0.86, 0.4}, {"2小时防护党", 0.3, 0.5}, {"使用", 0.85, 0.5}},
       {}},
      {"no Han character after the word is no shield",
       {{"2小时防护", 0.3, 0.5}, {"使用", 0.85, 0.5}, {"8小时防护 1", 0.3, 0.6}, {"使用", 0.85, 0.6}},
       {}},
      {"count spread over one-character pieces has no value",
       {{"充能型防护罩", 0.3, 0.4},
        {"剩", 0.75, 0.4},
        {"余", 0.78, 0.4},
        {"2", 0.81, 0.4},
        {"/", 0.84, 0.4},
        {"3", 0.87, 0.4}},
       {{"充能型防护罩", std::nullopt, true, std::nullopt, std::nullopt, 0.4}}},
  };
  for (const Case& c : cases) EXPECT_EQ(_shield_rows(c.lines), c.want) << c.what;
}

TEST(ShieldCountdown, Table) {
  EXPECT_EQ(shield_countdown_seconds("1天23："), 86400 + 23 * 3600);
  EXPECT_EQ(shield_countdown_seconds("12 : 34 : 56"), 12 * 3600 + 34 * 60 + 56);
  EXPECT_EQ(shield_countdown_seconds("23:59"), std::nullopt);
  EXPECT_EQ(shield_countdown_seconds("1234:56:78"), 234 * 3600 + 56 * 60 + 78);
  // A day count too long to add up is the longest countdown there is.
  constexpr long long most = std::numeric_limits<long long>::max();
  EXPECT_EQ(shield_countdown_seconds("99999999999999999999天1:"), most);
  EXPECT_EQ(shield_countdown_seconds("1天99999999999999999999:"), most);
  EXPECT_EQ(shield_countdown_seconds("106751991167300天0:"), 106751991167300LL * 86400);
  EXPECT_EQ(shield_countdown_seconds("106751991167301天0:"), most);
}

TEST(ShieldOptionsRead, Defaults) {
  auto troops = [](int n) {
    ShieldOptions o;
    o.min_troops = n;
    return o;
  };
  auto fallback = [](std::string h) {
    ShieldOptions o;
    o.fallback = std::move(h);
    return o;
  };
  EXPECT_TRUE(shield_city_on({}));
  EXPECT_TRUE(recall_mine_on({}));
  EXPECT_FALSE(buying_allowed({}));
  EXPECT_EQ(min_troops_of({}), 0);
  EXPECT_EQ(min_troops_of(troops(-5)), 0);
  EXPECT_EQ(min_troops_of(troops(300)), 300);
  EXPECT_EQ(fallback_hours({}), "2");
  EXPECT_EQ(fallback_hours(fallback("")), "2");
  EXPECT_EQ(fallback_hours(fallback("8")), "8");
}

}  // namespace
}  // namespace autopilot
