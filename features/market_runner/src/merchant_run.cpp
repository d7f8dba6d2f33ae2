// Entering the merchant, the run loop, purchases and refreshes.
#include <algorithm>
#include <cmath>

#include "common/clock.h"
#include "common/json_values.h"
#include "common/text.h"
#include "common/whole_numbers.h"
#include "market_runner/merchant_runner.h"
#include "market_runner/shop_config.h"
#include "market_runner/shop_layout.h"
#include "market_runner/shop_vision.h"

namespace market_runner {

namespace {

using Json = nlohmann::ordered_json;

std::string num(long long v) { return std::to_string(v); }

long long counter(const Json& stats, const char* key) { return stats.value(key, 0LL); }

// A count of goods told apart by their icon; without the icon's picture none
// could be told, and the count names the picture instead of a number.
std::string icon_count(const Json& stats, const char* key, const char* picture, const char* unit) {
  const auto m = _get_matcher(picture);
  if (m && m->ok()) return num(counter(stats, key)) + unit;
  return std::string("未识别（缺少图片 assets/shop/") + picture + "）";
}

double step_delay_of(const nlohmann::json& v) {
  const std::optional<double> d = common::json_float(v);
  // An endless pause would hold the run until a stop.
  if (!d || *d == HUGE_VAL) return DEFAULT_STEP_DELAY;
  // Not a number is no pause, as raising it to zero leaves it.
  return std::max(0.0, *d);
}

// A price is spent in diamonds when the slot is priced so or the dialog names them.

}  // namespace

std::optional<common::Frame> WanderingMerchantRunner::_ensure_wandering_merchant() {
  for (int pass = 0; pass < 6; ++pass) {
    if (!active()) return std::nullopt;
    auto frame = _grab_retry();
    if (!frame) return std::nullopt;
    const PageInfo info = detect_page(*frame, o_.ocr_fn);
    if (info.page == "wandering_merchant") return frame;
    if (info.page == "home") {
      (*stats_)["phase"] = "进入商店";
      _emit_stats();
      if (o_.log) o_.log("[商店购买] 当前在主界面，点击下方「商店」");
      o_.click(info.shop_xy.value_or(HOME_SHOP_FALLBACK));
      pause(0.55);
    } else if (info.page == "shop_other") {
      (*stats_)["phase"] = "切换游荡商人";
      _emit_stats();
      if (o_.log) o_.log("[商店购买] 当前在其他商店页签，切换到「游荡商人」");
      o_.click(info.tab_xy.value_or(WANDERING_TAB_FALLBACK));
      pause(0.45);
    } else if (info.page == "dialog") {
      _close_dialog_safely(frame, info.dialog.value_or(DialogInfo{}));
    } else {
      pause(0.4);
    }
  }
  return std::nullopt;
}

nlohmann::ordered_json WanderingMerchantRunner::run(const MerchantRunParams& params) {
  const bool buy_tp = common::json_truthy(params.buy_teleport);
  const bool buy_cmd = common::json_truthy(params.buy_commander_exp);
  max_tier_ = normalize_refresh_tier(params.max_diamond_tier);
  const double step_delay = params.step_delay.is_null() ? DEFAULT_STEP_DELAY : step_delay_of(params.step_delay);
  stats_ = Json{{"running", true},          {"phase", "检查界面"},
                {"teleports", 0},           {"commander_exp", 0},
                {"resource_buys", 0},       {"free_refreshes", 0},
                {"diamond_refreshes", 0},   {"diamonds_spent", 0},
                {"current_tier", 0},        {"max_diamond_tier", max_tier_},
                {"started", common::now()}, {"ended", nullptr},
                {"stop_msg", ""},           {"completed", false},
                {"history", Json::array()}};
  Json& st = *stats_;
  _emit_stats();
  // `completed`: the day's shopping is over (the decision's stop, the
  // game's shortage notice, a refresh that failed on a limit or a stop).
  auto stop = [&](const std::string& msg, bool logged, bool completed = false) {
    st["stop_msg"] = msg;
    st["completed"] = completed;
    if (logged) say(msg);
  };
  auto finish = [&] {
    if (st["stop_msg"].get<std::string>().empty() && !active()) st["stop_msg"] = "已手动停止";
    st["running"] = false;
    st["ended"] = common::now();
    _emit_stats();
  };
  try {
    if (!_ensure_wandering_merchant()) {
      if (active())
        stop("未检测到游戏主界面或游荡商人页面", true);
      else
        stop("已手动停止", false);
      finish();
      return st;
    }
    Skips skip_set;
    Stuck stuck_counts;
    int unknown_count = 0;
    while (true) {
      if (!active()) break;
      auto frame = _grab_retry();
      if (!frame) {
        stop("连续无法截取模拟器画面，已停止", true);
        break;
      }
      const PageInfo page_info = detect_page(*frame, o_.ocr_fn);
      const std::string& page = page_info.page;
      if (page == "dialog") {
        const DialogInfo dlg = page_info.dialog.value_or(DialogInfo{});
        _close_dialog_safely(frame, dlg);
        if (dlg.kind == "insufficient") {
          stop("钻石或资源不足，已停止", true, true);
          break;
        }
        continue;
      }
      if (page == "home" || page == "shop_other") {
        unknown_count = 0;
        if (!_ensure_wandering_merchant()) {
          stop("未能返回游荡商人页面", true);
          break;
        }
        continue;
      }
      if (page != "wandering_merchant") {
        if (++unknown_count >= 5) {
          stop("离开游荡商人界面，已停止", true);
          break;
        }
        pause(0.35);
        continue;
      }
      unknown_count = 0;
      const auto slots = inspect_all_slots(*frame);
      const auto picked = select_next_slot(slots, buy_tp, buy_cmd, skip_set);
      if (picked) {
        const auto [after, ok] = picked->action == "commander_exp_diamond"
                                     ? _handle_commander_exp_slot(*frame, *picked, skip_set, stuck_counts)
                                     : _handle_resource_slot(*frame, *picked, buy_cmd, skip_set, stuck_counts);
        static_cast<void>(after);
        if (!ok) {
          stop("点击操作未生效，已停止", false);
          break;
        }
        if (step_delay > 0) pause(step_delay);
        continue;
      }
      const RefreshInfo ref_info = inspect_refresh_button(*frame, o_.ocr_fn);
      if (ref_info.kind == "diamond" && ref_info.cost) st["current_tier"] = *ref_info.cost;
      const RefreshDecision decision = decide_refresh(ref_info, max_tier_);
      if (decision.action == "stop") {
        stop(decision.reason, false, true);
        const std::string summary = decision.reason + "｜高迁 " + icon_count(st, "teleports", TELEPORT_ICON, " 个") +
                                    "，统帅经验 " + icon_count(st, "commander_exp", COMMANDER_EXP_ICON, " 次") +
                                    "，资源兑换 " + num(counter(st, "resource_buys")) + " 次，免费刷新 " +
                                    num(counter(st, "free_refreshes")) + " 次，钻石刷新 " +
                                    num(counter(st, "diamond_refreshes")) + " 次（耗钻 " +
                                    num(counter(st, "diamonds_spent")) + "）";
        say(summary);
        _record_history("done", summary);
        break;
      }
      RefreshOutcome out = _execute_refresh(*frame, decision.action, ref_info, max_tier_);
      if (!out.ok) {
        stop(out.message, true, common::contains(out.message, "上限") || common::contains(out.message, "停止"));
        _record_history("warn", out.message);
        break;
      }
      skip_set.clear();
      stuck_counts.clear();
      if (decision.action == "refresh_free") {
        st["free_refreshes"] = counter(st, "free_refreshes") + 1;
        say("已执行免费刷新（第 " + num(counter(st, "free_refreshes")) + " 次）");
        _record_history("ref", "免费刷新（第 " + num(counter(st, "free_refreshes")) + " 次）");
      } else {
        const long long cost = ref_info.cost.value_or(0);
        st["diamond_refreshes"] = counter(st, "diamond_refreshes") + 1;
        st["diamonds_spent"] = counter(st, "diamonds_spent") + cost;
        st["current_tier"] = cost;
        say("已执行钻石刷新（" + num(cost) + " 钻）");
        _record_history("ref", "钻石刷新 " + num(cost) + " 钻（第 " + num(counter(st, "diamond_refreshes")) + " 次）");
      }
      if (step_delay > 0) pause(step_delay);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return st;
}

std::pair<std::optional<common::Frame>, bool> WanderingMerchantRunner::close_and_skip(
    const std::optional<common::Frame>& frame, const DialogInfo& dlg, int idx, Skips& skip_set) {
  _close_dialog_safely(frame, dlg);
  skip_set.insert(idx);
  return {_grab_retry(), true};
}

std::pair<std::optional<common::Frame>, bool> WanderingMerchantRunner::_handle_resource_slot(
    const common::Frame& frame, const SlotInfo& slot, bool buy_commander_exp, Skips& skip_set, Stuck& stuck_counts) {
  Json& st = *stats_;
  const int idx = slot.index;
  const std::string n = num(idx + 1);
  st["phase"] = "兑换槽位#" + n;
  _emit_stats();
  if (!o_.click(slot.click_xy)) return {frame, false};
  auto [after, dlg, changed] = _wait_slot_or_dialog(frame, idx);
  if (dlg && dlg->present) {
    if (dlg->kind == "buy_item" && dlg->is_commander_exp && buy_commander_exp) {
      say("槽位#" + n + " 弹出统帅经验购买框，转入统帅经验购买流程");
      return _confirm_commander_exp_dialog(frame, idx, *dlg, skip_set);
    }
    say("安全拦截：槽位#" + n + " 意外触发弹窗（" + dlg->kind + "），已直接关闭并跳过");
    _record_history("warn", "安全拦截槽位#" + n + " 弹窗，已关闭");
    _close_dialog_safely(after, *dlg);
    skip_set.insert(idx);
    return {_grab_retry(), true};
  }
  if (changed) {
    stuck_counts.erase(idx);
    st["resource_buys"] = counter(st, "resource_buys") + 1;
    if (slot.is_teleport) {
      st["teleports"] = counter(st, "teleports") + 1;
      const std::string t = num(counter(st, "teleports"));
      say("命中高级迁城（槽位#" + n + "），累计本轮 " + t + " 个");
      _record_history("tp", "兑换高级迁城 +1（槽位#" + n + "，本轮第 " + t + " 个）");
      if (o_.on_teleport) o_.on_teleport(1);
    } else if (slot.is_commander_exp) {
      st["commander_exp"] = counter(st, "commander_exp") + 1;
      say("已购买统帅经验（资源兑换，槽位#" + n + "）");
      _record_history("cmd", "兑换统帅经验（槽位#" + n + "）");
    } else {
      _record_history("res", "资源兑换成功（槽位#" + n + "）");
    }
    _emit_stats();
    return {after, true};
  }
  const int count = ++stuck_counts[idx];
  if (count >= MAX_STUCK_CLICKS) {
    say("槽位#" + n + " 连续 " + num(MAX_STUCK_CLICKS) + " 次点击无变化，跳过该槽位");
    skip_set.insert(idx);
  }
  return {after, true};
}

std::pair<std::optional<common::Frame>, bool> WanderingMerchantRunner::_handle_commander_exp_slot(
    const common::Frame& frame, const SlotInfo& slot, Skips& skip_set, Stuck& stuck_counts) {
  Json& st = *stats_;
  const int idx = slot.index;
  const std::string n = num(idx + 1);
  st["phase"] = "购买统帅经验#" + n;
  _emit_stats();
  if (!o_.click(slot.click_xy)) return {frame, false};
  Seen seen = _wait_dialog();
  if (seen.dialog.present) return _confirm_commander_exp_dialog(frame, idx, seen.dialog, skip_set);
  if (seen.frame && slot_patch_diff(frame, *seen.frame, idx) >= 3.0) {
    st["commander_exp"] = counter(st, "commander_exp") + 1;
    _record_history("cmd", "购买统帅经验（槽位#" + n + "）");
    _emit_stats();
    return {seen.frame, true};
  }
  if (++stuck_counts[idx] >= MAX_STUCK_CLICKS) skip_set.insert(idx);
  return {seen.frame ? seen.frame : std::optional<common::Frame>(frame), true};
}

std::pair<std::optional<common::Frame>, bool> WanderingMerchantRunner::_confirm_commander_exp_dialog(
    const common::Frame& before, int idx, DialogInfo dlg, Skips& skip_set) {
  Json& st = *stats_;
  const std::string n = num(idx + 1);
  const bool slow = o_.is_slow_backend;
  auto intercept = [&](const std::optional<common::Frame>& f, const DialogInfo& d) {
    say("安全拦截：槽位#" + n + " 弹窗未确认到统帅经验，关闭并跳过");
    return close_and_skip(f, d, idx, skip_set);
  };
  if (dlg.kind != "buy_item" || !dlg.is_commander_exp || !dlg.confirm_xy) return intercept(before, dlg);

  pause(slow ? 0.22 : 0.15);
  std::optional<common::Frame> cur = o_.grab();
  if (cur && cur->empty()) cur.reset();
  if (cur) {
    DialogInfo nd = detect_dialog(*cur, o_.ocr_fn);
    if (nd.present) {
      if (nd.kind == "buy_item" && (!nd.is_commander_exp || !nd.confirm_xy)) return intercept(cur, nd);
      dlg = nd;
    }
  }
  std::optional<long long> est_cost = dlg.cost;
  std::optional<common::Frame> settled = cur;
  DialogInfo sd = dlg;
  if (dlg.kind == "buy_item") {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!active()) return {settled ? settled : std::optional<common::Frame>(before), false};
      o_.click(*dlg.confirm_xy);
      Seen t = _wait_buy_item_transition();
      settled = t.frame;
      sd = t.dialog;
      if (!sd.present || sd.kind != "buy_item") break;
      if (attempt == 0 && sd.confirm_xy) dlg.confirm_xy = sd.confirm_xy;
    }
  }
  if (sd.present) {
    if (sd.kind == "insufficient") {
      say("购买统帅经验提示余额不足，关闭弹窗并跳过");
      _record_history("warn", "统帅经验购买失败：余额不足");
      return close_and_skip(settled, sd, idx, skip_set);
    }
    if (sd.kind == "buy_confirm" && sd.confirm_xy) {
      if (sd.cost) est_cost = sd.cost;
      auto [af, ad, c] = _click_buy_confirm(sd);
      settled = af;
      if (c) est_cost = c;
      if (ad.present) {
        say(ad.kind == "insufficient" ? std::string("购买确认后提示钻石不足，关闭弹窗并跳过")
                                      : "购买确认弹窗未顺利关闭（" + ad.kind + "），关闭并跳过");
        return close_and_skip(af, ad, idx, skip_set);
      }
    } else {
      say("购买统帅经验弹窗未进入确认流程（" + sd.kind + "），关闭并跳过");
      return close_and_skip(settled, sd, idx, skip_set);
    }
  }

  if (!settled) settled = _grab_retry();
  const double limit = slow ? 1.0 : 0.6;
  const double poll = slow ? 0.2 : 0.12;
  const int max_settle = std::max(3, static_cast<int>(common::round_half_even_int(limit / poll)));
  const double deadline = common::monotonic() + limit;
  for (int i = 0; i < max_settle; ++i) {
    if (settled && slot_patch_diff(before, *settled, idx) >= 2.0) break;
    if (!active() || common::monotonic() >= deadline) break;
    pause(poll);
    if (auto g = o_.grab(); g && !g->empty()) settled = g;
  }
  // Every grab failed: the dialogs went as a purchase goes, so it counts.
  if (settled && slot_patch_diff(before, *settled, idx) < 2.0) {
    say("槽位#" + n + " 购买统帅经验后界面未变化，标记跳过避免死循环");
    skip_set.insert(idx);
    return {settled, true};
  }
  st["commander_exp"] = counter(st, "commander_exp") + 1;
  std::string cost_text;
  if (est_cost && *est_cost != 0) {
    // A price read past the integer's range is held there, and so is the sum.
    st["diamonds_spent"] = common::plus_held(counter(st, "diamonds_spent"), *est_cost);
    cost_text = "（花费 " + num(*est_cost) + " 钻）";
  }
  say("已购买统帅经验" + cost_text);
  _record_history("cmd", "购买统帅经验" + cost_text);
  _emit_stats();
  return {settled, true};
}

WanderingMerchantRunner::RefreshOutcome WanderingMerchantRunner::_execute_refresh(const common::Frame& before,
                                                                                  const std::string& action,
                                                                                  const RefreshInfo& info,
                                                                                  int max_diamond_tier) {
  (*stats_)["phase"] = action == "refresh_free" ? "执行免费刷新" : "执行钻石刷新";
  _emit_stats();
  const int cap = normalize_refresh_tier(max_diamond_tier);
  const double limit = o_.is_slow_backend ? 2.5 : 1.2;
  const double poll = o_.is_slow_backend ? 0.22 : 0.1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!active()) return {before, false, "已手动停止"};
    if (!o_.click(REFRESH_BTN_CLICK)) return {before, false, "点击刷新按钮失败"};
    const double deadline = common::monotonic() + limit;
    while (active() && common::monotonic() < deadline) {
      auto cur = o_.grab();
      if (!cur || cur->empty()) {
        pause(poll);
        continue;
      }
      const DialogInfo dlg = detect_dialog(*cur, o_.ocr_fn);
      if (dlg.present) {
        if (dlg.kind == "insufficient") {
          _close_dialog_safely(cur, dlg);
          return {cur, false, "无法继续刷新（钻石不足或已达今日上限）"};
        }
        if (action == "refresh_diamond" && dlg.kind == "buy_confirm" && dlg.confirm_xy) {
          // Unread here, the button's price stands: the decision held it against the cap.
          if (dlg.cost && *dlg.cost > cap) {
            _close_dialog_safely(cur, dlg);
            return {cur, false, "刷新确认弹窗金额 " + num(*dlg.cost) + " 钻超过上限 " + num(cap) + " 钻"};
          }
          auto [cur2, after_dlg, c] = _click_buy_confirm(dlg, std::nullopt, cap);
          // Only an amount it did not tap is above the cap: settled, the
          // dialog named more than the first reading showed.
          if (c && *c > cap) {
            _close_dialog_safely(cur2, after_dlg);
            return {cur2, false, "刷新确认弹窗金额 " + num(*c) + " 钻超过上限 " + num(cap) + " 钻"};
          }
          if (after_dlg.present) {
            _close_dialog_safely(cur2, after_dlg);
            return {cur2, false, "刷新确认弹窗未能关闭，停止运行"};
          }
          return _watch_paid_refresh(before, cur2 ? cur2 : _grab_retry(), limit, poll,
                                     dlg.cost.value_or(info.cost.value_or(0)));
        }
        _close_dialog_safely(cur, dlg);
        return {cur, false, "刷新时弹出未预期提示框，保守停止"};
      }
      if (refresh_changed(before, *cur)) return {cur, true, ""};
      pause(poll);
    }
    if (attempt == 0) pause(0.2);
  }
  return {before, false, "已无法继续刷新（可能已达今日上限或钻石不足）"};
}

WanderingMerchantRunner::RefreshOutcome WanderingMerchantRunner::_watch_paid_refresh(const common::Frame& before,
                                                                                     std::optional<common::Frame> cur,
                                                                                     double limit, double poll,
                                                                                     long long cost) {
  // The payment went through its dialog: a device may draw the new goods
  // late, and another tap on the button could be paid once more. Watch to
  // the deadline and tap nothing.
  const double deadline = common::monotonic() + limit;
  // Paid but not seen: the diamonds count, the refresh does not.
  auto unproven = [this, cost] {
    Json& st = *stats_;
    st["diamonds_spent"] = counter(st, "diamonds_spent") + cost;
  };
  while (true) {
    if (cur && !cur->empty()) {
      const DialogInfo dlg = detect_dialog(*cur, o_.ocr_fn);
      if (dlg.present) {
        _close_dialog_safely(cur, dlg);
        if (dlg.kind == "insufficient") return {cur, false, "无法继续刷新（钻石不足或已达今日上限）"};
        unproven();
        return {cur, false, "刷新时弹出未预期提示框，保守停止"};
      }
      if (refresh_changed(before, *cur)) return {cur, true, ""};
    }
    if (!active() || common::monotonic() >= deadline) break;
    pause(poll);
    cur = o_.grab();
  }
  unproven();
  return {before, false, "已无法继续刷新（可能已达今日上限或钻石不足）"};
}

}  // namespace market_runner
