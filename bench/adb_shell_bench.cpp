// Shell commands per second through the persistent adb shell against the fake
// device, beside the same commands as one-shot `adb -s S shell CMD` calls, and
// how fast large outputs come back. Goal for outputs: time linear in the bytes
// however they are split into lines (16 MB of two-byte lines within a second,
// where erasing each line from the buffer took over 18 s for 4 MB).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "emu_link/adb_shell.h"
#include "emu_link/instances.h"
#include "testing/fake_tools.h"
#include "testing/temp_dir.h"

namespace {

constexpr const char* SERIAL = "127.0.0.1:16384";
constexpr const char* COMMAND = "echo tap 540 960";

std::string fake_adb(const testkit::TempDir& dir) {
  return testkit::install_fake_tool("fake_adb", dir.path() / "tools", "adb").string();
}

void BM_PersistentShell(benchmark::State& state) {
  testkit::TempDir dir;
  emu_link::AdbShellSession session(fake_adb(dir), SERIAL);
  session.run("true");  // the child's start is paid once, outside the loop
  for (auto _ : state) {
    auto r = session.run(COMMAND);
    if (!r.output) state.SkipWithError("shell command failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PersistentShell)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_OneShotShell(benchmark::State& state) {
  testkit::TempDir dir;
  const std::string adb = fake_adb(dir);
  for (auto _ : state) {
    auto done = emu_link::detail::_run({adb, "-s", SERIAL, "shell", COMMAND});
    if (done.returncode != 0) state.SkipWithError("one-shot command failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneShotShell)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One command printing range(0) bytes: two-byte lines, or one line with none.
void run_large_output(benchmark::State& state, const std::string& command) {
  testkit::TempDir dir;
  emu_link::AdbShellSession session(fake_adb(dir), SERIAL);
  session.run("true");
  for (auto _ : state) {
    auto r = session.run(command, 60);
    if (!r.output || r.output->size() != static_cast<std::size_t>(state.range(0)))
      state.SkipWithError("large output failed");
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_PersistentShellShortLines(benchmark::State& state) {
  run_large_output(state, "yes 2>/dev/null | head -c " + std::to_string(state.range(0)));
}
BENCHMARK(BM_PersistentShellShortLines)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 16 << 20)
    ->Complexity(benchmark::oN)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_PersistentShellOneLongLine(benchmark::State& state) {
  run_large_output(state, "head -c " + std::to_string(state.range(0)) + " /dev/zero");
}
BENCHMARK(BM_PersistentShellOneLongLine)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 16 << 20)
    ->Complexity(benchmark::oN)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Both ways in turn on one machine state; "gain" is how many persistent-shell
// commands fit in the time of one one-shot command.
void BM_PersistentShellGain(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  testkit::TempDir dir;
  const std::string adb = fake_adb(dir);
  emu_link::AdbShellSession session(adb, SERIAL);
  session.run("true");
  const int batch = static_cast<int>(state.range(0));
  double persistent = 0, one_shot = 0;
  long commands = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    for (int i = 0; i < batch; ++i) session.run(COMMAND);
    auto t1 = clock::now();
    for (int i = 0; i < batch; ++i) emu_link::detail::_run({adb, "-s", SERIAL, "shell", COMMAND});
    auto t2 = clock::now();
    persistent += std::chrono::duration<double>(t1 - t0).count();
    one_shot += std::chrono::duration<double>(t2 - t1).count();
    commands += batch;
  }
  state.counters["persistent_cmd_per_s"] = commands / persistent;
  state.counters["one_shot_cmd_per_s"] = commands / one_shot;
  state.counters["gain"] = one_shot / persistent;
}
BENCHMARK(BM_PersistentShellGain)->Arg(20)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
