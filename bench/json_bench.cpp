// Reading a settings or state file: a hand-edited object of any number of
// members must read in time linear in its size, in file order.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "common/json_values.h"

namespace {

std::string object_of(int members) {
  std::string text = "{";
  for (int i = 0; i < members; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

void BM_ParseOrderedObject(benchmark::State& state) {
  const std::string text = object_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto doc = common::parse_json<nlohmann::ordered_json>(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseOrderedObject)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

// Copying such an object's members into another one, as the loaders merge a
// stored record over their defaults.
void BM_UpdateMembers(benchmark::State& state) {
  const auto from = common::parse_json<nlohmann::ordered_json>(object_of(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    nlohmann::ordered_json into = {{"k0", 0}, {"extra", 1}};
    common::update_members(into, *from);
    benchmark::DoNotOptimize(into);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UpdateMembers)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

}  // namespace
