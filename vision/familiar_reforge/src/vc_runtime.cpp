#include "vc_runtime.h"

#include <functional>
#include <mutex>

#include "common/text.h"
#include "familiar_reforge/detail/ocr_pool.h"

namespace familiar_reforge::detail {

namespace {

std::mutex probe_lock;
std::function<bool(const std::string&)>& test_probe() {
  static std::function<bool(const std::string&)> probe;
  return probe;
}

}  // namespace

std::vector<std::string> missing_vc_runtime() {
  std::function<bool(const std::string&)> loads;
  {
    std::lock_guard<std::mutex> guard(probe_lock);
    loads = test_probe();
  }
  if (!loads) loads = system_loads_library;
  std::vector<std::string> missing;
  for (const char* file : VC_RUNTIME_FILES)
    if (!loads(file)) missing.emplace_back(file);
  return missing;
}

std::string runtime_fallback_line(const std::string& why, const std::vector<std::string>& missing) {
  std::string line = "文字识别：ONNX Runtime 不可用，改用 OpenCV 运行模型（";
  if (!missing.empty())
    line += "缺少 " + common::join(missing, "、") + "，安装 " + VC_RUNTIME_PACKAGE + " 后可用更快的识别；";
  return line + why + "）";
}

void _set_vc_runtime_probe_for_tests(std::function<bool(const std::string&)> loads) {
  std::lock_guard<std::mutex> guard(probe_lock);
  test_probe() = std::move(loads);
}

}  // namespace familiar_reforge::detail
