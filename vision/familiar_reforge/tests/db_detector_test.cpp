#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../src/db_detector.h"
#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "testing/fake_clock.h"
#include "testing/synthetic.h"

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

// OpenCV's DNN fixes a net to its first input size: a net per size.
std::filesystem::path opencv_model() { return opencv_model_for(default_model_path()); }

// Two lines of text, light on dark, in a patch of the size given.
cv::Mat lines_patch(cv::Size size, int text_px) {
  cv::Mat f = testkit::blank(size.width, size.height, testkit::Color(60, 40, 30));
  testkit::text(f, "联盟宝箱 12", {0.3, 0.25}, text_px, testkit::Color(240, 240, 240));
  testkit::text(f, "剩余时间 02:15:33", {0.5, 0.7}, text_px, testkit::Color(240, 240, 240));
  return f;
}

bool same_boxes(const std::vector<TextBox>& a, const std::vector<TextBox>& b, double tolerance) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t k = 0; k < 4; ++k)
      if (cv::norm(a[i].corners[k] - b[i].corners[k]) > tolerance) return false;
  return true;
}

// Each net keeps its working memory while reads use it, the largest
// input's about 120 MB: a wide box of a tall screen must not make a second
// one of those when the screen's own net holds it as well.
TEST(DbDetectorNets, APatchThatFitsTheOtherOrientationsNetMakesNoNetOfItsOwn) {
  ASSERT_TRUE(testkit::have_cjk_font());
  ASSERT_TRUE(std::filesystem::exists(opencv_model())) << opencv_model();
  struct Case {
    const char* what;
    cv::Size screen, patch;
    int text_px;
    bool shared;
  };
  const Case cases[] = {
      {"a wide box of a tall screen", {540, 960}, {500, 300}, 22, true},
      {"a tall box of a wide screen", {960, 540}, {300, 500}, 22, true},
      {"a square box after a tall one", {220, 300}, {250, 250}, 20, true},
      {"a box enlarged four times, shrunk a little more", {540, 960}, {600, 160}, 40, true},
      {"a band enlarged twice, shrunk either way", {540, 960}, {820, 806}, 44, true},
      {"a wide strip the tall net would halve", {540, 960}, {1080, 200}, 40, false},
  };
  for (const Case& c : cases) {
    DbDetector seen_screen(opencv_model(), NetRuntime::OpenCv);
    static_cast<void>(seen_screen.detect(lines_patch(c.screen, 22)));
    const std::size_t before = seen_screen.nets();
    const auto through_screen_net = seen_screen.detect(lines_patch(c.patch, c.text_px));
    EXPECT_EQ(seen_screen.nets(), c.shared ? before : before + 1) << c.what;

    // Alone, the patch goes through a net of its own orientation, and finds the same lines.
    DbDetector alone(opencv_model(), NetRuntime::OpenCv);
    const std::size_t fresh = alone.nets();
    const auto own = alone.detect(lines_patch(c.patch, c.text_px));
    EXPECT_EQ(alone.nets(), fresh + 1) << c.what;
    EXPECT_EQ(own.size(), 2u) << c.what;
    EXPECT_TRUE(same_boxes(through_screen_net, own, 0.01 * c.patch.width + 2)) << c.what;
  }
}

// A net a rare patch made (a tall box read now and then) keeps its working
// memory only while reads use it: idle for its idle time, it goes at the
// next detection, unless that detection needs it.
TEST(DbDetectorNets, ANetNoDetectionUsedForItsIdleTimeGoesAndComesBackOnNeed) {
  ASSERT_TRUE(std::filesystem::exists(opencv_model())) << opencv_model();
  testkit::ScopedFakeClock clock;
  const cv::Mat screen = lines_patch({540, 960}, 22), tall_box = lines_patch({200, 400}, 20);
  const double idle = detail::IDLE_NET_RELEASE_S;
  struct Case {
    const char* what;
    double after_box;  // seconds from the tall box's read to the screen's
    std::size_t nets_after;
  };
  // The probe's small net, the screen's and the tall box's.
  const Case cases[] = {
      {"read again within the idle time", idle - 1, 3},
      {"idle exactly that long", idle, 1},
      {"idle for hours", 5 * 3600, 1},
  };
  for (const Case& c : cases) {
    DbDetector detector(opencv_model(), NetRuntime::OpenCv);
    static_cast<void>(detector.detect(screen));
    const auto first = detector.detect(tall_box);
    ASSERT_EQ(detector.nets(), 3u) << c.what;
    auto figure_names_box_net = [] {
      return detail::ocr_pool_stats().detector_nets.find("256x480") != std::string::npos;
    };
    EXPECT_TRUE(figure_names_box_net()) << c.what;
    const std::size_t made = detector.nets_made();
    const long long made_in_all = detail::ocr_pool_stats().detector_nets_made;
    clock->advance(c.after_box);
    static_cast<void>(detector.detect(screen));
    EXPECT_EQ(detector.nets(), c.nets_after) << c.what;
    EXPECT_EQ(figure_names_box_net(), c.nets_after == 3) << c.what;
    // Made again, the box's net finds the same lines.
    const auto again = detector.detect(tall_box);
    EXPECT_EQ(detector.nets(), c.nets_after == 3 ? 3u : 2u) << c.what;
    EXPECT_EQ(detector.nets_made(), made + (c.nets_after == 3 ? 0 : 1)) << c.what;
    EXPECT_EQ(detail::ocr_pool_stats().detector_nets_made, made_in_all + (c.nets_after == 3 ? 0 : 1)) << c.what;
    EXPECT_EQ(first.size(), 2u) << c.what;
    EXPECT_TRUE(same_boxes(first, again, 0.5)) << c.what;
  }
  // The net a detection needs stays however long it was idle.
  DbDetector detector(opencv_model(), NetRuntime::OpenCv);
  static_cast<void>(detector.detect(screen));
  const std::size_t made = detector.nets_made();
  clock->advance(2 * idle);
  static_cast<void>(detector.detect(screen));
  EXPECT_EQ(detector.nets(), 1u);
  EXPECT_EQ(detector.nets_made(), made);
}

struct PatchCase {
  const char* what;
  cv::Size patch;
  int text_px;
};
// One patch for each input size.
const PatchCase kPatchCases[] = {
    {"a whole portrait frame", {540, 960}, 22},
    {"a region of the smallest input", {220, 100}, 18},
    {"a landscape band", {460, 200}, 20},
    {"a frame shrunk to the largest input", {720, 1280}, 30},
};

// The ONNX Runtime sessions the pool's figures count as live, in this
// process: the engines tests before have left in the pool hold theirs.
int onnxruntime_sessions() {
  const std::string nets = detail::ocr_pool_stats().detector_nets;
  const std::string key = "onnxruntime ";
  const std::size_t at = nets.find(key);
  return at == std::string::npos ? 0 : std::stoi(nets.substr(at + key.size()));
}

// ONNX Runtime runs the model as it is, OpenCV its rewritten form: the same
// lines in the same places, at every input size, from one session.
TEST(DbDetectorRuntimes, OnnxRuntimeFindsTheBoxesOpenCvFindsFromOneSession) {
  ASSERT_TRUE(testkit::have_cjk_font());
  ASSERT_TRUE(std::filesystem::exists(default_model_path())) << default_model_path();
  const int before = onnxruntime_sessions();
  {
    DbDetector ort(default_model_path(), NetRuntime::OnnxRuntime);
    DbDetector opencv(opencv_model(), NetRuntime::OpenCv);
    for (const PatchCase& c : kPatchCases) {
      const cv::Mat patch = lines_patch(c.patch, c.text_px);
      const auto on_ort = ort.detect(patch);
      const auto on_opencv = opencv.detect(patch);
      EXPECT_EQ(on_ort.size(), 2u) << c.what;
      EXPECT_TRUE(same_boxes(on_ort, on_opencv, 1.0)) << c.what;
    }
    EXPECT_EQ(ort.nets(), 1u);
    EXPECT_EQ(ort.nets_made(), 1u);
    EXPECT_EQ(onnxruntime_sessions(), before + 1) << detail::ocr_pool_stats().detector_nets;
  }
  EXPECT_EQ(onnxruntime_sessions(), before) << "the session lives as long as its detector";
}

// The set-up's fused form, which the engine runs on ONNX Runtime, finds the
// lines the original finds, in the same places, at every input size.
TEST(DbDetectorRuntimes, TheFusedModelFindsTheBoxesTheOriginalFinds) {
  ASSERT_TRUE(testkit::have_cjk_font());
  const std::filesystem::path fused = fused_model_for(default_model_path());
  ASSERT_NE(fused, default_model_path()) << "no fused model beside it: run tools/setup.d/ocr-model";
  DbDetector original(default_model_path(), NetRuntime::OnnxRuntime);
  DbDetector faster(fused, NetRuntime::OnnxRuntime);
  for (const PatchCase& c : kPatchCases) {
    const cv::Mat patch = lines_patch(c.patch, c.text_px);
    const auto as_original = original.detect(patch);
    EXPECT_EQ(as_original.size(), 2u) << c.what;
    EXPECT_TRUE(same_boxes(faster.detect(patch), as_original, 0.5)) << c.what;
  }
  // A name the set-up does not write has no fused form.
  EXPECT_EQ(fused_model_for("/nowhere/model.onnx"), std::filesystem::path("/nowhere/model.onnx"));
  EXPECT_EQ(fused_model_for("/nowhere/ch_PP-OCRv4_det_infer.onnx"),
            std::filesystem::path("/nowhere/ch_PP-OCRv4_det_infer.onnx"));
}

}  // namespace
}  // namespace familiar_reforge
