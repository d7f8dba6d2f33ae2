// Cost of starting a one-shot child (what every adb command and tool call
// pays) with no ballast and with about 800 MB resident, as the program is once
// both OCR engines are loaded. A fork-based start copies the page tables and
// grows with the resident set; the runner's start should not. "ratio" is the
// loaded start's time over the bare one (goal: at most 2).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "common/process.h"

namespace {

constexpr std::size_t BALLAST_BYTES = std::size_t{800} << 20;

double seconds_for(int starts, const std::function<void()>& start) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < starts; ++i) start();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void runner_start() {
  auto done = common::run_process({"true"});
  benchmark::DoNotOptimize(done.returncode);
}

// The reference: what a start through fork and exec costs.
void fork_start() {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("true", "true", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
}

void measure(benchmark::State& state, void (*start)()) {
  const int batch = static_cast<int>(state.range(0));
  double bare = 0, loaded = 0;
  long starts = 0;
  for (auto _ : state) {
    bare += seconds_for(batch, start);
    {
      std::unique_ptr<char[]> ballast(new char[BALLAST_BYTES]);
      for (std::size_t i = 0; i < BALLAST_BYTES; i += 4096) ballast[i] = static_cast<char>(i >> 12);
      benchmark::DoNotOptimize(ballast.get());
      loaded += seconds_for(batch, start);
    }
    starts += batch;
  }
  state.counters["bare_ms"] = 1e3 * bare / starts;
  state.counters["loaded_ms"] = 1e3 * loaded / starts;
  state.counters["ratio"] = loaded / bare;
}

void BM_ChildStartWithResidentSet(benchmark::State& state) { measure(state, runner_start); }
BENCHMARK(BM_ChildStartWithResidentSet)->Arg(100)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ForkStartWithResidentSet(benchmark::State& state) { measure(state, fork_start); }
BENCHMARK(BM_ForkStartWithResidentSet)->Arg(100)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
