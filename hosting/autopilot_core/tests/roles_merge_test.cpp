#include <gtest/gtest.h>

#include "autopilot/roles.h"
#include "role_builder.h"

namespace autopilot {
namespace {

std::vector<std::string> names(const RoleList& roles) {
  std::vector<std::string> out;
  for (const auto& r : roles) out.push_back(r.name.value_or("") + "@" + r.kingdom.value_or("-"));
  return out;
}

// ---- the page ----------------------------------------------------------------

TEST(RoleManagerPage, WordsOfThePage) {
  struct Case {
    common::OcrLines lines;
    bool page;
  } cases[] = {
      {{}, false},
      {{{"王国 812", 0.5, 0.3}, {"礼包", 0.5, 0.5}}, false},
      {{{"角色管理", 0.5, 0.05}, {"礼包", 0.5, 0.5}}, true},
      {{{"工国#812", 0.5, 0.3}}, true},
      {{{"第一王", 0.5, 0.3}, {"国 812", 0.5, 0.31}}, true},
      {{{"大熔炉 25", 0.5, 0.3}, {"￥6", 0.5, 0.5}}, false},
      {{{"随便什么", 0.5, 0.3}}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(_looks_like_role_manager_page(cases[i].lines), cases[i].page) << i;
}

TEST(ParseRoles, CardsNeedAFurnaceOrPowerLineBelow) {
  const common::OcrLines lines = {
      {"王国：#812", 0.5, 0.15},  // above the band: ignored
      {"老王", 0.4, 0.25},       {"大熔炉 25", 0.4, 0.31},   {"168，163，350", 0.7, 0.33},
      {"孤名", 0.4, 0.40},                               // no line below: dropped
      {"王国：#825", 0.5, 0.45}, {"12,345", 0.7, 0.46},  // before any name: dropped
      {"[AB] 张", 0.4, 0.50},    {"[AB] 张三丰", 0.6, 0.51}, {"1 234 567", 0.7, 0.585},
      {"左边", 0.2, 0.62},  // x not beyond the edge
      {"李四", 0.4, 0.70},       {"火晶 3", 0.4, 0.76},      {"9999", 0.4, 0.80},
  };
  const RoleList roles = parse_roles(lines);
  ASSERT_EQ(names(roles), (std::vector<std::string>{"老王@", "[AB] 张三丰@825", "李四@825"}));
  EXPECT_EQ(roles[0].power, "168,163,350");
  EXPECT_EQ(roles[1].power, "1234567");
  EXPECT_EQ(roles[1].x, 0.6);
  EXPECT_EQ(roles[1].y, 0.51);
  EXPECT_FALSE(roles[2].power.has_value());
  for (const auto& r : roles) EXPECT_TRUE(r.extra.empty());
}

TEST(ParseRoles, WindowsAndGuards) {
  struct Case {
    const char* what;
    common::OcrLines lines;
    std::vector<std::string> want;
  } cases[] = {
      {"row at 0.2 read", {{"老王", 0.4, 0.2}, {"熔炉", 0.4, 0.25}}, {"老王@"}},
      {"row at 0.19 ignored", {{"老王", 0.4, 0.19}, {"熔炉", 0.4, 0.22}}, {}},
      {"name at x 0.2 not taken", {{"老王", 0.2, 0.3}, {"熔炉", 0.4, 0.33}}, {}},
      {"name at x 0.21 taken", {{"老王", 0.21, 0.3}, {"熔炉", 0.4, 0.33}}, {"老王@"}},
      {"furnace at 0.065", {{"老王", 0.4, 0.2}, {"熔炉", 0.4, 0.265}}, {"老王@"}},
      {"furnace at 0.066", {{"老王", 0.4, 0.2}, {"熔炉", 0.4, 0.266}}, {}},
      {"power at 0.085", {{"老王", 0.4, 0.2}, {"123,456", 0.4, 0.285}}, {"老王@"}},
      {"power at 0.086", {{"老王", 0.4, 0.2}, {"123,456", 0.4, 0.286}}, {}},
      {"power above the name", {{"123,456", 0.7, 0.29}, {"老王", 0.4, 0.3}}, {}},
      {"four digits are no power", {{"老王", 0.4, 0.3}, {"1234", 0.4, 0.35}}, {}},
      {"inside the card body",
       {{"老王", 0.4, 0.21}, {"熔炉", 0.4, 0.24}, {"乱码字", 0.4, 0.282}, {"熔炉", 0.4, 0.31}},
       {"老王@"}},
      {"past the card body",
       {{"老王", 0.4, 0.21}, {"熔炉", 0.4, 0.24}, {"张三", 0.4, 0.283}, {"熔炉", 0.4, 0.32}},
       {"老王@", "张三@"}},
      {"beside another card's power",
       {{"老王", 0.4, 0.3}, {"123,456", 0.4, 0.35}, {"张三", 0.3, 0.6}, {"熔炉", 0.4, 0.62}, {"654,321", 0.8, 0.61}},
       {"老王@"}},
      {"equal pieces: the first stays", {{"甲乙", 0.3, 0.3}, {"丙丁", 0.5, 0.3}, {"熔炉", 0.4, 0.34}}, {"甲乙@"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(parse_roles(c.lines)), c.want) << c.what;
}

// ---- the merge ----------------------------------------------------------------

TEST(DedupeRoles, MergesReadingsOfOneCharacter) {
  EXPECT_TRUE(dedupe_roles({}).empty());
  EXPECT_TRUE(dedupe_roles({role("壹数", "812", "1")}).empty());

  RoleRecord first = role("老王", "", "168163350");
  first.y = 0.3;
  RoleRecord second = role("[AB] 老王", "812", "168,163,350");
  second.y = 0.7;
  const RoleList input = {first, second};
  const RoleList out = dedupe_roles(input);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "[AB] 老王");
  EXPECT_EQ(out[0].kingdom, "812");
  EXPECT_EQ(out[0].power, "168,163,350");
  EXPECT_EQ(out[0].y, 0.3);
  EXPECT_EQ(input[0].kingdom, "");  // inputs untouched
  // A blank kingdom pairs as an unread one, but only an empty or absent one
  // takes the other card's kingdom.
  const RoleList blank = dedupe_roles({role("老王", "  "), role("老王", "812")});
  ASSERT_EQ(blank.size(), 1u);
  EXPECT_EQ(blank[0].kingdom, "  ");

  // One name in two kingdoms: a kingdom-less card joins neither.
  EXPECT_EQ(names(dedupe_roles({role("老王", "812"), role("老王", "825"), role("老王", "")})),
            (std::vector<std::string>{"老王@812", "老王@825", "老王@"}));
  // Equal powers alone do not merge; different accounts stay apart.
  EXPECT_EQ(dedupe_roles({role("老王", "812", "100,000"), role("张三", "812", "100,000")}).size(), 2u);
  EXPECT_EQ(dedupe_roles({role("老王", "812", "1", "11"), role("老王", "812", "1", "22")}).size(), 2u);
  // A short OCR reading joins the full one on equal power digits.
  const RoleList cut = dedupe_roles({role("老王头", "812", "100,000"), role("老王头子", "812", "100000")});
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].name, "老王头子");
  EXPECT_EQ(cut[0].power, "100,000");
}

TEST(DedupeRoles, FlagsAndExceptionKeys) {
  RoleRecord a = role("老王", "812"), b = role("老王", "812");
  EXPECT_FALSE(dedupe_roles({a, b})[0].selected.has_value());
  a.selected = false;
  EXPECT_EQ(dedupe_roles({a, b})[0].selected, false);
  b.current = true;
  EXPECT_EQ(dedupe_roles({a, b})[0].current, true);

  RoleRecord bare = role("老王", ""), keyed = role("老王", "812");
  bare.exception_key = "role::老王";
  keyed.exception_key = "custom";
  EXPECT_EQ(dedupe_roles({bare, keyed})[0].exception_key, "custom");
  keyed.exception_key = "role::老王";
  EXPECT_EQ(dedupe_roles({bare, keyed})[0].exception_key, "role:812:老王");
  keyed.exception_key.reset();
  RoleRecord unkeyed = role("老王", "");
  EXPECT_FALSE(dedupe_roles({unkeyed, keyed})[0].exception_key.has_value());
}

// ---- the lookup -----------------------------------------------------------------

TEST(FindRoleCard, NameThenNearestPower) {
  RoleTarget want;
  want.name = "老王";
  want.kingdom = "812";
  want.power = "1,000,000";
  EXPECT_EQ(find_role_card(want, {role("老王", "825"), role("老王", "")}), 1u);
  EXPECT_EQ(find_role_card(want, {role("老王", "825")}), std::nullopt);

  RoleTarget renamed = want;
  renamed.name = "别人";
  const RoleList band = {role("甲", "825", "1,000,000"), role("乙", "812", "1,100,000"), role("丙", "812", "950,000"),
                         role("丁", "", "1,000,000")};
  EXPECT_EQ(find_role_card(renamed, band), 2u);
  EXPECT_EQ(find_role_card(renamed, {role("乙", "812", "1,050,000"), role("丙", "812", "950,000")}), 0u);
  EXPECT_EQ(find_role_card(renamed, {role("丁", "", "1,000,000")}), std::nullopt);
  RoleTarget no_kingdom = renamed;
  no_kingdom.kingdom.reset();
  EXPECT_EQ(find_role_card(no_kingdom, band), std::nullopt);
  RoleTarget no_power = renamed;
  no_power.power = "??";
  EXPECT_EQ(find_role_card(no_power, band), std::nullopt);
  EXPECT_EQ(find_role_card(power_target("812", "1,090,000"), band), 1u);
  EXPECT_EQ(find_role_card(renamed, {role("乙", "812", "1,300,000")}), std::nullopt);
  // A wanted power of zero finds no rename, not even a card of zero.
  EXPECT_EQ(find_role_card(power_target("812", "0.5"), {role("乙", "812", "0.3")}), std::nullopt);
}

// ---- identity -------------------------------------------------------------------

ProfileRecord seen(std::optional<std::string> name, std::optional<std::string> kingdom = std::nullopt,
                   std::optional<std::string> power = std::nullopt, std::optional<std::string> account = std::nullopt) {
  ProfileRecord p;
  p.name = std::move(name);
  p.kingdom = std::move(kingdom);
  p.power = std::move(power);
  p.account = std::move(account);
  return p;
}

RoleTarget target(std::optional<std::string> name, std::optional<std::string> kingdom = std::nullopt,
                  std::optional<std::string> power = std::nullopt, std::optional<std::string> account = std::nullopt) {
  RoleTarget t;
  t.name = std::move(name);
  t.kingdom = std::move(kingdom);
  t.power = std::move(power);
  t.account = std::move(account);
  return t;
}

TEST(IdentifyRole, OrderOfTrust) {
  RoleTarget shared = target("老王", "812", "19,500,000", "555");
  shared.shared_account = true;
  RoleTarget with_other = target("老王", "812", "", "555");
  with_other.other_roles = {role("张三", "")};
  RoleTarget twin = target("老王", "812");
  twin.other_roles = {role("老王", "825")};
  struct Case {
    const char* what;
    RoleTarget t;
    ProfileRecord p;
    common::TaskResult want;
  } cases[] = {
      {"both empty", {}, {}, {false, "名字不符（档案「未读到」，目标「未记录」）"}},
      {"account proves", target("老王", "812", "", "555"), seen("谁", "812", "", "555"), {true, "account"}},
      {"shared id proves nothing",
       shared,
       seen("别人", "812", "1912.0万", "555"),
       {false, "名字不符（档案「别人」，目标「老王」）"}},
      {"account conflict", shared, seen("老王", "812", "", "556"), {false, "账号ID不符（记录555，当前556）"}},
      {"other role first", with_other, seen("张三", "812", "", "555"), {false, "当前档案属于同窗口的另一个角色"}},
      {"twin in another kingdom, kingdom unread", twin, seen("老王"), {false, "当前档案属于同窗口的另一个角色"}},
      {"kingdom conflict",
       target("老王", "812", "1000"),
       seen("老王", "825", "1000"),
       {false, "区服不符（目标812，当前825）"}},
      {"name", target("[AB]老王头子", "812"), seen("老王头"), {true, "name"}},
      {"renamed", target("老王", "812", "19,500,000"), seen("新名字", "812", "1912.0万"), {true, "renamed"}},
      {"no rename without profile kingdom",
       target("老王", "812", "19,500,000"),
       seen("新名字", "", "1912.0万"),
       {false, "名字不符（档案「新名字」，目标「老王」）"}},
      {"tag-only profile name", target("老王", "812", "100"), seen("[AB]", "812", "100"), {true, "renamed"}},
  };
  for (const auto& c : cases) EXPECT_EQ(identify_role(c.t, c.p), c.want) << c.what;
}

TEST(IdentifyRole, OtherRolesRejectOnlyByTheirOwnName) {
  RoleTarget t = target("老王", "812", "19,500,000");
  t.other_roles = {role("张三", "812", "19,000,000"), role("李四", "825", "19,500,000")};
  // Another role of the kingdom near the same power does not stop a rename.
  EXPECT_EQ(identify_role(t, seen("新名字", "812", "1912.0万")), (common::TaskResult{true, "renamed"}));
  // The other role's own name does.
  EXPECT_EQ(identify_role(t, seen("张三", "812", "1912.0万")),
            (common::TaskResult{false, "当前档案属于同窗口的另一个角色"}));
}

}  // namespace
}  // namespace autopilot
