#include "titan_muster/march_queue.h"

#include <gtest/gtest.h>

namespace {

using common::OcrLines;
using titan_muster::QueueReading;

QueueReading ok(int used, int total) { return {used, total, "ok"}; }
const QueueReading NONE{0, std::nullopt, "none"};
const QueueReading UNKNOWN{std::nullopt, std::nullopt, "unknown"};

TEST(MapViewTest, ToggleWordDecides) {
  EXPECT_TRUE(titan_muster::is_map_view(OcrLines{{"城镇", 0.9, 0.95}}));
  EXPECT_FALSE(titan_muster::is_map_view(OcrLines{{"野外", 0.9, 0.95}}));
  EXPECT_FALSE(titan_muster::is_map_view(OcrLines{{"城镇", 0.9, 0.95}, {"野外", 0.8, 0.9}}));
  EXPECT_TRUE(titan_muster::is_map_view(OcrLines{{"城镇", 0.75, 0.86}}));  // edges count
  EXPECT_FALSE(titan_muster::is_map_view(OcrLines{{"城镇", 0.74, 0.95}}));
  EXPECT_FALSE(titan_muster::is_map_view(OcrLines{}));
  EXPECT_TRUE(titan_muster::is_town_view(OcrLines{{"野外", 0.9, 0.95}}));
}

TEST(ReadQueueTest, Table) {
  struct Case {
    const char* what;
    OcrLines lines;
    QueueReading want;
  };
  const std::vector<Case> cases = {
      {"label and figure on one line", {{"行军2/5", 0.1, 0.3}}, ok(2, 5)},
      {"figure on the next line", {{"行军", 0.1, 0.3}, {"3/3", 0.1, 0.32}}, ok(3, 3)},
      {"figure too far below", {{"行军", 0.1, 0.3}, {"3/3", 0.1, 0.331}}, UNKNOWN},
      // 0.15 - 0.12 is exactly the tolerance in floating point.
      {"figure exactly at the tolerance", {{"行军", 0.1, 0.12}, {"3/3", 0.1, 0.15}}, ok(3, 3)},
      {"bar and backslash", {{"1 | 4", 0.1, 0.3}}, ok(1, 4)},
      {"backslash", {{"2 \\ 4", 0.1, 0.3}}, ok(2, 4)},
      {"zero used", {{"0/4", 0.1, 0.3}}, ok(0, 4)},
      {"full-width digits", {{"行军２/５", 0.1, 0.3}}, ok(2, 5)},
      {"bad total with head", {{"行军", 0.1, 0.3}, {"3/11", 0.1, 0.3}}, UNKNOWN},
      {"bad figure without head", {{"5/4", 0.1, 0.3}}, NONE},
      {"first match decides the text", {{"9/3 1/3", 0.1, 0.3}}, NONE},
      {"nothing", {{"联盟", 0.5, 0.5}}, NONE},
      {"smallest used wins without head", {{"1/4", 0.1, 0.3}, {"0/3", 0.1, 0.4}}, ok(0, 3)},
      {"equal distance: smaller used", {{"行军", 0.1, 0.3}, {"3/5", 0.2, 0.31}, {"2/5", 0.3, 0.29}}, ok(2, 5)},
      {"outside band", {{"1/4", 0.43, 0.3}, {"行军", 0.43, 0.3}}, NONE},
      {"sidebar open", {{"城镇", 0.1, 0.21}, {"野外", 0.3, 0.21}, {"行军2/5", 0.1, 0.3}}, UNKNOWN},
      {"town view", {{"野外", 0.9, 0.95}, {"行军2/5", 0.1, 0.3}}, UNKNOWN},
      {"map view", {{"城镇", 0.9, 0.95}, {"行军2/5", 0.1, 0.3}}, ok(2, 5)},
  };
  for (const auto& c : cases) EXPECT_EQ(titan_muster::read_queue(c.lines), c.want) << c.what;
}

}  // namespace
