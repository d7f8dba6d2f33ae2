#include "common/text.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace common;

TEST(Regex, UnicodeClassesOnChineseText) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* found;  // nullptr: no match
  } cases[] = {
      {R"(\d+)", "体力１２３/160", "１２３"},   // full-width digits are digits
      {R"(\d+/\d+)", "体力 ١٢/160", "١٢/160"},  // so are Arabic-Indic ones
      {R"(\w+)", "  联盟科技 捐献", "联盟科技"},
      {R"(\s+)", "行军\u3000队列", "\u3000"},  // ideographic space
      {R"(^\S+$)", "领取奖励", "领取奖励"},
      {R"((?<=体力)\d+)", "体力88", "88"},  // look-behind
      {R"(\d)", "没有数字", nullptr},
  };
  for (const auto& c : cases) {
    auto m = Regex(c.pattern).search(c.text);
    if (!c.found) {
      EXPECT_FALSE(m) << c.pattern;
      continue;
    }
    ASSERT_TRUE(m) << c.pattern << " on " << c.text;
    EXPECT_EQ(m->group(), c.found) << c.pattern;
  }
}

// Where ICU's defaults part from Python's: only \n ends a line for . ^ $,
// \s also holds U+001C..U+001F, and \v is the one control character.
TEST(Regex, LineEndsAndSpaceAsInPython) {
  struct Case {
    const char* pattern;
    int flags;
    std::string text;
    const char* found;  // nullptr: no match
  } cases[] = {
      {R"(\s*\d.*$)", RE_NONE, "0\f", "0\f"},
      {R"(\s+)", RE_NONE, "a\x1e", "\x1e"},
      {R"(\s+)", RE_NONE, "\x1c\x1d\x1e\x1f", "\x1c\x1d\x1e\x1f"},
      {R"([\s]+)", RE_NONE, "a\x1c", "\x1c"},
      {R"([^\s]+)", RE_NONE, "甲\x1d乙", "甲"},
      {R"([\S]+)", RE_NONE, "甲\x1f乙", "甲"},
      {R"(\S+)", RE_NONE, "\x1e甲\x1e", "甲"},
      {R"([^\S]+)", RE_NONE, "甲\x1f乙", "\x1f"},
      {R"([\S\d]+)", RE_NONE,
       "\x1c"
       "12",
       "12"},
      {R"(\s)", RE_NONE, "甲\u3000", "\u3000"},  // still Unicode
      {R"(\s)", RE_NONE, "\u0085", "\u0085"},
      {R"(\s)", RE_NONE, "\u200b", nullptr},  // zero width space is no space
      {R"(\S)", RE_NONE, "\x1f\u3000", nullptr},
      {"a.b", RE_NONE, "a\rb", "a\rb"},
      {"a.b", RE_NONE, "a\vb", "a\vb"},
      {"a.b", RE_NONE, "a\fb", "a\fb"},
      {"a.b", RE_NONE, "a\u0085b", "a\u0085b"},
      {"a.b", RE_NONE, "a\u2028b", "a\u2028b"},
      {"a.b", RE_NONE, "a\u2029b", "a\u2029b"},
      {"a.b", RE_NONE, "a\nb", nullptr},
      {"a$", RE_NONE, "a\r", nullptr},
      {"a$", RE_NONE, "a\u2028", nullptr},
      {"a$", RE_NONE, "a\n", "a"},
      {"^b", RE_MULTILINE, "a\rb", nullptr},
      {"^b", RE_MULTILINE, "a\u2029b", nullptr},
      {"^b", RE_MULTILINE, "a\nb", "b"},
      {"a$", RE_MULTILINE, "a\u0085b", nullptr},
      {R"(\v)", RE_NONE, "\n\v", "\v"},
      {R"(\v)", RE_NONE, "\n\r\f", nullptr},
      {R"(\\s)", RE_NONE, "\\s \x1c", "\\s"},  // an escaped backslash is no class
  };
  for (const auto& c : cases) {
    auto m = Regex(c.pattern, c.flags).search(c.text);
    if (!c.found) {
      EXPECT_FALSE(m) << c.pattern << " matched " << (m ? m->group() : "");
      continue;
    }
    ASSERT_TRUE(m) << c.pattern;
    EXPECT_EQ(m->group(), c.found) << c.pattern;
  }
  EXPECT_EQ(Regex(R"(\s+)").split("甲\x1e乙 丙"), (std::vector<std::string>{"甲", "乙", "丙"}));
}

TEST(Regex, GroupsNamesAndCodePointOffsets) {
  Regex re(R"((?P<h>\d{1,2}):(?P<min_part>\d{2}))");
  auto m = re.search("剩余 02:15");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->group("h"), "02");
  EXPECT_EQ(m->group("min_part"), "15");
  EXPECT_EQ(m->group(2), "15");
  EXPECT_EQ(m->start(), 3);  // code points, not bytes
  EXPECT_EQ(m->end(), 8);
  EXPECT_FALSE(m->matched(3));

  auto opt = Regex(R"((a)|(b))").search("b");
  ASSERT_TRUE(opt);
  EXPECT_FALSE(opt->matched(1));
  EXPECT_EQ(opt->group_opt(2), "b");
  EXPECT_EQ(opt->start(1), -1);

  EXPECT_TRUE(Regex(R"((?P<x>联)(?P=x))").fullmatch("联联"));
  EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
}

TEST(Regex, MatchFullmatchAndSearchFrom) {
  Regex re(R"(\d+)");
  EXPECT_FALSE(re.match("第12页"));
  EXPECT_TRUE(re.match("12页"));
  EXPECT_FALSE(re.fullmatch("12页"));
  EXPECT_TRUE(re.fullmatch("１２"));
  auto m = re.search("1 联 22", 2);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->group(), "22");
  EXPECT_FALSE(re.search("12", 5));
  EXPECT_TRUE(Regex("LV", RE_IGNORECASE).search("lv.25"));
  EXPECT_TRUE(Regex("a.b", RE_DOTALL).search("a\nb"));
  EXPECT_FALSE(Regex("a.b").search("a\nb"));
  EXPECT_TRUE(Regex("^b$", RE_MULTILINE).search("a\nb"));
  EXPECT_FALSE(Regex(R"(a\Z)").search("a\n"));
}

TEST(Regex, FindallSubSplit) {
  EXPECT_EQ(Regex(R"(\d+)").findall("3亿5000万"), (std::vector<std::string>{"3", "5000"}));
  EXPECT_EQ(Regex(R"((\d+)万)").findall("3亿5000万 12万"), (std::vector<std::string>{"5000", "12"}));
  EXPECT_EQ(Regex(R"(\s+)").sub("", "联 盟　科技"), "联盟科技");
  EXPECT_EQ(Regex(R"((\d+):(\d+))").sub(R"(\2-\1)", "a 1:2 b 3:4", 1), "a 2-1 b 3:4");
  EXPECT_EQ(Regex(R"((?P<n>\d))").sub(R"(<\g<n>>)", "a1b2"), "a<1>b<2>");
  EXPECT_EQ(Regex(R"(\d)").sub([](const Match& m) { return std::string(m.group() == "1" ? "一" : "二"); }, "12"),
            "一二");
  EXPECT_EQ(Regex(R"([,，])").split("甲,乙，丙"), (std::vector<std::string>{"甲", "乙", "丙"}));
  EXPECT_EQ(Regex(R"((,))").split("a,b"), (std::vector<std::string>{"a", ",", "b"}));
  EXPECT_EQ(Regex(R"(x*)").sub("-", "ab"), "-a-b-");
}

TEST(Regex, CharacterClassesWithBracketsAreKept) {
  EXPECT_TRUE(Regex(R"([]a])").fullmatch("]"));
  EXPECT_TRUE(Regex(R"([^]a])").fullmatch("b"));
  EXPECT_EQ(Regex(R"([(]\d+[)])").search("编号(12)")->group(), "(12)");
  EXPECT_EQ(Regex(R"((\()(\d))").search("(7")->group(2), "7");  // escaped paren is no group
}

TEST(Text, CaseNormalisationAndSpace) {
  EXPECT_EQ(to_upper("MuMu模拟器 ß"), "MUMU模拟器 SS");
  EXPECT_EQ(to_lower("LDPlayer"), "ldplayer");
  EXPECT_EQ(nfkc("１２３／１６０ＡＢ"), "123/160AB");
  EXPECT_EQ(strip("\u3000 体力 \t\n"), "体力");
  EXPECT_EQ(lstrip("  a b "), "a b ");
  EXPECT_EQ(rstrip("  a b \u00a0"), "  a b");
  EXPECT_EQ(strip(" \u3000 "), "");
  EXPECT_EQ(split_ws(" 甲\u3000乙  丙 "), (std::vector<std::string>{"甲", "乙", "丙"}));
  EXPECT_EQ(split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(join({"a", "b"}, "/"), "a/b");
  EXPECT_EQ(replace_all("联盟联盟", "盟", "-"), "联-联-");
  EXPECT_EQ(remove_spaces(" 免费\u3000领取\t\u00a0\x1f 1 2"), "免费领取12");
  // A broken byte reads as the replacement character, as the code-point path gives it.
  EXPECT_EQ(remove_spaces("a \xff b"), "a\uFFFDb");
  EXPECT_EQ(remove_spaces(""), "");
}

TEST(Text, PrintableAsPythonSaysIt) {
  for (char32_t c : {U'a', U' ', U'体', U'\u00b2', U'\uFFFD', U'\U0001F600', U'~'})
    EXPECT_TRUE(is_printable(c)) << int(c);
  for (char32_t c : {U'\n', U'\x01', U'\x7f', U'\u00a0', U'\u3000', U'\u200b', U'\u2028', U'\u2029', U'\uE000',
                     U'\u0378', U'\U0010FFFF'})
    EXPECT_FALSE(is_printable(c)) << int(c);
}

TEST(Text, CodePointLengthAndSlicing) {
  struct Case {
    int start;
    std::optional<int> stop;
    const char* want;
  } cases[] = {
      {0, 2, "无尽"}, {2, std::nullopt, "冬日"}, {-2, std::nullopt, "冬日"}, {-10, 1, "无"}, {1, -1, "尽冬"},
      {3, 1, ""},     {0, 99, "无尽冬日"},
  };
  for (const auto& c : cases) EXPECT_EQ(cp_slice("无尽冬日", c.start, c.stop), c.want) << c.start;
  EXPECT_EQ(cp_len("无尽冬日ab"), 6);
  EXPECT_EQ(cp_len(""), 0);
  EXPECT_EQ(from_u32(to_u32("冬a😀")), "冬a😀");
  EXPECT_EQ(ascii_digits("体力１２３/١٦٠"), "体力123/160");
}

TEST(Text, DecodingGbkAndBrokenUtf8) {
  // "雷电模拟器" in GBK bytes.
  const std::string gbk = "\xC0\xD7\xB5\xE7\xC4\xA3\xC4\xE2\xC6\xF7";
  EXPECT_EQ(gbk_to_utf8(gbk), "雷电模拟器");
  EXPECT_EQ(gbk_to_utf8("abc,1"), "abc,1");
  EXPECT_EQ(decode_utf8_lossy("ok\xff!"), "ok\xEF\xBF\xBD!");
  EXPECT_EQ(decode_utf8_lossy("联盟"), "联盟");
  EXPECT_NE(gbk_to_utf8("\x81"), "");  // a lone lead byte becomes a replacement, not nothing
}

TEST(Text, ParseFloatReadsAnyLengthAsTheNumberItSpells) {
  const std::string ones = "1" + std::string(400, '0');
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const double inf = HUGE_VAL;
  struct Case {
    std::string in;
    std::optional<double> want;
  } cases[] = {
      {"0.02", 0.02},
      {" +0.5 ", 0.5},
      {"-1e-2", -0.01},
      {"2.5E3", 2500.0},
      {"2.5e+3", 2500.0},
      {"5.", 5.0},
      {".5", 0.5},
      {"１２.５", 12.5},
      {"1e-400", 0.0},
      {"4.9E-324", 4.9e-324},
      {"2.5e-310", 2.5e-310},
      {"1.7976931348623157E308", 1.7976931348623157e308},
      {"1E-400", 0.0},
      {"-1E-400", -0.0},
      {"1E400", inf},
      {"-1e+400", -inf},
      {ones, inf},
      {"-" + ones, -inf},
      {ones + "E-400", 1.0},
      {ones + "e-390", 1e10},
      {tiny, 0.0},
      {tiny + "E401", 1.0},
      {"0." + std::string(500, '3'), 1.0 / 3.0},
      {std::string(400, '0') + "7", 7.0},
      {"0" + std::string(400, '0'), 0.0},
      {"-1" + std::string(400, '0') + ".5", -inf},
      {ones + "x", std::nullopt},
      {"1e99999999999999999999", inf},
      {"1E-99999999999999999999", 0.0},
      {"inf", inf},
      {"-Infinity", -inf},
      {"+INF", inf},
      {"", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1E+", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {"0x10", std::nullopt},
      {"1,5", std::nullopt},
      {"1.5e3.2", std::nullopt},
      {"1 2", std::nullopt},
      {"wide", std::nullopt},
      {"infinit", std::nullopt},
      {"541.5", 541.5},
      {"-3", -3.0},
      {"1e3", 1000.0},
      {"12a", std::nullopt},
      {"+5", 5.0},
  };
  for (const auto& c : cases) {
    const std::optional<double> got = parse_float(c.in);
    EXPECT_EQ(got, c.want) << c.in.substr(0, 40);
    if (got && c.want) {
      EXPECT_EQ(std::signbit(*got), std::signbit(*c.want)) << c.in.substr(0, 40);
    }
  }
  for (const char* word : {"nan", "NaN", "-nan", " NAN "}) {
    const std::optional<double> got = parse_float(word);
    EXPECT_TRUE(got && std::isnan(*got)) << word;
  }
}

// Underscores stand only between two digits, in the whole part, the
// fraction and the exponent alike; digits of any script count by their
// value and spaces of any script are blanks around the number.
TEST(Text, ParseFloatTakesUnderscoresBetweenDigitsAndDigitsOfAnyScript) {
  struct Case {
    const char* in;
    std::optional<double> want;
  } cases[] = {
      {"1_0", 10.0},
      {"1_000", 1000.0},
      {" 1_000 ", 1000.0},
      {"-1_0", -10.0},
      {"1_0.5_0e1_0", 10.5e10},
      {"1_2.5", 12.5},
      {"0.2_5", 0.25},
      {"1e1_0", 1e10},
      {"1_2_3", 123.0},
      {"١_٠", 10.0},
      {"１２", 12.0},
      {"\u3000\u00a01.5\u2003", 1.5},
      {"\t\n\v\f\r7\r\n", 7.0},
      {"1__0", std::nullopt},
      {"_1", std::nullopt},
      {"1_", std::nullopt},
      {"-_1", std::nullopt},
      {"_", std::nullopt},
      {"1_.5", std::nullopt},
      {"1._5", std::nullopt},
      {"1_e5", std::nullopt},
      {"1e_5", std::nullopt},
      {"1e-_5", std::nullopt},
      {"in_f", std::nullopt},
      {"1 _0", std::nullopt},
      {" _1 ", std::nullopt},
      {"１２．５", std::nullopt},
      {"－5", std::nullopt},
      {"- 5", std::nullopt},
      {"\x1c"
       "5",
       std::nullopt},
      {"5\x1f", std::nullopt},
      {"1\u200b", std::nullopt},
      {"ok\xff", std::nullopt},
      {"²", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_float(c.in), c.want) << c.in;
  EXPECT_EQ(parse_float(std::string("1\0", 2)), std::nullopt);
}

TEST(Text, IsDecimalHoldsForDigitsOfAnyScriptOnly) {
  for (const char* yes : {"0", "325", "１２", "١٦٠", "０7"}) EXPECT_TRUE(is_decimal(yes)) << yes;
  for (const char* no : {"", " 1", "1 ", "+1", "-1", "1_0", "1.0", "²", "1a", "ok\xff"})
    EXPECT_FALSE(is_decimal(no)) << no;
}

TEST(Text, RoundHalfEven) {
  struct Case {
    double in;
    long long want;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-0.5, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(round_half_even_int(c.in), c.want) << c.in;
    EXPECT_EQ(round_half_even(c.in), static_cast<double>(c.want)) << c.in;
  }
}

TEST(Text, Utf16ForTheWin32Boundary) {
  EXPECT_EQ(to_u16("D:\\模拟器\\😀"), u"D:\\模拟器\\😀");
  EXPECT_EQ(from_u16(u"D:\\模拟器\\😀"), "D:\\模拟器\\😀");
  EXPECT_EQ(to_u16("bad\xff"), u"bad\uFFFD");
  const char16_t lone_lead[] = {u'a', 0xD83D, u'b', 0};
  EXPECT_EQ(from_u16(lone_lead), "a\uFFFDb");
  const char16_t lone_trail[] = {0xDE00, 0};
  EXPECT_EQ(from_u16(lone_trail), "\uFFFD");
  const char16_t cut_pair[] = {u'x', 0xD83D, 0};
  EXPECT_EQ(from_u16(cut_pair), "x\uFFFD");
  EXPECT_EQ(from_u16(std::u16string_view(u"a\0b", 3)), std::string("a\0b", 3));
}

TEST(Regex, BacktrackingOnHostileTextEndsAsNoMatchWhileLinearSearchesFinish) {
  const std::string digits(100000, '1');
  // Quadratic on a long digit run with no unit: stopped, reported as no match.
  EXPECT_FALSE(common::Regex(R"((\d+(?:\.\d+)?)\s*万)").search(digits));
  EXPECT_TRUE(common::Regex(R"((\d+(?:\.\d+)?)\s*万)").finditer(digits).empty());
  // A linear search over the same length still reaches a match at its end.
  auto far = common::Regex(R"((\d{3})万)").search(digits + "万");
  ASSERT_TRUE(far);
  EXPECT_EQ(far->start(), 99997);
  EXPECT_EQ(far->group(1), "111");
  // The same pattern on a short text is not cut off.
  EXPECT_EQ(common::Regex(R"((\d+(?:\.\d+)?)\s*万)").search("战力 123.5万")->group(1), "123.5");
}

TEST(Regex, OffsetsOfManyMatchesAreCountedInCodePoints) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "万1";
  const auto all = common::Regex(R"(\d)").finditer(text);
  ASSERT_EQ(all.size(), 20000u);
  EXPECT_EQ(all[0].start(), 1);
  EXPECT_EQ(all.back().start(), 39999);
  EXPECT_EQ(all.back().end(), 40000);
  const auto parts = common::Regex("1").split(text);
  EXPECT_EQ(parts.size(), 20001u);
  EXPECT_EQ(common::Regex(R"(万(\d))").sub("<\\1>", "a万1b万2"), "a<1>b<2>");
  // A group that starts before the match's own start (look-behind is not a
  // group, so use nested groups over several matches).
  const auto pairs = common::Regex(R"((万)(\d))").finditer("x万1万2");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].start(1), 3);
  EXPECT_EQ(pairs[1].start(2), 4);
}
