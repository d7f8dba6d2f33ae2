#pragma once
// ONNX Runtime for the OCR networks, opened at run time: a machine without
// its library still reads, on OpenCV's DNN. Every file that uses the C++ API
// includes it through this header, which binds the API to the opened library.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32) && !defined(_MSC_VER)
// The headers take two of MSVC's own names on Windows: the annotation macros
// (MinGW's sal.h has them) and its spelling of the calling convention.
#include <sal.h>
#ifndef _stdcall
#define _stdcall __stdcall
#endif
#endif
#define ORT_API_MANUAL_INIT
#include <onnxruntime_cxx_api.h>
#undef ORT_API_MANUAL_INIT

namespace familiar_reforge::detail {

// The folder of the running program file; empty when the system cannot say.
std::filesystem::path program_folder();

// The library the build names (on Windows onnxruntime.dll in the program's
// own folder). Never taken from the environment: a variable must not choose
// the code the program loads.
std::filesystem::path onnxruntime_library_path();

// The process's runtime, opened once with the library above and kept for the
// process's life; throws std::runtime_error naming the file when it cannot be
// opened or is not the version the headers are (every later call rethrows
// the same). `threads` sizes the pool every session of the process shares;
// the first call's count stays.
Ort::Env& ort_env(int threads);
// The shared pool's thread count (0 before ort_env made it).
int ort_shared_threads();

}  // namespace familiar_reforge::detail

namespace familiar_reforge {

// One network on ONNX Runtime: a session of the model's bytes whose kernels
// run on the shared pool, or on a pool of its own when `threads` is another
// count. Inputs of every size share the session; its arena keeps the largest
// run's working memory until the session goes. Runs may overlap.
class OrtNet {
 public:
  // Throws Ort::Exception when the model does not load.
  OrtNet(const std::vector<unsigned char>& model, int threads);
  struct Output {
    Ort::Value value{nullptr};
    std::vector<std::int64_t> shape;
    const float* data = nullptr;
  };
  // The first output for one float input of `shape` (NCHW) at `data`.
  Output run(float* data, const std::vector<std::int64_t>& shape) const;

 private:
  std::unique_ptr<Ort::Session> session_;
  std::string input_, output_;
};

}  // namespace familiar_reforge
