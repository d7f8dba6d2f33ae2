#include "common/whole_numbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace common {
namespace {

constexpr long long MOST = std::numeric_limits<long long>::max();
constexpr long long LEAST = std::numeric_limits<long long>::min();

// Digits past the range are the largest count; anything but digits is none.
TEST(WholeNumbers, ACountTooLongIsTheLargestCount) {
  EXPECT_EQ(parse_count("42"), 42);
  EXPECT_EQ(parse_count("４２"), 42);
  EXPECT_EQ(parse_count("9223372036854775807"), MOST);
  EXPECT_EQ(parse_count("9223372036854775808"), MOST);
  EXPECT_EQ(parse_count("99999999999999999999999999"), MOST);
  EXPECT_EQ(parse_count("000000000000000000000000042"), 42);
  EXPECT_EQ(parse_count(""), std::nullopt);
  EXPECT_EQ(parse_count("-1"), std::nullopt);
  EXPECT_EQ(parse_count("1a"), std::nullopt);
}

// A whole number of any length is a number: past the range it is held at
// the nearer end, or written as the number it is; anything else is none, as
// with the plain reading.
TEST(WholeNumbers, ASignedIntegerPastTheRangeKeepsItsSign) {
  constexpr long long hi = MOST, lo = LEAST;
  const struct {
    const char* in;
    std::optional<long long> plain, saturated;
    std::optional<std::string> digits;
  } cases[] = {
      {" 42 ", 42, 42, "42"},
      {"-7", -7, -7, "-7"},
      {"+007", 7, 7, "7"},
      {"-000", 0, 0, "0"},
      {"9223372036854775807", hi, hi, "9223372036854775807"},
      {"9223372036854775808", std::nullopt, hi, "9223372036854775808"},
      {"99999999999999999999", std::nullopt, hi, "99999999999999999999"},
      {" +0099999999999999999999 ", std::nullopt, hi, "99999999999999999999"},
      {"-99999999999999999999", std::nullopt, lo, "-99999999999999999999"},
      {"1e30", std::nullopt, std::nullopt, std::nullopt},
      {"12a", std::nullopt, std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_signed_int(c.in), c.plain) << c.in;
    EXPECT_EQ(parse_signed_int_saturated(c.in), c.saturated) << c.in;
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
