#include "side_chores/value_event.h"

#include <gtest/gtest.h>

namespace side_chores {
namespace {

using common::FracPoint;
using common::OcrLines;

TEST(ValueEventEntry, WholeCutShortAndJoinedLabels) {
  struct Case {
    OcrLines rows;
    bool merged;
    std::optional<FracPoint> want;
  };
  const std::vector<Case> cases = {
      {{{"超值活动", 0.93, 0.2}}, false, FracPoint{0.93, 0.2}},
      {{{"超置活动", 0.93, 0.2}}, false, FracPoint{0.93, 0.2}},
      {{{"超值活动", 0.68, 0.2}}, true, std::nullopt},
      {{{"超值活动", 0.93, 0.38}}, true, std::nullopt},
      {{{"超值动", 0.9, 0.2}}, false, FracPoint{0.9, 0.2}},
      {{{"超活值", 0.9, 0.2}}, false, FracPoint{0.9, 0.2}},
      {{{"值活动", 0.9, 0.2}}, true, std::nullopt},
      {{{"超值活动", 0.9, 0.2}, {"超值活动", 0.9, 0.3}}, true, std::nullopt},
      {{{"每日特惠超值活动", 0.80, 0.25}}, false, std::nullopt},
      {{{"每日特惠超值活动", 0.80, 0.25}}, true, FracPoint{0.924, 0.25}},
      {{{"每日特惠超值活动", 0.90, 0.25}}, true, FracPoint{0.90, 0.25}},
      {{{"每日特惠超值活动", 0.885, 0.25}}, true, FracPoint{0.885, 0.25}},
      {{{"超值活动每日特惠", 0.80, 0.25}}, true, FracPoint{0.80, 0.25}},
      {{{"限时超直话礼包", 0.80, 0.25}}, true, FracPoint{0.924, 0.25}},
      {{{"限时超直礼话包", 0.80, 0.25}}, true, std::nullopt},
      {{{"礼包商店", 0.9, 0.2}}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = find_value_event_entry(c.rows, c.merged);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.rows[0].text << " " << c.rows[0].x;
    if (got) {
      EXPECT_DOUBLE_EQ(got->x, c.want->x) << c.rows[0].text;
      EXPECT_DOUBLE_EQ(got->y, c.want->y);
    }
  }
}

TEST(ValueEventPage, EventTitleNeedsThePageTitle) {
  const OcrLines page = {{"超值活动", 0.2, 0.03}, {"银行", 0.1, 0.18}};
  EXPECT_TRUE(event_title(page, "银行"));
  EXPECT_FALSE(event_title(OcrLines{{"银行", 0.1, 0.18}}, "银行"));
  EXPECT_FALSE(event_title(OcrLines{{"超值活动", 0.2, 0.03}, {"银行存款", 0.1, 0.18}}, "银行"));
}

TEST(ValueEventTab, ExactOrSlightlyLongerLabelInTheBar) {
  EXPECT_EQ(find_event_tab({{"银行", 0.5, 0.1}}, "银行"), (FracPoint{0.5, 0.1}));
  EXPECT_TRUE(find_event_tab({{"银行福利多", 0.5, 0.1}}, "银行"));
  EXPECT_FALSE(find_event_tab({{"银行福利多多", 0.5, 0.1}}, "银行"));
  EXPECT_FALSE(find_event_tab({{"银行福", 0.5, 0.1}, {"银行礼", 0.7, 0.1}}, "银行"));
  EXPECT_FALSE(find_event_tab({{"银行", 0.04, 0.1}}, "银行"));
  EXPECT_FALSE(find_event_tab({{"银行", 0.5, 0.155}}, "银行"));
}

TEST(ValueEventStrip, EnlargedStripMapsBackToThePicture) {
  const auto lines = strip_to_picture({{"超值活动", 0.5, 0.5}}, ENTRY_STRIPS[0]);
  EXPECT_NEAR(lines[0].x, 370.5 / 403, 1e-9);
  EXPECT_NEAR(lines[0].y, 172.5 / 716, 1e-9);
}

}  // namespace
}  // namespace side_chores
