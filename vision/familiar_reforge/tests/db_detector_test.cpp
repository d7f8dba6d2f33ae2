#include <gtest/gtest.h>

#include "../src/db_detector.h"

namespace familiar_reforge {
namespace {

TextBox box(float x, float y, float w, float h, float tilt = 0.0F) {
  TextBox b;
  b.corners = {{{x, y}, {x + w, y + tilt}, {x + w, y + h + tilt}, {x, y + h}}};
  b.score = 0.9F;
  return b;
}

TEST(JoinRowBoxes, BoxesOfOneRowCloserThanHalfTheirHeightBecomeOne) {
  struct Case {
    const char* what;
    std::vector<TextBox> boxes;
    std::size_t left;
  };
  const Case cases[] = {
      {"gap a third of the height", {box(10, 10, 100, 30), box(120, 10, 80, 30)}, 1},
      {"gap just under half", {box(10, 10, 100, 30), box(124, 10, 80, 30)}, 1},
      {"gap just over half", {box(10, 10, 100, 30), box(126, 10, 80, 30)}, 2},
      {"overlapping", {box(10, 10, 100, 30), box(90, 12, 80, 30)}, 1},
      {"next row", {box(10, 10, 100, 30), box(120, 35, 80, 30)}, 2},
      {"twice as tall", {box(10, 10, 100, 20), box(115, 0, 80, 40)}, 2},
      {"tilted", {box(10, 10, 100, 30), box(115, 10, 80, 30, 10)}, 2},
      {"a chain of three", {box(10, 10, 60, 30), box(80, 10, 60, 30), box(150, 11, 60, 30)}, 1},
      {"right one listed first", {box(120, 10, 80, 30), box(10, 10, 100, 30)}, 1},
  };
  for (const Case& c : cases) {
    std::vector<TextBox> boxes = c.boxes;
    join_row_boxes(boxes);
    EXPECT_EQ(boxes.size(), c.left) << c.what;
  }
}

TEST(JoinRowBoxes, TheJoinedBoxHoldsBothAndKeepsTheLowerScore) {
  std::vector<TextBox> boxes = {box(10, 12, 100, 30), box(120, 10, 80, 30)};
  boxes[1].score = 0.7F;
  join_row_boxes(boxes);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FLOAT_EQ(boxes[0].corners[0].x, 10);
  EXPECT_FLOAT_EQ(boxes[0].corners[0].y, 10);
  EXPECT_FLOAT_EQ(boxes[0].corners[2].x, 200);
  EXPECT_FLOAT_EQ(boxes[0].corners[2].y, 42);
  EXPECT_FLOAT_EQ(boxes[0].score, 0.7F);
}

TEST(JoinRowBoxes, AFrameOfScatteredSpecksStaysCheapAndApart) {
  std::vector<TextBox> boxes;
  for (int i = 0; i < 1000; ++i)
    boxes.push_back(box(static_cast<float>(i % 40) * 30, static_cast<float>(i / 40) * 30, 8, 8));
  join_row_boxes(boxes);
  EXPECT_EQ(boxes.size(), 1000u);
}

}  // namespace
}  // namespace familiar_reforge
