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

}  // namespace
}  // namespace common
