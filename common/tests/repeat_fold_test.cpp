#include "common/repeat_fold.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(RepeatFold, ARepeatIsSaidOnceAndItsCountComesWithTheNextLine) {
  RepeatFold fold(600);
  const std::string t = "后台高速截图不可用，已切换备用截图模式";
  EXPECT_EQ(fold.pass("窗口1", t, 0), t);
  EXPECT_EQ(fold.pass("窗口1", t, 100), std::nullopt);
  EXPECT_EQ(fold.pass("窗口1", t, 599), std::nullopt);
  // Another window and another text are their own.
  EXPECT_EQ(fold.pass("窗口2", t, 100), t);
  EXPECT_EQ(fold.pass("窗口1", "别的", 100), "别的");
  EXPECT_EQ(fold.pass("窗口1", t, 600), t + "（此前又出现 2 次）");
  EXPECT_EQ(fold.pass("窗口1", t, 1300), t);
  // A clock set back does not hold a line for ever.
  EXPECT_EQ(fold.pass("窗口1", t, 10), t);
}

}  // namespace
}  // namespace common
