#include "autopilot/queue_item.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/json_parse.h"
#include "deep_json.h"
#include "queue_test_print.h"

namespace {

using autopilot::PageTag;
using autopilot::QueueItem;
using autopilot::test::nested_arrays;
using nlohmann::json;

QueueItem read(const json& j) { return j.get<QueueItem>(); }

TEST(QueueItemJsonTest, PageIsAWholeNumberWithinIntOrAbsent) {
  struct Case {
    const char* stored;
    std::optional<PageTag> page;
  } cases[] = {
      {"3", PageTag::number(3)},
      {"3.0", PageTag::number(3)},
      {"-1", PageTag::number(-1)},
      {"2147483647", PageTag::number(2147483647)},
      {"-2147483648", PageTag::number(-2147483648)},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"4294967297", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"1e20", std::nullopt},
      {"-1e20", std::nullopt},
      {"2.9", std::nullopt},
      {"-0.5", std::nullopt},
      {R"(["daily", 2])", PageTag::pair("daily", 2)},
      {R"(["daily", 2.0])", PageTag::pair("daily", 2)},
      {R"(["t", 4294967297])", std::nullopt},
      {R"(["t", 2.9])", std::nullopt},
      {R"(["t", 1e20])", std::nullopt},
      {R"(["t", -2147483649])", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto doc = common::parse_json(std::string(R"({"name":"兵营","_page":)") + c.stored + "}");
    ASSERT_TRUE(doc) << c.stored;
    EXPECT_EQ(read(*doc)._page, c.page) << c.stored;
  }
  for (double odd : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_FALSE(read(json{{"name", "兵营"}, {"_page", odd}})._page.has_value()) << odd;
    EXPECT_FALSE(read(json{{"name", "兵营"}, {"_page", {"t", odd}}})._page.has_value()) << odd;
  }
}

TEST(QueueItemJsonTest, BarePageTagRefusesANumberItCannotHold) {
  EXPECT_EQ(json(4).get<PageTag>(), PageTag::number(4));
  for (const json& bad : {json(1e20), json(2.9), json::array({"t", 4294967297LL})})
    EXPECT_THROW(bad.get<PageTag>(), json::out_of_range) << bad.dump();
  EXPECT_THROW(json("3").get<PageTag>(), json::type_error);
}

TEST(QueueItemJsonTest, UnknownValueNestedPastTheLimitIsRefused) {
  json at_limit = {{"name", "兵营"}, {"note", nested_arrays(common::JSON_MAX_DEPTH)}};
  EXPECT_EQ(read(at_limit).extra["note"], at_limit["note"]);

  json over = {{"name", "兵营"}, {"note", nested_arrays(common::JSON_MAX_DEPTH + 1)}};
  EXPECT_THROW(read(over), json::type_error);
  // Deep enough to overflow the stack of a recursive copy.
  json far = {{"name", "兵营"}};
  far["note"] = nested_arrays(200000);
  EXPECT_THROW(read(far), json::type_error);
}

}  // namespace
