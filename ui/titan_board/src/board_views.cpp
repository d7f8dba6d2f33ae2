#include "titan_board/board_views.h"

#include <algorithm>
#include <cmath>

#include "common/json_values.h"
#include "common/text.h"
#include "titan_muster/levels.h"
#include "titan_runner/rally_params.h"
#include "ui_kit/kit.h"

namespace titan_board {
namespace {

using titan_runner::AccountSnapshot;
using titan_runner::TitanRunner;

const AccountSnapshot* record_of(const WorkerView* w, const std::string& key) {
  if (!w) return nullptr;
  for (const auto& a : w->snap.accounts)
    if (a.key == key) return &a;
  return nullptr;
}

}  // namespace

WorkerView view_of(const TitanRunner& worker) {
  return {worker.hwnd, worker.title, worker.accounts, worker.snapshot()};
}

std::string _short_worker_account(const WorkerView& w) {
  if (w.snap.running_key && !w.snap.running_key->empty())
    for (const auto& a : w.accounts)
      if (TitanRunner::key(a) == *w.snap.running_key) return _account_name(a);
  const std::string raw = w.snap.account;
  for (const auto& a : w.accounts) {
    const std::string t = TitanRunner::display_name(a);
    if (!t.empty() && t == raw) return _account_name(a);
  }
  return raw.empty() ? w.title : raw;
}

StatusView _status_view(const StatusInput& in) {
  StatusView out;
  std::size_t total_acc = 0, disabled_n = 0;
  for (const auto& [win, accounts] : in.groups) {
    total_acc += accounts.size();
    for (const auto& a : accounts)
      if (in.disabled.count({win.hwnd, TitanRunner::key(a)})) ++disabled_n;
  }
  std::vector<const WorkerView*> ops;
  for (const auto& w : in.workers)
    if (w.snap.active && !_is_waiting_state(w.snap.state)) ops.push_back(&w);
  const std::size_t nw = in.workers.size(), nc = in.groups.size();

  // state
  if (in.running) {
    const std::string elapsed =
        in.started_at && *in.started_at != 0 ? ui_kit::format_duration(in.now - *in.started_at) : "00:00:00";
    const auto alive = std::count_if(in.workers.begin(), in.workers.end(), [](const auto& w) { return w.snap.active; });
    out.items[0] = {"运行中",
                    "已运行 " + elapsed + " · 活跃 " + std::to_string(alive) + "/" + std::to_string(nw) + " 窗口",
                    "TXT_OK"};
  } else if (nw) {
    std::vector<std::string> reasons;
    for (const auto& w : in.workers)
      if (!w.snap.stop_reason.empty() && std::find(reasons.begin(), reasons.end(), w.snap.stop_reason) == reasons.end())
        reasons.push_back(w.snap.stop_reason);
    const std::string reason = common::join(reasons, " / ");
    const bool error =
        std::any_of(reasons.begin(), reasons.end(), [](const auto& r) { return common::contains(r, "出错"); });
    out.items[0] = {common::contains(reason, "全部结束") ? "已完成" : "已停止",
                    reason.empty() ? "已选 " + std::to_string(nc) + " 个窗口 · 点击「开始巨兽」" : reason,
                    error ? "TXT_WARN" : "TXT_MUTED"};
  } else if (!nc) {
    out.items[0] = {"未开始", "请先点击「选择模拟器窗口」", "TXT_MUTED"};
  } else {
    const std::string acc = disabled_n ? std::to_string(total_acc > disabled_n ? total_acc - disabled_n : 0) + "/" +
                                             std::to_string(total_acc) + " 个账号"
                                       : std::to_string(total_acc) + " 个账号";
    out.items[0] = {"未开始", "已选 " + std::to_string(nc) + " 个窗口 · " + acc, "TXT_MUTED"};
  }

  // account
  if (in.running && ops.size() == 1) {
    const auto& w0 = *ops[0];
    out.items[1] = {_short_worker_account(w0), w0.title + " · " + (w0.snap.state.empty() ? "集结中" : w0.snap.state),
                    "ACCENT_TEXT"};
  } else if (in.running && ops.size() > 1) {
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < ops.size(); ++i) rest.push_back(_short_worker_account(*ops[i]));
    out.items[1] = {_short_worker_account(*ops[0]) + " 等 " + std::to_string(ops.size()) + " 个",
                    common::join(rest, "、"), "ACCENT_TEXT"};
  } else if (in.running) {
    out.items[1] = {"等待空位", "在线账号队列已满或冷却中，等待复查", "TXT_PRIMARY"};
  } else {
    out.items[1] = {"—", "没有账号在执行", "TXT_MUTED"};
  }
  if (in.running && !ops.empty()) {
    out.active_bar = true;
    out.highlight = {"account"};
  }

  // progress
  if (nw) {
    long long launched = 0, failed = 0, avoided = 0;
    std::size_t acc_n = 0, stopped_n = 0, done_n = 0;
    for (const auto& w : in.workers) {
      launched += w.snap.launched;
      failed += w.snap.failed;
      avoided += w.snap.avoided;
      acc_n += w.accounts.size();
      for (const auto& a : w.snap.accounts) {
        if (a.stopped)
          ++stopped_n;
        else if (!a.done.empty())
          ++done_n;
      }
    }
    std::string sub = acc_n > 1 ? "已结束 " + std::to_string(done_n) + "/" + std::to_string(acc_n) + " 号"
                                : std::to_string(nw) + " 个窗口";
    if (stopped_n) sub += " · 已停 " + std::to_string(stopped_n) + " 号";
    if (failed) sub += " · 失败 " + std::to_string(failed);
    if (avoided) sub += " · 避险 " + std::to_string(avoided);
    out.items[2] = {"已发起 " + std::to_string(launched) + " 次", sub, "TXT_PRIMARY"};
  } else {
    out.items[2] = {"空闲", beast_config_brief(in.base), "TXT_MUTED"};
  }

  // next
  if (in.running && !ops.empty()) {
    const auto& w0 = *ops[0];
    std::string sub = w0.snap.stamina ? "体力 " + std::to_string(*w0.snap.stamina) : "体力未知";
    if (w0.accounts.size() > 1) sub += " · " + std::to_string(w0.accounts.size()) + " 号轮流";
    out.items[3] = {"队列 " + (w0.snap.queue.empty() ? std::string("—") : w0.snap.queue), sub, "TXT_PRIMARY"};
  } else if (in.running) {
    const WorkerView* waiting = nullptr;
    for (const auto& w : in.workers)
      if (w.snap.active) {
        waiting = &w;
        break;
      }
    if (!waiting && !in.workers.empty()) waiting = &in.workers.front();
    const std::string st = waiting ? waiting->snap.state : "";
    out.items[3] = {"等待复查", st.empty() ? "等待下一轮复查" : st, "TXT_PRIMARY"};
  } else {
    out.items[3] = {"—", "巨兽未开始", "TXT_MUTED"};
  }
  return out;
}

std::pair<std::string, std::string> _worker_visual(const WorkerView& w, bool running) {
  const std::string& state = w.snap.state;
  if (w.snap.active && running) {
    if (common::contains(state, "切换")) return {"切号", "ACCENT_TEXT"};
    if (common::contains_any(state, {"已满", "再试", "再搜", "复查"})) return {"等待", "TXT_WARN"};
    if (state == "启动中") return {"启动中", "TXT_SECOND"};
    return {"运行中", "TXT_OK"};
  }
  const std::string& reason = w.snap.stop_reason;
  if (common::contains(reason, "出错")) return {"出错", "DANGER"};
  if (common::contains(reason, "全部结束")) return {"已完成", "TXT_OK"};
  return {"已停止", "TXT_MUTED"};
}

RowView row_view(const RowInput& in) {
  RowView v;
  const std::string wkey = TitanRunner::key(in.account);
  const bool has_prof = in.profile.is_object() && !in.profile.empty();
  Json merged = in.base;
  if (has_prof) {
    common::update_members(merged, in.profile);
    // Fallback levels edited by hand into the file that are no levels would
    // fail the summary on every pass and leave the table unpainted.
    try {
      titan_muster::parse_levels(merged.value("fallback", Json()));
    } catch (const titan_muster::LevelError&) {
      merged["fallback"] = Json::array();
    }
  }
  const std::string cfg_txt = std::string(has_prof ? "单独: " : "默认: ") + beast_config_brief(merged);
  const std::string name = _account_name(in.account);
  // An entry without label and without title gets its row all the same and
  // never matches the worker's account text.
  const bool has_label = in.account.is_object() &&
                         (common::json_truthy(in.account.value("label", Json())) || in.account.contains("title"));
  const std::string acc_label = TitanRunner::display_name(in.account);
  std::string q_val = "—", q_sub;
  std::string s_val = "等待开始", s_sub, s_col = "TXT_MUTED";
  bool is_active = false;
  StopFace stop;
  auto finish = [&] {
    v.values = {{{name, cfg_txt}, {q_val, q_sub}, {s_val, s_sub}}};
    v.colors = {{{is_active ? "ACCENT_TEXT" : "TXT_PRIMARY", has_prof ? "ACCENT_TEXT" : "TXT_MUTED"},
                 {q_val != "—" ? "TXT_PRIMARY" : "TXT_MUTED", "TXT_MUTED"},
                 {s_col, is_active ? "ACCENT_TEXT" : "TXT_SECOND"}}};
    v.active = is_active;
    v.stop = stop;
    return v;
  };
  if (!in.running && in.pre_disabled) {
    s_val = "已停止";
    s_sub = "启动时不执行";
    s_col = "TXT_WARN";
    stop = {"继续", "normal", "resume"};
    return finish();
  }
  if (!in.worker) return finish();
  const WorkerView& w = *in.worker;
  const auto& ws = w.snap;
  static const AccountSnapshot empty_rec;
  const AccountSnapshot* found = record_of(in.worker, wkey);
  const AccountSnapshot& rec = found ? *found : empty_rec;
  bool cur_match;
  if (ws.running_key)
    cur_match = *ws.running_key == wkey;
  else
    cur_match =
        (ws.current && *ws.current == wkey) || (has_label && ws.account == acc_label) || in.accounts_in_window == 1;
  const bool draining = in.running && rec.draining;
  const bool serving = cur_match && (ws.active || rec.done.empty());
  std::optional<int> stam;
  if (serving) {
    q_val = !ws.queue.empty() ? ws.queue : (rec.queue && !rec.queue->empty() ? *rec.queue : "—");
    stam = ws.stamina ? ws.stamina : rec.stamina;
  } else {
    q_val = rec.queue && !rec.queue->empty() ? *rec.queue : "—";
    stam = rec.stamina;
  }
  q_sub = stam ? "体力 " + std::to_string(*stam) : "";
  const std::string L = std::to_string(rec.launched);
  if (draining) {
    s_val = "正在停止…";
    s_sub = "等待当前操作结束";
    s_col = "TXT_WARN";
    stop = {"停止中", "disabled", "muted"};
  } else if (rec.stopped) {
    s_val = rec.launched ? "已发起 " + L + " 次" : "已停止";
    s_sub = rec.done.empty() ? "已手动停止" : rec.done;
    s_col = "TXT_WARN";
    if (in.running) stop = {"继续", "normal", "resume"};
  } else if (!rec.done.empty()) {
    s_val = "已发起 " + L + " 次";
    s_sub = "本轮结束 · " + rec.done;
    s_col = "TXT_OK";
    if (in.running) stop = {"已结束", "disabled", "muted"};
  } else if (cur_match) {
    is_active = in.running && ws.active && !_is_waiting_state(ws.state);
    if (is_active) {
      s_val = "● 正在执行";
      s_sub = ws.state;
      s_col = "ACCENT_TEXT";
    } else {
      s_val = "已发起 " + L + " 次";
      s_sub = !ws.stop_reason.empty() ? ws.stop_reason : (!ws.state.empty() ? ws.state : "等待开始");
      s_col = common::contains(s_sub, "出错") ? "DANGER" : (_is_waiting_state(s_sub) ? "TXT_WARN" : "TXT_PRIMARY");
    }
  } else {
    s_val = "已发起 " + L + " 次";
    if (rec.skip_until > in.now) {
      const long long left = std::max(1LL, static_cast<long long>(std::trunc(rec.skip_until - in.now)));
      s_sub = "冷却中 · " + std::to_string(left) + "秒后再试";
      s_col = "TXT_WARN";
    } else {
      s_sub = in.running && ws.active ? "等待轮换" : (!ws.stop_reason.empty() ? ws.stop_reason : "等待开始");
      s_col = "TXT_SECOND";
    }
  }
  return finish();
}

TableStructure table_structure(const std::vector<std::pair<WindowRecord, std::vector<Json>>>& groups) {
  TableStructure s;
  for (const auto& [win, accounts] : groups) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& a : accounts) rows.emplace_back(TitanRunner::key(a), _account_name(a));
    s.emplace_back(win.hwnd, win.title, std::move(rows));
  }
  return s;
}

Json collect_request(const Json& base, const Json& profiles,
                     const std::vector<std::pair<WindowRecord, std::vector<Json>>>& groups,
                     const std::set<AccountId>& disabled, int max_windows) {
  Json settings = base;
  settings["profiles"] = profiles.is_object() ? profiles : Json::object();
  Json wins = Json::array();
  std::size_t open_total = 0;
  for (const auto& [win, accounts] : groups) {
    Json accs = Json::array(), stopped = Json::array();
    for (const auto& a : accounts) {
      Json copy = a;
      Json p = titan_runner::params_for(settings, copy);
      p["interval"] = base.at("interval");
      p["step_wait"] = base.at("step_wait");
      copy["params"] = p;
      const std::string wkey = TitanRunner::key(copy);
      if (disabled.count({win.hwnd, wkey}))
        stopped.push_back(wkey);
      else
        ++open_total;
      accs.push_back(std::move(copy));
    }
    wins.push_back({{"title", win.title}, {"hwnd", win.hwnd}, {"accounts", accs}, {"stopped_keys", stopped}});
  }
  const std::string cap = std::to_string(max_windows);
  if (wins.empty()) throw FieldError("请先点击「选择模拟器窗口」选择窗口（最多 " + cap + " 个）");
  if (static_cast<int>(wins.size()) > max_windows) throw FieldError("最多同时运行 " + cap + " 个窗口");
  if (!open_total) throw FieldError("所选账号均已单独停止，请先点击「继续」恢复至少一个账号");
  Json out = base;
  out["windows"] = wins;
  return out;
}

Json settings_record(const Json& base, const Json& profiles, const std::vector<std::string>& titles) {
  Json out = Json::object();
  common::update_members(out, base);
  Json p = Json::object();
  common::update_members(p, profiles);
  out["profiles"] = p;
  out["windows"] = titles;
  return out;
}

}  // namespace titan_board
