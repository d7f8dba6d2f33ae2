// What the planner reads that came from outside: the sessions' progress
// record (a JSON text the daily state file keeps) and the sidebar entries
// as the OCR read them. First line: the record; each further line an entry
// "name|status". Every task is switched on; the plan may only hold those keys,
// and the task it picks leaves the list.

#include <algorithm>
#include <string>
#include <string_view>

#include "autopilot/task_table.h"
#include "common/json_parse.h"
#include "fuzz_check.h"
#include "rota_engine/task_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  rota_engine::PlanFacts f;
  f.now = 1'800'000'000;
  for (const auto& row : autopilot::TASK_TABLE) f.enabled.insert(std::string(row.key));
  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (first) {
      if (auto j = common::parse_json(line); j && j->is_object()) f.progress = *j;
      first = false;
    } else {
      autopilot::QueueItem item;
      const std::size_t bar = line.find('|');
      item.name = std::string(line.substr(0, bar));
      if (bar != std::string_view::npos) item.status = std::string(line.substr(bar + 1));
      (f.town.size() <= f.wild.size() ? f.town : f.wild).push_back(std::move(item));
    }
    start = end + 1;
  }
  f.troops = {"步兵", "盾兵"};
  f.pending = {"intel", "train", "call", "daily", "mystery"};

  const auto verdicts = rota_engine::scan_plan(f);
  FUZZ_CHECK(verdicts.size() <= autopilot::TASK_TABLE.size());
  const rota_engine::PendingPass pass = rota_engine::pass_pending(f);
  for (const auto& key : pass.pending) FUZZ_CHECK(rota_engine::plan_on(f, key));
  f.pending = pass.pending;
  const rota_engine::ReadyPick pick = rota_engine::pick_ready(f);
  FUZZ_CHECK(pick.pending.size() + (pick.ready ? 1 : 0) == f.pending.size());
  if (pick.ready) FUZZ_CHECK(std::find(pick.pending.begin(), pick.pending.end(), *pick.ready) == pick.pending.end());
  for (const auto& row : autopilot::TASK_TABLE) (void)rota_engine::plan_row(f, row, 0, std::nullopt);
  (void)rota_engine::in_standby(f);
  return 0;
}
