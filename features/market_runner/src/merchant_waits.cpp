// Construction, statistics, frame grabs, the dialog waits and safe closing.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/text.h"
#include "market_runner/merchant_runner.h"
#include "market_runner/shop_layout.h"

namespace market_runner {

namespace {

int looks_cap(double limit, double poll) {
  return std::max(6, static_cast<int>(common::round_half_even_int(limit / poll)) + 2);
}

bool shows(const DialogInfo& d, const char* kind) { return d.present && d.kind == kind; }

}  // namespace

WanderingMerchantRunner::WanderingMerchantRunner(RunnerOptions options) : o_(std::move(options)) {
  if (!o_.sleep_fn) o_.sleep_fn = [](double s) { common::sleep(s); };
}

void WanderingMerchantRunner::pause(double seconds) { o_.sleep_fn(seconds); }
bool WanderingMerchantRunner::active() { return o_.is_active && o_.is_active(); }
void WanderingMerchantRunner::say(const std::string& text) {
  if (o_.log) o_.log("[游荡刷高迁] " + text);
}

void WanderingMerchantRunner::_emit_stats() {
  if (o_.on_stats && stats_) o_.on_stats(*stats_);
}

void WanderingMerchantRunner::_record_history(const std::string& kind, const std::string& text) {
  if (!stats_) return;
  const std::tm tm = common::local_tm(common::now());
  auto& h = (*stats_)["history"];
  h.push_back(
      {{"ts", fmt::format("{:02}:{:02}:{:02}", tm.tm_hour, tm.tm_min, tm.tm_sec)}, {"kind", kind}, {"text", text}});
  while (h.size() > HISTORY_KEEP) h.erase(h.begin());
  _emit_stats();
}

std::optional<common::Frame> WanderingMerchantRunner::_grab_retry() {
  for (int i = 0; i < MAX_GRAB_ERRORS; ++i) {
    if (!active()) return std::nullopt;
    auto f = o_.grab();
    if (f && !f->empty()) return f;
    pause(0.2);
  }
  return std::nullopt;
}

WanderingMerchantRunner::Seen WanderingMerchantRunner::watch(
    double limit, double poll, std::optional<int> cap,
    const std::function<bool(const common::Frame&, const DialogInfo&)>& done) {
  Seen last;
  const double deadline = common::monotonic() + limit;
  for (int i = 0; !cap || i < *cap; ++i) {
    if (!active() || common::monotonic() >= deadline) break;
    auto f = o_.grab();
    if (!f || f->empty()) {
      pause(poll);
      continue;
    }
    last = {f, detect_dialog(*f, o_.ocr_fn)};
    if (done(*f, last.dialog)) return last;
    pause(poll);
  }
  return last;
}

std::tuple<common::Frame, std::optional<DialogInfo>, bool> WanderingMerchantRunner::_wait_slot_or_dialog(
    const common::Frame& before, int slot_index, std::optional<double> timeout) {
  bool changed = false;
  const Seen seen = watch(timeout.value_or(o_.is_slow_backend ? 2.5 : 1.2), o_.is_slow_backend ? 0.22 : 0.1,
                          std::nullopt, [&](const common::Frame& f, const DialogInfo& d) {
                            changed = !d.present && slot_patch_diff(before, f, slot_index) >= 2.0;
                            return d.present || changed;
                          });
  const common::Frame last = seen.frame ? *seen.frame : before;
  if (seen.dialog.present) return {last, seen.dialog, false};
  return {last, std::nullopt, changed};
}

WanderingMerchantRunner::Seen WanderingMerchantRunner::_wait_dialog(std::optional<double> timeout) {
  return watch(timeout.value_or(o_.is_slow_backend ? 2.5 : 1.2), o_.is_slow_backend ? 0.2 : 0.1, std::nullopt,
               [](const common::Frame&, const DialogInfo& d) { return d.present; });
}

WanderingMerchantRunner::Seen WanderingMerchantRunner::_wait_dialog_gone(std::optional<double> timeout) {
  const double limit = timeout.value_or(o_.is_slow_backend ? 2.5 : 1.2);
  const double poll = o_.is_slow_backend ? 0.2 : 0.1;
  return watch(limit, poll, looks_cap(limit, poll),
               [](const common::Frame&, const DialogInfo& d) { return !d.present; });
}

WanderingMerchantRunner::Seen WanderingMerchantRunner::_wait_buy_item_transition(std::optional<double> timeout) {
  pause(o_.is_slow_backend ? 0.25 : 0.15);
  const double limit = timeout.value_or(o_.is_slow_backend ? 2.8 : 1.6);
  const double poll = o_.is_slow_backend ? 0.22 : 0.12;
  return watch(limit, poll, looks_cap(limit, poll),
               [](const common::Frame&, const DialogInfo& d) { return !shows(d, "buy_item"); });
}

std::tuple<std::optional<common::Frame>, DialogInfo, std::optional<long long>>
WanderingMerchantRunner::_click_buy_confirm(const DialogInfo& dlg, std::optional<double> timeout,
                                            std::optional<long long> most) {
  pause(o_.is_slow_backend ? 0.25 : 0.18);
  std::optional<common::FracPoint> confirm = dlg.confirm_xy;
  std::optional<long long> cost = dlg.cost;
  std::optional<common::Frame> latest = o_.grab();
  if (latest && latest->empty()) latest.reset();
  if (latest) {
    DialogInfo r = detect_dialog(*latest, o_.ocr_fn);
    if (!shows(r, "buy_confirm")) return {latest, r, cost};
    // Settled, it may name an amount the first reading did not show: above
    // what the caller allows, it is not tapped.
    if (most && r.cost && *r.cost > *most) return {latest, r, r.cost};
    if (r.confirm_xy) confirm = r.confirm_xy;
    if (r.cost) cost = r.cost;
  }
  if (!confirm) return {latest, dlg, cost};
  const double limit = timeout.value_or(o_.is_slow_backend ? 2.5 : 1.5);
  Seen after;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!active()) return {latest, DialogInfo{}, cost};
    o_.click(*confirm);
    after = _wait_dialog_gone(limit);
    latest = after.frame;
    if (!shows(after.dialog, "buy_confirm")) return {after.frame, after.dialog, cost};
    // A confirmation still waiting that now asks more than the caller allows
    // is not paid by a second tap.
    if (most && after.dialog.cost && *after.dialog.cost > *most) return {after.frame, after.dialog, cost};
    if (attempt == 0 && after.dialog.confirm_xy) confirm = after.dialog.confirm_xy;
  }
  return {after.frame, after.dialog, cost};
}

WanderingMerchantRunner::Seen WanderingMerchantRunner::_close_dialog_safely(const std::optional<common::Frame>&,
                                                                            const DialogInfo& dlg) {
  o_.click(dlg.close_xy);
  Seen r = _wait_dialog_gone();
  if (r.dialog.present) {
    o_.click(r.dialog.close_xy);
    r = _wait_dialog_gone();
  }
  return r;
}

}  // namespace market_runner
