#include "mining/mining_worker.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "autopilot/attack_signs.h"
#include "autopilot/feature_pages.h"
#include "autopilot/pet_skills.h"
#include "autopilot/queue_march.h"
#include "autopilot/recognition.h"
#include "common/text.h"
#include "common/countdown.h"
#include "titan_muster/ocr_frame.h"

namespace mining {
namespace {

constexpr const char* TAG = "[自动采矿] ";
// A hosting wild-tab reading older than this proves nothing about the queues.
constexpr double WILD_MAX_AGE = 60;
constexpr int LEVEL_TAPS_MAX = MAX_LEVEL + 2;

const common::Regex& level_re() {
  static const common::Regex re(R"((?:等级|Lv\.?)\s*(\d{1,2}))");
  return re;
}

const common::Regex& digits_re() {
  static const common::Regex re(R"(^\s*(\d{1,6})\s*$)");
  return re;
}

bool within(const common::OcrLine& l, common::FracRegion r) {
  return l.x >= r.x1 && l.x <= r.x2 && l.y >= r.y1 && l.y <= r.y2;
}

bool has_text(const common::OcrLines& lines, std::initializer_list<std::string_view> words) {
  for (const auto& l : lines)
    if (common::contains_any(common::remove_spaces(l.text), words)) return true;
  return false;
}

bool on_world_map(const common::OcrLines& lines) {
  return autopilot::find_text_center(lines, {"城镇"}, TOGGLE_BAND).has_value();
}

bool search_panel_open(const common::OcrLines& lines) {
  return autopilot::find_text_center(lines, {"搜索"}, SEARCH_GO).has_value();
}

bool searched_empty(const common::OcrLines& lines) { return has_text(lines, {"未找到", "没有找到", "附近没有"}); }

// A gathering march's line: "采集" with a countdown after it.
std::optional<long long> gathering_seconds(const std::string& text) {
  if (!common::contains(text, "采集")) return std::nullopt;
  return common::_queue_seconds(text);
}

}  // namespace

MiningWorker::MiningWorker(WindowRecord window, const Json& params_json, MiningRoot root, KeyFn key_fn,
                           std::filesystem::path asset_dir, std::shared_ptr<humanize::HumanChannel> ch)
    : channel(std::move(ch)),
      hwnd(window.hwnd),
      params(params_from_json(params_json)),
      window_(std::move(window)),
      root_(std::move(root)),
      key_fn_(std::move(key_fn)),
      asset_dir_(std::move(asset_dir)) {
  if (hwnd == 0) throw std::invalid_argument(window_.title + " 窗口句柄无效");
  if (params.resources.empty() && !params.alliance_mine) throw std::invalid_argument("请选择普通资源或联盟矿");
  musk_pending = params.musk;
  log = root_.log;
  ocr_fn = [](const common::Frame& f) { return autopilot::ocr_frame(f, false); };
}

void MiningWorker::stop() { stop_.request_stop(); }

bool MiningWorker::alive() const { return !stop_.stop_requested() && (!alive_fn || alive_fn()); }

bool MiningWorker::wait(double seconds) { return !stop_.wait_for(seconds) && alive(); }

bool MiningWorker::tap(common::FracPoint p) { return alive() && channel && channel->click(p) && alive(); }

void MiningWorker::say(const std::string& line) const {
  if (log) log(TAG + window_.title + "：" + line);
}

void MiningWorker::set_state(const std::string& text) {
  std::lock_guard guard(mutex);
  stats.state = text;
}

WorkerView MiningWorker::view() const {
  std::lock_guard guard(mutex);
  return WorkerView{hwnd, window_.title, stats, musk_pending, musk_deadline, next_check, active, params.musk};
}

std::optional<MiningWorker::Reading> MiningWorker::read(std::optional<common::FracRegion> region) {
  if (!alive() || !channel) return std::nullopt;
  auto frame = channel->grab();
  if (!frame || frame->empty()) return std::nullopt;
  if (region) return Reading{*frame, titan_muster::ocr_region(*frame, *region)};
  Reading r{*frame, ocr_fn ? ocr_fn(*frame) : common::OcrLines{}};
  return r;
}

std::optional<MiningWorker::Reading> MiningWorker::wait_for(const std::function<bool(const Reading&)>& ok, int tries,
                                                            std::optional<common::FracRegion> region) {
  for (int i = 0; i < tries; ++i) {
    if (!wait(0.6)) return std::nullopt;
    auto r = read(region);
    if (r && ok(*r)) return r;
  }
  return std::nullopt;
}

bool MiningWorker::attacked(const Reading& r) {
  return autopilot::red_alert_seen(r.frame) || has_text(r.lines, {"正在遭受攻击", "敌军来袭"});
}

std::optional<MiningWorker::Reading> MiningWorker::to_world_map() {
  for (int pass = 0; pass < 3 && alive(); ++pass) {
    auto r = read();
    if (!r) {
      if (!wait(0.6)) return std::nullopt;
      continue;
    }
    if (on_world_map(r->lines) || attacked(*r)) return r;
    if (auto wild = autopilot::find_text_center(r->lines, {"野外"}, TOGGLE_BAND)) {
      if (!tap(*wild)) return std::nullopt;
      if (auto after = wait_for([](const Reading& x) { return on_world_map(x.lines); })) return after;
      continue;
    }
    // A panel over the map: close it.
    if (!alive() || !channel || !channel->key("esc")) return std::nullopt;
    if (!wait(0.6)) return std::nullopt;
  }
  return std::nullopt;
}

MiningWorker::Queues MiningWorker::queues(const Reading& r) const {
  Queues q;
  q.count = autopilot::world_march_count(r.lines);
  const double now = common::now();
  for (const auto& l : r.lines) {
    const auto secs = gathering_seconds(common::remove_spaces(l.text));
    if (!secs) continue;
    ++q.gathering;
    q.finish_at.push_back(now + static_cast<double>(*secs));
    if (common::contains(l.text, ALLIANCE_MINE)) q.alliance_busy = true;
  }
  // The hosting run's wild tab lists every march; the map may hide some.
  if (!wild_items.empty() && now - wild_scanned_at <= WILD_MAX_AGE) {
    int from_wild = 0;
    std::vector<double> wild_finish;
    for (const auto& item : wild_items) {
      const std::string text = item.group + item.name + item.status;
      if (!common::contains(text, "采集")) continue;
      ++from_wild;
      if (auto secs = common::_queue_seconds(item.status))
        wild_finish.push_back(wild_scanned_at + static_cast<double>(*secs));
      if (common::contains(text, ALLIANCE_MINE)) q.alliance_busy = true;
    }
    if (from_wild > q.gathering) {
      q.gathering = from_wild;
      if (wild_finish.size() > q.finish_at.size()) q.finish_at = wild_finish;
    }
  }
  std::sort(q.finish_at.begin(), q.finish_at.end());
  return q;
}

std::vector<std::string> MiningWorker::targets() const {
  std::vector<std::string> out;
  if (params.alliance_mine) out.emplace_back(ALLIANCE_MINE);
  for (const auto& r : params.resources) out.push_back(r);
  return out;
}

double MiningWorker::next_hour(double now) const {
  std::tm tm = common::local_tm(now);
  tm.tm_min = 0;
  tm.tm_sec = 0;
  tm.tm_hour += 1;
  const double at = common::local_mktime(tm);
  return at > now ? at : now + 3600;
}

bool MiningWorker::set_level(int level) {
  for (int round = 0; round < 2; ++round) {
    auto r = read();
    if (!r) return false;
    std::optional<int> current;
    for (const auto& l : r->lines) {
      if (!within(l, SEARCH_LEVEL)) continue;
      if (auto m = level_re().search(l.text)) {
        current = static_cast<int>(*common::parse_int(m->group(1)));
        break;
      }
    }
    if (!current) {
      say("搜索面板上没有读到等级");
      return false;
    }
    if (*current == level) return true;
    const int taps = std::min(std::abs(level - *current), LEVEL_TAPS_MAX);
    const common::FracPoint button = level > *current ? BTN_LEVEL_PLUS : BTN_LEVEL_MINUS;
    for (int i = 0; i < taps; ++i) {
      if (!tap(button) || !wait(0.2)) return false;
    }
    if (!wait(0.3)) return false;
  }
  say("搜索等级没能调到 " + std::to_string(level) + " 级");
  return false;
}

MiningWorker::Search MiningWorker::search(const std::string& target, int level) {
  auto panel = read();
  if (!panel) return Search::Failed;
  if (!search_panel_open(panel->lines)) {
    if (!tap(BTN_SEARCH)) return Search::Failed;
    panel = wait_for([](const Reading& r) { return search_panel_open(r.lines); });
    if (!panel) {
      say("没有打开世界搜索");
      return Search::Failed;
    }
  }
  auto tab = autopilot::find_text_center(panel->lines, {target}, SEARCH_TABS);
  if (!tab) {
    say("搜索面板上没有找到「" + target + "」");
    return Search::Failed;
  }
  if (!tap(*tab) || !wait(0.3)) return Search::Failed;
  if (!set_level(level)) return Search::Failed;
  auto go = read();
  if (!go) return Search::Failed;
  auto button = autopilot::find_text_center(go->lines, {"搜索"}, SEARCH_GO);
  if (!button || !tap(*button)) return Search::Failed;
  auto result = wait_for([](const Reading& r) {
    return searched_empty(r.lines) || (on_world_map(r.lines) && !search_panel_open(r.lines));
  });
  if (!result) return Search::Failed;
  return searched_empty(result->lines) ? Search::Empty : Search::Found;
}

bool MiningWorker::gather_found_tile() {
  formation_time_.clear();
  if (!tap(MAP_CENTRE)) return false;
  constexpr common::FracRegion popup{0.3, 0.5, 0.75, 0.8};
  // Only the tile's popup is wanted of this frame.
  auto tile = wait_for(
      [&](const Reading& r) { return autopilot::find_text_center(r.lines, {"采集"}, popup).has_value(); }, 8, popup);
  if (!tile) {
    say("点开资源点后没有看到「采集」");
    return false;
  }
  if (!tap(*autopilot::find_text_center(tile->lines, {"采集"}, popup))) return false;
  // Its button's box alone: a twentieth of the frame's reading time.
  auto troops = wait_for(
      [](const Reading& r) { return autopilot::find_text_center(r.lines, {"出征"}, FORMATION_MARCH).has_value(); }, 8,
      FORMATION_MARCH);
  if (!troops) {
    say("没有打开出征界面");
    return false;
  }
  // The travel time stands beside the march button, in the box already read.
  for (const auto& l : troops->lines) {
    const std::string t = common::remove_spaces(l.text);
    if (common::_queue_seconds(t)) {
      formation_time_ = t;
      break;
    }
  }
  // The formation shown first is the default one.
  if (!tap(*autopilot::find_text_center(troops->lines, {"出征"}, FORMATION_MARCH))) return false;
  return wait_for([](const Reading& r) { return on_world_map(r.lines); }).has_value();
}

void MiningWorker::keep_boost() {
  const double now = common::now();
  if (params.boost == BOOST_OFF || now < boost_until_ || now < boost_retry_at_) return;
  boost_retry_at_ = now + BOOST_RETRY;
  if (!tap(BTN_BOOST)) return;
  auto panel = wait_for([](const Reading& r) { return has_text(r.lines, {"采集加速"}); });
  if (!panel) {
    say("没有打开采集加速面板");
    return;
  }
  const double hours = params.boost == "24小时" ? 24 : 8;
  std::optional<double> row_y;
  for (const auto& l : panel->lines)
    if (common::contains(common::remove_spaces(l.text), params.boost)) row_y = l.y;
  std::optional<common::FracPoint> use, buy;
  std::optional<int> price;
  bool active = false;
  for (const auto& l : panel->lines) {
    const std::string t = common::remove_spaces(l.text);
    if (common::contains_any(t, {"生效中", "剩余"})) active = true;
    if (!row_y || std::abs(l.y - *row_y) > 0.04) continue;
    if (t == "使用") use = common::FracPoint{l.x, l.y};
    if (common::contains(t, "购买")) buy = common::FracPoint{l.x, l.y};
    if (auto m = digits_re().match(t)) price = static_cast<int>(*common::parse_int(m->group(1)));
  }
  bool done = false;
  if (active) {
    boost_until_ = now + 600;  // already running: look again later
  } else if (use) {
    done = tap(*use);
    if (done) say("已使用采集加速道具（" + params.boost + "）");
  } else if (buy) {
    if (!params.buy_boost) {
      say("采集加速道具已用完，未允许花钻石购买");
    } else if (!price) {
      say("采集加速的钻石价格没读清，不购买");
    } else {
      done = tap(*buy);
      if (done) say("已花 " + std::to_string(*price) + " 钻石购买并使用采集加速");
    }
  } else {
    say("采集加速面板上没有找到「" + params.boost + "」");
  }
  if (done && wait(0.6)) {
    boost_until_ = now + hours * 3600;
    boost_retry_at_ = 0;
  }
  if (alive() && channel) channel->key("esc");
  wait(0.5);
}

void MiningWorker::use_musk() {
  const double now = common::now();
  {
    std::lock_guard guard(mutex);
    if (!params.musk) return;
    if (!musk_pending && now < musk_deadline) return;
    musk_pending = true;
  }
  if (!tap(autopilot::BTN_PET_SKILL)) return;
  const std::string skill = "重物搬运";
  auto panel = wait_for([&](const Reading& r) { return autopilot::find_text_center(r.lines, {skill}).has_value(); });
  if (!panel) {
    say("宠物技能面板上没有找到「" + skill + "」");
    return;
  }
  if (!tap(*autopilot::find_text_center(panel->lines, {skill})) || !wait(0.5)) return;
  auto detail = read();
  if (!detail) return;
  std::optional<common::FracPoint> use;
  std::optional<long long> cooling;
  for (const auto& l : detail->lines) {
    const std::string t = common::remove_spaces(l.text);
    if (t == "使用" && within(l, autopilot::PET_USE_REGION)) use = common::FracPoint{l.x, l.y};
    if (common::contains(t, "冷却")) cooling = common::_queue_seconds(t).value_or(0);
  }
  std::optional<double> deadline;
  if (use && tap(*use)) {
    say("已使用麝牛技能「" + skill + "」");
    deadline = now + MUSK_COOLDOWN;
  } else if (cooling) {
    deadline = now + (*cooling > 0 ? static_cast<double>(*cooling) : MUSK_COOLDOWN);
  }
  if (deadline) {
    std::lock_guard guard(mutex);
    musk_pending = false;
    musk_deadline = *deadline;
  }
  if (alive() && channel) channel->key("esc");
  wait(0.5);
}

bool MiningWorker::launch_one(const std::string& target, const Queues&) {
  Search found = search(target, params.level);
  if (found == Search::Empty && params.empty_policy == POLICY_FALLBACK) {
    for (int level : params.fallback_levels) {
      if (found != Search::Empty || !alive()) break;
      say(std::string(POLICY_FALLBACK) + "：「" + target + "」" + std::to_string(level) + " 级");
      found = search(target, level);
    }
  }
  if (found == Search::Empty) {
    const double until = next_hour(common::now());
    exhausted_.erase(
        std::remove_if(exhausted_.begin(), exhausted_.end(), [&](const auto& e) { return e.first == target; }),
        exhausted_.end());
    exhausted_.emplace_back(target, until);
    say("「" + target + "」已搜空，" + std::string(POLICY_WAIT_HOUR));
    if (alive() && channel) channel->key("esc");
    wait(0.5);
    return false;
  }
  if (found == Search::Failed) return false;
  return gather_found_tile();
}

void MiningWorker::step(bool allow_launch) {
  {
    std::lock_guard guard(mutex);
    kicked_offline = false;
    queue_full = false;
    queue_unreadable = false;
    live_next_free_at.reset();
    stats.all_exhausted = false;
    if (params.musk && !musk_pending && common::now() >= musk_deadline) musk_pending = true;
  }
  const double started = common::now();
  {
    std::lock_guard guard(mutex);
    next_check = started + params.interval;
  }
  if (!alive()) {
    set_state("已停止");
    return;
  }
  if (!channel) {
    set_state("没有可用的输入通道");
    return;
  }
  auto r = to_world_map();
  if (!r) {
    std::lock_guard guard(mutex);
    queue_unreadable = true;
    stats.state = alive() ? "没能进入世界地图" : "已停止";
    return;
  }
  if (attacked(*r)) {
    say("发现敌袭，停止派队，交给防护处理");
    std::lock_guard guard(mutex);
    ++stats.avoided;
    stats.state = "发现敌袭，已暂停派队";
    return;
  }
  Queues q = queues(*r);
  const bool may = allow_launch && (!launch_allowed || launch_allowed());
  auto want_of = [&](const Queues& x) {
    if (!x.count) return x.gathering;
    const int others = std::max(0, x.count->first - x.gathering);
    int want = std::max(0, x.count->second - others - reserve_slots);
    if (params.target_queues > 0) want = std::min(want, params.target_queues);
    return std::max(want, 0);
  };
  int sent = 0;
  bool attack = false;
  bool exhausted_all = false;
  for (int attempt = 0; may && q.count && q.gathering < want_of(q) && attempt < MAX_TARGET_QUEUES + 4; ++attempt) {
    if (!alive()) break;
    keep_boost();
    use_musk();
    const double now = common::now();
    std::erase_if(exhausted_, [&](const auto& e) { return e.second <= now; });
    const auto list = targets();
    std::optional<std::string> target;
    for (std::size_t i = 0; i < list.size() && !target; ++i) {
      const std::string& t = list[(rotation_ + i) % list.size()];
      const bool gone = std::any_of(exhausted_.begin(), exhausted_.end(), [&](const auto& e) { return e.first == t; });
      if (gone || (t == ALLIANCE_MINE && q.alliance_busy)) continue;
      target = t;
      // The alliance mine stays first; ordinary resources take turns.
      if (t != ALLIANCE_MINE) rotation_ = (rotation_ + i + 1) % list.size();
    }
    if (!target) {
      exhausted_all = !exhausted_.empty();
      break;
    }
    const bool flowed = launch_one(*target, q);
    auto after = to_world_map();
    if (!after) break;
    if (attacked(*after)) {
      attack = true;
      break;
    }
    Queues next = queues(*after);
    const bool more_gathering = next.gathering > q.gathering;
    const bool more_used = next.count && q.count && next.count->first > q.count->first;
    if (flowed && (more_gathering || more_used)) {
      ++sent;
      std::lock_guard guard(mutex);
      ++stats.launched;
      stats.march_time = formation_time_;
    } else if (flowed) {
      say("出征后队列里没有看到新的采集队，本轮不再派队");
      q = next;
      break;
    } else if (!alive()) {
      break;
    }
    if (flowed) say("已派出采集队：「" + *target + "」");
    q = next;
  }
  if (attack) say("发现敌袭，停止派队，交给防护处理");
  const double now = common::now();
  const int want = want_of(q);
  std::lock_guard guard(mutex);
  if (attack) ++stats.avoided;
  stats.finish_at = q.finish_at;
  // The march queues in use and in all, as the page reads them.
  stats.queue = q.count ? std::to_string(q.count->first) + "/" + std::to_string(q.count->second)
                        : std::to_string(q.gathering) + "/?";
  queue_unreadable = !q.count.has_value();
  queue_full = q.count && (q.gathering >= want || q.count->first >= q.count->second);
  if (queue_full && !q.finish_at.empty()) live_next_free_at = q.finish_at.front();
  if (exhausted_all) {
    stats.all_exhausted = true;
    double until = 0;
    for (const auto& e : exhausted_) until = until == 0 ? e.second : std::min(until, e.second);
    next_check = std::max(until, now + 3);
  }
  if (!alive() && !attack) {
    stats.state = "已停止";
  } else if (attack) {
    stats.state = "发现敌袭，已暂停派队";
  } else if (stats.all_exhausted) {
    stats.state = "所选资源已搜空，" + std::string(POLICY_WAIT_HOUR);
  } else if (!q.count) {
    stats.state = "没读到行军队列";
  } else {
    const std::string held = "采集中 " + std::to_string(q.gathering) + " 队 · 行军 " + stats.queue;
    if (sent > 0)
      stats.state = "已派出 " + std::to_string(sent) + " 队 · " + held;
    else if (queue_full)
      // Free queues left to the reserve or past the target are no full queue.
      stats.state = held + (q.count->first >= q.count->second ? " · 队列已满" : " · 采矿队列已达上限");
    else if (!may)
      stats.state = held + " · 暂不派队";
    else
      stats.state = held + " · 未能派出";
  }
}

// ---- group -------------------------------------------------------------------------

MiningGroup::MiningGroup(std::vector<std::shared_ptr<MiningWorker>> workers, MiningRoot root)
    : workers_(std::move(workers)), root_(std::move(root)) {}

MiningGroup::~MiningGroup() { stop(); }

void MiningGroup::stop() {
  stop_.request_stop();
  for (auto& w : workers_)
    if (w) w->stop();
}

std::shared_ptr<MiningWorker> MiningGroup::current_worker() const {
  std::lock_guard guard(mutex_);
  return current_;
}

std::pair<std::vector<WorkerView>, std::optional<long long>> MiningGroup::snapshot() const {
  std::lock_guard guard(mutex_);
  std::vector<WorkerView> views;
  for (const auto& w : workers_)
    if (w) views.push_back(w->view());
  std::optional<long long> current;
  if (current_) current = current_->hwnd;
  return {views, current};
}

void MiningGroup::run() {
  auto say = [this](const std::string& line) {
    if (root_.log) root_.log(std::string(TAG) + line);
  };
  std::vector<int> blind(workers_.size(), 0);
  started_at_.store(common::now());
  try {
    while (!stop_.stop_requested()) {
      double interval = MAX_INTERVAL;
      bool any = false;
      for (std::size_t i = 0; i < workers_.size() && !stop_.stop_requested(); ++i) {
        auto& w = workers_[i];
        if (!w || blind[i] >= 3) continue;
        any = true;
        {
          std::lock_guard guard(mutex_);
          current_ = w;
        }
        try {
          w->step(true);
          blind[i] = w->queue_unreadable && w->view().stats.state == "没能进入世界地图" ? blind[i] + 1 : 0;
          if (blind[i] >= 3) {
            say(w->view().title + " 连续三轮看不到画面，不再操作该窗口");
            std::lock_guard guard(w->mutex);
            w->active = false;
          }
        } catch (const std::exception& e) {
          say(w->view().title + " 本轮出错：" + e.what());
        }
        {
          std::lock_guard guard(mutex_);
          current_.reset();
        }
        interval = std::min(interval, w->params.interval);
      }
      if (!any) {
        say("所有窗口都已不可用，采矿结束");
        break;
      }
      if (stop_.wait_for(interval)) break;
    }
  } catch (const std::exception& e) {
    say(std::string("采矿线程出错：") + e.what());
  }
  active_.store(false);
  if (root_.on_finished) {
    try {
      root_.on_finished();
    } catch (...) {
    }
  }
}

}  // namespace mining
