#include <cmath>

#include "autopilot/feature_pages_intel.h"
#include "autopilot/recognition.h"
#include "common/clock.h"
#include "common/text.h"
#include "scout_chores/intel_lit.h"
#include "common/countdown.h"
#include "common/whole_numbers.h"

namespace autopilot {
namespace {

const common::Regex STAMINA_BAR(R"((\d{1,3})\s*[/／]\s*200)");
// Only tells whether a row shows a countdown; the seconds come from _queue_seconds.
const common::Regex TIME_RE(R"((?:(\d+)天)?\d{1,3}[:：]\d{2}(?:[:：]\d{2})?)");
const common::Regex PAREN_COUNT(R"([（(]([0-9OoQD〇]+)[）)])");
const common::Regex COST_DIGITS(R"(\d{1,4})");

// OCR often reads a zero as one of these.
std::string zeros_for_letters(std::string_view s) {
  std::string out = common::replace_all(s, "〇", "0");
  for (char& c : out)
    if (c == 'O' || c == 'o' || c == 'Q' || c == 'D') c = '0';
  return out;
}

}  // namespace

StaminaPopup parse_stamina_popup(const common::OcrLines& lines) {
  const OcrRows rows = _as_rows(lines);
  std::string joined;
  for (const OcrRow& r : rows) joined += common::remove_spaces(r.text);
  StaminaPopup rec;
  if (!common::contains(joined, "获取更多") || !common::contains(joined, "领主体力")) return rec;
  rec.open = true;

  for (const OcrRow& r : rows) {
    if (auto m = STAMINA_BAR.search(r.text)) {
      if (auto v = common::parse_int(m->group(1))) rec.stamina = static_cast<int>(*v);
      break;
    }
  }

  const OcrRow* title = nullptr;
  for (const OcrRow& r : rows)
    if (common::contains(r.text, "丰盛") || common::contains(r.text, "招待")) {
      title = &r;
      break;
    }
  if (!title) return rec;

  // Later rows of the feast band overwrite earlier ones.
  for (const OcrRow& r : rows) {
    if (r.x < 0.6 || std::abs(r.y - title->y) > 0.08) continue;
    const std::string c = common::remove_spaces(r.text);
    if (common::contains(c, "领取")) {
      rec.treat_claim = common::FracPoint{r.x, r.y};
    } else if (TIME_RE.search(c)) {
      rec.treat_seconds = common::_queue_seconds(c);
    }
  }
  return rec;
}

long long stamina_wait_seconds(std::optional<int> /*stamina*/, std::optional<double> treat_seconds,
                               std::optional<double> now) {
  if (treat_seconds && *treat_seconds > 0) return static_cast<long long>(*treat_seconds);
  const double t = now ? *now : common::now();
  const double midnight = common::local_day_start(t);
  for (int day = 0; day < 2; ++day)
    for (int hour : {12, 19}) {
      const double at = midnight + day * 86400.0 + hour * 3600.0;
      if (at > t) return static_cast<long long>(at - t);
    }
  return 0;  // unreachable: tomorrow's 19:00 always lies ahead
}

std::optional<long long> _parse_paren_count(std::string_view text) {
  auto m = PAREN_COUNT.search(common::remove_spaces(text));
  if (!m) return std::nullopt;
  // A count too long to hold is the largest: still a count above zero.
  return common::parse_int_saturated(zeros_for_letters(m->group(1)));
}

std::optional<IntelQuickBar> parse_intel_quick_bar(const common::OcrLines& lines, const common::Frame& frame) {
  const OcrRows rows = _as_rows(lines);
  const bool have_frame = !frame.empty();

  const OcrRow* exec = nullptr;
  for (const OcrRow& r : rows)
    if (common::contains(common::remove_spaces(r.text), "全部执行") && r.x >= 0.02 && r.x <= 0.56 && r.y >= 0.84 &&
        r.y <= 0.99) {
      exec = &r;
      break;
    }
  if (!exec) return std::nullopt;

  IntelQuickBar bar;
  const double ex = exec->x;
  const double ey = exec->y;
  bar.exec_text_pos = {ex, ey};
  bar.exec_count = _parse_paren_count(exec->text);
  bar.exec_pos = {ex, std::min(0.955, ey + 0.012)};
  bar.exec_lit = have_frame ? scout_chores::_intel_exec_lit(frame, {ex, ey}) : (bar.exec_count && *bar.exec_count > 0);

  std::optional<double> best;
  for (const OcrRow& r : rows) {
    const double dy = r.y - ey;
    if (std::abs(r.x - ex) > 0.16 || dy < 0.008 || dy > 0.055) continue;
    const std::string t = zeros_for_letters(common::remove_spaces(r.text));
    if (!COST_DIGITS.fullmatch(t)) continue;
    const double dist = std::abs(r.x - ex) + std::abs(r.y - (ey + 0.028));
    if (!best || dist < *best) {
      best = dist;
      bar.stamina_cost = static_cast<int>(*common::parse_int(t));
    }
  }

  for (const OcrRow& r : rows)
    if (common::contains(common::remove_spaces(r.text), "一键领取") && r.x >= 0.48 && r.x <= 0.98 && r.y >= 0.84 &&
        r.y <= 0.99) {
      bar.claim_pos = common::FracPoint{r.x, r.y};
      bar.claim_count = _parse_paren_count(r.text);
      bar.claim_lit = have_frame ? scout_chores::_intel_claim_lit(frame, *bar.claim_pos)
                                 : (bar.claim_count && *bar.claim_count > 0);
      break;
    }
  return bar;
}

}  // namespace autopilot
