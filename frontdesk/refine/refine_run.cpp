#include "refine/refine_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "emu_link/background_extras.h"
#include "familiar_reforge/refine_screen.h"

namespace frontdesk::refine {
namespace fr = familiar_reforge;
namespace {

std::string fmt_delta(double d) { return fmt::format("{:+.2f}%", d); }

std::string stones_text(std::optional<long long> s) { return s ? std::to_string(*s) : std::string("None"); }

bool valid(const fr::AttrRecord& a) { return fr::detail::_valid_attr_pair(a.cur, a.cap); }

std::vector<std::string> attr_names() {
  const auto& n = fr::default_attr_names();
  return {n.begin(), n.end()};
}

std::string tier_label_of(const std::string& tier) { return fr::tier_label(tier).value_or(tier); }

std::optional<std::string> text_of(const Json& t, const char* key) {
  auto it = t.find(key);
  if (it == t.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A pick test of a candidate reading: every picked row has a tier and a
// valid pair.
bool picks_readable(const fr::Attrs& cand, const std::vector<int>& picks) {
  for (int i : picks) {
    if (i < 0 || i >= static_cast<int>(cand.size())) return false;
    if (!cand[i].tier || !valid(cand[i])) return false;
  }
  return true;
}

}  // namespace

fr::Attrs merge_with_previous(const fr::Attrs& previous, const fr::Attrs& fresh) {
  if (previous.empty() || previous.size() != fresh.size()) return fresh;
  fr::Attrs merged;
  for (std::size_t i = 0; i < fresh.size(); ++i)
    merged.push_back(!valid(fresh[i]) && valid(previous[i]) ? previous[i] : fresh[i]);
  return merged;
}

void move_baseline(fr::Attrs& baseline, const fr::Attrs& reading) {
  if (baseline.empty() || baseline.size() != reading.size()) return;
  for (std::size_t i = 0; i < reading.size(); ++i) {
    const auto& n = reading[i];
    if (!valid(n) || !n.tier) continue;
    const auto& b = baseline[i];
    if (!valid(b) || !b.tier || *n.cap > *b.cap + std::max(0.04, 0.12 * *b.cap)) baseline[i] = n;
  }
}

long long roll_limit_of(const Json& v) { return common::json_int_saturated(v).value_or(0); }

std::vector<int> picks_of(const Json& t) {
  std::vector<int> out;
  auto it = t.find("pet_picks");
  if (it == t.end() || !it->is_array()) return out;
  for (const auto& v : *it)
    if (const std::optional<long long> i = common::json_stored_int(v); i && *i >= 0 && *i < fr::PET_ROWS)
      out.push_back(static_cast<int>(*i));
  return out;
}

// A wait typed beyond every number is the user's: the run's waits then end
// only on a stop.
double delay_of(const Json& t) {
  auto it = t.find("pet_delay");
  if (it == t.end()) return PET_DEFAULT_DELAY;
  return common::json_float(*it).value_or(PET_DEFAULT_DELAY);
}

RefineRun::RefineRun(RunHost host, ToolSources sources, ToolPlatform platform)
    : host_(std::move(host)), screen_(std::move(sources), pet_active_, std::move(platform)) {}

RefineRun::~RefineRun() {
  pet_active_.store(false);
  std::lock_guard<std::mutex> lock(thread_mutex_);
  if (worker_.joinable()) worker_.join();
}

void RefineRun::log(const std::string& line) const {
  if (host_.log) host_.log(line);
}

void RefineRun::message(const std::string& title, const std::string& text, bool info) const {
  if (host_.message) host_.message(title, text, info);
}

bool RefineRun::join(double seconds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (worker_alive_.load()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard<std::mutex> lock(thread_mutex_);
  if (worker_.joinable()) worker_.join();
  return true;
}

bool RefineRun::start_familiar_reforge(const Json& params) {
  // A run that was stopped counts as on until its worker has ended: two
  // workers would tap at once, and the old one's ending would end the new run.
  if (pet_active_.load() || worker_alive_.load()) return false;
  if (host_.mining_busy && host_.mining_busy()) {
    message("提示", "请先停止自动采矿", false);
    return false;
  }
  if (host_.hotkey_tool_running && host_.hotkey_tool_running() && host_.stop_active) host_.stop_active();
  if (host_.ocr_ready && !host_.ocr_ready()) {
    const std::string err = host_.ocr_error ? host_.ocr_error() : std::string();
    log("[宠物洗炼] 文字识别不可用: " + err);
    message("提示", "文字识别组件未就绪，无法读取属性增减值。\n错误: " + err, false);
    return false;
  }
  const std::vector<int> picks = picks_of(params);
  if (picks.empty()) {
    log("[宠物洗炼] 没有勾选任何属性");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    if (worker_.joinable()) worker_.join();
    pet_active_.store(true);
    if (host_.on_active) host_.on_active(true);
    const auto names = attr_names();
    std::vector<std::string> picked;
    for (int p : picks) picked.push_back(names[p]);
    const std::string tier = fr::normalize_target_tier(text_of(params, "pet_target_tier"));
    const std::optional<std::string> mode = text_of(params, "pet_mode");
    if (host_.set_status)
      host_.set_status("▶ 运行中 · 宠物洗炼 " + mode.value_or(""), host_.color ? host_.color("COLOR_PET") : "", true);
    log("宠物洗炼开始: " + mode.value_or("单洗") + " [" + common::join(picked, "、") + "] 目标=" + tier_label_of(tier));
    stats_._pet_stats_reset(picks, text_of(params, "pet_target_tier"));
    const unsigned long long id = run_id_.fetch_add(1) + 1;
    worker_alive_.store(true);
    worker_ = std::thread([this, params, id] { _pet_loop(params, id); });
  }
  return true;
}

void RefineRun::stop_familiar_reforge() {
  if (!pet_active_.load()) return;
  pet_active_.store(false);
  log("宠物洗炼: 已手动停止");
}

void RefineRun::_pet_finish(unsigned long long run_id) {
  // A finish that belongs to an older run never touches a newer one.
  if (run_id != run_id_.load()) return;
  pet_active_.store(false);
  if (host_.on_active) host_.on_active(false);
  if (host_.set_status) host_.set_status("就绪", host_.color ? host_.color("TXT_OK") : "", false);
}

// One run of the refine loop: its settings, what it has learned of the
// screen so far, and the steps of a round. A step that ends the round says
// whether the loop goes on.
struct RefineRun::Loop {
  enum class Step { go_on, next_round, stop };

  // A tap of refine or re-roll and what the screen showed after it.
  struct Roll {
    bool was_initial = false;
    std::optional<Frame> before_click;
    WaitResult wait;
    bool dialog_cleared = false;
    std::optional<Frame> frame;
  };

  // The screen after a replacement: the attributes read, when they were,
  // and whether every look still found the result page's buttons.
  struct Replaced {
    std::optional<Frame> frame;
    std::optional<fr::Attrs> attrs;
    bool result_page_kept = false;
  };

  Loop(RefineRun& owner, const Json& t)
      : run(owner),
        s(owner.screen_),
        picks(picks_of(t)),
        target_tier(fr::normalize_target_tier(text_of(t, "pet_target_tier"))),
        target_label(tier_label_of(target_tier)),
        delay(delay_of(t)),
        max_rolls(roll_limit_of(t.contains("pet_max_rolls") ? t["pet_max_rolls"] : Json())),
        from_ui(t.value("_from_ui", false)),
        names(attr_names()) {}

  void claim_screen();
  bool open_on_initial_page();
  bool target_reached_at_start();
  void run_rounds();
  int replacements() const { return replaced; }

 private:
  Step play_round();
  Step check_round_frame(const std::optional<Frame>& frame);
  void follow_page(const Frame& frame);
  bool out_of_stones_or_rolls(const Frame& frame);
  Step pace_roll(std::optional<Frame>& frame);
  Step tap_roll(Roll& roll, const std::optional<Frame>& frame);
  Step settle_roll_result(Roll& roll);
  Step count_roll(const Roll& roll);
  fr::RowsRead read_roll(const Frame& frame);
  fr::Decision decide_roll(const fr::RowsRead& rr);
  Step tap_replace(const std::optional<Frame>& frame, std::optional<Frame>& after);
  Replaced read_after_replacement(std::optional<Frame> post_frame);
  Step stop_at_target();
  Step carry_on_after_replacement(const std::optional<Frame>& post_frame, bool waited, bool taken);

  bool active() const { return run.pet_active_.load(); }
  void log(const std::string& line) const { run.log(line); }
  // The stop button was pressed: says so and ends the run.
  bool stopped_by_hand() const {
    if (active()) return false;
    log("[宠物洗炼] 已手动停止");
    return true;
  }
  const std::vector<double>* result_rows() const { return row_ys.size() == 6 ? &row_ys : nullptr; }
  void abort_start(const std::string& stop_msg, const std::string& dlg_msg);
  void sleep_pacing(double sec) const;
  void publish(const fr::Attrs& a);
  std::pair<bool, std::optional<Frame>> clear_and_settle(const std::string& tag, const std::optional<Frame>& frame,
                                                         double timeout, const std::string& label);
  static fr::ButtonMap scan(const Frame& f) {
    try {
      return fr::find_buttons(f);
    } catch (...) {
      return fr::ButtonMap{};
    }
  }

  RefineRun& run;
  PetScreen& s;
  const std::vector<int> picks;
  const std::string target_tier;
  const std::string target_label;
  const double delay;
  const long long max_rolls;
  const bool from_ui;
  const std::vector<std::string> names;

  int rolls = 0;
  std::vector<double> row_ys;
  int replaced = 0;
  int grab_fail = 0;
  std::optional<long long> stones;
  bool stones_read = false;  // the count is a reading, not an estimate
  fr::Attrs current_attrs;
  fr::Attrs baseline_attrs;
  struct Cache {
    std::optional<FracPoint> refine, reroll, replace;
  } button_cache;
  bool on_initial_page = true;
  bool result_btns_calibrated = false;
  double last_roll_click_ts = 0.0;
  int empty_clicks = 0;
  bool ipc_verified = false;
  std::optional<Frame> last_frame;
  double round_started = 0.0;
};

void RefineRun::Loop::abort_start(const std::string& stop_msg, const std::string& dlg_msg) {
  log("[宠物洗炼] " + dlg_msg);
  run.stats_.edit([&](PetStats& st) { st.stop_msg = stop_msg; });
  if (from_ui) run.message("提示", dlg_msg, false);
}

void RefineRun::Loop::sleep_pacing(double sec) const {
  const double end = common::monotonic() + std::max(0.0, sec);
  while (active()) {
    const double rem = end - common::monotonic();
    if (rem <= 0) return;
    common::sleep(std::min(0.05, rem));
  }
}

void RefineRun::Loop::publish(const fr::Attrs& a) {
  run.stats_.edit([&](PetStats& st) {
    st.attrs = a;
    ++st.attrs_version;
    st.attrs_updated_at = common::clock_text(common::now(), "%H:%M:%S");
  });
}

std::pair<bool, std::optional<Frame>> RefineRun::Loop::clear_and_settle(const std::string& tag,
                                                                        const std::optional<Frame>& frame,
                                                                        double timeout, const std::string& label) {
  if (!s._pet_clear_dialog(tag, frame)) return {false, std::nullopt};
  const std::optional<Frame>& post_dlg = s.after_dialog_frame();
  std::optional<Frame> base = post_dlg ? post_dlg : frame;
  return {true, s._pet_wait_stable(base, timeout, label, !post_dlg.has_value())};
}

void RefineRun::Loop::claim_screen() {
  s.io().mark_loop_thread();
  s.io().rearm_fg_warning();
  s.io().forget_failed();
  s._pet_log_env();
  if (!s._pet_bg_channel()) s._pet_ensure_foreground();
}

// The run starts on the refine page with its centred refine button and no
// dialog; its first frame gives the buttons, the stones and the first reading.
bool RefineRun::Loop::open_on_initial_page() {
  std::optional<Frame> init_frame;
  try {
    init_frame = s._pet_grab();
  } catch (const std::exception& e) {
    abort_start("未抓到画面，已停止", std::string("未识别到「洗炼」按钮：抓取模拟器画面失败 (") + e.what() + ")");
    return false;
  }
  if (!init_frame) {
    std::string detail = s.io().last_grab_error().value_or("");
    if (detail.empty()) detail = "无法抓取模拟器画面，请确认窗口已打开且未被最小化。";
    abort_start("未抓到画面，已停止", "未识别到「洗炼」按钮：" + detail);
    return false;
  }
  if (s._pet_dialog_present(*init_frame)) {
    abort_start("请先关闭弹窗并在「洗炼」界面开始",
                "未识别到「洗炼」按钮：检测到确认弹窗，请先关闭后在初始「洗炼」界面开始。");
    return false;
  }
  fr::ButtonMap btns;
  try {
    btns = fr::find_buttons(*init_frame);
  } catch (const std::exception& e) {
    abort_start("按钮识别失败，已停止", std::string("未识别到「洗炼」按钮：") + e.what());
    return false;
  }
  if (btns.reroll || btns.replace) {
    abort_start("请从「洗炼」初始界面开始",
                "当前处于「重新洗炼 / 替换」界面，请先回到带居中「洗炼」按钮的初始界面后再开始。");
    return false;
  }
  if (!btns.refine) {
    abort_start("未识别到「洗炼」按钮，已停止", "未识别到「洗炼」按钮，请切换到宠物「洗炼」初始界面后再开始。");
    return false;
  }
  const fr::TapPoints calibrated = fr::buttons_calibrated();
  button_cache.refine = btns.refine;
  button_cache.reroll = calibrated.reroll;
  button_cache.replace = calibrated.replace;
  stones = fr::read_stones(*init_frame).low;
  stones_read = stones.has_value();
  if (stones)
    run.stats_.edit([&](PetStats& st) {
      st.stones = stones;
      if (!st.stones_start) st.stones_start = stones;
    });
  log("[宠物洗炼] 已确认初始「洗炼」按钮，洗炼石=" + stones_text(stones) + "，目标=" + target_label);
  {
    auto first = s._pet_read_attrs_clean(*init_frame, 3, 0.28, true);
    current_attrs = first.attrs;
    row_ys = first.row_ys;
  }
  baseline_attrs = current_attrs;
  last_frame = init_frame;
  publish(current_attrs);
  run.stats_.edit([&](PetStats& st) { st.target_tier = target_tier; });
  return true;
}

bool RefineRun::Loop::target_reached_at_start() {
  auto [reached, summary] = fr::all_picks_reached(current_attrs, picks, target_tier, names);
  if (!reached) return false;
  log("[宠物洗炼] 所选属性已达目标品质「" + target_label + "」(" + summary + ")，无需洗炼");
  run.stats_.edit([&](PetStats& st) {
    st.stop_msg = "✓ 已达目标品质：" + target_label + "（无需洗炼）";
    st.goal_reached = true;
  });
  if (from_ui) run.message("提示", "所选属性已达目标品质【" + target_label + "】(" + summary + ")，无需再洗炼！", true);
  return true;
}

void RefineRun::Loop::run_rounds() {
  while (active())
    if (play_round() == Step::stop) return;
}

// A round: tap refine or re-roll, read the picked rows, and replace when the
// decision says so.
RefineRun::Loop::Step RefineRun::Loop::play_round() {
  round_started = common::monotonic();
  std::optional<Frame> frame = last_frame ? last_frame : s._pet_grab();
  last_frame.reset();
  if (const Step st = check_round_frame(frame); st != Step::go_on) return st;
  follow_page(*frame);
  if (out_of_stones_or_rolls(*frame)) return Step::stop;
  if (const Step st = pace_roll(frame); st != Step::go_on) return st;

  Roll roll;
  if (const Step st = tap_roll(roll, frame); st != Step::go_on) return st;
  if (const Step st = settle_roll_result(roll); st != Step::go_on) return st;
  if (const Step st = count_roll(roll); st != Step::go_on) return st;

  const fr::RowsRead rr = read_roll(*roll.frame);
  if (!decide_roll(rr).replace) {
    last_frame = roll.frame;
    return Step::next_round;
  }
  if (stopped_by_hand()) return Step::stop;
  if (!button_cache.replace) {
    log("[宠物洗炼] 缺少替换按钮坐标，停止");
    return Step::stop;
  }
  log(fmt::format("[宠物洗炼] 结果识别耗时 {:.3f}s", common::monotonic() - round_started));

  std::optional<Frame> frame_after_replace;
  if (const Step st = tap_replace(roll.frame, frame_after_replace); st != Step::go_on) return st;
  ++replaced;
  std::optional<std::pair<int, std::map<int, double>>> before_count;
  run.stats_.edit([&](PetStats& st) { before_count.emplace(st.replaced, st.gain); });
  run.stats_._pet_stats_replaced(rr.deltas, picks);
  on_initial_page = true;
  Replaced after = read_after_replacement(frame_after_replace ? frame_after_replace : s._pet_grab());
  // The game ignored the tap: the result page stayed through every look, so
  // neither the count nor the gains hold this roll.
  const bool taken = !after.result_page_kept;
  if (!taken) {
    --replaced;
    if (before_count)
      run.stats_.edit([&](PetStats& st) {
        st.replaced = before_count->first;
        st.gain = before_count->second;
      });
  }
  if (after.attrs) {
    fr::Attrs na = fr::reconcile_attrs_with_baseline(merge_with_previous(current_attrs, *after.attrs), baseline_attrs);
    move_baseline(baseline_attrs, na);
    current_attrs = na;
    publish(current_attrs);
  }
  if (stop_at_target() == Step::stop) return Step::stop;
  return carry_on_after_replacement(after.frame, frame_after_replace.has_value(), taken);
}

RefineRun::Loop::Step RefineRun::Loop::check_round_frame(const std::optional<Frame>& frame) {
  if (!frame) {
    ++grab_fail;
    if (grab_fail >= PET_GRAB_RETRY) {
      log(fmt::format("[宠物洗炼] 连续 {} 次抓不到画面，停止（请确认模拟器窗口没被最小化/遮挡）", grab_fail));
      return Step::stop;
    }
    log(fmt::format("[宠物洗炼] 抓图失败，重试 {}/{}", grab_fail, PET_GRAB_RETRY));
    common::sleep(0.4);
    return Step::next_round;
  }
  grab_fail = 0;
  if (s._pet_dialog_present(*frame)) {
    clear_and_settle("洗炼前", *frame, std::max(0.8, delay + 0.5), "清理弹窗后画面");
    return Step::next_round;
  }
  return Step::go_on;
}

// The page the frame shows wins over the one the run thought it was on.
void RefineRun::Loop::follow_page(const Frame& frame) {
  const bool has_deltas_now = fr::has_result_deltas(frame, result_rows());
  if (!on_initial_page && !has_deltas_now) {
    fr::ButtonMap rb = scan(frame);
    if (rb.refine && !rb.reroll && !rb.replace) {
      on_initial_page = true;
      button_cache.refine = rb.refine;
      log("[宠物洗炼] 检测到当前仍在初始「洗炼」界面，已自动修正点击目标");
    }
  } else if (on_initial_page && has_deltas_now) {
    fr::ButtonMap rb = scan(frame);
    if (rb.reroll || rb.replace) {
      on_initial_page = false;
      if (rb.reroll) button_cache.reroll = rb.reroll;
      if (rb.replace) button_cache.replace = rb.replace;
      log("[宠物洗炼] 检测到当前已处于结果界面，已自动修正点击目标");
    }
  }
}

bool RefineRun::Loop::out_of_stones_or_rolls(const Frame& frame) {
  if (!stones || (rolls > 0 && rolls % STONE_CHECK_EVERY == 0) || *stones <= 2) {
    if (auto checked = fr::read_stones(frame).low) {
      stones = checked;
      stones_read = true;
      log("[宠物洗炼] 石数复核: " + std::to_string(*checked));
    }
  }
  if (stones && *stones <= 0) {
    // A count only estimated from the rolls was not read as 0.
    log("[宠物洗炼] 洗炼石已用完(" + std::string(stones_read ? "读到 " : "估计 ") + std::to_string(*stones) +
        ")，自动停止");
    return true;
  }
  if (max_rolls != 0 && rolls >= max_rolls) {
    log("[宠物洗炼] 已达次数上限 " + std::to_string(max_rolls) + "，停止");
    return true;
  }
  return false;
}

// Taps keep a minimum gap; after a long wait the frame is taken again.
RefineRun::Loop::Step RefineRun::Loop::pace_roll(std::optional<Frame>& frame) {
  const double min_click_gap = std::min(0.8, std::max(0.0, delay));
  if (last_roll_click_ts > 0 && min_click_gap > 0) {
    const double remain = min_click_gap - (common::monotonic() - last_roll_click_ts);
    if (remain > 0.005) {
      sleep_pacing(remain);
      if (stopped_by_hand()) return Step::stop;
      if (remain > 0.05)
        if (auto fresh = s._pet_grab()) frame = fresh;
    }
  }
  return Step::go_on;
}

RefineRun::Loop::Step RefineRun::Loop::tap_roll(Roll& roll, const std::optional<Frame>& frame) {
  roll.was_initial = on_initial_page;
  const std::string btn_kind = roll.was_initial ? "refine" : "reroll";
  const std::optional<FracPoint> btn = roll.was_initial ? button_cache.refine : button_cache.reroll;
  if (!btn) {
    log("[宠物洗炼] 缺少" + btn_kind + "按钮坐标，停止");
    return Step::stop;
  }
  log(fmt::format("[宠物洗炼] 定位/石数检查耗时 {:.3f}s", common::monotonic() - round_started));

  roll.before_click = frame;
  const double wait_started = common::monotonic();
  const std::string expect_mode = roll.was_initial ? "result" : "reroll";
  const double min_wait = std::min(0.6, std::max(0.0, delay * 0.65));
  const double retry_after = std::max(0.38, std::min(0.75, delay + 0.15));
  last_roll_click_ts = common::monotonic();
  roll.wait = s._pet_click_and_wait(*btn, roll.before_click, std::max(1.2, delay + 0.9), "洗炼结果", expect_mode,
                                    result_rows(), min_wait, retry_after, !ipc_verified);
  if (!roll.wait.ok) {
    log("[宠物洗炼] 点不到洗炼按钮（找不到模拟器窗口），停止");
    return Step::stop;
  }
  {
    auto ch = s._pet_bg_channel();
    auto* ex = extras_of(ch.get());
    if (roll.wait.changed && ex && ex->last_click_was_ipc()) ipc_verified = true;
  }
  log(fmt::format("[宠物洗炼] 等待结果耗时 {:.3f}s", common::monotonic() - wait_started));
  return stopped_by_hand() ? Step::stop : Step::go_on;
}

// A confirmation dialog after the tap is cleared, and the frame to read is
// the settled one behind it.
RefineRun::Loop::Step RefineRun::Loop::settle_roll_result(Roll& roll) {
  std::optional<Frame> frame_after_wait = roll.wait.frame;
  {
    auto [cleared, confirmed] =
        clear_and_settle("重新洗炼后", frame_after_wait, std::max(1.0, delay + 0.8), "确认后结果");
    if (cleared) {
      roll.dialog_cleared = true;
      if (confirmed) frame_after_wait = confirmed;
      if (stopped_by_hand()) return Step::stop;
    }
  }
  roll.frame = frame_after_wait ? frame_after_wait : s._pet_grab();
  if (!roll.frame) {
    log("[宠物洗炼] 洗炼后抓不到画面，重试本轮");
    common::sleep(0.4);
    return Step::next_round;
  }
  if (s._pet_dialog_present(*roll.frame)) {
    auto [cleared, res] = clear_and_settle("结果页", *roll.frame, std::max(1.0, delay + 0.8), "弹窗清除后结果");
    if (cleared) {
      roll.dialog_cleared = true;
      roll.frame = res ? res : s._pet_grab();
      if (!roll.frame) {
        log("[宠物洗炼] 弹窗清除后抓不到画面，重试本轮");
        common::sleep(0.4);
        return Step::next_round;
      }
    }
  }
  return Step::go_on;
}

// A tap that left the screen as it was is not a roll; too many in a row end
// the run.
RefineRun::Loop::Step RefineRun::Loop::count_roll(const Roll& roll) {
  const double backoff = delay > 0.05 ? std::min(0.45, std::max(0.2, delay)) : 0.04;
  const Frame& frame = *roll.frame;
  if (!fr::has_result_deltas(frame, result_rows())) {
    fr::ButtonMap rb = scan(frame);
    if (rb.refine && !rb.reroll && !rb.replace) {
      on_initial_page = true;
      button_cache.refine = rb.refine;
      ++empty_clicks;
      const std::string act_name = roll.was_initial ? "洗炼" : "重新洗炼";
      log(fmt::format("[宠物洗炼] 点击「{}」后仍停留在初始界面，未计入本轮({}/{})", act_name, empty_clicks,
                      MAX_EMPTY_CLICKS));
      if (empty_clicks >= MAX_EMPTY_CLICKS) {
        run.stats_.edit([](PetStats& st) { st.stop_msg = "多次点击洗炼无响应，已停止"; });
        log("[宠物洗炼] 多次点击洗炼无响应，已停止");
        return Step::stop;
      }
      sleep_pacing(backoff);
      return Step::next_round;
    }
  }
  if (!roll.was_initial && !roll.dialog_cleared && !roll.wait.changed &&
      s._pet_delta_and_stone_unchanged(roll.before_click, roll.frame)) {
    ++empty_clicks;
    log(fmt::format("[宠物洗炼] 点击「重新洗炼」后结果未变化，跳过重复读取({}/{})", empty_clicks, MAX_EMPTY_CLICKS));
    if (empty_clicks >= MAX_EMPTY_CLICKS) {
      run.stats_.edit([](PetStats& st) { st.stop_msg = "多次点击重洗无响应，已停止"; });
      log("[宠物洗炼] 多次点击重洗无响应，已停止");
      return Step::stop;
    }
    sleep_pacing(backoff);
    return Step::next_round;
  }
  empty_clicks = 0;
  ++rolls;
  on_initial_page = false;
  if (stones) {
    stones = std::max<long long>(0, *stones - 1);
    stones_read = false;
  }
  return Step::go_on;
}

// The picked rows' deltas; rows left unread are read again on up to two
// fresh frames.
fr::RowsRead RefineRun::Loop::read_roll(const Frame& frame) {
  if (!result_btns_calibrated) {
    fr::ButtonMap rb = fr::find_buttons(frame);
    if (rb.reroll) button_cache.reroll = rb.reroll;
    if (rb.replace) button_cache.replace = rb.replace;
    if (rb.reroll || rb.replace) result_btns_calibrated = true;
  }
  fr::RowsRead rr = fr::read_rows(frame, picks, row_ys.empty() ? std::nullopt : std::optional(row_ys));
  row_ys = rr.row_ys;
  for (int retry = 0; retry < 2; ++retry) {
    const bool all_read = std::all_of(rr.deltas.begin(), rr.deltas.end(), [](const auto& d) { return d.has_value(); });
    if (all_read || !active()) break;
    if (std::all_of(rr.signs.begin(), rr.signs.end(), [](int v) { return v > 0; })) break;
    common::sleep(0.12);
    std::optional<Frame> fr_ = s._pet_grab();
    if (!fr_) continue;
    fr::RowsRead r2 = fr::read_rows(*fr_, picks, std::nullopt);
    const std::size_t n = std::min(rr.deltas.size(), r2.deltas.size());
    for (std::size_t i = 0; i < n; ++i)
      if (!rr.deltas[i]) rr.deltas[i] = r2.deltas[i];
    for (std::size_t i = 0; i < std::min(rr.signs.size(), r2.signs.size()); ++i)
      if (rr.signs[i] == 0) rr.signs[i] = r2.signs[i];
    if (r2.others.size() == rr.others.size())
      for (std::size_t i = 0; i < rr.others.size(); ++i)
        if (!rr.others[i]) rr.others[i] = r2.others[i];
    const bool now_all = std::all_of(rr.deltas.begin(), rr.deltas.end(), [](const auto& d) { return d.has_value(); });
    log("[宠物洗炼] 有数值未读出, 第" + std::to_string(retry + 1) + "次重新识别" + (now_all ? "后已补全" : ""));
  }
  return rr;
}

fr::Decision RefineRun::Loop::decide_roll(const fr::RowsRead& rr) {
  fr::Decision dec = fr::decide(rr.deltas, rr.signs, rr.others, &current_attrs, &picks, target_tier);
  std::vector<std::string> shown;
  for (std::size_t k = 0; k < picks.size() && k < rr.deltas.size(); ++k) {
    const int i = picks[k];
    const std::string name = i < static_cast<int>(names.size()) ? names[i] : "第" + std::to_string(i + 1) + "行";
    shown.push_back(name + (rr.deltas[k] ? fmt_delta(*rr.deltas[k]) : std::string("?")));
  }
  log("[宠物洗炼] 第" + std::to_string(rolls) + "次 " + common::join(shown, " ") + " → " +
      (dec.replace ? "替换" : "重洗") + " (" + dec.reason + ")" +
      (stones ? " 洗炼石" + std::to_string(*stones) : std::string()));
  run.stats_._pet_stats_roll(rolls, rr.deltas, dec.replace, dec.reason, stones);
  return dec;
}

RefineRun::Loop::Step RefineRun::Loop::tap_replace(const std::optional<Frame>& frame, std::optional<Frame>& after) {
  const FracPoint rep_btn = *button_cache.replace;
  const double replace_wait_started = common::monotonic();
  WaitResult rw = s._pet_click_and_wait(rep_btn, frame, std::max(1.0, delay + 0.6), "替换后画面", "replace",
                                        result_rows(), std::min(0.35, std::max(0.0, delay * 0.5)),
                                        std::max(0.38, std::min(0.75, delay + 0.15)), !ipc_verified);
  if (!rw.ok) {
    log("[宠物洗炼] 点不到替换按钮，停止");
    return Step::stop;
  }
  log(fmt::format("[宠物洗炼] 等待替换耗时 {:.3f}s", common::monotonic() - replace_wait_started));
  after = rw.frame;
  auto [cleared, confirmed] = clear_and_settle("替换后", after, std::max(0.8, delay + 0.5), "替换确认后画面");
  if (cleared && confirmed) after = confirmed;
  return Step::go_on;
}

// Up to four looks at the screen after a replacement, for a readable record
// of every picked row.
RefineRun::Loop::Replaced RefineRun::Loop::read_after_replacement(std::optional<Frame> post_frame) {
  Replaced out;
  int result_page_seen = 0;
  for (int retry_attr = 0; retry_attr < 4; ++retry_attr) {
    if (!active()) break;
    if (post_frame && s._pet_dialog_present(*post_frame)) {
      auto [cleared, post] = clear_and_settle("替换复检", *post_frame, std::max(0.8, delay + 0.5), "替换确认后画面");
      if (cleared) post_frame = post ? post : s._pet_grab();
    }
    if (post_frame && !s._pet_dialog_present(*post_frame)) {
      const bool deltas_left = fr::has_result_deltas(*post_frame, result_rows());
      if (retry_attr == 0 && !row_ys.empty() && !deltas_left) {
        fr::Attrs cand = fr::read_all_attrs(*post_frame, row_ys, true);
        if (picks_readable(cand, picks)) {
          out.attrs = cand;
          break;
        }
      }
      fr::ButtonMap rb = scan(*post_frame);
      if (rb.reroll || rb.replace) ++result_page_seen;
      if (!rb.reroll && !rb.replace) {
        fr::Attrs cand = fr::read_all_attrs(*post_frame);
        if (picks_readable(cand, picks)) {
          out.attrs = cand;
          break;
        }
      }
    }
    if (retry_attr < 3) {
      common::sleep(0.12);
      post_frame = s._pet_grab();
    }
  }
  out.frame = std::move(post_frame);
  out.result_page_kept = result_page_seen == 4;
  return out;
}

// The target reached on the replaced values ends the run. A reading with
// unreadable rows is filled from one more reading first; that one only
// completes the summary, it never cancels the stop.
RefineRun::Loop::Step RefineRun::Loop::stop_at_target() {
  auto [reached, summary] = fr::all_picks_reached(current_attrs, picks, target_tier, names);
  if (!reached) return Step::go_on;
  if (!std::all_of(current_attrs.begin(), current_attrs.end(), valid)) {
    std::optional<Frame> fr_fix = s._pet_grab();
    if (fr_fix && !s._pet_dialog_present(*fr_fix)) {
      auto fixed = s._pet_read_attrs_clean(*fr_fix, 3, 0.25, true).attrs;
      if (!fixed.empty() && fixed.size() == current_attrs.size()) {
        fr::Attrs fm;
        for (std::size_t i = 0; i < fixed.size(); ++i)
          fm.push_back(!valid(current_attrs[i]) && valid(fixed[i]) ? fixed[i] : current_attrs[i]);
        current_attrs = fr::reconcile_attrs_with_baseline(fm, baseline_attrs);
        publish(current_attrs);
        auto [r2, s2] = fr::all_picks_reached(current_attrs, picks, target_tier, names);
        static_cast<void>(r2);
        if (!s2.empty()) summary = s2;
      }
    }
  }
  log("[宠物洗炼] 已替换(第" + std::to_string(replaced) + "次)，达成目标品质「" + target_label + "」(" + summary +
      ")，自动停止");
  run.stats_.edit([&](PetStats& st) {
    st.stop_msg = "✓ 已达成目标：" + target_label;
    st.goal_reached = true;
  });
  return Step::stop;
}

RefineRun::Loop::Step RefineRun::Loop::carry_on_after_replacement(const std::optional<Frame>& post_frame, bool waited,
                                                                  bool taken) {
  if (post_frame && !s._pet_dialog_present(*post_frame)) {
    on_initial_page = !fr::has_result_deltas(*post_frame, result_rows());
    last_frame = post_frame;
  } else {
    on_initial_page = true;
    last_frame.reset();
  }
  log(taken ? "[宠物洗炼] 已替换(第" + std::to_string(replaced) + "次)，继续洗炼"
            : std::string("[宠物洗炼] 替换后画面仍是结果页，本次替换不计入，继续洗炼"));
  if (waited) log(fmt::format("[宠物洗炼] 本轮总耗时 {:.3f}s", common::monotonic() - round_started));
  const double post_replace_pause = std::min(0.35, std::max(0.0, delay * 0.8));
  if (post_replace_pause > 0.005) {
    sleep_pacing(post_replace_pause);
    if (stopped_by_hand()) return Step::stop;
    if (post_replace_pause > 0.05) last_frame.reset();
  }
  return Step::next_round;
}

void RefineRun::loop_body(Loop& loop) {
  loop.claim_screen();
  if (!loop.open_on_initial_page() || loop.target_reached_at_start()) return;
  loop.run_rounds();
}

void RefineRun::_pet_loop(Json t, unsigned long long run_id) {
  std::optional<Loop> loop;
  try {
    loop.emplace(*this, t);
    loop_body(*loop);
  } catch (const std::exception& e) {
    log(std::string("[宠物洗炼] 出错: ") + e.what());
  } catch (...) {
    log("[宠物洗炼] 出错: 未知错误");
  }
  // The common ending.
  screen_.io().end_loop_thread();
  const int replaced = loop ? loop->replacements() : 0;
  stats_.edit([&](PetStats& s) {
    s.running = false;
    s.replaced = replaced;
    s.ended = common::now();
  });
  if (run_id == run_id_.load()) pet_active_.store(false);
  if (host_.post) host_.post([this, run_id] { _pet_finish(run_id); });
  worker_alive_.store(false);
}

}  // namespace frontdesk::refine
