// A window keeps the number it was first given, whichever page asks.
#include "ui_kit/window_numbers.h"

#include <gtest/gtest.h>

#include <QObject>

namespace ui_kit {
namespace {

TEST(WindowNumbers, AWindowKeepsItsFirstNumberAndTheLabelHasTwoDigitsAtLeast) {
  WindowNumbers numbers;
  EXPECT_EQ(numbers.number(5002), 1);
  EXPECT_EQ(numbers.number(5001), 2);
  // A second page asks in its own order: the same numbers.
  EXPECT_EQ(numbers.number(5001), 2);
  EXPECT_EQ(numbers.number(5002), 1);
  EXPECT_EQ(numbers.number(7), 3);
  EXPECT_EQ(window_label(1), "窗口 01");
  EXPECT_EQ(window_label(12), "窗口 12");
  EXPECT_EQ(window_label(100), "窗口 100");
}

TEST(WindowNumbers, EveryObjectUnderTheOwnerFindsItsNumbering) {
  QObject owner, page(&owner), other;
  auto* row = new QObject(&page);
  EXPECT_EQ(window_numbers_near(row), nullptr);
  WindowNumbers& shared = share_window_numbers(owner);
  EXPECT_EQ(&share_window_numbers(owner), &shared);
  EXPECT_EQ(window_numbers_near(row), &shared);
  EXPECT_EQ(window_numbers_near(&owner), &shared);
  EXPECT_EQ(window_numbers_near(&other), nullptr);
}

}  // namespace
}  // namespace ui_kit
