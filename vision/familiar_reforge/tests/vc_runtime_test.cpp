#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "familiar_reforge/detail/ocr_pool.h"
#include "../src/vc_runtime.h"

namespace familiar_reforge::detail {
namespace {

// The line names each file the system cannot load, in the runtime's order,
// and the package that brings them; with none missing it stays as it was.
TEST(VcRuntime, TheFallbackLineNamesTheMissingFilesAndThePackageToInstall) {
  const std::string why = "cannot open C:/游戏助手/onnxruntime.dll: error 126";
  struct Case {
    std::set<std::string> absent;
    std::string line;
  };
  const Case cases[] = {
      {{}, "文字识别：ONNX Runtime 不可用，改用 OpenCV 运行模型（" + why + "）"},
      {{"vcruntime140_1.dll", "msvcp140.dll"},
       "文字识别：ONNX Runtime 不可用，改用 OpenCV 运行模型（缺少 msvcp140.dll、vcruntime140_1.dll，安装 Microsoft "
       "Visual C++ 2015-2022 Redistributable (x64) 后可用更快的识别；" +
           why + "）"},
      {{"msvcp140.dll", "msvcp140_1.dll", "vcruntime140.dll", "vcruntime140_1.dll"},
       "文字识别：ONNX Runtime 不可用，改用 OpenCV 运行模型（缺少 "
       "msvcp140.dll、msvcp140_1.dll、vcruntime140.dll、vcruntime140_1.dll，安装 Microsoft Visual C++ 2015-2022 "
       "Redistributable (x64) 后可用更快的识别；" +
           why + "）"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    _set_vc_runtime_probe_for_tests([&](const std::string& file) {
      asked.push_back(file);
      return c.absent.count(file) == 0;
    });
    const std::string line = runtime_fallback_line(why, missing_vc_runtime());
    _set_vc_runtime_probe_for_tests(nullptr);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(asked.size(), 4u);
  }
}

#if !defined(_WIN32)
// Nothing off Windows needs Microsoft's runtime: the system's answer names none.
TEST(VcRuntime, OffWindowsNoFileIsMissing) { EXPECT_TRUE(missing_vc_runtime().empty()); }
#endif

}  // namespace
}  // namespace familiar_reforge::detail
