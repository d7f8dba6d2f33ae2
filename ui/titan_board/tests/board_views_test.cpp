#include "titan_board/board_views.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "titan_muster/levels.h"
#include "titan_runner/rally_params.h"

namespace titan_board {
namespace {

RallyFields fields(std::string fallback = "", std::string maxl = "0", std::string interval = "10",
                   std::string step = "0.8") {
  RallyFields f;
  f.level = "7级";
  f.fallback = std::move(fallback);
  f.max_launch = std::move(maxl);
  f.interval = std::move(interval);
  f.step_wait = std::move(step);
  return f;
}

TEST(BoardFields, ParsingAndValidationTable) {
  struct Case {
    RallyFields f;
    std::string error;  // empty: valid
  };
  const std::vector<Case> cases = {
      {fields("8,7,6,8"), ""},
      {fields("7,x"), "备选等级「x」不是数字"},
      {fields("9"), "巨兽等级只能是 1~8"},
      {fields("", "abc"), "发起次数上限请填数字"},
      {fields("", "10000"), "发起次数上限应在 0~9999 之间"},
      {fields("", "12.9"), ""},
      {fields("", "0", ""), "复查间隔应在 3~600 之间"},
      {fields("", "0", "601"), "复查间隔应在 3~600 之间"},
      {fields("", "0", "3"), ""},
      {fields("", "0", "10", "0.2"), "步骤等待应在 0.3~5 之间"},
      // The words for infinity and not-a-number are numbers: out of range,
      // and no whole number for the launch cap.
      {fields("", "0", "10", "inf"), "步骤等待应在 0.3~5 之间"},
      {fields("", "0", "nan"), "复查间隔应在 3~600 之间"},
      {fields("", "0", "Infinity"), "复查间隔应在 3~600 之间"},
      {fields("", "inf"), "发起次数上限请填数字"},
      {fields("", "nan"), "发起次数上限请填数字"},
      // Underscores between digits are part of the number.
      {fields("", "1_2"), ""},
      {fields("", "0", "1_0.5"), ""},
      {fields("", "0", "6_01"), "复查间隔应在 3~600 之间"},
      {fields("", "1__2"), "发起次数上限请填数字"},
      {fields("", "0", "10_"), "复查间隔请填数字"},
      {fields("", "0", "0x10"), "复查间隔请填数字"},
      {fields("", "0", "1E1"), ""},
      {fields("", "0", "1E-400"), "复查间隔应在 3~600 之间"},
      {fields("", "0", "0." + std::string(400, '0') + "1E402"), ""},
      {fields("", "12" + std::string(400, '0') + "E-400"), ""},
      {fields("", " 12.9 "), ""},
      {fields("", "-0.5"), ""},
      {fields("", ""), ""},
      {fields("", "1e-999"), ""},
      {fields("", "-1"), "发起次数上限应在 0~9999 之间"},
      {fields("", "+12"), ""},
      {fields("", "+-1"), "发起次数上限请填数字"},
      {fields("", "0", "+-20"), "复查间隔请填数字"},
      {fields("", "1e20"), "发起次数上限应在 0~9999 之间"},
      {fields("", "1e999"), "发起次数上限请填数字"},
      {fields("", "0", "600"), ""},
      {fields("", "0", "2.99"), "复查间隔应在 3~600 之间"},
      {fields("", "0", "1e999"), "复查间隔应在 3~600 之间"},
      {fields("", "0", "-1e999"), "复查间隔应在 3~600 之间"},
      {fields("", "0", "0.00000000001e400"), "复查间隔应在 3~600 之间"},
      // Past a double's range by its digits alone, as with an exponent.
      {fields("", "1" + std::string(400, '0')), "发起次数上限请填数字"},
      {fields("", "0", "1" + std::string(400, '0')), "复查间隔应在 3~600 之间"},
      {fields("", "0", "10", "0." + std::string(400, '0') + "1"), "步骤等待应在 0.3~5 之间"},
      {fields("", "0", "10", "0.3"), ""},
      {fields("", "0", "10", "5"), ""},
      {fields("", "0", "10", "0.29"), "步骤等待应在 0.3~5 之间"},
      {fields("x", "abc"), "备选等级「x」不是数字"},
      {fields("99999999999999999999"), "巨兽等级只能是 1~8"},
      {fields("7,123456789012345678901234567890"), "巨兽等级只能是 1~8"},
  };
  for (const auto& c : cases) {
    if (c.error.empty()) {
      EXPECT_NO_THROW(beast_parse_fields(c.f)) << c.f.fallback << " " << c.f.max_launch;
    } else {
      try {
        beast_parse_fields(c.f);
        ADD_FAILURE() << "accepted: " << c.error;
      } catch (const FieldError& e) {
        EXPECT_EQ(e.what(), c.error);
      }
    }
  }
  const Json p = beast_parse_fields(fields("8,7,6,8", "12.9"));
  EXPECT_EQ(p["level"], 7);
  EXPECT_EQ(p["fallback"], Json::array({8, 6}));
  EXPECT_EQ(p["max_launch"], 12);
  EXPECT_EQ(p["minutes"], 3);
  EXPECT_DOUBLE_EQ(p["step_wait"].get<double>(), 0.8);
  RallyFields five = fields();
  five.interval.reset();
  five.step_wait.reset();
  EXPECT_EQ(beast_parse_fields(five).size(), 5u) << "the override dialog gets exactly five keys";
  RallyFields junk = fields();
  junk.level = "abc";
  junk.minutes = "x分钟";
  EXPECT_EQ(beast_parse_fields(junk)["level"], 8);
  EXPECT_EQ(beast_parse_fields(junk)["minutes"], 3);
  EXPECT_EQ(beast_parse_fields(fields("", " -0.5 "))["max_launch"], 0);
  EXPECT_EQ(beast_parse_fields(fields("", "1e-999"))["max_launch"], 0);
  EXPECT_EQ(beast_parse_fields(fields("", "1_2"))["max_launch"], 12);
  RallyFields minutes = fields();
  minutes.minutes = " 1_5分钟";
  EXPECT_EQ(beast_parse_fields(minutes)["minutes"], 15);
  minutes.minutes = "1__5分钟";
  EXPECT_EQ(beast_parse_fields(minutes)["minutes"], 3);
  for (const auto& [level, want] : std::vector<std::pair<std::string, int>>{
           {"5级", 5}, {"", 8}, {"9级", 8}, {"99999999999999999999级", 8}, {"-99999999999999999999级", 1}}) {
    RallyFields f = fields();
    f.level = level;
    EXPECT_EQ(beast_parse_fields(f)["level"], want) << level;
  }
  RallyFields spaced = fields("8 7");
  spaced.level = "8级";
  spaced.minutes = "15分钟";
  EXPECT_EQ(beast_parse_fields(spaced)["fallback"], Json::array({7}));
  EXPECT_EQ(beast_parse_fields(spaced)["minutes"], 15);
  // A rally time of any length is the number it spells, as far as a count goes.
  spaced.minutes = "99999999999999999999分钟";
  EXPECT_EQ(beast_parse_fields(spaced)["minutes"], std::numeric_limits<long long>::max());
  EXPECT_EQ(beast_parse_fields(fields("7,5,7"))["fallback"], Json::array({5}));
}

TEST(BoardFields, SmallReaders) {
  for (const auto& [q, want] :
       std::vector<std::pair<Json, double>>{{"2/5", 0.4},
                                            {"1.5/3", 0.5},
                                            {"5/5", 1.0},
                                            {"7/5", 1.0},
                                            {"-1/5", 0.0},
                                            {"2/0", 0.0},
                                            {"2/-5", 0.0},
                                            {" 2 / 5 ", 0.4},
                                            {"2/5/7", 0.0},
                                            {"25", 0.0},
                                            {"2／5", 0.0},
                                            {"a/5", 0.0},
                                            {"1e999/5", 1.0},
                                            // The words for infinity and not-a-number are numbers.
                                            {"INF/5", 1.0},
                                            {"-inf/5", 0.0},
                                            {"2/inf", 0.0},
                                            {"nan/5", 1.0},
                                            {"2/nan", 0.0},
                                            {"1_0/2_0", 0.5},
                                            {"1__0/20", 0.0},
                                            {"2E0/5E0", 0.4},
                                            {"1E-400/5", 0.0},
                                            {"2/1" + std::string(400, '0'), 0.0},
                                            {"0." + std::string(400, '0') + "2E401/5", 0.4},
                                            {"0x2/5", 0.0},
                                            {Json(), 0.0}})
    EXPECT_DOUBLE_EQ(beast_queue_ratio(q), want) << q.dump();
  EXPECT_TRUE(_is_waiting_state("所有号队列已满, 10秒后复查"));
  EXPECT_TRUE(_is_waiting_state("暂时没有可打的号, 5秒后再试"));
  EXPECT_FALSE(_is_waiting_state("启动中"));
  EXPECT_TRUE(_is_waiting_state("没找到巨兽, 稍后再搜"));
  EXPECT_FALSE(_is_waiting_state(""));
  EXPECT_FALSE(_is_waiting_state(std::nullopt));
  // Each part is kept by the stored value's truth and shown as its text.
  const std::vector<std::pair<Json, std::string>> names = {
      {{{"app_slot", true}, {"app_label", "L"}, {"role", {{"name", "N"}}}, {"title", "T"}}, "L · N"},
      {{{"app_slot", false}, {"app_label", "L"}, {"role", {{"name", "N"}}}}, "N"},
      {{{"app_slot", true}, {"app_label", ""}, {"role", {{"name", "N"}}}}, "N"},
      {{{"title", "T"}}, "T"},
      {Json::object(), ""},
      {{{"app_slot", true}, {"app_label", 0}, {"role", {{"name", "N"}}}}, "N"},
      {{{"app_slot", 1}, {"app_label", 5}, {"role", {{"name", 0.0}}}, {"title", "T"}}, "5"},
      {{{"app_slot", 1}, {"app_label", true}, {"role", {{"name", 7}}}}, "True · 7"},
      {{{"role", {{"name", Json::array()}}}, {"title", "T"}}, "T"},
      {{{"role", {{"name", ""}}}, {"title", 5}}, "5"},
      {{{"title", nullptr}}, "None"},
      {{{"title", 1.0}}, "1.0"},
  };
  for (const auto& [acc, want] : names) EXPECT_EQ(_account_name(acc), want) << acc.dump();
  const std::vector<std::pair<Json, std::string>> numbers = {
      {10.0, "10.0"},
      {0.8, "0.8"},
      {3, "3"},
      {0.0001, "0.0001"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1e-05, "1e-05"},
      {-0.0, "-0.0"},
      {"x", "x"},
      {nullptr, "None"},
      {true, "True"},
      {Json::array({1.5}), "[1.5]"},
  };
  for (const auto& [v, want] : numbers) EXPECT_EQ(number_text(v), want) << v.dump();
  EXPECT_EQ(levels_text(Json::array({7, 6})), "7,6");
  EXPECT_EQ(levels_text(Json::array({5})), "5");
  EXPECT_EQ(levels_text(Json("7 6")), "7,6");
  EXPECT_EQ(levels_text(Json("7、6")), "7,6");
  EXPECT_EQ(levels_text(Json::array({7, 7, 6})), "7,6");
  EXPECT_EQ(levels_text(Json::array()), "");
  EXPECT_EQ(levels_text(Json()), "");
  EXPECT_EQ(levels_text(Json("x")), "") << "a hand-edited bad list opens the form empty instead of failing it";
  EXPECT_EQ(beast_level_text(Json("12")), "8级");
  EXPECT_EQ(BEAST_LEVELS().front(), "8级");
  EXPECT_EQ(BEAST_LEVELS().size(), 8u);
  EXPECT_EQ(BEAST_LEVELS().back(), "1级");
  for (const auto& [level, want] : std::vector<std::pair<Json, std::string>>{
           {Json(), "8级"}, {12, "8级"}, {"6级", "8级"}, {0, "1级"}, {6, "6级"}, {"6", "6级"}})
    EXPECT_EQ(beast_level_text(level), want) << level.dump();
}

WorkerView worker(long long hwnd, std::vector<Json> accounts) {
  WorkerView w;
  w.hwnd = hwnd;
  w.title = "MuMu-" + std::to_string(hwnd);
  w.accounts = std::move(accounts);
  for (const auto& a : w.accounts) {
    titan_runner::AccountSnapshot s;
    s.key = titan_runner::TitanRunner::key(a);
    w.snap.accounts.push_back(s);
  }
  w.snap.queue = "—";
  w.snap.state = "启动中";
  return w;
}

Json acc(long long hwnd, const std::string& role) {
  return {{"hwnd", hwnd}, {"title", "MuMu-" + std::to_string(hwnd)}, {"label", role}, {"role", {{"name", role}}}};
}

TEST(BoardViews, TheWorkersAccountIsTheRunningOneThenTheStatsText) {
  WorkerView w = worker(7, {acc(7, "甲"), acc(7, "乙"), {{"hwnd", 7}, {"title", "标题"}, {"role", {{"name", "丙"}}}}});
  w.snap.account = "甲";
  w.snap.running_key = titan_runner::TitanRunner::key(w.accounts[1]);
  EXPECT_EQ(_short_worker_account(w), "乙") << "the run in progress wins over the stats text";
  w.snap.running_key.reset();
  EXPECT_EQ(_short_worker_account(w), "甲");
  w.snap.account = "标题";
  EXPECT_EQ(_short_worker_account(w), "丙") << "an entry without a label is matched by its title";
  w.snap.account = "别的号";
  EXPECT_EQ(_short_worker_account(w), "别的号");
  w.snap.account = "";
  EXPECT_EQ(_short_worker_account(w), "MuMu-7");
  EXPECT_EQ(_short_worker_account(WorkerView{}), "");
}

// The worker's account text is the label when it is set, else the title, as
// their stored texts; the page finds the entry behind it by the same reading.
TEST(BoardViews, TheWorkersAccountTextFindsEntriesWithStoredLabelsOfAnyKind) {
  const Json base = titan_runner::params_for(Json());
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"hwnd", 8}, {"label", 0}, {"title", "标题"}, {"role", {{"name", "丁"}}}}, "标题"},
      {{{"hwnd", 8}, {"label", true}, {"title", "x"}, {"role", {{"name", "戊"}}}}, "True"},
      {{{"hwnd", 8}, {"label", ""}, {"title", nullptr}, {"role", {{"name", "己"}}}}, "None"},
      {{{"hwnd", 8}, {"label", 1.0}, {"title", "y"}, {"role", {{"name", "庚"}}}}, "1.0"},
      {{{"hwnd", 8}, {"label", "辛"}, {"role", {{"name", "壬"}}}}, "辛"},
  };
  for (const auto& [entry, text] : cases) {
    EXPECT_EQ(titan_runner::TitanRunner::display_name(entry), text) << entry.dump();
    WorkerView w = worker(8, {acc(8, "甲"), entry});
    w.snap.active = true;
    w.snap.state = "集结中";
    w.snap.account = text;
    EXPECT_EQ(_short_worker_account(w), entry["role"]["name"]) << entry.dump();
    RowInput in;
    in.hwnd = 8;
    in.account = entry;
    in.accounts_in_window = 2;
    in.worker = &w;
    in.running = true;
    in.base = base;
    EXPECT_TRUE(row_view(in).active) << entry.dump();
  }
}

TEST(BoardViews, StatusStripFollowsTheWorkers) {
  StatusInput in;
  in.base = titan_runner::params_for(Json::object());
  StatusView v = _status_view(in);
  EXPECT_EQ(v.items[0], (Cell{"未开始", "请先点击「选择模拟器窗口」", "TXT_MUTED"}));
  EXPECT_EQ(v.items[2].value, "空闲");
  EXPECT_EQ(v.items[2].sub, "8级 · 3分钟 · 默认编队");
  in.groups = {{{11, "MuMu-11"}, {acc(11, "A"), acc(11, "B")}}};
  in.disabled = {{11, "MuMu-11#:A"}, {99, "x"}};
  v = _status_view(in);
  EXPECT_EQ(v.items[0].sub, "已选 1 个窗口 · 1/2 个账号");
  in.running = true;
  v = _status_view(in);
  EXPECT_EQ(v.items[0].sub, "已运行 00:00:00 · 活跃 0/0 窗口");
  EXPECT_EQ(v.items[1].value, "等待空位");
  EXPECT_EQ(v.items[3], (Cell{"等待复查", "等待下一轮复查", "TXT_PRIMARY"}));
  {
    // Every active worker waiting (queues full, or accounts cooling after failed
    // rallies): no one is served, the bar stays off and the next cell shows the
    // first active worker's wait.
    StatusInput waiting = in;
    WorkerView idle = worker(10, {acc(10, "Z")});
    idle.snap.state = "";
    WorkerView f = worker(11, {acc(11, "A"), acc(11, "B")});
    f.snap.active = true;
    f.snap.failed = 6;
    f.snap.state = "暂时没有可打的号, 120秒后再试";
    for (auto& a : f.snap.accounts) a.skip_until = 500;
    WorkerView g = worker(12, {acc(12, "C")});
    g.snap.active = true;
    g.snap.state = "所有号队列已满, 10秒后复查";
    waiting.workers = {idle, f, g};
    waiting.now = 400;
    const StatusView sv = _status_view(waiting);
    EXPECT_EQ(sv.items[1], (Cell{"等待空位", "在线账号队列已满或冷却中，等待复查", "TXT_PRIMARY"}));
    EXPECT_FALSE(sv.active_bar);
    EXPECT_TRUE(sv.highlight.empty());
    EXPECT_EQ(sv.items[3], (Cell{"等待复查", "暂时没有可打的号, 120秒后再试", "TXT_PRIMARY"}));
    EXPECT_EQ(sv.items[0].sub, "已运行 00:00:00 · 活跃 2/3 窗口");
    // A single active worker with an empty record is busy.
    WorkerView bare = worker(13, {acc(13, "D")});
    bare.snap = {};
    bare.snap.active = true;
    waiting.workers = {bare};
    const StatusView one = _status_view(waiting);
    EXPECT_EQ(one.items[1].sub, "MuMu-13 · 集结中");
    EXPECT_EQ(one.items[3], (Cell{"队列 —", "体力未知", "TXT_PRIMARY"}));
    EXPECT_EQ(one.items[2].sub, "1 个窗口") << "one account: the window count, not the finished form";
  }
  WorkerView w = worker(11, {acc(11, "A"), acc(11, "B")});
  w.snap.active = true;
  w.snap.state = "集结中";
  w.snap.running_key = titan_runner::TitanRunner::key(acc(11, "B"));
  w.snap.stamina = 0;
  w.snap.launched = 3;
  w.snap.accounts[0].stopped = true;
  w.snap.accounts[0].done = "已手动停止";
  in.workers = {w};
  in.started_at = 100;
  in.now = 100 + 3661;
  v = _status_view(in);
  EXPECT_EQ(v.items[0].sub, "已运行 01:01:01 · 活跃 1/1 窗口");
  EXPECT_EQ(v.items[1], (Cell{"B", "MuMu-11 · 集结中", "ACCENT_TEXT"}));
  EXPECT_TRUE(v.active_bar);
  EXPECT_EQ(v.highlight, std::vector<std::string>{"account"});
  EXPECT_EQ(v.items[2], (Cell{"已发起 3 次", "已结束 0/2 号 · 已停 1 号", "TXT_PRIMARY"}))
      << "a stopped account never counts as finished";
  EXPECT_EQ(v.items[3], (Cell{"队列 —", "体力 0 · 2 号轮流", "TXT_PRIMARY"}));
  in.running = false;
  in.workers[0].snap.active = false;
  in.workers[0].snap.stop_reason = "全部结束 · 达到次数";
  WorkerView w2 = worker(12, {acc(12, "C")});
  w2.snap.stop_reason = "已手动停止";
  in.workers.push_back(w2);
  v = _status_view(in);
  EXPECT_EQ(v.items[0], (Cell{"已完成", "全部结束 · 达到次数 / 已手动停止", "TXT_MUTED"}));
  in.workers[1].snap.stop_reason = "出错: x";
  EXPECT_EQ(_status_view(in).items[0].color, "TXT_WARN");
}

TEST(BoardViews, RowStatesOverWorkerSnapshots) {
  const Json a = acc(11, "A"), b = acc(11, "B");
  const std::string ka = titan_runner::TitanRunner::key(a), kb = titan_runner::TitanRunner::key(b);
  WorkerView w = worker(11, {a, b});
  RowInput in;
  in.hwnd = 11;
  in.account = a;
  in.accounts_in_window = 2;
  in.base = titan_runner::params_for(Json::object());
  in.now = 1000;
  RowView v = row_view(in);
  EXPECT_EQ(v.values[2], (std::pair<std::string, std::string>{"等待开始", ""}));
  EXPECT_EQ(v.values[0].second, "默认: 8级 · 3分钟 · 默认编队");
  in.pre_disabled = true;
  v = row_view(in);
  EXPECT_EQ(v.values[2], (std::pair<std::string, std::string>{"已停止", "启动时不执行"}));
  EXPECT_EQ(v.stop, (StopFace{"继续", "normal", "resume"}));
  in.pre_disabled = false;
  in.worker = &w;
  in.running = true;
  w.snap.active = true;
  w.snap.state = "集结中";
  w.snap.running_key = ka;
  w.snap.queue = "1/2";
  v = row_view(in);
  EXPECT_TRUE(v.active);
  EXPECT_EQ(v.values[2], (std::pair<std::string, std::string>{"● 正在执行", "集结中"}));
  EXPECT_EQ(v.values[1].first, "1/2");
  EXPECT_EQ(v.colors[0].first, "ACCENT_TEXT");
  // The served account shows the worker's queue text as it stands, its
  // record's only when the worker has none.
  w.snap.queue = "—";
  w.snap.accounts[0].queue = "2/3";
  EXPECT_EQ(row_view(in).values[1].first, "—");
  w.snap.queue = "";
  EXPECT_EQ(row_view(in).values[1].first, "2/3");
  w.snap.accounts[0].queue.reset();
  w.snap.queue = "1/2";
  w.snap.state = "所有号队列已满, 10秒后复查";
  v = row_view(in);
  EXPECT_FALSE(v.active);
  EXPECT_EQ(v.colors[2].first, "TXT_WARN");
  w.snap.accounts[0].draining = true;
  v = row_view(in);
  EXPECT_EQ(v.values[2].first, "正在停止…");
  EXPECT_EQ(v.stop, (StopFace{"停止中", "disabled", "muted"}));
  w.snap.accounts[0].draining = false;
  w.snap.accounts[0].stopped = true;
  w.snap.accounts[0].done = "已手动停止";
  w.snap.accounts[0].launched = 2;
  v = row_view(in);
  EXPECT_EQ(v.values[2], (std::pair<std::string, std::string>{"已发起 2 次", "已手动停止"}));
  EXPECT_EQ(v.stop.text, "继续");
  in.account = b;
  w.snap.accounts[1].done = "达到次数";
  w.snap.accounts[1].launched = 5;
  v = row_view(in);
  EXPECT_EQ(v.values[2], (std::pair<std::string, std::string>{"已发起 5 次", "本轮结束 · 达到次数"}));
  EXPECT_EQ(v.stop, (StopFace{"已结束", "disabled", "muted"}));
  w.snap.accounts[1].done = "";
  w.snap.accounts[1].skip_until = 1010.4;
  v = row_view(in);
  EXPECT_EQ(v.values[2].second, "冷却中 · 10秒后再试");
  w.snap.accounts[1].skip_until = 1000.3;
  EXPECT_EQ(row_view(in).values[2].second, "冷却中 · 1秒后再试");
  w.snap.accounts[1].skip_until = 0;
  EXPECT_EQ(row_view(in).values[2].second, "等待轮换");
  in.profile = {{"level", 5}};
  EXPECT_EQ(row_view(in).values[0].second, "单独: 5级 · 3分钟 · 默认编队");
  in.profile = Json::object();
  EXPECT_EQ(row_view(in).values[0].second.rfind("默认: ", 0), 0u);
  // Fallback levels edited by hand into the file that are no levels still
  // give a summary; a level without a reading is the summary's own 8.
  in.profile = {{"fallback", {{"x", 1}}}, {"level", "abc"}, {"minutes", 5}};
  EXPECT_EQ(row_view(in).values[0].second, "单独: 8级 · 5分钟 · 默认编队");
  in.profile = {{"fallback", "9"}};
  EXPECT_EQ(row_view(in).values[0].second, "单独: 8级 · 3分钟 · 默认编队");
  in.profile = {{"fallback", "99999999999999999999"}};
  EXPECT_EQ(row_view(in).values[0].second, "单独: 8级 · 3分钟 · 默认编队");
  // Fallback levels that are levels are summarised as stored.
  in.profile = {{"fallback", Json::array({7, 6})}};
  EXPECT_EQ(row_view(in).values[0].second, "单独: 8级(备选7/6) · 3分钟 · 默认编队");
}

// A settings file edited by hand: a stored override under an empty key
// belongs to an account with an empty title. Its row is shown; an entry with
// no label and no title at all is never taken for the account served.
TEST(BoardViews, AnAccountWithoutLabelOrTitleStillGetsItsRow) {
  const Json stored = Json::parse(R"({"profiles":{"":{}, " ":{"level":5}}})");
  const Json base = titan_runner::params_for(stored);
  for (const auto& [key, profile] : stored["profiles"].items()) {
    RowInput in;
    in.hwnd = 1;
    in.account = {{"hwnd", 1}, {"title", key}, {"label", key}};
    in.base = base;
    in.profile = profile;
    RowView v;
    EXPECT_NO_THROW(v = row_view(in)) << key;
    EXPECT_FALSE(v.values[0].second.empty()) << key;
  }
  const Json bare = {{"hwnd", 11}};
  WorkerView w = worker(11, {bare, acc(11, "B")});
  w.snap.active = true;
  w.snap.state = "集结中";
  w.snap.account = "";
  RowInput in;
  in.hwnd = 11;
  in.account = bare;
  in.accounts_in_window = 2;
  in.worker = &w;
  in.running = true;
  in.base = base;
  RowView v;
  ASSERT_NO_THROW(v = row_view(in));
  EXPECT_FALSE(v.active) << "an entry without label and title matched the worker's empty account text";
  EXPECT_EQ(v.values[2], (std::pair<std::string, std::string>{"已发起 0 次", "等待轮换"}));
  // An empty title is the entry's text all the same: it equals the worker's
  // empty account text, so the row is the one being served.
  in.account = {{"hwnd", 11}, {"title", ""}};
  v = row_view(in);
  EXPECT_TRUE(v.active);
  EXPECT_EQ(v.values[2], (std::pair<std::string, std::string>{"● 正在执行", "集结中"}));
}

TEST(BoardViews, BadgesFollowStateThenReason) {
  WorkerView w = worker(11, {acc(11, "A")});
  w.snap.active = true;
  const std::vector<std::pair<std::string, std::string>> states = {
      {"切换到 B (已满)", "切号"}, {"所有号队列已满, 3秒后复查", "等待"}, {"启动中", "启动中"}, {"启动中…x", "运行中"}};
  for (const auto& [s, want] : states) {
    w.snap.state = s;
    EXPECT_EQ(_worker_visual(w, true).first, want) << s;
  }
  EXPECT_EQ(_worker_visual(w, false).first, "已停止");
  w.snap.active = false;
  w.snap.stop_reason = "出错: 全部结束";
  EXPECT_EQ(_worker_visual(w, true), (std::pair<std::string, std::string>{"出错", "DANGER"}));
  w.snap.stop_reason = "全部结束 · x";
  EXPECT_EQ(_worker_visual(w, true).first, "已完成");
}

TEST(BoardViews, StartRequestAndStoredRecord) {
  const Json base = beast_parse_fields(fields());
  const Json a = acc(11, "A"), b = acc(11, "B");
  const std::string pa = titan_muster::profile_key(a);
  const Json profiles = {{pa, {{"level", 3}, {"interval", 99}}}};
  const std::vector<std::pair<WindowRecord, std::vector<Json>>> groups = {{{11, "MuMu-11"}, {a, b}}};
  const std::string kb = titan_runner::TitanRunner::key(b);
  Json r = collect_request(base, profiles, groups, {{11, kb}, {12, titan_runner::TitanRunner::key(a)}}, 4);
  EXPECT_FALSE(r.contains("profiles"));
  EXPECT_EQ(r["level"], 7);
  EXPECT_EQ(r["windows"][0]["accounts"][0]["params"]["level"], 3);
  EXPECT_EQ(r["windows"][0]["accounts"][0]["params"]["interval"], 10.0) << "an override never sets the interval";
  EXPECT_EQ(r["windows"][0]["stopped_keys"], Json::array({kb}));
  EXPECT_EQ(r["windows"][0]["accounts"].size(), 2u);
  auto message = [&](auto groups_, std::set<AccountId> disabled) {
    try {
      collect_request(base, profiles, groups_, disabled, 4);
    } catch (const FieldError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(message(std::vector<std::pair<WindowRecord, std::vector<Json>>>{}, {}),
            "请先点击「选择模拟器窗口」选择窗口（最多 4 个）");
  std::vector<std::pair<WindowRecord, std::vector<Json>>> five;
  for (long long h = 1; h <= 5; ++h) five.push_back({{h, "W"}, {acc(h, "A")}});
  EXPECT_EQ(message(five, {}), "最多同时运行 4 个窗口");
  five.pop_back();
  EXPECT_EQ(message(five, {}), "");
  EXPECT_EQ(message(groups, {{11, titan_runner::TitanRunner::key(a)}, {11, kb}}),
            "所选账号均已单独停止，请先点击「继续」恢复至少一个账号");
  const Json rec = settings_record(r, profiles, {"MuMu-11"});
  EXPECT_EQ(rec["windows"], Json::array({"MuMu-11"}));
  EXPECT_EQ(rec.size(), 9u);
}

}  // namespace
}  // namespace titan_board
