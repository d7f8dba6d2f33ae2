#include "common/json_values.h"

#include "common/json_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <nlohmann/json.hpp>

namespace {

TEST(JsonInt, WholeNumbersInRangeAndNothingElse) {
  struct Case {
    const char* json;
    std::optional<long long> want;
  };
  const Case cases[] = {
      {"9223372036854775807", 9223372036854775807LL},
      {"9223372036854775808", std::nullopt},  // one past the signed range
      {"18446744073709551615", std::nullopt},
      {"-9223372036854775808", std::numeric_limits<long long>::min()},
      {"-1", -1},
      {"0", 0},
      {"4660", 4660},
      {"2.9", 2},
      {"-2.9", -2},
      {"1e300", std::nullopt},
      {"9.2e18", 9200000000000000000LL},
      {"9223372036854775808.0", std::nullopt},
      {"-9223372036854775808.0", std::numeric_limits<long long>::min()},
      {"\"1_000\"", 1000},
      {"\"１２\"", 12},
      {"\"1__0\"", std::nullopt},
      {"\"1.0\"", std::nullopt},
      {"true", 1},
      {"false", 0},
      {"\" 42 \"", 42},
      {"\"-7\"", -7},
      {"\"9223372036854775808\"", std::nullopt},
      {"\"4x\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::json_int(nlohmann::json::parse(c.json)), c.want) << c.json;
    EXPECT_EQ(common::json_int(nlohmann::ordered_json::parse(c.json)), c.want) << c.json;
  }
}

TEST(JsonFloat, NumbersTrueAndFalseAndNumberText) {
  struct Case {
    const char* json;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"2.5", 2.5},
      {"-4", -4.0},
      {"18446744073709551615", 18446744073709551615.0},
      {"true", 1.0},
      {"false", 0.0},
      {"\" 1_0.5 \"", 10.5},
      {"\"-inf\"", -HUGE_VAL},
      {"\"1E400\"", HUGE_VAL},
      {"\"１２\"", 12.0},
      {"\"1__0\"", std::nullopt},
      {"\"true\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::json_float(nlohmann::json::parse(c.json)), c.want) << c.json;
    EXPECT_EQ(common::json_float(nlohmann::ordered_json::parse(c.json)), c.want) << c.json;
  }
  const std::optional<double> nan = common::json_float(nlohmann::json("nan"));
  EXPECT_TRUE(nan && std::isnan(*nan));
}

TEST(JsonTruthy, EmptyAndZeroAreUnset) {
  struct Case {
    const char* json;
    bool want;
  };
  const Case cases[] = {
      {"null", false},     {"false", false},
      {"0", false},        {"0.0", false},
      {"\"\"", false},     {"[]", false},
      {"{}", false},       {"true", true},
      {"-1", true},        {"0.5", true},
      {"\"0\"", true},     {"[0]", true},
      {"{\"a\":0}", true}, {"18446744073709551615", true},
  };
  for (const auto& c : cases) EXPECT_EQ(common::json_truthy(nlohmann::json::parse(c.json)), c.want) << c.json;
}

// Members set as `object[key] = value` sets them: a new key last, a known
// one in its place; also for an object that was none, and for both kinds.
TEST(MemberWriter, SetsMembersAsTheIndexOperatorDoes) {
  nlohmann::ordered_json into = nlohmann::ordered_json::parse(R"({"b": 1, "a": 2})");
  const nlohmann::ordered_json from = nlohmann::ordered_json::parse(R"({"c": 3, "a": [4], "d": null})");
  nlohmann::ordered_json want = into;
  for (auto it = from.begin(); it != from.end(); ++it) want[it.key()] = it.value();
  common::update_members(into, from);
  EXPECT_EQ(into.dump(), want.dump());
  EXPECT_EQ(into.dump(), R"({"b":1,"a":[4],"c":3,"d":null})");
  nlohmann::ordered_json none;
  {
    common::MemberWriter<nlohmann::ordered_json> w(none);
    w["x"] = 1;
    w["y"] = 2;
    w["x"] = 3;
    EXPECT_TRUE(w.contains("y"));
    EXPECT_FALSE(w.contains("z"));
  }
  EXPECT_EQ(none.dump(), R"({"x":3,"y":2})");
  nlohmann::json sorted = {{"b", 1}};
  common::update_members(sorted, nlohmann::json{{"a", 2}, {"b", 3}});
  EXPECT_EQ(sorted.dump(), R"({"a":2,"b":3})");
  // A hundred thousand members, in their order.
  nlohmann::ordered_json many = nlohmann::ordered_json::object(), copy = nlohmann::ordered_json::object();
  for (int i = 0; i < 100000; ++i)
    many.get_ref<nlohmann::ordered_json::object_t&>().emplace_back("k" + std::to_string(i), i);
  common::update_members(copy, many);
  EXPECT_EQ(copy, many);
  EXPECT_EQ(std::prev(copy.end()).key(), "k99999");
}

TEST(NumberOf, OnlyANumberAtTheKeyOfAnObject) {
  const nlohmann::json obj = nlohmann::json::parse(R"({"a": 2.5, "b": "3", "c": null, "d": true, "e": -4})");
  EXPECT_EQ(common::number_of(obj, "a"), 2.5);
  EXPECT_EQ(common::number_of(obj, "e"), -4.0);
  for (const char* key : {"b", "c", "d", "missing"}) EXPECT_EQ(common::number_of(obj, key), std::nullopt) << key;
  EXPECT_EQ(common::number_of(nlohmann::json::array({1}), "a"), std::nullopt);
  EXPECT_EQ(common::number_of(nlohmann::json(), "a"), std::nullopt);
}

}  // namespace

TEST(PythonText, StoredValuesSpelledAsPythonSpellsThem) {
  struct Case {
    const char* json;
    const char* want;
  };
  const Case cases[] = {
      {R"("abc")", "abc"},
      {R"("it's")", "it's"},
      {R"("")", ""},
      {"null", "None"},
      {"true", "True"},
      {"false", "False"},
      {"0", "0"},
      {"-12", "-12"},
      {"18446744073709551615", "18446744073709551615"},
      {"1.0", "1.0"},
      {"1.5", "1.5"},
      {"-0.0", "-0.0"},
      {"1e15", "1000000000000000.0"},
      {"1e16", "1e+16"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"1e300", "1e+300"},
      {"123456789.123", "123456789.123"},
      {"0.1", "0.1"},
      {"[]", "[]"},
      {"{}", "{}"},
      {R"(["a", 1, 2.0, true, null, "it's", "say \"hi\"", "both ' \"", "back\\slash", "tab\tnl\nret\r"])",
       R"(['a', 1, 2.0, True, None, "it's", 'say "hi"', 'both \' "', 'back\\slash', 'tab\tnl\nret\r'])"},
      {R"({"k": [], "b": {"x": false}, "名": "值"})", "{'k': [], 'b': {'x': False}, '名': '值'}"},
      {R"(["a\u3000b\u00adc\u007f\u0001\u200b😀", "\u2028"])", R"(['a\u3000b\xadc\x7f\x01\u200b😀', '\u2028'])"},
      {R"([[["deep"]]])", "[[['deep']]]"},
  };
  for (const auto& c : cases) {
    // Python keeps a map's keys in the order they were read, as ordered_json does.
    EXPECT_EQ(common::python_text(nlohmann::ordered_json::parse(c.json)), c.want) << c.json;
    const auto plain = nlohmann::json::parse(c.json);
    if (!plain.is_object() || plain.size() < 2) {
      EXPECT_EQ(common::python_text(plain), c.want) << c.json;
    }
  }
}

TEST(PythonText, RealNumbersOutsideJson) {
  EXPECT_EQ(common::python_float_text(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(common::python_float_text(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(common::python_float_text(-std::nan("")), "nan");
  EXPECT_EQ(common::python_float_text(9223372036854775808.0), "9.223372036854776e+18");
  EXPECT_EQ(common::python_float_text(5e-324), "5e-324");
  EXPECT_EQ(common::python_float_text(9999999999999998.0), "9999999999999998.0");
}

// Each expected text is what Python 3 prints for the same value.
TEST(PythonText, RealNumbersAcrossMagnitudes) {
  const std::pair<double, const char*> cases[] = {
      {1e-5, "1e-05"},
      {1e-4, "0.0001"},
      {0.0001234, "0.0001234"},
      {1e-7, "1e-07"},
      {2.5e-5, "2.5e-05"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.7, "1234567890123456.8"},
      {1e16, "1e+16"},
      {1e21, "1e+21"},
      {1e22, "1e+22"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {9007199254740993.0, "9007199254740992.0"},
      {9007199254740994.0, "9007199254740994.0"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {-0.0, "-0.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100.0, "100.0"},
      {-2.5, "-2.5"},
  };
  for (const auto& [v, want] : cases) {
    EXPECT_EQ(common::python_float_text(v), want) << want;
    EXPECT_EQ(common::python_text(nlohmann::json(v)), want) << want;
    EXPECT_EQ(common::python_text(nlohmann::json::array({v})), std::string("[") + want + "]") << want;
  }
}

TEST(PythonText, WholeNumbersAtTheEdgesOfTheirRange) {
  EXPECT_EQ(common::python_text(nlohmann::json(std::numeric_limits<long long>::min())), "-9223372036854775808");
  EXPECT_EQ(common::python_text(nlohmann::json(std::numeric_limits<long long>::max())), "9223372036854775807");
  EXPECT_EQ(common::python_text(nlohmann::json(std::numeric_limits<unsigned long long>::max())),
            "18446744073709551615");
  EXPECT_EQ(common::python_text(nlohmann::json::parse("[-0, 7]")), "[0, 7]");
}

TEST(PythonText, TextsInsideListsQuotedAsReprQuotesThem) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"a\"b", R"('a"b')"},
      {"a'b", R"("a'b")"},
      {"a'\"b", R"('a\'"b')"},
      {"\\", R"('\\')"},
      {"\x01\x1f\x7f\u0080\u009f", R"('\x01\x1f\x7f\x80\x9f')"},
      {"\u00a0\u00ad\u2028\u2029\u3000\ufeff\ue000\U000f0000", R"('\xa0\xad\u2028\u2029\u3000\ufeff\ue000\U000f0000')"},
      {"\u0378", R"('\u0378')"},
      {"😀é\u0301 ", "'😀é\u0301 '"},
      {"\u200b\u200d", R"('\u200b\u200d')"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::python_repr(c.text), c.want) << c.text;
    EXPECT_EQ(common::python_text(nlohmann::json::array({c.text})), std::string("[") + c.want + "]") << c.text;
    EXPECT_EQ(common::python_text(nlohmann::json(c.text)), c.text) << "a text alone is itself";
  }
  // A NUL inside a text.
  EXPECT_EQ(common::python_repr(std::string("a\0b", 3)), R"('a\x00b')");
}

TEST(PythonText, MapsKeepTheOrderTheyWereReadIn) {
  const auto v = nlohmann::ordered_json::parse(R"({"z": 1, "a": [1.5, {"m": null, "b": "it's"}], "k": {}})");
  EXPECT_EQ(common::python_text(v), R"({'z': 1, 'a': [1.5, {'m': None, 'b': "it's"}], 'k': {}})");
  EXPECT_EQ(common::python_text(nlohmann::ordered_json::parse(R"({"it's": "x"})")), R"({"it's": 'x'})");
}

TEST(PythonText, BytesThatAreNoUtf8DoNotBreakTheText) {
  // Only a value built in code can hold them; each text still comes back whole or quoted.
  const std::string bad = "a\xff\xc3";
  EXPECT_EQ(common::python_text(nlohmann::json(bad)), bad);
  const std::string quoted = common::python_text(nlohmann::json::array({bad}));
  EXPECT_EQ(quoted.front(), '[');
  EXPECT_EQ(quoted.back(), ']');
}
// A file is refused past JSON_MAX_DEPTH, so that is the deepest value a
// stored file hands over; nlohmann's own dump recurses the same way.
TEST(PythonText, TheDeepestValueAFileCanHoldIsSpelledWhole) {
  const int n = common::JSON_MAX_DEPTH;
  const std::string text = std::string(n, '[') + "1" + std::string(n, ']');
  const auto v = common::parse_json<nlohmann::ordered_json>(text);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(common::python_text(*v), text);
  const std::string deeper = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(common::parse_json<nlohmann::ordered_json>(deeper).has_value());
}
