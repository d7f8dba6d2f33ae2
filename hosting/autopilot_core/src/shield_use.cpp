// Putting up the town's shield from its open town-boost page: nothing when a
// running shield outlasts the attack, else the free charge, else the fallback
// duration in stock, else (only when allowed, and only through a purchase
// dialog that reads exactly as expected) that duration bought once.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "autopilot/attack_pages.h"
#include "autopilot/session.h"
#include "common/text.h"
#include "common/countdown.h"

namespace autopilot {
namespace {

constexpr FracRegion SHIELD_ENTRY_REGION{0.15, 0.1, 0.85, 0.3};
constexpr FracRegion BUY_REGION{0.55, 0.15, 0.98, 0.45};
constexpr double ARRIVAL_MARGIN = 60.0;
// A new shield runs for hours; the old countdown only shrinks. A countdown
// must beat the old one by this much to count as the new shield.
constexpr long long NEW_SHIELD_MARGIN = 300;

const common::TaskResult STOPPED{false, "自动开罩：已停止"};

// The page offers the duration: `hours` directly followed by "小时", not
// preceded by another digit (2小时 is not the 2 of 12小时).
bool offers_duration(const std::string& page_text, const std::string& hours) {
  static const common::Regex digit_before(R"(\d$)");
  const std::string text = common::replace_all(page_text, " ", "");
  const std::string word = hours + "小时";
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    if (!digit_before.contains(text.substr(0, at))) return true;
  return false;
}

}  // namespace

common::TaskResult SessionCore::_use_shield(const OcrLines& lines, const ShieldOptions& options,
                                            std::optional<long long> arrive) {
  const std::string fallback = fallback_hours(options);
  const auto entry = find_text_center(lines, {"防护罩"}, SHIELD_ENTRY_REGION);
  if (!entry) return {false, "自动开罩：城镇增益里没找到防护罩"};

  // What a shield already running has left; it also tells the confirmation
  // which countdown is the old one.
  std::optional<long long> running;
  for (const OcrRow& r : _as_rows(lines)) {
    if (!(0.4 < r.x && r.x < 0.95) || std::abs(r.y - entry->y) > 0.07) continue;
    const auto secs = common::_queue_seconds(r.text);
    if (secs && *secs != 0) {
      running = secs;
      break;
    }
  }
  if (running && (!arrive || static_cast<double>(*running) > static_cast<double>(*arrive) + ARRIVAL_MARGIN)) {
    result.shield_result = "already";
    back_home();
    return {true, fmt::format("自动开罩：已有防护罩，剩余 {} 分钟，无需再开", *running / 60)};
  }

  if (!ch->click({0.9, entry->y}) || !settle(0.7)) return {false, "自动开罩：展开防护罩失败"};
  std::vector<ShieldItemRow> rows;
  for (int read = 0; read < 3; ++read) {
    rows = _shield_rows(ocr().value_or(OcrLines{}));
    if (!rows.empty()) break;
    if (!sleep(0.3)) return STOPPED;
  }

  for (const ShieldItemRow& row : rows) {
    if (!row.charge || !row.left || *row.left <= 0 || !row.button) continue;
    log(fmt::format("自动开罩：使用充能型防护罩（剩余 {} 次，免费）", *row.left));
    return _press_shield(*row.button, "充能型防护罩", running);
  }

  const ShieldItemRow* plain = nullptr;
  for (const ShieldItemRow& row : rows)
    if (row.hours == fallback && row.button) {
      plain = &row;
      break;
    }
  if (!plain) {
    result.shield_result = "failed";
    return {false, "自动开罩：没找到 " + fallback + " 小时防护罩，也没有可用的充能型"};
  }
  log("自动开罩：充能型用完，尝试 " + fallback + " 小时防护罩");
  if (!ch->click(*plain->button) || !settle(0.8)) return STOPPED;
  const OcrLines after = ocr().value_or(OcrLines{});
  const std::string text = joined_text(after);
  if (!common::contains(text, "获取更多")) return _confirm_shield(fallback + " 小时防护罩", running);

  // Out of stock. Every guard below must pass before diamonds are spent, and
  // each purchase tap is made at most once.
  if (!buying_allowed(options)) {
    result.shield_result = "no_free";
    ch->key("esc");
    sleep(0.5);
    back_home();
    return {true, "自动开罩：没有库存且未允许钻石购买，不开罩（可在设置里勾选「允许钻石购买」）"};
  }
  if (!offers_duration(text, fallback)) return {false, "自动开罩：购买页时长与所选不符，不购买"};
  const auto buy = find_text_center(after, {"购买并使用"}, BUY_REGION);
  if (!buy || !ch->click(*buy) || !settle(0.8)) return {false, "自动开罩：没找到「购买并使用」"};
  const OcrLines confirm = ocr().value_or(OcrLines{});
  if (!common::contains(joined_text(confirm), "购买确认")) return {false, "自动开罩：没出现购买确认，停止避免重复购买"};
  static const common::Regex price_re(R"(\d[\d,]*)");
  std::vector<OcrRow> prices;
  for (const OcrRow& r : _as_rows(confirm))
    if (price_re.fullmatch(common::strip(r.text)) && 0.3 < r.x && r.x < 0.7 && 0.5 < r.y && r.y < 0.75)
      prices.push_back(r);
  if (prices.size() != 1) return {false, "自动开罩：钻石确认按钮金额没读清，停止"};
  log("自动开罩：购买 " + fallback + " 小时防护罩，确认花费 " + prices.front().text + " 钻石");
  if (!ch->click({prices.front().x, prices.front().y}) || !settle(1.0)) return STOPPED;
  return _confirm_shield(fallback + " 小时防护罩(已购买)", running);
}

common::TaskResult SessionCore::_press_shield(FracPoint button, const std::string& label,
                                              std::optional<long long> old_left) {
  if (!ch->click(button) || !settle(0.6)) return STOPPED;
  return _confirm_shield(label, old_left);
}

common::TaskResult SessionCore::_confirm_shield(const std::string& label, std::optional<long long> old_left) {
  static const common::Regex countdown(R"(\d+天\d+[:：]|\d{1,3}[:：]\d{2}[:：]\d{2})");
  for (int attempt = 0; attempt < 6; ++attempt) {
    for (const OcrRow& r : _as_rows(ocr().value_or(OcrLines{}))) {
      if (!(0.4 < r.x && r.x < 0.95 && 0.14 < r.y && r.y < 0.4)) continue;
      if (!countdown.contains(common::replace_all(r.text, " ", ""))) continue;
      // With a shield running before, only a countdown clearly longer than
      // the old one is the new shield.
      if (old_left) {
        const auto secs = shield_countdown_seconds(r.text);
        if (!secs || *secs <= *old_left + NEW_SHIELD_MARGIN) continue;
      }
      result.shield_result = "shielded";
      back_home();
      return {true, "自动开罩：已开启" + label};
    }
    if (!sleep(0.4)) break;
  }
  result.shield_result = "failed";
  back_home();
  return {false, "自动开罩：使用" + label + "后没确认生效，请手动检查"};
}

}  // namespace autopilot
