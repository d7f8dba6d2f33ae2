// The page, queue and screen readers over OCR lines, and the number texts they
// read (powers, countdowns, counts).

#include <cmath>

#include <stdexcept>

#include "autopilot/entry_rules.h"
#include "autopilot/feature_pages.h"
#include "autopilot/feature_pages_alliance.h"
#include "autopilot/feature_pages_arena.h"
#include "autopilot/feature_pages_intel.h"
#include "autopilot/queue_march.h"
#include "autopilot/queue_parse.h"
#include "autopilot/recognition.h"
#include "autopilot/roles.h"
#include "autopilot/sidebar_readiness.h"
#include "diurnal_board/daily_page.h"
#include "fuzz_check.h"
#include "ocr_lines.h"
#include "common/countdown.h"
#include "common/json_parse.h"
#include "side_chores/autojoin_dialog.h"
#include "side_chores/town_hud.h"
#include "titan_muster/march_queue.h"

using namespace autopilot;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  const common::OcrLines lines = fuzz::ocr_lines(bytes);
  const std::string text = common::decode_utf8_lossy(bytes);
  switch (which % 4) {
    case 0: {
      if (auto p = parse_power(text)) FUZZ_CHECK(!std::isnan(*p) && *p >= 0);
      if (auto p = power_value(text)) FUZZ_CHECK(*p >= 0);
      role_key_name(text);
      _is_valid_role_name(text);
      if (auto s = common::_queue_seconds(text)) FUZZ_CHECK(*s >= 0);
      _parse_paren_count(text);
      _clean_label(text);
      _strip_non_exit_phrases(text);
      sidebar_full(text);
      {
        // A sidebar entry's status text, judged for an arena and a pet entry.
        const EntryRules arena({"竞技场"}, {"可挑战"}, true);
        const EntryRules pet({"宠物寻宝"}, {"可领取"}, false, {text});
        arena.status_ready(text, false);
        pet.status_ready(text, false);
        FUZZ_CHECK(!arena.state_disallowed(text) || !arena.status_ready(text, false));
      }
      {
        // A remembered donation tech as the settings file may hold it.
        // Parsed the way the program reads its files, depth-limited.
        if (const auto parsed = common::parse_json(text)) {
          const nlohmann::json& saved = *parsed;
          try {
            const SavedTechPos got = _find_saved_tech_pos({}, saved);
            FUZZ_CHECK(!got.pos && !got.maxed);
          } catch (const std::invalid_argument&) {
          }
        }
      }
      break;
    }
    case 1: {
      QueueItems items = parse_queue(lines);
      for (const auto& item : items) FUZZ_CHECK(!queue_identity(item).empty() || item.name.empty());
      format_queues(items);
      wild_summary(items);
      sidebar_march_count(lines, items);
      sidebar_all_idle_count(items);
      sidebar_donation_count(items);
      sidebar_arena_exhausted(items);
      sidebar_explore_ready(items);
      QueueItems held;
      merge_queue_items(held, items);
      break;
    }
    case 2: {
      parse_profile(lines);
      parse_resources(lines);
      classify(lines);
      is_exit_confirm(lines);
      is_three_tab_sidebar(lines);
      has_queue_tabs(lines);
      summarize(lines);
      world_march_count(lines);
      for (const char* tab : {"town", "wild", "daily"}) {
        if (auto p = queue_tab_pos(lines, tab)) FUZZ_CHECK(std::isfinite(p->x) && std::isfinite(p->y));
      }
      if (auto p = find_text_center(lines, {"野外", "城镇"}, {0.75, 0.9, 1.0, 1.0}))
        FUZZ_CHECK(p->x >= 0.75 && p->y >= 0.9);
      {
        const EntryRules rules({"仓库补给", "地心探险"}, {"可领取"});
        const OcrRows rows = _as_rows(lines);
        FUZZ_CHECK(rules.layout(rows).size() <= rows.size());
        for (const auto& r : rows) rules.status_ready(rules.entry_state(rows, r.y, compact_text(r.text)), false);
        _tech_name_near(rows, 0.5, 0.4);
        const SavedTechPos got = _find_saved_tech_pos(lines, {{"name", "联盟科技"}, {"pos", {0.3, 0.5}}});
        FUZZ_CHECK(!(got.pos && got.maxed));
      }
      {
        const RoleList roles = parse_roles(lines);
        _looks_like_role_manager_page(lines);
        const RoleList merged = dedupe_roles(roles);
        FUZZ_CHECK(merged.size() <= roles.size());
        for (const auto& r : roles) {
          RoleTarget t;
          t.name = r.name;
          t.kingdom = r.kingdom;
          t.power = r.power;
          if (auto i = find_role_card(t, roles)) FUZZ_CHECK(*i < roles.size());
        }
      }
      titan_muster::is_map_view(lines);
      titan_muster::is_town_view(lines);
      titan_muster::read_queue(lines);
      if (side_chores::autojoin_dialog_rows(lines)) {
        const auto p = side_chores::autojoin_close_pos(lines);
        FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y));
      }
      side_chores::survivor_welcome_button(lines);
      break;
    }
    default: {
      arena_page(lines);
      for (const auto& o : parse_arena_opponents(lines)) (void)o;
      if (auto p = arena_my_power(lines)) FUZZ_CHECK(std::isfinite(*p));
      arena_remaining(lines);
      arena_chest_progress(lines);
      parse_stamina_popup(lines);
      parse_intel_quick_bar(lines);
      diurnal_board::parse_daily_progress(lines);
      diurnal_board::format_daily_tasks(diurnal_board::parse_daily_tasks(lines));
      break;
    }
  }
  return 0;
}
