#include "duty_health/name_correction.h"

#include <gtest/gtest.h>

namespace duty_health {
namespace {

TEST(EditDistance, CountsCodePoints) {
  struct Case {
    const char* a;
    const char* b;
    int distance;
  };
  for (const Case& c : {Case{"horse", "ros", 3}, Case{"生命之树", "生命结晶收集", 4},
                        Case{"游历补给", "游历补给领取", 2}, Case{"ab", "ba", 2}, Case{"", "abc", 3},
                        Case{"abc", "", 3}, Case{"abc", "abc", 0}, Case{"招募", "免费招募", 2}}) {
    EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

TEST(CorrectName, DefaultList) {
  struct Case {
    const char* input;
    const char* result;
  };
  for (const Case& c : {
           Case{"生命之村", "生命之树"},
           Case{"游历补给领", "游历补给领"},  // one edit from two entries
           Case{" 游历 补给", "游历补给"},
           Case{"游历\u3000补给", "游历补给"},
           Case{"招募", "招募"},
           Case{"生命结晶", "生命结晶"},
           Case{"丰盛招待", "丰盛的招待"},
           Case{"英雄招募中", "英雄招募"},
           Case{"丰盛招待会", "丰盛的招待"},  // five characters: two edits are allowed
           Case{"生命结晶收集x", "生命结晶收集"},
           Case{"我的奖 励x", "我的奖励"},  // limit from the compact length
           Case{"", ""},
           Case{"   ", "   "},
       }) {
    EXPECT_EQ(correct_name(c.input), c.result) << c.input;
  }
  EXPECT_EQ(correct_name(std::optional<std::string>()), std::nullopt);
  EXPECT_EQ(correct_name(std::optional<std::string>("生命之村")), "生命之树");
}

TEST(CorrectName, UnmatchedNameKeepsItsWhiteSpace) { EXPECT_EQ(correct_name(" 训练 士兵 "), " 训练 士兵 "); }

TEST(CorrectName, TakesEveryTextType) {
  const std::string owned = "生命之村";
  const std::string_view view = owned;
  EXPECT_EQ(correct_name(owned), "生命之树");
  EXPECT_EQ(correct_name(view), "生命之树");
  EXPECT_TRUE(has_cjk(owned));
  EXPECT_TRUE(has_cjk(view));
}

TEST(CorrectName, OwnListAndDuplicates) {
  const std::array<std::string_view, 2> dup = {"生命之树", "生命之树"};
  EXPECT_EQ(correct_name("生命之村", dup), "生命之村");  // listed twice: ambiguous
  const std::array<std::string_view, 1> one = {"abcdef"};
  EXPECT_EQ(correct_name("abcxyz", one), "abcxyz");
  EXPECT_EQ(correct_name("abcdxy", one), "abcdef");
  EXPECT_THROW(correct_name("生命之村", std::span<const std::string_view>()), std::invalid_argument);
}

TEST(HasCjk, BasicBlockOnly) {
  EXPECT_TRUE(has_cjk("剩余"));
  EXPECT_TRUE(has_cjk("a一b"));
  EXPECT_TRUE(has_cjk("\u9fff"));
  EXPECT_FALSE(has_cjk("，"));
  EXPECT_FALSE(has_cjk(""));
  EXPECT_FALSE(has_cjk("\u3400"));      // extension A
  EXPECT_FALSE(has_cjk("\U00020000"));  // extension B
  EXPECT_FALSE(has_cjk(std::optional<std::string>()));
}

TEST(FixDigits, RepairsCommasAndZerosReadAsU) {
  struct Case {
    const char* input;
    const char* result;
  };
  for (const Case& c :
       {Case{"1U:UU", "10:0U"}, Case{"1，2U0", "1,200"}, Case{"U5", "05"}, Case{"UU", "UU"}, Case{"1UU", "10U"},
        Case{"u1", "u1"}, Case{"剩余1U", "剩余1U"}, Case{"１U", "１0"}, Case{"02:U5:33", "02:05:33"}, Case{"", ""}}) {
    EXPECT_EQ(fix_digits(c.input), c.result) << c.input;
  }
}

}  // namespace
}  // namespace duty_health
