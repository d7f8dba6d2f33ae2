#include "side_chores/autojoin_dialog.h"

#include <gtest/gtest.h>

namespace side_chores {
namespace {

using common::FracPoint;
using common::OcrLines;

struct DialogCase {
  const char* name;
  OcrLines rows;
  bool dialog;
};

TEST(AutojoinDialogRows, NeedsOneTitleAndOneLabelRow) {
  const DialogCase cases[] = {
      {"title and troops label", {{"自动加入", 0.5, 0.11}, {"加入兵力", 0.3, 0.5}}, true},
      {"title and start button", {{"自动加入", 0.5, 0.11}, {"开启", 0.7, 0.855}}, true},
      {"label with spaces", {{"自 动加入", 0.5, 0.11}, {"加入 类型：集结", 0.3, 0.4}}, true},
      {"title must be equal", {{"自动加入设置", 0.5, 0.11}, {"加入兵力", 0.3, 0.5}}, false},
      {"two titles", {{"自动加入", 0.4, 0.11}, {"自动加入", 0.6, 0.12}, {"加入兵力", 0.3, 0.5}}, false},
      {"rally page button is no title", {{"自动加入", 0.5, 0.957}, {"加入兵力", 0.3, 0.5}}, false},
      {"label at x 0.05", {{"自动加入", 0.5, 0.11}, {"加入兵力", 0.05, 0.5}}, false},
      {"label at y 0.92", {{"自动加入", 0.5, 0.11}, {"加入兵力", 0.5, 0.92}}, false},
      {"title alone", {{"自动加入", 0.5, 0.11}}, false},
      {"no rows", {}, false},
  };
  for (const DialogCase& c : cases) EXPECT_EQ(autojoin_dialog_rows(c.rows), c.dialog) << c.name;
}

TEST(AutojoinClosePos, ReadMarkElseFixedButton) {
  EXPECT_EQ(autojoin_close_pos({{"×", 0.93, 0.11}}), (FracPoint{0.93, 0.11}));
  EXPECT_EQ(autojoin_close_pos({{" X ", 0.9, 0.1}}), (FracPoint{0.9, 0.1}));
  EXPECT_EQ(autojoin_close_pos({{"X1", 0.93, 0.11}}), AUTOJOIN_CLOSE_BTN);
  EXPECT_EQ(autojoin_close_pos({{"X", 0.93, 0.11}, {"x", 0.95, 0.12}}), AUTOJOIN_CLOSE_BTN);
  EXPECT_EQ(autojoin_close_pos({{"✕", 0.5, 0.11}}), AUTOJOIN_CLOSE_BTN);
  EXPECT_EQ(autojoin_close_pos({}), (FracPoint{0.925, 0.113}));
}

}  // namespace
}  // namespace side_chores
