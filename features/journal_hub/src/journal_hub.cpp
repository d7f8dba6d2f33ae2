#include "journal_hub/journal_hub.h"

#include <algorithm>
#include <set>

#include "common/text.h"

namespace journal_hub {
namespace {

constexpr std::string_view SHORTCUT_PREFIXES[] = {"加速", "燃霜",     "堡垒", "王城", "高迁", "抢首占", "打熊",
                                                  "装备", "执行错误", "点击", "DPI",  "速率", "图片",   "诊断"};

constexpr std::string_view ERROR_KEYS[] = {"[错误]",      "[执行错误]",     "出错",           "异常",
                                           "校验失败",    "启动更新器失败", "下载或校验失败", "错误现场已保存",
                                           "连续失败3次", "与记录不符",     "保存配置失败"};

constexpr std::string_view WARN_KEYS[] = {"[警告]",     "[提示]",
                                          "超时",       "失败",
                                          "不可用",     "未确认",
                                          "未读清",     "没能",
                                          "未找到",     "找不到",
                                          "受阻",       "红光警报",
                                          "来袭徽标",   "受袭",
                                          "回退",       "重试",
                                          "连续空识别", "体力不足",
                                          "队列已满",   "未生效",
                                          "已放弃",     "已停止运行中的功能"};

constexpr std::string_view OK_KEYS[] = {"已领取",         "领取完成",       "出征已确认",
                                        "集结已出征",     "扫荡奖励",       "捐献",
                                        "免费招募",       "提炼",           "已取出",
                                        "恢复可存储",     "欢迎新成员",     "已点击握手",
                                        "自动开罩",       "重物搬运",       "已启动",
                                        "开始:",          "开始监控:",      "已手动停止",
                                        "进入待机",       "故障恢复",       "切换成功",
                                        "已完成",         "完成，",         "后台完成",
                                        "已保存",         "命中",           "已替换",
                                        "目标品质",       "已开启",         "已确认",
                                        "命中高级迁城",   "已购买统帅经验", "免费刷新已全部完成",
                                        "已执行免费刷新", "已执行钻石刷新"};

constexpr std::string_view CONFIG_STARTS[] = {
    "堡垒加速配置", "王城加速配置", "燃霜加速配置", "高迁配置",    "加速配置",     "装备配置:", "打熊配置:",
    "一键配置:",    "自定义配置:",  "开始监控:",    "已停止:",     "巡航连点",     "高速截图",  "检测到目标",
    "检测到 \"",    "已添加目标:",  "已修改目标:",  "已删除目标:", "已绑定快捷键:"};

template <class Words>
bool has_any(std::string_view s, const Words& words) {
  return std::any_of(std::begin(words), std::end(words), [&](std::string_view w) { return common::contains(s, w); });
}

std::string window_part(std::string_view scope) {
  const size_t at = scope.find(" · ");
  return common::strip(at == std::string_view::npos ? scope : scope.substr(0, at));
}

struct Patterns {
  common::Regex stamp{R"(^\[(\d{2}:\d{2}:\d{2})\]\s*(.*)$)"};
  common::Regex hosting{R"(^\[托管\]\[([^\]]+)\]\s*(.*)$)"};
  common::Regex automation{R"(^\[自动化\]\s*(.*)$)"};
  common::Regex mining_scoped{R"(^\[自动采矿·([^\]]+)\]\s*(.*)$)"};
  common::Regex mining{R"(^\[自动采矿\]\s*(.*)$)"};
  common::Regex beast_worker{R"(^\[自动巨兽·#(\d+)(?:\s+([^\]]+))?\]\s*(.*)$)"};
  common::Regex beast{R"(^\[自动巨兽\]\s*(.*)$)"};
  common::Regex beast_window{R"(^窗口#\d+\s+([^:：]+)[:：]\s*(.*)$)"};
  common::Regex pet{R"(^\[宠物洗炼\]\s*(.*)$)"};
  common::Regex pet_window{R"(^(?:已选择窗口|目标窗口)[:：]\s*(.+)$)"};
  common::Regex key_warning{R"(^\[警告\].*(?:快捷键|洗炼启停键))"};
  common::Regex shortcut_tag{shortcut_pattern()};
  common::Regex chosen_window{R"(^已选择窗口:\s*(.+)$)"};

  static std::string shortcut_pattern() {
    std::vector<std::string> tags(std::begin(SHORTCUT_PREFIXES), std::end(SHORTCUT_PREFIXES));
    return R"(^\[()" + common::join(tags, "|") + R"()\]\s*(.*)$)";
  }
};

const Patterns& patterns() {
  static const Patterns p;
  return p;
}

void set_scope(LogEntry& e, std::string scope) {
  e.scope = common::strip(scope);
  e.window = window_part(e.scope);
}

void apply_category(LogEntry& e, const std::string& body) {
  const Patterns& p = patterns();
  if (auto m = p.hosting.match(body)) {
    e.category = "hosting";
    set_scope(e, m->group(1));
    e.message = m->group(2);
  } else if (auto m = p.automation.match(body)) {
    e.category = "hosting";
    e.message = m->group(1);
  } else if (auto m = p.mining_scoped.match(body)) {
    e.category = "mining";
    set_scope(e, m->group(1));
    e.message = m->group(2);
  } else if (auto m = p.mining.match(body)) {
    e.category = "mining";
    e.message = m->group(1);
  } else if (auto m = p.beast_worker.match(body)) {
    e.category = "beast";
    e.message = m->group(3);
    const std::string num = m->group(1);
    const std::string wname = common::strip(m->group(2));
    if (!wname.empty()) {
      e.window = window_part(wname);
      e.scope = "#" + num + " " + wname;
    } else {
      e.scope = "巨兽窗口#" + num;
    }
  } else if (auto m = p.beast.match(body)) {
    e.category = "beast";
    e.message = m->group(1);
    if (auto w = p.beast_window.match(e.message)) set_scope(e, w->group(1));
  } else if (body.starts_with("自动巨兽")) {
    e.category = "beast";
  } else if (auto m = p.pet.match(body)) {
    e.category = "pet";
    e.message = m->group(1);
    if (auto w = p.pet_window.match(e.message)) {
      const std::string cand = common::strip(w->group(1));
      if (!cand.empty() && cand != "未选择") e.window = e.scope = cand;
    }
  } else if (body.starts_with("宠物洗炼")) {
    e.category = "pet";
  } else if (p.key_warning.match(body)) {
    e.category = common::contains(body, "宠物洗炼") ? "pet" : "shortcut";
  } else if (auto m = p.shortcut_tag.match(common::lstrip(body))) {
    e.category = "shortcut";
    const std::string tag = m->group(1);
    e.message = (tag == "执行错误" || tag == "诊断" || tag == "点击") ? m->group(2) : common::lstrip(body);
  } else if (const std::string left = common::lstrip(body);
             left.starts_with("-> 宏:") || left.starts_with("[图片]") || left.starts_with("[诊断]")) {
    e.category = "shortcut";
  } else if (std::any_of(std::begin(CONFIG_STARTS), std::end(CONFIG_STARTS),
                         [&](std::string_view s) { return body.starts_with(s); })) {
    e.category = "shortcut";
  } else if (common::contains(body, "设了快捷键")) {
    e.category = "shortcut";
  } else if (body.starts_with("[错误]") && common::contains(body, "图片")) {
    e.category = "shortcut";
  } else if (auto m = p.chosen_window.match(body)) {
    const std::string cand = common::strip(m->group(1));
    if (!cand.empty()) e.window = e.scope = cand;
  }
}

}  // namespace

std::string_view category_label(std::string_view key) {
  for (const auto& [k, label] : LOG_CATEGORIES) {
    if (k == key) return label;
  }
  return "系统";
}

LogEntry parse_log_entry(std::string_view raw_line, long long seq) {
  LogEntry e;
  e.seq = seq;
  std::string text(raw_line);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  std::string body = text;
  if (auto m = patterns().stamp.match(text)) {
    e.ts = m->group(1);
    body = m->group(2);
  }
  e.message = body;
  apply_category(e, body);

  if (has_any(body, ERROR_KEYS))
    e.level = "error";
  else if (has_any(body, WARN_KEYS))
    e.level = "warn";
  else if (has_any(body, OK_KEYS))
    e.level = "ok";
  else
    e.level = "info";

  e.cat_label = std::string(category_label(e.category));
  e.raw = text;
  std::vector<std::string> parts;
  if (!e.ts.empty()) parts.push_back("[" + e.ts + "]");
  parts.push_back("[" + e.cat_label + "]");
  if (!e.scope.empty()) parts.push_back("[" + e.scope + "]");
  parts.push_back(e.message);
  e.formatted = common::join(parts, " ");
  e.search_blob = common::to_lower(common::join({e.ts, e.cat_label, e.window, e.scope, e.message, text}, " "));
  return e;
}

bool is_key_level(std::string_view level) { return level == "ok" || level == "warn" || level == "error"; }
bool is_anomaly_level(std::string_view level) { return level == "warn" || level == "error"; }

std::vector<std::string> search_words(std::string_view query) {
  std::vector<std::string> words = common::split_ws(common::strip(query));
  for (std::string& w : words) w = common::to_lower(w);
  return words;
}

bool entry_passes(const LogEntry& e, const LogFilters& f, const std::vector<std::string>& words) {
  if (!f.category.empty() && f.category != "all" && e.category != f.category) return false;
  if (f.level_mode == "仅看关键" && !is_key_level(e.level)) return false;
  if (f.level_mode == "仅看异常" && !is_anomaly_level(e.level)) return false;
  if (!f.scope.empty() && f.scope != ALL_SCOPES) {
    if (f.scope.starts_with(WINDOW_SCOPE_PREFIX)) {
      if (e.window != std::string_view(f.scope).substr(WINDOW_SCOPE_PREFIX.size())) return false;
    } else if (e.scope != f.scope && e.window != f.scope) {
      return false;
    }
  }
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return common::contains(e.search_blob, w); });
}

void ScopeCollector::add(const LogEntry& e) {
  const std::string& key = e.window.empty() ? e.scope : e.window;
  if (key.empty()) return;
  auto it = std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g.first == key; });
  if (it == groups_.end()) {
    groups_.emplace_back(key, std::vector<std::string>{});
    it = std::prev(groups_.end());
  }
  if (!e.scope.empty() && std::find(it->second.begin(), it->second.end(), e.scope) == it->second.end())
    it->second.push_back(e.scope);
}

std::vector<std::string> ScopeCollector::choices() const {
  std::vector<std::string> out{std::string(ALL_SCOPES)};
  std::set<std::string> taken{out.front()};
  auto add = [&](const std::string& s) {
    if (taken.insert(s).second) out.push_back(s);
  };
  for (const auto& group : groups_) {
    const std::string& key = group.first;
    const auto& scopes = group.second;
    if (std::any_of(scopes.begin(), scopes.end(), [&](const std::string& s) { return s != key; }))
      add(std::string(WINDOW_SCOPE_PREFIX) + key);
    for (const std::string& s : scopes) add(s);
    if (scopes.empty()) add(key);
  }
  return out;
}

}  // namespace journal_hub
