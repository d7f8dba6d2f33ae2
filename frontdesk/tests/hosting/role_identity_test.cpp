#include "hosting/role_identity.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "autopilot/roles.h"

namespace frontdesk::hosting {
namespace {

RoleRecord role(std::string name, std::string kingdom, std::string power = "", std::string account = "") {
  RoleRecord r;
  r.name = std::move(name);
  r.kingdom = std::move(kingdom);
  if (!power.empty()) r.power = std::move(power);
  if (!account.empty()) r.account = std::move(account);
  return r;
}

HostedEntry hosted_role(long long hwnd, const RoleRecord& r, std::string package = "", std::string id = "") {
  HostedEntry e;
  e.entry.hwnd = hwnd;
  e.entry.title = "MuMu-1";
  e.entry.role = *r.kingdom + ":" + autopilot::role_key_name(r.name);
  e.entry.package = std::move(package);
  e.role = r;
  e.game_account_id = std::move(id);
  return e;
}

ProfileRecord profile(std::string name, std::string kingdom, std::string account = "", std::string power = "") {
  ProfileRecord p;
  p.name = std::move(name);
  p.kingdom = std::move(kingdom);
  if (!account.empty()) p.account = std::move(account);
  if (!power.empty()) p.power = std::move(power);
  return p;
}

std::vector<std::string> names(const RoleList& roles) {
  std::vector<std::string> out;
  for (const auto& r : roles) out.push_back(r.name.value_or(""));
  return out;
}

SavedRoles saved_under(std::map<std::string, RoleList> lists) {
  return [lists](const std::string& key) {
    auto it = lists.find(key);
    return it == lists.end() ? RoleList{} : it->second;
  };
}

// ---- switch target --------------------------------------------------------------

TEST(RoleTargetTest, OtherRolesAreTheHostedSiblingsThenTheUnlistedSavedRoles) {
  const auto a = hosted_role(5, role("[ABC]青龙战神", "101", "1.2亿"));
  const auto b = hosted_role(5, role("白虎先锋", "101"));
  const auto other_window = hosted_role(6, role("朱雀烈焰", "101"));
  const auto other_app = hosted_role(5, role("玄武守卫", "101"), "com.gof.china");
  const std::vector<HostedEntry> hosted{a, b, other_window, other_app};
  const auto saved = saved_under({{"MuMu-1",
                                   {role("青龙战神", "101"), role("白虎先锋 ", "101"), role("", "101"),
                                    role("麒麟踏云", "101"), role("麒麟踏云", "101"), role("白虎先锋", "102")}}});
  RoleTarget t = role_target(a, hosted, saved);
  EXPECT_EQ(t.name, "[ABC]青龙战神");
  EXPECT_EQ(t.kingdom, "101");
  EXPECT_EQ(t.power, "1.2亿");
  EXPECT_FALSE(t.account);
  EXPECT_FALSE(t.shared_account);
  EXPECT_EQ(names(t.other_roles), (std::vector<std::string>{"白虎先锋", "麒麟踏云", "白虎先锋"}));
  EXPECT_EQ(t.other_roles.back().kingdom, "102");
}

TEST(RoleTargetTest, AnEmptySavedListFallsBackToThePerAppList) {
  const auto a = hosted_role(5, role("青龙战神", "101"), "com.a");
  const auto saved = saved_under({{"MuMu-1@com.a", {role("白虎先锋", "101")}}});
  EXPECT_EQ(names(role_target(a, {a}, saved).other_roles), (std::vector<std::string>{"白虎先锋"}));
  auto plain = a;
  plain.entry.package.clear();
  EXPECT_TRUE(role_target(plain, {plain}, saved).other_roles.empty());
}

TEST(RoleTargetTest, AnIdIsSharedWhenASiblingOrASavedRoleHasIt) {
  struct Case {
    std::string own_id;
    std::string sibling_id;
    std::string saved_id;
    bool shared;
  };
  const Case cases[] = {
      {"100", "100", "", true}, {"100", "", "100", true}, {"100", "200", "", false}, {"", "", "", false}};
  for (const auto& c : cases) {
    const auto a = hosted_role(5, role("青龙战神", "101", "", c.own_id));
    const auto b = hosted_role(5, role("白虎先锋", "101"), "", c.sibling_id);
    const auto saved =
        saved_under({{"MuMu-1", {role("青龙战神", "101", "", c.own_id), role("朱雀烈焰", "101", "", c.saved_id)}}});
    RoleTarget t = role_target(a, {a, b}, saved);
    EXPECT_EQ(t.shared_account, c.shared) << c.own_id << "/" << c.sibling_id << "/" << c.saved_id;
    if (!c.own_id.empty()) {
      EXPECT_EQ(t.account, c.own_id);
    }
  }
}

// ---- window takeover ------------------------------------------------------------

TEST(WindowFreeTest, AnOfflineRoleTakesTheWindowOnlyFromAnIdleOrStuckRole) {
  const auto a = hosted_role(5, role("青龙战神", "101"));
  const auto b = hosted_role(5, role("白虎先锋", "101"));
  const std::vector<HostedEntry> hosted{a, b};
  const std::map<long long, std::string> online{{5, account_ckey(a.entry)}};
  struct Case {
    OnlineRoleState state;
    bool free;
  };
  const double now = 1000;
  const Case cases[] = {{{false, false, now + 600}, true}, {{false, false, now + 599}, false},
                        {{false, false, 0}, false},        {{false, false, now - 5}, false},
                        {{true, false, 0}, true},          {{false, true, now}, true}};
  for (const auto& c : cases) {
    auto state = [&](const HostedEntry&) -> std::optional<OnlineRoleState> { return c.state; };
    EXPECT_EQ(window_free(b, hosted, online, state, now), c.free) << c.state.idle_until;
  }
  auto none = [](const HostedEntry&) -> std::optional<OnlineRoleState> { return std::nullopt; };
  EXPECT_TRUE(window_free(b, hosted, {}, none, now));
  EXPECT_TRUE(window_free(b, hosted, {{5, std::string(OTHER_ROLE)}}, none, now));
  EXPECT_FALSE(window_free(b, hosted, online, none, now));
}

// ---- identity verdict -----------------------------------------------------------

struct Window {
  HostedEntry a = hosted_role(5, role("青龙战神", "101", "1000万"));
  HostedEntry b = hosted_role(5, role("白虎先锋", "101", "2000万"));
  std::vector<HostedEntry> hosted{a, b};
};

TEST(IdentityVerdictTest, ASuccessfulSessionConfirmsUnlessTheIdsDiffer) {
  struct Case {
    std::string bound;
    std::string read;
    std::optional<bool> answer;
    bool block;
    std::optional<std::string> learned;
  };
  const Case cases[] = {{"", "", true, false, std::nullopt},
                        {"100", "100", true, false, std::nullopt},
                        {"", "100", true, false, "100"},
                        {"100", "200", false, true, std::nullopt}};
  for (const auto& c : cases) {
    Window w;
    w.a.game_account_id = c.bound;
    IdentityReadings r;
    r.session_done = true;
    r.seen = profile("青龙战神", "101", c.read);
    IdentityVerdict v = judge_identity(w.a, w.hosted, r, nullptr, "");
    EXPECT_EQ(v.answer, c.answer) << c.bound << "/" << c.read;
    EXPECT_EQ(v.block, c.block);
    EXPECT_EQ(v.learned_id, c.learned);
    if (c.block) {
      EXPECT_FALSE(v.window_role);
      EXPECT_EQ(v.verified, VerifiedMark::keep);
      EXPECT_EQ(v.log_line, "[错误] 角色账号ID与记录不符（记录100，当前200），该角色已暂停，避免进度串号");
    } else {
      EXPECT_EQ(v.window_role, account_ckey(w.a.entry));
      EXPECT_EQ(v.verified, VerifiedMark::now);
      EXPECT_EQ(v.remember, r.seen);
    }
  }
}

TEST(IdentityVerdictTest, AFailedSessionCorrectsTheOnlineRoleWhenASiblingIsLoggedIn) {
  Window w;
  IdentityReadings r;
  r.verified_name = "白虎先锋";
  IdentityVerdict v = judge_identity(w.a, w.hosted, r, nullptr, "");
  EXPECT_EQ(v.answer, std::nullopt);
  EXPECT_EQ(v.other, 1u);
  EXPECT_EQ(v.window_role, account_ckey(w.b.entry));
  EXPECT_EQ(v.verified, VerifiedMark::now);
  EXPECT_EQ(v.log_line, "实际登录的是「白虎先锋」，不是「青龙战神」，已更正在线角色");

  // The target's own profile is never taken for a sibling.
  r.verified_name.reset();
  r.verified_profile = profile("青龙战神", "101");
  v = judge_identity(w.a, w.hosted, r, nullptr, "");
  EXPECT_EQ(v.answer, false);
  EXPECT_FALSE(v.window_role);
}

TEST(IdentityVerdictTest, AnUnhostedRoleMarksTheWindowOnlyInAVerifySession) {
  struct Case {
    std::string mode;
    bool with_role;
    bool with_profile;
    std::optional<bool> answer;
    std::optional<std::string> window_role;
  };
  const Case cases[] = {{"verify", true, true, std::nullopt, std::string(OTHER_ROLE)},
                        {"switch_role", true, true, false, std::nullopt},
                        {"verify", false, true, false, std::nullopt},
                        {"verify", true, false, false, std::nullopt}};
  for (const auto& c : cases) {
    Window w;
    if (!c.with_role) {
      w.a.role.reset();
      w.a.entry.role.clear();
    }
    IdentityReadings r;
    r.mode = autopilot::mode_named(c.mode);
    if (c.with_profile) r.verified_profile = profile("凤凰涅槃", "101");
    IdentityVerdict v = judge_identity(w.a, w.hosted, r, nullptr, "");
    EXPECT_EQ(v.answer, c.answer) << c.mode << c.with_role << c.with_profile;
    EXPECT_EQ(v.window_role, c.window_role);
    EXPECT_EQ(v.verified, VerifiedMark::remove);
  }
}

TEST(IdentityVerdictTest, TheCorrectionOfAnAppEntryNamesItsApp) {
  Window w;
  w.a.role.reset();
  w.a.entry.role.clear();
  w.a.entry.app_slot = "1";
  w.b.entry.app_slot = "1";
  IdentityReadings r;
  r.verified_name = "白虎先锋";
  IdentityVerdict v = judge_identity(w.a, {w.a, w.b}, r, nullptr, "国际服");
  EXPECT_EQ(v.log_line, "实际登录的是「白虎先锋」，不是「国际服」，已更正在线角色");
}

// ---- remembering a role ----------------------------------------------------------

TEST(RememberRoleTest, AConfirmedProfileRenamesTheRoleAndPinsItsKey) {
  // Whatever the switch test would make of it (power close, moved far, not
  // read, another kingdom read), a name that is no other known role's renames.
  const ProfileRecord renamed[] = {profile("银河旅人", "101", "", "1000万"), profile("银河旅人", "101", "", "9亿"),
                                   profile("银河旅人", "101"), profile("银河旅人", "102", "300")};
  for (const auto& p : renamed) {
    Window w;
    const RoleTarget t = role_target(w.a, w.hosted, nullptr);
    RoleIdentityUpdate u = remember_role_identity(w.a, p, t);
    EXPECT_TRUE(u.role_changed) << *p.kingdom << " " << p.power.value_or("-");
    ASSERT_EQ(u.log_lines.size(), 1u);
    EXPECT_EQ(u.log_lines[0], "多号：角色「青龙战神」已改名为「银河旅人」，已更新记录");
    EXPECT_EQ(w.a.role->name, "银河旅人");
    EXPECT_EQ(w.a.role->exception_key, "role:101:青龙战神");
    EXPECT_EQ(w.a.game_account_id, p.account.value_or(""));
  }
}

TEST(RememberRoleTest, AProfileOfASiblingRoleChangesNothing) {
  // Both roles share the login's id: the sibling's profile must not rename
  // this role nor overwrite its saved account.
  Window w;
  w.a.role->account = "100";
  w.b.role->account = "100";
  w.hosted = {w.a, w.b};
  const RoleTarget t = role_target(w.a, w.hosted, nullptr);
  const HostedEntry before = w.a;
  RoleIdentityUpdate u = remember_role_identity(w.a, profile("白虎先锋", "101", "100", "2000万"), t);
  EXPECT_FALSE(u.role_changed);
  EXPECT_EQ(w.a.role->name, before.role->name);
  EXPECT_EQ(w.a.role->account, before.role->account);
  EXPECT_EQ(w.a.role->exception_key, std::optional<std::string>(autopilot::role_exception_key(*before.role)));
  EXPECT_EQ(w.a.game_account_id, "");
  EXPECT_TRUE(u.log_lines.empty());
  // The sibling's name under another kingdom is no known role: a rename.
  u = remember_role_identity(w.a, profile("白虎先锋", "102", "100"), t);
  EXPECT_TRUE(u.role_changed);
  EXPECT_EQ(w.a.role->name, "白虎先锋");
  EXPECT_EQ(w.a.game_account_id, "100");
}

TEST(RememberRoleTest, ANewIdIsRecordedAndAnEntrysIdIsNeverReplaced) {
  Window w;
  w.a.game_account_id = "100";
  const RoleTarget t = role_target(w.a, w.hosted, nullptr);
  // The role's own name and kingdom: the same role whatever id it shows.
  RoleTarget by_name = t;
  by_name.account.reset();
  RoleIdentityUpdate u = remember_role_identity(w.a, profile("青龙战神", "101", "300"), by_name);
  EXPECT_TRUE(u.role_changed);
  EXPECT_TRUE(u.log_lines.empty());
  EXPECT_EQ(w.a.game_account_id, "100");
  EXPECT_EQ(w.a.role->account, "300");
  HostedEntry plain;
  EXPECT_FALSE(remember_role_identity(plain, profile("青龙战神", "101", "1"), t).role_changed);
  EXPECT_EQ(plain.game_account_id, "");
}

TEST(SavedRoleUpdateTest, TheFirstSavedRoleOfTheKeyTakesTheNameAndIdAndKeepsItsTick) {
  HostedEntry e = hosted_role(5, role("青龙战神", "101"), "com.a");
  Json store = Json::parse(R"({
    "MuMu-1": {"roles": [{"name": "白虎先锋", "kingdom": "101"}, {"name": "青龙战神", "kingdom": "101", "selected": true},
                         {"name": "青龙战神", "kingdom": "101"}]},
    "MuMu-1@com.a": {"roles": [{"name": "青龙战神", "kingdom": "101", "selected": false}]},
    "other": {"roles": [{"name": "青龙战神", "kingdom": "101"}]}})");
  RoleRecord renamed = *e.role;
  renamed.exception_key = autopilot::role_exception_key(renamed);
  renamed.name = "银河旅人";
  renamed.account = "900";
  EXPECT_TRUE(update_saved_role(store, e, renamed));
  EXPECT_EQ(
      store["MuMu-1"]["roles"][1],
      Json::parse(
          R"({"name":"银河旅人","kingdom":"101","selected":true,"exception_key":"role:101:青龙战神","account":"900"})"));
  EXPECT_EQ(store["MuMu-1"]["roles"][2]["name"], "青龙战神");
  EXPECT_EQ(store["MuMu-1@com.a"]["roles"][0]["name"], "银河旅人");
  EXPECT_EQ(store["other"]["roles"][0]["name"], "青龙战神");
  // A second rename still finds the saved role through the pinned key.
  renamed.name = "星海归客";
  EXPECT_TRUE(update_saved_role(store, e, renamed));
  EXPECT_EQ(store["MuMu-1"]["roles"][1]["name"], "星海归客");
  Json empty = Json::object();
  EXPECT_FALSE(update_saved_role(empty, e, renamed));
  // A role without a name has the empty key, as has a saved role without one:
  // the first such saved role takes its id.
  HostedEntry unnamed = hosted_role(5, role("", "101"));
  RoleRecord learnt = *unnamed.role;
  learnt.account = "321";
  Json kept = Json::parse(R"({"MuMu-1": {"roles": [{"name": "白虎先锋", "kingdom": "101"},
                                                   {"kingdom": "102", "selected": true}, {"kingdom": "103"}]}})");
  EXPECT_TRUE(update_saved_role(kept, unnamed, learnt));
  EXPECT_EQ(kept["MuMu-1"]["roles"][0], Json::parse(R"({"name": "白虎先锋", "kingdom": "101"})"));
  EXPECT_EQ(kept["MuMu-1"]["roles"][1],
            Json::parse(R"({"kingdom":"102","selected":true,"exception_key":"","name":"","account":"321"})"));
  EXPECT_EQ(kept["MuMu-1"]["roles"][2], Json::parse(R"({"kingdom": "103"})"));
}

}  // namespace
}  // namespace frontdesk::hosting
