// The beast rally readers over OCR lines and over settings texts: screen
// kind, stamina, march counter, search level, the two notices, the tap points,
// the level lists a user types and the daily task names that ask for beasts.

#include <cmath>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "fuzz_check.h"
#include "ocr_lines.h"
#include "titan_muster/buttons.h"
#include "titan_muster/finders.h"
#include "titan_muster/levels.h"
#include "titan_muster/march_queue.h"
#include "titan_muster/screens.h"
#include "titan_muster/stamina.h"

namespace beast = titan_muster;

namespace {

void check_point(common::FracPoint p) {
  FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0.0 && p.y >= 0.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  auto [which, bytes] = fuzz::selector(data, size);
  switch (which % 3) {
    case 0: {
      const common::OcrLines lines = fuzz::ocr_lines(bytes);
      FUZZ_CHECK(beast::SCR_NAMES().count(beast::classify(lines)) == 1);
      if (auto s = beast::read_stamina(lines)) FUZZ_CHECK(*s >= 0 && *s <= 99999);
      // The level as read, one or two digits: the level table knows the range.
      if (auto l = beast::read_level(lines)) FUZZ_CHECK(*l >= 0 && *l <= 99);
      const beast::QueueReading q = beast::read_queue(lines);
      if (q.status == "ok") {
        FUZZ_CHECK(q.used && q.total && *q.used >= 0 && *q.total >= 1 && *q.total <= 10 && *q.used <= *q.total);
      } else if (q.status == "none") {
        FUZZ_CHECK(q.used == 0 && !q.total);
      } else {
        FUZZ_CHECK(q.status == "unknown" && !q.used && !q.total);
      }
      beast::find_stamina_warning(lines);
      beast::find_queue_full_warning(lines);
      break;
    }
    case 1: {
      const common::OcrLines lines = fuzz::ocr_lines(bytes);
      check_point(beast::find_ice_beast_tab(lines));
      check_point(beast::find_popup_rally(lines));
      check_point(beast::find_minute_option(lines, static_cast<int>(bytes.size() % 20)));
      check_point(beast::find_launch_button(lines));
      check_point(beast::find_shield_plus(lines));
      check_point(beast::find_recall_all(lines));
      check_point(beast::find_march_button(lines));
      beast::summarize(lines);
      beast::_is_exit_confirm(lines);
      break;
    }
    default: {
      const std::string text = common::decode_utf8_lossy(bytes);
      try {
        for (int level : beast::parse_levels(nlohmann::json(text))) FUZZ_CHECK(level >= 1 && level <= beast::MAX_LEVEL);
      } catch (const beast::LevelError&) {
      }
      const int level = beast::clamp_level(nlohmann::json(text), 99);
      FUZZ_CHECK(level == 99 || (level >= 1 && level <= beast::MAX_LEVEL));
      // A daily task name as OCR read it: blanks never hide the beast word.
      const bool beast_name = beast::names_beast(text);
      FUZZ_CHECK(beast_name == beast::names_beast(common::remove_spaces(text)));
      const auto left = beast::daily_beast_remaining(
          nlohmann::json::array({{{"name", text}, {"cur", static_cast<int>(size % 7)}, {"total", 5}}}));
      FUZZ_CHECK(left.has_value() == beast_name);
      if (left) FUZZ_CHECK(*left >= 0 && *left <= 5);
      break;
    }
  }
  return 0;
}
