// The OCR engine without ONNX Runtime's library, through the program's own
// start: a process of its own, so the start makes the first engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"
#include "program_rig.h"
#include "testing/own_process.h"
#include "testing/synthetic.h"

namespace programtest {
namespace {

constexpr const char* RUNTIME_FALLBACK = "文字识别：ONNX Runtime 不可用，改用 OpenCV 运行模型";

// Lines of `text` that hold `part`.
std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> out;
  for (const auto& l : common::split(text, "\n"))
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// The start's OCR thread makes the pool's first engine; it cannot open the
// library, says so once in the error log naming the file (the engine goes
// on, so the log page has nothing of it), and the screens are read with
// both networks on OpenCV's DNN.
TEST(ProgramOcr, WithoutOnnxRuntimeTheErrorLogNamesTheLibraryOnceAndTheScreensAreStillRead) {
  if (!testkit::in_a_process_of_its_own()) return;
  const std::string missing = "/nonexistent/onnxruntime/libonnxruntime.so.1.21.0";
  familiar_reforge::detail::_set_onnxruntime_library_for_tests(common::utf8_path(missing));
  ScopedErrorLog errors;
  ProgramRig rig(1);
  std::vector<std::string> recorded;
  std::vector<std::string> shown;
  std::string read;
  rig.run([&](ProgramRig& r) {
    auto error_lines = [&] { return lines_with(errors.text(), RUNTIME_FALLBACK); };
    ASSERT_TRUE(r.pump_until([&] { return !error_lines().empty(); }, 600'000, 180)) << "no fallback line";
    ASSERT_NE(familiar_reforge::get_ocr(), nullptr) << familiar_reforge::ocr_error().value_or("");
    common::Frame frame = testkit::blank(540, 300, {255, 255, 255});
    testkit::text(frame, "每日任务", {0.5, 0.5}, 30, {0, 0, 0});
    read = common::join(common::split_ws(familiar_reforge::ocr_text(frame)), "");
    r.pump(1000);
    recorded = error_lines();
    for (const auto& l : r.main().log_lines())
      if (l.find("文字识别：") != std::string::npos) shown.push_back(l);
  });
  familiar_reforge::detail::_set_onnxruntime_library_for_tests({});
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_NE(recorded[0].find(missing), std::string::npos) << recorded[0];
  EXPECT_TRUE(recorded[0].starts_with("db_tess_engine.cpp:")) << "where it was said: " << recorded[0];
  EXPECT_EQ(shown, std::vector<std::string>{}) << "the log page";
  EXPECT_EQ(read, "每日任务");
}

}  // namespace
}  // namespace programtest
