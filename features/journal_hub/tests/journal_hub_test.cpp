#include "journal_hub/journal_hub.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace journal_hub {
namespace {

struct Case {
  std::string line;
  std::string category, window, scope, level, message, formatted;
};

class ParseCases : public ::testing::TestWithParam<Case> {};

TEST_P(ParseCases, CategoryScopeLevelAndDisplayLine) {
  const Case& c = GetParam();
  const LogEntry e = parse_log_entry(c.line);
  EXPECT_EQ(e.category, c.category);
  EXPECT_EQ(e.cat_label, category_label(c.category));
  EXPECT_EQ(e.window, c.window);
  EXPECT_EQ(e.scope, c.scope);
  EXPECT_EQ(e.level, c.level);
  EXPECT_EQ(e.message, c.message);
  if (!c.formatted.empty()) {
    EXPECT_EQ(e.formatted, c.formatted);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseCases,
    ::testing::Values(
        Case{"[12:00:01] [托管][ Emu-A ·  角色甲 ] 已领取", "hosting", "Emu-A", "Emu-A ·  角色甲", "ok", "已领取",
             "[12:00:01] [托管] [Emu-A ·  角色甲] 已领取"},
        Case{"[08:15:00] [自动巨兽·#2 Emu-B · 角色乙] 集结已出征 (3/5)", "beast", "Emu-B", "#2 Emu-B · 角色乙", "ok",
             "集结已出征 (3/5)", "[08:15:00] [巨兽] [#2 Emu-B · 角色乙] 集结已出征 (3/5)"},
        Case{"[11:00:05] [自动巨兽·#04  Emu-B] x", "beast", "Emu-B", "#04 Emu-B", "info", "x", ""},
        Case{"[08:15:02] [自动巨兽·#3] 没能回到野外地图", "beast", "", "巨兽窗口#3", "warn", "没能回到野外地图", ""},
        Case{"[09:00:00] [自动巨兽] 窗口#1 Emu-C: 已单独停止（跳过）", "beast", "Emu-C", "Emu-C", "info",
             "窗口#1 Emu-C: 已单独停止（跳过）", ""},
        Case{"[09:01:00] [自动巨兽] 全部窗口已停止", "beast", "", "", "info", "全部窗口已停止", ""},
        Case{"[09:02:00] 自动巨兽开始: 2 个窗口", "beast", "", "", "ok", "自动巨兽开始: 2 个窗口", ""},
        Case{"[10:00:00] [宠物洗炼] 已选择窗口: Emu-D", "pet", "Emu-D", "Emu-D", "info", "已选择窗口: Emu-D", ""},
        Case{"[10:00:01] [宠物洗炼] 目标窗口：未选择", "pet", "", "", "info", "目标窗口：未选择", ""},
        Case{"[10:00:02] [警告] 宠物洗炼启停键 F9 注册失败", "pet", "", "", "warn", "[警告] 宠物洗炼启停键 F9 注册失败",
             ""},
        Case{"[10:00:03] [警告] 快捷键 F8 注册失败", "shortcut", "", "", "warn", "[警告] 快捷键 F8 注册失败", ""},
        Case{"[10:00:04] [执行错误] 点击 (100, 200) 超出窗口", "shortcut", "", "", "error", "点击 (100, 200) 超出窗口",
             "[10:00:04] [快捷] 点击 (100, 200) 超出窗口"},
        Case{"[10:00:05] [加速] 出征命中 第 3 次", "shortcut", "", "", "ok", "[加速] 出征命中 第 3 次", ""},
        Case{"[10:00:15] [DPI] 缩放 150%", "shortcut", "", "", "info", "[DPI] 缩放 150%", ""},
        Case{"[10:00:14] DPI 设置", "system", "", "", "info", "DPI 设置", ""},
        Case{"[10:00:16] [dpi] x", "system", "", "", "info", "[dpi] x", ""},
        Case{"      -> 宏: 点击目标 (0.5, 0.5)", "shortcut", "", "", "info", "      -> 宏: 点击目标 (0.5, 0.5)",
             "[快捷]       -> 宏: 点击目标 (0.5, 0.5)"},
        Case{"[10:00:06]       -> 宏: x", "shortcut", "", "", "info", "-> 宏: x", ""},
        Case{"  [诊断] 窗口左上(0, 0)", "shortcut", "", "", "info", "窗口左上(0, 0)", ""},
        Case{"[10:00:07] 堡垒加速配置: 已保存", "shortcut", "", "", "ok", "堡垒加速配置: 已保存", ""},
        Case{"[10:00:12] [错误] 图片 模板读取出错", "shortcut", "", "", "error", "[错误] 图片 模板读取出错", ""},
        Case{"[10:00:08] 已选择窗口: Emu-E", "system", "Emu-E", "Emu-E", "info", "已选择窗口: Emu-E",
             "[10:00:08] [系统] [Emu-E] 已选择窗口: Emu-E"},
        Case{"[10:00:08] 已选择窗口： Emu-E", "system", "", "", "info", "已选择窗口： Emu-E", ""},
        Case{"[10:00:09] [自动化] 切换窗口失败: Emu-F", "hosting", "", "", "warn", "切换窗口失败: Emu-F", ""},
        Case{"[10:00:10] [自动采矿·Emu-G · 角色丙] 派出队伍", "mining", "Emu-G", "Emu-G · 角色丙", "info", "派出队伍",
             ""},
        Case{"[10:00:11] [自动采矿] 已启动 2 个窗口", "mining", "", "", "ok", "已启动 2 个窗口", ""},
        Case{"[10:00:13] 领取失败 已领取", "system", "", "", "warn", "领取失败 已领取", ""},
        Case{"[10:00:13] 校验失败", "system", "", "", "error", "校验失败", ""},
        Case{"[1:02:03] x", "system", "", "", "info", "[1:02:03] x", "[系统] [1:02:03] x"},
        // A line feed inside the body keeps the stamp in it; one right after the stamp is only blank.
        Case{"[10:00:20] a\nb", "system", "", "", "info", "[10:00:20] a\nb", "[系统] [10:00:20] a\nb"},
        Case{"[10:00:21]\n[自动化] x", "hosting", "", "", "info", "x", "[10:00:21] [托管] x"},
        Case{"[10:00:22] [托管][Emu-A] 完成，共 3 个\r\n", "hosting", "Emu-A", "Emu-A", "ok", "完成，共 3 个", ""},
        Case{"", "system", "", "", "info", "", "[系统] "},
        // Digits of any script make a stamp; an ideographic space is trimmed off a scope.
        Case{"[１０:００:００] x", "system", "", "", "info", "x", "[１０:００:００] [系统] x"},
        Case{"[托管][\u3000Emu-A\u3000] y", "hosting", "Emu-A", "Emu-A", "info", "y", ""},
        Case{"[10:00:30] 检测到 \"领取\" [图片匹配 93%]，开始执行: click", "shortcut", "", "", "info",
             "检测到 \"领取\" [图片匹配 93%]，开始执行: click", ""},
        Case{"[10:00:31] [提示] \"丙\" 设了快捷键 Z 但未勾选", "shortcut", "", "", "warn",
             "[提示] \"丙\" 设了快捷键 Z 但未勾选", ""},
        // The key-warning rule looks only at the first line.
        Case{"[警告] 行一\n快捷键", "system", "", "", "warn", "[警告] 行一\n快捷键", ""}));

TEST(ParseLogEntry, KeepsEveryFieldOfAHostingLine) {
  const LogEntry e = parse_log_entry("[12:00:01] [托管][Emu-A · 角色甲] 已领取 每日奖励\r\n", 7);
  EXPECT_EQ(e.seq, 7);
  EXPECT_EQ(e.ts, "12:00:01");
  EXPECT_EQ(e.raw, "[12:00:01] [托管][Emu-A · 角色甲] 已领取 每日奖励");
  EXPECT_EQ(e.formatted, "[12:00:01] [托管] [Emu-A · 角色甲] 已领取 每日奖励");
  EXPECT_EQ(e.search_blob,
            "12:00:01 托管 emu-a emu-a · 角色甲 已领取 每日奖励 [12:00:01] [托管][emu-a · 角色甲] 已领取 每日奖励");
}

TEST(ParseLogEntry, SearchTextKeepsThePlacesOfEmptyFields) {
  EXPECT_EQ(parse_log_entry("plain text").search_blob, " 系统   plain text plain text");
  EXPECT_EQ(parse_log_entry("").search_blob, " 系统    ");
  // Every script's capitals go to lower case, not only ASCII ones.
  EXPECT_EQ(parse_log_entry("ÄÖ Σ").search_blob, " 系统   äö σ äö σ");
  EXPECT_EQ(parse_log_entry("[08:15:02] [自动巨兽·#3] 没能回到野外地图").search_blob,
            "08:15:02 巨兽  巨兽窗口#3 没能回到野外地图 [08:15:02] [自动巨兽·#3] 没能回到野外地图");
}

std::vector<EntryPtr> entries(const std::vector<std::string>& lines) {
  std::vector<EntryPtr> out;
  long long seq = 0;
  for (const auto& l : lines) out.push_back(std::make_shared<const LogEntry>(parse_log_entry(l, ++seq)));
  return out;
}

TEST(CollectLogScopes, GroupsScopesUnderTheirWindowInOrderOfFirstAppearance) {
  const auto list = entries({
      "[托管][Emu-A · 角色甲] a",
      "[托管][Emu-B] b",
      "[托管][Emu-A · 角色乙] c",
      "[托管][Emu-A · 角色甲] d",
      "[自动巨兽·#3] e",
      "plain",
      "[托管][Emu-A] f",
  });
  EXPECT_EQ(collect_log_scopes(list), (std::vector<std::string>{"全部窗口/账号", "窗口: Emu-A", "Emu-A · 角色甲",
                                                                "Emu-A · 角色乙", "Emu-A", "Emu-B", "巨兽窗口#3"}));
  EXPECT_EQ(collect_log_scopes(std::vector<EntryPtr>{}), std::vector<std::string>{"全部窗口/账号"});
}

// A scope is listed once, under the first window it came with; every window
// with a scope other than its own name still gets its whole-window choice.
TEST(CollectLogScopes, AScopeSharedByTwoWindowsIsListedOnce) {
  const auto made = [](std::vector<std::pair<std::string, std::string>> pairs) {
    std::vector<EntryPtr> out;
    for (auto& [window, scope] : pairs) {
      LogEntry e;
      e.window = window;
      e.scope = scope;
      out.push_back(std::make_shared<const LogEntry>(e));
    }
    return collect_log_scopes(out);
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(made({{"A", "C"}, {"B", "C"}}), (V{"全部窗口/账号", "窗口: A", "C", "窗口: B"}));
  EXPECT_EQ(made({{"A", "A"}}), (V{"全部窗口/账号", "A"}));
  EXPECT_EQ(made({{"A", "A"}, {"A", "A1"}}), (V{"全部窗口/账号", "窗口: A", "A", "A1"}));
  EXPECT_EQ(made({{"A", "A1"}, {"A", "A2"}, {"B", ""}, {"", "C"}, {"A", "A1"}, {"", ""}}),
            (V{"全部窗口/账号", "窗口: A", "A1", "A2", "B", "C"}));
}

TEST(FilterLogEntries, EveryFilterNarrowsAndTheyCombine) {
  const auto list = entries({
      "[托管][Emu-A · 角色甲] 已领取 每日奖励",  // 1 hosting ok
      "[托管][Emu-A · 角色乙] 领取失败",         // 2 hosting warn
      "[自动采矿·Emu-B] 出错了",                 // 3 mining error
      "普通 一行",                               // 4 system info
  });
  auto seqs = [&](const LogFilters& f) {
    std::vector<long long> out;
    for (const auto& e : filter_log_entries(list, f)) out.push_back(e->seq);
    return out;
  };
  using V = std::vector<long long>;
  EXPECT_EQ(seqs({}), (V{1, 2, 3, 4}));
  EXPECT_EQ(seqs({"hosting", "全部级别", "全部窗口/账号", ""}), (V{1, 2}));
  EXPECT_EQ(seqs({"", "仅看关键", "", ""}), (V{1, 2, 3}));
  EXPECT_EQ(seqs({"all", "仅看异常", "", ""}), (V{2, 3}));
  EXPECT_EQ(seqs({"all", "全部级别", "窗口: Emu-A", ""}), (V{1, 2}));
  EXPECT_EQ(seqs({"all", "全部级别", "Emu-A · 角色乙", ""}), (V{2}));
  EXPECT_EQ(seqs({"all", "全部级别", "Emu-B", ""}), (V{3}));
  EXPECT_EQ(seqs({"all", "全部级别", "", "  EMU-a\u3000领取 "}), (V{1, 2}));
  EXPECT_EQ(seqs({"hosting", "仅看异常", "窗口: Emu-A", "失败"}), (V{2}));
  EXPECT_EQ(seqs({"all", "全部级别", "", "不存在"}), (V{}));
}

}  // namespace
}  // namespace journal_hub
