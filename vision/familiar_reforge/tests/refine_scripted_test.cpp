// The refine readers over a scripted engine: which OCR pass runs when, which
// result is taken, and where region lines land on the frame.

#include <gtest/gtest.h>

#include <deque>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/refine_reading.h"
#include "stub_engine.h"

namespace familiar_reforge {
namespace {

using Opt = std::optional<double>;

std::vector<cv::Point2d> rect(double x1, double y1, double x2, double y2) {
  return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

class RefineScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    detail::reset_ocr_pool([this](int) {
      auto e = std::make_unique<StubEngine>();
      e->on_detect = [this](const cv::Mat& m) {
        ++detects;
        return on_detect(m);
      };
      e->on_read = [this](const cv::Mat& m) {
        ++reads;
        if (rec_answers.empty()) return std::vector<RecItem>{};
        RecItem r = rec_answers.front();
        if (rec_answers.size() > 1) rec_answers.pop_front();
        (void)m;
        return std::vector<RecItem>{r};
      };
      return e;
    });
  }
  void TearDown() override {
    detail::reset_ocr_pool(nullptr);
    apply_calibration();
  }

  // Engine items for lines given by frame-ratio boxes inside `region` of a
  // frame of `size`, as the region read's twice-enlarged patch shows them.
  static std::vector<OcrItem> lines_in(FracRegion region, cv::Size size,
                                       std::vector<std::pair<std::string, FracRegion>> lines) {
    const cv::Rect px = detail::_crop_rect(size, region.x1, region.y1, region.x2, region.y2);
    std::vector<OcrItem> out;
    for (auto& [text, b] : lines)
      out.push_back(OcrItem{rect((b.x1 * size.width - px.x) * 2, (b.y1 * size.height - px.y) * 2,
                                 (b.x2 * size.width - px.x) * 2, (b.y2 * size.height - px.y) * 2),
                            text, 0.9});
    return out;
  }

  std::function<std::vector<OcrItem>(const cv::Mat&)> on_detect = [](const cv::Mat&) { return std::vector<OcrItem>{}; };
  std::deque<RecItem> rec_answers;
  int detects = 0;
  int reads = 0;
};

// A 1000 x 1000 frame with a coloured change in the sign band of row y.
cv::Mat frame_with_change(double y, cv::Scalar colour) {
  cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
  if (colour != cv::Scalar()) f(cv::Rect(740, static_cast<int>(y * 1000) - 8, 90, 16)).setTo(colour);
  return f;
}
const cv::Scalar RED(0, 0, 230), GREEN(0, 220, 0), NONE;

TEST_F(RefineScripted, RegionLinesCountFromTheTruncatedOrigin) {
  cv::Mat f(823, 463, CV_8UC3, cv::Scalar(30, 30, 30));
  std::vector<cv::Size> seen;
  on_detect = [&](const cv::Mat& m) {
    seen.push_back(m.size());
    return std::vector<OcrItem>{OcrItem{rect(80, 20, 120, 60), "8.15%/13.41%", 0.9}};
  };
  auto lines = detail::_scan_region(f, SCAN_PANEL);
  ASSERT_EQ(lines.size(), 1u);
  // The crop starts at column N(138.9) = 139 and row N(213.98) = 214; the
  // positions count from the truncated origin, 138 and 213.
  EXPECT_NEAR(lines[0].fx, (138 + 50.0) / 463, 1e-12);
  EXPECT_NEAR(lines[0].fy, (213 + 20.0) / 823, 1e-12);
  EXPECT_NEAR(lines[0].box.x1, (138 + 40.0) / 463, 1e-12);
  EXPECT_NEAR(lines[0].box.y2, (213 + 30.0) / 823, 1e-12);
  const cv::Rect px = detail::_crop_rect(f.size(), 0.3, 0.26, 1.0, 0.74);
  EXPECT_EQ(seen.at(0), cv::Size(px.width * 2, px.height * 2));

  // Nothing in the first pass: the white clean-up at three times is read next.
  int pass = 0;
  on_detect = [&](const cv::Mat&) {
    return ++pass == 1 ? std::vector<OcrItem>{} : std::vector<OcrItem>{OcrItem{rect(60, 0, 120, 60), "x", 0.9}};
  };
  lines = detail::_scan_region(f, SCAN_PANEL);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].fx, (138 + 30.0) / 463, 1e-12);
  EXPECT_NEAR(lines[0].fy, (213 + 10.0) / 823, 1e-12);

  detects = 0;
  EXPECT_TRUE(detail::_scan_region(f, {1.0, 0.0, 1.2, 1.0}).empty());
  EXPECT_EQ(detects, 0) << "a region off the frame reads nothing";
  on_detect = [&](const cv::Mat&) { return std::vector<OcrItem>{OcrItem{rect(0, 0, 926, 1646), "all", 0.9}}; };
  lines = detail::_scan_region(f, {0.0, 0.0, 1.0, 1.0});
  EXPECT_NEAR(lines.at(0).box.x2, 1.0, 1e-12);
  EXPECT_NEAR(lines.at(0).fy, 0.5, 1e-12);
}

TEST_F(RefineScripted, RowDeltaPassesCheapestFirst) {
  const double y = 0.5;
  // No colour: no OCR at all.
  EXPECT_EQ(read_row_delta(frame_with_change(y, NONE), y), Opt(0.0));
  EXPECT_EQ(reads + detects, 0);

  struct Case {
    cv::Scalar colour;
    std::vector<RecItem> rec;
    std::string full_text;  // what every full read gives
    Opt want;
    int want_reads, want_detects;
  } cases[] = {
      {RED, {{"-0.09%", 0.85}}, "", -0.09, 1, 0},
      {GREEN, {{"+0.07%", REC_SCORE_STRICT - 0.01}, {"+0.07%", REC_SCORE}}, "", 0.07, 2, 0},
      {GREEN, {{"+0.07%", REC_SCORE_STRICT}}, "", 0.07, 1, 0},
      {GREEN, {{"0.00%", 0.95}, {"0.00%", 0.95}}, "0.00%", 0.0, 2, 1},
      {RED, {{"1.25%", 0.95}, {"1.25%", 0.95}}, "1.25%", std::nullopt, 2, 2},
      {RED, {{"", 0.0}, {"", 0.0}}, "-0.04%", -0.04, 2, 1},
      {GREEN, {{"+0.05%", REC_SCORE - 0.01}, {"+0.05%", REC_SCORE - 0.01}}, "", std::nullopt, 2, 2},
      // The floors themselves: 0.8 for the raw crop, 0.78 for the clean-up.
      {GREEN, {{"+0.07%", 0.79}, {"+0.07%", 0.78}}, "", 0.07, 2, 0},
      {GREEN, {{"+0.07%", 0.8}}, "", 0.07, 1, 0},
      {GREEN, {{"+0.07%", 0.79}, {"+0.07%", 0.77}}, "+0.07%", 0.07, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rec.front().text + " " + c.full_text);
    rec_answers.assign(c.rec.begin(), c.rec.end());
    on_detect = [&](const cv::Mat&) {
      return c.full_text.empty() ? std::vector<OcrItem>{}
                                 : std::vector<OcrItem>{OcrItem{rect(0, 0, 10, 10), c.full_text, 0.9}};
    };
    reads = detects = 0;
    const Opt got = read_row_delta(frame_with_change(y, c.colour), y);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-12);
    }
    EXPECT_EQ(reads, c.want_reads);
    EXPECT_EQ(detects, c.want_detects);
  }
}

TEST_F(RefineScripted, FastDeltaOnARowWithoutColour) {
  const cv::Mat f = frame_with_change(0.5, NONE);
  rec_answers = {{"+0.05%", REC_SCORE}};
  EXPECT_EQ(detail::_read_row_delta_fast(f, 0.5), (std::pair<Opt, int>{std::nullopt, 0}))
      << "a number where the colour shows none is a change of unknown size";
  rec_answers = {{"+0.05%", REC_SCORE - 0.01}};
  EXPECT_EQ(detail::_read_row_delta_fast(f, 0.5), (std::pair<Opt, int>{0.0, 0}));
  rec_answers = {{"下", 0.9}};
  EXPECT_EQ(detail::_read_row_delta_fast(f, 0.5), (std::pair<Opt, int>{0.0, 0}));
  EXPECT_EQ(detail::_read_row_delta_fast(f, 1.2), (std::pair<Opt, int>{0.0, 0}));
}

TEST_F(RefineScripted, PickedRowsFastPathAndItsFallback) {
  cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
  const std::vector<double> ys(FALLBACK_ROW_YS.begin(), FALLBACK_ROW_YS.end());
  auto strokes = [&](double y, cv::Scalar c) {
    for (int x = 740; x < 820; x += 6) f(cv::Rect(x, static_cast<int>(y * 1000) - 8, 2, 16)).setTo(c);
  };
  strokes(ys[1], GREEN);
  strokes(ys[4], RED);

  // Changes that cancel out: the other rows are read too.
  rec_answers = {{"+0.05%", 0.9}, {"-0.05%", 0.9}, {"下", 0.9}};
  RowsRead r = read_rows(f, {1, 4}, ys);
  EXPECT_EQ(r.deltas, (std::vector<Opt>{0.05, -0.05}));
  EXPECT_EQ(r.signs, (std::vector<int>{1, -1}));
  EXPECT_EQ(r.others, (std::vector<Opt>{0.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(detects, 0) << "no panel read on the fast path";

  rec_answers = {{"+0.05%", 0.9}, {"0.02%", 0.9}, {"下", 0.9}};
  r = read_rows(f, {1, 4}, ys);
  EXPECT_EQ(r.deltas, (std::vector<Opt>{0.05, -0.02}));
  EXPECT_TRUE(r.others.empty());

  // A pick outside the rows sends the read to the scan path, where it is unread.
  rec_answers = {{"下", 0.9}};
  r = read_rows(f, {6}, ys);
  EXPECT_EQ(r.deltas, (std::vector<Opt>{std::nullopt}));
  EXPECT_EQ(r.signs, (std::vector<int>{0}));
  EXPECT_EQ(r.others.size(), 6u);
  r = read_rows(f, {}, ys);
  EXPECT_TRUE(r.deltas.empty());
  EXPECT_EQ(r.others.size(), 6u);
}

// A change the panel scan read on a row whose colour strip shows none: the
// change text's own colour gives the sign, and without one it counts as a fall.
TEST_F(RefineScripted, PickedRowScannedChangeWithoutRowColour) {
  const std::vector<double> ys{0.36, 0.42, 0.48, 0.54, 0.60, 0.66};
  for (const auto& [colour, sign] : {std::pair{GREEN, 1}, std::pair{RED, -1}, std::pair{NONE, -1}}) {
    SCOPED_TRACE(sign);
    cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
    // Left of the row's colour strip, inside the joined line's change part.
    if (colour != NONE)
      for (int x = 702; x < 713; x += 4) f(cv::Rect(x, 472, 2, 16)).setTo(colour);
    std::vector<std::pair<std::string, FracRegion>> panel;
    for (std::size_t i = 0; i < ys.size(); ++i)
      panel.push_back({i == 2 ? "7.00%/13.41%+0.03%" : "7.00%/13.41%", {0.45, ys[i] - 0.01, 0.714, ys[i] + 0.01}});
    const cv::Rect panel_px = detail::_crop_rect(f.size(), 0.3, 0.26, 1.0, 0.74);
    on_detect = [&](const cv::Mat& m) {
      return m.cols == panel_px.width * 2 ? lines_in(SCAN_PANEL, f.size(), panel) : std::vector<OcrItem>{};
    };
    ASSERT_EQ(row_sign(f, ys[2]), 0);
    reads = 0;
    const RowsRead r = read_rows(f, {2});
    EXPECT_EQ(r.deltas, (std::vector<Opt>{sign * 0.03}));
    EXPECT_EQ(r.signs, (std::vector<int>{sign}));
    EXPECT_EQ(r.others, (std::vector<Opt>(5, 0.0)));
    EXPECT_EQ(reads, 0) << "rows without colour and without a scanned size cost no OCR";
  }
}

// No row on the panel scan: the caller's positions serve whatever their
// number; a row whose colour shows a change is read alone, and a size that
// read cannot give stays unread with its colour's sign.
TEST_F(RefineScripted, PickedRowsWithoutAScannedRow) {
  cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
  const std::vector<double> five{0.36, 0.42, 0.48, 0.54, 0.60};
  for (int x = 740; x < 820; x += 6) f(cv::Rect(x, 412, 2, 16)).setTo(GREEN);
  rec_answers = {{"+0.05%", 0.1}};  // every quick read unsure, every full read empty

  RowsRead r = read_rows(f, {5}, five);
  EXPECT_EQ(r.row_ys, five);
  EXPECT_EQ(r.deltas, (std::vector<Opt>{std::nullopt}));
  EXPECT_EQ(r.signs, (std::vector<int>{0}));
  EXPECT_EQ(r.others, (std::vector<Opt>{0.0, std::nullopt, 0.0, 0.0, 0.0}));

  r = read_rows(f, {1}, five);
  EXPECT_EQ(r.deltas, (std::vector<Opt>{std::nullopt}));
  EXPECT_EQ(r.signs, (std::vector<int>{1}));
  EXPECT_EQ(read_selected(f, {1}, five).others, std::vector<Opt>{});
}

TEST_F(RefineScripted, AllAttributesChooseTheirSource) {
  cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
  std::vector<std::pair<std::string, FracRegion>> panel;
  const cv::Rect panel_px = detail::_crop_rect(f.size(), 0.3, 0.26, 1.0, 0.74);
  on_detect = [&](const cv::Mat& m) {
    if (m.cols == panel_px.width * 2) return lines_in(SCAN_PANEL, f.size(), panel);
    return std::vector<OcrItem>{OcrItem{rect(0, 0, 9, 9), "6.00%/13.41%", 0.9}};  // a per-row full read
  };
  rec_answers = {{"5.00%/13.41%", 0.9}};  // a per-row quick read
  auto value = [](double y) { return FracRegion{0.45, y - 0.01, 0.70, y + 0.01}; };
  for (double y : {0.36, 0.42, 0.48, 0.54, 0.60, 0.66}) panel.push_back({"7.00%/13.41%", value(y)});

  // All six scanned: no per-row read, the scanned positions come back.
  auto [six, ys] = read_all_attrs_and_ys(f);
  ASSERT_EQ(six.size(), 6u);
  EXPECT_EQ(six[0].cur, 7.0);
  EXPECT_NEAR(ys[5], 0.66, 1e-9);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(read_all_attrs(f), six);

  // Seven scanned: the slot fit keeps the six topmost.
  panel.push_back({"9.00%/13.41%", value(0.30)});
  auto [seven, seven_ys] = read_all_attrs_and_ys(f);
  ASSERT_EQ(seven.size(), 6u);
  EXPECT_EQ(seven[0].cur, 9.0);
  EXPECT_NEAR(seven_ys[5], 0.60, 1e-9);
  EXPECT_EQ(reads, 0);
  panel.pop_back();

  // Five scanned: the missing slot is read alone at its fitted position.
  // Its quick reads are unsure, so the full read gives the value.
  panel.erase(panel.begin() + 2);
  reads = 0;
  rec_answers = {{"5.00%/13.41%", 0.1}};
  auto [five, fitted] = read_all_attrs_and_ys(f);
  EXPECT_EQ(five[2].cur, 6.0);
  EXPECT_EQ(five[3].cur, 7.0);
  EXPECT_NEAR(fitted[2], 0.48, 1e-6);
  EXPECT_EQ(reads, 2);
  EXPECT_FALSE(scan_row_ys(f)) << "only six scanned rows give positions";

  // Known rows and speed wanted: quick reads only, no panel read.
  const std::vector<double> known{0.36, 0.42, 0.48, 0.54, 0.60, 0.66};
  rec_answers = {{"5.00%/13.41%", 0.9}};
  detects = reads = 0;
  const Attrs quick = read_all_attrs(f, known, true);
  EXPECT_EQ(quick[4].cur, 5.0);
  EXPECT_EQ(detects, 0);
  // Five given rows, even with speed wanted, are read in full one by one.
  rec_answers = {{"", 0.0}};
  const Attrs given = read_all_attrs(f, std::vector<double>{0.36, 0.42, 0.48, 0.54, 0.60}, true);
  ASSERT_EQ(given.size(), 5u);
  EXPECT_EQ(given[0].cur, 6.0);
}

TEST_F(RefineScripted, AllAttributesWithoutAPanelOrAtKnownRows) {
  const cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
  const cv::Rect panel_px = detail::_crop_rect(f.size(), 0.3, 0.26, 1.0, 0.74);
  on_detect = [&](const cv::Mat& m) {
    if (m.cols == panel_px.width * 2 || m.cols == panel_px.width * 3) return std::vector<OcrItem>{};
    return std::vector<OcrItem>{OcrItem{rect(0, 0, 9, 9), "6.00%/13.41%", 0.9}};
  };
  rec_answers = {{"5.00%/13.41%", 0.1}};  // every quick read unsure

  // Nothing on the panel and no arrows: each calibrated fallback row is read in full.
  apply_calibration(nlohmann::ordered_json{{"dy", 0.01}});
  auto [none, ys] = read_all_attrs_and_ys(f);
  ASSERT_EQ(none.size(), 6u);
  const auto fallback = row_ys_calibrated();
  EXPECT_EQ(ys, std::vector<double>(fallback.begin(), fallback.end()));
  for (const AttrRecord& a : none) EXPECT_EQ(a.cur, 6.0);

  // Six known rows, no speed wanted: full reads at those rows.
  const std::vector<double> known{0.36, 0.42, 0.48, 0.54, 0.60, 0.66};
  const Attrs full = read_all_attrs(f, known, false);
  ASSERT_EQ(full.size(), 6u);
  EXPECT_EQ(full[5].cur, 6.0);

  // With speed wanted an unsure quick read leaves the row unread, no full read.
  detects = 0;
  const Attrs quick = read_all_attrs(f, known, true);
  ASSERT_EQ(quick.size(), 6u);
  for (const AttrRecord& a : quick) {
    EXPECT_FALSE(a.cur);
    EXPECT_FALSE(a.cap);
    EXPECT_FALSE(a.progress);
  }
  EXPECT_EQ(detects, 0);

  // Speed without known rows is the plain scan; no rows given is no record.
  EXPECT_EQ(read_all_attrs(f, std::nullopt, true), none);
  EXPECT_TRUE(read_all_attrs(f, std::vector<double>{}).empty());
}

TEST_F(RefineScripted, RowValueOnlyParsesConfidentReads) {
  const cv::Mat f = frame_with_change(0.5, NONE);
  rec_answers = {{"0.01%/13.41%", 0.9}, {"8.15%/13.41%", REC_SCORE}};
  EXPECT_EQ(read_row_value(f, 0.5), (AttrPair{8.15, 13.41}));
  EXPECT_EQ(reads, 2);

  // A score of exactly 0.78 is taken by either recognition-only pass.
  rec_answers = {{"8.15%/13.41%", 0.78}, {"", 0.0}};
  reads = 0;
  EXPECT_EQ(read_row_value(f, 0.5, true), (AttrPair{8.15, 13.41})) << "the raw crop";
  EXPECT_EQ(reads, 1);
  rec_answers = {{"8.15%/13.41%", 0.77}, {"8.15%/13.41%", 0.78}, {"", 0.0}};
  reads = 0;
  EXPECT_EQ(read_row_value(f, 0.5, true), (AttrPair{8.15, 13.41})) << "the white clean-up";
  EXPECT_EQ(reads, 2);

  rec_answers = {{"8.15%/13.41%", REC_SCORE - 0.01}};
  reads = detects = 0;
  EXPECT_EQ(read_row_value(f, 0.5, true), std::nullopt);
  EXPECT_EQ(detects, 0) << "fast only never runs the full read";

  on_detect = [](const cv::Mat&) { return std::vector<OcrItem>{OcrItem{rect(0, 0, 9, 9), "9.50%/13.41%", 0.5}}; };
  EXPECT_EQ(read_row_value(f, 0.5), (AttrPair{9.5, 13.41}));
  reads = detects = 0;
  EXPECT_EQ(read_row_value(f, 1.2), std::nullopt);
  EXPECT_EQ(reads + detects, 0);
}

TEST_F(RefineScripted, DialogKindCheckboxAndConfirmPoint) {
  cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(230, 230, 230));
  using Lines = std::vector<std::pair<std::string, FracRegion>>;
  Lines lines;
  on_detect = [&](const cv::Mat&) { return lines_in(DLG_SCAN_REGION, f.size(), lines); };
  struct Kind {
    Lines lines;
    int kind;
  } kinds[] = {
      {{{"替换后总属性将降低", {0.2, 0.38, 0.8, 0.42}}}, DLG_REPLACE},
      {{{"替换后总属性有提升", {0.2, 0.38, 0.8, 0.42}}}, DLG_REROLL},
      {{{"是否替换", {0.2, 0.38, 0.8, 0.42}}}, DLG_REPLACE},
      {{{"替 换后总属性", {0.2, 0.38, 0.8, 0.42}}}, DLG_UNKNOWN},
      {{{"是否重新洗炼", {0.2, 0.38, 0.8, 0.42}}}, DLG_REROLL},
      {{{"确定", {0.6, 0.6, 0.75, 0.63}}}, DLG_UNKNOWN},
      {{}, DLG_UNKNOWN},
  };
  for (const Kind& k : kinds) {
    lines = k.lines;
    EXPECT_EQ(dialog_kind(f), k.kind) << (k.lines.empty() ? "" : k.lines[0].first);
  }

  lines = {};
  DialogInfo info = inspect_dialog(f);
  EXPECT_FALSE(info.checkbox);
  EXPECT_EQ(info.ok, BTN_DLG_OK);

  // The checkbox sits left of the hint, never left of x 0.1.
  lines = {{"今日不再提示！", {0.12, 0.54, 0.40, 0.57}}};
  info = inspect_dialog(f);
  ASSERT_TRUE(info.checkbox);
  EXPECT_NEAR(info.checkbox->x, 0.1, 1e-9);
  EXPECT_NEAR(info.checkbox->y, 0.555, 1e-9);
  lines = {{"今日 不再 提示", {0.43, 0.54, 0.70, 0.57}}};
  EXPECT_NEAR(inspect_dialog(f).checkbox->x, 0.385, 1e-9);

  // A ticked box gives no point; a later hint line is still examined.
  f(cv::Rect(365, 540, 40, 30)).setTo(cv::Scalar(0, 200, 0));
  lines = {{"今日不再提示", {0.43, 0.54, 0.70, 0.57}}, {"不再提示", {0.60, 0.60, 0.80, 0.62}}};
  info = inspect_dialog(f);
  ASSERT_TRUE(info.checkbox);
  EXPECT_NEAR(info.checkbox->x, 0.555, 1e-9);

  // The confirm caption moves the tap point only from the lower right; the last one wins.
  lines = {{"确定", {0.2, 0.60, 0.3, 0.63}},
           {"确定", {0.6, 0.40, 0.7, 0.43}},
           {"确认", {0.6, 0.60, 0.7, 0.62}},
           {"重新洗炼", {0.62, 0.61, 0.78, 0.63}}};
  info = inspect_dialog(f);
  EXPECT_NEAR(info.ok.x, 0.70, 1e-9);
  EXPECT_NEAR(info.ok.y, 0.62, 1e-9);
}

TEST_F(RefineScripted, TheCheckboxStandsLeftOfItsHintByTheHorizontalScale) {
  cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(230, 230, 230));
  apply_calibration(nlohmann::ordered_json{{"sx", 0.9}});
  const FracRegion scan{detail::_cal_x(DLG_SCAN_REGION.x1), detail::_cal_y(DLG_SCAN_REGION.y1),
                        detail::_cal_x(DLG_SCAN_REGION.x2), detail::_cal_y(DLG_SCAN_REGION.y2)};
  on_detect = [&](const cv::Mat&) { return lines_in(scan, f.size(), {{"今日不再提示", {0.43, 0.54, 0.70, 0.57}}}); };
  const DialogInfo info = inspect_dialog(f);
  ASSERT_TRUE(info.checkbox);
  // 0.43 - 0.045 x 0.9, within the pixel the truncated origin may lose.
  EXPECT_NEAR(info.checkbox->x, 0.3895, 0.0015);
  EXPECT_NEAR(info.checkbox->y, 0.555, 0.0015);
}

TEST_F(RefineScripted, NoRemindHintAndDialogColours) {
  cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(230, 230, 230));
  rec_answers = {{"今日不再提示！", 0.9}};
  EXPECT_TRUE(dialog_has_no_remind_hint(f));
  rec_answers = {{"提示", 0.9}};
  EXPECT_TRUE(dialog_has_no_remind_hint(f));
  rec_answers = {{"取消", 0.9}};
  EXPECT_FALSE(dialog_has_no_remind_hint(f));
  detail::reset_ocr_pool([](int) -> std::unique_ptr<OcrEngine> { throw std::runtime_error("no engine"); });
  EXPECT_FALSE(dialog_has_no_remind_hint(f));

  // Orange share exactly 0.45 and blue exactly 0.4 are enough; 0.39 blue is not.
  const cv::Rect left = detail::_crop_rect(f.size(), 0.14, 0.588, 0.46, 0.646);
  const cv::Rect right = detail::_crop_rect(f.size(), 0.54, 0.588, 0.86, 0.646);
  auto paint = [&](cv::Rect r, double share, cv::Scalar bgr) {
    f(r).setTo(cv::Scalar(230, 230, 230));
    const int cols = static_cast<int>(std::lround(r.width * share));
    f(cv::Rect(r.x, r.y, cols, r.height)).setTo(bgr);
  };
  const cv::Scalar orange(30, 120, 240), blue(220, 120, 30);
  paint(left, 0.45, orange);
  paint(right, 0.40, blue);
  EXPECT_TRUE(dialog_present(f));
  paint(right, 0.39, blue);
  EXPECT_FALSE(dialog_present(f));
  paint(right, 0.0, blue);
  EXPECT_FALSE(dialog_present(f)) << "an orange bar alone is no dialog";
  EXPECT_FALSE(dialog_present(cv::Mat()));
}

TEST_F(RefineScripted, ButtonsByCaptionAndPlace) {
  cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(30, 30, 30));
  std::vector<std::pair<std::string, FracRegion>> lines;
  on_detect = [&](const cv::Mat&) { return lines_in(SCAN_BUTTON, f.size(), lines); };
  auto at = [](double x, double y) { return FracRegion{x - 0.05, y - 0.01, x + 0.05, y + 0.01}; };
  lines = {{"重新洗炼", at(0.35, 0.857)}, {"替 换", at(0.70, 0.857)}};
  ButtonMap b = find_buttons(f);
  ASSERT_TRUE(b.reroll && b.replace);
  EXPECT_NEAR(b.reroll->x, 0.35, 1e-9);
  EXPECT_FALSE(b.refine);

  struct Case {
    double x, y;
    bool refine;
  } cases[] = {{0.30, 0.86, false}, {0.5, 0.92, false}, {0.32, 0.86, true}, {0.68, 0.86, true}, {0.5, 0.91, true}};
  for (const Case& c : cases) {
    lines = {{"洗炼", at(c.x, c.y)}};
    EXPECT_EQ(find_buttons(f).refine.has_value(), c.refine) << c.x << "," << c.y;
  }
  lines = {{"替换", at(0.3, 0.85)}, {"替换", at(0.7, 0.85)}, {"自动洗炼", at(0.5, 0.85)}};
  b = find_buttons(f);
  EXPECT_NEAR(b.replace->x, 0.3, 1e-9);
  EXPECT_FALSE(b.refine);
  detects = 0;
  EXPECT_FALSE(find_button(f, "confirm"));
  EXPECT_EQ(detects, 0);
  EXPECT_TRUE(find_button(f, "replace"));
}

TEST_F(RefineScripted, PanelScanPairsValuesWithTheirChanges) {
  cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
  // Change texts: red at row 0.40, green at row 0.50 and 0.60.
  // Glyph-like strokes, not solid blocks: a box mostly of one green is background.
  auto strokes = [&](int y, cv::Scalar c) {
    for (int x = 740; x < 820; x += 6) f(cv::Rect(x, y, 2, 16)).setTo(c);
  };
  strokes(392, RED);
  strokes(497, GREEN);
  strokes(592, GREEN);
  // Green under the value part of row 0.40's joined line stays out of its sign.
  for (int x = 500; x < 690; x += 6) f(cv::Rect(x, 392, 2, 16)).setTo(GREEN);
  std::vector<std::pair<std::string, FracRegion>> lines;
  on_detect = [&](const cv::Mat&) { return lines_in(SCAN_PANEL, f.size(), lines); };
  auto value = [](double y) { return FracRegion{0.45, y - 0.01, 0.70, y + 0.01}; };
  auto change = [](double y) { return FracRegion{0.74, y - 0.008, 0.82, y + 0.008}; };
  lines = {
      {"8.15%/13.41%", value(0.60)},
      {"8. 15%/13.41%-0.02%", {0.45, 0.39, 0.83, 0.41}},  // value and change read as one line
      {"7.00%/13.41%", value(0.50)},
      {"+0.03%", change(0.505)},                    // 0.005 below its row
      {"+0.04%", change(0.505)},                    // a second change for the same row is dropped
      {"+0.05%", change(0.62)},                     // farther than 0.02 from every row
      {"12.00%/13.41%", {0.67, 0.69, 0.77, 0.71}},  // centre at 0.72: no value line
  };
  std::vector<ScannedRow> rows = scan_rows(f);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NEAR(rows[0].row_y, 0.40, 1e-9);
  EXPECT_NEAR(rows[0].cur, 8.15, 1e-12);
  EXPECT_EQ(rows[0].delta_mag, Opt(0.02));
  EXPECT_EQ(rows[0].delta_sign, -1) << "sign from the line's colour right of x 0.7";
  EXPECT_EQ(rows[1].delta_mag, Opt(0.03));
  EXPECT_EQ(rows[1].delta_sign, 1);
  EXPECT_FALSE(rows[2].delta_mag);
  EXPECT_EQ(rows[2].delta_sign, 0);

  lines = {{"+0.03%", change(0.5)}};
  EXPECT_TRUE(scan_rows(f).empty()) << "no value line: nothing";
  // Within the tolerance is paired; with sy 1.1 the tolerance is 0.022.
  lines = {{"7.00%/13.41%", value(0.50)}, {"+0.03%", change(0.519)}};
  EXPECT_TRUE(scan_rows(f).at(0).delta_mag);
  lines = {{"7.00%/13.41%", value(0.50)}, {"+0.03%", change(0.5215)}};
  EXPECT_FALSE(scan_rows(f).at(0).delta_mag);
  apply_calibration(nlohmann::ordered_json{{"sy", 1.1}});
  EXPECT_TRUE(scan_rows(f).at(0).delta_mag);
}

// Where a separate change text may sit: at the left bound still, half-way
// between two rows with the upper one, never on a row that has its own, and a
// value pair is never a change however far right it lies.
TEST_F(RefineScripted, PanelScanPlacesSeparateChangeTexts) {
  // 1024 px high: every height below is exact, so the ties are ties.
  cv::Mat f(1024, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
  std::vector<std::pair<std::string, FracRegion>> lines;
  on_detect = [&](const cv::Mat&) { return lines_in(SCAN_PANEL, f.size(), lines); };
  auto px = [](double v) { return v / 1024.0; };
  auto value = [&](int y) { return FracRegion{0.45, px(y - 10), 0.70, px(y + 10)}; };
  auto change_at = [&](double x1, double x2, int y) { return FracRegion{x1, px(y - 8), x2, px(y + 8)}; };

  struct Case {
    const char* what;
    std::vector<std::pair<std::string, FracRegion>> lines;
    Opt upper, lower;
  } cases[] = {
      {"centre exactly at the left bound",
       {{"7.00%/13.41%", value(400)}, {"+0.03%", change_at(0.65, 0.73, 400)}},
       0.03,
       {}},
      {"just left of it", {{"7.00%/13.41%", value(400)}, {"+0.03%", change_at(0.648, 0.73, 400)}}, {}, {}},
      {"half-way goes up",
       {{"7.00%/13.41%", value(400)}, {"7.00%/13.41%", value(432)}, {"+0.03%", change_at(0.74, 0.82, 416)}},
       0.03,
       {}},
      {"half-way to a row with its own change is dropped",
       {{"7.00%/13.41%+0.02%", value(400)}, {"7.00%/13.41%", value(432)}, {"+0.03%", change_at(0.74, 0.82, 416)}},
       0.02,
       {}},
      {"a value pair is no change",
       {{"7.00%/13.41%", value(400)}, {"0.50%/1.00%", change_at(0.76, 0.84, 400)}},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lines = c.lines;
    const std::vector<ScannedRow> rows = scan_rows(f);
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ(rows[0].delta_mag, c.upper);
    if (rows.size() > 1) {
      EXPECT_EQ(rows[1].delta_mag, c.lower);
    }
  }
}

TEST_F(RefineScripted, ASeparateChangeTextPairsUpToTheScaledToleranceItself) {
  // sy 1.5625 makes the tolerance 0.02 x 1.5625 = 1/32 exactly: 32 px of 1024.
  apply_calibration(nlohmann::ordered_json{{"sy", 1.5625}});
  const FracRegion panel{SCAN_PANEL.x1, detail::_cal_y(SCAN_PANEL.y1), SCAN_PANEL.x2, detail::_cal_y(SCAN_PANEL.y2)};
  cv::Mat f(1024, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
  auto px = [](double v) { return v / 1024.0; };
  struct Case {
    int change_y;
    Opt mag;
  } cases[] = {{432, 0.03}, {433, {}}, {368, 0.03}, {367, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change_y);
    on_detect = [&](const cv::Mat&) {
      return lines_in(panel, f.size(),
                      {{"7.00%/13.41%", FracRegion{0.45, px(390), 0.70, px(410)}},
                       {"+0.03%", FracRegion{0.74, px(c.change_y - 8), 0.82, px(c.change_y + 8)}}});
    };
    const std::vector<ScannedRow> rows = scan_rows(f);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].delta_mag, c.mag);
  }
}

// The preview's fast read takes the six topmost scanned rows; its counts and
// sign come from the change box at the layout's own x span (no calibration),
// and a change without a sign has no value. The colour detection is only
// reported.
TEST_F(RefineScripted, PreviewFastReadFromThePanelScan) {
  apply_calibration(nlohmann::ordered_json{{"dx", 0.1}});
  cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
  // Red inside the layout's change span of row 0.36, left of its calibrated span.
  for (int x = 722; x < 800; x += 6) f(cv::Rect(x, 352, 2, 16)).setTo(RED);
  const FracRegion panel_region{detail::_cal_x(SCAN_PANEL.x1), SCAN_PANEL.y1, detail::_cal_x(SCAN_PANEL.x2),
                                SCAN_PANEL.y2};
  std::vector<std::pair<std::string, FracRegion>> panel;
  auto value = [](double y) { return FracRegion{0.45, y - 0.01, 0.70, y + 0.01}; };
  for (double y : {0.30, 0.36, 0.42, 0.48, 0.54, 0.60, 0.66})
    panel.push_back({y == 0.36 ? "7.00%/13.41%-0.02%" : y == 0.42 ? "7.00%/13.41%+0.03%" : "7.00%/13.41%", value(y)});
  const cv::Rect panel_px = detail::_crop_rect(f.size(), panel_region.x1, panel_region.y1, 1.0, panel_region.y2);
  on_detect = [&](const cv::Mat& m) {
    return m.cols == panel_px.width * 2 ? lines_in(panel_region, f.size(), panel) : std::vector<OcrItem>{};
  };

  const std::optional<FastInspect> fast = read_fast_inspect(f);
  ASSERT_TRUE(fast);
  ASSERT_EQ(fast->rows.size(), 6u);
  EXPECT_NEAR(fast->rows[0].y, 0.30, 1e-9);
  EXPECT_GT(fast->rows[1].red, 0);
  EXPECT_EQ(fast->rows[1].sign, -1);
  EXPECT_EQ(fast->rows[1].value, Opt(-0.02));
  EXPECT_EQ(fast->rows[2].sign, 0);
  EXPECT_EQ(fast->rows[2].value, std::nullopt) << "a change without a sign has no value";
  EXPECT_EQ(fast->rows[0].cur, 7.0);

  const Preview p = inspect(f, true);
  EXPECT_FALSE(p.detected);
  ASSERT_EQ(p.row_ys.size(), 6u);
  EXPECT_NEAR(p.row_ys[5], 0.60, 1e-9);
  EXPECT_EQ(p.rows[1].value, Opt(-0.02));
  EXPECT_EQ(p.buttons.refine, buttons_calibrated().refine);
}

TEST_F(RefineScripted, StonesFromTheBandThenTheBoxes) {
  cv::Mat f(1000, 1000, CV_8UC3, cv::Scalar(40, 40, 40));
  std::vector<std::pair<std::string, FracRegion>> band;
  std::string box_text;
  const cv::Rect band_px = detail::_crop_rect(f.size(), 0.0, 0.68, 1.0, 0.88);
  on_detect = [&](const cv::Mat& m) {
    if (m.cols == band_px.width * 2) return lines_in(SCAN_STONE, f.size(), band);
    return box_text.empty() ? std::vector<OcrItem>{} : std::vector<OcrItem>{OcrItem{rect(0, 0, 5, 5), box_text, 0.9}};
  };
  auto at = [](double x) { return FracRegion{x - 0.04, 0.785, x + 0.04, 0.805}; };
  band = {{"82/1", at(0.72)}, {"8.15%/13.41%", at(0.5)}, {"317/1", at(0.27)}};
  EXPECT_EQ(read_stones(f), (StoneCounts{317, 82}));
  band = {{"5/1", at(0.2)}, {"6/1", at(0.3)}, {"7/1", at(0.4)}};
  EXPECT_EQ(read_stones(f), (StoneCounts{5, 7}));
  band = {{"317/1", at(0.495)}};
  box_text = "82/1";
  EXPECT_EQ(read_stones(f), (StoneCounts{317, 82})) << "one hit at the dividing line is the left counter";
  band = {{"90/1", at(0.6)}};
  EXPECT_EQ(read_stones(f), (StoneCounts{82, 90}));
  band = {};
  box_text = "821";
  EXPECT_EQ(read_stones(f), (StoneCounts{821, 821})) << "a box text that lost its slash is read whole";
  box_text = "1.500/1";
  EXPECT_EQ(read_stone_count(f), 1500);
  box_text = "12345678/1";
  EXPECT_EQ(read_stone_count(f), 12345678) << "a count has no upper limit of its own";
  detects = 0;
  EXPECT_EQ(read_stone_count(f, FracRegion{1.1, 0.7, 1.3, 0.8}), std::nullopt);
  EXPECT_EQ(detects, 0);
}

}  // namespace
}  // namespace familiar_reforge
