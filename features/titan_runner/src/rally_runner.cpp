#include "titan_runner/rally_runner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "humanize/human_channel.h"
#include "side_chores/autojoin_dialog.h"
#include "titan_muster/buttons.h"
#include "titan_muster/finders.h"
#include "titan_muster/levels.h"
#include "titan_muster/march_queue.h"
#include "titan_muster/ocr_frame.h"
#include "titan_muster/screens.h"
#include "titan_muster/stamina.h"

namespace titan_runner {

namespace tm = titan_muster;

namespace {

constexpr common::FracRegion EXIT_CANCEL_REGION{0.15, 0.45, 0.65, 0.8};
constexpr common::FracPoint EXIT_CANCEL_POS{0.34, 0.62};
constexpr int MAX_LEVEL_TAPS = 30;
constexpr int RESERVE_BOUND = 6;

std::string level_key(int level) { return std::to_string(level); }

double tap_pause() {
  thread_local std::mt19937 rng{std::random_device{}()};
  return 0.12 + std::uniform_real_distribution<double>(0.0, 0.06)(rng);
}

}  // namespace

// ---- stats -------------------------------------------------------------------

void RallyStats::set(const std::string& key, Json value) {
  std::lock_guard lock(mutex_);
  data_[key] = std::move(value);
}

Json RallyStats::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = data_.find(key);
  return it == data_.end() ? Json() : *it;
}

void RallyStats::add(const std::string& key, int n) {
  std::lock_guard lock(mutex_);
  const auto it = data_.find(key);
  const long long was = it == data_.end() ? 0 : common::json_int(*it).value_or(0);
  data_[key] = was + n;
}

Json RallyStats::snapshot() const {
  std::lock_guard lock(mutex_);
  return data_;
}

// ---- core --------------------------------------------------------------------

RallyRunner::RallyRunner(RallyOptions o)
    : ch(std::move(o.channel)),
      p(o.params.is_object() ? o.params : Json::object()),
      log(std::move(o.log)),
      alive(std::move(o.alive)),
      sleep(std::move(o.sleep)),
      state(o.state ? std::move(o.state) : [](const std::string&) {}),
      stats(o.stats ? std::move(o.stats) : std::make_shared<RallyStats>()),
      on_queue(std::move(o.on_queue)),
      known_capacity(o.known_capacity && *o.known_capacity != 0 ? o.known_capacity : std::nullopt),
      on_shield(std::move(o.on_shield)),
      urgent_shield(std::move(o.urgent_shield)),
      reserve_slots(std::max(0, o.reserve_slots)) {
  if (const auto it = p.find("step_wait"); it != p.end()) {
    const auto v = common::json_float(*it);
    if (!v) throw std::invalid_argument("step_wait is not a number");
    step = *v;
  }
}

void RallyRunner::_report_queue(int used, std::optional<int> total) {
  if (!total || *total == 0) {
    stats->set("queue", std::to_string(used) + "/?");
    return;
  }
  known_capacity = *total;
  stats->set("queue", std::to_string(used) + "/" + std::to_string(*total));
  stats->set("march_queue", Json::array({used, *total}));
  if (on_queue) on_queue({used, *total});
}

std::optional<common::OcrLines> RallyRunner::ocr() {
  const std::optional<common::Frame> frame = ch->grab();
  if (!frame) return std::nullopt;
  if (urgent_shield && urgent_shield(*frame)) _shield_hit = true;
  common::OcrLines lines = tm::ocr_frame(*frame);
  if (const auto stamina = tm::read_stamina(lines)) stats->set("stamina", *stamina);
  return lines;
}

std::optional<common::OcrLines> RallyRunner::wait_screen(const std::vector<std::string_view>& wants, double timeout,
                                                         bool quiet) {
  const double end = common::monotonic() + timeout;
  std::string last(tm::SCR_UNKNOWN);
  while (alive()) {
    const auto lines = ocr();
    if (_shield_hit) return std::nullopt;
    if (lines) {
      if (tm::find_stamina_warning(*lines)) {
        _stamina_hit = true;
        return std::nullopt;
      }
      if (tm::find_queue_full_warning(*lines)) {
        _queue_full_hit = true;
        return std::nullopt;
      }
      last = tm::classify(*lines);
      if (std::find(wants.begin(), wants.end(), last) != wants.end()) return lines;
    }
    if (common::monotonic() >= end) break;
    if (!sleep(0.25)) break;
  }
  if (alive() && !quiet) {
    std::vector<std::string> names;
    for (auto w : wants) names.push_back(tm::screen_name(w));
    log("等待「" + common::join(names, "/") + "」超时, 当前识别为「" + tm::screen_name(last) + "」");
  }
  return std::nullopt;
}

bool RallyRunner::tap(common::FracPoint point, double settle) {
  if (!ch->click(point)) return false;
  return sleep(settle);
}

// ---- back to the world map -----------------------------------------------------

void RallyRunner::recover(const std::string& scr, const std::optional<common::OcrLines>& lines) {
  if (scr == tm::SCR_SAME_TARGET) {
    escape_same_target();
    return;
  }
  if (scr == tm::SCR_MAP || scr == tm::SCR_TOWN) return;
  const bool read = lines && !lines->empty();
  if (scr == tm::SCR_SIDEBAR) {
    ch->click(tm::BTN_SIDEBAR_CLOSE);
  } else if (read && tm::_is_exit_confirm(*lines)) {
    const auto cancel = tm::find_text(
        *lines, [](const std::string& t) { return common::contains(t, "取消"); }, EXIT_CANCEL_REGION);
    ch->click(cancel.value_or(EXIT_CANCEL_POS));
  } else if (scr == tm::SCR_DIALOG) {
    ch->click(tm::BTN_DIALOG_CLOSE);
  } else if (scr == tm::SCR_MARCH) {
    ch->click(tm::BTN_BACK);
  } else if (read && side_chores::autojoin_dialog_rows(*lines)) {
    ch->click(side_chores::autojoin_close_pos(*lines));
  } else {
    ch->key("esc");
  }
  sleep(0.8);
}

void RallyRunner::escape_same_target() {
  state("目标重复, 退出重搜");
  for (int i = 0; i < 2; ++i) {
    ch->key("esc");
    sleep(0.6);
  }
}

std::optional<common::OcrLines> RallyRunner::ensure_map() {
  for (int pass = 0; pass < 6; ++pass) {
    if (!alive()) return std::nullopt;
    auto lines = ocr();
    if (_shield_hit) return std::nullopt;
    if (!lines) {
      sleep(1.0);
      continue;
    }
    const std::string kind = tm::classify(*lines);
    if (kind == tm::SCR_MAP) return lines;
    if (kind == tm::SCR_TOWN) {
      const auto toggle = tm::find_text(
          *lines, [](const std::string& t) { return common::contains(t, "野外"); }, tm::MAP_TOGGLE_REGION);
      if (toggle) {
        state("切到野外");
        log("状态栏：按钮显示“野外”，当前在城镇，切换到野外地图");
        ch->click(*toggle);
        auto map = wait_screen({tm::SCR_MAP}, 5.0, true);
        if (!map) continue;
        if (tm::read_queue(*map).status != "ok" && sleep(0.5)) {
          auto again = ocr();
          if (again && tm::classify(*again) == tm::SCR_MAP) map = std::move(again);
        }
        log("已确认切换到野外地图");
        return map;
      }
    }
    recover(kind, lines);
  }
  log("没能回到野外地图");
  return std::nullopt;
}

// ---- search --------------------------------------------------------------------

std::vector<int> RallyRunner::levels() {
  const double now = common::now();
  std::vector<int> out;
  for (int level : tm::level_order(p)) {
    double until = 0.0;
    if (cleared.is_object()) {
      const auto it = cleared.find(level_key(level));
      if (it != cleared.end() && it->is_number()) until = it->get<double>();
    }
    if (until <= now) out.push_back(level);
  }
  return out;
}

bool RallyRunner::_set_level(int want) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const common::OcrLines lines = ocr().value_or(common::OcrLines{});
    const auto shown = tm::read_level(lines);
    if (!shown) {
      log("没读到当前等级, 按现有等级搜索");
      return true;
    }
    if (*shown == want) return true;
    const common::FracPoint button = *shown < want ? tm::BTN_LEVEL_PLUS : tm::BTN_LEVEL_MINUS;
    const int taps = std::min(std::abs(want - *shown), MAX_LEVEL_TAPS);
    for (int i = 0; i < taps; ++i) {
      if (!alive()) return false;
      if (!ch->click(button)) return false;
      common::sleep(tap_pause());
    }
    if (!sleep(0.4)) return false;
  }
  return true;
}

std::optional<common::OcrLines> RallyRunner::_open_search() {
  state("打开搜索");
  if (!tap(tm::BTN_MAGNIFIER, step)) return std::nullopt;
  auto panel = wait_screen({tm::SCR_SEARCH}, 4.0);
  if (!panel) return std::nullopt;
  if (!tap(tm::find_ice_beast_tab(*panel), step)) return std::nullopt;
  return panel;
}

SearchResult RallyRunner::search() {
  const SearchResult broken{SearchResult::Kind::Broken, {}};
  const std::vector<int> order = levels();
  if (order.empty()) return {SearchResult::Kind::NoBeast, {}};
  if (!_open_search()) return broken;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int level = order[i];
    state("搜索 " + std::to_string(level) + " 级巨兽");
    if (!_set_level(level)) return broken;
    if (!ch->click(tm::BTN_SEARCH)) return broken;
    if (auto popup = wait_screen({tm::SCR_POPUP}, tm::NO_BEAST_WAIT + step, true)) {
      stats->set("level", level);
      return {SearchResult::Kind::Popup, std::move(*popup)};
    }
    if (_stamina_hit || _queue_full_hit || _shield_hit || !alive()) return broken;
    if (!cleared.is_object()) cleared = Json::object();
    cleared[level_key(level)] = common::now() + tm::NO_BEAST_COOLDOWN;
    const bool more = i + 1 < order.size();
    std::string line = std::to_string(level) + " 级巨兽没搜到(集结按钮没出现, 可能被清完了)";
    if (more) line += ", 换 " + std::to_string(order[i + 1]) + " 级";
    log(line);
    if (!more) break;
    const common::OcrLines now_lines = ocr().value_or(common::OcrLines{});
    const std::string kind = tm::classify(now_lines);
    if (kind == tm::SCR_SEARCH) continue;
    if (kind == tm::SCR_TOWN && !ensure_map()) return broken;
    if (!_open_search()) return broken;
  }
  const common::OcrLines last = ocr().value_or(common::OcrLines{});
  recover(tm::classify(last), last);
  return {SearchResult::Kind::NoBeast, {}};
}

// ---- one launch ------------------------------------------------------------------

Launch RallyRunner::launch_one() {
  SearchResult found = search();
  if (found.kind == SearchResult::Kind::Broken) return Launch::Failed;
  if (found.kind == SearchResult::Kind::NoBeast) return Launch::NoBeast;
  if (!tap(tm::find_popup_rally(found.lines), step)) return Launch::Failed;
  state("发起集结");
  auto dialog = wait_screen({tm::SCR_DIALOG}, 4.0);
  if (!dialog) return Launch::Failed;
  const Json& stored = p.contains("minutes") ? p["minutes"] : Json(3);
  // A rally time of more digits than a count holds is still a time no option
  // has: its tap goes to the fixed point.
  const auto read = common::json_int_saturated(stored);
  if (!read) throw std::invalid_argument("minutes is not a whole number: " + stored.dump());
  const int minutes =
      static_cast<int>(std::clamp<long long>(*read, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  if (!tap(tm::find_minute_option(*dialog, minutes), 0.4)) return Launch::Failed;
  if (!tap(tm::find_launch_button(*dialog), step)) return Launch::Failed;
  auto march = wait_screen({tm::SCR_MARCH}, 5.0);
  if (!march) return Launch::Failed;
  common::OcrLines current = std::move(*march);
  if (common::json_truthy(p.value("shield", Json(false)))) {
    state("撤回并加 1 盾兵");
    if (!tap(tm::find_recall_all(current), step)) return Launch::Failed;
    if (auto fresh = ocr(); fresh && !fresh->empty()) current = std::move(*fresh);
    if (_shield_hit) return Launch::Failed;
    if (!tap(tm::find_shield_plus(current), step)) return Launch::Failed;
    if (auto fresh = ocr(); fresh && !fresh->empty()) current = std::move(*fresh);
    if (_shield_hit) return Launch::Failed;
  }
  state("出征");
  if (!tap(tm::find_march_button(current), step)) return Launch::Failed;
  auto after = wait_screen({tm::SCR_MAP, tm::SCR_SAME_TARGET}, 5.0);
  if (!after) return Launch::Failed;
  if (tm::classify(*after) == tm::SCR_SAME_TARGET) {
    log("这只巨兽已有其他队伍在打, 退出重新搜索");
    escape_same_target();
    return Launch::Retry;
  }
  return Launch::Sent;
}

// ---- the fill loop -----------------------------------------------------------------

bool RallyRunner::reserve_blocks() const {
  if (reserve_slots >= RESERVE_BOUND) return true;
  return known_capacity && *known_capacity != 0 && *known_capacity - reserve_slots <= 0;
}

autopilot::RallyFill RallyRunner::fill(std::optional<int> limit) {
  int launched = 0, fails = 0, retries = 0;
  _stamina_hit = _queue_full_hit = _shield_hit = false;
  const int reserve = reserve_slots;
  const auto answer = [&launched](const char* reason) { return autopilot::RallyFill{launched, reason}; };
  const auto reserve_full = [&] {
    state("预留 " + std::to_string(reserve) + " 队给自动加入，无可用队列");
    log("已预留 " + std::to_string(reserve) + " 队给自动加入集结，当前无可用出征队列");
    return answer("full");
  };
  const auto fresh_recover = [this] {
    const common::OcrLines lines = ocr().value_or(common::OcrLines{});
    recover(tm::classify(lines), lines);
  };

  while (true) {
    if (!alive()) return answer("stopped");
    if (on_shield && on_shield(_shield_hit)) {
      _shield_hit = false;
      continue;
    }
    _shield_hit = false;
    if (reserve_blocks()) return reserve_full();
    if (limit && launched >= *limit) return answer("limit");

    const auto lines = ensure_map();
    if (_shield_hit) continue;
    if (!lines) return answer(alive() ? "error" : "stopped");
    if (tm::find_stamina_warning(*lines)) return answer("stamina");
    if (const auto stamina = tm::read_stamina(*lines); stamina && *stamina < tm::STAMINA_PER_RALLY) {
      log("体力只剩 " + std::to_string(*stamina) + ", 不够打一次(" + std::to_string(tm::STAMINA_PER_RALLY) + ")");
      return answer("stamina");
    }
    if (tm::find_queue_full_warning(*lines)) {
      recover(tm::classify(*lines), lines);
      return answer("full");
    }
    tm::QueueReading q = tm::read_queue(*lines);
    if (q.status == "unknown") {
      if (!sleep(1.0)) return answer("stopped");
      const common::OcrLines fresh = ocr().value_or(common::OcrLines{});
      if (tm::classify(fresh) != tm::SCR_MAP) continue;
      q = tm::read_queue(fresh);
    }
    if (q.status == "unknown") {
      ++fails;
      stats->add("failed", 1);
      log("行军队列未读清，不发起集结，稍后重试");
      if (fails >= MAX_FAILS) return answer("error");
      sleep(1.5);
      continue;
    }
    if (q.status == "ok") {
      _report_queue(*q.used, q.total);
      const int usable = std::max(0, *q.total - reserve);
      if (*q.used >= usable) {
        const std::string counts = std::to_string(*q.used) + "/" + std::to_string(*q.total);
        state("队列已满 " + counts + (reserve > 0 ? " (留" + std::to_string(reserve) + "队)" : ""));
        log("行军队列 " + counts + (reserve > 0 ? "（已留 " + std::to_string(reserve) + " 队给自动加入）" : "") +
            "，不发起集结");
        return answer("full");
      }
    } else {
      _report_queue(0, known_capacity);
      if (reserve_blocks()) return reserve_full();
    }
    const Json queue_text = stats->get("queue");
    log("行军队列 " + (queue_text.is_string() ? queue_text.get<std::string>() : std::string("?")) + ", 发起集结");

    const Launch result = launch_one();
    if (_shield_hit) continue;
    if (_stamina_hit) {
      log("识别到体力不足提示");
      fresh_recover();
      return answer("stamina");
    }
    if (_queue_full_hit) {
      log("识别到行军队列已满提示");
      fresh_recover();
      return answer("full");
    }
    switch (result) {
      case Launch::NoBeast:
        return answer("no_beast");
      case Launch::Retry:
        if (++retries >= MAX_RETRIES) return answer("error");
        sleep(1.0);
        continue;
      case Launch::Sent: {
        ++launched;
        fails = retries = 0;
        stats->add("launched", 1);
        const Json level = stats->get("level");
        log("集结已出征 (" + (level.is_null() ? std::string("?") : level.dump()) + " 级, 本号本轮第 " +
            std::to_string(launched) + " 次)");
        sleep(1.5);
        continue;
      }
      case Launch::Failed:
        if (!alive()) return answer("stopped");
        ++fails;
        stats->add("failed", 1);
        if (auto fresh = ocr()) recover(tm::classify(*fresh), fresh);
        if (fails >= MAX_FAILS) return answer("error");
        sleep(2.0);
        continue;
    }
  }
}

}  // namespace titan_runner
