#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>

#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"
#include "stub_engine.h"
#include "testing/wait.h"

namespace familiar_reforge {
namespace {

OcrItem item(std::vector<cv::Point2d> outline, std::string text, std::optional<double> score = 0.9) {
  return OcrItem{std::move(outline), std::move(text), score};
}

std::vector<cv::Point2d> rect(double x1, double y1, double x2, double y2) {
  return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

class OcrReads : public ::testing::Test {
 protected:
  void SetUp() override {
    detail::reset_ocr_pool(
        [this](int) {
          auto e = std::make_unique<StubEngine>();
          e->on_detect = [this](const cv::Mat& m) {
            if (throw_next.exchange(false)) throw std::runtime_error("engine broke");
            EXPECT_EQ(m.data, patch.data) << "the patch reaches the engine unchanged";
            return detect_items;
          };
          e->on_read = [this](const cv::Mat&) {
            if (throw_next.exchange(false)) throw std::runtime_error("engine broke");
            return rec_items;
          };
          made.push_back(e.get());
          return e;
        },
        2);
  }
  void TearDown() override { detail::reset_ocr_pool(nullptr); }
  int calls() const {
    int n = 0;
    for (StubEngine* e : made) n += e->calls;
    return n;
  }

  cv::Mat patch = cv::Mat(40, 120, CV_8UC3, cv::Scalar::all(255));
  std::vector<OcrItem> detect_items;
  std::vector<RecItem> rec_items;
  std::atomic<bool> throw_next{false};
  std::vector<StubEngine*> made;
};

TEST_F(OcrReads, TextJoinsLinesInEngineOrderWithoutSeparator) {
  detect_items = {item(rect(0, 0, 10, 10), "体力"), item(rect(0, 20, 10, 30), "不足")};
  EXPECT_EQ(ocr_text(patch), "体力不足");
  detect_items.clear();
  EXPECT_EQ(ocr_text(patch), "");
}

TEST_F(OcrReads, LinesCarryMeanCentreAndBoxAndSkipUnusableItems) {
  detect_items = {
      item(rect(10, 20, 50, 40), "确定"),
      item({}, "no outline"),
      item({{0, 0}, {60, 0}, {40, 20}, {0, 20}}, "取消"),
      item({{1, 1}, {NAN, 2}}, "bad point"),
      item({{5.5, 7.25}}, "", std::nullopt),
  };
  auto lines = ocr_lines(patch);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "确定");
  EXPECT_DOUBLE_EQ(lines[0].cx, 30.0);
  EXPECT_DOUBLE_EQ(lines[0].cy, 30.0);
  EXPECT_DOUBLE_EQ(lines[0].x1, 10.0);
  EXPECT_DOUBLE_EQ(lines[0].y1, 20.0);
  EXPECT_DOUBLE_EQ(lines[0].x2, 50.0);
  EXPECT_DOUBLE_EQ(lines[0].y2, 40.0);
  // The centre is the mean of the points, not the middle of the box.
  EXPECT_EQ(lines[1].text, "取消");
  EXPECT_DOUBLE_EQ(lines[1].cx, 25.0);
  EXPECT_DOUBLE_EQ(lines[1].cy, 10.0);
  EXPECT_DOUBLE_EQ(lines[1].x2, 60.0);
  // Empty text and no score are kept; values are not rounded.
  EXPECT_EQ(lines[2].text, "");
  EXPECT_DOUBLE_EQ(lines[2].cx, 5.5);
  EXPECT_DOUBLE_EQ(lines[2].cy, 7.25);
}

TEST_F(OcrReads, RecOnlyJoinsTextsAndTakesTheLowestScore) {
  struct Case {
    std::vector<RecItem> items;
    std::string text;
    double score;
  };
  const Case cases[] = {
      {{{"12", 0.95}, {"3", 0.81}}, "123", 0.81},
      {{{"abc", std::nullopt}}, "abc", 0.0},
      {{{"", 0.5}}, "", 0.5},
      {{{"7", NAN}, {"8", 0.6}}, "78", 0.6},
      {{}, "", 0.0},
  };
  for (const auto& c : cases) {
    rec_items = c.items;
    RecResult r = ocr_rec_only(patch);
    EXPECT_EQ(r.text, c.text);
    EXPECT_DOUBLE_EQ(r.min_score, c.score) << c.text;
  }
}

TEST_F(OcrReads, EngineFailureGivesEmptyValuesAndFreesTheEngine) {
  detect_items = {item(rect(0, 0, 4, 4), "领取")};
  rec_items = {{"5", 0.9}};
  throw_next = true;
  EXPECT_EQ(ocr_text(patch), "");
  throw_next = true;
  EXPECT_TRUE(ocr_lines(patch).empty());
  throw_next = true;
  RecResult r = ocr_rec_only(patch);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.min_score, 0.0);
  // The lock was given back: another thread gets the primary engine, no second one is made.
  auto text = std::async(std::launch::async, [this] { return ocr_text(patch); });
  ASSERT_EQ(text.wait_for(testkit::WAIT_BOUND), std::future_status::ready);
  EXPECT_EQ(text.get(), "领取");
  EXPECT_EQ(detail::ocr_pool_size(), 1u);
}

TEST_F(OcrReads, EmptyPatchTakesNoSlotEvenWhenEveryEngineIsBusy) {
  ASSERT_NE(get_ocr(), nullptr);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::future<void>> holders;
  for (int i = 0; i < 2; ++i) {
    std::promise<void> taken;
    auto ready = taken.get_future();
    holders.push_back(std::async(std::launch::async, [taken = std::move(taken), released]() mutable {
      detail::OcrSlot slot = detail::_acquire_ocr_slot();
      taken.set_value();
      released.wait();
    }));
    ready.wait();
  }
  ASSERT_EQ(detail::ocr_pool_size(), 2u);
  auto reads = std::async(std::launch::async, [] {
    cv::Mat none;
    return ocr_text(none).empty() && ocr_lines(none).empty() && ocr_rec_only(none).text.empty();
  });
  auto status = reads.wait_for(testkit::WAIT_BOUND);
  release.set_value();
  ASSERT_EQ(status, std::future_status::ready);
  EXPECT_TRUE(reads.get());
}

// The reads keep nothing between calls: the same pixels read again run the
// engine again and get its answer of now, whichever read it is.
TEST_F(OcrReads, EveryReadOfTheSamePixelsRunsTheEngine) {
  detect_items = {item(rect(0, 0, 10, 10), "体力")};
  rec_items = {{"86/102", 0.8}};
  ASSERT_EQ(ocr_text(patch), "体力");
  detect_items = {item(rect(0, 0, 10, 10), "领取")};
  EXPECT_EQ(ocr_text(patch), "领取");
  const std::vector<PatchLine> lines = ocr_lines(patch);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "领取");
  EXPECT_EQ(ocr_rec_only(patch).text, "86/102");
  rec_items = {{"87/102", 0.8}};
  EXPECT_EQ(ocr_rec_only(patch).text, "87/102");
  EXPECT_EQ(calls(), 5);
  EXPECT_EQ(detail::ocr_pool_stats().reads, 5);
}

TEST(OcrReadsWithoutEngine, EveryReadGivesItsEmptyValue) {
  detail::reset_ocr_pool([](int) -> std::unique_ptr<OcrEngine> { throw std::runtime_error("missing"); });
  cv::Mat patch(20, 20, CV_8UC3, cv::Scalar::all(0));
  EXPECT_EQ(ocr_text(patch), "");
  EXPECT_TRUE(ocr_lines(patch).empty());
  RecResult r = ocr_rec_only(patch);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.min_score, 0.0);
  EXPECT_EQ(get_ocr(), nullptr);
  detail::reset_ocr_pool(nullptr);
}

}  // namespace
}  // namespace familiar_reforge
