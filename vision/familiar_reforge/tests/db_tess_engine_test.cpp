#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <mutex>

#include <opencv2/imgproc.hpp>

#include "common/trace.h"
#include "common/paths.h"
#include "common/text.h"
#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"
#include "../src/ort_runtime.h"
#include "testdata/game_frames.h"
#include "testing/fake_clock.h"
#include "testing/own_process.h"
#include "testing/synthetic.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace familiar_reforge {
namespace {

namespace td = testdata;

std::string no_blanks(const std::string& s) { return common::join(common::split_ws(s), ""); }

TEST(TidyOcrText, DropsBlanksBetweenCjkOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"体 力  不 足\n", "体力不足"},
      {"剩 余 时 间 02:15:33", "剩余时间 02:15:33"},
      {"Lv. 25   大 熔 炉", "Lv. 25 大熔炉"},
      {"  hello   world \n", "hello world"},
      {"体力 １２３ / 160", "体力１２３ / 160"},
      {"建 筑 导 航 : 没 有", "建筑导航：没有"},
      {"生 肉 ; 生 肉", "生肉：生肉"},
      {"剩 余 02:15:33", "剩余 02:15:33"},
      {"Lv: 3", "Lv: 3"},
      {"商 店 : 没 有 [仓 库 J", "商店：没有「仓库」"},
      {"没 有 [ 煤 炭 ]", "没有「煤炭」"},
      {"[A] 仓 库 J", "[A] 仓库 J"},
      {"仓 库 J", "仓库 J"},
      {"没 有 \" 研 究 ，", "没有「研究」"},
      {"没 有 「 剩 余 时 间 1", "没有「剩余时间」"},
      {"【 体 力 ]", "【体力】"},
      {"【 体 力 J", "【体力 J"},
      {"第 1", "第 1"},
      {":02:03:59;", "02:03:59"},
      {"“19/430 |", "19/430"},
      {"16:05:42)", "16:05:42"},
      {".23:23 ,", "23:23"},
      {"宠 物 ，", "宠物"},
      {"(39/125)", "(39/125)"},
      {"(39/125", "39/125"},
      {"Lv. 3", "Lv. 3"},
      {"士 兵 :", "士兵："},
      {"\"", ""},
      {"\"Lv\" 3", "Lv\" 3"},
      {":", ""},
      {"", ""},
  };
  for (auto [raw, want] : cases) EXPECT_EQ(tidy_ocr_text(raw), want) << raw;
}

// The built-in engine behind the pool, as the program has it.
class BuiltInEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testkit::have_cjk_font());
    ASSERT_TRUE(std::filesystem::exists(default_model_path()))
        << "no detection model at " << default_model_path() << "; run tools/setup.d/ocr-model";
  }
  // One thread per engine: results do not depend on it, and CI runs many
  // tests at once. The first test keeps the pool's own default.
  void SetUp() override {
    detail::reset_ocr_pool([](int) { return make_default_engine(1); });
  }
  void TearDown() override { detail::reset_ocr_pool(nullptr); }
};

TEST_F(BuiltInEngine, ReadsRenderedChineseLinesWithTheirPositions) {
  detail::reset_ocr_pool(nullptr);
  auto* engine = dynamic_cast<DbTessEngine*>(get_ocr());
  ASSERT_NE(engine, nullptr) << ocr_error().value_or("");
  EXPECT_TRUE(engine->has_detector()) << engine->detector_error();

  common::Frame frame = testkit::blank(540, 960, {40, 30, 25});
  testkit::text(frame, "领取奖励", {0.3, 0.2}, 30, {255, 255, 255});
  // One row whose right item sits a few pixels higher: still left first.
  testkit::text(frame, "体力", {0.2, 0.35}, 30, {255, 255, 255});
  testkit::text(frame, "加速", {0.7, 0.345}, 30, {255, 255, 255});
  testkit::text(frame, "123/160", {0.7, 0.5}, 28, {80, 220, 255});
  testkit::fill(frame, {0.1, 0.7, 0.9, 0.8}, {220, 230, 235});
  testkit::text(frame, "剩余时间 02:15:33", {0.5, 0.75}, 26, {20, 20, 20});

  auto lines = ocr_lines(frame);
  const std::tuple<std::string, double, double> want[] = {{"领取奖励", 0.3 * 540, 0.2 * 960},
                                                          {"体力", 0.2 * 540, 0.35 * 960},
                                                          {"加速", 0.7 * 540, 0.345 * 960},
                                                          {"123/160", 0.7 * 540, 0.5 * 960},
                                                          {"剩余时间02:15:33", 270, 0.75 * 960}};
  ASSERT_EQ(lines.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    auto [text, cx, cy] = want[i];
    EXPECT_EQ(no_blanks(lines[i].text), text);
    EXPECT_NEAR(lines[i].cx, cx, 12) << text;
    EXPECT_NEAR(lines[i].cy, cy, 12) << text;
    EXPECT_LT(lines[i].x1, lines[i].cx);
    EXPECT_GT(lines[i].y2, lines[i].cy);
  }
  EXPECT_EQ(no_blanks(ocr_text(frame)), "领取奖励体力加速123/160剩余时间02:15:33");
}

TEST_F(BuiltInEngine, SmallAndLandscapePatchesAreFoundAtTheirOwnScale) {
  // Cut-outs as the readers pass them: small, enlarged, or wider than tall.
  common::Frame small = testkit::blank(180, 50, {245, 245, 245});
  testkit::text(small, "联盟帮助", {0.5, 0.5}, 24, {10, 10, 10});
  auto lines = ocr_lines(small);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(no_blanks(lines[0].text), "联盟帮助");
  EXPECT_NEAR(lines[0].cx, 90, 8);

  common::Frame wide = testkit::blank(1280, 720, {30, 30, 30});
  testkit::text(wide, "行军队列 3/5", {0.25, 0.3}, 40, {250, 250, 250});
  testkit::text(wide, "确定", {0.75, 0.7}, 40, {250, 250, 250});
  lines = ocr_lines(wide);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(no_blanks(lines[0].text), "行军队列3/5");
  EXPECT_EQ(no_blanks(lines[1].text), "确定");
  EXPECT_NEAR(lines[1].cx, 960, 15);
  EXPECT_NEAR(lines[1].cy, 504, 15);
}

TEST_F(BuiltInEngine, RecognitionOnlyReadsTheWholePatchWithAScore) {
  common::Frame line = testkit::blank(260, 48, {20, 20, 20});
  testkit::text(line, "02:15:33", {0.5, 0.5}, 30, {255, 255, 255});
  RecResult r = ocr_rec_only(line);
  EXPECT_EQ(r.text, "02:15:33");
  EXPECT_GT(r.min_score, 0.6);
  EXPECT_LE(r.min_score, 1.0);

  common::Frame blank = testkit::blank(200, 40, {255, 255, 255});
  RecResult none = ocr_rec_only(blank);
  EXPECT_EQ(none.text, "");
  EXPECT_EQ(none.min_score, 0.0);
  EXPECT_EQ(ocr_text(blank), "");
}

TEST_F(BuiltInEngine, OddPatchesAreReadOrGiveNothingWithoutFailing) {
  for (cv::Size size : {cv::Size(1, 1), cv::Size(2, 300), cv::Size(300, 2), cv::Size(1500, 12), cv::Size(20, 3000)}) {
    cv::Mat patch(size, CV_8UC3, cv::Scalar(90, 120, 200));
    EXPECT_NO_THROW(ocr_lines(patch)) << size;
    EXPECT_NO_THROW(ocr_rec_only(patch)) << size;
  }
  // Grey and BGRA patches, as a caller's binarised or captured cut-outs may be.
  common::Frame line = testkit::blank(240, 60, {255, 255, 255});
  testkit::text(line, "战力", {0.5, 0.5}, 32, {0, 0, 0});
  cv::Mat gray, bgra;
  cv::cvtColor(line, gray, cv::COLOR_BGR2GRAY);
  cv::cvtColor(line, bgra, cv::COLOR_BGR2BGRA);
  EXPECT_EQ(no_blanks(ocr_text(gray)), "战力");
  EXPECT_EQ(ocr_rec_only(bgra).text, "战力");
}

TEST_F(BuiltInEngine, LabelSplitAtAFullWidthColonIsReadAsOneLine) {
  common::Frame frame = testkit::blank(540, 200, {45, 35, 30});
  testkit::text(frame, "建筑导航：没有「大熔炉」", {0.5, 0.3}, 26, {250, 250, 250});
  // Two labels of one row far apart stay two lines.
  testkit::text(frame, "体力", {0.15, 0.75}, 26, {250, 250, 250});
  testkit::text(frame, "加速", {0.8, 0.75}, 26, {250, 250, 250});
  auto lines = ocr_lines(frame);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].text.find("建筑导航"), std::string::npos) << lines[0].text;
  EXPECT_NE(lines[0].text.find("大熔炉"), std::string::npos) << lines[0].text;
  EXPECT_NEAR(lines[0].cx, 270, 12);
  EXPECT_EQ(no_blanks(lines[1].text), "体力");
  EXPECT_EQ(no_blanks(lines[2].text), "加速");
}

// Cut-outs as the game draws them: white on mid-tone buttons, white with a
// dark rim over a picture. Each is read whole, with the engine's own views.
TEST_F(BuiltInEngine, LightTextOnColouredButtonsAndOutlinedTextIsRead) {
  ASSERT_TRUE(td::have_kind_fonts());
  for (td::TextKind kind : {td::TextKind::Button, td::TextKind::Outlined}) {
    td::GameFrame frame = td::kind_frame(kind, 0);
    int exact = 0, tried = 0;
    for (const td::TruthLine& line : frame.lines) {
      if (line.box.height < 20) continue;
      int m = line.box.height / 3;
      cv::Rect r = cv::Rect(line.box.x - m, line.box.y - m, line.box.width + 2 * m, line.box.height + 2 * m) &
                   cv::Rect(0, 0, frame.image.cols, frame.image.rows);
      std::string got = no_blanks(ocr_rec_only(frame.image(r)).text);
      exact += got == line.text;
      ++tried;
    }
    ASSERT_GT(tried, 4) << frame.name;
    EXPECT_GE(exact, tried * 3 / 4) << frame.name << ": " << exact << " of " << tried;
  }
}

// Tesseract's readers, and the model's lines read at once on ONNX Runtime.
constexpr Recogniser kLineReaders[] = {Recogniser::Hybrid, Recogniser::Model};

EngineOptions reading_with(Recogniser recogniser, int readers) {
  EngineOptions options;
  options.threads = 1;
  options.readers = readers;
  options.recogniser = recogniser;
  return options;
}

TEST(DbTessEngineReaders, SeveralReadersGiveWhatOneGives) {
  ASSERT_TRUE(td::have_kind_fonts());
  td::GameFrame frame = td::kind_frame(td::TextKind::Label, 1);
  for (Recogniser recogniser : kLineReaders) {
    SCOPED_TRACE(recogniser == Recogniser::Model ? "model" : "hybrid");
    const EngineOptions one = reading_with(recogniser, 1);
    const EngineOptions three = reading_with(recogniser, 3);
    auto a = DbTessEngine(one).detect_and_read(frame.image);
    auto b = DbTessEngine(three).detect_and_read(frame.image);
    ASSERT_GT(a.size(), 10u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].text, b[i].text);
      EXPECT_EQ(a[i].outline, b[i].outline);
    }
    // Each reading stays with its own line, whichever reader took it.
    EXPECT_GT(td::score_frame(frame, td::centred_lines(b)).accuracy(), 0.9);
  }
}

// Engines share the process's line readers: several reading at once, each
// borrowing what is free, give what one engine alone gives.
TEST(DbTessEngineReaders, EnginesReadingAtOnceShareTheReadersAndAgree) {
  ASSERT_TRUE(td::have_kind_fonts());
  td::GameFrame frame = td::kind_frame(td::TextKind::Counter, 1);
  for (Recogniser recogniser : kLineReaders) {
    SCOPED_TRACE(recogniser == Recogniser::Model ? "model" : "hybrid");
    const EngineOptions options = reading_with(recogniser, 3);
    auto alone = DbTessEngine(options).detect_and_read(frame.image);
    ASSERT_GT(alone.size(), 10u);
    std::vector<std::unique_ptr<DbTessEngine>> engines;
    for (int i = 0; i < 3; ++i) engines.push_back(std::make_unique<DbTessEngine>(options));
    std::vector<std::future<std::vector<OcrItem>>> reads;
    for (auto& engine : engines)
      reads.push_back(
          std::async(std::launch::async, [&engine, &frame] { return engine->detect_and_read(frame.image); }));
    for (auto& read : reads) {
      auto items = read.get();
      ASSERT_EQ(items.size(), alone.size());
      for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].text, alone[i].text);
    }
  }
}

// Frames read at once borrow more readers than one frame does; those left
// free for the pool's idle time go when a reader is next given back, down to
// what one frame borrows, which stays however long the engines rest. The
// pool outlives the test (a repeat finds what one frame borrows already there).
TEST(DbTessEngineReaders, ReadersBeyondOneFramesIdlePastThePoolsTimeGo) {
  ASSERT_TRUE(td::have_kind_fonts());
  testkit::ScopedFakeClock clock;
  td::GameFrame frame = td::kind_frame(td::TextKind::Label, 1);
  EngineOptions options;
  options.threads = 1;
  options.readers = 2;
  options.recogniser = Recogniser::Hybrid;
  // A language order no other test uses: a reader pool of its own.
  options.languages = "eng+chi_sim";
  auto readers = [&options] { return detail::_line_readers_of(options); };
  DbTessEngine a(options), b(options), c(options);
  EXPECT_GE(readers(), 1u);
  EXPECT_LE(readers(), 2u) << "an engine starts with one reader, not a frame's";
  ASSERT_GT(a.detect_and_read(frame.image).size(), 10u);
  EXPECT_EQ(readers(), 2u);
  // Two engines that have not seen the frame read it at once (a reads it
  // again from what it remembers), each held once it has its readers until
  // both have theirs (or the pool can make no more): each borrows a frame's
  // readers as far as the pool's cap allows.
  const std::size_t cap = std::max<std::size_t>(2, detail::ocr_pool_plan().engines);
  ASSERT_GT(cap, 2u) << "a pool of two readers leaves nothing beyond one frame's";
  std::mutex lock;
  int borrowed = 0;
  detail::_set_readers_borrowed_hook([&] {
    {
      std::lock_guard<std::mutex> guard(lock);
      ++borrowed;
    }
    EXPECT_TRUE(testkit::wait_until([&] {
      std::lock_guard<std::mutex> guard(lock);
      return borrowed >= 2 || readers() >= cap;
    }));
  });
  std::vector<std::future<std::size_t>> reads;
  for (DbTessEngine* e : {&b, &c})
    reads.push_back(std::async(std::launch::async, [e, &frame] { return e->detect_and_read(frame.image).size(); }));
  for (auto& r : reads) EXPECT_GT(r.get(), 10u);
  detail::_set_readers_borrowed_hook(nullptr);
  EXPECT_EQ(borrowed, 2);
  const std::size_t burst = readers();
  ASSERT_EQ(burst, std::min<std::size_t>(4, cap)) << "the frames held together each borrow a frame's readers";
  const cv::Mat line = frame.image(cv::Rect(0, 0, frame.image.cols / 2, 40)).clone();
  clock->advance(detail::IDLE_LINE_READER_RELEASE_S - 1);
  (void)a.read_line(line);
  EXPECT_EQ(readers(), burst) << "released before their time";
  clock->advance(2);
  (void)a.read_line(line);
  EXPECT_EQ(readers(), 2u) << "one frame's readers stay";
  clock->advance(8 * 3600);
  (void)a.read_line(line);
  EXPECT_EQ(readers(), 2u);
  ASSERT_GT(a.detect_and_read(frame.image).size(), 10u);
  EXPECT_EQ(readers(), 2u) << "a frame alone makes none";
}

// In a process of its own, as each fallback below: it is said once a process.
TEST(DbTessEngineFallback, MissingModelFallsBackToLayoutAndSaysSoOnce) {
  if (!testkit::in_a_process_of_its_own()) return;
  testkit::ScopedFakeClock clock;
  std::vector<std::string> logged;
  common::set_trace_sink([&](const std::string& line) {
    if (line.find("文字识别：") != std::string::npos) logged.push_back(line);
  });
  EngineOptions options;
  options.model = "/nonexistent/model.onnx";
  DbTessEngine engine(options);
  // Past the trace's minute: the engine itself says it once a run.
  clock->advance(61);
  DbTessEngine again(options);
  common::set_trace_sink({});
  EXPECT_FALSE(engine.has_detector());
  EXPECT_NE(engine.detector_error().find("/nonexistent/model.onnx"), std::string::npos);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("Tesseract"), std::string::npos);

  common::Frame frame = testkit::blank(540, 300, {255, 255, 255});
  testkit::text(frame, "每日任务", {0.5, 0.5}, 30, {0, 0, 0});
  auto items = engine.detect_and_read(frame);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(no_blanks(items[0].text), "每日任务");
  ASSERT_EQ(items[0].outline.size(), 4u);
  EXPECT_NEAR((items[0].outline[0].x + items[0].outline[2].x) / 2, 270, 15);
}

TEST(OpencvModelFor, TheSetUpsRewriteBesideAnOriginalElseTheFileItself) {
  const std::pair<const char*, const char*> cases[] = {
      {"/m/ch_PP-OCRv4_det_infer.onnx", "/m/ch_PP-OCRv4_det_opencv.onnx"},
      {"/m/ch_PP-OCRv4_rec_infer.onnx", "/m/ch_PP-OCRv4_rec_opencv.onnx"},
      {"/模型/ch_PP-OCRv4_det_infer.onnx", "/模型/ch_PP-OCRv4_det_opencv.onnx"},
      {"/m/own.onnx", "/m/own.onnx"},
      {"/m/_infer.onnx", "/m/_infer.onnx"},
      {"/m/ch_PP-OCRv4_det_opencv.onnx", "/m/ch_PP-OCRv4_det_opencv.onnx"},
  };
  for (auto [model, want] : cases)
    EXPECT_EQ(opencv_model_for(common::utf8_path(model)), common::utf8_path(want)) << model;
}

// Without ONNX Runtime's library both networks run on OpenCV's DNN (their
// rewritten forms): said once, naming the file, and the engine reads as before.
TEST(DbTessEngineFallback, AMissingRuntimeLibraryFallsBackToOpenCvAndSaysSoOnce) {
  if (!testkit::in_a_process_of_its_own()) return;
  ASSERT_TRUE(std::filesystem::exists(opencv_model_for(default_model_path()))) << "run tools/setup.d/ocr-model";
  testkit::ScopedFakeClock clock;
  std::vector<std::string> logged;
  common::set_trace_sink([&](const std::string& line) {
    if (line.find("文字识别：") != std::string::npos) logged.push_back(line);
  });
  detail::_set_onnxruntime_library_for_tests("/nonexistent/libonnxruntime.so.1.21.0");
  EngineOptions options;
  options.threads = 1;
  DbTessEngine engine(options);
  // Past the trace's minute: the engine itself says it once a run.
  clock->advance(61);
  DbTessEngine again(options);
  detail::_set_onnxruntime_library_for_tests({});
  common::set_trace_sink({});
  EXPECT_EQ(engine.runtime(), NetRuntime::OpenCv);
  EXPECT_NE(engine.runtime_error().find("/nonexistent/libonnxruntime.so.1.21.0"), std::string::npos)
      << engine.runtime_error();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("OpenCV"), std::string::npos) << logged[0];
  EXPECT_NE(logged[0].find("/nonexistent/libonnxruntime.so.1.21.0"), std::string::npos) << logged[0];
  EXPECT_TRUE(engine.has_detector()) << engine.detector_error();
  EXPECT_TRUE(engine.has_rec_model()) << engine.rec_model_error();

  common::Frame frame = testkit::blank(540, 300, {255, 255, 255});
  testkit::text(frame, "每日任务", {0.5, 0.5}, 30, {0, 0, 0});
  auto items = engine.detect_and_read(frame);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(no_blanks(items[0].text), "每日任务");

  // With the library found again a new engine runs on it.
  DbTessEngine found(options);
  EXPECT_EQ(found.runtime(), NetRuntime::OnnxRuntime) << found.runtime_error();
  EXPECT_TRUE(found.has_detector()) << found.detector_error();
}

// Tesseract's data as this system has it: beside the program on Windows, the
// Debian packages' folder elsewhere.
std::filesystem::path system_tessdata() {
  const std::string dir = default_tessdata_dir();
  return common::utf8_path(dir.empty() ? "/usr/share/tesseract-ocr/5/tessdata" : dir);
}

// The language data unpacked into a folder with Chinese characters and a space
// (one an English Windows cannot spell in its code page) is read, each
// language's file, and reads its lines.
TEST(DbTessEngineData, AFolderOfChineseCharactersAndASpaceIsRead) {
  testkit::TempDir dir;
  const std::filesystem::path data = dir / "游戏 工具/tessdata";
  std::filesystem::create_directories(data);
  for (const char* name : {"chi_sim.traineddata", "eng.traineddata"})
    std::filesystem::copy_file(system_tessdata() / name, data / name);
  struct Case {
    const char* languages;
    const char* text;
  } cases[] = {{"chi_sim", "每日任务"}, {"eng", "Level"}};
  for (const Case& c : cases) {
    EngineOptions options;
    options.tessdata = common::path_utf8(data);
    options.languages = c.languages;
    options.recogniser = Recogniser::Tesseract;
    DbTessEngine engine(options);
    common::Frame line = testkit::blank(300, 70, {255, 255, 255});
    testkit::text(line, c.text, {0.5, 0.5}, 32, {0, 0, 0});
    const auto read = engine.read_line(line);
    ASSERT_EQ(read.size(), 1u) << c.languages;
    EXPECT_EQ(no_blanks(read[0].text), c.text) << c.languages;
  }
}

// Without its data the engine cannot be made, and the stored error, which the
// program shows the user, names the file that could not be read.
TEST(DbTessEngineFallback, NoLanguageDataMeansNoEngineAndAStoredErrorNamingTheFile) {
  testkit::TempDir dir;
  const std::filesystem::path data = dir / "缺 数据";
  std::filesystem::create_directories(data);
  detail::reset_ocr_pool([&](int threads) -> std::unique_ptr<OcrEngine> {
    EngineOptions options;
    options.threads = threads;
    options.tessdata = common::path_utf8(data);
    return std::make_unique<DbTessEngine>(options);
  });
  EXPECT_EQ(get_ocr(), nullptr);
  ASSERT_TRUE(ocr_error());
  EXPECT_EQ(*ocr_error(),
            "OcrInitError: 无法读取语言数据文件 " + common::path_utf8((data / "chi_sim.traineddata").make_preferred()));
  detail::reset_ocr_pool(nullptr);
}

// A file there that is no language data: the error says it is unusable.
TEST(DbTessEngineFallback, LanguageDataThatIsNoneIsNamedUnusable) {
  testkit::TempDir dir;
  const std::filesystem::path file = dir.write("数据/chi_sim.traineddata", "not language data");
  EngineOptions options;
  options.tessdata = common::path_utf8(file.parent_path());
  try {
    DbTessEngine engine(options);
    ADD_FAILURE() << "an engine was made without language data";
  } catch (const OcrInitError& e) {
    EXPECT_EQ(std::string(e.what()),
              "语言数据文件无法使用 " + common::path_utf8(std::filesystem::path(file).make_preferred()));
  }
}

// A regression in detection, cropping or recognition shows here; the full set
// and the layout-only mode are measured by the OCR benchmark.
TEST_F(BuiltInEngine, CharacterAccuracyOnGeneratedFramesStaysAboveItsFloor) {
  auto* engine = dynamic_cast<DbTessEngine*>(get_ocr());
  ASSERT_NE(engine, nullptr) << ocr_error().value_or("");
  ASSERT_TRUE(engine->has_detector()) << engine->detector_error();
  ASSERT_TRUE(engine->has_rec_model()) << engine->rec_model_error();
  td::Score total;
  int lines = 0, model_lines = 0;
  for (int index : {0, 3, 4, 7, 8, 11}) {
    td::GameFrame frame = td::game_frame(index);
    td::Score s = td::score_frame(frame, ocr_lines(frame.image));
    EXPECT_GT(s.accuracy(), 0.95) << frame.name;
    total += s;
    lines += engine->last_timing().lines;
    model_lines += engine->last_timing().model_lines;
  }
  RecordProperty("char_accuracy", std::to_string(total.accuracy()));
  EXPECT_GE(total.accuracy(), 0.995);
  // The pool's engine reads every line with the model (ONNX Runtime's default).
  EXPECT_EQ(engine->recogniser(), Recogniser::Model);
  EXPECT_GT(lines, 0);
  EXPECT_EQ(model_lines, lines);
}

std::vector<std::string> texts(const std::vector<PatchLine>& lines) {
  std::vector<std::string> out;
  for (const PatchLine& l : lines) out.push_back(l.text);
  return out;
}

// A polling loop's next frame: only the clock changed, so only its bar is
// detected and read, and the answer is what a whole read of it gives.
TEST_F(BuiltInEngine, AFrameChangedInOneLineIsReadThereAloneAndAnswersAsAWholeRead) {
  ASSERT_TRUE(td::have_kind_fonts());
  auto* engine = dynamic_cast<DbTessEngine*>(get_ocr());
  ASSERT_NE(engine, nullptr) << ocr_error().value_or("");
  EngineOptions whole_reads;
  whole_reads.threads = 1;
  whole_reads.readers = 2;
  whole_reads.reuse_unchanged = false;
  DbTessEngine fresh(whole_reads);
  for (td::TextKind kind : {td::TextKind::Counter, td::TextKind::Outlined, td::TextKind::Label}) {
    for (int index : {0, 2}) {
      td::GameFrame first = td::polling_frame(kind, index, 0);
      auto before = texts(ocr_lines(first.image));
      EXPECT_EQ(engine->last_timing().detected_share, 1.0) << first.name;
      ASSERT_FALSE(before.empty()) << first.name;
      before.erase(before.begin());
      for (int tick : {1, 2}) {
        td::GameFrame next = td::polling_frame(kind, index, tick);
        auto read = ocr_lines(next.image);
        const EngineTiming t = engine->last_timing();
        EXPECT_GT(t.detected_share, 0.0) << next.name;
        EXPECT_LT(t.detected_share, 0.15) << next.name;
        EXPECT_LE(t.lines, 2) << next.name;
        EXPECT_GE(t.reused_lines, 8) << next.name;
        // The clock read anew, the lines beside the bar again (their boxes
        // from the region, so a character may differ), the rest as the first
        // read had them; no worse than a whole read.
        ASSERT_FALSE(read.empty()) << next.name;
        EXPECT_EQ(read.front().text, next.lines.front().text) << next.name;
        auto rest = texts(read);
        rest.erase(rest.begin());
        ASSERT_EQ(rest.size(), before.size()) << next.name;
        EXPECT_TRUE(std::equal(rest.begin() + 2, rest.end(), before.begin() + 2)) << next.name;
        auto whole = td::centred_lines(fresh.detect_and_read(next.image));
        EXPECT_GE(td::score_frame(next, read).accuracy(), td::score_frame(next, whole).accuracy() - 0.01) << next.name;
      }
      // Pixels that moved less than a capture's noise: nothing is detected or read.
      td::GameFrame last = td::polling_frame(kind, index, 2);
      auto seen = texts(ocr_lines(last.image));
      cv::Mat dimmer = last.image - cv::Scalar::all(2);
      auto again = ocr_lines(dimmer);
      EXPECT_EQ(engine->last_timing().detected_share, 0.0) << last.name;
      EXPECT_EQ(engine->last_timing().lines, 0) << last.name;
      EXPECT_EQ(texts(again), seen) << last.name;
      // Such moves add up: a screen fading by 2 levels a read is read again.
      ocr_lines(cv::Mat(last.image - cv::Scalar::all(4)));
      EXPECT_EQ(engine->last_timing().detected_share, 0.0) << last.name;
      ocr_lines(cv::Mat(last.image - cv::Scalar::all(6)));
      EXPECT_GT(engine->last_timing().detected_share, 0.0) << last.name;
    }
  }
  // A change wider than the small inputs costs the whole input: read whole.
  td::GameFrame wide = td::polling_frame(td::TextKind::Counter, 1, 0);
  ocr_lines(wide.image);
  EXPECT_EQ(engine->last_timing().detected_share, 1.0);
  cv::line(wide.image, {0, wide.image.rows - 4}, {wide.image.cols - 1, wide.image.rows - 4}, cv::Scalar(0, 0, 255), 2);
  ocr_lines(wide.image);
  EXPECT_EQ(engine->last_timing().detected_share, 1.0);
  // Another screen is read whole.
  ocr_lines(td::kind_frame(td::TextKind::Clock, 1).image);
  EXPECT_EQ(engine->last_timing().detected_share, 1.0);
}

// On ONNX Runtime the engine runs the set-up's fused forms of both models and
// reads every kind's frames as the models as they are read them.
TEST(DbTessEngineKinds, TheFusedModelsReadEveryKindAsTheOriginals) {
  ASSERT_TRUE(td::have_kind_fonts());
  EngineOptions options;
  options.threads = 1;
  options.readers = 2;
  DbTessEngine fused(options);
  options.fused = false;
  DbTessEngine original(options);
  ASSERT_EQ(fused.runtime(), NetRuntime::OnnxRuntime) << fused.runtime_error();
  const std::vector<std::filesystem::path> fused_files{fused_model_for(default_model_path()),
                                                       fused_model_for(default_rec_model_path())};
  EXPECT_EQ(fused.model_files(), fused_files);
  EXPECT_NE(fused_files.front(), default_model_path()) << "run tools/setup.d/ocr-model";
  EXPECT_NE(fused_files.back(), default_rec_model_path()) << "run tools/setup.d/ocr-model";
  const std::vector<std::filesystem::path> original_files{default_model_path(), default_rec_model_path()};
  EXPECT_EQ(original.model_files(), original_files);
  for (td::TextKind kind : td::text_kinds()) {
    const td::GameFrame frame = td::kind_frame(kind, 0);
    auto text_of = [](const std::vector<OcrItem>& items) {
      std::vector<std::string> out;
      for (const OcrItem& item : items) out.push_back(item.text);
      return out;
    };
    EXPECT_EQ(text_of(fused.detect_and_read(frame.image)), text_of(original.detect_and_read(frame.image)))
        << frame.name;
  }
}

TEST(GeneratedKindFrames, AreTheSameEveryTimeAndHoldManyLines) {
  ASSERT_TRUE(td::have_kind_fonts());
  for (td::TextKind kind : td::text_kinds()) {
    td::GameFrame a = td::kind_frame(kind, 1), b = td::kind_frame(kind, 1);
    EXPECT_EQ(cv::norm(a.image, b.image, cv::NORM_INF), 0.0) << a.name;
    ASSERT_EQ(a.lines.size(), b.lines.size()) << a.name;
    EXPECT_GE(a.lines.size(), 10u) << a.name;
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
      EXPECT_EQ(a.lines[i].text, b.lines[i].text);
      EXPECT_EQ(a.lines[i].box, b.lines[i].box);
    }
  }
}

// Each kind of game text has its own floor, so a loss in one kind shows by
// itself. Three frames per kind cover both fonts and both frame sizes.
void expect_kind_floors(Recogniser recogniser, const std::pair<td::TextKind, double> (&floors)[5], double overall) {
  EngineOptions options;
  options.threads = 1;
  options.readers = 2;
  options.recogniser = recogniser;
  DbTessEngine engine(options);
  ASSERT_TRUE(engine.has_detector()) << engine.detector_error();
  ASSERT_EQ(engine.has_rec_model(), recogniser != Recogniser::Tesseract) << engine.rec_model_error();
  const std::string which = recogniser == Recogniser::Model    ? "model_"
                            : recogniser == Recogniser::Hybrid ? "hybrid_"
                                                               : "tesseract_";
  td::Score total;
  for (auto [kind, floor] : floors) {
    td::Score score;
    for (int index = 0; index < 3; ++index) {
      td::GameFrame frame = td::kind_frame(kind, index);
      score += td::score_frame(frame, td::centred_lines(engine.detect_and_read(frame.image)));
    }
    ::testing::Test::RecordProperty("char_accuracy_" + which + td::kind_name(kind), std::to_string(score.accuracy()));
    EXPECT_GE(score.accuracy(), floor) << td::kind_name(kind);
    total += score;
  }
  ::testing::Test::RecordProperty("char_accuracy_" + which + "all", std::to_string(total.accuracy()));
  EXPECT_GE(total.accuracy(), overall);
}

// The Windows build of the same Tesseract source, with the same traineddata,
// reads the same pixels a little differently (its recogniser's scores differ
// from the first character; its own tesseract.exe does too), a point or so
// lower on outlined and counter text: its floors are measured on that build,
// so a loss there still shows.
double tess_floor([[maybe_unused]] double here, [[maybe_unused]] double windows) {
#ifdef _WIN32
  return windows;
#else
  return here;
#endif
}

TEST(DbTessEngineKinds, CharacterAccuracyPerKindStaysAboveItsFloor) {
  ASSERT_TRUE(td::have_kind_fonts());
  expect_kind_floors(Recogniser::Tesseract,
                     {
                         {td::TextKind::Label, 0.975},
                         {td::TextKind::Counter, tess_floor(0.995, 0.99)},
                         {td::TextKind::Clock, 0.995},
                         {td::TextKind::Outlined, tess_floor(0.93, 0.92)},
                         {td::TextKind::Button, 0.99},
                     },
                     tess_floor(0.98, 0.975));
}

// The recognition model reads every kind at least as well as Tesseract does.
TEST(DbTessEngineKinds, TheRecognitionModelsAccuracyPerKindStaysAboveItsFloor) {
  ASSERT_TRUE(td::have_kind_fonts());
  expect_kind_floors(Recogniser::Model,
                     {
                         {td::TextKind::Label, 0.995},
                         {td::TextKind::Counter, 0.995},
                         {td::TextKind::Clock, 0.995},
                         {td::TextKind::Outlined, 0.995},
                         {td::TextKind::Button, 0.995},
                     },
                     0.998);
}

// The hybrid, the engine's default, reads every kind at least as well as
// Tesseract alone, its doubted lines read again by the model.
TEST(DbTessEngineKinds, TheHybridsAccuracyPerKindStaysAboveItsFloor) {
  ASSERT_TRUE(td::have_kind_fonts());
  expect_kind_floors(Recogniser::Hybrid,
                     {
                         {td::TextKind::Label, 0.985},
                         {td::TextKind::Counter, 0.995},
                         {td::TextKind::Clock, 0.995},
                         {td::TextKind::Outlined, tess_floor(0.99, 0.975)},
                         {td::TextKind::Button, tess_floor(0.995, 0.99)},
                     },
                     tess_floor(0.995, 0.99));
}

}  // namespace
}  // namespace familiar_reforge
