// One account status scan end to end: the session, the real background
// channel, the fake adb and the simulated device, read by our OCR engine.
// Waits run on the fake clock, so the figure is captures, OCR and the
// session's own work; the counters say how it splits, and how many reads
// the OCR cache answered.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "emu_link/detail/test_seams.h"
#include "emu_link/emu_channel.h"
#include "emu_link/instances.h"
#include "emu_link/module_state.h"
#include "familiar_reforge/db_tess_engine.h"
#include "familiar_reforge/detail/ocr_pool.h"
#include "familiar_reforge/ocr.h"
#include "process_figures.h"
#include "scan_world.h"
#include "testing/fake_clock.h"
#include "testing/sim_device.h"
#include "testing/temp_dir.h"

namespace {

namespace fr = familiar_reforge;
using Clock = std::chrono::steady_clock;

std::atomic<long long> ocr_ns{0};
std::atomic<int> ocr_calls{0};

// Times every engine call of the pool.
template <class F>
auto timed(F f) {
  const auto t0 = Clock::now();
  auto out = f();
  ocr_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
  ++ocr_calls;
  return out;
}

class TimedEngine : public fr::OcrEngine {
 public:
  explicit TimedEngine(std::unique_ptr<fr::OcrEngine> inner) : inner_(std::move(inner)) {}
  std::vector<fr::OcrItem> detect_and_read(const cv::Mat& patch) override {
    return timed([&] { return inner_->detect_and_read(patch); });
  }
  std::vector<fr::RecItem> read_line(const cv::Mat& patch) override {
    return timed([&] { return inner_->read_line(patch); });
  }

 private:
  std::unique_ptr<fr::OcrEngine> inner_;
};

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double opencv_ocr_ms = 0.0;

void BM_StatusScanEndToEnd(benchmark::State& state) {
  const fr::NetRuntime runtime = state.range(0) == 0 ? fr::NetRuntime::OpenCv : fr::NetRuntime::OnnxRuntime;
  state.SetLabel(state.range(0) == 0 ? "OpenCV" : "ONNX Runtime");
  if (!fr::get_ocr()) {
    state.SkipWithError("no OCR engine (run tools/setup.d/ocr-model)");
    return;
  }
  double total_ms = 0, capture_ms = 0, ocr_ms = 0;
  int captures = 0, reads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testkit::TempDir tmp;
    testkit::ScopedFakeClock clock;
    emu_link::detail::reset_module_state();
    auto device = std::make_unique<testkit::SimulatedDevice>(tmp.path() / "emu");
    {
      testkit::ScreenScript script;
      e2e::describe_scan(script);
      device->load(script, 20);
    }
    // The script put the built-in engine back when it went; time that one.
    fr::detail::reset_ocr_pool(
        [runtime](int t) { return std::make_unique<TimedEngine>(fr::make_default_engine_on(t, runtime)); });
    constexpr common::Hwnd hwnd = 4444;
    e2e::attach_device(*device, tmp.path(), hwnd);
    auto link = std::make_shared<emu_link::EmuLink>(
        hwnd, [](const std::string&) {},
        [](common::Hwnd) {
          return std::optional<common::Rect>({0, 0, 540, 960});
        });
    autopilot::SessionArgs a;
    a.hwnd = hwnd;
    a.channel = link;
    a.log = [](const std::string&) {};
    e2e::ScanSession session(std::move(a));
    ocr_ns = 0;
    ocr_calls = 0;
    state.ResumeTiming();

    const auto t0 = Clock::now();
    const common::TaskResult r = session._scan_account();
    const double scan = ms_since(t0);

    state.PauseTiming();
    if (!r.ok) state.SkipWithError(r.message.c_str());
    const int caps = device->screencaps();
    // The cost of one capture, measured apart on the screen the scan ended on.
    const auto g0 = Clock::now();
    constexpr int kGrabs = 5;
    for (int i = 0; i < kGrabs; ++i) benchmark::DoNotOptimize(link->grab());
    const double per_capture = ms_since(g0) / kGrabs;
    total_ms += scan;
    capture_ms += per_capture * caps;
    ocr_ms += static_cast<double>(ocr_ns.load()) / 1e6;
    captures += caps;
    reads += ocr_calls.load();
    link->close();
    emu_link::detail::reset_module_state();
    state.ResumeTiming();
  }
  fr::detail::reset_ocr_pool(nullptr);
  const double n = static_cast<double>(state.iterations());
  state.counters["scan_ms"] = total_ms / n;
  state.counters["captures"] = captures / n;
  state.counters["capture_ms"] = capture_ms / n;
  state.counters["ocr_calls"] = reads / n;
  state.counters["ocr_ms"] = ocr_ms / n;
  state.counters["other_ms"] = (total_ms - capture_ms - ocr_ms) / n;
  if (state.range(0) == 0) opencv_ocr_ms = ocr_ms / n;
  state.counters["x_opencv_ocr"] = opencv_ocr_ms > 0 ? ocr_ms / n / opencv_ocr_ms : 0.0;
  state.counters["load"] = benchfig::load_average();
  // Reads of pixels read before, answered without running the models.
}
BENCHMARK(BM_StatusScanEndToEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
