#include "hosting/account_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "autopilot/queue_parse.h"
#include "common/json_values.h"
#include "hosting/hosting_tables.h"
#include "common/text.h"

namespace frontdesk::hosting {
namespace {

using common::contains;
using nlohmann::json;
using Json = nlohmann::ordered_json;

const Json& field(const Json& obj, const char* key) {
  static const Json none;
  if (!obj.is_object()) return none;
  auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

template <std::size_t N>
bool has_any(std::string_view s, const std::array<std::string_view, N>& words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return contains(s, w); });
}

constexpr std::array<std::string_view, 13> GATHER_WORDS = {"废弃", "采集中", "煤矿", "炼铁", "冶铁", "铁厂", "木材",
                                                           "锯木", "伐木",   "牧场", "养殖", "畜牧", "猎场"};

struct Kind {
  std::array<std::string_view, 6> words;
  std::string_view shown;
};
constexpr std::array<Kind, 4> KINDS = {{
    {{"煤矿", "洗煤", "煤", "", "", ""}, "煤矿"},
    {{"炼铁", "冶铁", "铁厂", "铁矿", "铁", ""}, "铁矿"},
    {{"木材", "锯木", "伐木", "木厂", "木", ""}, "木矿"},
    {{"牧场", "养殖", "畜牧", "猎场", "生肉", "肉"}, "肉矿"},
}};

constexpr std::array<std::string_view, 4> TROOPS = {"盾兵", "矛兵", "射手", "步兵"};
constexpr std::array<std::string_view, 2> RESEARCH_PREFIXES = {"科研科技研究", "科技研究"};
constexpr std::array<std::string_view, 3> BUILDING_PREFIXES = {"建筑队列", "城镇队列", "队列"};

constexpr std::array<std::string_view, 4> DONE_WORDS = {"已完成", "可扫荡", "可领取", "已达上限"};
constexpr std::array<std::string_view, 3> WILD_OFF_WORDS = {"空闲", "前往解锁", "不可使用"};

// A name cut to `limit` code points, the last one replaced by "…".
std::string cut(const std::string& name, int limit) {
  if (common::cp_len(name) <= limit) return name;
  return common::cp_slice(name, 0, limit - 1) + "…";
}

// The leftmost digit run that "级" follows directly, with "级". A run not
// followed by "级" cannot match from inside either, so the match is whole.
std::optional<std::string> level_prefix(const std::string& raw) {
  static const common::Regex level(R"((\d+)级)");
  if (auto m = level.search(raw)) return m->group(1) + "级";
  return std::nullopt;
}

double time_value(const json& v) {
  if (!v.is_number()) throw std::invalid_argument("时间不是数字: " + v.dump());
  return v.get<double>();
}

// A time that is set: present, a value, and not zero.
std::optional<double> set_time(const json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  const double t = time_value(*it);
  if (t == 0) return std::nullopt;
  return t;
}

}  // namespace

std::string _clock_dhms(double seconds) {
  long long total = common::round_half_even_int(seconds);
  if (total < 0) total = 0;
  const long long days = total / 86400;
  const long long rest = total % 86400;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", rest / 3600, (rest % 3600) / 60, rest % 60);
  return days ? std::to_string(days) + "天" + buf : std::string(buf);
}

std::string _short_timer_label(std::string_view title, std::string_view status) {
  const std::string raw = common::remove_spaces(title);
  const std::string st = common::remove_spaces(status);
  if (raw.empty()) return "";

  if (raw.starts_with("行军") || has_any(raw, GATHER_WORDS)) {
    for (const Kind& k : KINDS) {
      const bool hit = std::any_of(k.words.begin(), k.words.end(),
                                   [&](std::string_view w) { return !w.empty() && contains(raw, w); });
      if (!hit) continue;
      std::string prefix = level_prefix(raw).value_or(contains(raw, "大型") ? "联盟" : "");
      std::string tag;
      if (contains(raw, "返回") || contains(st, "返回"))
        tag = "(返)";
      else if (contains(raw, "出征") || contains(st, "出征"))
        tag = "(出)";
      return prefix + std::string(k.shown) + tag;
    }
  }

  if (contains(raw, "训练") || raw.starts_with("部队训练") || raw.starts_with("兵营")) {
    for (std::string_view troop : TROOPS) {
      if (contains(raw, troop)) return std::string(troop) + "训练";
    }
  }

  for (std::string_view p : RESEARCH_PREFIXES) {
    if (!raw.starts_with(p)) continue;
    const std::string body = raw.substr(p.size());
    if (body.empty()) return "科技研究";
    return cut("科研·" + body, 12);
  }

  for (std::string_view p : BUILDING_PREFIXES) {
    if (!raw.starts_with(p) || p.size() >= raw.size()) continue;
    std::string body = raw.substr(p.size());
    if (common::cp_len(body) > 2 && body.size() >= 6 && body.compare(body.size() - 6, 6, "升级") == 0)
      body.resize(body.size() - 6);
    return cut("建筑·" + body, 12);
  }

  return cut(raw, 11);
}

std::string _format_resource_amount(std::optional<std::string_view> raw) {
  const std::string text = common::strip(raw.value_or(""));
  if (text.empty() || text == "—") return "—";
  static const common::Regex separators(R"([\s,，]+)");
  static const common::Regex number(R"(^(\d+(?:[.．]\d+)?)\s*(亿|万|[TtGgBbMmKk])?)");
  const std::string compact = separators.sub("", text);
  const auto m = number.match(compact);
  if (!m) return text;
  // Digits with at most one point: past a double's range infinite, below its
  // smallest step nothing.
  const double num = *common::parse_float(common::replace_all(m->group(1), "．", "."));
  const std::string unit = common::to_lower(m->group(2));
  double factor = 1;
  if (unit == "亿")
    factor = 1e8;
  else if (unit == "万")
    factor = 1e4;
  else if (unit == "k")
    factor = 1e3;
  else if (unit == "m")
    factor = 1e6;
  else if (unit == "b" || unit == "g")
    factor = 1e9;
  else if (unit == "t")
    factor = 1e12;
  const double total = num * factor;
  const double yi = total / 1e8;
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  };
  if (yi >= 100) return common::format_fixed(yi, 0) + "亿";
  if (yi >= 1) return trimmed(common::format_fixed(yi, 1)) + "亿";
  if (yi >= 0.01) return trimmed(common::format_fixed(yi, 2)) + "亿";
  if (total >= 10000) return common::format_fixed(total / 10000, 0) + "万";
  return std::to_string(common::round_half_even_int(total));
}

std::vector<CountdownRow> collect_non_midnight_timers(const TimerSources& snap, double now) {
  struct Row {
    double order;
    std::string label, val;
    bool ready;
  };
  std::vector<Row> rows;
  std::vector<std::string> town_titles;
  auto running = [&](double left, std::string label) {
    rows.push_back({left, label, "剩 " + _clock_dhms(left), false});
  };
  auto in_town = [&](std::string_view word) {
    return std::any_of(town_titles.begin(), town_titles.end(), [&](const std::string& t) { return contains(t, word); });
  };

  for (const autopilot::QueueItem& item : snap.town) {
    const std::string title = autopilot::queue_title(item);
    if (title.empty()) continue;
    const std::string status = common::remove_spaces(item.status);
    if (has_any(title, NON_TIMED_KEYWORDS)) continue;
    const bool explore = contains(title, "探险") && !contains(title, "地心");
    town_titles.push_back(title);
    const std::string label = _short_timer_label(title, status);
    if (item._deadline) {
      const double left = *item._deadline - now;
      if (left > 0)
        running(left, label);
      else
        rows.push_back({-1.0, label, explore ? "可领取" : "已完成（待收取）", true});
    } else if (has_any(status, DONE_WORDS) && !contains(status, "空闲")) {
      rows.push_back({-2.0, label, item.status, true});
    }
  }

  for (const autopilot::QueueItem& item : snap.wild) {
    const std::string title = autopilot::queue_title(item);
    if (title.empty()) continue;
    const std::string status = common::remove_spaces(item.status);
    if (has_any(title + status, WILD_OFF_WORDS)) continue;
    const std::string label = _short_timer_label(title, status);
    if (!item._deadline) continue;
    const double left = *item._deadline - now;
    if (left > 0)
      running(left, label);
    else
      rows.push_back({-1.0, label, "已到达/待确认", true});
  }

  for (const auto& [name, end] : snap.training_timers) {
    if (!end) continue;
    const double left = *end - now;
    if (left <= 0 || in_town(name)) continue;
    running(left, contains(name, "训练") ? name : name + "训练");
  }

  const json& progress = snap.daily_progress;
  for (const auto& [key, label] : {std::pair{"pet_deadline", "宠物寻宝"}, std::pair{"snow_deadline", "雪原游历"}}) {
    const auto at = set_time(progress, key);
    if (at && *at > now && !in_town(label)) running(*at - now, label);
  }
  if (const auto at = set_time(progress, "petskill_next"); at && *at > now) running(*at - now, "宠物技能冷却");
  if (progress.is_object() && progress.contains("recruit_timers") && progress["recruit_timers"].is_object()) {
    for (const auto& [kind, at] : progress["recruit_timers"].items()) {
      if (at.is_null()) continue;
      const double t = time_value(at);
      if (t != 0 && t > now && !in_town(kind)) running(t - now, kind);
    }
  }
  if (snap.explore_claimed_at && *snap.explore_claimed_at != 0) {
    const bool shown = std::any_of(town_titles.begin(), town_titles.end(),
                                   [](const std::string& t) { return contains(t, "探险") && !contains(t, "地心"); });
    const double left = *snap.explore_claimed_at + EXPLORE_CYCLE - now;
    if (!shown && left > 0) running(left, "探险收益满仓");
  }

  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.order != b.order) return a.order < b.order;
    return common::to_u32(a.label) < common::to_u32(b.label);
  });
  std::vector<CountdownRow> out;
  out.reserve(rows.size());
  for (Row& r : rows) out.push_back({std::move(r.label), std::move(r.val), r.ready});
  return out;
}

// ---- check reminders ---------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 5> BARRACKS_WORDS = {"盾兵", "矛兵", "射手", "步兵", "兵营"};

const json& field(const json& obj, const char* key) {
  static const json none;
  if (!obj.is_object()) return none;
  auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

double number_or_zero(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  return 0;
}

}  // namespace

std::vector<Reminder> collect_account_reminders(const ReminderSources& src, double now) {
  if (!src.account) return {{"info", REMINDER_PICK_ACCOUNT}};
  auto enabled = [&](std::string_view key) { return src.task_enabled && src.task_enabled(key); };
  std::vector<Reminder> out;

  // Held by the page's 暂停 alone, the account was not paused on its own.
  if (src.blocked)
    out.push_back({"warn", "请检查：该账号已暂停（登录角色不符或连续失败）"});
  else if (src.paused)
    out.push_back(
        {"info", src.all_paused && !src.paused_alone ? REMINDER_ALL_PAUSED : "提示：该账号已单独暂停，不会自动操作"});

  std::vector<std::string> labels;
  for (const std::string& l : src.failure_labels)
    if (std::find(labels.begin(), labels.end(), l) == labels.end()) labels.push_back(l);
  if (!labels.empty())
    out.push_back({"warn", "请检查：" + common::join(labels, "、") + "（连续失败已暂停，请手动看一眼）"});

  const json& progress = src.daily_progress;
  if (number_or_zero(field(progress, "stamina_wait_until")) > now)
    out.push_back({"info", "提示：体力不足，情报与宠物派遣等待恢复"});

  const bool scanned = common::json_truthy(src.profile) || !src.daily_tasks.empty() || !src.town.empty() ||
                       src.wild_set || src.resources_set;
  if (!scanned) {
    if (out.empty()) out.push_back({"info", "尚未扫描账号状态，开始托管或点「刷新状态」后显示提醒"});
    return out;
  }

  const bool card_claimable =
      std::any_of(src.daily_tasks.begin(), src.daily_tasks.end(), [](const auto& t) { return t.state == "可领取"; });
  if (common::json_truthy(field(progress, "claimable")) || card_claimable)
    out.push_back({"warn", "请检查：每日任务有可领取奖励尚未领取"});

  static const common::Regex progress_text(R"([（(]\s*\d+\s*/\s*\d+\s*[)）])");
  std::vector<std::string> need_check, wait_auto;
  for (const auto& card : src.daily_tasks) {
    if (card.state != "未完成") continue;
    const std::string raw_name = common::strip(progress_text.sub("", card.name));
    if (raw_name.empty()) continue;
    // Its count is complete (hosting counts its own beast rallies onto the
    // card): neither still owed by a task nor unfinished.
    if (card.total && *card.total && card.cur && *card.cur >= *card.total) continue;
    std::string txt = raw_name;
    if (card.total && *card.total)
      txt += "(" + std::to_string(card.cur.value_or(0)) + "/" + std::to_string(*card.total) + ")";
    // The name as read: a blank inside it keeps a word from matching.
    const autopilot::TaskFacts* task = nullptr;
    for (const autopilot::TaskFacts* row : autopilot::DAILY_TASKS)
      if (contains(raw_name, row->daily_word)) {
        task = row;
        break;
      }
    (task && enabled(task->key) ? wait_auto : need_check).push_back(std::move(txt));
  }
  if (!need_check.empty())
    out.push_back({"warn", "请检查：" + common::join(need_check, "、") + "（还没做完，未开启自动）"});
  if (!wait_auto.empty()) out.push_back({"info", "待自动完成：" + common::join(wait_auto, "、")});

  auto idle_with = [&](auto&& words) {
    return std::any_of(src.town.begin(), src.town.end(), [&](const autopilot::QueueItem& item) {
      return contains(item.status, "空闲") && common::contains_any(item.group + item.name, words);
    });
  };
  if (idle_with(std::array<std::string_view, 2>{"科技", "研究"})) out.push_back({"warn", "请检查：科技研究当前空闲"});
  if (idle_with(std::array<std::string_view, 1>{"建筑"})) out.push_back({"info", "请检查：有空闲建筑队列"});
  if (!enabled("train") && idle_with(BARRACKS_WORDS))
    out.push_back({"warn", "请检查：兵营当前空闲（当前方案未开启练兵）"});

  if (src.completed_today) {
    const json& fc = field(src.profile, "fire_crystal");
    const bool no_fc =
        (fc.is_string() && fc.get<std::string>() == "无") || common::strip(common::python_text(fc)) == "0";
    std::vector<std::string> due;
    for (const auto& row : autopilot::TASK_TABLE) {
      if (!row.day_claim || (row.hold == autopilot::Hold::lab_closed && no_fc)) continue;
      auto it = src.completed_today->find(std::string(row.key));
      const bool done = it != src.completed_today->end() && it->second;
      if (enabled(row.key) && !done) due.emplace_back(row.label);
    }
    if (!due.empty()) out.push_back({"info", "今日待领：" + common::join(due, "、")});
  }

  if (enabled("bear") && !src.bear_groups)
    out.push_back({"info", "提示：已开启打熊低保，未设专用编队（将默认用编队1）"});

  if (out.empty()) out.push_back({"ok", "今日主要项目已完成，暂无需要检查的项目"});
  return out;
}

// ---- the detail panel's head

std::string detail_meta_text(const nlohmann::ordered_json& profile, const std::string& role_kingdom,
                             const std::string& stamina) {
  std::vector<std::string> parts;
  const Json& own_kingdom = field(profile, "kingdom");
  const std::string kingdom = common::json_truthy(own_kingdom) ? common::python_text(own_kingdom) : role_kingdom;
  if (!kingdom.empty()) parts.push_back("王国 " + kingdom);
  const Json& furnace = field(profile, "furnace");
  if (common::json_truthy(furnace)) parts.push_back("熔炉 " + common::python_text(furnace));
  const Json& fc_raw = field(profile, "fire_crystal");
  const std::string fc = common::json_truthy(fc_raw) ? common::strip(common::python_text(fc_raw)) : "";
  if (!fc.empty() && fc != "无") parts.push_back(fc.rfind("火晶", 0) == 0 ? fc : "火晶" + fc);
  parts.push_back("体力 " + stamina);
  return common::join(parts, " · ");
}

std::vector<std::pair<std::string, std::string>> detail_resources(const nlohmann::ordered_json& resources) {
  std::map<std::string, Json> raw;
  if (resources.is_array())
    for (const Json& r : resources) {
      const Json& name = field(r, "name");
      raw[common::json_truthy(name) ? common::strip(common::python_text(name)) : ""] = field(r, "have");
    }
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& alias : DETAIL_RESOURCE_ALIASES) {
    std::optional<std::string> amount;
    for (std::string_view n : alias.matches) {
      auto it = raw.find(std::string(n));
      if (it == raw.end() || it->second.is_null()) continue;
      const std::string t = common::python_text(it->second);
      if (t.empty() || t == "—") continue;
      amount = t;
      break;
    }
    out.emplace_back(std::string(alias.shown),
                     _format_resource_amount(amount ? std::optional<std::string_view>(*amount) : std::nullopt));
  }
  return out;
}

}  // namespace frontdesk::hosting
