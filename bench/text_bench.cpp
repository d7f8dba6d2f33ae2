// Regex work over OCR-sized lines: readers run a few patterns per line on
// every captured frame, so a compiled pattern must stay cheap to apply.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/text.h"

namespace {

const std::vector<std::string> kLines = {
    "体力 １２３/160", "剩余时间 02:15:33", "联盟科技 捐献", "战力 3亿5000万",    "第 12 页",
    "Lv.25 大熔炉",    "行军队列 3/5",      "领取奖励",      "今日可挑战次数：5", "编号 #1234 (空闲)",
};

void BM_RegexSearchCountdown(benchmark::State& state) {
  common::Regex re(R"((\d{1,2}):(\d{2}):(\d{2}))");
  for (auto _ : state) {
    int hits = 0;
    for (const auto& l : kLines) hits += re.search(l).has_value();
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kLines.size()));
}
BENCHMARK(BM_RegexSearchCountdown);

void BM_RegexFindallDigits(benchmark::State& state) {
  common::Regex re(R"(\d+)");
  for (auto _ : state) {
    size_t n = 0;
    for (const auto& l : kLines) n += re.findall(l).size();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kLines.size()));
}
BENCHMARK(BM_RegexFindallDigits);

void BM_Nfkc(benchmark::State& state) {
  for (auto _ : state) {
    size_t n = 0;
    for (const auto& l : kLines) n += common::nfkc(l).size();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kLines.size()));
}
BENCHMARK(BM_Nfkc);

}  // namespace
