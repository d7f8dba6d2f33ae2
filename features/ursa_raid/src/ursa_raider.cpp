#include "ursa_raid/ursa_raider.h"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "autopilot/feature_pages.h"
#include "autopilot/recognition.h"
#include "common/clock.h"
#include "common/json_values.h"
#include "common/tally.h"
#include "common/text.h"
#include "ursa_raid/constants.h"
#include "ursa_raid/rally_cards.h"
#include "sortie_rush/pages.h"

namespace ursa_raid {

namespace {

using common::clock_text;

// The y to two places, in hundredths.
long long row_key(double y) { return std::llround(common::round_places(y, 2) * 100.0); }

cv::Mat thumb_of(const cv::Mat& strip) {
  cv::Mat out(static_cast<int>((strip.rows + 3) / 4), static_cast<int>((strip.cols + 3) / 4), CV_16SC3);
  for (int r = 0; r < out.rows; ++r)
    for (int c = 0; c < out.cols; ++c) {
      const auto& p = strip.at<cv::Vec3b>(r * 4, c * 4);
      out.at<cv::Vec3s>(r, c) = cv::Vec3s(p[0], p[1], p[2]);
    }
  return out;
}

// The number or number text the caller gave; missing, zero or empty: half an
// hour from now. A value that holds no number is the caller's error.
double end_of(const nlohmann::json& cfg) {
  double end = 0;
  if (cfg.is_object())
    if (const auto it = cfg.find("end"); it != cfg.end() && common::json_truthy(*it)) {
      const std::optional<double> read = common::json_float(*it);
      if (!read) throw std::invalid_argument("end is not a number: " + it->dump());
      end = *read;
    }
  if (end == 0) end = common::now() + 1800;
  return end;
}

std::string counts_text(const std::optional<SlotCounts>& c) { return c ? c->describe() : "未读到"; }

}  // namespace

std::string group_slot(const nlohmann::json& group) {
  std::string slot = "1";
  if (group.is_object())
    if (const auto it = group.find("slot"); it != group.end() && common::json_truthy(*it)) {
      if (it->is_string())
        slot = it->get<std::string>();
      else if (it->is_number_integer())
        slot = it->dump();
      else
        slot.clear();
    }
  for (const auto& p : BEAR_SLOT_POS)
    if (p.key == slot) return slot;
  return "1";
}

double group_delay(const nlohmann::json& group) {
  if (!group.is_object()) return BEAR_DEFAULT_DELAY;
  const auto it = group.find("delay");
  if (it == group.end()) return BEAR_DEFAULT_DELAY;
  const std::optional<double> d = common::json_float(*it);
  // An endless wait would hold the join, and the hunt, until a stop. Not a
  // number raises to 0, as the comparison with 0 leaves it.
  if (!d || *d == HUGE_VAL) return BEAR_DEFAULT_DELAY;
  return std::max(0.0, *d);
}

UrsaRaider::UrsaRaider(std::unique_ptr<RaidSession> session, nlohmann::json cfg_arg)
    : owned(std::move(session)), s(*owned), cfg(std::move(cfg_arg)), fast(s.fast()) {
  const nlohmann::json* groups = cfg.is_object() && cfg.contains("groups") ? &cfg["groups"] : nullptr;
  if (groups && groups->is_array() && !groups->empty())
    group = (*groups)[0];
  else
    group = {{"slot", "1"}, {"delay", BEAR_DEFAULT_DELAY}};
}

void UrsaRaider::log(const std::string& msg) { s.log("打熊：" + msg); }

// ---- run ------------------------------------------------------------------------

common::TaskResult UrsaRaider::run() {
  const double end = end_of(cfg);
  if (!ensure_free()) return {false, "已停止"};
  std::optional<SlotCounts> before = slots;
  if (!open_rally()) return {false, "没打开联盟集结页"};
  log("进入集结页，任意车头上 1 车，到 " + clock_text(end, "%H:%M") + " 结束");
  double checked = common::monotonic();
  double pulled = checked;
  auto frame = to_bottom();
  while (s.alive() && common::now() < end && !done()) {
    if (const auto hit = find_target(frame, common::now())) {
      if (join(hit->leader, hit->plus, hit->countdown)) {
        auto [ok, after] = confirm_joined(hit->leader, hit->countdown, before);
        if (ok) break;
        if (after) before = after;
        if (!open_rally()) {
          s.back_home();
          return {false, "核对后回不到集结页"};
        }
        checked = common::monotonic();
      }
      frame = to_bottom();
      pulled = common::monotonic();
      continue;
    }
    if (common::monotonic() - checked > PAGE_CHECK_INTERVAL) {
      checked = common::monotonic();
      if (!on_rally_page()) {
        log("不在集结页了，重新进入");
        if (!_back_to_rally()) {
          s.back_home();
          return {false, "打熊中途回不到集结页"};
        }
        frame = to_bottom();
        continue;
      }
    }
    common::sleep(SCAN_INTERVAL);
    if (common::monotonic() - pulled > REPULL_INTERVAL) {
      frame = to_bottom(2, REPULL_SWIPE_TIME);
      pulled = common::monotonic();
    } else {
      frame = stable_frame(0.3);
    }
  }
  if (!s.alive()) return {false, "已停止"};
  s.back_home();
  if (done()) return {true, "打熊低保完成：已上 1 车"};
  return {true, "打熊结束：到结束时间也没上到车"};
}

// The step's truth is the result; the text says what it found, since "an idle
// queue is confirmed" would be untrue of a full or unread queue.
common::TaskResult UrsaRaider::prepare() {
  if (!ensure_free()) return {false, "打熊准备：已停止"};
  switch (free_check) {
    case FreeCheck::idle:
      return {true, "打熊准备：已确认空闲队列"};
    case FreeCheck::returning:
      return {true, "打熊准备：队列已满，但有队伍在返回中，回城就空出来"};
    case FreeCheck::recalled:
      return {true, "打熊准备：已召回采集队，空出 1 个队列"};
    case FreeCheck::unread:
      return {true, "打熊准备：没读到队列侧栏，未能确认空闲队列"};
    case FreeCheck::full:
      return {true, "打熊准备：队列已满，没有可召回的采集队"};
    case FreeCheck::recall_failed:
      return {true, "打熊准备：召回采集队没成功，未能空出队列"};
    case FreeCheck::stopped:
      break;
  }
  return {false, "打熊准备：已停止"};
}

// ---- rally page and list --------------------------------------------------------

bool UrsaRaider::on_rally_page(const std::optional<OcrLines>& given) {
  const OcrLines lines = given ? *given : s.ocr().value_or(OcrLines{});
  for (const auto& l : lines)
    if (l.y < 0.16 && (common::contains(l.text, "联盟战争") || l.text.starts_with("集结"))) return true;
  return false;
}

bool UrsaRaider::_rally_tab() {
  const OcrLines lines = s.ocr().value_or(OcrLines{});
  common::FracPoint pos = RALLY_TAB;
  for (const auto& l : lines)
    if (l.text.starts_with("集结") && 0.05 < l.y && l.y < 0.13 && l.x < 0.35) {
      pos = {l.x, l.y};
      break;
    }
  fast.click(pos);
  return s.sleep(0.4);
}

bool UrsaRaider::open_rally() {
  if (on_rally_page()) return _rally_tab();
  if (!s.back_home()) return false;
  if (!s.click(autopilot::SessionCore::BTN_ALLIANCE)) return false;
  if (!s.settle(1.2)) return false;
  const auto titled = s.wait_screen_text("联盟", {0.0, 0.0, 0.6, 0.12}, 4.0);
  const common::FracRegion entry_region{0.0, 0.3, 0.6, 0.65};
  auto entry = autopilot::find_text_center(titled.value_or(OcrLines{}), {"联盟战争"}, entry_region);
  if (!entry) entry = autopilot::find_text_center(s.ocr().value_or(OcrLines{}), {"联盟战争"}, entry_region);
  if (!entry) {
    log("联盟页没找到「联盟战争」");
    return false;
  }
  if (!s.click(*entry)) return false;
  if (!s.settle(1.5)) return false;
  if (!on_rally_page()) return false;
  return _rally_tab();
}

bool UrsaRaider::_back_to_rally() {
  for (int i = 0; i < 3; ++i) {
    if (on_rally_page()) return true;
    fast.key("esc");
    s.sleep(0.5);
  }
  return open_rally();
}

std::optional<common::Frame> UrsaRaider::stable_frame(double timeout) {
  auto prev = fast.grab();
  const double deadline = common::monotonic() + timeout;
  while (s.alive() && common::monotonic() < deadline) {
    common::sleep(0.03);
    auto cur = fast.grab();
    if (list_diff(prev, cur) < STABLE_DIFF) return cur;
    prev = std::move(cur);
  }
  return prev;
}

std::optional<common::Frame> UrsaRaider::to_bottom(int max_swipes, double duration) {
  auto before = fast.grab();
  for (int i = 0; i < max_swipes; ++i) {
    if (!s.alive()) return before;
    fast.swipe(RALLY_SWIPE.first, RALLY_SWIPE.second, duration, 4);
    auto after = stable_frame(0.5);
    if (list_diff(before, after) < BOTTOM_SAME) return after;
    before = std::move(after);
  }
  return before;
}

// ---- cards ----------------------------------------------------------------------

std::vector<std::string> UrsaRaider::card_texts(const common::Frame& frame, common::FracPoint plus,
                                                std::optional<common::FracPoint> prev) {
  const int h = frame.rows, w = frame.cols;
  const auto box = card_header_box(plus, prev);
  const int r0 = std::clamp(static_cast<int>(box.y1 * h), 0, h), r1 = std::clamp(static_cast<int>(box.y2 * h), 0, h);
  const int c0 = std::clamp(static_cast<int>(box.x1 * w), 0, w), c1 = std::clamp(static_cast<int>(box.x2 * w), 0, w);
  if (r1 <= r0 || c1 <= c0 || frame.type() != CV_8UC3) return {};
  const cv::Mat strip = frame(cv::Rect(c0, r0, c1 - c0, r1 - r0));
  cv::Mat thumb = thumb_of(strip);
  const long long key = row_key(plus.y);
  const double now = common::monotonic();
  if (const auto it = _ocr_cache.find(key); it != _ocr_cache.end()) {
    const CardReading& old = it->second;
    if (old.thumb.size() == thumb.size() && now - old.read_at < 1.5) {
      cv::Mat diff;
      cv::absdiff(old.thumb, thumb, diff);
      const cv::Scalar m = cv::mean(diff);
      if ((m[0] + m[1] + m[2]) / 3.0 < 6.0) return old.texts;
    }
  }
  std::vector<std::string> texts;
  for (const auto& line : s.ocr_frame(strip)) texts.push_back(line.text);
  _ocr_cache[key] = CardReading{std::move(thumb), texts, now};
  return texts;
}

std::optional<Hit> UrsaRaider::find_target(const std::optional<common::Frame>& frame, double now) {
  if (done() || !frame) return std::nullopt;
  const auto centres = plus_centers(frame);
  std::optional<Hit> last;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    const auto texts = card_texts(*frame, centres[i], i > 0 ? std::optional(centres[i - 1]) : std::nullopt);
    const auto leader = car_leader(texts);
    if (!leader || leader->empty()) continue;
    const auto it = retry_at.find(*leader);
    if (now >= (it == retry_at.end() ? 0.0 : it->second)) last = Hit{*leader, centres[i], countdown_seconds(texts)};
  }
  return last;
}

// ---- march queues ---------------------------------------------------------------

std::optional<std::pair<SlotCounts, OcrLines>> UrsaRaider::read_sidebar() {
  if (!s._ensure_town_view(true)) return std::nullopt;
  std::optional<OcrLines> lines;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!s.click(autopilot::BTN_SIDE_TRIANGLE)) return std::nullopt;
    lines = s.wait_screen(autopilot::SIDEBAR_SCREENS, 4.0);
    if (lines) break;
    if (!s.sleep(0.6)) break;
  }
  if (!lines) return std::nullopt;
  if (autopilot::classify(*lines) != "wild_queue") {
    const auto tab = autopilot::queue_tab_pos(*lines, "wild").value_or(autopilot::BTN_TAB_WILD);
    if (!s.click(tab)) return std::nullopt;
    if (!s.sleep(0.5)) return std::nullopt;
    lines = s.wait_screen("wild_queue", 3.0);
    if (!lines) {
      s.back_home();
      return std::nullopt;
    }
  }
  return std::make_pair(sidebar_slots(*lines), *lines);
}

void UrsaRaider::_close_sidebar() {
  s._close_intel_queue_panel();
  s.back_home();
}

bool UrsaRaider::ensure_free() {
  free_check = FreeCheck::stopped;
  bool recalled = false;
  const auto ended = [this](FreeCheck how) {
    free_check = s.alive() ? how : FreeCheck::stopped;
    return free_check != FreeCheck::stopped;
  };
  for (int round = 0; round < 4; ++round) {
    const auto read = read_sidebar();
    if (!read) {
      log("没读到队列侧栏，直接去集结页");
      s.back_home();
      return ended(FreeCheck::unread);
    }
    const auto& [counts, lines] = *read;
    slots = counts;
    if (counts.idle >= 1) {
      log(fmt::format("队列：空闲 {} 队、出征 {} 队，够上 1 车", counts.idle, counts.busy));
      _close_sidebar();
      return ended(FreeCheck::idle);
    }
    if (counts.returning > 0) {
      log("队列已满，但有队伍在返回中，回城就空出来，不再召回");
      _close_sidebar();
      return ended(FreeCheck::returning);
    }
    const auto pick = recall_candidate(lines);
    if (!pick) {
      log(fmt::format("队列已满({} 队)，没有可召回的采集队，先去集结页试试", counts.busy));
      _close_sidebar();
      return ended(FreeCheck::full);
    }
    const std::string left = pick->seconds < UNREAD_SECONDS ? fmt::format("剩余 {} 分钟的", pick->seconds / 60) : "";
    log("队列已满：召回" + left + "采集队，空出 1 个队列");
    recalled = s._recall_intel_gatherer(*pick, "打熊", [](const OcrLines& fresh) { return recall_candidate(fresh); });
    _close_sidebar();
    if (!s.alive()) return false;
    if (!recalled) log("召回没成功，再看一次侧栏");
    if (!s.sleep(1.0)) return false;
  }
  return ended(recalled ? FreeCheck::recalled : FreeCheck::recall_failed);
}

// ---- joining --------------------------------------------------------------------

bool UrsaRaider::_wait_march_page(double timeout) {
  const double end = common::monotonic() + timeout;
  while (s.alive() && common::monotonic() < end) {
    if (sortie_rush::is_bear_march_page(fast.grab())) return true;
    common::sleep(0.03);
  }
  return false;
}

std::optional<common::FracPoint> UrsaRaider::_still_there(const std::string& leader, common::FracPoint plus) {
  const auto frame = fast.grab();
  if (!frame) return std::nullopt;
  const auto centres = plus_centers(frame);
  for (std::size_t i = 0; i < centres.size(); ++i) {
    const auto& p = centres[i];
    if (!(std::abs(p.y - plus.y) < 0.02 && std::abs(p.x - plus.x) < 0.03)) continue;
    _ocr_cache.erase(row_key(p.y));
    const auto texts = card_texts(*frame, p, i > 0 ? std::optional(centres[i - 1]) : std::nullopt);
    if (car_leader(texts) == leader) return p;
  }
  return std::nullopt;
}

bool UrsaRaider::join(const std::string& leader, common::FracPoint plus, std::optional<long long> countdown) {
  const std::string slot = group_slot(group);
  const double delay = group_delay(group);
  const auto exact = _still_there(leader, plus);
  if (!exact) return false;
  fast.click(*exact);
  if (!_wait_march_page(3.0)) {
    log("点了 " + leader + " 的 +，没出现出征页(车满了或没有空闲队列)");
    retry_at[leader] = common::now() + 2;
    _back_to_rally();
    return false;
  }
  common::FracPoint slot_pos = BEAR_SLOT_POS[0].pos;
  for (const auto& p : BEAR_SLOT_POS)
    if (p.key == slot) slot_pos = p.pos;
  fast.click(slot_pos);
  if (!s._wait(delay)) return false;
  fast.click(BEAR_MARCH_POS);
  const double end = common::monotonic() + 2.5;
  while (s.alive() && common::monotonic() < end && sortie_rush::is_bear_march_page(fast.grab())) common::sleep(0.05);
  // What the march tap left (the no-time dialog, the march page) is dealt with
  // also when the session stopped meanwhile.
  if (_dismiss_no_time(leader, countdown)) return false;
  if (!sortie_rush::is_bear_march_page(fast.grab())) return true;
  log(leader + "：点了出征还停在出征页(编队 " + slot + " 可能不在城里)");
  fast.key("esc");
  retry_at[leader] = common::now() + 2;
  _back_to_rally();
  return false;
}

bool UrsaRaider::_dismiss_no_time(const std::string& leader, std::optional<long long> countdown) {
  const OcrLines lines = s.ocr().value_or(OcrLines{});
  std::string text;
  for (const auto& l : lines) text += l.text;
  bool found = false;
  for (auto w : NO_TIME_WORDS) found = found || common::contains(text, w);
  if (!found) return false;
  const auto cancel =
      autopilot::find_text_center(lines, {"取消"}, {0.05, 0.5, 0.55, 0.75}).value_or(common::FracPoint{0.29, 0.617});
  fast.click(cancel);
  s.sleep(0.5);
  log(leader + " 的车时间不够了(要加速才赶得上)，点取消，回集结页找别的车");
  const double left = countdown && *countdown != 0 ? static_cast<double>(*countdown) : 60.0;
  retry_at[leader] = common::now() + std::max(15.0, left);
  _back_to_rally();
  return true;
}

std::pair<bool, std::optional<SlotCounts>> UrsaRaider::confirm_joined(const std::string& leader,
                                                                      std::optional<long long> countdown,
                                                                      const std::optional<SlotCounts>& before) {
  std::optional<SlotCounts> after;
  for (int attempt = 0; attempt < CONFIRM_TRIES; ++attempt) {
    if (const auto read = read_sidebar()) {
      after = read->first;
      _close_sidebar();
      // Any new march out, or a rally march more than before; without a
      // reading from before, a rally march at all.
      const bool ok = before ? after->active > before->active || after->rally > before->rally : after->rally > 0;
      if (ok) {
        joined.emplace_back(clock_text(common::now(), "%H:%M:%S"), leader);
        const std::string extra = countdown ? fmt::format("，集结剩 {} 秒", *countdown) : "";
        log(fmt::format("侧栏确认上车成功：{}{}(出征 {} 队，空闲 {} 队)", leader, extra, after->busy, after->idle));
        return {true, after};
      }
    }
    if (attempt + 1 < CONFIRM_TRIES && !s.sleep(1.0)) break;
  }
  retry_at[leader] = common::now() + 2;
  log(leader + "：侧栏里没看到新出征的队伍(" + counts_text(before) + " → " + counts_text(after) +
      ")，算没上去，回集结页再找");
  return {false, after};
}

}  // namespace ursa_raid
