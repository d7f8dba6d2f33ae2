#include "emu_link/app_parsers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "common/json_parse.h"
#include "emu_link/app_ids.h"

namespace {

using emu_link::make_app_id;
using emu_link::split_app_id;
using testing::ElementsAre;
namespace d = emu_link::detail;

std::string refusal(const std::string& id) {
  try {
    split_app_id(id);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "accepted";
}

TEST(AppIds, MakeAndSplitRoundTrip) {
  EXPECT_EQ(make_app_id("com.gof.global"), "com.gof.global");
  EXPECT_EQ(make_app_id("com.gof.global", 0), "com.gof.global");
  EXPECT_EQ(make_app_id("com.gof.global", 10), "com.gof.global:u10");
  EXPECT_EQ(split_app_id("com.gof.global"), std::make_pair(std::string("com.gof.global"), 0LL));
  EXPECT_EQ(split_app_id("com.gof.global:u10"), std::make_pair(std::string("com.gof.global"), 10LL));
  EXPECT_EQ(split_app_id("com.gof.global:u0").second, 0);
  EXPECT_EQ(make_app_id("com.gof.global", split_app_id("com.gof.global:u0").second), "com.gof.global");
  EXPECT_EQ(split_app_id("com.gof.global:u007").second, 7);
  EXPECT_EQ(split_app_id("com.gof.global:u１０").second, 10);
}

// A user part of more digits than the number holds is still a user: the
// largest, which the device answers as it would the number itself.
TEST(AppIds, AUserNumberPastTheRangeIsTheLargest) {
  constexpr long long most = std::numeric_limits<long long>::max();
  EXPECT_EQ(split_app_id("com.a:u9223372036854775807").second, most);
  EXPECT_EQ(split_app_id("com.a:u9223372036854775808").second, most);
  EXPECT_EQ(split_app_id("com.a:u99999999999999999999999999").second, most);
  EXPECT_EQ(split_app_id("com.a:u0000000000000000000000010").second, 10);
  EXPECT_EQ(split_app_id("com.a:u999999999999999999").second, 999999999999999999LL);
  EXPECT_EQ(split_app_id("com.a:u1000000000000000000").second, 1000000000000000000LL);
  EXPECT_EQ(refusal("com.a:u99999999999999999999x"), "非法 App 标识：'com.a:u99999999999999999999x'");
}

TEST(AppIds, RefusesBadUserPartsAndUnsafeNames) {
  for (const std::string id : {"com.a:u", "com.a:u-1", "com.a:uab", "com.a:u10:u2", "com.a:u²"})
    EXPECT_EQ(refusal(id), "非法 App 标识：'" + id + "'") << id;
  EXPECT_EQ(refusal(""), "非法包名：''");
  EXPECT_EQ(refusal("com.a b"), "非法包名：'com.a b'");
  EXPECT_EQ(refusal("com.a-b:u3"), "非法包名：'com.a-b'");
  EXPECT_EQ(refusal("a;rm -rf /"), "非法包名：'a;rm -rf /'");
  EXPECT_EQ(refusal("it's"), "非法包名：\"it's\"");
  EXPECT_EQ(refusal("a\tb\\"), "非法包名：'a\\tb\\\\'");
  EXPECT_EQ(refusal("a\x01"), "非法包名：'a\\x01'");
  EXPECT_EQ(refusal("a\u00a0\u3000\u200b\uE000 b"), "非法包名：'a\\xa0\\u3000\\u200b\\ue000 b'");
  EXPECT_EQ(refusal("a\U000F0000"), "非法包名：'a\\U000f0000'");
  // A long name is shown whole.
  const std::string long_name(300, '-');
  EXPECT_EQ(refusal(long_name), "非法包名：'" + long_name + "'");
  EXPECT_EQ(refusal("com.a:u" + long_name), "非法 App 标识：'com.a:u" + long_name + "'");
}

TEST(SafePkg, LettersAndDigitsOfAnyScriptDotsAndUnderscores) {
  for (const std::string ok :
       {"com.gof.global", "1abc", ".", "...", "a_b", "COM.Gof_2", "包名.游戏", "com.x²", "com.x٣", "ｃｏｍ.a", "a½"})
    EXPECT_EQ(d::_safe_pkg(ok), ok) << ok;
  for (const std::string bad : {"", " com.a", "com.a ", "a:b", "a/b", "a$b", "a`b", "a|b", "a&b", "a\"b", "a\nb", "a-b",
                                "a;b", "com.gof\u00a0x", "a\u3000b", "a\u200bb"})
    EXPECT_THROW(d::_safe_pkg(bad), std::invalid_argument) << bad;
}

TEST(SplitLines, BreaksAtEveryUnicodeLineBreak) {
  EXPECT_THAT(d::split_lines("a\nb\r\nc\rd\x0b"
                             "e\x0c"
                             "f\x1cg\u0085h\u2028i\u2029j\n"),
              ElementsAre("a", "b", "c", "d", "e", "f", "g", "h", "i", "j"));
  EXPECT_THAT(d::split_lines("\n\nx"), ElementsAre("", "", "x"));
  EXPECT_TRUE(d::split_lines("").empty());
}

TEST(SplitLines, LongLinesStayWhole) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "冬";
  auto lines = d::split_lines(text + "\nnext");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], text);
  EXPECT_EQ(lines[1], "next");
}

TEST(ParseUsers, TableOfCases) {
  struct Case {
    const char* text;
    std::vector<long long> users;
  } cases[] = {
      {"", {}},
      {"Users:\n\tUserInfo{10:Clone:10} running\n\tUserInfo{0:Owner:c13} running\n\tUserInfo{10:x:0}", {0, 10}},
      {"UserInfo{007:a:0}", {7}},
      {"UserInfo{0:a} UserInfo{11:b}", {0, 11}},
      {"UserInfo{ 3:a} UserInfo{4 :b} UserInfo{5}", {}},
      {"UserInfo{１２:全角}", {12}},  // Unicode digits count by their value
      {"UserInfo{99999999999999999999999:x}", {}},
      {"\xff\xfe garbage UserInfo{3:ok}", {3}},
  };
  for (const auto& c : cases) EXPECT_EQ(emu_link::parse_users(c.text), c.users) << c.text;
}

TEST(ParsePackages, TableOfCases) {
  EXPECT_TRUE(emu_link::parse_packages("").empty());
  EXPECT_THAT(emu_link::parse_packages("package:com.a\r\n  package:com.b\r\npackage:\npackage:   \n"
                                       "package:  com.c\npackage:com.a\nPackage:com.d\nWarning: x\n"),
              ElementsAre("com.a", "com.b", "com.c"));
}

TEST(ParseComponent, LastMatchingLineWins) {
  const char* out = "com.a/.Main\nignored\n  com.a/.Second  \ncom.ab/.Other\n";
  EXPECT_EQ(emu_link::parse_component(out, "com.a"), "com.a/.Second");
  EXPECT_EQ(emu_link::parse_component("com.ab/.Other", "com.a"), std::nullopt);
  EXPECT_EQ(emu_link::parse_component("", "com.a"), std::nullopt);
  EXPECT_EQ(emu_link::parse_component("No activity found", "com.a"), std::nullopt);
}

TEST(ParseDesktopLabels, TableOfRows) {
  const std::string text =
      "no separator here\n"
      "  |@@|#Intent;component=com.blank/.M;end\n"
      "冬日一号|@@|#Intent;action=android.intent.action.MAIN;component=com.gof.china/.Main;end\n"
      "later title|@@|#Intent;component=com.gof.china/.Main;end\n"
      "主号分身|@@|package://com.gof.china/10\n"
      "零号|@@|package://com.zero/0/extra\n"
      "长号|@@|package://com.long/000123456789012345678901234567890\n"
      "both|@@|#Intent;package=com.pkgonly;component=com.comp/.A;end\n"
      "encoded|@@|#Intent;package%3Dcom.encoded%3Bend\n"
      "not clone|@@|x package://com.fake/3\n"
      "nothing|@@|#Intent;action=MAIN;end\n";
  auto m = emu_link::parse_desktop_labels(text);
  EXPECT_EQ(m, (std::map<std::string, std::string>{{"com.gof.china", "冬日一号"},
                                                   {"com.gof.china:u10", "主号分身"},
                                                   {"com.zero", "零号"},
                                                   {"com.long:u123456789012345678901234567890", "长号"},
                                                   {"com.comp", "both"},
                                                   {"com.encoded", "encoded"}}));
  EXPECT_TRUE(emu_link::parse_desktop_labels("").empty());
  EXPECT_EQ(d::percent_decode("a%2Fb%e5%86%ac%zz%4+"), "a/b冬%zz%4+");
  EXPECT_EQ(d::percent_decode("%ff"), "\xEF\xBF\xBD");
}

TEST(ParseAppLabels, WalksAnyShapeOfJson) {
  EXPECT_TRUE(emu_link::parse_app_labels("").empty());
  EXPECT_TRUE(emu_link::parse_app_labels("not json {").empty());
  EXPECT_EQ(emu_link::parse_app_labels(R"([{"package":"com.a","app_name":"A"},{"packageName":"com.b","appName":"B"}])"),
            (std::map<std::string, std::string>{{"com.a", "A"}, {"com.b", "B"}}));
  EXPECT_EQ(emu_link::parse_app_labels(R"({"com.gof.global":{"name":"无尽"},"nodot":{"name":"x"}})"),
            (std::map<std::string, std::string>{{"com.gof.global", "无尽"}}));
  EXPECT_EQ(emu_link::parse_app_labels(R"({"list":[{"package_name":"com.c","app_name":"","label":"C"}]})"),
            (std::map<std::string, std::string>{{"com.c", "C"}}));
  EXPECT_EQ(
      emu_link::parse_app_labels(R"([{"package":"com.d","app_name":"D1"},{"x":[{"package":"com.d","name":"D2"}]}])"),
      (std::map<std::string, std::string>{{"com.d", "D2"}}));
  // Later in the document wins, whatever the member names sort as.
  EXPECT_EQ(emu_link::parse_app_labels(R"({"z":{"package":"com.g","name":"G1"},"a":{"package":"com.g","name":"G2"}})"),
            (std::map<std::string, std::string>{{"com.g", "G2"}}));
  EXPECT_EQ(emu_link::parse_app_labels(R"({"com.h":{"name":"H1"},"b":[{"package":"com.h","name":"H2"}]})"),
            (std::map<std::string, std::string>{{"com.h", "H2"}}));
  // A present, non-empty name of the wrong kind stops the search.
  EXPECT_TRUE(emu_link::parse_app_labels(R"([{"package":"com.e","app_name":5,"label":"E"}])").empty());
  std::string deep(5000, '[');
  deep += std::string(5000, ']');
  EXPECT_TRUE(emu_link::parse_app_labels(deep).empty());
  EXPECT_TRUE(emu_link::parse_app_labels(std::string(100000, '[') + std::string(100000, ']')).empty());
  // Nesting up to the limit is still read.
  std::string nested = R"({"package":"com.n","name":"N"})";
  for (int i = 1; i < common::JSON_MAX_DEPTH; ++i) nested = "[" + nested + "]";
  EXPECT_EQ(emu_link::parse_app_labels(nested), (std::map<std::string, std::string>{{"com.n", "N"}}));
  EXPECT_TRUE(emu_link::parse_app_labels("[" + nested + "]").empty());
}

TEST(LooksLikeGame, HintsInPackageOrLabel) {
  EXPECT_TRUE(emu_link::looks_like_game("com.gof.global", ""));
  EXPECT_TRUE(emu_link::looks_like_game("com.x", "WHITEOUT Survival"));
  EXPECT_TRUE(emu_link::looks_like_game("com.x", "冬日之王"));
  EXPECT_TRUE(emu_link::looks_like_game("com.centurygames.x", ""));
  EXPECT_FALSE(emu_link::looks_like_game("com.example.notes", "Notes"));
}

TEST(ParseForeground, TableOfDumps) {
  struct Case {
    const char* text;
    std::optional<std::string> app;
  } cases[] = {
      {"  mFocusedApp=ActivityRecord{1 u0 com.b/.Main t3}\n"
       "  mCurrentFocus=Window{2 u0 com.a/com.a.Main}\n",
       "com.a"},
      {"  mCurrentFocus=null\n    mResumedActivity: ActivityRecord{5 u0 com.r/.Main t9}\n", "com.r"},
      {"  mCurrentFocus=Window{3 u10 com.gof.global/com.x.Unity}\n", "com.gof.global:u10"},
      {"  topResumedActivity=ActivityRecord{a u11 com.t/.M t1}\n", "com.t:u11"},
      {"  mCurrentFocus=Window{4 u0 StatusBar}\n  mFocusedApp=AppWindowToken{ u0 com.f/.M}\n", "com.f"},
      {"  mCurrentFocus=Window{3 u１０ com.uni/.M}\n", "com.uni:u10"},
      // A user number of any length names the clone space, never the main one.
      {"  mCurrentFocus=Window{3 u0099999999999999999999 com.big/.M}\n", "com.big:u99999999999999999999"},
      {"  mCurrentFocus=Window{3 u000 com.z/.M}\n", "com.z"},
      {"", std::nullopt},
      {"garbage \xff\xfe lines\nmCurrentFocus=", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(emu_link::parse_foreground(c.text), c.app) << c.text;
}

TEST(ParseForeground, PackageNameRules) {
  struct Case {
    const char* window;  // what follows "mCurrentFocus=Window{1 u0" on the focus line
    std::optional<std::string> app;
  } cases[] = {
      {" com.a.b/x", "com.a.b"},
      {" a../x", "a.."},  // the dot after the first character need not end a word
      {" a.b/x", "a.b"},
      {" a./x", std::nullopt},    // its only dot is the last character
      {" .a.b/x", std::nullopt},  // no letter first
      {" 1a.b/x", std::nullopt},
      {" ab/x", std::nullopt},   // no dot at all
      {" é.a/x", std::nullopt},  // the first letter is ASCII
      {" a.é/x", "a.é"},         // the rest may be any word character
      {" com.a:b/x", std::nullopt},
      {" com.a", std::nullopt},      // no slash
      {" ab/ a./ c.d/x", "c.d"},     // the leftmost place that is a package counts
      {"/x.y/z com.q/.M", "com.q"},  // a name after a slash, not a white space, is not one
      {"\tcom.tab/.M", "com.tab"},
  };
  for (const auto& c : cases) {
    std::string text = std::string("  mCurrentFocus=Window{1 u0") + c.window + "}\n";
    EXPECT_EQ(emu_link::parse_foreground(text), c.app) << text;
  }
}

TEST(ParseForeground, LongTitlesWithoutASlashGiveNothing) {
  std::string run;
  for (int i = 0; i < 20000; ++i) run += "a.";
  EXPECT_EQ(emu_link::parse_foreground("  mCurrentFocus=Window{1 u0 " + run + "}\n"), std::nullopt);
  std::string words;
  for (int i = 0; i < 10000; ++i) words += " a.";
  EXPECT_EQ(emu_link::parse_foreground("  mCurrentFocus=Window{1 u0" + words + "}\n"), std::nullopt);
  // A line is read whole: a slash after forty thousand characters ends the name.
  EXPECT_EQ(emu_link::parse_foreground("  mCurrentFocus=Window{1 u0 " + run + "/x}\n"), run);
  // A long focus line still gives the app named near its start, and a later
  // marker's line is still read.
  EXPECT_EQ(emu_link::parse_foreground("  mCurrentFocus=Window{1 u0 " + run +
                                       "}\n"
                                       "  mResumedActivity: ActivityRecord{5 u10 com.r/.Main t9}\n"),
            "com.r:u10");
}

}  // namespace
