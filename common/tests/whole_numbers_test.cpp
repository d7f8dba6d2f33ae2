#include "common/whole_numbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <nlohmann/json.hpp>

namespace common {
namespace {

constexpr long long MOST = std::numeric_limits<long long>::max();
constexpr long long LEAST = std::numeric_limits<long long>::min();

// A whole number of any length is a number: past the range it is held at
// the nearer end, or written as the number it is; anything else is none, as
// with the plain reading.
TEST(WholeNumbers, AWholeNumberOfAnyLengthKeepsItsSign) {
  constexpr long long hi = MOST, lo = LEAST;
  const struct {
    const char* in;
    std::optional<long long> plain, saturated;
    std::optional<std::string> digits;
  } cases[] = {
      {"42", 42, 42, "42"},
      {" 42 ", 42, 42, "42"},
      {"-7", -7, -7, "-7"},
      {"+007", 7, 7, "7"},
      {"-000", 0, 0, "0"},
      {"000000000000000000000000042", 42, 42, "42"},
      {"9223372036854775807", hi, hi, "9223372036854775807"},
      {"-9223372036854775808", lo, lo, "-9223372036854775808"},
      {"9223372036854775808", std::nullopt, hi, "9223372036854775808"},
      {"-9223372036854775809", std::nullopt, lo, "-9223372036854775809"},
      {"99999999999999999999", std::nullopt, hi, "99999999999999999999"},
      {" +0099999999999999999999 ", std::nullopt, hi, "99999999999999999999"},
      {"-99999999999999999999", std::nullopt, lo, "-99999999999999999999"},
      {"1_000", 1000, 1000, "1000"},
      {"-1_0", -10, -10, "-10"},
      {"+0_07", 7, 7, "7"},
      {"9_223_372_036_854_775_808", std::nullopt, hi, "9223372036854775808"},
      {"４２", 42, 42, "42"},
      {"١_٠", 10, 10, "10"},
      {"\u3000１２\u00a0", 12, 12, "12"},
      {"1__0", std::nullopt, std::nullopt, std::nullopt},
      {"_1", std::nullopt, std::nullopt, std::nullopt},
      {"1_", std::nullopt, std::nullopt, std::nullopt},
      {"-_1", std::nullopt, std::nullopt, std::nullopt},
      {"1 0", std::nullopt, std::nullopt, std::nullopt},
      {"- 1", std::nullopt, std::nullopt, std::nullopt},
      {"1e30", std::nullopt, std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt, std::nullopt},
      {"12a", std::nullopt, std::nullopt, std::nullopt},
      {"1a", std::nullopt, std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"²", std::nullopt, std::nullopt, std::nullopt},
      {"\x1c"
       "1",
       std::nullopt, std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_int(c.in), c.plain) << c.in;
    EXPECT_EQ(parse_int_saturated(c.in), c.saturated) << c.in;
    EXPECT_EQ(whole_number_digits(c.in), c.digits) << c.in;
  }
}

TEST(WholeNumbers, AWholeNumberPastTheRangeIsItsBound) {
  using Json = nlohmann::json;
  EXPECT_EQ(json_int_saturated(Json(7)), 7);
  EXPECT_EQ(json_int_saturated(Json(" -7 ")), -7);
  EXPECT_EQ(json_int_saturated(Json::parse("18446744073709551615")), MOST);
  EXPECT_EQ(json_int_saturated(Json(1e30)), MOST);
  EXPECT_EQ(json_int_saturated(Json(-1e30)), LEAST);
  EXPECT_EQ(json_int_saturated(Json("99999999999999999999")), MOST);
  EXPECT_EQ(json_int_saturated(Json("-99999999999999999999")), LEAST);
  EXPECT_EQ(json_int_saturated(Json("+99999999999999999999")), MOST);
  // Still unreadable: no number, a fraction or exponent in text, a bare sign.
  EXPECT_EQ(json_int_saturated(Json("1e30")), std::nullopt);
  EXPECT_EQ(json_int_saturated(Json("3.5")), std::nullopt);
  EXPECT_EQ(json_int_saturated(Json("-")), std::nullopt);
  EXPECT_EQ(json_int_saturated(Json(std::numeric_limits<double>::infinity())), std::nullopt);
  EXPECT_EQ(json_int_saturated(Json::array()), std::nullopt);
}

// A stored integer as the record holds it: whole numbers, true and false,
// and a whole number past 64 bits, which the JSON library holds as a real;
// every other real (3.0 among them, and those below 2^64) is a fraction's kind.
TEST(WholeNumbers, AStoredIntegerIsAWholeNumberOfAnySizeOrTrueOrFalse) {
  using Json = nlohmann::ordered_json;
  const struct {
    Json v;
    std::optional<long long> integer;
    bool big;
    std::optional<std::string> digits;
    std::string text;
  } cases[] = {
      {Json(7), 7, false, "7", "7"},
      {Json(true), 1, false, "1", "True"},
      {Json(false), 0, false, "0", "False"},
      {Json::parse("18446744073709551615"), MOST, false, "18446744073709551615", "18446744073709551615"},
      {Json::parse("18446744073709551616"), MOST, true, "18446744073709551616", "18446744073709551616"},
      {Json::parse("-9223372036854775809"), LEAST, true, "-9223372036854775808", "-9223372036854775808"},
      {Json::parse("1" + std::string(30, '0')), MOST, true, "1000000000000000019884624838656",
       "1000000000000000019884624838656"},
      {Json(1e19), std::nullopt, false, "10000000000000000000", "1e+19"},
      {Json(3.0), std::nullopt, false, "3", "3.0"},
      {Json(-2.7), std::nullopt, false, "-2", "-2.7"},
      {Json(-0.5), std::nullopt, false, "0", "-0.5"},
      {Json("12"), std::nullopt, false, "12", "12"},
      {Json("123456789012345678901"), std::nullopt, false, "123456789012345678901", "123456789012345678901"},
      {Json("x"), std::nullopt, false, std::nullopt, "x"},
      {Json(), std::nullopt, false, std::nullopt, "None"},
      {Json::array({1}), std::nullopt, false, std::nullopt, "[1]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_stored_int(c.v), c.integer) << c.v.dump();
    EXPECT_EQ(json_big_whole(c.v), c.big) << c.v.dump();
    EXPECT_EQ(json_whole_digits(c.v), c.digits) << c.v.dump();
    EXPECT_EQ(stored_number_text(c.v), c.text) << c.v.dump();
  }
  EXPECT_EQ(whole_real_digits(-0.9), "0");
  EXPECT_EQ(whole_real_digits(1e300).size(), 301u);
}

TEST(WholeNumbers, ASumHeldAtTheEndsOfTheRange) {
  EXPECT_EQ(plus_held(2, 3), 5);
  EXPECT_EQ(plus_held(MOST, 1), MOST);
  EXPECT_EQ(plus_held(MOST, MOST), MOST);
  EXPECT_EQ(plus_held(MOST - 1, 1), MOST);
  EXPECT_EQ(plus_held(LEAST, -1), LEAST);
  EXPECT_EQ(plus_held(MOST, LEAST), -1);
}

}  // namespace
}  // namespace common
