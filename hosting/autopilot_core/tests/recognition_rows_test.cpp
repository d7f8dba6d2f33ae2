#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "autopilot/recognition.h"
#include "deep_json.h"

namespace autopilot {
namespace {

using nlohmann::json;

TEST(AsRows, NoLinesGiveNoRows) {
  EXPECT_TRUE(_as_rows(std::optional<common::OcrLines>{}).empty());
  EXPECT_TRUE(_as_rows(common::OcrLines{}).empty());
  EXPECT_TRUE(_as_rows(json(nullptr)).empty());
  EXPECT_TRUE(_as_rows(json::array()).empty());
}

TEST(AsRows, RowsComeBackEqualInOrderUnfiltered) {
  common::OcrLines lines = {{"城镇", 0.168, 0.211}, {"", 0.5, 0.5}, {"野外", 1.3, -0.2}};
  OcrRows rows = _as_rows(lines);
  EXPECT_EQ(rows, lines);
  EXPECT_EQ(_as_rows(rows), lines);
  EXPECT_NE(rows.data(), lines.data());
}

TEST(AsRows, JsonTriplesAreConverted) {
  OcrRows rows = _as_rows(json::parse(R"([["进入游戏", 1, "0.5"], [12, " 0.25 ", 0.75], ["", 1.3, "+1e-1"]])"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (OcrRow{"进入游戏", 1.0, 0.5}));
  EXPECT_EQ(rows[1], (OcrRow{"12", 0.25, 0.75}));
  EXPECT_EQ(rows[2], (OcrRow{"", 1.3, 0.1}));
  // True and false are the numbers 1 and 0.
  EXPECT_EQ(_as_rows(json::parse(R"([["城镇", true, false]])"))[0], (OcrRow{"城镇", 1.0, 0.0}));
  // A text of another kind in its ordinary text form.
  const struct {
    const char* value;
    const char* text;
  } texts[] = {{"null", "None"},
               {"true", "True"},
               {"false", "False"},
               {"2.0", "2.0"},
               {"1e15", "1000000000000000.0"},
               {"0.0001", "0.0001"},
               {R"(["a", 1])", "['a', 1]"},
               {R"({"k": null})", "{'k': None}"}};
  for (const auto& c : texts)
    EXPECT_EQ(_as_rows(json::parse(std::string("[[") + c.value + ", 0, 0]]"))[0].text, c.text) << c.value;
}

TEST(AsRows, ACoordinateTextOfAnyLengthIsTheNumberItSpells) {
  const std::string zeros(400, '0');
  const std::pair<std::string, double> cases[] = {
      {"2.5E-1", 0.25},    {"1E-400", 0.0},           {"0." + zeros + "1", 0.0}, {"5" + zeros + "E-401", 0.5},
      {"1E400", HUGE_VAL}, {"-1" + zeros, -HUGE_VAL}, {"INF", HUGE_VAL},         {"1_0", 10.0},
      {"0.2_5", 0.25},     {"\u3000０.５", 0.5},
  };
  for (const auto& [text, want] : cases)
    EXPECT_EQ(_as_rows(json::array({json::array({"城镇", text, 0.5})}))[0].x, want) << text.substr(0, 30);
  for (const char* junk : {"0x1", "1e", "+-1", "1__0", "_1", "1_"})
    EXPECT_THROW(_as_rows(json::array({json::array({"城镇", 0.5, junk})})), std::invalid_argument) << junk;
}

TEST(AsRows, MalformedJsonLinesFail) {
  const char* bad[] = {
      R"([["城镇", 0.1]])",     R"([["城镇", 0.1, 0.2, 0.3]])", R"([["城镇", 0.1, "abc"]])",
      R"([["城镇", 0.1, ""]])", R"([["城镇", null, 0.2]])",     R"([{"text": "城镇"}])",
      R"({"text": "城镇"})",    R"([["城镇", "0.1x", 0.2]])",
  };
  for (const char* text : bad) EXPECT_THROW(_as_rows(json::parse(text)), std::invalid_argument) << text;
}

TEST(AsRows, LinesNestedPastTheLimitFailWithoutDumpingThem) {
  json bad_line = json::array();
  bad_line.push_back(test::nested_arrays(200000));
  EXPECT_THROW(_as_rows(bad_line), std::invalid_argument);
  json bad_text = json::array();
  bad_text.push_back(json::array());
  bad_text[0].push_back(test::nested_arrays(200000));
  bad_text[0].push_back(0.5);
  bad_text[0].push_back(0.5);
  EXPECT_THROW(_as_rows(bad_text), std::invalid_argument);
  // A text that is no string but nests within the limit takes its JSON text.
  EXPECT_EQ(_as_rows(json::array({json::array({test::nested_arrays(3), 0.5, 0.5})}))[0].text, "[[[1]]]");
}

}  // namespace
}  // namespace autopilot
