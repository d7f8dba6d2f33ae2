#include "refine/pet_screen.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <opencv2/core.hpp>

#include "common/clock.h"
#include "emu_link/background_extras.h"
#include "familiar_reforge/refine_screen.h"

namespace frontdesk::refine {
namespace fr = familiar_reforge;
namespace {

constexpr double CHANGE = 1.2;
constexpr double STILL = 0.8;

struct Box {
  double x1, y1, x2, y2, threshold;
};

constexpr Box REROLL_BOXES[] = {{0.70, 0.28, 0.96, 0.73, 0.75}, {0.17, 0.76, 0.38, 0.818, 1.2}};
constexpr Box ANY_BOXES[] = {{0.70, 0.28, 0.96, 0.73, 0.75},
                             {0.20, 0.78, 0.85, 0.92, 1.5},
                             {0.25, 0.26, 0.98, 0.74, 1.0},
                             {0.17, 0.76, 0.38, 0.818, 1.2},
                             {0.12, 0.56, 0.90, 0.66, 1.5}};
constexpr Box SAME_BOXES[] = {{0.70, 0.28, 0.96, 0.73, 0.4}, {0.17, 0.76, 0.38, 0.818, 0.6}};

bool same_shape(const Frame& a, const Frame& b) {
  return a.rows == b.rows && a.cols == b.cols && a.channels() == b.channels() && a.type() == b.type();
}

// true: some box changed; false: none did (skipped boxes count as neither).
bool any_changed(const Frame& a, const Frame& b, const Box* boxes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    auto d = box_diff(a, b, boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2);
    if (d && *d >= boxes[i].threshold) return true;
  }
  return false;
}

double whole_diff(const Frame& a, const Frame& b) {
  cv::Mat d;
  cv::absdiff(a, b, d);
  cv::Scalar m = cv::mean(d);
  double sum = 0;
  for (int c = 0; c < d.channels(); ++c) sum += m[c];
  return sum / std::max(1, d.channels());
}

// The waits' result box is read however small the frame: only an empty box
// has no mean.
double result_box_diff(const Frame& a, const Frame& b, double x1, double y1, double x2, double y2) {
  const int w = b.cols, h = b.rows;
  const int l = static_cast<int>(w * x1), t = static_cast<int>(h * y1);
  const int r = static_cast<int>(w * x2), bt = static_cast<int>(h * y2);
  if (r <= l || bt <= t) return std::numeric_limits<double>::quiet_NaN();
  cv::Rect box(l, t, r - l, bt - t);
  return whole_diff(a(box), b(box));
}

}  // namespace

std::optional<double> box_diff(const Frame& a, const Frame& b, double x1, double y1, double x2, double y2) {
  const int w = b.cols, h = b.rows;
  const int l = static_cast<int>(w * x1), t = static_cast<int>(h * y1);
  const int r = std::min(w, static_cast<int>(w * x2)), bt = std::min(h, static_cast<int>(h * y2));
  if (r - l < 2 || bt - t < 2) return std::nullopt;
  cv::Rect box(l, t, r - l, bt - t);
  return whole_diff(a(box), b(box));
}

PetScreen::PetScreen(ToolSources sources, const std::atomic<bool>& active, ToolPlatform platform)
    : io_(std::string(PET_LABEL), std::move(sources), std::move(platform)), active_(active) {
  recognition.inspect_dialog = [](const Frame& f) { return fr::inspect_dialog(f); };
  recognition.dialog_has_no_remind_hint = [](const Frame& f) { return fr::dialog_has_no_remind_hint(f); };
}

void PetScreen::log(const std::string& line) const {
  if (io_.sources().log) io_.sources().log(line);
}

bool PetScreen::_pet_is_mac_backend() {
  auto ch = _pet_bg_channel();
  auto* ex = extras_of(ch.get());
  if (!ex) return false;
  auto inst = ex->instance();
  if (!inst) return false;
  return inst->kind == "mumu_mac" || inst->kind == "adb_mac";
}

TapResult PetScreen::_pet_click_once(FracPoint frac_xy, double hold, double settle) {
  return io_._tool_click_once(
      frac_xy, [this] { return _pet_bg_channel(); }, [this] { return _pet_rect(); },
      [this] { return _pet_ensure_foreground(); }, {0.006, 0.004}, hold, settle);
}

std::optional<Frame> PetScreen::_pet_grab() {
  return io_._tool_grab([this] { return _pet_bg_channel(); }, [this] { return _pet_rect(); });
}

bool PetScreen::_pet_click(FracPoint frac_xy, bool verify) {
  std::optional<Frame> before = verify ? _pet_grab() : std::nullopt;
  TapResult tap = _pet_click_once(frac_xy);
  if (!tap.ok) return false;
  if (!before) return true;
  common::sleep(0.18);
  std::optional<Frame> after = _pet_grab();
  if (!after || !same_shape(*before, *after)) return true;
  const double diff = whole_diff(*before, *after);
  if (diff < STILL) {
    auto ch = _pet_bg_channel();
    auto* ex = extras_of(ch.get());
    if (tap.used_ipc && ex) {
      ex->disable_ipc_touch();
      log("[宠物洗炼] 后台极速点击未生效，已自动切换兼容点击并补点");
      ch->click(frac_xy);
    } else {
      log(fmt::format("[宠物洗炼] 点击似未生效(画面几乎没变 {:.2f})，补点一次", diff));
      _pet_click_once(frac_xy, 0.09, 0.06);
    }
  }
  return true;
}

bool PetScreen::_pet_frame_changed(const std::optional<Frame>& before, const std::optional<Frame>& cur,
                                   std::string_view expect, const std::vector<double>* row_ys) {
  if (!before || !cur || before->empty() || cur->empty()) return false;
  if (!same_shape(*before, *cur)) return false;
  if (expect == "result") return fr::dialog_present(*cur) || fr::has_result_deltas(*cur, row_ys);
  if (expect == "reroll") {
    if (fr::dialog_present(*cur)) return true;
    return any_changed(*before, *cur, REROLL_BOXES, std::size(REROLL_BOXES));
  }
  if (expect == "replace") {
    if (fr::dialog_present(*cur)) return true;
    if (fr::has_result_deltas(*before, row_ys)) return !fr::has_result_deltas(*cur, row_ys);
  }
  return any_changed(*before, *cur, ANY_BOXES, std::size(ANY_BOXES));
}

bool PetScreen::_pet_delta_and_stone_unchanged(const std::optional<Frame>& before, const std::optional<Frame>& cur) {
  if (!before || !cur || before->empty() || cur->empty()) return false;
  if (!same_shape(*before, *cur)) return false;
  return !any_changed(*before, *cur, SAME_BOXES, std::size(SAME_BOXES));
}

WaitResult PetScreen::_pet_click_and_wait(FracPoint frac_xy, const std::optional<Frame>& before_frame, double timeout,
                                          const std::string& label, std::string_view expect,
                                          const std::vector<double>* row_ys, double min_wait, double retry_after,
                                          bool allow_disable_ipc) {
  const bool is_mac = _pet_is_mac_backend();
  TapResult tap = _pet_click_once(frac_xy);
  if (!tap.ok) return {false, std::nullopt, false};
  const double started = common::monotonic();
  std::optional<Frame> prev = before_frame;
  bool changed = !before_frame.has_value();
  int stable = 0;
  bool retried = false;
  std::optional<double> last_diff;
  min_wait = std::isnan(min_wait) ? 0.0 : std::max(0.0, min_wait);
  // Only a zero (or no number) means the default; the profile's floor
  // takes care of a negative one.
  const double r = retry_after == 0 || std::isnan(retry_after) ? 0.38 : retry_after;
  const double m = min_wait > 0 ? min_wait : 0.3;
  const double poll = is_mac ? 0.18 : 0.035;
  const double limit = is_mac ? std::max(5.0, timeout) : std::max(0.35, timeout);
  const double retry_at = is_mac ? std::max(2.5, r) : std::max(0.2, r);
  const int min_retry_polls = is_mac ? 2 : 1;
  const int stable_needed = is_mac ? 1 : 2;
  if (is_mac) {
    const double end = common::monotonic() + std::max(0.28, std::min(0.45, m));
    while (active()) {
      const double rem = end - common::monotonic();
      if (rem <= 0) break;
      common::sleep(std::min(0.05, rem));
    }
  }
  int polls = 0;
  while (active() && common::monotonic() - started < limit) {
    std::optional<Frame> cur = _pet_grab();
    if (!cur) {
      common::sleep(poll);
      continue;
    }
    ++polls;
    double elapsed = common::monotonic() - started;
    if (prev && same_shape(*prev, *cur)) {
      try {
        last_diff = result_box_diff(*prev, *cur, 0.12, 0.26, 0.98, 0.74);
        if (!changed) {
          bool hit = false;
          if (expect == "any")
            hit = *last_diff >= CHANGE || _pet_frame_changed(prev, cur, "any", row_ys);
          else
            hit = _pet_frame_changed(prev, cur, expect, row_ys);
          if (hit) {
            changed = true;
            stable = 0;
          } else if (!retried && polls >= min_retry_polls && elapsed >= retry_at) {
            retried = true;
            auto ch = _pet_bg_channel();
            auto* ex = extras_of(ch.get());
            if (tap.used_ipc && allow_disable_ipc && ex) {
              ex->disable_ipc_touch();
              log("[宠物洗炼] 后台极速点击未生效，已自动切换兼容点击并补点");
              ch->click(frac_xy);
            } else {
              log(fmt::format("[宠物洗炼] 点击似未生效(画面几乎没变 {:.2f})，补点一次", *last_diff));
              _pet_click_once(frac_xy, 0.085, 0.05);
            }
          }
        }
        if (changed) stable = *last_diff < STILL ? stable + 1 : 0;
        if (changed && stable >= stable_needed && (elapsed >= min_wait || _pet_dialog_present(*cur))) {
          elapsed = common::monotonic() - started;
          log(fmt::format("[宠物洗炼] {}已稳定，等待 {:.3f}s", label, elapsed));
          return {true, cur, true};
        }
      } catch (const std::exception&) {
        // A failed comparison costs this pass only.
      }
    }
    prev = cur;
    common::sleep(poll);
  }
  const double elapsed = common::monotonic() - started;
  if (last_diff)
    log(fmt::format("[宠物洗炼] {}等待超时 {:.3f}s(diff={:.2f})，继续识别", label, elapsed, *last_diff));
  else
    log(fmt::format("[宠物洗炼] {}等待超时 {:.3f}s，继续识别", label, elapsed));
  return {true, prev, changed};
}

std::optional<Frame> PetScreen::_pet_wait_stable(const std::optional<Frame>& baseline, double timeout,
                                                 const std::string& label, bool require_change) {
  const bool is_mac = _pet_is_mac_backend();
  const double started = common::monotonic();
  std::optional<Frame> prev = baseline;
  bool changed = !baseline.has_value() || !require_change;
  int stable = 0;
  std::optional<double> last_diff;
  const double poll = is_mac ? 0.18 : 0.035;
  const double limit = is_mac ? std::max(4.5, timeout) : std::max(0.35, timeout);
  const int stable_needed = is_mac ? 1 : 2;
  while (active() && common::monotonic() - started < limit) {
    std::optional<Frame> cur = _pet_grab();
    if (!cur) {
      common::sleep(poll);
      continue;
    }
    if (prev && same_shape(*prev, *cur)) {
      try {
        last_diff = result_box_diff(*prev, *cur, 0.30, 0.26, 1.00, 0.74);
        if (*last_diff >= CHANGE) changed = true;
        if (changed) {
          stable = *last_diff < STILL ? stable + 1 : 0;
          if (stable >= stable_needed) {
            log(fmt::format("[宠物洗炼] {}已稳定，等待 {:.3f}s", label, common::monotonic() - started));
            return cur;
          }
        }
      } catch (const std::exception&) {
      }
    }
    prev = cur;
    common::sleep(poll);
  }
  const double elapsed = common::monotonic() - started;
  if (last_diff)
    log(fmt::format("[宠物洗炼] {}等待超时 {:.3f}s(diff={:.2f})，继续识别", label, elapsed, *last_diff));
  else
    log(fmt::format("[宠物洗炼] {}等待超时 {:.3f}s，继续识别", label, elapsed));
  return prev;
}

namespace {
bool valid(const fr::AttrRecord& a) { return fr::detail::_valid_attr_pair(a.cur, a.cap); }
int valid_count(const fr::Attrs& attrs) { return static_cast<int>(std::count_if(attrs.begin(), attrs.end(), valid)); }
}  // namespace

PetScreen::CleanRead PetScreen::_pet_read_attrs_clean(const Frame& first_frame, int max_retries, double delay,
                                                      bool check_active) {
  auto [first, ys] = fr::read_all_attrs_and_ys(first_frame);
  const int n = valid_count(first);
  if (n >= fr::PET_ROWS || n == 0) return {first, ys};
  fr::Attrs merged = first;
  std::vector<double> kept = ys;
  for (int attempt = 0; attempt < std::max(0, max_retries); ++attempt) {
    if (check_active && !active()) break;
    common::sleep(std::max(0.05, delay));
    if (check_active && !active()) break;
    std::optional<Frame> fr_ = _pet_grab();
    if (!fr_ || _pet_dialog_present(*fr_)) continue;
    auto [cand, cand_ys] = fr::read_all_attrs_and_ys(*fr_);
    if (cand.size() != merged.size()) continue;
    for (std::size_t i = 0; i < merged.size(); ++i)
      if (!valid(merged[i]) && valid(cand[i])) merged[i] = cand[i];
    if (cand_ys.size() == static_cast<std::size_t>(fr::PET_ROWS)) kept = cand_ys;
    fr::reconcile_attrs_tiers(merged);
    if (valid_count(merged) >= fr::PET_ROWS) break;
  }
  return {merged, kept};
}

bool PetScreen::_pet_dialog_present(const Frame& frame) { return !frame.empty() && fr::dialog_present(frame); }

bool PetScreen::_pet_clear_dialog(const std::string& tag, std::optional<Frame> frame) {
  after_dialog_frame_.reset();
  if (!frame) frame = _pet_grab();
  if (!frame) return false;
  if (!_pet_dialog_present(*frame)) return false;
  auto inspect = [&](const Frame& f) -> fr::DialogInfo {
    try {
      if (tag == "替换后" && !recognition.dialog_has_no_remind_hint(f))
        return {fr::DLG_REPLACE, std::nullopt, fr::buttons_calibrated().dlg_ok};
      return recognition.inspect_dialog(f);
    } catch (...) {
      return {fr::DLG_UNKNOWN, std::nullopt, fr::buttons_calibrated().dlg_ok};
    }
  };
  // True once a fresh grab shows no dialog; a grab that fails counts as
  // the dialog gone.
  auto wait_gone = [&](double max_wait) {
    const double deadline = common::monotonic() + max_wait;
    while (common::monotonic() < deadline) {
      std::optional<Frame> f = _pet_grab();
      if (!f || !_pet_dialog_present(*f)) {
        after_dialog_frame_ = f;
        return true;
      }
      common::sleep(0.02);
    }
    return false;
  };
  fr::DialogInfo d = inspect(*frame);
  std::string name = fr::dialog_name(d.kind);
  if (name.empty()) name = "确认弹窗";
  if (d.checkbox) {
    log("[宠物洗炼] " + tag + "弹出" + name + " → 先勾选「今日不再提示」再点右侧确认");
    _pet_click(*d.checkbox);
    common::sleep(0.12);
  } else {
    log("[宠物洗炼] " + tag + "弹出" + name + " → 点右侧按钮");
  }
  _pet_click(d.ok);
  if (wait_gone(0.35)) return true;
  for (int again = 0; again < 2; ++again) {
    std::optional<Frame> f = _pet_grab();
    if (!f || !_pet_dialog_present(*f)) {
      after_dialog_frame_ = f;
      return true;
    }
    fr::DialogInfo d2 = inspect(*f);
    if (d2.checkbox) {
      log("[宠物洗炼] 弹窗仍在 → 补勾「今日不再提示」并再点确认");
      _pet_click(*d2.checkbox);
      common::sleep(0.12);
    } else {
      log("[宠物洗炼] 弹窗仍在 → 再点一次确认");
    }
    _pet_click(d2.ok);
    if (wait_gone(0.4)) return true;
  }
  // Tapped, though no check saw it go: the caller meets it again.
  return true;
}

void PetScreen::_pet_log_env() {
  try {
    auto& p = io_.platform();
    if (!p.virtual_screen || !p.primary_screen) return;
    const Rect v = p.virtual_screen();
    const auto [pw, ph] = p.primary_screen();
    const bool offset = v.width != pw || v.height != ph || v.left != 0 || v.top != 0;
    log(fmt::format("[宠物洗炼] 屏幕: 主{}x{} 虚拟桌面{}x{}@({},{}){}", pw, ph, v.width, v.height, v.left, v.top,
                    offset ? "  多屏/偏移布局 → 已按虚拟桌面校正点击" : ""));
    const std::optional<std::string> title = _pet_target_title();
    log("[宠物洗炼] 目标窗口: " + (title && !title->empty() ? *title : std::string("未选择")));
    const std::string t = title.value_or("");
    auto win = p.window_rect ? p.window_rect(t) : std::nullopt;
    auto client = p.client_rect ? p.client_rect(t) : std::nullopt;
    auto game = p.game_rect ? p.game_rect(t) : std::nullopt;
    auto form = [](const Rect& r) { return fmt::format("{}x{}@({},{})", r.width, r.height, r.left, r.top); };
    if (win) log("[宠物洗炼] 模拟器整窗 " + form(*win));
    if (client) log("[宠物洗炼] 客户区 " + form(*client));
    if (game)
      log("[宠物洗炼] 游戏画面 " + form(*game));
    else
      log("[宠物洗炼] 取不到游戏画面区域，已退回整窗基准");
  } catch (...) {
    // The report never fails a run.
  }
}

}  // namespace frontdesk::refine
