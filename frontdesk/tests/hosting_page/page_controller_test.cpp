// The page's operations on the controller, without widgets.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <thread>

#include "autopilot/attack_signs.h"
#include "testing/fake_clock.h"
#include "tests/hosting/kernel_rig.h"
#include "tests/hosting_page/fake_page_controller.h"

namespace frontdesk::hosting {
namespace {

constexpr const char* TWO = R"([{"id":"default","name":"默认配置","switches":{"donate":true}},
                                {"id":"preset_3","name":"方案2","switches":{"donate":false,"bank":true}}])";

struct Presets : ::testing::Test {
  fdtest::HeldPage page;
  HostingController& c = page.c;
  const ControllerParts& cp = page.cp;
  int saves = 0;
  void use(const char* list) { c.kernel().presets = fdtest::shared_presets(list, &saves); }
  Json list() { return cp.binding._presets_snapshot(); }
  Json& bindings() { return c.kernel().presets->store.hosting_account_presets; }
};

TEST_F(Presets, TheProposedNameCountsUpPastTheNamesInUse) {
  const std::pair<const char*, const char*> cases[] = {
      {R"([{"id":"default","name":"默认配置"},{"id":"b","name":"方案2"}])", "方案3"},
      {R"([{"id":"default","name":"默认配置"},{"id":"b","name":"方案3"}])", "方案4"},
  };
  for (const auto& [presets, expected] : cases) {
    use(presets);
    EXPECT_EQ(cp.binding._suggest_preset_name("new"), expected) << presets;
    EXPECT_EQ(cp.binding._suggest_preset_name("rename"), "默认配置");
  }
}

TEST_F(Presets, ANewPresetIsACopyOfTheActiveOneUnderAFreeId) {
  use(TWO);
  c.kernel().presets->store.hosting_active_preset = "preset_3";
  const auto n = cp.binding._confirm_preset_edit("new", "  夜间方案  ");
  EXPECT_TRUE(n.changed);
  EXPECT_EQ(n.text, "已新建配置方案：夜间方案");
  ASSERT_EQ(list().size(), 3u);
  const Json made = list()[2];
  EXPECT_EQ(made["id"], "preset_4");
  EXPECT_EQ(made["name"], "夜间方案");
  EXPECT_EQ(made["switches"]["bank"], true);
  EXPECT_EQ(c.kernel().presets->store.hosting_active_preset, "preset_4");
  EXPECT_TRUE(c.host_switch_on("bank"));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(c.log_lines().back(), "已新建配置方案「夜间方案」");
}

TEST_F(Presets, RefusedNamesChangeNothing) {
  use(TWO);
  const Json before = list();
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"new", "   ", "请输入方案名称"},
      {"new", "默认配置", "方案名称已存在，请换一个名称"},
      {"rename", "方案2", "方案名称已存在，请换一个名称"},
  };
  for (const auto& [mode, text, told] : cases) {
    const auto n = cp.binding._confirm_preset_edit(mode, text);
    EXPECT_FALSE(n.changed) << text;
    EXPECT_EQ(n.text, told);
    EXPECT_EQ(n.kind, "warn");
  }
  EXPECT_EQ(list(), before);
  EXPECT_EQ(saves, 0);
  EXPECT_FALSE(cp.binding._confirm_preset_edit("", "随便").changed);
}

TEST_F(Presets, ARenameKeepsTheIdAndCutsLongNames) {
  use(TWO);
  const std::string long_name = "一二三四五六七八九十一二三四五六七八九十多余五个";
  EXPECT_TRUE(cp.binding._confirm_preset_edit("rename", long_name).changed);
  EXPECT_EQ(list()[0]["id"], "default");
  EXPECT_EQ(list()[0]["name"], "一二三四五六七八九十一二三四五六七八九十");
  ASSERT_FALSE(c.log_lines().empty());
  EXPECT_EQ(c.log_lines().back(), "配置方案已改名：「默认配置」→「一二三四五六七八九十一二三四五六七八九十」");
  const std::size_t lines = c.log_lines().size();
  // Its own name again: accepted, saved, not logged.
  const auto n = cp.binding._confirm_preset_edit("rename", "一二三四五六七八九十一二三四五六七八九十");
  EXPECT_TRUE(n.changed);
  EXPECT_EQ(n.text, "已改名为：一二三四五六七八九十一二三四五六七八九十");
  EXPECT_EQ(c.log_lines().size(), lines);
  EXPECT_EQ(saves, 2);
}

TEST_F(Presets, DeletingDropsTheBindingsAndPushesTheFallbackToTheEngines) {
  use(TWO);
  BuiltController built_engine = HostingController::build();
  HostingController& engine = *built_engine.controller;
  const ControllerParts& engine_parts = built_engine.parts;
  engine.kernel().presets = c.kernel().presets;
  AccountEntry acc = fdtest::window_entry(7, "MuMu-1");
  engine.kernel().state().accounts = {acc};
  engine.engine()._activate_account(acc);
  fdtest::borrow(c, {&engine});
  bindings()["slot:MuMu-1"] = "default";
  bindings()["other"] = "preset_3";
  engine_parts.binding._apply_preset_to_host(list()[0]);
  EXPECT_TRUE(engine.host_switch_on("donate"));

  const auto n = cp.binding._delete_active_preset();
  EXPECT_TRUE(n.changed);
  EXPECT_EQ(n.text, "已删除「默认配置」");
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0]["id"], "preset_3");
  EXPECT_EQ(c.kernel().presets->store.hosting_active_preset, "preset_3");
  EXPECT_EQ(bindings(), Json({{"other", "preset_3"}}));
  // The engine's account fell back to the remaining preset and has its options.
  EXPECT_FALSE(engine.host_switch_on("donate"));
  EXPECT_TRUE(engine.host_switch_on("bank"));
  EXPECT_EQ(c.log_lines().back(), "已删除配置方案「默认配置」，原绑定账号已切回「方案2」");
  // The last preset stays.
  const auto refused = cp.binding._delete_active_preset();
  EXPECT_FALSE(refused.changed);
  EXPECT_EQ(refused.text, "至少保留一个配置方案");
}

TEST_F(Presets, TheWorkingCopyIsSavedWithItsDefaults) {
  use(R"([{"id":"default","name":"默认配置"}])");
  c.kernel().presets->store.hosting_presets[0]["switches"]["legacy_key"] = true;
  c.kernel().options.call_troop = "";
  c.kernel().options.train_troops.clear();
  for (const auto& [queues, stored] : {std::pair{0, 1}, {9, 6}, {3, 3}}) {
    c.kernel().options.autojoin_queues = queues;
    const auto saved = cp.binding._save_active_preset_from_ui();
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["autojoin_queues"], stored);
  }
  const Json p = list()[0];
  EXPECT_EQ(p["call_troop"], "盾兵");
  EXPECT_EQ(p["train_troops"], Json::array({"盾兵", "射手", "矛兵"}));
  EXPECT_EQ(p["switches"]["legacy_key"], true);
  EXPECT_EQ(saves, 3);
}

// With presets, turning the intel claim on after it was off reopens the intel
// slot of every account bound to the active preset, the active one and the
// saved ones, and wakes intel where the preset has it on; a second turn on,
// or one where the preset has intel off, wakes nothing.
TEST_F(Presets, TurningTheIntelClaimOnReopensTheSlotOfTheBoundAccounts) {
  use(R"([{"id":"default","name":"默认配置","switches":{"intel":true}}])");
  const AccountEntry a = fdtest::window_entry(7, "MuMu-1");
  const AccountEntry b = fdtest::window_entry(8, "MuMu-2");
  c.kernel().state().accounts = {a, b};
  c.engine()._activate_account(b);
  c.engine()._activate_account(a);
  c.kernel().state().switches["intel"] = true;  // the page shows the preset
  auto mark = [&] {
    for (const AccountEntry* e : {&a, &b}) {
      const auto ctx = c.kernel().stored_context(*e);
      ctx->completed["intel"] = {2025, 69, 1};
      ctx->_retry_at["intel"] = 9e9;
      ctx->_last_run["scan"] = 5;
    }
  };
  auto reopened = [&](const AccountEntry& e) {
    const auto ctx = c.kernel().stored_context(e);
    return !ctx->completed.count("intel") && !ctx->_retry_at.count("intel");
  };
  auto woken = [&](const AccountEntry& e) { return !c.kernel().stored_context(e)->_last_run.count("scan"); };
  mark();
  c.kernel().options.intel_auto_claim = false;
  c._set_intel_auto_claim(true);
  EXPECT_TRUE(reopened(a));
  EXPECT_TRUE(reopened(b));
  EXPECT_TRUE(woken(a));
  EXPECT_TRUE(woken(b));
  mark();
  c._set_intel_auto_claim(true);
  EXPECT_FALSE(reopened(a)) << "on again: nothing reopens";
  EXPECT_FALSE(woken(a));
  c.kernel().presets->store.hosting_presets[0]["switches"]["intel"] = false;
  c.kernel().state().switches["intel"] = false;
  c.kernel().options.intel_auto_claim = false;
  c._set_intel_auto_claim(true);
  EXPECT_TRUE(reopened(a));
  EXPECT_FALSE(woken(a)) << "intel off in the preset: reopened, not woken";
  EXPECT_EQ(c.log_lines().back(), "自动情报：执行后自动一键领取");
}

TEST_F(Presets, SelectingByNameLoadsThePresetAndIgnoresUnknownNames) {
  use(TWO);
  EXPECT_FALSE(cp.binding._select_preset_by_name("没有"));
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(cp.binding._select_preset_by_name("方案2"));
  EXPECT_EQ(c.kernel().presets->store.hosting_active_preset, "preset_3");
  EXPECT_TRUE(c.host_switch_on("bank"));
  EXPECT_EQ(saves, 1);
}

struct Assign : Presets {
  AccountEntry a = fdtest::window_entry(7, "MuMu-1");
  AccountEntry b = fdtest::window_entry(7, "MuMu-1 · 小号");
  void SetUp() override {
    use(TWO);
    b.app_slot = "2";
    b.package = "com.game.b";
    c.kernel().state().accounts = {a, b};
    c.engine()._activate_account(a);
  }
};

// An account with neither a slot nor an identity gets no binding, but the
// choice still saves, pushes, redraws and logs; alone on its window, the
// window's choice does the same.
TEST_F(Assign, AnAccountWithNothingToBindIsStillSavedPushedAndLogged) {
  AccountEntry unnamed;
  unnamed.hwnd = 8;
  unnamed.label = "新账号";
  c.kernel().state().accounts.push_back(unnamed);
  c.engine()._activate_account(unnamed);
  std::uint64_t revision = c.kernel().revision();
  EXPECT_TRUE(cp.binding._assign_account_preset("新账号", "方案2").ok);
  EXPECT_EQ(saves, 1);
  EXPECT_GT(c.kernel().revision(), revision) << "the table is drawn again";
  EXPECT_TRUE(bindings().empty());
  EXPECT_EQ(c.log_lines().back(), "账号「新账号」已改用配置方案「方案2」");
  EXPECT_TRUE(c.host_switch_on("bank")) << "the chosen preset's options are pushed";
  revision = c.kernel().revision();
  EXPECT_TRUE(cp.binding._assign_window_preset(8, "方案2").ok);
  EXPECT_EQ(saves, 2);
  EXPECT_GT(c.kernel().revision(), revision);
  EXPECT_TRUE(bindings().empty());
  EXPECT_EQ(c.log_lines().back(), "窗口「窗口8」下 1 个账号已全部套用方案「方案2」");
}

TEST_F(Assign, AnotherPresetIsBoundSavedPushedAndLogged) {
  EXPECT_FALSE(cp.binding._assign_account_preset("MuMu-1", "默认配置").ok);  // already its preset
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(cp.binding._assign_account_preset("MuMu-1", "方案2").ok);
  EXPECT_EQ(bindings()["slot:MuMu-1"], "preset_3");
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(c.host_switch_on("bank"));
  EXPECT_EQ(c.log_lines().back(), "账号「MuMu-1」已改用配置方案「方案2」");
}

TEST_F(Assign, AWholeWindowIsBoundAndCounted) {
  EXPECT_FALSE(cp.binding._assign_window_preset(7, "整窗套用").ok);
  EXPECT_FALSE(cp.binding._assign_window_preset(99, "方案2").ok);
  EXPECT_TRUE(cp.binding._assign_window_preset(7, "方案2").ok);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(c.log_lines().back(), "窗口「MuMu-1」下 2 个账号已全部套用方案「方案2」");
  EXPECT_EQ(bindings().size(), 2u);
}

// The page looks an account up, binds it and tests its tasks by what the
// engine that hosts it has learnt: a game account id the page does not know yet, or a newer
// one. Without such an engine, the page's own knowledge counts.
TEST_F(Assign, TheHostingEnginesIdDecidesAnAccountsPresetAndItsBinding) {
  BuiltController built_engine = HostingController::build();
  HostingController& engine = *built_engine.controller;
  engine.kernel().presets = c.kernel().presets;
  engine.kernel().state().accounts = {a};
  engine.engine()._activate_account(a);
  auto preset_id = [&] { return cp.binding._preset_for_account(&a)->value("id", std::string()); };
  struct Case {
    const char* page_knows;
    const char* engine_knows;
    const char* bound;  // identity bound to 方案2
    const char* want;
  };
  const Case cases[] = {
      {"", "777", "777", "preset_3"},     // only the engine read the id
      {"555", "777", "777", "preset_3"},  // another game account logged in since
      {"555", "777", "555", "default"},   // the page's stale id is not the account's
      {"555", "555", "555", "preset_3"},
  };
  for (const Case& k : cases) {
    cp.identities.set_entry_role(a, std::nullopt, k.page_knows);
    built_engine.parts.identities.set_entry_role(a, std::nullopt, k.engine_knows);
    bindings() = Json{{k.bound, "preset_3"}};
    // The page's test of a task follows the same preset (方案2 has bank on).
    fdtest::borrow(c, {&engine});
    EXPECT_EQ(preset_id(), k.want) << k.page_knows << " / " << k.engine_knows << " bound " << k.bound;
    EXPECT_EQ(c.task_enabled_for("bank", a), std::string(k.want) == "preset_3")
        << k.page_knows << " / " << k.engine_knows;
    fdtest::borrow(c, {});
    const bool page_bound = std::string(k.page_knows) == k.bound;
    EXPECT_EQ(preset_id(), page_bound ? "preset_3" : "default") << "no engine";
    EXPECT_EQ(c.task_enabled_for("bank", a), page_bound) << "no engine";
  }
  // The choice is bound under the engine's id.
  cp.identities.set_entry_role(a, std::nullopt, "555");
  built_engine.parts.identities.set_entry_role(a, std::nullopt, "777");
  bindings() = Json::object();
  fdtest::borrow(c, {&engine});
  EXPECT_TRUE(cp.binding._assign_account_preset("MuMu-1", "方案2").ok);
  EXPECT_EQ(bindings(), Json({{"slot:MuMu-1", "preset_3"}, {"777", "preset_3"}}));
  bindings() = Json::object();
  EXPECT_TRUE(cp.binding._assign_window_preset(7, "方案2").ok);
  EXPECT_EQ(bindings(),
            Json({{"slot:MuMu-1", "preset_3"}, {"777", "preset_3"}, {"slot:MuMu-1 · 小号@com.game.b", "preset_3"}}));
  fdtest::borrow(c, {});
}

// The page's binding and two engines' bindings, each on a kernel of its own;
// the engines' session stops are the test's, one of them failing.
struct AssignPush : ::testing::Test {
  test::KernelRig page, broken, fine;
  int saves = 0;
  int broken_stops = 0, fine_stops = 0;
  IdentityOutcome page_ids{page.kernel, {}}, broken_ids{broken.kernel, {}}, fine_ids{fine.kernel, {}};
  TaskExceptions page_exceptions{page.kernel, {page_ids, {}, {}}};
  TaskExceptions broken_exceptions{broken.kernel, {broken_ids, {}, {}}};
  TaskExceptions fine_exceptions{fine.kernel, {fine_ids, {}, {}}};
  PresetBinding binding{
      page.kernel,
      {page_ids, page_exceptions, [this] { return page_ids.hosted_entries(); }, [this](bool) { return engines(); }}};
  PresetBinding broken_binding{broken.kernel, {broken_ids, broken_exceptions, {}, {}}};
  PresetBinding fine_binding{fine.kernel, {fine_ids, fine_exceptions, {}, {}}};
  AccountEntry a = fdtest::window_entry(7, "MuMu-1");
  AccountEntry b = fdtest::window_entry(7, "MuMu-1 · 小号");

  std::vector<PresetBinding::Reach> engines() {
    auto no_wake = [](const std::vector<std::string>&) {};
    return {
        {broken.kernel, broken_binding,
         [this] {
           ++broken_stops;
           throw std::runtime_error("会话无法停止");
         },
         no_wake, [] { return std::string("MuMu-1"); }, nullptr},
        {fine.kernel, fine_binding, [this] { ++fine_stops; }, no_wake, [] { return std::string("MuMu-1"); }, nullptr}};
  }
  void SetUp() override {
    page.kernel.presets = fdtest::shared_presets(TWO, &saves);
    b.app_slot = "2";
    b.package = "com.game.b";
    page.host(b);
    page.host(a);
    for (test::KernelRig* e : {&broken, &fine}) {
      e->kernel.presets = page.kernel.presets;
      e->host(a);
    }
    broken_binding._apply_preset_to_host(binding._presets_snapshot()[1]);
    fine_binding._apply_preset_to_host(binding._presets_snapshot()[1]);
  }
};

// Binding to the default preset turns bank off: each engine stops its
// session. The first engine's stop fails: the push ends there and the error
// reaches the menu's handler; the binding is already stored, and the engine
// after it keeps its options.
TEST_F(AssignPush, APushThatFailsOnOneEngineEndsThePushThere) {
  page.kernel.presets->store.hosting_account_presets["slot:MuMu-1"] = "preset_3";
  EXPECT_THROW(binding._assign_account_preset("MuMu-1", "默认配置"), std::runtime_error);
  EXPECT_EQ(broken_stops, 1);
  EXPECT_EQ(fine_stops, 0);
  EXPECT_TRUE(fine.kernel.switch_on("bank"));
  EXPECT_EQ(page.kernel.presets->store.hosting_account_presets["slot:MuMu-1"], "default");
  EXPECT_EQ(std::count_if(page.lines.begin(), page.lines.end(),
                          [](const std::string& l) { return l.find("会话无法停止") != std::string::npos; }),
            0);
}

// ---- shop-buy statistics and saves ------------------------------------------------

struct Shop : ::testing::Test {
  testkit::ScopedTimeZone tz{"UTC"};
  testkit::ScopedFakeClock clock{testkit::local_at(2026, 3, 2, 12, 0)};
  BuiltController built_c = HostingController::build();
  HostingController& c = *built_c.controller;
  const ControllerParts& cp = built_c.parts;
  AccountEntry a = fdtest::window_entry(7, "MuMu-1");
  AccountEntry b = fdtest::window_entry(8, "MuMu-2");
  rota_engine::SlotKey today = rota_engine::RotaEngine::call_day_at(clock->now());
  rota_engine::SlotKey yesterday = rota_engine::RotaEngine::call_day_at(clock->now() - 86400);
  void SetUp() override {
    c.kernel().state().accounts = {a, b};
    c.engine()._activate_account(a);
  }
};

TEST_F(Shop, ARunOnANewDayRestartsTheTodayCounters) {
  c.kernel().active()._shopbuy_stats = {{"day", yesterday}, {"today_teleports", 3}, {"total_teleports", 10}};
  cp.page_options._record_shopbuy_result(Json{{"teleports", 2}}, today);
  EXPECT_EQ(c.kernel().active()._shopbuy_stats["day"], Json(today));
  EXPECT_EQ(c.kernel().active()._shopbuy_stats["today_teleports"], 2);
  EXPECT_EQ(c.kernel().active()._shopbuy_stats["total_teleports"], 12);
  // Nothing bought: no rollover. Negative counts count as 0.
  c.kernel().active()._shopbuy_stats["day"] = yesterday;
  cp.page_options._record_shopbuy_result(Json{{"teleports", 0}}, today);
  EXPECT_EQ(c.kernel().active()._shopbuy_stats["day"], Json(yesterday));
  cp.page_options._record_shopbuy_result(Json{{"teleports", -1}, {"commander_exp", 1}}, yesterday);
  EXPECT_EQ(c.kernel().active()._shopbuy_stats["total_teleports"], 12);
  EXPECT_EQ(c.kernel().active()._shopbuy_stats["total_commander_exp"], 1);
  cp.page_options._record_shopbuy_result(Json("不是记录"));
  // A stored counter is taken as held, a negative one too.
  c.kernel().active()._shopbuy_stats["total_resource_buys"] = -5;
  cp.page_options._record_shopbuy_result(Json{{"resource_buys", 2}}, yesterday);
  EXPECT_EQ(c.kernel().active()._shopbuy_stats["total_resource_buys"], -3);
}

TEST_F(Shop, AReadingShowsTodayOnlyForTodaysRecords) {
  c.kernel().active()._shopbuy_stats = {{"day", yesterday}, {"today_teleports", 3}, {"total_teleports", 10}};
  const Json shown = cp.page_options._current_shopbuy_stats();
  EXPECT_EQ(shown["today_teleports"], 0);
  EXPECT_EQ(shown["total_teleports"], 10);
  EXPECT_EQ(c.kernel().active()._shopbuy_stats["today_teleports"], 3);
  // A stored day compares as whole numbers do: 2025.0 is 2025; a fraction
  // or a text part is another day.
  Json whole_reals = Json::array();
  for (const long long part : today) whole_reals.push_back(static_cast<double>(part));
  Json as_text = Json(today);
  as_text[0] = std::to_string(today[0]);
  for (const auto& [day, shown_today] : std::vector<std::pair<Json, int>>{{whole_reals, 3}, {as_text, 0}}) {
    c.kernel().active()._shopbuy_stats = {{"day", day}, {"today_teleports", 3}, {"total_teleports", 10}};
    EXPECT_EQ(cp.page_options._current_shopbuy_stats()["today_teleports"], shown_today) << day.dump();
  }
  // An empty active record sums the saved accounts.
  c.kernel().active()._shopbuy_stats = Json::object();
  c.engine()._activate_account(b);
  c.kernel().active()._shopbuy_stats = {{"day", today}, {"today_teleports", 1}, {"total_teleports", 4}};
  c.engine()._activate_account(a);
  c.kernel().stored_context(a)->_shopbuy_stats = Json::object();
  const Json sum = cp.page_options._current_shopbuy_stats();
  EXPECT_EQ(sum["day"], Json(today));
  EXPECT_EQ(sum["today_teleports"], 1);
  EXPECT_EQ(sum["total_teleports"], 4);
}

TEST_F(Shop, CountsNearTheLimitOfAHandEditedRecordStayAtTheLimit) {
  constexpr long long top = std::numeric_limits<long long>::max();
  c.kernel().active()._shopbuy_stats = {
      {"day", today}, {"today_teleports", top - 1}, {"total_teleports", top}, {"total_diamonds_spent", top - 2}};
  cp.page_options._record_shopbuy_result(Json{{"teleports", 5}, {"diamonds_spent", top}}, today);
  EXPECT_EQ(c.kernel().active()._shopbuy_stats["today_teleports"], top);
  EXPECT_EQ(c.kernel().active()._shopbuy_stats["total_teleports"], top);
  EXPECT_EQ(c.kernel().active()._shopbuy_stats["total_diamonds_spent"], top);
  // The sum over the saved accounts as well.
  const AccountEntry third = fdtest::window_entry(9, "MuMu-3");
  c.kernel().state().accounts.push_back(third);
  c.kernel().active()._shopbuy_stats = Json::object();
  c.engine()._activate_account(b);
  c.kernel().active()._shopbuy_stats = {{"day", today}, {"today_teleports", top}, {"total_teleports", top}};
  c.engine()._activate_account(third);
  c.kernel().active()._shopbuy_stats = {{"day", today}, {"today_teleports", 3}, {"total_teleports", 4}};
  c.engine()._activate_account(a);
  const Json sum = cp.page_options._current_shopbuy_stats();
  EXPECT_EQ(sum["today_teleports"], top);
  EXPECT_EQ(sum["total_teleports"], top);
}

// A hand-edited count past every integer (digits too many, a number written
// with an exponent) is a count far above the largest, not an unreadable one:
// it stays at the largest count, it does not start again from the run.
TEST_F(Shop, AStoredCountPastEveryIntegerIsTheLargestCount) {
  constexpr long long top = std::numeric_limits<long long>::max();
  c.kernel().active()._shopbuy_stats = {{"day", today},
                                        {"today_teleports", Json::parse("99999999999999999999")},
                                        {"total_teleports", 1e30},
                                        {"total_commander_exp", "99999999999999999999"},
                                        {"total_diamonds_spent", 7}};
  cp.page_options._record_shopbuy_result(Json{{"teleports", 2}, {"commander_exp", 1}, {"diamonds_spent", 3}}, today);
  const Json& s = c.kernel().active()._shopbuy_stats;
  EXPECT_EQ(s["today_teleports"], top);
  EXPECT_EQ(s["total_teleports"], top);
  EXPECT_EQ(s["total_commander_exp"], top);
  EXPECT_EQ(s["total_diamonds_spent"], 10);
  // Read for the page the same way, from a saved account's record.
  c.kernel().active()._shopbuy_stats = Json::object();
  c.engine()._activate_account(b);
  c.kernel().active()._shopbuy_stats = {
      {"day", today}, {"today_teleports", Json::parse("18446744073709551615")}, {"total_teleports", 4}};
  c.engine()._activate_account(a);
  const Json sum = cp.page_options._current_shopbuy_stats();
  EXPECT_EQ(sum["today_teleports"], top);
  EXPECT_EQ(sum["total_teleports"], 4);
}

TEST_F(Shop, AWiderShopBuySettingMakesTheTaskDueOnEveryAccount) {
  int saves = 0;
  c.kernel().presets = fdtest::shared_presets(TWO, &saves);
  c.engine()._activate_account(b);
  c.kernel().active().completed["shopbuy"] = today;
  c.kernel().active()._retry_at["shopbuy"] = 1;
  c.engine()._activate_account(a);
  c.kernel().active().completed["shopbuy"] = today;
  const Json cur = {{"buy_teleport", true}, {"buy_commander_exp", false}, {"diamond_refresh_tier", 100}};
  cp.page_options._on_shopbuy_saved(Json{{"buy_teleport", true}, {"diamond_refresh_tier", 50}}, cur);
  EXPECT_TRUE(c.kernel().stored_context(b)->completed.count("shopbuy"));
  EXPECT_EQ(c.log_lines().back(), "游荡刷高迁设置已保存：刷高迁=开，统帅经验=关，刷新上限=钻石≤50");
  EXPECT_EQ(cp.binding._presets_snapshot()[0]["shopbuy_config"]["diamond_refresh_tier"], 50);
  cp.page_options._on_shopbuy_saved(Json{{"buy_teleport", true}, {"diamond_refresh_tier", 200}}, cur);
  EXPECT_FALSE(c.kernel().stored_context(a)->completed.count("shopbuy"));
  EXPECT_FALSE(c.kernel().stored_context(b)->completed.count("shopbuy"));
  EXPECT_FALSE(c.kernel().stored_context(b)->_retry_at.count("shopbuy"));
  EXPECT_EQ(saves, 2);
}

// A purchase switched on makes the task due again; one switched off, or
// nothing changed, leaves the day's marks. Tier 0 is said as 仅免费.
TEST_F(Shop, APurchaseSwitchedOnMakesTheTaskDueAndOneSwitchedOffDoesNot) {
  int saves = 0;
  c.kernel().presets = fdtest::shared_presets(TWO, &saves);
  struct Case {
    const char* name;
    Json cur, next;
    bool cleared;
  };
  const Json none = {{"buy_teleport", false}, {"buy_commander_exp", false}, {"diamond_refresh_tier", 0}};
  const Case cases[] = {
      {"teleport on", none, {{"buy_teleport", true}, {"buy_commander_exp", false}, {"diamond_refresh_tier", 0}}, true},
      {"exp on", none, {{"buy_teleport", false}, {"buy_commander_exp", true}, {"diamond_refresh_tier", 0}}, true},
      {"teleport off",
       {{"buy_teleport", true}, {"buy_commander_exp", false}, {"diamond_refresh_tier", 0}},
       none,
       false},
      {"exp off", {{"buy_teleport", false}, {"buy_commander_exp", true}, {"diamond_refresh_tier", 0}}, none, false},
      {"unchanged", none, none, false},
  };
  for (const Case& k : cases) {
    c.kernel().active().completed["shopbuy"] = today;
    c.kernel().active()._retry_at["shopbuy"] = 1;
    cp.page_options._on_shopbuy_saved(k.next, k.cur);
    EXPECT_EQ(!c.kernel().active().completed.count("shopbuy"), k.cleared) << k.name;
    EXPECT_EQ(!c.kernel().active()._retry_at.count("shopbuy"), k.cleared) << k.name;
  }
  EXPECT_EQ(c.log_lines().back(), "游荡刷高迁设置已保存：刷高迁=关，统帅经验=关，刷新上限=仅免费");
}

TEST_F(Shop, TheAutoJoinCountIsSavedClampedAndFreesMining) {
  int saves = 0;
  c.kernel().presets = fdtest::shared_presets(TWO, &saves);
  c.kernel().active()._retry_at["mining"] = 1;
  EXPECT_EQ(cp.page_options._save_autojoin_queues("6队"), 6);
  EXPECT_EQ(c.kernel().options.autojoin_queues, 6);
  EXPECT_EQ(c.kernel().presets->store.autojoin_queues, 6);
  EXPECT_EQ(cp.binding._presets_snapshot()[0]["autojoin_queues"], 6);
  EXPECT_FALSE(c.kernel().active()._retry_at.count("mining"));
  EXPECT_EQ(c.log_lines().back(), "自动加入集结设置已保存：最多 6 队");
  EXPECT_EQ(cp.page_options._save_autojoin_queues(" 9队 "), 6);
  EXPECT_EQ(cp.page_options._save_autojoin_queues("99999999999999999999队"), 6);
  EXPECT_EQ(cp.page_options._save_autojoin_queues("-99999999999999999999队"), 1);
  EXPECT_EQ(cp.page_options._save_autojoin_queues("0队"), 1);
  EXPECT_EQ(cp.page_options._save_autojoin_queues(""), 1);
  EXPECT_THROW(cp.page_options._save_autojoin_queues("几队"), std::invalid_argument);
  EXPECT_EQ(c.kernel().options.autojoin_queues, 1);
}

TEST_F(Shop, MarkerResetsAreSafeAgainstASessionThread) {
  int saves = 0;
  c.kernel().presets = fdtest::shared_presets(TWO, &saves);
  std::atomic<bool> stop{false};
  std::thread session([&] {
    for (int i = 0; !stop; ++i) {
      std::lock_guard guard(c.kernel().lock());
      c.kernel().active()._retry_at["task" + std::to_string(i % 50)] = i;
      c.kernel().active()._retry_at["shopbuy"] = i;
    }
  });
  const Json narrow = {{"buy_teleport", false}};
  for (int i = 0; i < 200; ++i) cp.page_options._on_shopbuy_saved(Json{{"buy_teleport", true}}, narrow);
  stop = true;
  session.join();
  SUCCEED();
}

TEST(SwitchNotes, EachLinkedTaskSummarisesItsSetting) {
  BuiltController built_c = HostingController::build();
  HostingController& c = *built_c.controller;
  const ControllerParts& cp = built_c.parts;
  auto note = [&](const char* key) { return cp.page_options._switch_note(key); };
  const std::pair<int, const char*> queues[] = {
      {0, "预留 1 队"}, {9, "预留 6 队 · 不挖矿"}, {6, "预留 6 队 · 不挖矿"}, {5, "预留 5 队"}};
  for (const auto& [n, text] : queues) {
    c.kernel().options.autojoin_queues = n;
    EXPECT_EQ(note("autojoin"), text) << n;
  }
  c.kernel().options.call_troop = "射手";
  EXPECT_EQ(note("call"), "兵种：弓兵");
  c.kernel().options.call_troop = "矛兵";
  EXPECT_EQ(note("call"), "兵种：矛兵");
  c.kernel().options.train_troops = {"矛兵", "射手", "盾兵"};
  EXPECT_EQ(note("train"), "兵种：盾兵、弓兵、矛兵");
  c.kernel().options.train_troops.clear();
  EXPECT_EQ(note("train"), "兵种：");
  EXPECT_EQ(note("intel"), "自动领取");
  c.kernel().options.intel_auto_claim = false;
  EXPECT_EQ(note("intel"), "不领取（仅执行）");
  EXPECT_EQ(note("mining"), "沿用挖矿模式的设置");
  EXPECT_EQ(note("donate"), "");
  EXPECT_EQ(note("shopbuy"), "高迁 · 仅免费");
  c.kernel().options.shopbuy_config = {
      {"buy_teleport", true}, {"buy_commander_exp", true}, {"diamond_refresh_tier", 100}};
  EXPECT_EQ(note("shopbuy"), "高迁+统帅 · ≤100钻");
  EXPECT_EQ(note("bear"), "");
  cp.page_options.bear_note = [] { return std::string("20:00 起 · 30 分钟"); };
  EXPECT_EQ(note("bear"), "20:00 起 · 30 分钟");
}

// The daily beast: the shared rally settings without an account, and how
// many accounts carry their own.
TEST(SwitchNotes, TheDailyBeastNoteIsTheSharedRallySetting) {
  BuiltController built_c = HostingController::build();
  HostingController& c = *built_c.controller;
  const ControllerParts& cp = built_c.parts;
  auto note = [&] { return cp.page_options._switch_note("beast"); };
  EXPECT_EQ(note(), "8级 · 3分钟 · 默认编队") << "no settings: the defaults";
  Json stored = Json::object();
  c.services.setting = [&stored](std::string_view key) { return key == "beast_settings" ? stored : Json(); };
  EXPECT_EQ(note(), "8级 · 3分钟 · 默认编队");
  stored = {{"level", 6}, {"fallback", Json::array({5, 4})}, {"minutes", 5}, {"shield", true}, {"max_launch", 4}};
  EXPECT_EQ(note(), "6级(备选5/4) · 5分钟 · 单盾兵 · 上限4次");
  stored["profiles"] = {{"MuMu-1", {{"level", 7}}}, {"MuMu-2@com.gof", {{"minutes", 10}}}};
  EXPECT_EQ(note(), "6级(备选5/4) · 5分钟 · 单盾兵 · 上限4次 · 2个号单独设置")
      << "an account's own level is not the note";
  stored = Json::array();
  EXPECT_EQ(note(), "8级 · 3分钟 · 默认编队") << "a stored value of the wrong kind: the defaults";
}

TEST(ShieldToggle, TickingStartsTheGuardOfEveryHostThatIsOn) {
  fdtest::HeldPage page;
  HostingController& c = page.c;
  BuiltController built_on = HostingController::build(), built_off = HostingController::build();
  HostingController &on = *built_on.controller, &off = *built_off.controller;
  fdtest::PageCalls calls_c{page.built}, calls_on{built_on}, calls_off{built_off};
  fdtest::set_enabled(on, true);
  fdtest::borrow(c, {&on, &off});
  c._on_shield_toggle(false);
  EXPECT_EQ(calls_on.guard_starts, 0);
  c._on_shield_toggle(true);
  EXPECT_EQ(calls_c.guard_starts, 0);
  EXPECT_EQ(calls_on.guard_starts, 1);
  EXPECT_EQ(calls_off.guard_starts, 0);
  fdtest::set_enabled(c, true);
  // Protection on, with none of its pictures shipped here.
  c.seams.shield_settings = [] { return shield_settings_record(Json{{"enabled", true}}); };
  ASSERT_FALSE(std::filesystem::exists(autopilot::detail::shield_assets_dir() / autopilot::TOWER_ICON));
  const std::size_t lines = page.cp.journal.log_lines().size();
  c._on_shield_toggle(true);
  EXPECT_EQ(calls_c.guard_starts, 1);
  // The toggle itself writes no hosting line, the pictures missing or not.
  EXPECT_EQ(page.cp.journal.log_lines().size(), lines);
}

TEST(AcademyExchange, AFlipWithoutPresetsPushesTheEngineOptions) {
  fdtest::HeldPage page;
  HostingController& c = page.c;
  const ControllerParts& cp = page.cp;
  BuiltController built_engine = HostingController::build();
  HostingController& engine = *built_engine.controller;
  c.kernel().options.academy_exchange = engine.kernel().options.academy_exchange = false;
  fdtest::borrow(c, {&engine});
  cp.page_options._flip_academy_exchange();
  EXPECT_TRUE(c.kernel().options.academy_exchange);
  EXPECT_TRUE(engine.kernel().options.academy_exchange) << "the engine has the page's options now";
  EXPECT_EQ(c.log_lines().back(), "战争学院钢材兑换：已开启");
}

}  // namespace
}  // namespace frontdesk::hosting
