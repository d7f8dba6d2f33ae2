#include <gtest/gtest.h>

#include "autopilot/roles.h"
#include "role_builder.h"

namespace autopilot {
namespace {

TEST(RoleKeyName, TagsAndSpaces) {
  struct Case {
    const char* in;
    const char* core;
  } cases[] = {
      {"[AB12] Name", "Name"}, {"AB12] Name", "Name"},     {"(7)名字", "名字"}, {"【W】 老 王", "老王"},
      {"（abc]x", "x"},        {"[ABCDEF]x", "[ABCDEF]x"}, {"[AB12]", ""},      {"  名字  ", "名字"},
      {"名　字", "名字"},      {"Name[AB]", "Name[AB]"},   {"[ ab ] 名", "名"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(role_key_name(std::string_view(c.in)), c.core) << c.in;
  EXPECT_EQ(role_key_name(std::optional<std::string>()), "");
}

TEST(ValidRoleName, NoiseAndIcons) {
  struct Case {
    const char* in;
    bool valid;
  } cases[] = {
      {"我的战力很高", false}, {"提示一下", false}, {"壹数", false}, {"大熔炉", false}, {"★a", false},
      {"★★7", false},          {"王", true},        {"Ab", true},    {"", false},       {"   ", false},
      {"[AB]", false},         {"[AB]老王", true},  {"★", false},    {"★ab", true},     {"限购礼包", false},
  };
  for (const auto& c : cases) EXPECT_EQ(_is_valid_role_name(c.in), c.valid) << c.in;
}

TEST(NamesMatch, ContainmentAndEditAllowance) {
  struct Case {
    const char* a;
    const char* b;
    bool match;
  } cases[] = {
      {"abc", "xabcx", true},
      {"x", "zzxzz", true},
      {"[AB]", "[AB]", false},
      {"abcdefgh", "abXdeYgh", true},
      {"abcdefgh", "abXdeYgZ", false},
      {"abcdefg", "abXdefg", true},
      {"abcdefg", "abXdeYg", false},
      {"abcdefghijkl", "XbcXefXhijkl", true},
      {"abcdefghijkl", "XbcXefXhiXkl", false},
      {"", "a", false},
      {"[T1] 老王", "老王", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names_match(std::string_view(c.a), std::string_view(c.b)), c.match) << c.a << " / " << c.b;
    EXPECT_EQ(names_match(std::string_view(c.b), std::string_view(c.a)), c.match) << c.b << " / " << c.a;
  }
}

TEST(SameRole, OrderOfTests) {
  struct Case {
    RoleRecord a, b;
    bool same;
  } cases[] = {
      {role("老王", "812", "100"), role("老王", "825", "100"), false},
      {role("老王", "812", "100", "1"), role("老王", "812", "100", "2"), false},
      {role("老王", "812", "1,000,000"), role("张三丰", "812", "1000000"), true},
      {role("老王头子", "812", "1,000,000"), role("老王头", "812", "1,000,001"), false},
      {role("老王", " 812 ", "1"), role("[X]老王", "812", "2"), true},
      {role("老王头", "812"), role("老王头子", "812", "5"), true},
      {role("老王头", ""), role("张三", "812", "5"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_role(c.a, c.b), c.same) << *c.a.name << " / " << *c.b.name;
}

TEST(PowerValue, SeparatorsUnitsAndNoValue) {
  static const std::string HUGE_DIGITS(400, '9');
  // A finite number that its unit pushes past every double.
  static const std::string NINES_YI = std::string(305, '9') + "亿";
  static const std::string NINES_WAN = std::string(305, '9') + "万";
  // Just inside the range, a unit still gives the integer part.
  static const std::string INSIDE_YI = std::string(300, '9') + "亿";
  static const double INSIDE_YI_VALUE = std::stod(std::string(300, '9')) * 1e8;
  struct Case {
    const char* in;
    std::optional<double> value;
  } cases[] = {
      {"0", std::nullopt},
      {"", std::nullopt},
      {"战力", std::nullopt},
      {"12.5万", 125000},
      {"3亿5", 300000000},
      {"168,163,350", 168163350},
      {"168，163，350", 168163350},
      {"168 163 350", 168163350},
      {"1912.0万", 19120000},
      {"1.6亿", 160000000},
      // Only the first number counts, dots and all.
      {"168.163.350", 168},
      {"1.2.3万", 1},
      {"168.163", 168},
      {"战力：168,163,350", 168163350},
      // A value of any size has its integer part, the 64-bit range's end no bound.
      {"99999999999999999999999999", 1e26},
      {"9223372036854775808", 9223372036854775808.0},
      {"9223372036854774784", 9223372036854774784.0},
      {"9000000000000000000", 9e18},
      {"900000000000000万", 9e18},
      {INSIDE_YI.c_str(), INSIDE_YI_VALUE},
      {"1e3", 1},
      {"0.5", 0},
      // Past every double there is none: the value is no number.
      {HUGE_DIGITS.c_str(), std::nullopt},
      {NINES_YI.c_str(), std::nullopt},
      {NINES_WAN.c_str(), std::nullopt},
      {"１２３", 123},
  };
  for (const auto& c : cases) EXPECT_EQ(power_value(c.in), c.value) << c.in;
}

TEST(PowerClose, ToleranceBoundary) {
  EXPECT_TRUE(power_close(std::string_view("1912.0万"), std::string_view("19,500,000")));
  EXPECT_FALSE(power_close(std::string_view("1000万"), std::string_view("1300万")));
  EXPECT_TRUE(power_close(std::string_view("1000万"), std::string_view("1250万")));  // 250 vs 250: inclusive
  EXPECT_FALSE(power_close(std::string_view("1000万"), std::string_view("1251万")));
  EXPECT_FALSE(power_close(std::string_view(""), std::string_view("1000")));
  EXPECT_TRUE(power_close(std::string_view("168.163.350"), std::string_view("168")));
  EXPECT_TRUE(power_close(std::string_view("100"), std::string_view("140"), 0.3));
  // Powers past the 64-bit range are compared by their values as well.
  EXPECT_TRUE(
      power_close(std::string_view("100000000000000000000000000"), std::string_view("110000000000000000000000000")));
  EXPECT_FALSE(power_close(std::string_view("100000000000000000000000000"),
                           std::string_view("1000000000000000000000000000000")));
  EXPECT_FALSE(power_close(std::string_view("9223372036854775808"), std::string_view("100")));
}

TEST(KingdomSame, UnreadNeverConflicts) {
  EXPECT_TRUE(kingdom_same(std::string_view(""), std::string_view("812")));
  EXPECT_TRUE(kingdom_same(std::optional<std::string>(), std::optional<std::string>("812")));
  EXPECT_TRUE(kingdom_same(std::string_view("  "), std::string_view("812")));
  EXPECT_TRUE(kingdom_same(std::string_view(" 987 "), std::string_view("987")));
  EXPECT_FALSE(kingdom_same(std::string_view("987"), std::string_view("#987")));
  EXPECT_FALSE(kingdom_same(std::string_view("0987"), std::string_view("987")));
}

TEST(BetterPower, WellFormedThenDigits) {
  struct Case {
    const char* old_p;
    const char* new_p;
    const char* kept;
  } cases[] = {
      {"1,234,567", "1234567", "1,234,567"},
      {"1234567", "1,234,567", "1,234,567"},
      {"123456", "12345", "123456"},
      {"12345", "123456", "123456"},
      {"1,000,000", "2,000,000", "2,000,000"},
      {"", " 5 ", "5"},
      {" 5 ", "", "5"},
      {"", "", ""},
      {"12345", "54321", "54321"},
  };
  for (const auto& c : cases) EXPECT_EQ(_better_power(c.old_p, c.new_p), c.kept) << c.old_p << " / " << c.new_p;
}

TEST(RoleExceptionKey, KeptOrBuilt) {
  EXPECT_EQ(role_exception_key(role("[AB]老王")), "role::老王");
  EXPECT_EQ(role_exception_key(role("老王", " ##812 ")), "role:812:老王");
  EXPECT_EQ(role_exception_key(role("[AB]")), "");
  RoleRecord keyed = role("新名字", "999");
  keyed.exception_key = "role:812:老王";
  EXPECT_EQ(role_exception_key(keyed), "role:812:老王");
}

TEST(RoleJson, UnknownFieldsSurviveARoundTrip) {
  const auto stored = nlohmann::ordered_json::parse(
      R"({"name":"老王","kingdom":812,"power":"1,000","selected":true,"note":"主号","current":"yes","tags":[1,2]})");
  const RoleRecord r = role_from_json(stored);
  EXPECT_EQ(r.name, "老王");
  EXPECT_EQ(r.kingdom, "812");
  EXPECT_EQ(r.selected, true);
  EXPECT_FALSE(r.current.has_value());
  EXPECT_FALSE(r.account.has_value());
  const auto back = role_json(r);
  EXPECT_EQ(back["note"], "主号");
  EXPECT_EQ(back["current"], "yes");
  EXPECT_EQ(back["tags"], stored["tags"]);
  EXPECT_FALSE(back.contains("account"));
  EXPECT_EQ(role_from_json(back), r);
  // Absent differs from empty.
  const RoleRecord empty_kingdom = role_from_json(nlohmann::ordered_json::parse(R"({"kingdom":""})"));
  EXPECT_EQ(empty_kingdom.kingdom, std::optional<std::string>(""));
  EXPECT_EQ(role_from_json(nlohmann::ordered_json::parse("[1]")), RoleRecord{});
}

// A text field stored as another kind: the role functions read no value, 0
// and false as not set and anything else as its text; the field still spells
// the stored value, and a save gives back what was loaded until the program
// changes the field.
TEST(RoleJson, ATextFieldStoredAsAnotherKind) {
  using J = nlohmann::ordered_json;
  struct Case {
    std::optional<J> stored;  // none: the field is missing
    std::optional<std::string> read;
    std::string spelled, exception_key;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "None", "role::老王"},
      {J(nullptr), std::nullopt, "None", "role::老王"},
      {J(0), std::nullopt, "0", "role::老王"},
      {J(0.0), std::nullopt, "0.0", "role::老王"},
      {J(false), std::nullopt, "False", "role::老王"},
      {J(""), "", "", "role::老王"},
      {J(812), "812", "812", "role:812:老王"},
      {J(1e15), "1000000000000000.0", "1000000000000000.0", "role:1000000000000000.0:老王"},
      {J(true), "True", "True", "role:True:老王"},
      {J::array(), "[]", "[]", "role:[]:老王"},
      {J::array({"a"}), "['a']", "['a']", "role:['a']:老王"},
  };
  for (const Case& c : cases) {
    J stored{{"name", "老王"}, {"selected", true}, {"note", "主号"}};
    if (c.stored) stored["kingdom"] = stored["account"] = *c.stored;
    SCOPED_TRACE(stored.dump());
    const RoleRecord r = role_from_json(stored);
    EXPECT_EQ(r.kingdom, c.read);
    EXPECT_EQ(r.account, c.read);
    EXPECT_EQ(role_field_text(r, "kingdom"), c.spelled);
    EXPECT_EQ(role_field_text(r, "account"), c.spelled);
    EXPECT_EQ(role_exception_key(r), c.exception_key);
    // Saved again as loaded, each value of its own kind.
    EXPECT_EQ(nlohmann::json(role_json(r)), nlohmann::json(stored));
    EXPECT_EQ(role_from_json(role_json(r)), r);
    // A field the program sets is saved as set; one it clears is not saved.
    RoleRecord changed = r;
    changed.kingdom = "4010";
    changed.account.reset();
    const J back = role_json(changed);
    EXPECT_EQ(back["kingdom"], "4010");
    EXPECT_EQ(role_field_text(changed, "kingdom"), "4010");
    EXPECT_EQ(back.contains("account"), c.stored.has_value() && !c.read.has_value()) << back.dump();
  }
  EXPECT_EQ(role_field_text(role_from_json(J{{"name", "老王"}}), "name"), "老王");
}

}  // namespace
}  // namespace autopilot
