// Readers of device output on hostile lines: the focus line carries a window
// title any app sets, so reading a dump must cost time linear in its length.
// Goal: a 40 KB focus line of "a.a.a…" with no slash reads in about a
// millisecond at most, even in the sanitizer build (the backtracking pattern
// took about 5 s), and doubling the line at most doubles the time (the fitted
// complexity stays O(N)).
#include <benchmark/benchmark.h>

#include <string>

#include "emu_link/app_parsers.h"
#include "emu_link/ldplayer_backend.h"

namespace {

std::string focus_dump(std::size_t title_bytes) {
  std::string title;
  while (title.size() < title_bytes) title += "a.";
  return "  mCurrentFocus=Window{1 u0 " + title + "}\n  mFocusedApp=ActivityRecord{2 u0 com.gof.global/.Main t1}\n";
}

void BM_ParseForegroundLongTitle(benchmark::State& state) {
  const std::string dump = focus_dump(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(emu_link::parse_foreground(dump));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(dump.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseForegroundLongTitle)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 16)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// Many whitespace-separated near-packages ("a./"), each one a failed candidate.
void BM_ParseForegroundManyCandidates(benchmark::State& state) {
  std::string words;
  while (words.size() < static_cast<std::size_t>(state.range(0))) words += " a./";
  const std::string dump = "  mCurrentFocus=Window{1 u0" + words + "}\n";
  for (auto _ : state) benchmark::DoNotOptimize(emu_link::parse_foreground(dump));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseForegroundManyCandidates)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 16)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// A console list whose titles are all commas and digits.
void BM_ParseLdplayerCommaTitles(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < state.range(0); ++i) text += std::to_string(i) + ",a,1,2,3,4660,22136,1,100,200\r\n";
  for (auto _ : state) benchmark::DoNotOptimize(emu_link::parse_ldplayer_list2(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseLdplayerCommaTitles)->Arg(64)->Arg(4096);

}  // namespace
