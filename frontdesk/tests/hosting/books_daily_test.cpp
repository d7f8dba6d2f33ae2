#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "../runtime/sandbox.h"
#include "autopilot/roles.h"
#include "books_fixture.h"
#include "tests/look/manual_scheduler.h"

namespace frontdesk::hosting::test {
namespace {

ProfileRecord profile(const std::string& account) {
  ProfileRecord p;
  p.name = "阿青";
  p.kingdom = "812";
  p.account = account;
  return p;
}

RoleRecord role(const std::string& name, const std::string& kingdom, const std::string& power = "",
                std::optional<bool> selected = std::nullopt) {
  RoleRecord r;
  r.name = name;
  r.kingdom = kingdom;
  if (!power.empty()) r.power = power;
  r.selected = selected;
  return r;
}

struct DailyTest : BooksTest {
  frontdesk::test::Sandbox box;
  Json file() { return read_daily_state(); }
};

TEST_F(DailyTest, RecordKeysPreferTheGameAccountId) {
  AccountEntry emu = window(21, "Emu-2");
  EXPECT_EQ(c.daily._daily_state_key(&emu), "title:Emu-2|:");
  c.identities.set_entry_role(emu, role("[ABC] Nord 7", "85"));
  EXPECT_EQ(c.daily._daily_state_key(&emu), "title:Emu-2|85:Nord7");
  EXPECT_EQ(c.daily._daily_state_key(&emu, "777"), "id:777");
  c.identities.set_entry_role(emu, role("[ABC] Nord 7", "85"), "777");
  EXPECT_EQ(c.daily._daily_state_key(&emu), "id:777");
}

TEST_F(DailyTest, WhatWasDoneTodaySurvivesARestart) {
  c.identities.set_entry_role(acc, std::nullopt, "777");
  auto& x = c.ctx();
  x.completed["call"] = c.engine()._call_day(std::nullopt);
  x.completed["intel"] = c.engine()._intel_refresh_slot(std::nullopt);
  x.completed["lab"] = rota_engine::SlotKey{2025, 68};  // yesterday
  x._daily_done_until = now() + 3600;
  x._retry_at = {{"arena", now() + 600}, {"beast", now() - 1}, {"intel", now() + 900}};
  x._gift_next = now() + 100;
  x._donate_tech = Json{{"name", "攻击"}, {"tab", 1}};
  x._shopbuy_stats = Json{{"day", {2025, 68}}, {"today_teleports", 3}, {"total_teleports", 9}};
  c._persist_daily_state();

  const Json rec = file()["id:777"];
  EXPECT_EQ(rec.begin().key(), "fields");
  EXPECT_EQ(rec["fields"].size(), 12u);
  EXPECT_EQ(rec["retry"], (Json{{"arena", now() + 600}}));
  EXPECT_EQ(rec["label"], "青龙");
  EXPECT_EQ(rec["gifts"], now() + 100);

  Books again;
  again.host_enabled = true;
  again.host(acc);
  again.intake.on_profile(profile("777"));
  const auto& y = again.ctx();
  EXPECT_EQ(y.completed_in("call"), c.engine()._call_day(std::nullopt));
  EXPECT_EQ(y.completed_in("intel"), c.engine()._intel_refresh_slot(std::nullopt));
  EXPECT_FALSE(y.completed_in("lab"));
  EXPECT_EQ(y._retry_at.at("arena"), now() + 600);
  EXPECT_FALSE(y._retry_at.count("intel"));
  EXPECT_EQ(y._gift_next, now() + 100);
  EXPECT_EQ(y._donate_tech["name"], "攻击");
  EXPECT_EQ(y._shopbuy_stats["today_teleports"], 0);
  EXPECT_EQ(y._shopbuy_stats["total_teleports"], 9);
  EXPECT_TRUE(again.logged(
      "已读取上次记录：今天/本周期已完成「战火的呼唤、自动情报、每日奖励、竞技场、统帅礼包」，这次不再重复检查"));
  again.ctx().completed.erase("call");
  again.intake.on_profile(profile("777"));
  EXPECT_FALSE(again.ctx().completed_in("call")) << "one restore per entry";
}

// A file the program wrote before is read and written back byte for byte:
// every done mark, retry time and memory goes back where it was found.
TEST_F(DailyTest, AnExistingFileIsWrittenBackUnchanged) {
  const double t = now();
  const Json day = c.engine()._call_day(t);
  auto record = [&](const std::string& label) {
    return Json{{"fields",
                 {{"_call_completed_day", day},
                  {"_shop_completed_day", day},
                  {"_shopbuy_completed_day", nullptr},
                  {"_lab_completed_day", day},
                  {"_academy_completed_day", day},
                  {"_beast_completed_day", day},
                  {"_autojoin_completed_day", day},
                  {"_feast_completed_slot", c.engine()._feast_active_slot(t)},
                  {"_intel_completed_slot", c.engine()._intel_refresh_slot(t)},
                  {"_journey_completed_slot", c.engine()._journey_refresh_slot(t)},
                  {"_explore_claimed_at", t - 60.5},
                  {"_daily_done_until", t + 3600}}},
                {"retry", {{"arena", t + 600}, {"beast", t + 1200}}},
                {"saved_at", t},
                {"label", label},
                {"gifts", t + 100},
                {"donate_tech", {{"name", "攻击"}, {"tab", 1}}},
                {"shopbuy_stats", {{"day", day}, {"today_teleports", 2}, {"total_teleports", 9}}}};
  };
  Json data = Json::object();
  data["title:MuMu-1|:"] = record("MuMu-1");
  data["id:777"] = record("青龙");
  {
    std::lock_guard lock(daily_state_lock());
    _save_daily_state(data);
  }
  auto bytes = [] {
    std::ifstream in(daily_state_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  ASSERT_FALSE(before.empty());

  c.identities.set_entry_role(acc, std::nullopt, "777");
  c.host_enabled = true;
  c.intake.on_profile(profile("777"));
  ASSERT_TRUE(c.logged("已读取上次记录"));
  c._persist_daily_state();
  EXPECT_EQ(bytes(), before);
}

// Reinstalled entries get fresh contexts: they restore again, and the next
// save keeps the day's marks instead of writing the empty contexts over them.
TEST_F(DailyTest, ReinstalledEntriesRestoreAgainBeforeTheyAreSaved) {
  c.identities.set_entry_role(acc, std::nullopt, "777");
  c.ctx().completed["call"] = c.engine()._call_day(std::nullopt);
  c._persist_daily_state();
  c.host_enabled = true;
  c.intake.on_profile(profile("777"));  // the first restore of this entry

  c.install_entries({HostedEntry{acc, std::nullopt, "777"}});
  ASSERT_FALSE(c.ctx().completed_in("call")) << "a fresh context";
  c.intake.on_profile(profile("777"));
  EXPECT_EQ(c.ctx().completed_in("call"), c.engine()._call_day(std::nullopt));
  c._persist_daily_state();
  EXPECT_EQ(file()["id:777"]["fields"]["_call_completed_day"], Json(c.engine()._call_day(std::nullopt)));
}

// A run that ends before the account was identified (its scan failed before
// the profile) has nothing to save: the day's marks on file stay, while the
// file is rewritten as any save rewrites it (old records go). Where nothing
// stands under the account's key, its empty record is written.
TEST_F(DailyTest, ASaveBeforeTheFirstIdentificationKeepsTheRecordOnFile) {
  c.identities.set_entry_role(acc, std::nullopt, "777");
  c.ctx().completed["call"] = c.engine()._call_day(std::nullopt);
  c._persist_daily_state();
  ASSERT_EQ(file()["id:777"]["fields"]["_call_completed_day"], Json(c.engine()._call_day(std::nullopt)));
  {
    Json data = file();
    data["old"] = Json{{"saved_at", now() - 259200}};
    std::lock_guard lock(daily_state_lock());
    _save_daily_state(data);
  }

  Books again;
  again.host_enabled = true;
  again.host(acc);
  again.identities.set_entry_role(acc, std::nullopt, "777");
  again._persist_daily_state();
  EXPECT_EQ(file()["id:777"]["fields"]["_call_completed_day"], Json(c.engine()._call_day(std::nullopt)))
      << "the empty context of an account not yet read back is not saved over its record";
  EXPECT_FALSE(file().contains("old")) << "the file is rewritten all the same";
  again.intake.on_profile(profile("777"));
  EXPECT_EQ(again.ctx().completed_in("call"), c.engine()._call_day(std::nullopt));

  Books unknown;
  AccountEntry emu = window(21, "Emu-2");
  unknown.host(emu);
  unknown._persist_daily_state();
  ASSERT_TRUE(file().contains("title:Emu-2|:")) << file().dump();
  EXPECT_TRUE(file()["title:Emu-2|:"]["retry"].empty());
  // Once identified, the account's record is written even with nothing in it.
  unknown.host_enabled = true;
  unknown.intake.on_profile(profile("778"));
  unknown._persist_daily_state();
  EXPECT_TRUE(file().contains("id:778")) << file().dump();
  // A record with something in it replaces the one on file, read back or not.
  Books done;
  done.host(acc);
  done.identities.set_entry_role(acc, std::nullopt, "777");
  done.ctx().completed["lab"] = c.engine()._call_day(std::nullopt);
  done._persist_daily_state();
  EXPECT_TRUE(file()["id:777"]["fields"]["_call_completed_day"].is_null());
  EXPECT_EQ(file()["id:777"]["fields"]["_lab_completed_day"], Json(c.engine()._call_day(std::nullopt)));
}

TEST_F(DailyTest, EveryStartOfAnEngineRestoresOnceMore) {
  c.shield["enabled"] = false;
  c.identities.set_entry_role(acc, std::nullopt, "777");
  c.ctx().completed["call"] = c.engine()._call_day(std::nullopt);
  c._persist_daily_state();
  c._solo = true;
  for (int start = 1; start <= 2; ++start) {
    c._toggle_hosting();
    ASSERT_TRUE(c.host_enabled) << start;
    c.intake.on_profile(profile("777"));
    c.intake.on_profile(profile("777"));
    EXPECT_EQ(c.count_logged("已读取上次记录"), start);
    c._toggle_hosting();
    ASSERT_FALSE(c.host_enabled) << start;
  }
}

// A record written under the title before the id was known is read back
// when the id has none of its own; the id's own record wins.
TEST_F(DailyTest, WithAKnownIdTheTitleRecordIsReadWhenTheIdHasNone) {
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "the id has its own record" : "only the title record");
    Json data = Json::object();
    data["title:MuMu-1|:"] = Json{{"fields", {{"_call_completed_day", c.engine()._call_day(std::nullopt)}}},
                                  {"retry", Json::object()},
                                  {"saved_at", now()}};
    if (own)
      data["id:888"] = Json{{"fields", {{"_lab_completed_day", c.engine()._call_day(std::nullopt)}}},
                            {"retry", Json::object()},
                            {"saved_at", now()}};
    {
      std::lock_guard lock(daily_state_lock());
      _save_daily_state(data);
    }
    c.identities.forget_daily_restored(acc);
    c.ctx().completed.clear();
    c.host_enabled = true;
    c.intake.on_profile(profile("888"));
    EXPECT_EQ(c.ctx().completed_in("call").has_value(), !own);
    EXPECT_EQ(c.ctx().completed_in("lab").has_value(), own);
    EXPECT_TRUE(c.logged("已读取上次记录"));
  }
}

TEST_F(DailyTest, OldRecordsAreDroppedWhenTheFileIsRewritten) {
  Json data = Json::object();
  data["old"] = Json{{"saved_at", now() - 259200}};
  data["young"] = Json{{"saved_at", now() - 259199}};
  data["future"] = Json{{"saved_at", now() + 500}};
  data["bare"] = Json{{"fields", Json::object()}};
  data["null"] = nullptr;
  {
    std::lock_guard lock(daily_state_lock());
    _save_daily_state(data);
  }
  // Something done today, so the account has a record to write.
  c.ctx().completed["call"] = c.engine()._call_day(std::nullopt);
  c._persist_daily_state();
  Json after = file();
  std::vector<std::string> keys;
  for (auto it = after.begin(); it != after.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"young", "future", "title:MuMu-1|:"}));
}

TEST_F(DailyTest, TwoEnginesWritingAtOnceKeepEachOthersRecords) {
  Books other;
  other.host(window(12, "MuMu-2"));
  c.ctx().completed["call"] = c.engine()._call_day(std::nullopt);
  other.ctx().completed["call"] = c.engine()._call_day(std::nullopt);
  std::thread a([&] {
    for (int i = 0; i < 15; ++i) c._persist_daily_state();
  });
  std::thread b([&] {
    for (int i = 0; i < 15; ++i) other._persist_daily_state();
  });
  a.join();
  b.join();
  const Json data = file();
  EXPECT_TRUE(data.contains("title:MuMu-1|:"));
  EXPECT_TRUE(data.contains("title:MuMu-2|:"));
}

TEST_F(DailyTest, ARestoreKeepsLaterValuesAlreadyHeld) {
  Json data = Json::object();
  data["id:5"] = Json{{"fields", {{"_explore_claimed_at", now() - 50}, {"_daily_done_until", now()}}},
                      {"retry", {{"beast", now() + 100}, {"bank", now()}}},
                      {"saved_at", now()}};
  {
    std::lock_guard lock(daily_state_lock());
    _save_daily_state(data);
  }
  c.ctx()._explore_claimed_at = now() - 10;
  c.ctx()._retry_at["beast"] = now() + 900;
  c.host_enabled = true;
  c.intake.on_profile(profile("5"));
  EXPECT_EQ(c.ctx()._explore_claimed_at, now() - 10);
  EXPECT_EQ(c.ctx()._daily_done_until, 0);
  EXPECT_EQ(c.ctx()._retry_at["beast"], now() + 900);
  EXPECT_FALSE(c.ctx()._retry_at.count("bank"));
  EXPECT_TRUE(c.logged("已完成「每日巨兽」"));
}

// Stored keys compare as the language compares them: true and false are 1
// and 0 and 2025.0 is 2025; a text or a fraction never equals a key. A
// stored time of true is the time 1.
TEST_F(DailyTest, StoredKeysReadTrueAndFalseAsOneAndZeroAndWholeRealsAsWholeNumbers) {
  const double t = now();
  const rota_engine::SlotKey day = c.engine()._call_day(t);
  const rota_engine::SlotKey intel = c.engine()._intel_refresh_slot(t);
  const rota_engine::SlotKey journey = c.engine()._journey_refresh_slot(t);
  ASSERT_EQ(intel.size(), 3u);
  // The intel slot's last part is 0, 1 or 2: stored as false, true or 2.0.
  Json intel_stored = Json(intel);
  intel_stored[2] = intel[2] == 2 ? Json(2.0) : Json(intel[2] == 1);
  Json lab_text = Json(day);
  lab_text[1] = std::to_string(day[1]);
  Json shop_fraction = Json(day);
  shop_fraction[1] = static_cast<double>(day[1]) + 0.5;
  Json journey_shifted = Json(journey);
  journey_shifted[0] = true;
  Json data = Json::object();
  data["id:9"] = Json{{"fields",
                       {{"_call_completed_day", {static_cast<double>(day[0]), static_cast<double>(day[1])}},
                        {"_intel_completed_slot", intel_stored},
                        {"_lab_completed_day", lab_text},
                        {"_shop_completed_day", shop_fraction},
                        {"_journey_completed_slot", journey_shifted},
                        {"_explore_claimed_at", true}}},
                      {"retry", Json::object()},
                      {"saved_at", t},
                      {"shopbuy_stats",
                       {{"day", {static_cast<double>(day[0]), static_cast<double>(day[1])}},
                        {"today_teleports", 2},
                        {"total_teleports", 5}}}};
  {
    std::lock_guard lock(daily_state_lock());
    _save_daily_state(data);
  }
  c.host_enabled = true;
  c.intake.on_profile(profile("9"));
  const auto& x = c.ctx();
  EXPECT_EQ(x.completed_in("call"), day);
  EXPECT_EQ(x.completed_in("intel"), intel);
  EXPECT_FALSE(x.completed_in("lab"));
  EXPECT_FALSE(x.completed_in("shop"));
  EXPECT_FALSE(x.completed_in("journey"));
  EXPECT_EQ(x._explore_claimed_at, 1.0);
  EXPECT_EQ(x._shopbuy_stats["today_teleports"], 2) << "the same day keeps its counts";
  EXPECT_TRUE(c.logged("已读取上次记录：今天/本周期已完成「战火的呼唤、自动情报」，这次不再重复检查"));
}

// ---- donation memory ----

TEST_F(DailyTest, TheDonationChoiceIsKeptPerAccountInTheSettings) {
  auto memory = std::make_shared<DailyStateStore::DonateMemory>();
  int saves = 0;
  memory->save_settings = [&] { ++saves; };
  memory->hosting_donate_tech = Json{{"title:MuMu-1|:", {{"name", "建造"}}}};
  c.daily.donate_memory = memory;
  c.identities.set_entry_role(acc, std::nullopt, "42");
  Json got = c.daily._get_persisted_donate_tech();
  EXPECT_EQ(got["name"], "建造");
  EXPECT_EQ(c.ctx()._donate_tech["name"], "建造");
  got["name"] = "改了";
  EXPECT_EQ(c.daily._get_persisted_donate_tech()["name"], "建造");
  c.daily._set_persisted_donate_tech(Json{{"name", "建造"}});
  EXPECT_EQ(saves, 1) << "first stored under the id key";
  c.daily._set_persisted_donate_tech(Json{{"name", "建造"}});
  EXPECT_EQ(saves, 1);
  c.daily._set_persisted_donate_tech(Json::object());
  EXPECT_EQ(saves, 2);
  EXPECT_FALSE(memory->hosting_donate_tech.contains("id:42"));
  c.daily._set_persisted_donate_tech(Json::object());
  EXPECT_EQ(saves, 2);
}

// ---- role lists ----

TEST(MergeRoleLists, TicksSurviveAndUnseenUntickedRolesGo) {
  EXPECT_TRUE(merge_role_lists({}, {}).empty());
  auto fresh = merge_role_lists({}, {role("Frost", "812", "", true)});
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_FALSE(fresh[0].selected);

  RoleRecord saved = role("[ABC]Frost", "812", "", true);
  saved.exception_key = "role:812:Frost";
  const auto merged =
      merge_role_lists({saved, role("Gone", "812", "", false), role("Kept", "813", "", true)}, {role("Frost", "")});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].selected, true);
  EXPECT_EQ(merged[0].exception_key, "role:812:Frost");
  EXPECT_EQ(merged[1].name, "Kept");
  EXPECT_EQ(merged[1].current, false);
}

TEST(MergeRoleLists, ARenamedRoleIsFoundByItsPowerInItsKingdom) {
  const auto merged = merge_role_lists({role("Aster", "812", "23,450,000", true)}, {role("Boreal", "812", "2400万")});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].selected, true);
  EXPECT_EQ(merged[0].power, "23,450,000");
  const auto unread = merge_role_lists({role("Aster", "812", "23,450,000", true)}, {role("Boreal", "", "2400万")});
  EXPECT_EQ(unread.size(), 2u);
}

TEST(MergeRoleLists, AnotherAccountIdNeverMatches) {
  RoleRecord saved = role("Frost", "812", "", true);
  saved.account = "1";
  RoleRecord seen = role("Frost", "812");
  seen.account = "2";
  const auto merged = merge_role_lists({saved}, {seen});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_FALSE(merged[0].selected);
}

// Of old roles of the scanned name, a ticked one goes before one with an ID,
// that before one with a kingdom, else the earliest; every one of them is
// used up, so none is kept beside it.
TEST(MergeRoleLists, TheExactNameTakesTheBestOldRoleAndUsesUpTheOthers) {
  RoleRecord id_only = role("Frost", "813");
  id_only.account = "9";
  RoleRecord id_unticked = role("Frost", "812", "", false);
  id_unticked.account = "9";
  RoleRecord first_of_two = role("Frost", "812", "", true);
  first_of_two.account = "1";
  RoleRecord second_of_two = role("Frost", "813", "", true);
  second_of_two.account = "2";
  struct Case {
    const char* what;
    RoleList old;
    std::string kingdom, account;
    bool selected;
  } cases[] = {
      {"ticked before the earlier", {role("Frost", "812", "", false), role("Frost", "813", "", true)}, "813", "", true},
      {"an ID before the earlier", {role("Frost", "812"), id_only}, "813", "9", false},
      {"a kingdom before none", {role("Frost", ""), role("Frost", "815")}, "815", "", false},
      {"the earliest on a tie", {role("Frost", "812", "", true), role("Frost", "813", "", true)}, "812", "", true},
      {"ticked before an ID", {id_unticked, role("Frost", "813", "", true)}, "813", "", true},
      {"the earliest of two IDs, the other used up", {first_of_two, second_of_two}, "812", "1", true},
  };
  for (const Case& c : cases) {
    const auto merged = merge_role_lists(c.old, {role("Frost", "")});
    ASSERT_EQ(merged.size(), 1u) << c.what << ": the other old roles of the name are used up";
    EXPECT_EQ(merged[0].exception_key, "role:" + c.kingdom + ":Frost") << c.what;
    EXPECT_EQ(merged[0].account.value_or(""), c.account) << c.what;
    EXPECT_EQ(merged[0].selected.value_or(false), c.selected) << c.what;
  }
}

// A scanned name that two old roles match loosely matches neither, and the
// power is not asked then: the scanned role comes new, both ticked old roles
// are kept beside it.
TEST(MergeRoleLists, ANameThatFitsTwoOldRolesMatchesNoneAndAsksNoPower) {
  const auto merged =
      merge_role_lists({role("AlphaOne", "812", "1000万", true), role("AlphaTwo", "812", "5000万", true)},
                       {role("Alpha", "812", "1100万")});
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].name, "Alpha");
  EXPECT_FALSE(merged[0].selected.has_value());
  EXPECT_EQ(merged[1].name, "AlphaOne");
  EXPECT_EQ(merged[1].current, false);
  EXPECT_EQ(merged[2].name, "AlphaTwo");
  // With one loose match it is that role.
  const auto one = merge_role_lists({role("AlphaOne", "812", "1000万", true)}, {role("Alpha", "812", "1100万")});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].selected, true);
}

// The online role of a scan gets the entry's account ID when exactly one
// online role fits the profile; with two, or without an ID, none does.
TEST_F(DailyTest, TheOneOnlineRoleOfTheProfileTakesTheEntrysAccountId) {
  auto shared = std::make_shared<SharedPresets>();
  c.presets = shared;
  auto online = [](const std::string& name) {
    RoleRecord r = role(name, "812");
    r.current = true;
    return r;
  };
  ProfileRecord shown;
  shown.name = "甲";
  shown.kingdom = "812";
  auto accounts = [&] {
    std::vector<std::string> out;
    for (const auto& r : shared->hosting_roles["MuMu-1"]["roles"])
      out.push_back(r.contains("account") && r["account"].is_string() ? r["account"].get<std::string>() : "");
    return out;
  };
  c._on_roles_found(acc, {online("甲"), role("乙", "812")}, shown);
  EXPECT_EQ(accounts(), (std::vector<std::string>{"", ""})) << "no ID known for the entry";
  c.identities.set_entry_role(acc, std::nullopt, "555");
  shared->hosting_roles = Json::object();
  c._on_roles_found(acc, {online("甲"), role("乙", "812")}, shown);
  EXPECT_EQ(accounts(), (std::vector<std::string>{"555", ""}));
  shared->hosting_roles = Json::object();
  c._on_roles_found(acc, {online("甲"), online("甲甲")}, shown);
  EXPECT_EQ(accounts(), (std::vector<std::string>{"", ""})) << "two online roles fit: none takes it";
}

// An entry of a package whose list was saved only under its per-app key
// reads its old list there and writes both keys.
TEST_F(DailyTest, AListSavedOnlyUnderThePackageKeyIsReadThereAndBothKeysAreWritten) {
  auto shared = std::make_shared<SharedPresets>();
  c.presets = shared;
  AccountEntry app = acc;
  app.package = "com.game.a";
  Json roles = Json::array();
  roles.push_back(autopilot::role_json(role("甲", "812", "", true)));
  roles.push_back(autopilot::role_json(role("乙", "812", "", true)));
  shared->hosting_roles = Json{{"MuMu-1@com.game.a", {{"roles", roles}, {"note", "x"}}}};
  c._on_roles_found(app, {role("甲", "812")});
  ASSERT_TRUE(shared->hosting_roles.contains("MuMu-1"));
  const Json& list = shared->hosting_roles["MuMu-1"]["roles"];
  ASSERT_EQ(list.size(), 2u) << "甲 seen, 乙 kept ticked";
  EXPECT_EQ(list[0]["selected"], true);
  EXPECT_EQ(shared->hosting_roles["MuMu-1@com.game.a"], shared->hosting_roles["MuMu-1"])
      << "the per-app entry is rewritten with the merged list alone";
  // Without a per-app entry only the store key is written.
  shared->hosting_roles = Json::object();
  c._on_roles_found(app, {role("甲", "812")});
  EXPECT_FALSE(shared->hosting_roles.contains("MuMu-1@com.game.a"));
}

TEST_F(DailyTest, RolesFoundInGameUpdateTheSavedListAndWarnWhenRotationStops) {
  auto shared = std::make_shared<SharedPresets>();
  int saves = 0;
  shared->save_settings = [&] { ++saves; };
  Json roles = Json::array();
  for (const auto& r : {role("甲", "812", "", true), role("乙", "812", "", true), role("丙", "812", "", false)})
    roles.push_back(autopilot::role_json(r));
  shared->hosting_roles = Json{{"MuMu-1", {{"roles", roles}}}};
  c.presets = shared;
  RoleRecord now_on = role("甲", "812");
  now_on.current = true;
  c._on_roles_found(acc, {now_on, role("丁", "812")});
  EXPECT_EQ(saves, 1);
  const Json& list = shared->hosting_roles["MuMu-1"]["roles"];
  EXPECT_EQ(list.size(), 3u);  // 甲, 丁 and the ticked 乙
  EXPECT_FALSE(c.logged("[错误] 多号"));
  EXPECT_TRUE(c.logged("多号：已更新角色名单（3 个），点账号表里的「账号扫描」按钮勾选要轮流托管的角色"));
  // Three ticks that turn out to be one role: rotation stops.
  Json same = Json::array();
  for (int i = 0; i < 3; ++i) same.push_back(autopilot::role_json(role("甲", "812", "", true)));
  shared->hosting_roles = Json{{"MuMu-1", {{"roles", same}}}};
  c._on_roles_found(acc, {role("甲", "812")});
  EXPECT_TRUE(c.logged("[错误] 多号：「MuMu-1」勾选的角色从 3 个变成 1 个，将不再轮换，请打开「账号扫描」检查"));
  EXPECT_EQ(saves, 2);
}

// Found on a session thread, the roles wait for the UI thread: nothing is
// merged, saved or said until the handed-over job runs there.
TEST_F(DailyTest, RolesFoundOnASessionThreadAreMergedOnTheUiThread) {
  auto shared = std::make_shared<SharedPresets>();
  int saves = 0;
  shared->save_settings = [&] { ++saves; };
  c.presets = shared;
  std::vector<std::function<void()>> jobs;
  c.controller.services.scheduler = std::make_shared<fdtest::ManualScheduler>();
  c.controller.services.post_ui = [&](std::function<void()> fn) { jobs.push_back(std::move(fn)); };
  std::thread session([&] { c._on_roles_found(acc, {role("甲", "812"), role("乙", "812")}); });
  session.join();
  EXPECT_EQ(jobs.size(), 1u);
  EXPECT_FALSE(shared->hosting_roles.contains("MuMu-1"));
  EXPECT_EQ(saves, 0);
  EXPECT_FALSE(c.logged("多号：已更新角色名单"));
  for (auto& job : jobs) job();
  EXPECT_EQ(shared->hosting_roles["MuMu-1"]["roles"].size(), 2u);
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(c.logged("多号：已更新角色名单（2 个）"));
}
}  // namespace
}  // namespace frontdesk::hosting::test
