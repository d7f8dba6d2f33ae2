// Status scans on 1, 2, 4 and 8 simulated devices at once in one process, as
// a host of several emulator windows runs them: each window its own session
// thread, the real background channel, the fake adb and our OCR pool. Waits
// run on one fake clock. Per scan: its wall time, the process's processor
// time (every thread's), and the time a read waited for an engine or a line
// reader; the ratio of each window count's wall and processor time to one
// window's in the same run. The pool as it was (two engines, four OpenCV
// threads) runs first as the reference.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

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

constexpr int kScansPerWindow = 2;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One emulator window: its device, its channel and its session.
struct Window {
  std::unique_ptr<testkit::SimulatedDevice> device;
  std::shared_ptr<emu_link::EmuLink> link;
  std::unique_ptr<e2e::ScanSession> session;
};

enum Pool { Reference = 0, Planned = 1, PlannedOpenCv = 2 };

void install_pool(Pool pool) {
  if (pool == Reference) {
    fr::detail::reset_ocr_pool(
        [](int) {
          fr::EngineOptions options;
          options.threads = 4;
          options.readers = 4;
          options.detect_side = fr::detail::REFERENCE_DETECT_SIDE;
          options.runtime = fr::NetRuntime::OpenCv;
          return std::make_unique<fr::DbTessEngine>(options);
        },
        2);
  } else {
    const fr::NetRuntime runtime = pool == PlannedOpenCv ? fr::NetRuntime::OpenCv : fr::NetRuntime::OnnxRuntime;
    fr::detail::reset_ocr_pool([runtime](int threads) { return fr::make_default_engine_on(threads, runtime); });
  }
}

double one_window_scan_s[3] = {0.0, 0.0, 0.0};
double one_window_cpu_s[3] = {0.0, 0.0, 0.0};

void BM_StatusScanWindows(benchmark::State& state) {
  const int windows = static_cast<int>(state.range(0));
  const Pool pool = static_cast<Pool>(state.range(1));
  state.SetLabel(pool == Reference       ? "reference pool"
                 : pool == PlannedOpenCv ? "planned pool, OpenCV"
                                         : "planned pool");
  state.counters["load"] = benchfig::load_average();
  if (!fr::get_ocr()) {
    state.SkipWithError("no OCR engine (run tools/setup.d/ocr-model)");
    return;
  }
  double scan_s = 0.0, cpu_s = 0.0, wait_s = 0.0;
  int scans = 0;
  std::size_t engines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testkit::TempDir tmp;
    testkit::ScopedFakeClock clock;
    emu_link::detail::reset_module_state();
    std::vector<Window> all(static_cast<std::size_t>(windows));
    for (int w = 0; w < windows; ++w) {
      Window& win = all[static_cast<std::size_t>(w)];
      const auto dir = tmp.path() / ("emu" + std::to_string(w));
      win.device = std::make_unique<testkit::SimulatedDevice>(dir);
      {
        testkit::ScreenScript script;
        e2e::describe_scan(script);
        win.device->load(script, 20);
      }
      const common::Hwnd hwnd = 5000 + w;
      e2e::attach_device(*win.device, dir, hwnd);
      win.link = std::make_shared<emu_link::EmuLink>(
          hwnd, [](const std::string&) {},
          [](common::Hwnd) {
            return std::optional<common::Rect>({0, 0, 540, 960});
          });
    }
    // A fresh pool, as the program starts with, whose engines are made as
    // the windows need them.
    install_pool(pool);
    if (!fr::get_ocr()) state.SkipWithError("no OCR engine");
    state.ResumeTiming();

    std::atomic<double> scan_total{0.0};
    std::atomic<int> failed{0};
    const double cpu0 = benchfig::cpu_seconds();
    std::vector<std::thread> threads;
    for (int w = 0; w < windows; ++w)
      threads.emplace_back([&, w] {
        Window& win = all[static_cast<std::size_t>(w)];
        for (int k = 0; k < kScansPerWindow; ++k) {
          autopilot::SessionArgs a;
          a.hwnd = 5000 + w;
          a.channel = win.link;
          a.log = [](const std::string&) {};
          e2e::ScanSession session(std::move(a));
          const auto t0 = Clock::now();
          if (!session._scan_account().ok) ++failed;
          const double s = seconds_since(t0);
          double prev = scan_total.load();
          while (!scan_total.compare_exchange_weak(prev, prev + s)) {
          }
        }
      });
    for (std::thread& t : threads) t.join();
    const double cpu = benchfig::cpu_seconds() - cpu0;

    state.PauseTiming();
    if (failed > 0) state.SkipWithError("a scan failed");
    const fr::detail::OcrPoolStats stats = fr::detail::ocr_pool_stats();
    scan_s += scan_total.load();
    cpu_s += cpu;
    wait_s += stats.wait_seconds;
    scans += windows * kScansPerWindow;
    engines = std::max(engines, fr::detail::ocr_pool_size());
    for (Window& win : all) win.link->close();
    emu_link::detail::reset_module_state();
    state.ResumeTiming();
  }
  fr::detail::reset_ocr_pool(nullptr);
  const double n = std::max(scans, 1);
  const double per_scan = scan_s / n;
  const double cpu_per_scan = cpu_s / n;
  if (windows == 1) {
    one_window_scan_s[pool] = per_scan;
    one_window_cpu_s[pool] = cpu_per_scan;
  }
  state.counters["scan_s"] = per_scan;
  state.counters["cpu_s"] = cpu_per_scan;
  // Processor time per scan against one window's: work duplicated across
  // sessions or spent spinning on a lock shows here.
  state.counters["x_cpu_one_window"] = one_window_cpu_s[pool] > 0 ? cpu_per_scan / one_window_cpu_s[pool] : 0.0;
  state.counters["wait_s"] = wait_s / n;
  state.counters["wait_share"] = per_scan > 0 ? wait_s / scan_s : 0.0;
  state.counters["x_one_window"] = one_window_scan_s[pool] > 0 ? per_scan / one_window_scan_s[pool] : 0.0;
  state.counters["x_reference"] = one_window_scan_s[Reference] > 0 ? per_scan / one_window_scan_s[Reference] : 0.0;
  state.counters["x_opencv"] = one_window_scan_s[PlannedOpenCv] > 0 ? per_scan / one_window_scan_s[PlannedOpenCv] : 0.0;
  state.counters["engines"] = static_cast<double>(engines);
}
BENCHMARK(BM_StatusScanWindows)
    ->ArgsProduct({{1, 2, 4, 8}, {Reference, PlannedOpenCv, Planned}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
