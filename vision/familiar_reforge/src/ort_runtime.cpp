#include "ort_runtime.h"

#include "familiar_reforge/detail/ocr_pool.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "common/paths.h"

namespace familiar_reforge::detail {

namespace {

using GetApiBase = const OrtApiBase* (*)();

#if defined(_WIN32)
// Opened by its full path, so the system's own onnxruntime.dll (another
// version, in System32) is never the one found; its own dependencies are
// looked for beside it and in the system folders.
GetApiBase open_runtime(const std::filesystem::path& file) {
  HMODULE h =
      ::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!h) {
    const DWORD error = ::GetLastError();
    throw std::runtime_error("cannot open " + common::path_utf8(file) + ": error " + std::to_string(error));
  }
  auto get = reinterpret_cast<GetApiBase>(reinterpret_cast<void*>(::GetProcAddress(h, "OrtGetApiBase")));
  if (!get) {
    ::FreeLibrary(h);
    throw std::runtime_error(common::path_utf8(file) + " has no OrtGetApiBase");
  }
  return get;
}

#else
GetApiBase open_runtime(const std::filesystem::path& file) {
  void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = ::dlerror();
    throw std::runtime_error("cannot open " + common::path_utf8(file) + ": " + (why ? why : "unknown error"));
  }
  auto get = reinterpret_cast<GetApiBase>(::dlsym(h, "OrtGetApiBase"));
  if (!get) {
    ::dlclose(h);
    throw std::runtime_error(common::path_utf8(file) + " has no OrtGetApiBase");
  }
  return get;
}
#endif

// Opened once and never closed: sessions of every engine live on it until
// the process ends, and the pool's state is never freed either.
struct Runtime {
  std::mutex lock;
  std::optional<std::filesystem::path> test_library;  // under lock
  std::string error;                                  // under lock: the open failed
  Ort::Env* env = nullptr;                            // under lock
  std::filesystem::path opened;                       // under lock
  int threads = 0;                                    // under lock
};

Runtime& runtime() {
  static auto* r = new Runtime;
  return *r;
}

}  // namespace

std::filesystem::path program_folder() {
#if defined(_WIN32)
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) return std::filesystem::path(name.substr(0, n)).parent_path();
    name.resize(name.size() * 2);
  }
#else
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
#endif
}

std::filesystem::path onnxruntime_library_path() {
  const std::filesystem::path built = common::utf8_path(VEXO_ONNXRUNTIME_DEFAULT_LIBRARY);
#if defined(_WIN32)
  // Shipped beside the program.
  if (built.is_relative()) return program_folder() / built;
#endif
  return built;
}

Ort::Env& ort_env(int threads) {
  Runtime& r = runtime();
  std::lock_guard<std::mutex> guard(r.lock);
  const std::filesystem::path library = r.test_library.value_or(onnxruntime_library_path());
  if (r.env) {
    // A test's other library: it must open, though the one open serves.
    if (library != r.opened) static_cast<void>(open_runtime(library));
    return *r.env;
  }
  if (!r.error.empty()) throw std::runtime_error(r.error);
  try {
    GetApiBase get = open_runtime(library);
    const OrtApi* api = get()->GetApi(ORT_API_VERSION);
    if (!api)
      throw std::runtime_error(common::path_utf8(library) + " is ONNX Runtime " + get()->GetVersionString() +
                               ", older than the 1." + std::to_string(ORT_API_VERSION) + " the program needs");
    Ort::InitApi(api);
    Ort::ThreadingOptions pool;
    r.threads = std::max(1, threads);
    pool.SetGlobalIntraOpNumThreads(r.threads);
    pool.SetGlobalInterOpNumThreads(1);
    // Workers that spin between runs burn a core each while the host idles.
    pool.SetGlobalSpinControl(0);
    r.env = new Ort::Env(pool, ORT_LOGGING_LEVEL_ERROR, "vexo");
    r.opened = library;
  } catch (const Ort::Exception& e) {
    r.error = "ONNX Runtime at " + common::path_utf8(library) + " does not start: " + e.what();
    throw std::runtime_error(r.error);
  } catch (const std::exception& e) {
    r.error = e.what();
    throw std::runtime_error(r.error);
  }
  return *r.env;
}

int ort_shared_threads() {
  Runtime& r = runtime();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.env ? r.threads : 0;
}

}  // namespace familiar_reforge::detail

namespace familiar_reforge {

OrtNet::OrtNet(const std::vector<unsigned char>& model, int threads) {
  Ort::Env& env = detail::ort_env(threads);
  Ort::SessionOptions options;
  if (threads <= 0 || threads == detail::ort_shared_threads()) {
    options.DisablePerSessionThreads();
  } else {
    options.SetIntraOpNumThreads(threads);
    options.SetInterOpNumThreads(1);
    options.AddConfigEntry("session.intra_op.allow_spinning", "0");
  }
  options.SetExecutionMode(ExecutionMode::ORT_SEQUENTIAL);
  options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
  // Inputs change size from read to read: a plan kept per size would hold
  // each size's memory. The session's own arena keeps the largest run's
  // working memory, as OpenCV's net of the largest input did, and goes with
  // its engine; without it, or shrunk after each run, every run maps and
  // faults its buffers afresh (detection 1.5 to 5 times the processor time).
  options.DisableMemPattern();
  session_ = std::make_unique<Ort::Session>(env, model.data(), model.size(), options);
  Ort::AllocatorWithDefaultOptions allocator;
  input_ = session_->GetInputNameAllocated(0, allocator).get();
  output_ = session_->GetOutputNameAllocated(0, allocator).get();
}

OrtNet::Output OrtNet::run(float* data, const std::vector<std::int64_t>& shape) const {
  std::size_t count = 1;
  for (std::int64_t d : shape) count *= static_cast<std::size_t>(d);
  const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  Ort::Value input = Ort::Value::CreateTensor<float>(memory, data, count, shape.data(), shape.size());
  const char* in = input_.c_str();
  const char* out = output_.c_str();
  auto outputs = session_->Run(Ort::RunOptions{nullptr}, &in, &input, 1, &out, 1);
  Output result;
  result.value = std::move(outputs.front());
  result.shape = result.value.GetTensorTypeAndShapeInfo().GetShape();
  result.data = result.value.GetTensorData<float>();
  return result;
}

}  // namespace familiar_reforge

namespace familiar_reforge::detail {

void _set_onnxruntime_library_for_tests(const std::filesystem::path& path) {
  Runtime& r = runtime();
  std::lock_guard<std::mutex> guard(r.lock);
  if (path.empty())
    r.test_library.reset();
  else
    r.test_library = path;
  r.error.clear();
}

}  // namespace familiar_reforge::detail
