#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "common/trace.h"
#include "common/paths.h"
#include <opencv2/imgproc.hpp>

#include "common/file_text.h"
#include "common/text.h"
#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/detail/ctc.h"
#include "../src/rec_net.h"
#include "testing/own_process.h"
#include "testing/synthetic.h"

namespace familiar_reforge {
namespace {

using detail::ctc_greedy_decode;
using detail::CtcAlphabet;

TEST(CtcAlphabet, OneCharacterALineElseNoAlphabetAtAll) {
  struct Case {
    std::string file;
    std::size_t keys;  // 0: refused
  };
  const Case cases[] = {
      {"a\nb\n", 2}, {"a\r\nb", 2}, {"中\n文\n：", 3}, {"", 0},        {"\n", 0},           {"a\n\nb\n", 0},
      {"ab\n", 0},   {"\xff\n", 0}, {"a\nb\xe4", 0},   {"a\r\r\n", 0}, {"\xe4\xb8\xad", 1}, {"\xf0\x9f\x98\x80", 1},
  };
  for (const Case& c : cases) {
    auto a = CtcAlphabet::parse(c.file);
    if (c.keys == 0) {
      EXPECT_FALSE(a) << c.file;
      continue;
    }
    ASSERT_TRUE(a) << c.file;
    EXPECT_EQ(a->classes(), c.keys + 2) << c.file;
  }
  auto a = CtcAlphabet::parse("中\n文");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->symbol(0), "");
  EXPECT_EQ(a->symbol(1), "中");
  EXPECT_EQ(a->symbol(2), "文");
  EXPECT_EQ(a->symbol(3), " ");
  EXPECT_EQ(a->symbol(4), "");
  EXPECT_EQ(a->symbol(std::numeric_limits<std::size_t>::max()), "");
  std::string many;
  for (std::size_t i = 0; i <= CtcAlphabet::kMaxKeys; ++i) many += "x\n";
  EXPECT_FALSE(CtcAlphabet::parse(many));
}

TEST(CtcAlphabet, SpellsOnlyTextOfItsKeysAndBlanks) {
  auto a = CtcAlphabet::parse("中\n文\n1\n：");
  ASSERT_TRUE(a);
  const std::pair<const char*, bool> cases[] = {
      {"中文", true}, {"中 文1：", true}, {"", true},        {"中x", false},
      {"中:", false}, {"\xff", false},    {"文\xe4", false}, {"\t", false},
  };
  for (auto [text, spelt] : cases) EXPECT_EQ(a->spells(text), spelt) << text;
}

// Rows of probabilities with the given best class per step.
std::vector<float> steps_of(const std::vector<int>& best, std::size_t classes, float p = 0.9F) {
  std::vector<float> rows(best.size() * classes, (1.0F - p) / static_cast<float>(classes));
  for (std::size_t t = 0; t < best.size(); ++t) rows[t * classes + static_cast<std::size_t>(best[t])] = p;
  return rows;
}

TEST(CtcDecode, RepeatsMergeBlanksSplitAndOnlyKnownClassesCount) {
  auto alphabet = CtcAlphabet::parse("1\n2\n:");
  ASSERT_TRUE(alphabet);
  const std::size_t classes = alphabet->classes();  // blank, 1, 2, :, space
  struct Case {
    std::vector<int> best;
    std::string text;
  };
  const Case cases[] = {
      {{1, 1, 1, 2, 2}, "12"},       {{1, 0, 1, 0, 0, 2}, "112"}, {{0, 0, 0}, ""}, {{}, ""},
      {{1, 3, 2, 4, 4, 1}, "1:2 1"}, {{4, 0, 4}, "  "},
  };
  for (const Case& c : cases) {
    auto rows = steps_of(c.best, classes);
    auto out = ctc_greedy_decode(rows.data(), c.best.size(), classes, *alphabet);
    EXPECT_EQ(out.text, c.text);
    EXPECT_NEAR(out.score, c.text.empty() ? 0.0 : 0.9, 1e-6) << c.text;
  }
  // A model with more classes than the keys: the extra classes read as nothing.
  auto wide = steps_of({1, 7, 2}, classes + 3);
  EXPECT_EQ(ctc_greedy_decode(wide.data(), 3, classes + 3, *alphabet).text, "12");
  // NaN or infinity never wins a step; the score is the mean of the kept characters' best.
  std::vector<float> rows = steps_of({1, 2}, classes);
  rows[0 * classes + 3] = std::numeric_limits<float>::quiet_NaN();
  rows[1 * classes + 4] = std::numeric_limits<float>::infinity();
  rows[1 * classes + 2] = 0.5F;
  auto out = ctc_greedy_decode(rows.data(), 2, classes, *alphabet);
  EXPECT_EQ(out.text, "12");
  EXPECT_NEAR(out.score, 0.7, 1e-6);
  EXPECT_EQ(ctc_greedy_decode(nullptr, 5, classes, *alphabet).text, "");
}

TEST(RecBlob, ScaledToTheModelsHeightByAspectWithValuesInRangeAndZeroPadding) {
  struct Case {
    cv::Size crop;
    int min_width, max_width, width;
  };
  const Case cases[] = {
      {{100, 24}, 8, 1920, 200},    // aspect kept: 200 wide
      {{100, 24}, 320, 1920, 320},  // padded to the least width
      {{101, 24}, 8, 1920, 208},    // ceil(48 * 101 / 24) = 202, up to a step of 8
      {{4000, 20}, 8, 1920, 1920},  // squeezed to the widest
      {{3, 60}, 8, 1920, 8},
  };
  for (const Case& c : cases) {
    cv::Mat crop(c.crop, CV_8UC3, cv::Scalar(255, 255, 255));
    crop(cv::Rect(0, 0, std::max(1, c.crop.width / 4), c.crop.height)).setTo(cv::Scalar(0, 0, 0));
    cv::Mat blob = rec_blob(crop, c.min_width, c.max_width);
    ASSERT_EQ(blob.dims, 4);
    EXPECT_EQ(blob.size[0], 1);
    EXPECT_EQ(blob.size[1], 3);
    EXPECT_EQ(blob.size[2], RecNet::kHeight);
    EXPECT_EQ(blob.size[3], c.width) << c.crop;
    double lo = 0, hi = 0;
    cv::minMaxLoc(blob.reshape(1, 1), &lo, &hi);
    EXPECT_GE(lo, -1.0 - 1e-5);
    EXPECT_LE(hi, 1.0 + 1e-5);
    EXPECT_FLOAT_EQ(blob.ptr<float>(0, 0, 10)[0], -1.0F) << "black is -1";
    const int scaled = std::min(static_cast<int>(std::ceil(48.0 * c.crop.width / c.crop.height)), c.max_width);
    if (scaled < c.width) {
      EXPECT_EQ(blob.ptr<float>(0, 1, 10)[c.width - 1], 0.0F) << "padding is the normalised mid grey";
    }
    EXPECT_FLOAT_EQ(blob.ptr<float>(0, 2, 10)[scaled - 1], 1.0F) << "white is 1";
  }
}

TEST(TrimToInk, AValuesBoxIsCutToItsInkAndAPlainOrBusyPatchStaysWhole) {
  common::Frame box = testkit::blank(240, 60, {255, 255, 255});
  testkit::text(box, "战力", {0.5, 0.5}, 32, {0, 0, 0});
  cv::Mat cut = trim_to_ink(box);
  EXPECT_LT(cut.cols, 120);
  EXPECT_GT(cut.cols, 64);
  EXPECT_LE(cut.rows, 60);
  // Every ink pixel is kept.
  cv::Mat gray, cut_gray;
  cv::cvtColor(box, gray, cv::COLOR_BGR2GRAY);
  cv::cvtColor(cut, cut_gray, cv::COLOR_BGR2GRAY);
  EXPECT_EQ(cv::countNonZero(gray < 128), cv::countNonZero(cut_gray < 128));

  cv::Mat plain(40, 300, CV_8UC3, cv::Scalar(90, 120, 200));
  EXPECT_EQ(trim_to_ink(plain).size(), plain.size());
  cv::Mat busy(40, 300, CV_8UC3);
  cv::randu(busy, cv::Scalar::all(0), cv::Scalar::all(255));
  EXPECT_EQ(trim_to_ink(busy).size(), busy.size());
  EXPECT_TRUE(trim_to_ink(cv::Mat()).empty());
}

std::filesystem::path rec_model() { return default_rec_model_path(); }

class RecModel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(rec_model()))
        << "no recognition model at " << rec_model() << "; run tools/setup.d/ocr-model";
  }
};

struct RenderedLine {
  const char* text;
  cv::Scalar ground, ink;
};

// As the detector cuts a line: a few pixels of ground around the glyphs.
common::Frame rendered(const RenderedLine& c) {
  common::Frame line = testkit::blank(40 + 17 * common::cp_len(c.text), 36, c.ground);
  testkit::text(line, c.text, {0.5, 0.5}, 24, c.ink);
  return line;
}

// Both runtimes: ONNX Runtime on the model as it is, OpenCV on its rewrite.
constexpr NetRuntime kRuntimes[] = {NetRuntime::OnnxRuntime, NetRuntime::OpenCv};
RecNet net_on(NetRuntime runtime) {
  const auto model = runtime == NetRuntime::OpenCv ? opencv_model_for(rec_model()) : rec_model();
  return RecNet(model, keys_path_for(model), runtime);
}
const char* name_of(NetRuntime runtime) { return runtime == NetRuntime::OpenCv ? "OpenCV" : "ONNX Runtime"; }

TEST_F(RecModel, ReadsARenderedLineWithItsKeys) {
  for (NetRuntime runtime : kRuntimes) {
    SCOPED_TRACE(name_of(runtime));
    RecNet net = net_on(runtime);
    const RenderedLine cases[] = {
        {"联盟帮助", {240, 240, 240}, {20, 20, 20}},
        {"剩余时间 02:15:33", {60, 40, 30}, {250, 250, 250}},
        {"体力 86/102", {30, 120, 230}, {255, 255, 255}},
    };
    for (const RenderedLine& c : cases) {
      auto read = net.read(rendered(c));
      ASSERT_TRUE(read) << c.text;
      EXPECT_EQ(common::join(common::split_ws(read->text), ""), common::join(common::split_ws(c.text), ""));
      ASSERT_TRUE(read->score);
      EXPECT_GT(*read->score, 0.8) << c.text;
    }
    EXPECT_FALSE(net.read(cv::Mat(48, 200, CV_8UC3, cv::Scalar::all(255)))) << "a blank line reads as nothing";
    EXPECT_FALSE(net.read(cv::Mat()));
  }
}

// The set-up's fused form, which the engine runs on ONNX Runtime, reads each
// line as the original does, with its score within a hundredth.
TEST_F(RecModel, TheFusedModelReadsAsTheOriginal) {
  const std::filesystem::path fused = fused_model_for(rec_model());
  ASSERT_NE(fused, rec_model()) << "no fused model beside it: run tools/setup.d/ocr-model";
  RecNet original = net_on(NetRuntime::OnnxRuntime);
  RecNet faster(fused, keys_path_for(fused), NetRuntime::OnnxRuntime);
  const RenderedLine cases[] = {
      {"联盟帮助", {240, 240, 240}, {20, 20, 20}},
      {"剩余时间 02:15:33 联盟帮助 行军队列", {60, 40, 30}, {250, 250, 250}},
      {"体力 86/102", {30, 120, 230}, {255, 255, 255}},
  };
  for (const RenderedLine& c : cases) {
    auto expected = original.read(rendered(c));
    auto read = faster.read(rendered(c));
    ASSERT_TRUE(expected && read) << c.text;
    EXPECT_EQ(read->text, expected->text);
    ASSERT_TRUE(read->score && expected->score);
    EXPECT_NEAR(*read->score, *expected->score, 0.01) << c.text;
  }
}

// Lines of very different widths in one pass read as each does alone: the
// padding past a short line is not read into its text.
TEST_F(RecModel, LinesReadInOnePassReadAsEachAlone) {
  for (NetRuntime runtime : kRuntimes) {
    SCOPED_TRACE(name_of(runtime));
    RecNet net = net_on(runtime);
    const RenderedLine cases[] = {
        {"领取", {240, 240, 240}, {20, 20, 20}},
        {"剩余时间 02:15:33 联盟帮助 行军队列", {60, 40, 30}, {250, 250, 250}},
        {"86/102", {30, 120, 230}, {255, 255, 255}},
        {"每日任务", {200, 200, 200}, {40, 40, 40}},
    };
    std::vector<cv::Mat> lines;
    for (const RenderedLine& c : cases) lines.push_back(rendered(c));
    lines.insert(lines.begin() + 2, cv::Mat());  // no line: nothing read, the others still in place
    lines.push_back(cv::Mat(48, 200, CV_8UC3, cv::Scalar::all(255)));
    // More than one pass holds: the long line again until the strip overflows.
    for (int i = 0; i < 6; ++i) lines.push_back(lines[1]);
    auto together = net.read_many(lines);
    ASSERT_EQ(together.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto alone = net.read(lines[i]);
      ASSERT_EQ(together[i].has_value(), alone.has_value()) << i;
      if (!alone) continue;
      EXPECT_EQ(together[i]->text, alone->text) << i;
      ASSERT_TRUE(together[i]->score && alone->score);
      EXPECT_NEAR(*together[i]->score, *alone->score, 0.05) << i;
    }
    EXPECT_EQ(common::join(common::split_ws(together[0]->text), ""), "领取");
    EXPECT_FALSE(together[2]);
    EXPECT_FALSE(together[5]) << "a blank line reads as nothing beside others";
    EXPECT_TRUE(net.read_many({}).empty());
  }
}

// A model that is missing or does not fit its keys leaves the engine on
// Tesseract, says so once, names the file, and the engine still reads. In a
// process of its own: it is said once a process.
TEST_F(RecModel, AModelThatCannotBeHadLeavesTesseractAndSaysSoOnce) {
  if (!testkit::in_a_process_of_its_own()) return;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("rec_model_test_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  // The true model beside a keys file of three lines: the classes do not match.
  std::filesystem::create_directories(dir / "short");
  std::filesystem::copy_file(rec_model(), dir / "short" / "m.onnx");
  write("short/ppocr_keys_v1.txt", "a\nb\nc\n");
  std::filesystem::create_directories(dir / "junk");
  write("junk/m.onnx", "not a model");
  write("junk/ppocr_keys_v1.txt", "a\n");
  std::filesystem::create_directories(dir / "nokeys");
  std::filesystem::copy_file(rec_model(), dir / "nokeys" / "m.onnx");
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {dir / "none" / "m.onnx", "none/m.onnx"},
      {dir / "short" / "m.onnx", "short/ppocr_keys_v1.txt"},
      {dir / "junk" / "m.onnx", "junk/m.onnx"},
      {dir / "nokeys" / "m.onnx", "nokeys/ppocr_keys_v1.txt"},
  };
  std::vector<std::string> logged;
  common::set_trace_sink([&](const std::string& line) {
    if (line.find("文字识别：") != std::string::npos) logged.push_back(line);
  });
  for (const auto& [model, named] : cases) {
    EngineOptions options;
    options.threads = 1;
    options.rec_model = model;
    DbTessEngine engine(options);
    EXPECT_FALSE(engine.has_rec_model()) << model;
    // The path as the platform writes it (backslashes on Windows).
    const std::string shown = common::path_utf8(std::filesystem::path(named).make_preferred());
    EXPECT_NE(engine.rec_model_error().find(shown), std::string::npos) << engine.rec_model_error();
    common::Frame frame = testkit::blank(540, 300, {255, 255, 255});
    testkit::text(frame, "每日任务", {0.5, 0.5}, 30, {0, 0, 0});
    auto items = engine.detect_and_read(frame);
    ASSERT_EQ(items.size(), 1u) << model;
    EXPECT_EQ(common::join(common::split_ws(items[0].text), ""), "每日任务");
  }
  common::set_trace_sink({});
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("Tesseract"), std::string::npos);
  EXPECT_NE(logged[0].find(common::path_utf8(std::filesystem::path("none/m.onnx").make_preferred())), std::string::npos)
      << logged[0];
  std::filesystem::remove_all(dir);

  EngineOptions chosen;
  chosen.threads = 1;
  EXPECT_EQ(DbTessEngine(chosen).recogniser(), Recogniser::Model) << "the model is the default on ONNX Runtime";
  chosen.runtime = NetRuntime::OpenCv;
  EXPECT_EQ(DbTessEngine(chosen).recogniser(), Recogniser::Hybrid) << "and the hybrid on OpenCV";
  chosen.runtime = NetRuntime::OnnxRuntime;
  EXPECT_TRUE(DbTessEngine(chosen).has_rec_model());
  chosen.recogniser = Recogniser::Tesseract;
  EXPECT_FALSE(DbTessEngine(chosen).has_rec_model());
}

common::Frame labelled(const char* text) {
  common::Frame frame = testkit::blank(540, 300, {255, 255, 255});
  testkit::text(frame, text, {0.5, 0.5}, 30, {0, 0, 0});
  return frame;
}

std::string unblanked(const std::string& text) { return common::join(common::split_ws(text), ""); }

// Tesseract reads a clear label with high confidence: the threshold alone
// decides whether the model reads it again, and a line read again is the
// model's reading.
TEST_F(RecModel, TheHybridHasTheModelReadOnlyTheLinesTesseractDoubts) {
  const common::Frame frame = labelled("每日任务");
  for (double doubt : {0.0, 1.01}) {
    EngineOptions options;
    options.threads = 1;
    options.recogniser = Recogniser::Hybrid;
    options.hybrid_doubt = doubt;
    DbTessEngine engine(options);
    ASSERT_TRUE(engine.has_rec_model()) << engine.rec_model_error();
    auto items = engine.detect_and_read(frame);
    ASSERT_EQ(items.size(), 1u) << doubt;
    EXPECT_EQ(unblanked(items[0].text), "每日任务");
    EXPECT_EQ(engine.last_timing().lines, 1);
    EXPECT_EQ(engine.last_timing().model_lines, doubt > 1 ? 1 : 0) << doubt;
  }
}

// Text too faint for Tesseract's views reads as nothing there; the hybrid
// has the model read such a line.
TEST_F(RecModel, TheHybridHasTheModelReadALineTesseractReadsAsNothing) {
  common::Frame line = testkit::blank(200, 48, {128, 128, 128});
  testkit::text(line, "每日任务", {0.5, 0.5}, 30, {148, 148, 148});
  std::vector<std::string> read;
  for (Recogniser recogniser : {Recogniser::Tesseract, Recogniser::Hybrid}) {
    EngineOptions options;
    options.threads = 1;
    options.recogniser = recogniser;
    DbTessEngine engine(options);
    auto items = engine.read_line(line);
    read.push_back(items.empty() ? "" : unblanked(items[0].text));
  }
  EXPECT_EQ(read[0], "") << "Tesseract reads this faint line after all: the case shows nothing";
  EXPECT_EQ(read[1], "每日任务");
}

// A reading with a character the model's keys do not hold is doubted however
// sure Tesseract is: keys with that one character changed show whose reading
// stands.
TEST_F(RecModel, TheHybridDoubtsAReadingWithACharacterOutsideTheKeys) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("rec_hybrid_test_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(rec_model(), dir / "m.onnx");
  auto keys = common::read_file_text(keys_path_for(rec_model()));
  ASSERT_TRUE(keys);
  const std::string from = "\n每\n", to = "\n☃\n";
  const auto at = keys->find(from);
  ASSERT_NE(at, std::string::npos);
  keys->replace(at, from.size(), to);
  std::ofstream(dir / "ppocr_keys_v1.txt", std::ios::binary) << *keys;
  EngineOptions options;
  options.threads = 1;
  options.recogniser = Recogniser::Hybrid;
  options.hybrid_doubt = 0.0;
  options.rec_model = dir / "m.onnx";
  {
    DbTessEngine engine(options);
    ASSERT_TRUE(engine.has_rec_model()) << engine.rec_model_error();
    auto items = engine.detect_and_read(labelled("每日任务"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(unblanked(items[0].text), "☃日任务");
    EXPECT_EQ(engine.last_timing().model_lines, 1);
    auto clear = engine.detect_and_read(labelled("联盟帮助"));
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_EQ(unblanked(clear[0].text), "联盟帮助");
    EXPECT_EQ(engine.last_timing().model_lines, 0);
    // A known box read alone takes the same turn.
    common::Frame line = testkit::blank(160, 44, {255, 255, 255});
    testkit::text(line, "每日任务", {0.5, 0.5}, 30, {0, 0, 0});
    auto read = engine.read_line(line);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(unblanked(read[0].text), "☃日任务");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace familiar_reforge
