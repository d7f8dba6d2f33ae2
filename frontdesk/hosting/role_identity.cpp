#include "hosting/role_identity.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "autopilot/roles.h"
#include "autopilot/run_mode.h"

namespace frontdesk::hosting {

namespace {

bool has_role(const HostedEntry& e) { return e.role.has_value() && !(*e.role == RoleRecord{}); }

std::string text_or_empty(const std::optional<std::string>& s) { return s.value_or(std::string()); }

using RoleKey = std::pair<std::string, std::string>;
RoleKey role_key(const RoleRecord& r) { return {text_or_empty(r.kingdom), autopilot::role_key_name(r.name)}; }

std::string entry_id(const HostedEntry& e) {
  if (!e.game_account_id.empty()) return e.game_account_id;
  return e.role ? text_or_empty(e.role->account) : std::string();
}

std::string shown_name(const ProfileRecord& p) {
  const std::string name = text_or_empty(p.name);
  return name.empty() ? text_or_empty(p.account) : name;
}

bool profile_empty(const ProfileRecord& p) { return p == ProfileRecord{}; }

}  // namespace

std::string account_identity(const HostedEntry& account) {
  if (has_role(account)) return autopilot::role_exception_key(*account.role);
  return account.game_account_id;
}

nlohmann::json account_record(const HostedEntry& account) {
  nlohmann::json a{{"hwnd", account.entry.hwnd}, {"title", account.entry.title}, {"label", account.entry.label}};
  if (!account.entry.app_slot.empty()) {
    a["app_slot"] = account.entry.app_slot;
    a["package"] = account.entry.package;
  }
  if (account.role) a["role"] = nlohmann::json(autopilot::role_json(*account.role));
  return a;
}

RoleTarget role_target(const HostedEntry& account, const std::vector<HostedEntry>& hosted,
                       const SavedRoles& saved_roles) {
  const RoleRecord role = account.role.value_or(RoleRecord{});
  const std::string id = entry_id(account);
  const std::string own_key = account_ckey(account.entry);

  std::vector<const HostedEntry*> others;
  for (const auto& c : hosted)
    if (c.entry.hwnd == account.entry.hwnd && account_ckey(c.entry) != own_key && has_role(c) &&
        same_app(c.entry, account.entry))
      others.push_back(&c);

  RoleTarget t;
  t.name = role.name;
  t.kingdom = role.kingdom;
  t.power = role.power;
  if (!id.empty())
    t.account = id;
  else
    t.account = role.account;
  std::set<RoleKey> seen;
  for (const auto* o : others) {
    t.other_roles.push_back(*o->role);
    seen.insert(role_key(*o->role));
  }
  if (has_role(account)) seen.insert(role_key(role));

  RoleList saved;
  if (saved_roles) {
    saved = saved_roles(role_store_key(account.entry));
    if (saved.empty() && !account.entry.package.empty())
      saved = saved_roles(account.entry.title + "@" + account.entry.package);
  }
  for (const auto& r : saved) {
    if (text_or_empty(r.name).empty()) continue;
    if (!seen.insert(role_key(r)).second) continue;
    t.other_roles.push_back(r);
  }

  if (!id.empty()) {
    for (const auto* o : others) t.shared_account = t.shared_account || entry_id(*o) == id;
    for (const auto& r : t.other_roles) t.shared_account = t.shared_account || text_or_empty(r.account) == id;
  }
  return t;
}

bool window_free(const HostedEntry& account, const std::vector<HostedEntry>& hosted,
                 const std::map<long long, std::string>& window_role,
                 const std::function<std::optional<OnlineRoleState>(const HostedEntry&)>& online_state, double now) {
  auto it = window_role.find(account.entry.hwnd);
  if (it == window_role.end()) return true;
  const HostedEntry* online = nullptr;
  for (const auto& c : hosted)
    if (c.entry.hwnd == account.entry.hwnd && account_ckey(c.entry) == it->second) {
      online = &c;
      break;
    }
  if (!online) return true;
  const OnlineRoleState state = online_state ? online_state(*online).value_or(OnlineRoleState{}) : OnlineRoleState{};
  if (state.blocked || state.paused) return true;
  return state.idle_until - now >= ROLE_SWITCH_MIN_IDLE;
}

IdentityVerdict judge_identity(const HostedEntry& account, const std::vector<HostedEntry>& hosted,
                               const IdentityReadings& readings, const SavedRoles& saved_roles,
                               std::string_view app_label) {
  IdentityVerdict v;
  const std::string own_key = account_ckey(account.entry);
  if (readings.session_done) {
    const std::string ident = text_or_empty(readings.seen.account);
    const std::string& bound = account.game_account_id;
    if (!bound.empty() && !ident.empty() && bound != ident) {
      v.answer = false;
      v.block = true;
      v.log_line = "[错误] 角色账号ID与记录不符（记录" + bound + "，当前" + ident + "），该角色已暂停，避免进度串号";
      return v;
    }
    if (!ident.empty() && bound.empty()) v.learned_id = ident;
    v.remember = readings.seen;
    v.window_role = own_key;
    v.verified = VerifiedMark::now;
    v.answer = true;
    return v;
  }

  v.verified = VerifiedMark::remove;
  std::optional<ProfileRecord> actual;
  if (readings.verified_profile && !profile_empty(*readings.verified_profile)) {
    actual = readings.verified_profile;
  } else if (!text_or_empty(readings.verified_name).empty()) {
    actual = ProfileRecord{};
    actual->name = readings.verified_name;
  }
  v.answer = false;
  if (!actual) return v;

  for (std::size_t i = 0; i < hosted.size(); ++i) {
    const HostedEntry& c = hosted[i];
    if (c.entry.hwnd != account.entry.hwnd || !has_role(c) || account_ckey(c.entry) == own_key ||
        !same_app(c.entry, account.entry))
      continue;
    if (!autopilot::identify_role(role_target(c, hosted, saved_roles), *actual).ok) continue;
    v.other = i;
    v.window_role = account_ckey(c.entry);
    v.verified = VerifiedMark::now;
    v.remember = actual;
    std::string target = has_role(account) ? text_or_empty(account.role->name) : std::string();
    if (target.empty()) target = std::string(app_label);
    v.log_line = "实际登录的是「" + shown_name(*actual) + "」，不是「" + target + "」，已更正在线角色";
    v.answer = std::nullopt;
    return v;
  }
  if (readings.mode == autopilot::Mode::verify && has_role(account) &&
      (!text_or_empty(actual->name).empty() || !text_or_empty(actual->account).empty())) {
    v.window_role = std::string(OTHER_ROLE);
    v.log_line = "当前登录的是未勾选角色「" + shown_name(*actual) + "」，将切换到已选托管角色";
    v.answer = std::nullopt;
  }
  return v;
}

RoleIdentityUpdate remember_role_identity(HostedEntry& account, const ProfileRecord& prof, const RoleTarget& target) {
  RoleIdentityUpdate u;
  if (!account.role) return u;
  RoleRecord& role = *account.role;
  const std::string read_id = text_or_empty(prof.account);
  const std::string read_name = text_or_empty(prof.name);
  // Roles of one login can share an id, so the profile of another known role
  // of the window must not rename this one or give it that role's id.
  const bool other_role = autopilot::profile_of_other_role(target, prof);
  if (!other_role && !read_id.empty() && account.game_account_id.empty()) account.game_account_id = read_id;
  if (!role.exception_key) role.exception_key = autopilot::role_exception_key(role);
  if (other_role) return u;
  if (!read_name.empty() && !autopilot::names_match(prof.name, role.name)) {
    u.log_lines.push_back("多号：角色「" + text_or_empty(role.name) + "」已改名为「" + read_name + "」，已更新记录");
    role.name = read_name;
    u.role_changed = true;
  }
  if (!read_id.empty() && text_or_empty(role.account) != read_id) {
    role.account = read_id;
    u.role_changed = true;
  }
  return u;
}

bool update_saved_role(Json& hosting_roles, const HostedEntry& account, const RoleRecord& role) {
  if (!hosting_roles.is_object()) return false;
  const std::string wanted = autopilot::role_exception_key(role);
  std::vector<std::string> keys{role_store_key(account.entry)};
  if (!account.entry.package.empty()) {
    const std::string per_app = account.entry.title + "@" + account.entry.package;
    if (per_app != keys.front() && hosting_roles.contains(per_app) && hosting_roles[per_app].is_object())
      keys.push_back(per_app);
  }
  bool changed = false;
  for (const auto& key : keys) {
    auto rec = hosting_roles.find(key);
    if (rec == hosting_roles.end() || !rec->is_object()) continue;
    auto roles = rec->find("roles");
    if (roles == rec->end() || !roles->is_array()) continue;
    for (auto& saved : *roles) {
      if (!saved.is_object() || autopilot::role_exception_key(autopilot::role_from_json(saved)) != wanted) continue;
      saved["exception_key"] = wanted;
      saved["name"] = text_or_empty(role.name);
      if (!text_or_empty(role.account).empty()) saved["account"] = *role.account;
      changed = true;
      break;
    }
  }
  return changed;
}

RoleList merge_role_lists(const RoleList& old_roles, const RoleList& scanned) {
  const RoleList old = autopilot::dedupe_roles(old_roles);
  const RoleList scan = autopilot::dedupe_roles(scanned);
  std::set<std::size_t> used;
  auto same_name = [](const RoleRecord& a, const RoleRecord& b) {
    return autopilot::kingdom_same(a.kingdom, b.kingdom) &&
           autopilot::role_key_name(a.name) == autopilot::role_key_name(b.name);
  };
  auto filled = [](const std::optional<std::string>& s) { return s && !s->empty(); };
  auto match = [&](const RoleRecord& role) -> std::optional<std::size_t> {
    const std::string ident = role.account.value_or("");
    std::vector<std::size_t> candidates;
    for (std::size_t p = 0; p < old.size(); ++p) {
      const RoleRecord& o = old[p];
      if (used.count(p) || !autopilot::kingdom_same(o.kingdom, role.kingdom)) continue;
      if (!ident.empty() && filled(o.account) && *o.account != ident) continue;
      candidates.push_back(p);
    }
    std::vector<std::size_t> exact;
    for (auto p : candidates)
      if (same_name(old[p], role)) exact.push_back(p);
    if (!exact.empty()) {
      auto rank = [&](std::size_t p) {
        const RoleRecord& o = old[p];
        return std::make_tuple(o.selected.value_or(false), filled(o.account), filled(o.kingdom));
      };
      std::size_t best = exact.front();
      for (auto p : exact)
        if (rank(p) > rank(best)) best = p;
      for (auto p : exact) used.insert(p);
      return best;
    }
    std::vector<std::size_t> pool;
    for (auto p : candidates)
      if (std::none_of(scan.begin(), scan.end(), [&](const RoleRecord& s) { return same_name(old[p], s); }))
        pool.push_back(p);
    std::vector<std::size_t> by_name;
    for (auto p : pool)
      if (autopilot::names_match(old[p].name, role.name)) by_name.push_back(p);
    if (by_name.size() == 1) return by_name.front();
    if (by_name.size() > 1) return std::nullopt;
    std::vector<std::size_t> by_power;
    for (auto p : pool)
      if (filled(old[p].kingdom) && old[p].kingdom == role.kingdom && autopilot::power_close(old[p].power, role.power))
        by_power.push_back(p);
    if (by_power.size() == 1) return by_power.front();
    return std::nullopt;
  };
  RoleList result;
  for (const auto& s : scan) {
    RoleRecord copy = s;
    if (auto p = match(copy)) {
      used.insert(*p);
      const RoleRecord& o = old[*p];
      if (o.selected) copy.selected = *o.selected;
      if (filled(o.account)) copy.account = o.account;
      copy.power = autopilot::_better_power(o.power.value_or(""), copy.power.value_or(""));
      copy.exception_key = autopilot::role_exception_key(o);
    } else {
      copy.selected.reset();
    }
    result.push_back(std::move(copy));
  }
  for (std::size_t p = 0; p < old.size(); ++p) {
    if (used.count(p) || !old[p].selected.value_or(false)) continue;
    RoleRecord kept = old[p];
    kept.current = false;
    result.push_back(std::move(kept));
  }
  return autopilot::dedupe_roles(result);
}

}  // namespace frontdesk::hosting
