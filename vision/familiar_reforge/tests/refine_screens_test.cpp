// The refine readers with the real OCR engine on generated refine screens.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <nlohmann/json.hpp>

#include "familiar_reforge/ocr.h"
#include "familiar_reforge/refine_reading.h"
#include "testing/refine_screens.h"
#include "testing/synthetic.h"

namespace familiar_reforge {
namespace {

namespace rf = testkit::refine;

class RefineScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testkit::have_cjk_font());
    ASSERT_NE(get_ocr(), nullptr) << ocr_error().value_or("");
  }
  void TearDown() override { apply_calibration(); }
};

void expect_attrs(const rf::Screen& s, const Attrs& got, const std::vector<int>& skip = {}) {
  ASSERT_EQ(got.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    if (std::find(skip.begin(), skip.end(), i) != skip.end()) continue;
    const rf::Row& want = s.rows[static_cast<std::size_t>(i)];
    SCOPED_TRACE(::testing::Message() << "row " << i << " " << rf::value_text(want) << " " << want.tier);
    ASSERT_TRUE(got[i].cur && got[i].cap);
    EXPECT_NEAR(*got[i].cur, want.cur, 1e-6);
    EXPECT_NEAR(*got[i].cap, want.cap, 1e-6);
    EXPECT_EQ(got[i].tier, want.tier);
  }
}

TEST_F(RefineScreens, ReadsAllSixAttributesPlainAndOutlined) {
  for (int index : {0, 1, 2, 3}) {
    rf::Screen s = rf::sample_screen(index);
    if (index % 2) s.ink = rf::ValueInk::Outlined;
    SCOPED_TRACE(::testing::Message() << "screen " << index);
    const cv::Mat f = rf::draw(s);
    auto [attrs, ys] = read_all_attrs_and_ys(f);
    expect_attrs(s, attrs);
    ASSERT_EQ(ys.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(ys[i], rf::row_centre(s, i), 0.006);
    // The fast re-read at the known rows gives the same values, or leaves a
    // row it cannot read at once unread, never wrong.
    const Attrs fast = read_all_attrs(f, ys, true);
    int unread = 0;
    for (int i = 0; i < 6; ++i) {
      if (!fast[i].cur) {
        ++unread;
        continue;
      }
      EXPECT_NEAR(*fast[i].cur, s.rows[i].cur, 1e-6) << i;
      EXPECT_NEAR(*fast[i].cap, s.rows[i].cap, 1e-6) << i;
    }
    EXPECT_LE(unread, 1);
  }
}

TEST_F(RefineScreens, TwoThreadsReadAtOnce) {
  // The run loop and the refine window's read may read at the same time.
  const rf::Screen a = rf::sample_screen(6), b = rf::sample_screen(7);
  const cv::Mat fa = rf::draw(a), fb = rf::draw(b);
  Attrs got_a, got_b;
  std::thread other([&] { got_a = read_all_attrs(fa); });
  got_b = read_all_attrs(fb);
  other.join();
  expect_attrs(a, got_a);
  expect_attrs(b, got_b);
}

TEST_F(RefineScreens, ReferenceSizeAndShiftedPanelUnderCalibration) {
  rf::Screen s = rf::sample_screen(4);
  s.width = 463;
  s.height = 823;
  expect_attrs(s, read_all_attrs(rf::draw(s)));

  rf::Screen shifted = rf::sample_screen(5);
  shifted.shift_y = 0.03;
  shifted.covered = {1, 2, 3, 4};  // leaves too few rows to fit: the per-row reads run
  const cv::Mat f = rf::draw(shifted);
  apply_calibration(nlohmann::ordered_json{{"dy", 0.03}});
  const auto fallback = row_ys_calibrated();
  const std::vector<double> ys(fallback.begin(), fallback.end());
  const Attrs attrs = read_all_attrs(f, ys);
  expect_attrs(shifted, attrs, {1, 2, 3, 4});
  for (int i : {1, 2, 3, 4}) EXPECT_FALSE(attrs[i].cur) << "a covered row is unread, not guessed";
}

TEST_F(RefineScreens, CoveredRowIsFittedAndReadAlone) {
  rf::Screen s = rf::sample_screen(0);
  s.covered = {2};
  const cv::Mat f = rf::draw(s);
  auto scanned = scan_rows(f);
  EXPECT_EQ(scanned.size(), 5u);
  auto [attrs, ys] = read_all_attrs_and_ys(f);
  expect_attrs(s, attrs, {2});
  EXPECT_FALSE(attrs[2].cur);
  EXPECT_NEAR(ys[2], rf::row_centre(s, 2), 0.006) << "the missing slot's position is fitted";
}

TEST_F(RefineScreens, PickedRowsChangesOnBothPaths) {
  const rf::Screen s = rf::sample_screen(1);
  const cv::Mat f = rf::draw(s);
  auto truth = [&](int i) { return s.rows[static_cast<std::size_t>(i)].delta.value_or(0.0); };
  auto sign = [&](int i) { return truth(i) > 0 ? 1 : truth(i) < 0 ? -1 : 0; };
  const auto [attrs, ys] = read_all_attrs_and_ys(f);
  (void)attrs;
  for (const std::vector<int>& picks : {std::vector<int>{0, 2}, std::vector<int>{3}, std::vector<int>{4, 1, 5}}) {
    for (bool known : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "picks " << picks[0] << (known ? " known rows" : " scan"));
      const RowsRead r = known ? read_rows(f, picks, ys) : read_rows(f, picks);
      ASSERT_EQ(r.deltas.size(), picks.size());
      for (std::size_t k = 0; k < picks.size(); ++k) {
        ASSERT_TRUE(r.deltas[k]);
        EXPECT_NEAR(*r.deltas[k], truth(picks[k]), 1e-9);
        EXPECT_EQ(r.signs[k], sign(picks[k]));
      }
      // A single pick without change needs the other rows.
      if (picks.size() == 1 && sign(picks[0]) == 0) {
        ASSERT_EQ(r.others.size(), 5u);
        for (const auto& o : r.others) EXPECT_TRUE(o);
      }
    }
  }
  // Each row alone, through its own reader.
  for (int i = 0; i < 6; ++i) {
    auto d = read_row_delta(f, ys[i]);
    ASSERT_TRUE(d) << i;
    EXPECT_NEAR(*d, truth(i), 1e-9) << i;
    auto v = read_row_value(f, ys[i]);
    ASSERT_TRUE(v) << i;
    EXPECT_NEAR(v->cur, s.rows[i].cur, 1e-9);
  }
  EXPECT_TRUE(has_result_deltas(f));
  rf::Screen still = s;
  for (rf::Row& row : still.rows) row.delta.reset();
  EXPECT_FALSE(has_result_deltas(rf::draw(still)));
}

TEST_F(RefineScreens, DecisionFromAScreen) {
  // Rows 0 (+0.11) and 2 (-0.30) of screen 1: the total falls.
  const cv::Mat f = rf::draw(rf::sample_screen(1));
  const auto [attrs, ys] = read_all_attrs_and_ys(f);
  const std::vector<int> picks{0, 2};
  const RowsRead r = read_rows(f, picks, ys);
  const Decision d = decide(r.deltas, r.signs, r.others, &attrs, &picks, "orange");
  EXPECT_FALSE(d.replace);
  EXPECT_EQ(d.reason, "合计 -0.19% (+0.11 -0.30) 不大于 0");
}

TEST_F(RefineScreens, StonesButtonsAndRows) {
  rf::Screen s = rf::sample_screen(0);
  const cv::Mat f = rf::draw(s);
  EXPECT_EQ(read_stones(f), (StoneCounts{317, 82}));
  // Tesseract reads the caption "替换" as "蔡换" at some sizes: a button it
  // misreads stays unfound (the loop then taps the calibrated point), never
  // found in the wrong place.
  int replaced = 0;
  for (cv::Size size : {cv::Size(540, 960), cv::Size(463, 823), cv::Size(720, 1280)}) {
    rf::Screen sized = s;
    sized.width = size.width;
    sized.height = size.height;
    const ButtonMap b = find_buttons(rf::draw(sized));
    ASSERT_TRUE(b.reroll) << size;
    EXPECT_NEAR(b.reroll->x, BTN_REROLL.x, 0.02);
    EXPECT_NEAR(b.reroll->y, BTN_REROLL.y, 0.01);
    if (b.replace) {
      ++replaced;
      EXPECT_NEAR(b.replace->x, BTN_REPLACE.x, 0.02);
    }
    EXPECT_FALSE(b.refine);
  }
  EXPECT_GE(replaced, 1);
  auto ys = detect_row_ys(f);
  ASSERT_TRUE(ys) << "every row of screen 0 shows a change";
  for (int i = 0; i < 6; ++i) EXPECT_NEAR((*ys)[i], rf::row_centre(s, i), 0.006);

  // Two-character captions are where Tesseract slips most ("洗炼" as "沪炼").
  int refines = 0;
  for (rf::Buttons kind : {rf::Buttons::Initial, rf::Buttons::Advanced})
    for (cv::Size size : {cv::Size(540, 960), cv::Size(463, 823), cv::Size(720, 1280)}) {
      rf::Screen sized = s;
      sized.buttons = kind;
      sized.width = size.width;
      sized.height = size.height;
      const cv::Mat frame = rf::draw(sized);
      if (auto refine = find_button(frame, "refine")) {
        ++refines;
        EXPECT_NEAR(refine->x, BTN_REFINE.x, 0.02);
      }
      EXPECT_FALSE(find_buttons(frame).reroll);
    }
  EXPECT_GE(refines, 5);
  s.low_stones = 1234;
  s.high_stones.reset();
  const StoneCounts one = read_stones(rf::draw(s));
  EXPECT_EQ(one.low, 1234);
  EXPECT_EQ(one.high, std::nullopt);
}

TEST_F(RefineScreens, ConfirmDialogs) {
  rf::Screen s = rf::sample_screen(2);
  EXPECT_FALSE(dialog_present(rf::draw(s)));

  s.dialog = rf::Dialog::Replace;
  s.no_remind = true;
  cv::Mat f = rf::draw(s);
  EXPECT_TRUE(dialog_present(f));
  EXPECT_TRUE(dialog_has_no_remind_hint(f));
  DialogInfo info = inspect_dialog(f);
  EXPECT_EQ(info.kind, DLG_REPLACE);
  ASSERT_TRUE(info.checkbox);
  EXPECT_NEAR(info.checkbox->x, BTN_DLG_NO_REMIND.x, 0.015);
  EXPECT_NEAR(info.checkbox->y, BTN_DLG_NO_REMIND.y, 0.01);
  EXPECT_NEAR(info.ok.x, BTN_DLG_OK.x, 0.03);
  EXPECT_NEAR(info.ok.y, BTN_DLG_OK.y, 0.01);

  s.dialog = rf::Dialog::Reroll;
  s.no_remind_ticked = true;
  f = rf::draw(s);
  info = inspect_dialog(f);
  EXPECT_EQ(info.kind, DLG_REROLL);
  EXPECT_FALSE(info.checkbox) << "already ticked";
  EXPECT_NEAR(info.ok.x, 0.70, 0.03);

  s.no_remind = false;
  EXPECT_FALSE(dialog_has_no_remind_hint(rf::draw(s)));
}

TEST_F(RefineScreens, PreviewWithOcr) {
  const rf::Screen s = rf::sample_screen(0);
  const cv::Mat f = rf::draw(s);
  const Preview p = inspect(f, true);
  ASSERT_EQ(p.rows.size(), 6u);
  EXPECT_TRUE(p.detected);
  EXPECT_EQ(p.stone, 317);
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(p.rows[i].value) << i;
    EXPECT_NEAR(*p.rows[i].value, s.rows[i].delta.value_or(0.0), 1e-9);
    EXPECT_NEAR(p.rows[i].cur.value_or(-1), s.rows[i].cur, 1e-9);
  }
  const Preview cheap = inspect(f);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cheap.rows[i].sign, *s.rows[i].delta > 0 ? 1 : -1);
}

}  // namespace
}  // namespace familiar_reforge
