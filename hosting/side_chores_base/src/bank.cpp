#include "side_chores/bank.h"

#include "common/text.h"
#include "common/whole_numbers.h"
#include "side_chores/toolkit.h"
#include "side_chores/value_event.h"

namespace side_chores {
namespace {

constexpr common::FracRegion RATE_BOX{0.08, 0.5, 0.43, 0.63};
constexpr common::FracRegion BUTTON_BOX{0.08, 0.635, 0.45, 0.715};
constexpr common::FracRegion MARK_BOX{0.1, 0.43, 0.43, 0.5};
constexpr long long DAY = 86400;

bool within(const common::OcrLine& l, common::FracRegion r) {
  return r.x1 <= l.x && l.x <= r.x2 && r.y1 <= l.y && l.y <= r.y2;
}

// One amount in the band of the dialog; none for no number or several.
std::optional<long long> band_number(const common::OcrLines& rows, double low, double high) {
  std::optional<long long> found;
  int count = 0;
  for (const auto& l : rows) {
    if (!(0.62 < l.x && l.x < 0.88 && low < l.y && l.y < high)) continue;
    const auto n = bank_number(clean(l.text));
    if (!n) continue;
    ++count;
    found = n;
  }
  return count == 1 ? found : std::nullopt;
}

}  // namespace

std::optional<long long> bank_number(const std::string& cleaned) {
  static const common::Regex number(R"(([\d,，]+)(?:钻石)?)");
  const auto m = number.fullmatch(cleaned);
  if (!m) return std::nullopt;
  std::string digits = common::replace_all(common::replace_all(m->group(1), ",", ""), "，", "");
  // Commas alone hold no amount; one too long to hold is held at the largest.
  if (digits.empty()) return std::nullopt;
  return common::parse_int_saturated(digits);
}

std::optional<int> bank_short_cycle_hours(const common::OcrLines& rows, common::FracRegion region) {
  static const common::Regex one_day("存储周期[:：]?1天(?:0小时)?$");
  static const common::Regex hours(R"(存储周期[:：]?(\d{1,2})小时(?:\d{1,2}分(?:钟)?)?$)");
  for (const auto& l : rows) {
    if (!within(l, region)) continue;
    const std::string s = clean(l.text);
    if (one_day.contains(s)) return 24;
    if (const auto m = hours.search(s)) {
      const auto h = common::parse_int(m->group(1));
      if (h && *h >= 1 && *h <= 24) return static_cast<int>(*h);
    }
  }
  return std::nullopt;
}

BankStatus bank_status(const common::OcrLines& rows) {
  if (!event_title(rows, "银行")) return {};
  if (!point(rows, {"5%", "5.0%", "每日5%"}, RATE_BOX)) return {};
  const auto withdraw = point(rows, {"取出钻石"}, BUTTON_BOX);
  const auto mark = point(rows, {"已完成"}, MARK_BOX);
  if (withdraw || mark) {
    if (withdraw && mark) return {"completed", withdraw, std::nullopt};
    return {};
  }
  if (point(rows, {"存储中"}, BUTTON_BOX)) {
    static const common::Regex countdown(R"((\d{1,2})[:：]([0-5]\d)[:：]([0-5]\d))");
    for (const auto& l : rows) {
      if (!inside(l, MARK_BOX)) continue;
      const auto m = countdown.fullmatch(clean(l.text));
      if (!m) continue;
      const long long secs = common::parse_int(m->group(1)).value_or(0) * 3600 +
                             common::parse_int(m->group(2)).value_or(0) * 60 +
                             common::parse_int(m->group(3)).value_or(0);
      if (secs > 0 && secs <= DAY) return {"active", std::nullopt, secs};
    }
    return {"active", std::nullopt, std::nullopt};
  }
  if (point(rows, {"解锁"}, BUTTON_BOX)) return {"locked", std::nullopt, std::nullopt};
  const auto store = point(rows, {"存储"}, BUTTON_BOX);
  if (store && bank_short_cycle_hours(rows, BANK_TERM_REGION)) return {"ready", store, std::nullopt};
  return {};
}

std::optional<BankAmount> bank_amount(const common::OcrLines& rows) {
  if (!bank_short_cycle_hours(rows, BANK_DIALOG_TERM_REGION)) return std::nullopt;
  if (!point(rows, {"5.0%", "5%"}, {0.65, 0.38, 0.91, 0.44})) return std::nullopt;
  if (!point(rows, {"最高存储数量"}, {0.08, 0.49, 0.46, 0.555})) return std::nullopt;
  const auto store = point(rows, {"存储"}, {0.54, 0.65, 0.94, 0.76});
  if (!store) return std::nullopt;
  const auto current = band_number(rows, 0.565, 0.616);
  if (!current) return std::nullopt;
  const auto maximum = band_number(rows, 0.49, 0.555);
  if (!maximum) return std::nullopt;
  return BankAmount{*current, *maximum, *store};
}

}  // namespace side_chores
