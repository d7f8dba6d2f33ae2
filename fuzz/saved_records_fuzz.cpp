// Records the program keeps in JSON files a user can edit (queue items, the
// recorded town routes, an account's entry of the daily state file, saved
// roles): any document reads as a record or fails with the
// documented error, and a record read back from its own JSON is equal.

#include <nlohmann/json.hpp>

#include "autopilot/queue_item.h"
#include "autopilot/role_record.h"
#include "borough_route/borough_router.h"
#include "rota_engine/account_context.h"
#include "common/json_parse.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(borough_route::parse_routes(text).is_object());
  auto doc = common::parse_json(text);
  if (!doc) return 0;
  // An account's daily state reads without throwing, and what it wrote back
  // reads to the same context.
  if (auto entry_in = common::parse_json<rota_engine::Json>(text)) {
    // A stored key reads as whole parts or as none, and reads back the same.
    if (const auto key = rota_engine::stored_slot(*entry_in))
      FUZZ_CHECK(rota_engine::stored_slot(rota_engine::Json(*key)) == key);
    rota_engine::AccountContext ctx;
    rota_engine::read_daily_state(*entry_in, ctx);
    rota_engine::Json entry = rota_engine::Json::object();
    rota_engine::write_daily_state(ctx, entry, 1700000000.0);
    rota_engine::AccountContext again;
    rota_engine::read_daily_state(entry, again);
    rota_engine::Json entry2 = rota_engine::Json::object();
    rota_engine::write_daily_state(again, entry2, 1700000000.0);
    FUZZ_CHECK(entry == entry2);
    // A saved role gives back what was loaded.
    const autopilot::RoleRecord role = autopilot::role_from_json(*entry_in);
    FUZZ_CHECK(autopilot::role_from_json(autopilot::role_json(role)) == role);
  }
  autopilot::QueueItem item;
  try {
    item = doc->get<autopilot::QueueItem>();
  } catch (const nlohmann::json::exception&) {
    return 0;  // the documented refusal
  }
  const nlohmann::json back = item;
  const auto again = back.get<autopilot::QueueItem>();
  FUZZ_CHECK(nlohmann::json(again) == back);
  return 0;
}
